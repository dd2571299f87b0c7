#pragma once

#include <string>

namespace vantrell::test {

struct CommandResult {
    int exit_code = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs a shell command line, capturing both streams.
CommandResult run_command(const std::string& command_line);

// Quotes a word for the shell.
std::string shell_quote(const std::string& word);

}  // namespace vantrell::test
