#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vantrell::platform {

// The least memory limit of the control groups that `cgroup_lines` names (as /proc/self/cgroup
// lists them) and of every group above each, in the hierarchies mounted under `mount_root`:
// version 2's at its top (memory.max), version 1's memory controller in its "memory" folder
// (memory.limit_in_bytes). None when no group sets a limit.
std::optional<std::uint64_t> control_group_limit(std::string_view cgroup_lines,
                                                 const std::filesystem::path& mount_root);

}  // namespace vantrell::platform
