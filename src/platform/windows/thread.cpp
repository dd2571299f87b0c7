#include "platform/thread.hpp"

#include <windows.h>

#include <memory>

namespace vantrell::platform {

namespace {

DWORD WINAPI run_body(LPVOID raw) {
    const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    (*body)();
    return 0;
}

}  // namespace

bool start_detached_thread(std::size_t stack_bytes, std::function<void()> body) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    // Without STACK_SIZE_PARAM_IS_A_RESERVATION the size would only be the initial commit and
    // the reserve would stay the executable's default.
    const HANDLE thread = CreateThread(nullptr, stack_bytes, run_body, owned.get(),
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) return false;
    (void)owned.release();
    // Nobody waits for the thread: let go of the handle at once.
    CloseHandle(thread);
    return true;
}

void lower_current_thread_priority() {
    (void)SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

}  // namespace vantrell::platform
