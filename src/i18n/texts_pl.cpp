/*
 * Holds the Polish interface texts as one constant UiText, filled in at compile time, with
 * placeholders in braces left in the text for values known only at run time.
 */
#include "i18n/texts.hpp"

namespace vantrell {

// Designators must follow the order in which UiText declares its fields, and a field left out is
// no error by the language: it just takes its default. Polish nouns change form with the number (2
// zdjęcia, 5 zdjęć), so counts stand after a colon: 5 for {n} gives "Konwertuj (zdjęcia: 5)",
// right for other numbers too. same_folder and another_folder are in the locative that "Zapisz w"
// calls for; reword the three together.
constinit const UiText texts_pl{
    .add_photos = "Dodaj zdjęcia…",
    .add_folder = "Dodaj folder…",
    .clear = "Wyczyść",
    .drop_hint = "Upuść tutaj zdjęcia lub foldery",
    .remove_from_list = "Usuń z listy",
    .install_then = "Zainstaluj, a potem",
    .try_again = "Spróbuj ponownie",
    .convert_to = "Konwertuj na",
    .quality_label = "jakość",
    .shrink_label = "Zmniejsz, aby dłuższy bok miał najwyżej",
    .save_to = "Zapisz w",
    .same_folder = "tym samym folderze co oryginał",
    .another_folder = "innym folderze…",
    .converting_left = "Konwertowanie… pozostało: {n}",
    .convert_label = "Konwertuj",
    .convert_one = "Konwertuj 1 zdjęcie",
    .convert_n = "Konwertuj (zdjęcia: {n})",
    .open_folder = "Otwórz folder",
    .n_converted = "Przekonwertowano: {n}",
    .converted_and_failed = "Przekonwertowano: {n}, nie przekonwertowano: {failed}",
    .auto_update_label = "Aktualizuj automatycznie",
    .auto_update_hint = "Mniej więcej raz dziennie sprawdza nowe wersje i instaluje je w tle.",
    .waiting = "Oczekuje",
    .converting = "Konwertowanie…",
    .converted_to = "przekonwertowano na {name}",
    .row_place = "{n} z {count}",
    .needs_extension = "Wymaga rozszerzenia systemu Windows",
    .cannot_read = "Nie można odczytać tego pliku",
    .images_filter = "Obrazy",
    .all_files_filter = "Wszystkie pliki",
    .lossless = "bezstratny",
    .heic_needs =
        "System Windows potrzebuje rozszerzeń HEIF Image Extension i HEVC Video Extensions firmy "
        "Microsoft, aby odczytać zdjęcia HEIC.",
    .avif_needs =
        "System Windows potrzebuje rozszerzenia AV1 Video Extension firmy Microsoft, aby odczytać "
        "obrazy AVIF.",
    .jxl_needs =
        "System Windows potrzebuje rozszerzenia JPEG XL Image Extension firmy Microsoft, aby "
        "odczytać obrazy JXL.",
    .get_name = "Pobierz {name}",
    .get_name_free = "Pobierz {name} (za darmo)",
    .language_label = "Język",
};

}  // namespace vantrell
