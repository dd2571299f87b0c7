/*
 * Holds the Dutch interface texts as one constant table, filled at compile time. Fixed texts and
 * patterns with "{key}" marks sit side by side; a pattern shown without fill_placeholders would
 * show its braces.
 */
#include "i18n/texts.hpp"

namespace vantrell {

// Dutch puts the verb last, so the mark comes early in several entries: n = 3 makes convert_n "3
// foto's converteren". The singular has its own entry, convert_one, since "foto" and "foto's"
// differ and fill_placeholders does not inflect words. Keep the entries in the order of
// VANTRELL_UI_TEXTS and the keys as spelled in the other tables, because a translated key would be
// left unreplaced.
constinit const UiText texts_nl{
    .add_photos = "Foto's toevoegen…",
    .add_folder = "Map toevoegen…",
    .clear = "Wissen",
    .drop_hint = "Sleep foto's of mappen hierheen",
    .remove_from_list = "Uit de lijst verwijderen",
    .install_then = "Installeer en daarna",
    .try_again = "Opnieuw proberen",
    .convert_to = "Converteren naar",
    .quality_label = "kwaliteit",
    .shrink_label = "Verkleinen zodat de langste zijde hooguit",
    .save_to = "Opslaan in",
    .same_folder = "dezelfde map als het origineel",
    .another_folder = "een andere map…",
    .converting_left = "Converteren… nog {n}",
    .convert_label = "Converteren",
    .convert_one = "1 foto converteren",
    .convert_n = "{n} foto's converteren",
    .open_folder = "Map openen",
    .n_converted = "{n} geconverteerd",
    .converted_and_failed = "{n} geconverteerd, {failed} niet geconverteerd",
    .auto_update_label = "Automatisch bijwerken",
    .auto_update_hint =
        "Zoekt ongeveer één keer per dag naar nieuwe versies en installeert ze op de achtergrond.",
    .waiting = "Wacht",
    .converting = "Converteren…",
    .converted_to = "geconverteerd naar {name}",
    .row_place = "{n} van {count}",
    .needs_extension = "Windows-extensie nodig",
    .cannot_read = "Kan dit bestand niet lezen",
    .images_filter = "Afbeeldingen",
    .all_files_filter = "Alle bestanden",
    .lossless = "zonder kwaliteitsverlies",
    .heic_needs =
        "Windows heeft Microsofts HEIF Image Extension en HEVC Video Extensions nodig om "
        "HEIC-foto's te lezen.",
    .avif_needs =
        "Windows heeft Microsofts AV1 Video Extension nodig om AVIF-afbeeldingen te lezen.",
    .jxl_needs =
        "Windows heeft Microsofts JPEG XL Image Extension nodig om JXL-afbeeldingen te lezen.",
    .get_name = "{name} ophalen",
    .get_name_free = "{name} ophalen (gratis)",
    .language_label = "Taal",
};

}  // namespace vantrell
