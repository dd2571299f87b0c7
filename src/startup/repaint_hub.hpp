#pragma once

#include <memory>
#include <mutex>

namespace vantrell {

// The workers' repaint request. glfwPostEmptyEvent is thread-safe but must not race with
// glfwTerminate, and a worker may still finish a file while the window closes: the hub is shared
// with every worker and switched off before GLFW goes.
class RepaintHub {
  public:
    void request();
    void close();

  private:
    std::mutex mutex_;
    bool open_ = true;
};

}  // namespace vantrell
