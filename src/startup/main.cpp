#include <filesystem>
#include <vector>

#include "platform/process.hpp"
#include "settings/settings.hpp"
#include "startup/main_window.hpp"
#include "update/installation.hpp"
#include "update/installer_hook.hpp"
#include "update/update.hpp"

int main(int argc, char** argv) {
    // The setup program's calls come before anything else: no restart, no window, no settings.
    if (vantrell::update::is_installer_hook(argc, argv)) return 0;
    // The command line converted and the installation record read once, for all that follows.
    std::vector<std::filesystem::path> arguments =
        vantrell::platform::command_line_arguments(argc, argv);
    const auto installation = vantrell::update::Installation::of_this_program();
    // No restart for memory tuning here (vantrell-convert has one): a second start of the process
    // would double the dynamic linking before the first frame, and the window's own pictures
    // already come from huge-page mappings (platform::allocate_zeroed).
    if (vantrell::update::startup_step(arguments, installation)) return 0;

    if (!arguments.empty() &&
        arguments.front().native() == std::filesystem::path("--auto-update").native()) {
        vantrell::update::run_background_update(installation);
        return 0;
    }

    vantrell::update::mark_open_window();
    vantrell::update::schedule_daily_check();
    vantrell::run_main_window(std::move(arguments), installation);
    return 0;
}
