/*
 * Checks that connect_drops registers a window as an OLE drop target when it can, and otherwise
 * still returns a connection that brings in GLFW's own file drops. Both tests tell the two routes
 * apart by casting the connection to OleDropRegistration. Resetting the connection must end
 * delivery, so each test resets it and then probes the same window again. Without a window the
 * tests skip.
 */
#include "platform/gui/window_drops.hpp"

#include <gtest/gtest.h>

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <filesystem>
#include <vector>

#include "platform/windows/gui/file_list.hpp"
#include "platform/windows/gui/ole_drop_target.hpp"

namespace vantrell::platform {
namespace {

using windows::make_file_list;
using windows::OleDropRegistration;

// A GLFW window as the program makes it, never shown and without OpenGL.
class GlfwWindow {
  public:
    GlfwWindow() {
        if (glfwInit() != GLFW_TRUE) return;
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        window_ = glfwCreateWindow(320, 240, "drops", nullptr, nullptr);
    }
    // The window goes before GLFW itself. glfwTerminate may run even after a failed glfwInit, so
    // the early return in the constructor needs no flag.
    ~GlfwWindow() {
        if (window_ != nullptr) glfwDestroyWindow(window_);
        glfwTerminate();
    }
    GlfwWindow(const GlfwWindow&) = delete;
    GlfwWindow& operator=(const GlfwWindow&) = delete;

    GLFWwindow* get() const { return window_; }
    // Needs a window, so call it only after SKIP_WITHOUT_WINDOW.
    HWND handle() const { return glfwGetWin32Window(window_); }

  private:
    GLFWwindow* window_ = nullptr;
};

// Windows need a display, which the other tests go without: WindowDropsOnADisplay runs these.
#define SKIP_WITHOUT_WINDOW(window) \
    if ((window).get() == nullptr) GTEST_SKIP() << "no window can be made without a display"

TEST(WindowDrops, TheWindowTakesDropsThroughOleWhileConnected) {
    GlfwWindow window;
    SKIP_WITHOUT_WINDOW(window);
    WindowDrops drops;
    auto connection = connect_drops(window.get(), drops);
    ASSERT_NE(dynamic_cast<OleDropRegistration*>(connection.get()), nullptr);

    // The window has its target: no second one can be registered until the connection ends.
    WindowDrops other;
    EXPECT_EQ(OleDropRegistration::attach(window.handle(), other, nullptr), nullptr);
    connection.reset();
    EXPECT_NE(OleDropRegistration::attach(window.handle(), other, nullptr), nullptr);
}

TEST(WindowDrops, WhenOleRefusesTheWindowGlfwsDropsArriveUntilTheConnectionEnds) {
    GlfwWindow window;
    SKIP_WITHOUT_WINDOW(window);
    // Another target already holds the window, so OLE refuses ours.
    WindowDrops elsewhere;
    const auto occupant = OleDropRegistration::attach(window.handle(), elsewhere, nullptr);
    ASSERT_NE(occupant, nullptr);

    WindowDrops drops;
    auto connection = connect_drops(window.get(), drops);
    ASSERT_NE(connection, nullptr);
    // A connection that is not an OLE registration shows that the fallback was chosen.
    EXPECT_EQ(dynamic_cast<OleDropRegistration*>(connection.get()), nullptr);

    const std::vector<std::wstring> files = {L"C:\\photos\\a.jpg",
                                             L"C:\\photos\\\u00e9t\u00e9.png"};
    // GLFW releases the list with DragFinish when it handles the message, so each post needs a
    // newly made one.
    PostMessageW(window.handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(make_file_list(files)), 0);
    // The message is only queued until this call dispatches it on the same thread, so the results
    // can be checked right after.
    glfwPollEvents();
    EXPECT_EQ(drops.dropped, (std::vector<std::filesystem::path>{files[0], files[1]}));
    EXPECT_FALSE(drops.hovering);
    EXPECT_TRUE(elsewhere.dropped.empty());

    connection.reset();
    // Emptied so that the last check sees only what the second message brings.
    drops.dropped.clear();
    PostMessageW(window.handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(make_file_list(files)), 0);
    glfwPollEvents();
    EXPECT_TRUE(drops.dropped.empty());
}

}  // namespace
}  // namespace vantrell::platform
