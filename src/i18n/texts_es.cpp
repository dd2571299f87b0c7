/*
 * Holds the Spanish interface texts as one constant table, in the row order of VANTRELL_UI_TEXTS.
 * Marks such as "{n}" stay in the stored text, and fill_placeholders puts values into a copy, so
 * the table itself never changes.
 */
#include "i18n/texts.hpp"

namespace vantrell {

// The counted results are feminine plural to agree with "fotos": n = 5 turns n_converted into "5
// convertidas". The number is inserted as it is given, with no change to the words around it. Long
// texts are split into adjacent literals that the compiler joins, so the space before a closing
// quote is part of the sentence.
constinit const UiText texts_es{
    .add_photos = "Añadir fotos…",
    .add_folder = "Añadir carpeta…",
    .clear = "Vaciar",
    .drop_hint = "Suelta fotos o carpetas aquí",
    .remove_from_list = "Quitar de la lista",
    .install_then = "Instala y luego",
    .try_again = "Reintentar",
    .convert_to = "Convertir a",
    .quality_label = "calidad",
    .shrink_label = "Reducir para que el lado más largo mida como máximo",
    .save_to = "Guardar en",
    .same_folder = "la misma carpeta que el original",
    .another_folder = "otra carpeta…",
    .converting_left = "Convirtiendo… quedan {n}",
    .convert_label = "Convertir",
    .convert_one = "Convertir 1 foto",
    .convert_n = "Convertir {n} fotos",
    .open_folder = "Abrir carpeta",
    .n_converted = "{n} convertidas",
    .converted_and_failed = "{n} convertidas, {failed} sin convertir",
    .auto_update_label = "Actualizar automáticamente",
    .auto_update_hint =
        "Busca versiones nuevas más o menos una vez al día y las instala en segundo plano.",
    .waiting = "En espera",
    .converting = "Convirtiendo…",
    .converted_to = "convertido a {name}",
    .row_place = "{n} de {count}",
    .needs_extension = "Necesita una extensión de Windows",
    .cannot_read = "No se pudo leer este archivo",
    .images_filter = "Imágenes",
    .all_files_filter = "Todos los archivos",
    .lossless = "sin pérdida",
    .heic_needs =
        "Windows necesita las extensiones HEIF Image Extension y HEVC Video Extensions de "
        "Microsoft para leer fotos HEIC.",
    .avif_needs =
        "Windows necesita la extensión AV1 Video Extension de Microsoft para leer imágenes AVIF.",
    .jxl_needs =
        "Windows necesita la extensión JPEG XL Image Extension de Microsoft para leer imágenes "
        "JXL.",
    .get_name = "Obtener {name}",
    .get_name_free = "Obtener {name} (gratis)",
    .language_label = "Idioma",
};

}  // namespace vantrell
