#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/run_command.hpp"

namespace vantrell::test {

// Runs `program` with exactly these arguments (UTF-8, no shell in between) and waits for it,
// capturing both streams.
CommandResult run_program(const std::filesystem::path& program,
                          const std::vector<std::string>& arguments);

// A program started with its output going nowhere, for tests that stop it from outside. Killed
// and waited for when it goes out of scope.
class StartedProgram {
  public:
    static std::optional<StartedProgram> start(const std::filesystem::path& program,
                                               const std::vector<std::string>& arguments);
    StartedProgram(StartedProgram&& other) noexcept;
    StartedProgram& operator=(StartedProgram&&) = delete;
    ~StartedProgram();

    // Ends it at once, as a crash or a power cut would: it gets no chance to tidy up.
    void kill();
    void wait();

  private:
    explicit StartedProgram(std::intptr_t process) : process_(process) {}
    std::intptr_t process_ = -1;
};

}  // namespace vantrell::test
