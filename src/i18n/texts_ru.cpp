/*
 * Defines the Russian interface texts as one UiText constant, whose sentences are built so that
 * numbers and names can be put in without changing the words around them.
 */
#include "i18n/texts.hpp"

namespace vantrell {

// "фото" does not decline, so convert_n reads right with 1, 2 or 5 for {n}, where a noun such as
// "файл" would need three forms. The totals avoid agreement with a colon: 5 and 2 give "Готово: 5,
// не удалось: 2". Both folder choices are in the accusative after "Сохранять в". The verb in the
// extension texts agrees with how many are named: "нужны" for the two of HEIC, "нужно" for the one
// of AVIF or JXL.
constinit const UiText texts_ru{
    .add_photos = "Добавить фото…",
    .add_folder = "Добавить папку…",
    .clear = "Очистить",
    .drop_hint = "Перетащите сюда фото или папки",
    .remove_from_list = "Убрать из списка",
    .install_then = "Установите, затем",
    .try_again = "Повторить",
    .convert_to = "Конвертировать в",
    .quality_label = "качество",
    .shrink_label = "Уменьшить, чтобы длинная сторона была не больше",
    .save_to = "Сохранять в",
    .same_folder = "ту же папку, что и оригинал",
    .another_folder = "другую папку…",
    .converting_left = "Конвертация… осталось: {n}",
    .convert_label = "Конвертировать",
    .convert_one = "Конвертировать 1 фото",
    .convert_n = "Конвертировать {n} фото",
    .open_folder = "Открыть папку",
    .n_converted = "Готово: {n}",
    .converted_and_failed = "Готово: {n}, не удалось: {failed}",
    .auto_update_label = "Обновлять автоматически",
    .auto_update_hint =
        "Примерно раз в день проверяет новые версии и устанавливает их в фоновом режиме.",
    .waiting = "Ожидание",
    .converting = "Конвертация…",
    .converted_to = "преобразовано в {name}",
    .row_place = "{n} из {count}",
    .needs_extension = "Нужно расширение Windows",
    .cannot_read = "Не удалось прочитать файл",
    .images_filter = "Изображения",
    .all_files_filter = "Все файлы",
    .lossless = "без потерь",
    .heic_needs =
        "Чтобы читать фото HEIC, Windows нужны расширения Microsoft: HEIF Image Extension и HEVC "
        "Video Extensions.",
    .avif_needs =
        "Чтобы читать изображения AVIF, Windows нужно расширение Microsoft AV1 Video Extension.",
    .jxl_needs =
        "Чтобы читать изображения JXL, Windows нужно расширение Microsoft JPEG XL Image Extension.",
    .get_name = "Получить {name}",
    .get_name_free = "Получить {name} (бесплатно)",
    .language_label = "Язык",
};

}  // namespace vantrell
