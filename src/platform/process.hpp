#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"

namespace vantrell::platform {

// The file this process was started from; none when the system cannot say.
std::optional<std::filesystem::path> executable_path();

// The arguments after the program path, exactly as the system passed them (Windows: the UTF-16
// command line, split by the system's rules).
std::vector<std::filesystem::path> command_line_arguments(int argc, char** argv);

// Starts the program with these arguments (UTF-8, each passed as exactly one argument) as a
// process of its own: no console, no shell, nothing inherited but the environment, and not
// waited for. Fails when the program cannot be started.
std::expected<void, OsError> launch_detached(const std::filesystem::path& program,
                                             std::span<const std::string> arguments);

// Hands a folder or an address to the desktop to open, as a double-click would. Returns at
// once; whether anything opened is not reported.
void shell_open(std::string_view target);

// Gives the process the application identity its installation's shortcuts carry, so that the
// taskbar groups its windows with them (Windows); nothing where the desktop has no such notion.
// False when the system refuses it.
bool set_taskbar_identity(std::string_view identity);

}  // namespace vantrell::platform
