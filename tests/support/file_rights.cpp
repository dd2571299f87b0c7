/*
 * Finds out by trial whether taking away a folder's permissions keeps this process from listing
 * it.
 */
#include <system_error>

#include "platform/files.hpp"
#include "support/file_rights.hpp"

namespace vantrell::test {

bool permissions_shut_folders(const std::filesystem::path& scratch) {
    const auto probe = scratch / "shut-probe";
    std::error_code error;
    std::filesystem::create_directory(probe, error);
    std::filesystem::permissions(probe, std::filesystem::perms::none, error);
    // `error` holds only the last call's outcome, but a folder that could not be made fails in
    // permissions() too.
    const bool shut = !error && !platform::folder_entries(probe).has_value();
    std::filesystem::permissions(probe, std::filesystem::perms::owner_all, error);
    std::filesystem::remove(probe, error);
    return shut;
}

}  // namespace vantrell::test
