#pragma once

#include <cstdint>
#include <string>

namespace vantrell::platform::windows {

// The system's message for a Win32 error code or an HRESULT in the user's language, without
// trailing white space; empty when the system has none. A code with the NT-status bit
// (0x10000000) is an NTSTATUS in disguise: its text is in ntdll's table, without that bit.
std::wstring system_message(std::uint32_t code);

// Drops tab, line feed, vertical tab, form feed, carriage return and blank from the end.
void trim_trailing_space(std::wstring& text);

}  // namespace vantrell::platform::windows
