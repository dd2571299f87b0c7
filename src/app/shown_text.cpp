#include "app/shown_text.hpp"

#include <variant>

#include "app/batch_list_view.hpp"
#include "platform/text.hpp"

namespace vantrell {

void add_path_text(CharacterSet& set, const std::filesystem::path& path) {
    set.add(platform::path_to_utf8_lossy(path));
}

void add_outcome_text(CharacterSet& set, const ConvertOutcome& outcome) {
    if (outcome) {
        add_path_text(set, *outcome);
    } else if (const auto* message = std::get_if<Message>(&outcome.error())) {
        set.add(message->text);
    }
}

void add_item_text(CharacterSet& set, const BatchItem& item) {
    add_path_text(set, item.path);
    set.add(badge_text(item.path));
    if (const auto* done = std::get_if<Done>(&item.status)) {
        add_path_text(set, done->output);
    } else if (const auto* failed = std::get_if<Failed>(&item.status)) {
        if (const auto* message = std::get_if<Message>(&failed->failure)) set.add(message->text);
    }
}

CharacterSet shown_characters(std::span<const BatchItem> items, const Settings& settings) {
    CharacterSet set;
    for (const BatchItem& item : items)
        add_item_text(set, item);
    if (settings.out_dir) add_path_text(set, *settings.out_dir);
    return set;
}

}  // namespace vantrell
