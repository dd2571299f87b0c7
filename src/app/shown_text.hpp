#pragma once

#include <filesystem>
#include <span>

#include "batch_list/batch_state.hpp"
#include "convert/records.hpp"
#include "fonts_theme/character_set.hpp"
#include "settings/settings.hpp"

namespace vantrell {

// The texts from the user's files and choices that the window shows, for the fonts to have their
// characters: each listed file's path (its name and its tooltip), type badge, output path and
// failure message, and the destination folder.

void add_item_text(CharacterSet& set, const BatchItem& item);
// What a worker's result adds to its row: the output's path or the failure's message.
void add_outcome_text(CharacterSet& set, const ConvertOutcome& outcome);
void add_path_text(CharacterSet& set, const std::filesystem::path& path);

// Every such text of the list and the settings.
CharacterSet shown_characters(std::span<const BatchItem> items, const Settings& settings);

}  // namespace vantrell
