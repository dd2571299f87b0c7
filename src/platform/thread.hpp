#pragma once

#include <cstddef>
#include <functional>

namespace vantrell::platform {

// Runs `body` on a new detached thread with a stack of `stack_bytes`; nobody joins it. False when
// the system refuses the thread, in which case `body` is destroyed without having run.
bool start_detached_thread(std::size_t stack_bytes, std::function<void()> body);

// Lowers the calling thread's scheduling priority below the process's normal one, so that while
// it keeps every core busy the threads that serve the user (the window's) still run at once.
// Best effort: a system that refuses leaves the priority as it was.
void lower_current_thread_priority();

}  // namespace vantrell::platform
