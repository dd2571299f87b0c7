#pragma once

#include <span>
#include <string>

namespace vantrell::platform::windows {

// One command line for CreateProcessW that the C runtime of the child splits back into exactly
// `program` and `arguments`: the program quoted whole (a Windows path cannot hold a quotation
// mark), each argument quoted and escaped by the C runtime's backslash rules when needed.
std::wstring build_command_line(const std::wstring& program,
                                std::span<const std::wstring> arguments);

}  // namespace vantrell::platform::windows
