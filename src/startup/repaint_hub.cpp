/*
 * Folds repaint requests into one empty event per frame: after the first, others return early
 * until frame_started() clears the flag.
 */
#include "startup/repaint_hub.hpp"

#include <GLFW/glfw3.h>

namespace vantrell {

void RepaintHub::request() {
    const std::lock_guard lock(mutex_);
    if (!open_ || posted_) return;
    posted_ = true;
    glfwPostEmptyEvent();
}

void RepaintHub::frame_started() {
    const std::lock_guard lock(mutex_);
    posted_ = false;
}

void RepaintHub::close() {
    const std::lock_guard lock(mutex_);
    open_ = false;
}

}  // namespace vantrell
