#pragma once

#include <memory>
#include <mutex>

namespace vantrell {

// The workers' repaint request. glfwPostEmptyEvent is thread-safe but must not race with
// glfwTerminate, and a worker may still finish a file while the window closes: the hub is shared
// with every worker and switched off before GLFW goes. Requests between two frames wake the
// window once: a batch of small files finishes hundreds a second.
class RepaintHub {
  public:
    void request();
    // A frame starts and takes every result sent so far: a request after this wakes it again.
    void frame_started();
    void close();

  private:
    std::mutex mutex_;
    bool open_ = true;
    bool posted_ = false;
};

}  // namespace vantrell
