#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

struct GLFWwindow;

namespace vantrell::platform {

struct FileFilter {
    std::string_view name;                         // shown in the dialog
    std::span<const std::string_view> extensions;  // without dots; empty: every file ("*")
};

// The system's multi-select open-file dialog, with no starting folder. `title` is the text of
// what opened it: where the system gives its dialogs no title of their own (GTK), it is the
// dialog's. Blocks until it closes. None when cancelled or when no dialog could be shown.
std::optional<std::vector<std::filesystem::path>> pick_files(std::string_view title,
                                                             std::span<const FileFilter> filters);

// The system's folder picker, shown the same way.
std::optional<std::filesystem::path> pick_folder(std::string_view title);

// The window the dialogs then belong to, as their parent (on Linux; the Windows dialogs are
// shown as they were). Null: none.
void set_dialog_owner(GLFWwindow* window);

}  // namespace vantrell::platform
