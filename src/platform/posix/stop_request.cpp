#include "platform/stop_request.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace vantrell::platform {
namespace {

std::atomic<void (*)()> cleanup_on_stop{nullptr};

extern "C" void stop_requested(int signal_number) {
    if (const auto cleanup = cleanup_on_stop.load()) cleanup();
    // The handler was reset on entry: the signal now ends the process as it would have.
    ::raise(signal_number);
}

}  // namespace

void on_stop_request(void (*cleanup)()) {
    cleanup_on_stop = cleanup;
    struct sigaction action {};
    action.sa_handler = stop_requested;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal_number, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

void remove_file_now(const std::filesystem::path::value_type* native) {
    ::unlink(native);
}

}  // namespace vantrell::platform
