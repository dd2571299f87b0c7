#pragma once

#include <cstddef>
#include <functional>

namespace vantrell::platform {

// Runs `body` on a new detached thread with a stack of `stack_bytes`; nobody joins it. False when
// the system refuses the thread, in which case `body` is destroyed without having run.
bool start_detached_thread(std::size_t stack_bytes, std::function<void()> body);

}  // namespace vantrell::platform
