#include "batch_list/add_paths.hpp"

#include <algorithm>
#include <system_error>

#include "convert/records.hpp"
#include "platform/files.hpp"

namespace vantrell {
namespace {

// The entries of a folder as folder/name, sorted by name; nothing when it cannot be listed.
std::vector<std::filesystem::path> sorted_entries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return entries;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        entries.push_back(it->path());
    }
    // An error while listing ends the iterator; what was listed before it still counts.
    std::ranges::sort(entries, [](const auto& a, const auto& b) {
        return before_by_code_point<std::filesystem::path::value_type>(a.filename().native(),
                                                                       b.filename().native());
    });
    return entries;
}

}  // namespace

bool has_accepted_extension(const std::filesystem::path& path) {
    const auto ext = lowercase_extension(path);
    return ext && std::ranges::find(accepted_extensions, *ext) != accepted_extensions.end();
}

namespace {

// The walk of one path `depth` levels below where it started; `walking` holds the identities of
// the folders open on the way down to it.
void walk(const std::filesystem::path& path, std::size_t depth,
          std::vector<platform::FileIdentity>& walking, PathKeySet& seen,
          std::vector<std::filesystem::path>& found) {
    std::error_code error;
    // Follows links: a link to a folder is walked as that folder. An unreadable type is a file.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status)) {
        if (depth > max_walk_depth) return;
        // A link back to a folder above leads round in a circle: that folder is walked already.
        const auto identity = platform::file_identity(path);
        if (identity && std::ranges::find(walking, *identity) != walking.end()) return;
        if (identity) walking.push_back(*identity);
        for (const auto& entry : sorted_entries(path)) {
            walk(entry, depth + 1, walking, seen, found);
        }
        if (identity) walking.pop_back();
        return;
    }
    // Inside a folder, devices, pipes and sockets are no photos whatever their names; a path
    // named directly is taken as given and fails at its conversion.
    if (depth > 0 && !error && status.type() != std::filesystem::file_type::regular) return;
    if (!has_accepted_extension(path)) return;
    if (seen.insert(path_key(path)).second) found.push_back(path);
}

}  // namespace

void collect_inputs(const std::filesystem::path& path, PathKeySet& seen,
                    std::vector<std::filesystem::path>& found) {
    std::vector<platform::FileIdentity> walking;
    walk(path, 0, walking, seen, found);
}

void add_paths(BatchState& state, std::span<const std::filesystem::path> paths) {
    if (state.running()) return;
    PathKeySet seen;
    seen.reserve(state.items.size());
    for (const auto& item : state.items)
        seen.insert(path_key(item.path));
    std::vector<std::filesystem::path> found;
    for (const auto& path : paths)
        collect_inputs(path, seen, found);
    state.items.reserve(state.items.size() + found.size());
    for (auto& path : found)
        state.items.push_back(BatchItem{std::move(path), Waiting{}});
}

}  // namespace vantrell
