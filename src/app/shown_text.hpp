#pragma once

#include <filesystem>
#include <span>

#include "batch_list/batch_state.hpp"
#include "convert/records.hpp"
#include "fonts_theme/character_set.hpp"
#include "settings/settings.hpp"

namespace vantrell {

// The characters of the texts from the user's files and choices that the window shows, for the
// fonts to have them: each listed file's path (its name and its tooltip), output path and failure
// message, and the destination folder; apart from them the type badges, which only the badge
// face draws.
struct ShownCharacters {
    CharacterSet texts;
    CharacterSet badges;

    // Whether `added` holds a character that this does not.
    bool lacks_any_of(const ShownCharacters& added) const;
};

void add_item_text(ShownCharacters& shown, const BatchItem& item);
// What a worker's result adds to its row: the output's path or the failure's message.
void add_outcome_text(ShownCharacters& shown, const ConvertOutcome& outcome);
void add_path_text(ShownCharacters& shown, const std::filesystem::path& path);

// Every such text of the list and the settings.
ShownCharacters shown_characters(std::span<const BatchItem> items, const Settings& settings);

}  // namespace vantrell
