/*
 * Walks paths, failure messages and badge texts into two character sets, and compares two such
 * pairs. shown_characters starts from nothing and runs add_item_text over the whole list, while
 * the add functions only ever extend the sets they are given. Paths pass through add_path_text, so
 * they are all turned into UTF-8 the same way.
 */
#include "app/shown_text.hpp"

#include <algorithm>
#include <variant>

#include "app/batch_list_view.hpp"
#include "platform/text.hpp"

namespace vantrell {
namespace {

// One direction only: extra characters in `have` do not count, and an empty `added` gives false.
bool lacks_any(const CharacterSet& have, const CharacterSet& added) {
    return std::ranges::any_of(added.sorted(), [&](char32_t c) { return !have.contains(c); });
}

}  // namespace

bool ShownCharacters::lacks_any_of(const ShownCharacters& added) const {
    return lacks_any(texts, added.texts) || lacks_any(badges, added.badges);
}

void add_path_text(ShownCharacters& shown, const std::filesystem::path& path) {
    shown.texts.add(platform::path_to_utf8_lossy(path));
}

// A failure without a detail text adds nothing.
void add_outcome_text(ShownCharacters& shown, const ConvertOutcome& outcome) {
    if (outcome) {
        add_path_text(shown, *outcome);
    } else if (const std::string* detail = failure_detail(outcome.error())) {
        shown.texts.add(*detail);
    }
}

// Path and badge go in whatever the status; an item neither Done nor Failed adds no more.
void add_item_text(ShownCharacters& shown, const BatchItem& item) {
    add_path_text(shown, item.path);
    shown.badges.add(badge_text(item.path));
    if (const auto* done = std::get_if<Done>(&item.status)) {
        add_path_text(shown, done->output);
    } else if (const auto* failed = std::get_if<Failed>(&item.status)) {
        if (const std::string* detail = failure_detail(failed->failure)) shown.texts.add(*detail);
    }
}

ShownCharacters shown_characters(std::span<const BatchItem> items, const Settings& settings) {
    ShownCharacters shown;
    for (const BatchItem& item : items)
        add_item_text(shown, item);
    if (settings.out_dir) add_path_text(shown, *settings.out_dir);
    return shown;
}

}  // namespace vantrell
