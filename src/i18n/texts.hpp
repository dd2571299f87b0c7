#pragma once

#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "i18n/language.hpp"

namespace vantrell {

// Every text the interface shows in one language. Each language fills every entry, so there
// is never a fallback to another language at run time.
struct UiText {
    std::string_view add_photos;
    std::string_view add_folder;
    std::string_view clear;
    std::string_view drop_hint;
    std::string_view remove_from_list;
    std::string_view install_then;
    std::string_view try_again;
    std::string_view convert_to;
    std::string_view quality_label;
    std::string_view shrink_label;
    std::string_view save_to;
    std::string_view same_folder;
    std::string_view another_folder;
    std::string_view converting_left;
    std::string_view convert_label;
    std::string_view convert_one;
    std::string_view convert_n;
    std::string_view open_folder;
    std::string_view n_converted;
    // The end of a batch as a screen reader announces it when some files failed.
    std::string_view converted_and_failed;
    std::string_view auto_update_label;
    std::string_view auto_update_hint;
    std::string_view waiting;
    std::string_view converting;
    // A converted row as a screen reader reads it: "{name}" is the output's file name.
    std::string_view converted_to;
    // A row's place in the list as a screen reader reads it: "{n}" of "{count}" rows.
    std::string_view row_place;
    std::string_view needs_extension;
    std::string_view cannot_read;
    std::string_view images_filter;
    std::string_view all_files_filter;
    std::string_view lossless;
    std::string_view heic_needs;
    std::string_view avif_needs;
    std::string_view jxl_needs;
    std::string_view get_name;
    std::string_view get_name_free;
    std::string_view language_label;
};

// The entries by name, in declaration order, for code that has to visit every text.
struct UiTextEntry {
    std::string_view name;
    std::string_view UiText::*field;
};

inline constexpr std::array<UiTextEntry, 37> ui_text_entries{{
    {"add_photos", &UiText::add_photos},
    {"add_folder", &UiText::add_folder},
    {"clear", &UiText::clear},
    {"drop_hint", &UiText::drop_hint},
    {"remove_from_list", &UiText::remove_from_list},
    {"install_then", &UiText::install_then},
    {"try_again", &UiText::try_again},
    {"convert_to", &UiText::convert_to},
    {"quality_label", &UiText::quality_label},
    {"shrink_label", &UiText::shrink_label},
    {"save_to", &UiText::save_to},
    {"same_folder", &UiText::same_folder},
    {"another_folder", &UiText::another_folder},
    {"converting_left", &UiText::converting_left},
    {"convert_label", &UiText::convert_label},
    {"convert_one", &UiText::convert_one},
    {"convert_n", &UiText::convert_n},
    {"open_folder", &UiText::open_folder},
    {"n_converted", &UiText::n_converted},
    {"converted_and_failed", &UiText::converted_and_failed},
    {"auto_update_label", &UiText::auto_update_label},
    {"auto_update_hint", &UiText::auto_update_hint},
    {"waiting", &UiText::waiting},
    {"converting", &UiText::converting},
    {"converted_to", &UiText::converted_to},
    {"row_place", &UiText::row_place},
    {"needs_extension", &UiText::needs_extension},
    {"cannot_read", &UiText::cannot_read},
    {"images_filter", &UiText::images_filter},
    {"all_files_filter", &UiText::all_files_filter},
    {"lossless", &UiText::lossless},
    {"heic_needs", &UiText::heic_needs},
    {"avif_needs", &UiText::avif_needs},
    {"jxl_needs", &UiText::jxl_needs},
    {"get_name", &UiText::get_name},
    {"get_name_free", &UiText::get_name_free},
    {"language_label", &UiText::language_label},
}};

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
