#include "platform/stop_request.hpp"

#include <windows.h>

#include <atomic>

namespace vantrell::platform {
namespace {

std::atomic<void (*)()> cleanup_on_stop{nullptr};

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI stop_requested(DWORD) {
    if (const auto cleanup = cleanup_on_stop.load()) cleanup();
    return FALSE;  // and on to the default: the process ends
}

}  // namespace

void on_stop_request(void (*cleanup)()) {
    cleanup_on_stop = cleanup;
    SetConsoleCtrlHandler(stop_requested, TRUE);
}

void remove_file_now(const std::filesystem::path::value_type* native) {
    DeleteFileW(native);
}

}  // namespace vantrell::platform
