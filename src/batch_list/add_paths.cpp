#include "batch_list/add_paths.hpp"

#include <algorithm>
#include <utility>

#include "convert/input_formats.hpp"
#include "convert/partial_files.hpp"
#include "convert/records.hpp"
#include "platform/files.hpp"
#include "platform/memory.hpp"
#include "platform/path_rules.hpp"

namespace vantrell {

bool has_accepted_extension(const std::filesystem::path& path) {
    const auto ext = lowercase_extension(path);
    return ext && accepted_extension(*ext);
}

namespace {

using Places = std::unordered_set<platform::FileIdentity, FileIdentityHash>;

// False when the call has met this file or folder before; an unknown identity is always new.
bool first_visit(Places& places, const platform::FileIdentity& identity) {
    return !identity.known() || places.insert(identity).second;
}

using Text = ListedPath::Text;

void sort_by_name(std::vector<platform::FolderEntry>& entries) {
    std::ranges::sort(entries, [](const auto& a, const auto& b) {
        return before_by_code_point<std::filesystem::path::value_type>(a.name, b.name);
    });
}

// The text of folder / name, spelled as the path's operator / spells it, without parsing the
// whole path into components as a std::filesystem::path would.
Text joined(const std::filesystem::path& folder, const Text& name) {
    Text text;
    text.reserve(folder.native().size() + 1 + name.size());
    text = folder.native();
    if (folder.has_filename()) text += std::filesystem::path::preferred_separator;
    text += name;
    return text;
}

// A regular file that the folder's listing has told of: the same tests as for any file inside a
// folder, on its name alone.
template <typename Take>
void take_listed_file(const std::filesystem::path& folder, platform::FolderEntry& entry,
                      Places& places, Take& take) {
    const std::filesystem::path name(std::move(entry.name));
    if (is_partial_file_name(name) || !has_accepted_extension(name)) return;
    if (!first_visit(places, entry.info->identity)) return;
    take(joined(folder, name.native()));
}

// The walk of one path `depth` levels below where it started; `take` gets the text of each
// accepted file met for the first time. Only the starting path reports its failure: below it, an
// entry that cannot be read is passed over and its neighbours are walked all the same.
template <typename Take>
std::expected<void, platform::OsError> walk(const std::filesystem::path& path, std::size_t depth,
                                            Places& places, Take& take) {
    // Follows links: a link to a folder is walked as that folder.
    const auto info = platform::file_info(path);
    if (info && info->kind == platform::FileKind::Folder) {
        if (depth > max_walk_depth) return {};
        // Each folder once, whichever way it is reached: a link back up would lead round in a
        // circle, and links that branch would walk one tree exponentially often.
        if (!first_visit(places, info->identity)) return {};
        auto entries = platform::list_folder(path);
        if (!entries) return std::unexpected(std::move(entries.error()));
        sort_by_name(*entries);
        for (auto& entry : *entries) {
            if (entry.info) {
                take_listed_file(path, entry, places, take);
            } else {
                (void)walk(path / entry.name, depth + 1, places, take);
            }
        }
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
    if (info && !first_visit(places, info->identity)) return {};
    take(Text(path.native()));
    return {};
}

}  // namespace

std::expected<void, platform::OsError> collect_inputs(const std::filesystem::path& path,
                                                      InputsSeen& seen,
                                                      std::vector<std::filesystem::path>& found) {
    const auto take = [&](Text&& file) {
        if (seen.paths.insert(make_path_key(file, platform::native_path_rules())).second)
            found.emplace_back(std::move(file));
    };
    return walk(path, 0, seen.places, take);
}

void add_paths(BatchState& state, std::span<const std::filesystem::path> paths) {
    if (state.running()) return;
    {
        // Each new file is looked up in the list's own index, which already holds the files
        // this call has added before it: the cost is the files added, not the list's length.
        Places places;
        const auto take = [&state](Text&& file) {
            const PathKey key = make_path_key(file, platform::native_path_rules());
            if (!state.items.find(key))
                state.items.push_back(BatchItem{ListedPath(std::move(file)), Waiting{}}, key);
        };
        for (const auto& path : paths)
            (void)walk(path, 0, places, take);
    }
    // The walk's listings and sets are gone: the memory they took goes back to the system
    // instead of waiting in the allocator for a use that may never come.
    platform::return_free_memory();
}

}  // namespace vantrell
