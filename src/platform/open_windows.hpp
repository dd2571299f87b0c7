#pragma once

#include <chrono>
#include <filesystem>

namespace vantrell::platform {

// Every window of the program marks itself for the installation it runs from (the folder that
// holds the installation's version folders), so that an update waits until none is open.
// Marks this process until it ends; a mark that cannot be made is left out.
void mark_open_window(const std::filesystem::path& installation_root);

// Whether a process holds the mark of that installation, this one included.
bool window_open(const std::filesystem::path& installation_root);

// The same for every start of the program, from before it decides whether to update until it
// ends, whatever it becomes: an update waits for these too, since a process that runs from a
// version folder keeps that folder's program from being removed.
void mark_start(const std::filesystem::path& installation_root);
bool start_running(const std::filesystem::path& installation_root);

// Held by an updater from its last look for windows and starts until its setup has ended: a
// start that finds it hands over to the version being installed instead of running from a
// version folder that the setup is about to remove. `installing` false gives it up.
void mark_installing(const std::filesystem::path& installation_root, bool installing);
bool update_installing(const std::filesystem::path& installation_root);

// The installation's update lock, which one process at a time holds until it ends: waits up to
// `limit` for it. False when another process held it all that time, or it cannot be made.
bool take_update_lock(const std::filesystem::path& installation_root,
                      std::chrono::milliseconds limit);

}  // namespace vantrell::platform
