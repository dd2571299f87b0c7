/*
 * Runs a command line through the shell, reading its output from a pipe while its errors go to a
 * temporary file.
 */
#include "support/run_command.hpp"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_dir.hpp"

namespace vantrell::test {

// A single quote cannot be escaped inside single quotes, so it closes, adds an escaped quote and
// reopens: a'b becomes 'a'\''b'.
std::string shell_quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

CommandResult run_command(const std::string& command_line) {
    TempDir dir;
    const auto err_path = dir / "stderr";
    CommandResult result;
    FILE* pipe = popen((command_line + " 2>" + shell_quote(err_path.string())).c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, got);
    // Waits for the shell to end, so the error file is read only afterwards.
    const int status = pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(err_path);
    std::stringstream text;
    text << err.rdbuf();
    result.err = text.str();
    return result;
}

}  // namespace vantrell::test
