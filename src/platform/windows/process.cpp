#include "platform/process.hpp"

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>
#include <shobjidl.h>

#include <vector>

#include "platform/os_error.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/utf16.hpp"

namespace vantrell::platform {

namespace windows {

namespace {

bool needs_quotes(const std::wstring& argument) {
    return argument.empty() || argument.find_first_of(L" \t\n\v\"") != std::wstring::npos;
}

void append_quoted(std::wstring& line, const std::wstring& argument) {
    if (!needs_quotes(argument)) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quotation mark follows them: then each one is
        // doubled and the mark itself escaped.
        if (c == L'"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // Doubled so that they do not escape the closing quotation mark.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}  // namespace

std::wstring build_command_line(const std::wstring& program,
                                std::span<const std::wstring> arguments) {
    std::wstring line = L"\"" + program + L"\"";
    for (const auto& argument : arguments) {
        line += L' ';
        append_quoted(line, argument);
    }
    return line;
}

std::expected<PROCESS_INFORMATION, OsError> start_process(const std::filesystem::path& program,
                                                          std::span<const std::string> arguments,
                                                          DWORD flags) {
    std::vector<std::wstring> wide_arguments;
    wide_arguments.reserve(arguments.size());
    for (const auto& argument : arguments)
        wide_arguments.push_back(utf8_to_utf16(argument));
    std::wstring command_line = build_command_line(program.native(), wide_arguments);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The program is named on its own as well, so no search path is consulted for it.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, flags,
                        nullptr, nullptr, &startup, &process)) {
        const int code = last_os_error();
        return std::unexpected(OsError{code, os_error_text(code), false});
    }
    return process;
}

}  // namespace windows

std::vector<std::filesystem::path> command_line_arguments(int, char**) {
    // argv is in the ANSI code page; the UTF-16 command line carries every name exactly.
    std::vector<std::filesystem::path> arguments;
    int count = 0;
    wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
    if (split == nullptr) return arguments;
    for (int i = 1; i < count; ++i)
        arguments.emplace_back(split[i]);
    LocalFree(split);
    return arguments;
}

std::optional<std::filesystem::path> executable_path() {
    // Paths may be longer than MAX_PATH; the name is cut to fit when the buffer is too small.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD capacity = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), capacity);
        if (length == 0) return std::nullopt;
        if (length < capacity) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        if (buffer.size() >= 0x10000) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

std::expected<void, OsError> launch_detached(const std::filesystem::path& program,
                                             std::span<const std::string> arguments) {
    const auto process =
        windows::start_process(program, arguments, DETACHED_PROCESS | CREATE_NO_WINDOW);
    if (!process) return std::unexpected(process.error());
    // Nothing waits for the child: its handles are of no further use.
    CloseHandle(process->hThread);
    CloseHandle(process->hProcess);
    return {};
}

void shell_open(std::string_view target) {
    const std::wstring wide = windows::utf8_to_utf16(target);
    ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool set_taskbar_identity(std::string_view identity) {
    const std::wstring wide = windows::utf8_to_utf16(identity);
    return SUCCEEDED(SetCurrentProcessExplicitAppUserModelID(wide.c_str()));
}

}  // namespace vantrell::platform
