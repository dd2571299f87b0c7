#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "version.h"

namespace vantrell::update {

// The version shown when the program does not run from a managed installation.
inline constexpr std::string_view dev_version_text = VANTRELL_VERSION " (dev)";

// The update framework's start-up step, first thing in every process. It may end the process
// (installer hooks, an update already downloaded); otherwise it returns unseen.
void startup_step();

// The windowless background update ("--auto-update" as the first argument).
void run_background_update();

// At an interactive start: launches the background update when it is due.
void schedule_daily_check();

// The installed version, when the program runs from a managed installation.
std::optional<std::string> installed_version();

}  // namespace vantrell::update
