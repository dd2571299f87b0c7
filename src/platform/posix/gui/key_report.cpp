#include "platform/posix/gui/key_report.hpp"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/loaded_library.hpp"

namespace vantrell::platform {
namespace {

// Xlib's key lookup, from the library GLFW has loaded already.
struct Xlib {
    decltype(&XLookupString) lookup_string;
    decltype(&XKeysymToString) keysym_to_string;
};

const Xlib* xlib() {
    static const std::optional<Xlib> loaded = []() -> std::optional<Xlib> {
        const auto library = LoadedLibrary::open("libX11.so.6");
        Xlib x{};
        if (!library || !library->bind("XLookupString", x.lookup_string) ||
            !library->bind("XKeysymToString", x.keysym_to_string))
            return std::nullopt;
        return x;
    }();
    return loaded ? &*loaded : nullptr;
}

// The X modifier state of GLFW's modifier bits, as GDK reports it.
unsigned x_state(int mods) {
    unsigned state = 0;
    if ((mods & GLFW_MOD_SHIFT) != 0) state |= ShiftMask;
    if ((mods & GLFW_MOD_CAPS_LOCK) != 0) state |= LockMask;
    if ((mods & GLFW_MOD_CONTROL) != 0) state |= ControlMask;
    if ((mods & GLFW_MOD_ALT) != 0) state |= Mod1Mask;
    if ((mods & GLFW_MOD_NUM_LOCK) != 0) state |= Mod2Mask;
    if ((mods & GLFW_MOD_SUPER) != 0) state |= Mod4Mask;
    return state;
}

struct Report {
    GLFWwindow* window;
    KeyReport::Listeners listeners;
    GLFWkeyfun key;
    GLFWcharfun character;
    bool swallow_character = false;
    struct Key {
        int key, scancode, action, mods;
    };
    // The keys whose press or release the window has had since the frame.
    std::vector<int> touched = {};
    // The events that wait for a frame, in order.
    std::deque<Key> held = {};

    void forward(const Key& event) {
        touched.push_back(event.key);
        if (key != nullptr) key(window, event.key, event.scancode, event.action, event.mods);
    }
    bool touched_since_frame(int which) const {
        return std::find(touched.begin(), touched.end(), which) != touched.end();
    }
};
// One window: GLFW's callbacks carry only the window.
Report* the_report = nullptr;

void on_key(GLFWwindow*, int key, int scancode, int action, int mods) {
    Report& report = *the_report;
    report.swallow_character = false;
    const Xlib* x = xlib();
    Display* display = glfwGetX11Display();
    if (x != nullptr && display != nullptr && scancode > 0 && scancode < 256) {
        // GLFW's scancode is the X key code. The key's symbol and text, as GTK reports them: the
        // character when it is one that shows (or Control is held), its symbol's name otherwise
        // ("Tab", "KP_Enter", "space").
        XKeyEvent event{};
        event.type = action == GLFW_RELEASE ? KeyRelease : KeyPress;
        event.display = display;
        event.keycode = static_cast<unsigned>(scancode);
        event.state = x_state(mods);
        char typed[16] = {};
        KeySym symbol = NoSymbol;
        x->lookup_string(&event, typed, static_cast<int>(sizeof typed - 1), &symbol, nullptr);
        // Latin-1 symbols are their characters; the others carry theirs above this bit.
        gunichar character = 0;
        if ((symbol >= 0x20 && symbol <= 0x7e) || (symbol >= 0xa0 && symbol <= 0xff))
            character = static_cast<gunichar>(symbol);
        else if ((symbol & 0xff000000) == 0x01000000)
            character = static_cast<gunichar>(symbol & 0x00ffffff);
        std::string text;
        if (character != 0 && g_unichar_isgraph(character)) {
            char utf8[8] = {};
            text.assign(utf8, static_cast<std::size_t>(g_unichar_to_utf8(character, utf8)));
        } else if (const char* name = x->keysym_to_string(symbol); name != nullptr) {
            text = name;
        }
        AtkKeyEventStruct told{};
        told.type = action == GLFW_RELEASE ? ATK_KEY_EVENT_RELEASE : ATK_KEY_EVENT_PRESS;
        told.state = event.state;
        told.keyval = static_cast<guint>(symbol);
        told.length = static_cast<gint>(text.size());
        told.string = text.data();
        told.keycode = static_cast<guint16>(scancode);
        told.timestamp = static_cast<guint32>(g_get_monotonic_time() / 1000);
        if (report.listeners(told)) {
            // Taken: neither the key nor the character it types reaches the window.
            report.swallow_character = action != GLFW_RELEASE;
            return;
        }
    }
    // Each change of a key is seen by a frame of its own; the rest wait, in order.
    const Report::Key event{key, scancode, action, mods};
    if (report.held.empty() && !report.touched_since_frame(key))
        report.forward(event);
    else
        report.held.push_back(event);
}

void on_character(GLFWwindow* window, unsigned int codepoint) {
    Report& report = *the_report;
    if (std::exchange(report.swallow_character, false)) return;
    if (report.character != nullptr) report.character(window, codepoint);
}

}  // namespace

KeyReport::KeyReport(GLFWwindow* window, Listeners listeners) {
    the_report = new Report{
        .window = window, .listeners = std::move(listeners), .key = nullptr, .character = nullptr};
    // The lock keys' state comes with each key, as the modifiers do.
    glfwSetInputMode(window, GLFW_LOCK_KEY_MODS, GLFW_TRUE);
    the_report->key = glfwSetKeyCallback(window, on_key);
    the_report->character = glfwSetCharCallback(window, on_character);
}

void KeyReport::frame_drawn() {
    Report& report = *the_report;
    report.touched.clear();
    if (report.held.empty()) return;
    while (!report.held.empty() && !report.touched_since_frame(report.held.front().key)) {
        report.forward(report.held.front());
        report.held.pop_front();
    }
    // A frame for what was handed over, and for what still waits.
    glfwPostEmptyEvent();
}

KeyReport::~KeyReport() {
    glfwSetKeyCallback(the_report->window, the_report->key);
    glfwSetCharCallback(the_report->window, the_report->character);
    delete std::exchange(the_report, nullptr);
}

}  // namespace vantrell::platform
