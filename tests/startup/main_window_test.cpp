// The real program under an X server: run by ctest through xvfb-run, skipped without a display.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_command.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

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

// The process that owns `window`, as the window says (_NET_WM_PID); 0 when it does not say.
pid_t window_pid(Display* display, Window window) {
    const Atom net_wm_pid = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display, window, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32 && count == 1) pid = static_cast<pid_t>(*reinterpret_cast<long*>(data));
        XFree(data);
    }
    return pid;
}

// The window titled `name` of process `pid`: the window of a program that ended just before may
// not be gone yet.
std::optional<Window> find_window(Display* display, Window parent, const std::string& name,
                                  pid_t pid) {
    char* window_name = nullptr;
    if (XFetchName(display, parent, &window_name) != 0 && window_name != nullptr) {
        const bool match = name == window_name;
        XFree(window_name);
        if (match && window_pid(display, parent) == pid) return parent;
    }
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i)
        found = find_window(display, children[i], name, pid);
    if (children != nullptr) XFree(children);
    return found;
}

// The program as a child process with its own settings folder and a fixed theme.
class Program {
  public:
    // `extra` joins the environment; `error_log`, when given, takes standard error.
    Program(const fs::path& config, const std::vector<std::string>& arguments,
            const std::vector<std::string>& extra = {}, const fs::path& error_log = {}) {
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
        environment.insert(environment.end(), extra.begin(), extra.end());
        std::vector<std::string> argv_text{test::window_program};
        argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& word : argv_text)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!error_log.empty())
            posix_spawn_file_actions_addopen(&actions, 2, error_log.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, test::window_program, &actions, nullptr, argv.data(), envp.data()) !=
            0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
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

std::optional<Window> wait_for_window(Display* display, pid_t pid) {
    const Window root = DefaultRootWindow(display);
    for (int i = 0; i < 300; ++i) {
        if (std::optional<Window> window = find_window(display, root, "Vantrell", pid))
            return window;
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

// The colour of the pixel at (4, 4) once it is `expected`, or what it still is after 15 s; none
// once the window is gone. The first frames follow the window's mapping by a moment.
std::optional<unsigned long> wait_for_corner(Display* display, Window window,
                                             unsigned long expected) {
    std::optional<unsigned long> pixel;
    for (int i = 0; i < 300; ++i) {
        XImage* image = XGetImage(display, window, 4, 4, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return std::nullopt;
        pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        if (*pixel == expected) break;
        std::this_thread::sleep_for(50ms);
    }
    return pixel;
}

// The size limits follow the window's creation by a moment.
XSizeHints wait_for_size_limits(Display* display, Window window) {
    XSizeHints hints{};
    for (int i = 0; i < 100; ++i) {
        long supplied = 0;
        if (XGetWMNormalHints(display, window, &hints, &supplied) != 0 &&
            (hints.flags & PMinSize) != 0)
            break;
        std::this_thread::sleep_for(50ms);
    }
    return hints;
}

// The X resources of the display (what `xrdb` sets) for as long as the object lives; programs
// read them when they connect.
class ScopedResources {
  public:
    ScopedResources(Display* display, const std::string& resources) : display_(display) {
        const Window root = DefaultRootWindow(display_);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* old = nullptr;
        if (XGetWindowProperty(display_, root, XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING,
                               &type, &format, &count, &after, &old) == Success &&
            old != nullptr) {
            if (type == XA_STRING) previous_ = std::string(reinterpret_cast<char*>(old), count);
            XFree(old);
        }
        set(resources);
    }
    ~ScopedResources() {
        if (previous_) {
            set(*previous_);
        } else {
            XDeleteProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER);
            XSync(display_, False);
        }
    }
    ScopedResources(const ScopedResources&) = delete;
    ScopedResources& operator=(const ScopedResources&) = delete;

  private:
    void set(const std::string& resources) {
        XChangeProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER, XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
                        static_cast<int>(resources.size()));
        XSync(display_, False);
    }

    Display* display_;
    std::optional<std::string> previous_;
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

struct Size {
    int width;
    int height;
};

// The window's inner size, and the minimum it gives the window manager.
void expect_size_and_minimum(Display* display, Window window, Size size, Size minimum) {
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(display, window, &attributes), 0);
    EXPECT_EQ(attributes.width, size.width);
    EXPECT_EQ(attributes.height, size.height);
    const XSizeHints hints = wait_for_size_limits(display, window);
    ASSERT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, minimum.width);
    EXPECT_EQ(hints.min_height, minimum.height);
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

    const std::optional<Window> window = wait_for_window(x.display, program.pid());
    ASSERT_TRUE(window) << "no window titled Vantrell appeared";

    expect_size_and_minimum(x.display, *window, {720, 620}, {560, 480});

    // Once the first frames land, the top-left corner shows the light background.
    const std::optional<unsigned long> corner = wait_for_corner(x.display, *window, 0xF4F5F8);
    ASSERT_TRUE(corner) << "the window is gone";
    EXPECT_EQ(*corner, 0xF4F5F8u) << std::hex << *corner;
    const fs::path screenshot = fs::path(test::test_output_folder) / "main_window.png";
    EXPECT_EQ(run_command("import -window root " + shell_quote(screenshot.string())).exit_code, 0);

    // Idle, the program sleeps in its event wait instead of drawing frames.
    const long before = program.cpu_ticks();
    std::this_thread::sleep_for(2s);
    const long used = program.cpu_ticks() - before;
    EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 2) << "ticks used while idle: " << used;

    ask_to_close(x.display, *window);
    EXPECT_EQ(program.wait_exit(15s), std::optional<int>(0));
    EXPECT_EQ(x_errors, 0);
}

// A display at 150 % (Xft.dpi 144, as a desktop's scaling setting writes it): the window's
// logical 720 × 620 and 560 × 480 become physical pixels times 1.5.
TEST(MainWindow, OpensScaledOnADisplayOfXftDpi144) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    DisplayConnection x;
    ASSERT_NE(x.display, nullptr);
    const ScopedResources resources(x.display, "Xft.dpi:\t144\n");

    TempDir dir;
    Program program(dir / "config", {});
    ASSERT_GT(program.pid(), 0);
    const std::optional<Window> window = wait_for_window(x.display, program.pid());
    ASSERT_TRUE(window) << "no window titled Vantrell appeared";

    expect_size_and_minimum(x.display, *window, {1080, 930}, {840, 720});

    // It draws at that size, and in the light theme, and closes as usual.
    const std::optional<unsigned long> corner = wait_for_corner(x.display, *window, 0xF4F5F8);
    ASSERT_TRUE(corner) << "the window is gone";
    EXPECT_EQ(*corner, 0xF4F5F8u) << std::hex << *corner;

    ask_to_close(x.display, *window);
    EXPECT_EQ(program.wait_exit(15s), std::optional<int>(0));
    EXPECT_EQ(x_errors, 0);
}

// A frame as the program reports it with VANTRELL_REPORT_FRAMES: when it started (its end less
// its drawing) and whether a batch was running at its end.
struct ReportedFrame {
    double start;
    bool running;
};

std::vector<ReportedFrame> reported_frames(const fs::path& log) {
    std::vector<ReportedFrame> frames;
    std::istringstream lines(read_text(log));
    std::string word;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        double end = 0;
        double draw_ms = 0;
        int running = 0;
        if (fields >> word && word == "frame" && fields >> end >> draw_ms >> running)
            frames.push_back({end - draw_ms / 1000.0, running == 1});
    }
    return frames;
}

// Results of small photos come far faster than a display refreshes; the window, which under Xvfb
// has neither a refresh rate nor swaps that wait for one, still starts its frames at least a 60th
// of a second apart while the batch runs, and the batch ends with every photo converted.
TEST(MainWindow, DrawsAtMostOneFramePerRefreshHoweverFastResultsCome) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    DisplayConnection x;
    ASSERT_NE(x.display, nullptr);

    TempDir dir;
    const fs::path photos = dir / "photos";
    const fs::path out = dir / "out";
    fs::create_directories(photos);
    fs::create_directories(out);
    fs::create_directories(dir / "config" / "Vantrell");
    write_file(dir / "config" / "Vantrell" / "settings.json",
               R"({"auto_update":false,"language":"En","format":"Jpg","out_dir":")" + out.string() +
                   "\"}\n");
    const fs::path tiny = dir / "tiny.png";
    ASSERT_EQ(run_command("convert -size 8x8 xc:green " + shell_quote(tiny.string())).exit_code, 0);
    // Copies, not links: the walk lists a file once, whatever its names.
    constexpr int count = 200;
    for (int i = 0; i < count; ++i)
        fs::copy_file(tiny, photos / ("photo-" + std::to_string(1000 + i) + ".png"));

    const fs::path log = dir / "frames.log";
    Program program(dir / "config", {photos.string()}, {"VANTRELL_REPORT_FRAMES=1"}, log);
    ASSERT_GT(program.pid(), 0);
    const std::optional<Window> window = wait_for_window(x.display, program.pid());
    ASSERT_TRUE(window) << "no window titled Vantrell appeared";
    // Mapped and drawn: the corner shows the background.
    wait_for_size_limits(x.display, *window);
    ASSERT_EQ(wait_for_corner(x.display, *window, 0xF4F5F8),
              std::optional<unsigned long>(0xF4F5F8));

    // The Convert button, at its place in the window at 100 %.
    const std::string id = std::to_string(*window);
    ASSERT_EQ(run_command("xdotool mousemove --window " + id + " 130 542").exit_code, 0);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(run_command("xdotool click 1").exit_code, 0);

    // Bounded: the batch starts and ends within a minute, however busy the machine.
    bool started = false;
    bool ended = false;
    for (int i = 0; i < 600 && !ended; ++i) {
        std::this_thread::sleep_for(100ms);
        const std::vector<ReportedFrame> frames = reported_frames(log);
        for (const ReportedFrame& frame : frames) {
            started = started || frame.running;
            ended = started && !frame.running;
        }
    }
    ASSERT_TRUE(started) << "the batch did not start";
    ASSERT_TRUE(ended) << "the batch did not end";
    std::size_t written = 0;
    for (const auto& entry : fs::directory_iterator(out))
        written += entry.path().extension() == ".jpg" ? 1 : 0;
    EXPECT_EQ(written, static_cast<std::size_t>(count));

    const std::vector<ReportedFrame> frames = reported_frames(log);
    std::size_t paced = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (!frames[i - 1].running) continue;
        ++paced;
        // A millisecond for the clocks read around the frame.
        EXPECT_GE(frames[i].start - frames[i - 1].start, 1.0 / 60.0 - 0.001)
            << "frames " << i - 1 << " and " << i << " of " << frames.size();
    }
    EXPECT_GE(paced, 1u);

    ask_to_close(x.display, *window);
    EXPECT_EQ(program.wait_exit(15s), std::optional<int>(0));
    EXPECT_EQ(x_errors, 0);
}

}  // namespace
}  // namespace vantrell::test
