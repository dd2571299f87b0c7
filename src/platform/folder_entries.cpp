#include <utility>

#include "platform/files.hpp"

namespace vantrell::platform {

// The listing's names joined to the folder: one walk of the folder for both.
std::expected<std::vector<std::filesystem::path>, OsError> folder_entries(
    const std::filesystem::path& folder) {
    auto listed = list_folder(folder);
    if (!listed) return std::unexpected(std::move(listed.error()));
    std::vector<std::filesystem::path> entries;
    entries.reserve(listed->size());
    for (FolderEntry& entry : *listed)
        entries.push_back(folder / std::move(entry.name));
    return entries;
}

}  // namespace vantrell::platform
