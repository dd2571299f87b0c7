/*
 * Supplies the Brazilian Portuguese wording of the interface as a single read-only UiText, part of
 * it whole sentences and part of it fragments that read on into one another.
 */
#include "i18n/texts.hpp"

namespace vantrell {

// The vocabulary is Brazilian ("arquivo", "Salvar"), not European ("ficheiro", "Guardar"); keep
// new texts to it. convert_one exists beside convert_n because the noun changes: "Converter 1
// foto", but 5 for {n} gives "Converter 5 fotos". The lower-case same_folder and another_folder
// carry on from "Salvar em". Neighbouring literals are joined with nothing between them, so the
// space before a closing quote, as after "Microsoft" in heic_needs, keeps two words apart.
constinit const UiText texts_pt{
    .add_photos = "Adicionar fotos…",
    .add_folder = "Adicionar pasta…",
    .clear = "Limpar",
    .drop_hint = "Solte fotos ou pastas aqui",
    .remove_from_list = "Remover da lista",
    .install_then = "Instale e depois",
    .try_again = "Tentar novamente",
    .convert_to = "Converter para",
    .quality_label = "qualidade",
    .shrink_label = "Reduzir para que o lado maior tenha no máximo",
    .save_to = "Salvar em",
    .same_folder = "a mesma pasta do original",
    .another_folder = "outra pasta…",
    .converting_left = "Convertendo… restam {n}",
    .convert_label = "Converter",
    .convert_one = "Converter 1 foto",
    .convert_n = "Converter {n} fotos",
    .open_folder = "Abrir pasta",
    .n_converted = "{n} convertidas",
    .converted_and_failed = "{n} convertidas, {failed} não convertidas",
    .auto_update_label = "Atualizar automaticamente",
    .auto_update_hint =
        "Procura novas versões cerca de uma vez por dia e as instala em segundo plano.",
    .waiting = "Aguardando",
    .converting = "Convertendo…",
    .converted_to = "convertido em {name}",
    .row_place = "{n} de {count}",
    .needs_extension = "Precisa de uma extensão do Windows",
    .cannot_read = "Não foi possível ler este arquivo",
    .images_filter = "Imagens",
    .all_files_filter = "Todos os arquivos",
    .lossless = "sem perdas",
    .heic_needs =
        "O Windows precisa das extensões HEIF Image Extension e HEVC Video Extensions da Microsoft "
        "para ler fotos HEIC.",
    .avif_needs =
        "O Windows precisa da extensão AV1 Video Extension da Microsoft para ler imagens AVIF.",
    .jxl_needs =
        "O Windows precisa da extensão JPEG XL Image Extension da Microsoft para ler imagens JXL.",
    .get_name = "Obter {name}",
    .get_name_free = "Obter {name} (grátis)",
    .language_label = "Idioma",
};

}  // namespace vantrell
