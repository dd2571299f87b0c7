#include "platform/thread.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace vantrell::platform {

namespace {

void* run_body(void* raw) {
    const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    (*body)();
    return nullptr;
}

}  // namespace

bool start_detached_thread(std::size_t stack_bytes, std::function<void()> body) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                         pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                         pthread_create(&thread, &attributes, run_body, owned.get()) == 0;
    pthread_attr_destroy(&attributes);
    // Once the thread runs, it owns the body.
    if (started) (void)owned.release();
    return started;
}

void lower_current_thread_priority() {
    // On Linux a nice value belongs to the thread named by its id. Ten steps down: about a
    // tenth of the weight of a normal thread, so the window's thread wins a shared core, and
    // still above idle-only scheduling, so workers never starve behind a busy machine.
    constexpr int steps = 10;
    const auto thread = static_cast<id_t>(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thread);
    if (current == -1 && errno != 0) return;
    (void)setpriority(PRIO_PROCESS, thread, std::min(current + steps, 19));
}

}  // namespace vantrell::platform
