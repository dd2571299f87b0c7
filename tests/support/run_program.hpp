#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_command.hpp"

namespace vantrell::test {

// Runs `program` with exactly these arguments (UTF-8, no shell in between) and waits for it,
// capturing both streams.
CommandResult run_program(const std::filesystem::path& program,
                          const std::vector<std::string>& arguments);

}  // namespace vantrell::test
