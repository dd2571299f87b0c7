#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "platform/files.hpp"

namespace vantrell::platform {

// This process's id, as the system numbers processes.
std::uint32_t current_process_id();

// Returns true once the process with this id has ended (at once when there is none), false
// when it still runs after `limit`.
bool wait_for_process_end(std::uint32_t id, std::chrono::milliseconds limit);

// Runs the program with these arguments (UTF-8, each passed as exactly one argument; no
// console, no shell) and waits for it to end. Its exit status, or a failure when it cannot be
// started.
std::expected<int, OsError> run_and_wait(const std::filesystem::path& program,
                                         std::span<const std::string> arguments);

}  // namespace vantrell::platform
