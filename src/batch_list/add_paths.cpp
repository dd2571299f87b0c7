#include "batch_list/add_paths.hpp"

#include <algorithm>
#include <utility>

#include "convert/codecs/format_table.hpp"
#include "convert/partial_files.hpp"
#include "convert/records.hpp"
#include "platform/files.hpp"

namespace vantrell {

bool has_accepted_extension(const std::filesystem::path& path) {
    const auto ext = lowercase_extension(path);
    return ext && accepted_extension(*ext);
}

namespace {

// False when the call has met this file or folder before; an unknown identity is always new.
bool first_visit(InputsSeen& seen, const platform::FileIdentity& identity) {
    return !identity.known() || seen.places.insert(identity).second;
}

// The walk of one path `depth` levels below where it started. Only the starting path reports its
// failure: below it, an entry that cannot be read is passed over and its neighbours are walked
// all the same.
std::expected<void, platform::OsError> walk(const std::filesystem::path& path, std::size_t depth,
                                            InputsSeen& seen,
                                            std::vector<std::filesystem::path>& found) {
    // Follows links: a link to a folder is walked as that folder.
    const auto info = platform::file_info(path);
    if (info && info->kind == platform::FileKind::Folder) {
        if (depth > max_walk_depth) return {};
        // Each folder once, whichever way it is reached: a link back up would lead round in a
        // circle, and links that branch would walk one tree exponentially often.
        if (!first_visit(seen, info->identity)) return {};
        auto entries = platform::folder_entries(path);
        if (!entries) return std::unexpected(std::move(entries.error()));
        std::ranges::sort(*entries, [](const auto& a, const auto& b) {
            return before_by_code_point<std::filesystem::path::value_type>(a.filename().native(),
                                                                           b.filename().native());
        });
        for (const auto& entry : *entries)
            (void)walk(entry, depth + 1, seen, found);
        return {};
    }
    if (depth > 0) {
        // Inside a folder, devices, pipes and sockets are no photos whatever their names; a path
        // named directly is taken as given and fails at its conversion.
        if (info && info->kind != platform::FileKind::Regular) return {};
        // Left by a run that was stopped hard; never a photo of the user's.
        if (is_partial_file_name(path.filename())) return {};
    }
    // A photo's name that cannot be read (gone, a link to nowhere) is kept: its conversion
    // fails with the system's text like any other input's.
    if (!has_accepted_extension(path)) {
        if (!info) return std::unexpected(info.error());
        return {};
    }
    // One photo reached by two paths (a link to it, a linked folder) is listed under the first.
    if (info && !first_visit(seen, info->identity)) return {};
    if (seen.paths.insert(path_key(path)).second) found.push_back(path);
    return {};
}

}  // namespace

std::expected<void, platform::OsError> collect_inputs(const std::filesystem::path& path,
                                                      InputsSeen& seen,
                                                      std::vector<std::filesystem::path>& found) {
    return walk(path, 0, seen, found);
}

void add_paths(BatchState& state, std::span<const std::filesystem::path> paths) {
    if (state.running()) return;
    InputsSeen seen;
    seen.paths.reserve(state.items.size());
    for (const auto& item : state.items)
        seen.paths.insert(path_key(item.path));
    std::vector<std::filesystem::path> found;
    for (const auto& path : paths)
        (void)collect_inputs(path, seen, found);
    state.items.reserve(state.items.size() + found.size());
    for (auto& path : found)
        state.items.push_back(BatchItem{std::move(path), Waiting{}});
}

}  // namespace vantrell
