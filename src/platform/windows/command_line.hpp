#pragma once

#include <windows.h>

#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "platform/files.hpp"

namespace vantrell::platform::windows {

// One command line for CreateProcessW that the C runtime of the child splits back into exactly
// `program` and `arguments`: the program quoted whole (a Windows path cannot hold a quotation
// mark), each argument quoted and escaped by the C runtime's backslash rules when needed.
std::wstring build_command_line(const std::wstring& program,
                                std::span<const std::wstring> arguments);

// Starts `program` with exactly these arguments (UTF-8) and `flags` for CreateProcessW, nothing
// inherited; the caller closes both handles of the result.
std::expected<PROCESS_INFORMATION, OsError> start_process(const std::filesystem::path& program,
                                                          std::span<const std::string> arguments,
                                                          DWORD flags);

}  // namespace vantrell::platform::windows
