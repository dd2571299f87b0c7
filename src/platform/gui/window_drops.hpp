#pragma once

#include <filesystem>
#include <memory>
#include <vector>

struct GLFWwindow;

namespace vantrell::platform {

// What the user drags onto the window, collected between frames on the GUI thread.
struct WindowDrops {
    bool hovering = false;                       // files are being dragged over the window now
    std::vector<std::filesystem::path> dropped;  // since the frame last took them
};

// Keeps the window's drop route connected for its lifetime. Windows registers an OLE drop target
// (which also tells when files hover); elsewhere GLFW's drop callback is all there is.
class DropConnection {
  public:
    virtual ~DropConnection() = default;
};

std::unique_ptr<DropConnection> connect_drops(GLFWwindow* window, WindowDrops& drops);

}  // namespace vantrell::platform
