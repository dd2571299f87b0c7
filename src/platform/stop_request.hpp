#pragma once

#include <filesystem>

namespace vantrell::platform {

// Runs `cleanup` when the user or the system asks the process to stop (POSIX: SIGINT, SIGTERM
// and SIGHUP; Windows: the console's Ctrl+C, Ctrl+Break, close, log-off and shut-down events),
// then lets the stop go on as it would have. On POSIX `cleanup` runs in a signal handler: it
// may only call what is safe there. A pipe on standard output that the reader closed no longer
// stops the process either: writing to it fails instead.
void on_stop_request(void (*cleanup)());

// Removes the file at the native path; safe in a signal handler (no allocation, no lock).
void remove_file_now(const std::filesystem::path::value_type* native);

}  // namespace vantrell::platform
