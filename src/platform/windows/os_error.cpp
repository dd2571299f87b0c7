/*
 * Turns a Win32 error code into one line of UTF-8 text. os_error_text has system_message fetch the
 * wide message, converts it lossily so that a stray surrogate cannot lose it, and appends the
 * number. Trimming comes first, since system messages usually end in a line break that would split
 * the line.
 */
#include "platform/os_error.hpp"

#include <windows.h>

#include "platform/windows/system_message.hpp"
#include "platform/windows/utf16.hpp"

namespace vantrell::platform {

namespace windows {

namespace {
constexpr std::uint32_t nt_status_bit = 0x10000000;
}

std::wstring system_message(std::uint32_t code) {
    DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    HMODULE ntdll = nullptr;
    if ((code & nt_status_bit) != 0) {
        ntdll = GetModuleHandleW(L"ntdll.dll");
        if (ntdll != nullptr) {
            flags |= FORMAT_MESSAGE_FROM_HMODULE;
            // For example 0xD0000022 is looked up as 0xC0000022; without ntdll the code stays
            // whole and only the system table is searched.
            code &= ~nt_status_bit;
        }
    }
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(flags, ntdll, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring message;
    if (length != 0 && buffer != nullptr) message.assign(buffer, length);
    // FORMAT_MESSAGE_ALLOCATE_BUFFER leaves this buffer to the caller to free.
    if (buffer != nullptr) LocalFree(buffer);
    trim_trailing_space(message);
    return message;
}

void trim_trailing_space(std::wstring& text) {
    const auto end = text.find_last_not_of(L"\t\n\v\f\r ");
    text.erase(end == std::wstring::npos ? 0 : end + 1);
}

}  // namespace windows

// Call it right after the failing call: later API calls may overwrite the thread's value.
int last_os_error() {
    return static_cast<int>(GetLastError());
}

std::string os_error_text(int code) {
    std::string message =
        windows::utf16_to_utf8_lossy(windows::system_message(static_cast<std::uint32_t>(code)));
    // Same wording as the C library elsewhere when the system has no text for the code.
    if (message.empty()) message = "Unknown error " + std::to_string(code);
    return message + " (os error " + std::to_string(code) + ")";
}

}  // namespace vantrell::platform
