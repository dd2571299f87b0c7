/*
 * Holds the Italian interface texts as one constant table, with one entry for each row of
 * VANTRELL_UI_TEXTS. Entries that carry "{key}" marks need fill_placeholders before they are
 * shown.
 */
#include "i18n/texts.hpp"

namespace vantrell {

// "foto" is the same in singular and plural, so convert_one and convert_n differ just in the
// number: n = 6 gives "Converti 6 foto". The past forms do change, and "convertite" agrees with
// several photos. Entries follow the field order of UiText, as designated initializers must;
// moving one out of place stops the build, but dropping one leaves an empty text.
constinit const UiText texts_it{
    .add_photos = "Aggiungi foto…",
    .add_folder = "Aggiungi cartella…",
    .clear = "Svuota",
    .drop_hint = "Trascina qui foto o cartelle",
    .remove_from_list = "Rimuovi dall'elenco",
    .install_then = "Installa, poi",
    .try_again = "Riprova",
    .convert_to = "Converti in",
    .quality_label = "qualità",
    .shrink_label = "Riduci in modo che il lato più lungo sia al massimo",
    .save_to = "Salva in",
    .same_folder = "la stessa cartella dell'originale",
    .another_folder = "un'altra cartella…",
    .converting_left = "Conversione… {n} rimanenti",
    .convert_label = "Converti",
    .convert_one = "Converti 1 foto",
    .convert_n = "Converti {n} foto",
    .open_folder = "Apri cartella",
    .n_converted = "{n} convertite",
    .converted_and_failed = "{n} convertite, {failed} non convertite",
    .auto_update_label = "Aggiorna automaticamente",
    .auto_update_hint =
        "Cerca nuove versioni circa una volta al giorno e le installa in background.",
    .waiting = "In attesa",
    .converting = "Conversione…",
    .converted_to = "convertito in {name}",
    .row_place = "{n} di {count}",
    .needs_extension = "Richiede un'estensione di Windows",
    .cannot_read = "Impossibile leggere questo file",
    .images_filter = "Immagini",
    .all_files_filter = "Tutti i file",
    .lossless = "senza perdita",
    .heic_needs =
        "Windows ha bisogno delle estensioni HEIF Image Extension e HEVC Video Extensions di "
        "Microsoft per leggere le foto HEIC.",
    .avif_needs =
        "Windows ha bisogno dell'estensione AV1 Video Extension di Microsoft per leggere le "
        "immagini AVIF.",
    .jxl_needs =
        "Windows ha bisogno dell'estensione JPEG XL Image Extension di Microsoft per leggere le "
        "immagini JXL.",
    .get_name = "Ottieni {name}",
    .get_name_free = "Ottieni {name} (gratis)",
    .language_label = "Lingua",
};

}  // namespace vantrell
