#include "platform/gui/dialogs.hpp"

#include <windows.h>
// After windows.h, which it builds on.
#include <shobjidl.h>

#include <utility>

#include "platform/windows/com_ref.hpp"
#include "platform/windows/gui/file_types.hpp"
#include "platform/windows/utf16.hpp"

namespace vantrell::platform {

namespace windows {

std::wstring file_type_spec(std::span<const std::string_view> extensions) {
    if (extensions.empty()) return L"*";
    std::wstring patterns;
    for (const auto extension : extensions) {
        if (!patterns.empty()) patterns += L';';
        patterns += L"*.";
        patterns += utf8_to_utf16(extension);
    }
    return patterns;
}

}  // namespace windows

namespace {

using windows::ComRef;

// The dialogs are shell objects that want a single-threaded apartment on the thread that shows
// them. The GUI thread joins one on its first dialog and stays; a thread that is already in an
// apartment (the window's drop target puts it in one too) keeps what it has.
void enter_apartment() {
    thread_local const bool entered = [] {
        (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        return true;
    }();
    (void)entered;
}

// A new open dialog with these options added to its defaults; false when none can be made.
bool create_dialog(ComRef<IFileOpenDialog>& dialog, FILEOPENDIALOGOPTIONS added) {
    enter_apartment();
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOpenDialog, dialog.out_void())) ||
        !dialog)
        return false;
    FILEOPENDIALOGOPTIONS options = 0;
    return SUCCEEDED(dialog->GetOptions(&options)) &&
           SUCCEEDED(dialog->SetOptions(options | added));
}

std::optional<std::filesystem::path> file_system_path(IShellItem* item) {
    PWSTR name = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) || name == nullptr)
        return std::nullopt;
    std::filesystem::path path(name);
    CoTaskMemFree(name);
    return path;
}

}  // namespace

// The system's dialogs carry the system's own titles.
std::optional<std::vector<std::filesystem::path>> pick_files(std::string_view,
                                                             std::span<const FileFilter> filters) {
    ComRef<IFileOpenDialog> dialog;
    if (!create_dialog(dialog, FOS_ALLOWMULTISELECT | FOS_FORCEFILESYSTEM)) return std::nullopt;

    // All texts first: the entries point into them.
    std::vector<std::wstring> texts;
    texts.reserve(filters.size() * 2);
    for (const auto& filter : filters) {
        texts.push_back(windows::utf8_to_utf16(filter.name));
        texts.push_back(windows::file_type_spec(filter.extensions));
    }
    std::vector<COMDLG_FILTERSPEC> types;
    types.reserve(filters.size());
    for (std::size_t i = 0; i < texts.size(); i += 2)
        types.push_back(COMDLG_FILTERSPEC{texts[i].c_str(), texts[i + 1].c_str()});
    if (!types.empty() &&
        FAILED(dialog->SetFileTypes(static_cast<UINT>(types.size()), types.data())))
        return std::nullopt;

    // Cancelling is a failure too (ERROR_CANCELLED).
    if (FAILED(dialog->Show(nullptr))) return std::nullopt;
    ComRef<IShellItemArray> results;
    if (FAILED(dialog->GetResults(results.out())) || !results) return std::nullopt;
    DWORD count = 0;
    if (FAILED(results->GetCount(&count))) return std::nullopt;
    std::vector<std::filesystem::path> paths;
    paths.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        ComRef<IShellItem> item;
        if (FAILED(results->GetItemAt(i, item.out())) || !item) return std::nullopt;
        auto path = file_system_path(item.get());
        if (!path) return std::nullopt;
        paths.push_back(std::move(*path));
    }
    return paths;
}

std::optional<std::filesystem::path> pick_folder(std::string_view) {
    ComRef<IFileOpenDialog> dialog;
    // Only folders with a file-system path: a library or "This PC" could not be walked.
    if (!create_dialog(dialog, FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM)) return std::nullopt;
    if (FAILED(dialog->Show(nullptr))) return std::nullopt;
    ComRef<IShellItem> item;
    if (FAILED(dialog->GetResult(item.out())) || !item) return std::nullopt;
    return file_system_path(item.get());
}

void set_dialog_owner(GLFWwindow*) {}

}  // namespace vantrell::platform
