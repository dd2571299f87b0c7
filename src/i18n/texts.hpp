#pragma once

#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "i18n/language.hpp"

namespace vantrell {

// Every text the interface shows, one row each, by its name: the struct of one language's
// texts and the list of them by name are made from these rows.
// clang-format off
#define VANTRELL_UI_TEXTS(row)                                                                     \
    row(add_photos)                                                                                \
    row(add_folder)                                                                                \
    row(clear)                                                                                     \
    row(drop_hint)                                                                                 \
    row(remove_from_list)                                                                          \
    row(install_then)                                                                              \
    row(try_again)                                                                                 \
    row(convert_to)                                                                                \
    row(quality_label)                                                                             \
    row(shrink_label)                                                                              \
    row(save_to)                                                                                   \
    row(same_folder)                                                                               \
    row(another_folder)                                                                            \
    row(converting_left)                                                                           \
    row(convert_label)                                                                             \
    row(convert_one)                                                                               \
    row(convert_n)                                                                                 \
    row(open_folder)                                                                               \
    row(n_converted)                                                                               \
    /* The end of a batch as a screen reader announces it when some files failed. */               \
    row(converted_and_failed)                                                                      \
    row(auto_update_label)                                                                         \
    row(auto_update_hint)                                                                          \
    row(waiting)                                                                                   \
    row(converting)                                                                                \
    /* A converted row as a screen reader reads it: "{name}" is the output's file name. */         \
    row(converted_to)                                                                              \
    /* A row's place in the list as a screen reader reads it: "{n}" of "{count}" rows. */          \
    row(row_place)                                                                                 \
    row(needs_extension)                                                                           \
    row(cannot_read)                                                                               \
    row(images_filter)                                                                             \
    row(all_files_filter)                                                                          \
    row(lossless)                                                                                  \
    row(heic_needs)                                                                                \
    row(avif_needs)                                                                                \
    row(jxl_needs)                                                                                 \
    row(get_name)                                                                                  \
    row(get_name_free)                                                                             \
    row(language_label)
// clang-format on

// Every text the interface shows in one language. Each language fills every entry, so there
// is never a fallback to another language at run time.
struct UiText {
#define VANTRELL_UI_TEXT_FIELD(name) std::string_view name;
    VANTRELL_UI_TEXTS(VANTRELL_UI_TEXT_FIELD)
#undef VANTRELL_UI_TEXT_FIELD
};

// The entries by name, in declaration order, for code that has to visit every text.
struct UiTextEntry {
    std::string_view name;
    std::string_view UiText::*field;
};

inline constexpr std::array ui_text_entries{
#define VANTRELL_UI_TEXT_ENTRY(name) UiTextEntry{#name, &UiText::name},
    VANTRELL_UI_TEXTS(VANTRELL_UI_TEXT_ENTRY)
#undef VANTRELL_UI_TEXT_ENTRY
};

// The language's texts; constant data that lives for the whole run.
const UiText& texts(Language language);

struct Placeholder {
    std::string_view key;    // "n" stands for "{n}"
    std::string_view value;  // inserted literally
};

// Replaces every "{key}" by its value, pair after pair in the given order; a later pair also
// sees the values the earlier ones inserted.
std::string fill_placeholders(std::string_view text, std::span<const Placeholder> placeholders);
std::string fill_placeholders(std::string_view text,
                              std::initializer_list<Placeholder> placeholders);

}  // namespace vantrell
