/*
 * Holds the German interface texts as one constant table, a value for each field of UiText. Texts
 * with "{key}" marks are patterns for fill_placeholders; the others can be shown as they stand.
 */
#include "i18n/texts.hpp"

namespace vantrell {

// The initializers must keep the row order of VANTRELL_UI_TEXTS, or the table does not compile; a
// left-out entry would compile and be an empty text. The keys in braces are not translated, since
// fill_placeholders matches them exactly: with n = 3 and failed = 1, converted_and_failed gives "3
// konvertiert, 1 nicht konvertiert".
constinit const UiText texts_de{
    .add_photos = "Fotos hinzufügen…",
    .add_folder = "Ordner hinzufügen…",
    .clear = "Leeren",
    .drop_hint = "Fotos oder Ordner hier ablegen",
    .remove_from_list = "Aus der Liste entfernen",
    .install_then = "Installieren, dann",
    .try_again = "Erneut versuchen",
    .convert_to = "Konvertieren in",
    .quality_label = "Qualität",
    .shrink_label = "Verkleinern, sodass die längste Seite höchstens",
    .save_to = "Speichern in",
    .same_folder = "demselben Ordner wie das Original",
    .another_folder = "einem anderen Ordner…",
    .converting_left = "Konvertiere… noch {n}",
    .convert_label = "Konvertieren",
    .convert_one = "1 Foto konvertieren",
    .convert_n = "{n} Fotos konvertieren",
    .open_folder = "Ordner öffnen",
    .n_converted = "{n} konvertiert",
    .converted_and_failed = "{n} konvertiert, {failed} nicht konvertiert",
    .auto_update_label = "Automatisch aktualisieren",
    .auto_update_hint =
        "Sucht etwa einmal täglich nach neuen Versionen und installiert sie im Hintergrund.",
    .waiting = "Wartet",
    .converting = "Konvertiere…",
    .converted_to = "konvertiert in {name}",
    .row_place = "{n} von {count}",
    .needs_extension = "Benötigt eine Windows-Erweiterung",
    .cannot_read = "Datei konnte nicht gelesen werden",
    .images_filter = "Bilder",
    .all_files_filter = "Alle Dateien",
    .lossless = "verlustfrei",
    .heic_needs =
        "Windows benötigt Microsofts HEIF Image Extension und HEVC Video Extensions, um HEIC-Fotos "
        "zu lesen.",
    .avif_needs = "Windows benötigt Microsofts AV1 Video Extension, um AVIF-Bilder zu lesen.",
    .jxl_needs = "Windows benötigt Microsofts JPEG XL Image Extension, um JXL-Bilder zu lesen.",
    .get_name = "{name} holen",
    .get_name_free = "{name} holen (kostenlos)",
    .language_label = "Sprache",
};

}  // namespace vantrell
