#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vantrell::platform {

struct FileFilter {
    std::string_view name;                         // shown in the dialog
    std::span<const std::string_view> extensions;  // without dots; empty: every file ("*")
};

// The system's multi-select open-file dialog: no title, no starting folder, no owner window.
// Blocks until it closes. None when cancelled or when no dialog could be shown.
std::optional<std::vector<std::filesystem::path>> pick_files(std::span<const FileFilter> filters);

// The system's folder picker, shown the same way.
std::optional<std::filesystem::path> pick_folder();

}  // namespace vantrell::platform
