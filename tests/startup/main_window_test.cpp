// The real program under an X server: run by ctest through xvfb-run, skipped without a display.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_command.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace vantrell::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A window that vanishes mid-test (the program crashed) must fail the test, not end the process
// through Xlib's default error handler.
int x_errors = 0;
int count_x_error(Display*, XErrorEvent*) {
    ++x_errors;
    return 0;
}

struct DisplayConnection {
    DisplayConnection() { XSetErrorHandler(count_x_error); }
    Display* display = XOpenDisplay(nullptr);
    ~DisplayConnection() {
        if (display != nullptr) XCloseDisplay(display);
    }
};

std::optional<Window> find_window(Display* display, Window parent, const std::string& name) {
    char* window_name = nullptr;
    if (XFetchName(display, parent, &window_name) != 0 && window_name != nullptr) {
        const bool match = name == window_name;
        XFree(window_name);
        if (match) return parent;
    }
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i)
        found = find_window(display, children[i], name);
    if (children != nullptr) XFree(children);
    return found;
}

// The program as a child process with its own settings folder and a fixed theme.
class Program {
  public:
    Program(const fs::path& config, const std::vector<std::string>& arguments) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (text.starts_with("XDG_CONFIG_HOME=") || text.starts_with("LOCALAPPDATA=") ||
                text.starts_with("VTL_THEME=") || text.starts_with("ASAN_OPTIONS="))
                continue;
            environment.push_back(text);
        }
        // In the sanitizer build the program's own leak check stays off: the system's OpenGL
        // driver is unloaded when the window closes, and what it and fontconfig keep can then no
        // longer be told apart from our allocations. The headless tests check the window's code
        // for leaks in-process.
        const char* asan = std::getenv("ASAN_OPTIONS");
        environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                              (asan != nullptr && *asan != '\0' ? ":" : "") + "detect_leaks=0");
        environment.push_back("XDG_CONFIG_HOME=" + config.string());
        environment.push_back("VTL_THEME=light");
        std::vector<std::string> argv_text{VANTRELL_EXE};
        argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& word : argv_text)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, VANTRELL_EXE, nullptr, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
    }
    ~Program() {
        if (pid_ > 0 && !exit_code_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }

    // The exit code, waiting at most `limit`; none if it is still running.
    std::optional<int> wait_exit(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!exit_code_ && std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        return exit_code_;
    }

    // Processor time used so far, in clock ticks.
    long cpu_ticks() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        long user = 0;
        long system = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) user = std::stol(field);
            if (i == 15) system = std::stol(field);
        }
        return user + system;
    }

  private:
    pid_t pid_ = -1;
    std::optional<int> exit_code_;
};

void ask_to_close(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

TEST(MainWindow, OpensAtItsSizeDrawsItsThemeSleepsWhenIdleAndCloses) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    DisplayConnection x;
    ASSERT_NE(x.display, nullptr);

    TempDir dir;
    const fs::path first = dir / "first.png";
    const fs::path second = dir / "second.jpg";
    ASSERT_EQ(run_command("convert -size 64x48 xc:red " + shell_quote(first.string())).exit_code,
              0);
    ASSERT_EQ(run_command("convert -size 64x48 xc:blue " + shell_quote(second.string())).exit_code,
              0);
    Program program(dir / "config", {first.string(), second.string()});
    ASSERT_GT(program.pid(), 0);

    std::optional<Window> window;
    const Window root = DefaultRootWindow(x.display);
    for (int i = 0; i < 300 && !window; ++i) {
        window = find_window(x.display, root, "Vantrell");
        if (!window) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(window) << "no window titled Vantrell appeared";

    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(x.display, *window, &attributes), 0);
    EXPECT_EQ(attributes.width, 720);
    EXPECT_EQ(attributes.height, 620);
    // The size limits follow the window's creation by a moment.
    XSizeHints hints{};
    for (int i = 0; i < 100; ++i) {
        long supplied = 0;
        if (XGetWMNormalHints(x.display, *window, &hints, &supplied) != 0 &&
            (hints.flags & PMinSize) != 0)
            break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, 560);
    EXPECT_EQ(hints.min_height, 480);

    // Let the first frames land, then the top-left corner shows the light background.
    std::this_thread::sleep_for(700ms);
    const fs::path screenshot = fs::path(VANTRELL_TEST_OUTPUT) / "main_window.png";
    EXPECT_EQ(run_command("import -window root " + shell_quote(screenshot.string())).exit_code, 0);
    XImage* image = XGetImage(x.display, *window, 4, 4, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr) << "the window is gone";
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    EXPECT_EQ(pixel & 0xFFFFFF, 0xF4F5F8u) << std::hex << pixel;

    // Idle, the program sleeps in its event wait instead of drawing frames.
    const long before = program.cpu_ticks();
    std::this_thread::sleep_for(2s);
    const long used = program.cpu_ticks() - before;
    EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 2) << "ticks used while idle: " << used;

    ask_to_close(x.display, *window);
    EXPECT_EQ(program.wait_exit(15s), std::optional<int>(0));
    EXPECT_EQ(x_errors, 0);
}

}  // namespace
}  // namespace vantrell::test
