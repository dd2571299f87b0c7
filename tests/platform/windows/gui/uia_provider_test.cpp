/*
 * Plays the part of a UI Automation client against an adapter attached to a window that is never
 * shown. The shared setup attaches the adapter, sends the request that wakes it, then publishes a
 * sample tree and tells the adapter that a frame was drawn; the helpers walk the resulting
 * fragments and read their properties and patterns. Trees and events travel from the exchange to
 * the adapter with a frame. Requests travel back: a pattern call posts to the window's thread, and
 * they reach the exchange once that thread takes its messages. Two tests let the system's own
 * client code read the window from a second thread while this one keeps pumping, and skip where
 * that code does not go far enough.
 */
#include "platform/windows/gui/uia_provider.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/windows/com_ref.hpp"
#include "platform/windows/gui/uia_interfaces.hpp"

namespace vantrell::platform::windows {
namespace {

using access::Node;
using access::Request;
using access::Role;

// Some ids have the top bit set and others, such as 11, are small: the tests of runtime and
// automation ids need a value that fills both 32-bit halves.
constexpr access::NodeId root_id = 0x8000000000000001ull;
constexpr access::NodeId row_id = 0x8000000000000777ull;

// `parent` is the index of the parent in the tree's node list, not its id. The left edge follows
// from the id, ten times its remainder by 16, so id 14 lies at 140 and id 16 at 0. Widths are 30,
// so neighbours overlap, which the hit test makes use of.
Node node(access::NodeId id, std::uint32_t parent, Role role, std::string name,
          std::uint32_t states = 0, std::uint32_t actions = 0) {
    Node made;
    made.id = id;
    made.parent = parent;
    made.role = role;
    made.name = std::move(name);
    made.states = states;
    made.actions = actions;
    made.bounds = {10.0f * static_cast<float>(id % 16), 20, 30, 12};
    return made;
}

// A window's tree as the widgets describe it, one control of each kind.
access::Tree sample_tree(bool with_row = true) {
    using namespace access;
    Tree tree;
    tree.language = "de";
    // Children refer to parents by index, so the order below matters: 0 is the window, 1 the main
    // group, 4 Format, 10 Sprache, 13 the list and 14 the row. A node put in between shifts every
    // index after it.
    auto& n = tree.nodes;
    n.push_back(node(root_id, no_parent, Role::Window, "Vantrell"));
    n.push_back(node(0x8000000000000002ull, 0, Role::Group, ""));
    n.push_back(node(11, 1, Role::Button, "Fotos hinzufügen", focusable | focused, press | focus));
    n.push_back(node(12, 1, Role::CheckBox, "Verkleinern", focusable | checked, toggle | focus));
    n.back().description = "Auf höchstens so viele Pixel";
    n.push_back(node(0x8000000000000005ull, 1, Role::Group, "Format"));
    n.push_back(node(13, 4, Role::RadioButton, "JPG", focusable | checked, select | focus));
    n.push_back(node(14, 4, Role::RadioButton, "PNG", focusable, select | focus));
    n.push_back(node(15, 1, Role::Slider, "Qualität", focusable, set_value | focus));
    n.back().has_range = true;
    // Value, minimum, maximum and step. The pattern tests read back 90 and 1 and are refused 101.
    n.back().range = {90, 40, 100, 1};
    // Disabled although it offers set_value: a refusal then has to come from the state and not
    // from a missing action.
    n.push_back(
        node(16, 1, Role::NumberField, "Längste Seite", focusable | disabled, set_value | focus));
    n.back().value = "2048 px";
    n.back().has_range = true;
    n.back().range = {2048, 64, 20000, 1};
    // Has a range but no action, which makes its value readable and not settable.
    n.push_back(node(0x8000000000000003ull, 1, Role::ProgressBar, ""));
    n.back().has_range = true;
    n.back().range = {25, 0, 100, 1};
    n.push_back(node(18, 1, Role::ComboBox, "Sprache", focusable | expanded, press | focus));
    n.back().value = "Deutsch";
    n.push_back(node(19, 10, Role::MenuItem, "English", focusable, select | focus));
    n.push_back(node(20, 10, Role::MenuItem, "Deutsch", focusable | selected, select | focus));
    n.push_back(node(0x8000000000000004ull, 0, Role::List, ""));
    n.back().set_size = 1;
    // The row and its button come last, so leaving them out changes no other node's index.
    if (with_row) {
        // A row takes the focus; the list's current row is its selection.
        n.push_back(
            node(row_id, 13, Role::ListItem, "a.jpg", focusable | selected, select | focus));
        n.back().value = "Wartet";
        n.back().description = "1 von 1";
        n.back().position = 1;
        n.back().set_size = 1;
        n.push_back(node(22, 14, Role::Button, "Entfernen", focusable, press | focus));
    }
    return tree;
}

// A window of this thread, never shown; the adapter on it; the messages it was posted.
class Window {
  public:
    Window() {
        WNDCLASSW type{};
        type.lpfnWndProc = DefWindowProcW;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = L"VantrellUiaTest";
        // The class stays registered in the process after the first window, so later registrations
        // fail. The result is ignored because the earlier registration serves them too.
        RegisterClassW(&type);
        // Placed away from the screen's corner, so that coordinates left in window pixels differ
        // from those on the screen.
        handle_ = CreateWindowExW(0, L"VantrellUiaTest", L"Vantrell", WS_OVERLAPPEDWINDOW, 40, 50,
                                  400, 300, nullptr, nullptr, type.hInstance, nullptr);
        // Without a display Wine makes no top-level window; a message-only one does as well.
        if (handle_ == nullptr)
            handle_ = CreateWindowExW(0, L"VantrellUiaTest", L"Vantrell", 0, 0, 0, 400, 300,
                                      HWND_MESSAGE, nullptr, type.hInstance, nullptr);
    }
    ~Window() {
        if (handle_ != nullptr) DestroyWindow(handle_);
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    HWND handle() const { return handle_; }

    // Delivers what was posted to this thread; there is at most what the test posted.
    static void pump() {
        MSG message;
        // Takes messages for every window of the thread. The bound ends the loop even if handling
        // one message keeps producing another.
        for (int i = 0; i < 1000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

  private:
    HWND handle_ = nullptr;
};

LRESULT ask_for_automation(HWND window) {
    // Sent and not posted, so the adapter has dealt with the request by the time this returns. UI
    // Automation asks a window for its provider with this message and object id.
    return SendMessageW(window, WM_GETOBJECT, 0, static_cast<LPARAM>(uia::root_object_id));
}

// The adapter after a client's first request and one frame of `sample_tree`.
struct Connected {
    // Members are destroyed in reverse order: the root reference goes first, then the adapter,
    // while the exchange it works on and the window it is attached to outlast it.
    Window window;
    access::Exchange exchange;
    int wakes = 0;
    std::unique_ptr<UiaAdapter> adapter;
    ComRef<IRawElementProviderSimple> root;

    Connected() {
        adapter = UiaAdapter::attach(window.handle(), exchange, [this] { ++wakes; });
        // The root stays null then, and SKIP_WITHOUT_ADAPTER ends the test before anything uses
        // it.
        if (adapter == nullptr) return;
        // Must come before root() and the first frame: without a request root() is null and frames
        // describe nothing. root() hands out a reference of its own, which out() takes over
        // without adding another.
        ask_for_automation(window.handle());
        *root.out() = adapter->root();
        publish(sample_tree());
    }
    // The same order as in a real frame: the tree is handed over first, then frame_drawn lets the
    // adapter take it along with the events raised so far. A test therefore raises its events
    // before it calls this.
    void publish(access::Tree tree) {
        exchange.publish(tree);
        adapter->frame_drawn();
    }
};

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test
// itself.
#define SKIP_WITHOUT_ADAPTER(connected)                      \
    if ((connected).adapter == nullptr || !(connected).root) \
    GTEST_SKIP() << "no window, or no UI Automation in this system to load"

// A fragment's reference, null when the call gives none.
ComRef<IRawElementProviderFragment> fragment_of(IUnknown* element) {
    ComRef<IRawElementProviderFragment> fragment;
    if (element != nullptr)
        element->QueryInterface(__uuidof(IRawElementProviderFragment), fragment.out_void());
    return fragment;
}

// UTF-16 units outside ASCII become one '?' each, so "Qualität" compares as "Qualit?t" throughout
// these tests. A value that is not a string gives an empty text; a caller who needs to tell a
// failure from that passes `result`.
std::string text_property(IUnknown* element, PROPERTYID property, HRESULT* result = nullptr) {
    ComRef<IRawElementProviderSimple> simple;
    element->QueryInterface(__uuidof(IRawElementProviderSimple), simple.out_void());
    VARIANT value;
    const HRESULT hr = simple->GetPropertyValue(property, &value);
    if (result != nullptr) *result = hr;
    std::string text;
    if (value.vt == VT_BSTR) {
        for (const wchar_t* c = value.bstrVal; *c != 0; ++c)
            text += static_cast<char>(*c < 128 ? *c : '?');
    }
    VariantClear(&value);
    return text;
}

long int_property(IUnknown* element, PROPERTYID property) {
    ComRef<IRawElementProviderSimple> simple;
    element->QueryInterface(__uuidof(IRawElementProviderSimple), simple.out_void());
    VARIANT value;
    simple->GetPropertyValue(property, &value);
    // A true VT_BOOL reads as -1, so callers compare with zero and not with one. -99 marks a value
    // of neither type.
    const long result = value.vt == VT_I4 ? value.lVal : value.vt == VT_BOOL ? value.boolVal : -99;
    VariantClear(&value);
    return result;
}

// A null result is the ordinary end of a walk: there is no neighbour that way. `from` itself has
// to be a fragment.
ComRef<IRawElementProviderFragment> go(IUnknown* from, NavigateDirection direction) {
    ComRef<IRawElementProviderFragment> to;
    fragment_of(from)->Navigate(direction, to.out());
    return to;
}

// The fragment named `name` under the root, walked in reading order.
ComRef<IRawElementProviderFragment> find(IUnknown* root, const std::string& name) {
    // The stack is the path from a child of the root down to the current place, and a null on top
    // means that a level is used up. After PNG, for instance, the null is popped and Format gives
    // way to its next sibling, the slider. The root is not compared, and of equal names the first
    // in reading order wins.
    std::vector<ComRef<IRawElementProviderFragment>> stack;
    stack.push_back(go(root, NavigateDirection_FirstChild));
    for (int steps = 0; steps < 200 && !stack.empty(); ++steps) {
        ComRef<IRawElementProviderFragment>& at = stack.back();
        if (!at) {
            stack.pop_back();
            if (stack.empty()) break;
            // Fetched before the slot is overwritten, because the element to navigate from is the
            // one in that slot.
            ComRef<IRawElementProviderFragment> next =
                go(stack.back().get(), NavigateDirection_NextSibling);
            stack.back() = std::move(next);
            continue;
        }
        if (text_property(at.get(), uia::name_property) == name) return std::move(at);
        // The push may move the stack's elements, so `at` is no longer valid afterwards; the next
        // round takes it anew.
        stack.push_back(go(at.get(), NavigateDirection_FirstChild));
    }
    return {};
}

template <typename Pattern>
ComRef<Pattern> pattern_of(IUnknown* element, PATTERNID pattern, const IID& iid) {
    // An element without the pattern answers with success and a null provider, so the pointer is
    // tested and not the result. The caller then gets null.
    ComRef<IRawElementProviderSimple> simple;
    element->QueryInterface(__uuidof(IRawElementProviderSimple), simple.out_void());
    ComRef<IUnknown> provider;
    simple->GetPatternProvider(pattern, provider.out());
    ComRef<Pattern> typed;
    if (provider) provider->QueryInterface(iid, typed.out_void());
    return typed;
}

// The client's side, as far as it is used here: the first slots of the system's interfaces.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
struct IClientElement : IUnknown {
    // These calls go by position in the system's table, so the order and number of methods must
    // stay as they are. Those without parameters merely hold a place and must not be called
    // through these declarations.
    virtual HRESULT STDMETHODCALLTYPE SetFocus() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY**) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindFirst() = 0;
    virtual HRESULT STDMETHODCALLTYPE FindAll() = 0;
    virtual HRESULT STDMETHODCALLTYPE FindFirstBuildCache() = 0;
    virtual HRESULT STDMETHODCALLTYPE FindAllBuildCache() = 0;
    virtual HRESULT STDMETHODCALLTYPE BuildUpdatedCache() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPropertyValue(PROPERTYID, VARIANT*) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPropertyValueEx() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCachedPropertyValue() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCachedPropertyValueEx() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPatternAs(PATTERNID, REFIID, void**) = 0;
};
// GetFirstChildElement is the one called; GetParentElement has to stand before it to keep its
// slot.
struct IClientTreeWalker : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetParentElement(IClientElement*, IClientElement**) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFirstChildElement(IClientElement*, IClientElement**) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLastChildElement(IClientElement*, IClientElement**) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNextSiblingElement(IClientElement*, IClientElement**) = 0;
};
// After the three slots of IUnknown, ElementFromHandle is the fourth and get_RawViewWalker the
// fourteenth; dropping an unused line would send a call to another method.
struct IClientAutomation : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CompareElements() = 0;
    virtual HRESULT STDMETHODCALLTYPE CompareRuntimeIds() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRootElement() = 0;
    virtual HRESULT STDMETHODCALLTYPE ElementFromHandle(HWND, IClientElement**) = 0;
    virtual HRESULT STDMETHODCALLTYPE ElementFromPoint() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFocusedElement() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRootElementBuildCache() = 0;
    virtual HRESULT STDMETHODCALLTYPE ElementFromHandleBuildCache() = 0;
    virtual HRESULT STDMETHODCALLTYPE ElementFromPointBuildCache() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFocusedElementBuildCache() = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateTreeWalker() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ControlViewWalker() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ContentViewWalker() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RawViewWalker(IClientTreeWalker**) = 0;
};
struct IClientInvokePattern : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};
#pragma GCC diagnostic pop

constexpr CLSID automation_clsid = {
    0xff48dba4, 0x60ef, 0x4201, {0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e}};
constexpr IID automation_iid = {
    0x30cbe57d, 0xd9d0, 0x452a, {0xab, 0x13, 0x7a, 0xc5, 0xac, 0x48, 0x25, 0xee}};
constexpr IID invoke_pattern_iid = {
    0xfb377fbe, 0x8ea6, 0x46d5, {0x9c, 0x73, 0x64, 0x99, 0x64, 0x2d, 0x30, 0x59}};

// What a client on a thread of its own could do with the window, step by step.
struct ClientRun {
    // Set by the test before the thread starts. The thread fills the other fields, and the test
    // reads them after it has ended, which is why there is no lock.
    HWND window = nullptr;
    std::vector<std::pair<std::string, HRESULT>> steps;
    std::string root_name, first_control_name;
    long root_type = 0, first_control_type = 0;

    // Records the outcome and tells whether to go on, so calls can be chained with && and a
    // failure is the last entry. A call that succeeds but gives a null element ends the chain too,
    // without an entry of its own.
    bool step(const char* what, HRESULT result) {
        steps.emplace_back(what, result);
        return SUCCEEDED(result);
    }
    static std::string name_of(IClientElement* element, long* type) {
        VARIANT value;
        VariantInit(&value);
        std::string text;
        if (SUCCEEDED(element->GetCurrentPropertyValue(uia::name_property, &value)) &&
            value.vt == VT_BSTR) {
            for (const wchar_t* c = value.bstrVal; *c != 0; ++c)
                text += static_cast<char>(*c < 128 ? *c : '?');
        }
        // Frees the name before the same variant takes the control type. `type` is written only
        // when a number came back, so the caller's zero stands for not read.
        VariantClear(&value);
        if (SUCCEEDED(element->GetCurrentPropertyValue(uia::control_type_property, &value)) &&
            value.vt == VT_I4)
            *type = value.lVal;
        VariantClear(&value);
        return text;
    }
    void run() {
        // In the multithreaded apartment this thread needs no message loop of its own; the
        // window's thread keeps one running for it.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        {
            // Declared in an inner block, so that the references are released before
            // CoUninitialize ends COM on this thread.
            ComRef<IClientAutomation> automation;
            ComRef<IClientElement> root, group, first;
            ComRef<IClientTreeWalker> walker;
            ComRef<IClientInvokePattern> invoke;
            if (step("CoCreateInstance(CUIAutomation)",
                     CoCreateInstance(automation_clsid, nullptr, CLSCTX_INPROC_SERVER,
                                      automation_iid, automation.out_void())) &&
                step("ElementFromHandle", automation->ElementFromHandle(window, root.out()))) {
                root_name = name_of(root.get(), &root_type);
                // The raw view leaves no element out, so the root's first child is the nameless
                // group and that group's first child the button for adding photos.
                if (step("get_RawViewWalker", automation->get_RawViewWalker(walker.out())) &&
                    step("GetFirstChildElement",
                         walker->GetFirstChildElement(root.get(), group.out())) &&
                    group &&
                    step("GetFirstChildElement",
                         walker->GetFirstChildElement(group.get(), first.out())) &&
                    first) {
                    first_control_name = name_of(first.get(), &first_control_type);
                    if (step("GetCurrentPatternAs(Invoke)",
                             first->GetCurrentPatternAs(uia::invoke_pattern, invoke_pattern_iid,
                                                        invoke.out_void())) &&
                        invoke)
                        step("Invoke", invoke->Invoke());
                }
            }
        }
        CoUninitialize();
    }
};

// The older client interface that Wine (8) implements in part: nodes, their properties and
// navigation, read through a cache request.
struct NodeClient {
    using Node = void*;
    // This structure and the next are handed to the system's functions by address and read by
    // layout: the order and types of their fields must not change.
    struct Condition {
        int type = 0;  // always true
    };
    struct CacheRequest {
        Condition* view;
        int scope;  // the element only
        PROPERTYID* properties;
        int property_count;
        PATTERNID* patterns;
        int pattern_count;
        int mode;  // full
    };
    // Looked up by name at run time instead of linked, so that the test program still starts where
    // the system's library lacks one of them.
    HRESULT(WINAPI* from_handle)(HWND, Node*) = nullptr;
    HRESULT(WINAPI* property)(Node, PROPERTYID, VARIANT*) = nullptr;
    HRESULT(WINAPI* navigate)
    (Node, NavigateDirection, Condition*, CacheRequest*, SAFEARRAY**, BSTR*) = nullptr;
    BOOL(WINAPI* release)(Node) = nullptr;

    HWND window = nullptr;
    std::vector<std::pair<std::string, HRESULT>> steps;
    std::string root_name;
    std::vector<long> child_types;  // of the first and the last child

    bool step(const char* what, HRESULT result) {
        steps.emplace_back(what, result);
        return SUCCEEDED(result);
    }
    // The control type of the node the navigation reached: the first entry of the data it
    // returns (Wine's holds no more, whatever the request asks).
    long type_of_reached(SAFEARRAY* data) {
        long type = 0;
        VARIANT reached;
        VariantInit(&reached);
        // The returned array has two dimensions, so an element is addressed by two indices; both
        // at zero is the first.
        LONG at[2] = {0, 0};
        if (!step("the node reached", SafeArrayGetElement(data, at, &reached))) return 0;
        // The node comes as an interface pointer or as a number of 64 bits, depending on the
        // system. Another type leaves it null and is recorded as E_NOTIMPL, which the test takes
        // for a client that stops short.
        Node node = reached.vt == VT_UNKNOWN ? static_cast<Node>(reached.punkVal)
                    : reached.vt == VT_I8    ? reinterpret_cast<Node>(reached.llVal)
                                             : nullptr;
        steps.emplace_back("  as type " + std::to_string(reached.vt), node ? S_OK : E_NOTIMPL);
        if (node != nullptr) {
            VARIANT value;
            VariantInit(&value);
            if (step("UiaGetPropertyValue(ControlType)",
                     property(node, uia::control_type_property, &value)) &&
                value.vt == VT_I4)
                type = value.lVal;
            VariantClear(&value);
        }
        // VariantClear releases an interface pointer but sees a handle stored as a number as a
        // mere number, so that one is released by hand. Doing it for both would release the
        // pointer twice.
        if (reached.vt == VT_I8 && node != nullptr) release(node);
        VariantClear(&reached);
        return type;
    }
    void run() {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // Finds the library if it is loaded and does not load it. The test has made sure of a root
        // first, and the adapter needs the library to give one.
        HMODULE module = GetModuleHandleW(L"uiautomationcore.dll");
        const auto get = [&](auto& function, const char* name) {
            // The target type is taken from the variable, so one helper serves all four
            // signatures. The step through void* avoids a warning about casting between unlike
            // function types.
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                reinterpret_cast<void*>(GetProcAddress(module, name)));
            return function != nullptr;
        };
        Node root = nullptr;
        // A missing module or function counts as E_NOTIMPL, and the || keeps from_handle from
        // being called while it may be null. The early return has to balance CoInitializeEx
        // itself.
        if (!step("load the node functions",
                  module != nullptr && get(from_handle, "UiaNodeFromHandle") &&
                          get(property, "UiaGetPropertyValue") && get(navigate, "UiaNavigate") &&
                          get(release, "UiaNodeRelease")
                      ? S_OK
                      : E_NOTIMPL) ||
            !step("UiaNodeFromHandle", from_handle(window, &root))) {
            CoUninitialize();
            return;
        }
        VARIANT name;
        VariantInit(&name);
        if (step("UiaGetPropertyValue(Name)", property(root, uia::name_property, &name)) &&
            name.vt == VT_BSTR) {
            for (const wchar_t* c = name.bstrVal; *c != 0; ++c)
                root_name += static_cast<char>(*c < 128 ? *c : '?');
        }
        VariantClear(&name);
        // The two ends of the root's children: the main group comes first and the list last.
        for (const NavigateDirection direction :
             {NavigateDirection_FirstChild, NavigateDirection_LastChild}) {
            Condition condition;
            PROPERTYID wanted[1] = {uia::control_type_property};
            // Asks for the reached element alone with a single property, its control type, and no
            // patterns.
            CacheRequest request{&condition, 1, wanted, 1, nullptr, 0, 1};
            // Both results start as null because they are freed whether or not the call succeeded;
            // SysFreeString accepts null, and the array is tested first.
            SAFEARRAY* data = nullptr;
            BSTR structure = nullptr;
            if (step("UiaNavigate",
                     navigate(root, direction, &condition, &request, &data, &structure)) &&
                data != nullptr)
                child_types.push_back(type_of_reached(data));
            if (data != nullptr) SafeArrayDestroy(data);
            SysFreeString(structure);
        }
        release(root);
        CoUninitialize();
    }
};

TEST(UiaAdapter, NothingIsLoadedOrBuiltUntilAClientAsksForUiAutomation) {
    Window window;
    ASSERT_NE(window.handle(), nullptr);
    // An earlier test in the same process may have left the library loaded. Its absence can then
    // prove nothing, and the check below is left out.
    const bool loaded_before = GetModuleHandleW(L"uiautomationcore.dll") != nullptr;
    access::Exchange exchange;
    int wakes = 0;
    auto adapter = UiaAdapter::attach(window.handle(), exchange, [&] { ++wakes; });
    ASSERT_NE(adapter, nullptr);
    // Frames before any request describe nothing and raise nothing.
    adapter->frame_drawn();
    EXPECT_FALSE(exchange.wanted());
    EXPECT_EQ(adapter->root(), nullptr);
    if (!loaded_before) {
        EXPECT_EQ(GetModuleHandleW(L"uiautomationcore.dll"), nullptr);
    }

    // An accessibility client that is not UI Automation leaves it off.
    SendMessageW(window.handle(), WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
    EXPECT_FALSE(exchange.wanted());

    ask_for_automation(window.handle());
    IRawElementProviderSimple* root = adapter->root();
    if (root == nullptr) GTEST_SKIP() << "no UI Automation in this system to load";
    // root() gave a counted reference, and no smart pointer holds it here.
    root->Release();
    EXPECT_TRUE(exchange.wanted());
    EXPECT_EQ(wakes, 1) << "the window draws the tree at once";
    // One window, one adapter.
    EXPECT_EQ(UiaAdapter::attach(window.handle(), exchange, nullptr), nullptr);
}

TEST(UiaAdapter, TheFragmentsFollowTheTree) {
    Connected c;
    SKIP_WITHOUT_ADAPTER(c);
    IUnknown* root = c.root.get();
    EXPECT_EQ(text_property(root, uia::name_property), "Vantrell");
    EXPECT_EQ(int_property(root, uia::control_type_property), uia::window_control);
    EXPECT_EQ(int_property(root, uia::culture_property),
              static_cast<long>(LocaleNameToLCID(L"de", 0)));
    ComRef<IRawElementProviderFragmentRoot> as_root;
    ASSERT_EQ(root->QueryInterface(__uuidof(IRawElementProviderFragmentRoot), as_root.out_void()),
              S_OK);

    // Down, across, back and up again.
    ComRef<IRawElementProviderFragment> group = go(root, NavigateDirection_FirstChild);
    ASSERT_TRUE(group);
    EXPECT_EQ(int_property(group.get(), uia::control_type_property), uia::group_control);
    std::vector<std::string> names;
    // Goes across one level, so JPG, PNG, the menu entries and the row do not appear. The empty
    // name in the expected list is the progress bar, and the count of 20 ends the walk should
    // siblings ever form a ring.
    for (ComRef<IRawElementProviderFragment> at = go(group.get(), NavigateDirection_FirstChild);
         at;) {
        names.push_back(text_property(at.get(), uia::name_property));
        ComRef<IRawElementProviderFragment> next = go(at.get(), NavigateDirection_NextSibling);
        at = std::move(next);
        if (names.size() > 20) break;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Fotos hinzuf?gen", "Verkleinern", "Format",
                                               "Qualit?t", "L?ngste Seite", "", "Sprache"}));
    ComRef<IRawElementProviderFragment> list = go(root, NavigateDirection_LastChild);
    EXPECT_EQ(int_property(list.get(), uia::control_type_property), uia::list_control);
    ComRef<IRawElementProviderFragment> back = go(list.get(), NavigateDirection_PreviousSibling);
    EXPECT_EQ(int_property(back.get(), uia::control_type_property), uia::group_control);
    EXPECT_FALSE(go(list.get(), NavigateDirection_NextSibling));
    // What surrounds the root belongs to the host window's provider, so the adapter itself names
    // no parent and no sibling for it.
    EXPECT_FALSE(go(root, NavigateDirection_Parent));
    EXPECT_FALSE(go(root, NavigateDirection_NextSibling));

    ComRef<IRawElementProviderFragment> english = find(root, "English");
    ASSERT_TRUE(english);
    ComRef<IRawElementProviderFragment> menu = go(english.get(), NavigateDirection_Parent);
    EXPECT_EQ(text_property(menu.get(), uia::name_property), "Sprache");
    ComRef<IRawElementProviderFragment> up =
        go(go(menu.get(), NavigateDirection_Parent).get(), NavigateDirection_Parent);
    ComRef<IRawElementProviderFragmentRoot> top;
    ASSERT_TRUE(up);
    EXPECT_EQ(up->QueryInterface(__uuidof(IRawElementProviderFragmentRoot), top.out_void()), S_OK)
        << "the parent of a region is the root fragment";
    ComRef<IRawElementProviderFragmentRoot> from_entry;
    english->get_FragmentRoot(from_entry.out());
    EXPECT_TRUE(from_entry);

    // The runtime identity is the node's, the same from frame to frame.
    SAFEARRAY* id = nullptr;
    ASSERT_EQ(find(root, "a.jpg")->GetRuntimeId(&id), S_OK);
    ASSERT_NE(id, nullptr);
    // A marker, then the low and the high half of the id: 0x8000000000000777 gives 0x777 and
    // 0x80000000. The parts are signed, so they are cast before comparing, or the high half would
    // be negative.
    LONG parts[3] = {};
    for (LONG i = 0; i < 3; ++i)
        SafeArrayGetElement(id, &i, &parts[i]);
    SafeArrayDestroy(id);
    EXPECT_EQ(parts[0], uia::append_runtime_id);
    EXPECT_EQ(static_cast<ULONG>(parts[1]), 0x777u);
    EXPECT_EQ(static_cast<ULONG>(parts[2]), 0x80000000u);
    // Starts out as something other than null, so that the null found afterwards must have been
    // written by the call.
    SAFEARRAY* root_runtime = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(fragment_of(root)->GetRuntimeId(&root_runtime), S_OK);
    EXPECT_EQ(root_runtime, nullptr) << "the window's own identity stands for the root";
}

TEST(UiaAdapter, AnAnnouncementIsAlsoALiveStatusElement) {
    Connected c;
    SKIP_WITHOUT_ADAPTER(c);
    IUnknown* root = c.root.get();
    EXPECT_EQ(int_property(go(root, NavigateDirection_LastChild).get(), uia::control_type_property),
              uia::list_control)
        << "no status element before there is something to say";
    // Some readers drop notification events: the end is also a live region's change.
    c.exchange.raise({.kind = access::Event::Kind::Announcement, .text = "3 konvertiert"});
    // The tree is the same as before and has no status element in it, so the one found after the
    // list was added by the adapter from the event just raised.
    c.publish(sample_tree());
    ComRef<IRawElementProviderFragment> status = go(root, NavigateDirection_LastChild);
    ASSERT_TRUE(status);
    EXPECT_EQ(int_property(status.get(), uia::control_type_property), uia::status_bar_control);
    EXPECT_EQ(text_property(status.get(), uia::name_property), "3 konvertiert");
    EXPECT_EQ(int_property(status.get(), uia::live_setting_property), uia::live_polite);
    EXPECT_EQ(int_property(go(status.get(), NavigateDirection_PreviousSibling).get(),
                           uia::control_type_property),
              uia::list_control);
}

TEST(UiaAdapter, PropertiesOfEachControl) {
    Connected c;
    SKIP_WITHOUT_ADAPTER(c);
    IUnknown* root = c.root.get();
    struct Case {
        const char* name;
        int control_type;
        bool enabled, focusable, focused;
    };
    // The names are written as text_property returns them. The number field is disabled and still
    // reported as focusable, since the two come from separate states, and menu entries and rows
    // share the list item type.
    const Case cases[] = {
        {"Fotos hinzuf?gen", uia::button_control, true, true, true},
        {"Verkleinern", uia::check_box_control, true, true, false},
        {"PNG", uia::radio_button_control, true, true, false},
        {"Qualit?t", uia::slider_control, true, true, false},
        {"L?ngste Seite", uia::spinner_control, false, true, false},
        {"Sprache", uia::combo_box_control, true, true, false},
        {"Deutsch", uia::list_item_control, true, true, false},
        {"a.jpg", uia::list_item_control, true, true, false},
    };
    for (const Case& want : cases) {
        SCOPED_TRACE(want.name);
        ComRef<IRawElementProviderFragment> element = find(root, want.name);
        ASSERT_TRUE(element);
        EXPECT_EQ(int_property(element.get(), uia::control_type_property), want.control_type);
        EXPECT_EQ(int_property(element.get(), uia::is_enabled_property) != 0, want.enabled);
        EXPECT_EQ(int_property(element.get(), uia::is_keyboard_focusable_property) != 0,
                  want.focusable);
        EXPECT_EQ(int_property(element.get(), uia::has_keyboard_focus_property) != 0, want.focused);
    }
    ComRef<IRawElementProviderFragment> row = find(root, "a.jpg");
    EXPECT_EQ(text_property(row.get(), uia::item_status_property), "Wartet");
    // The tooltip, where there is one, is the help text; a row's place is read from its
    // position, not again from its description.
    EXPECT_EQ(text_property(find(root, "Verkleinern").get(), uia::help_text_property),
              "Auf h?chstens so viele Pixel");
    EXPECT_EQ(text_property(find(root, "PNG").get(), uia::help_text_property), "");
    EXPECT_EQ(text_property(row.get(), uia::help_text_property), "");
    EXPECT_EQ(int_property(row.get(), uia::position_in_set_property), 1);
    EXPECT_EQ(int_property(row.get(), uia::size_of_set_property), 1);
    // The automation id is the node's id in hexadecimal without prefix or padding: 14 gives "e"
    // and the row's id sixteen digits.
    EXPECT_EQ(text_property(find(root, "PNG").get(), uia::automation_id_property), "e");
    EXPECT_EQ(text_property(row.get(), uia::automation_id_property), "8000000000000777");

    // On screen: the window's client origin plus the node's window pixels.
    POINT origin{0, 0};
    ClientToScreen(c.window.handle(), &origin);
    UiaRect box{};
    ASSERT_EQ(find(root, "PNG")->get_BoundingRectangle(&box), S_OK);
    // PNG has id 14, hence the left edge 140 within the window.
    EXPECT_EQ(box.left, origin.x + 140.0);
    EXPECT_EQ(box.top, origin.y + 20.0);
    EXPECT_EQ(box.width, 30.0);
    EXPECT_EQ(box.height, 12.0);
    // What lies at a point, and the keyboard's focus.
    ComRef<IRawElementProviderFragmentRoot> as_root;
    root->QueryInterface(__uuidof(IRawElementProviderFragmentRoot), as_root.out_void());
    ComRef<IRawElementProviderFragment> hit;
    // Window point (145, 25) lies in three boxes: Verkleinern from 120 to 150, JPG from 130 to 160
    // and PNG from 140 to 170. The last of them in tree order is the one expected.
    ASSERT_EQ(as_root->ElementProviderFromPoint(origin.x + 145.0, origin.y + 25.0, hit.out()),
              S_OK);
    EXPECT_EQ(text_property(hit.get(), uia::name_property), "PNG");
    ComRef<IRawElementProviderFragment> focus;
    // The answer comes from the tree's `focused` state: the window is never shown, so the system's
    // own keyboard focus is not involved.
    ASSERT_EQ(as_root->GetFocus(focus.out()), S_OK);
    EXPECT_EQ(text_property(focus.get(), uia::name_property), "Fotos hinzuf?gen");
}

TEST(UiaAdapter, EachControlHasThePatternsAReaderUses) {
    Connected c;
    SKIP_WITHOUT_ADAPTER(c);
    IUnknown* root = c.root.get();
    struct Case {
        const char* name;
        std::vector<PATTERNID> patterns;
    };
    // Every control below is asked for each of these, so a pattern offered without reason fails
    // the test just as a missing one does.
    const std::vector<PATTERNID> all = {uia::invoke_pattern,          uia::toggle_pattern,
                                        uia::selection_pattern,       uia::selection_item_pattern,
                                        uia::range_value_pattern,     uia::value_pattern,
                                        uia::expand_collapse_pattern, uia::scroll_item_pattern};
    const std::vector<Case> cases = {
        {"Fotos hinzuf?gen", {uia::invoke_pattern}},
        {"Verkleinern", {uia::toggle_pattern}},
        {"Format", {uia::selection_pattern}},
        {"JPG", {uia::selection_item_pattern}},
        {"Qualit?t", {uia::range_value_pattern}},
        {"L?ngste Seite", {uia::range_value_pattern, uia::value_pattern}},
        {"", {}},  // the group
        {"Sprache", {uia::selection_pattern, uia::value_pattern, uia::expand_collapse_pattern}},
        {"English", {uia::selection_item_pattern}},
        {"a.jpg", {uia::selection_item_pattern, uia::scroll_item_pattern}},
    };
    for (const Case& want : cases) {
        SCOPED_TRACE(want.name);
        ComRef<IRawElementProviderFragment> element = find(root, want.name);
        ASSERT_TRUE(element);
        ComRef<IRawElementProviderSimple> simple;
        element->QueryInterface(__uuidof(IRawElementProviderSimple), simple.out_void());
        for (const PATTERNID pattern : all) {
            ComRef<IUnknown> provider;
            EXPECT_EQ(simple->GetPatternProvider(pattern, provider.out()), S_OK);
            const bool expected = std::find(want.patterns.begin(), want.patterns.end(), pattern) !=
                                  want.patterns.end();
            EXPECT_EQ(static_cast<bool>(provider), expected) << "pattern " << pattern;
        }
    }
    // The progress bar, which has no name, reached through its place.
    ComRef<IRawElementProviderFragment> progress =
        go(find(root, "L?ngste Seite").get(), NavigateDirection_NextSibling);
    auto range = pattern_of<uia::IRangeValueProvider>(progress.get(), uia::range_value_pattern,
                                                      uia::range_value_iid);
    ASSERT_TRUE(range);
    double value = 0, low = 0, high = 0;
    BOOL read_only = FALSE;
    range->get_Value(&value);
    range->get_Minimum(&low);
    range->get_Maximum(&high);
    range->get_IsReadOnly(&read_only);
    EXPECT_EQ(value, 25);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 100);
    EXPECT_TRUE(read_only);
    // 50 lies within 0 to 100: the refusal is due to the value being read-only and not to its
    // size.
    EXPECT_EQ(range->SetValue(50), uia::invalid_operation);

    auto slider = pattern_of<uia::IRangeValueProvider>(
        find(root, "Qualit?t").get(), uia::range_value_pattern, uia::range_value_iid);
    double step = 0;
    slider->get_Value(&value);
    slider->get_SmallChange(&step);
    slider->get_IsReadOnly(&read_only);
    EXPECT_EQ(value, 90);
    EXPECT_EQ(step, 1);
    EXPECT_FALSE(read_only);

    auto toggle = pattern_of<uia::IToggleProvider>(find(root, "Verkleinern").get(),
                                                   uia::toggle_pattern, uia::toggle_iid);
    // Starts as the opposite of what is expected, so a call that writes nothing cannot pass.
    uia::ToggleState state = uia::toggle_off;
    toggle->get_ToggleState(&state);
    EXPECT_EQ(state, uia::toggle_on);

    BOOL selected = FALSE;
    pattern_of<uia::ISelectionItemProvider>(find(root, "JPG").get(), uia::selection_item_pattern,
                                            uia::selection_item_iid)
        ->get_IsSelected(&selected);
    EXPECT_TRUE(selected);
    pattern_of<uia::ISelectionItemProvider>(find(root, "PNG").get(), uia::selection_item_pattern,
                                            uia::selection_item_iid)
        ->get_IsSelected(&selected);
    EXPECT_FALSE(selected);
    // The format's choices are one group, which knows the chosen one.
    ComRef<IRawElementProviderSimple> group;
    // Asked of PNG, which is not chosen: membership does not depend on the choice. The container
    // then leads back to JPG, the button that is checked.
    pattern_of<uia::ISelectionItemProvider>(find(root, "PNG").get(), uia::selection_item_pattern,
                                            uia::selection_item_iid)
        ->get_SelectionContainer(group.out());
    ASSERT_TRUE(group);
    EXPECT_EQ(text_property(group.get(), uia::name_property), "Format");
    SAFEARRAY* format = nullptr;
    ASSERT_EQ(
        pattern_of<uia::ISelectionProvider>(group.get(), uia::selection_pattern, uia::selection_iid)
            ->GetSelection(&format),
        S_OK);
    LONG only = 0;
    IUnknown* jpg = nullptr;
    // SafeArrayGetElement adds a reference to the interface it copies out, so the pointer is
    // released separately from the array.
    SafeArrayGetElement(format, &only, &jpg);
    ASSERT_NE(jpg, nullptr);
    EXPECT_EQ(text_property(jpg, uia::name_property), "JPG");
    jpg->Release();
    SafeArrayDestroy(format);

    BSTR text = nullptr;
    auto field = pattern_of<uia::IValueProvider>(find(root, "L?ngste Seite").get(),
                                                 uia::value_pattern, uia::value_iid);
    field->get_Value(&text);
    EXPECT_STREQ(text, L"2048 px");
    SysFreeString(text);
    field->get_IsReadOnly(&read_only);
    EXPECT_TRUE(read_only) << "disabled";

    ComRef<IRawElementProviderFragment> menu = find(root, "Sprache");
    auto open = pattern_of<uia::IExpandCollapseProvider>(menu.get(), uia::expand_collapse_pattern,
                                                         uia::expand_collapse_iid);
    uia::ExpandCollapseState shown = uia::collapsed;
    open->get_ExpandCollapseState(&shown);
    EXPECT_EQ(shown, uia::expanded);
    auto choice =
        pattern_of<uia::ISelectionProvider>(menu.get(), uia::selection_pattern, uia::selection_iid);
    SAFEARRAY* chosen = nullptr;
    ASSERT_EQ(choice->GetSelection(&chosen), S_OK);
    LONG last = -1;
    SafeArrayGetUBound(chosen, 1, &last);
    // An upper bound of 0 means exactly one element: Deutsch is selected and English is not.
    ASSERT_EQ(last, 0);
    LONG first = 0;
    IUnknown* entry = nullptr;
    SafeArrayGetElement(chosen, &first, &entry);
    EXPECT_EQ(text_property(entry, uia::name_property), "Deutsch");
    entry->Release();
    SafeArrayDestroy(chosen);
    ComRef<IRawElementProviderSimple> container;
    // The combo box itself is the container of its entries; there is no separate list element
    // between them.
    pattern_of<uia::ISelectionItemProvider>(find(root, "English").get(),
                                            uia::selection_item_pattern, uia::selection_item_iid)
        ->get_SelectionContainer(container.out());
    ASSERT_TRUE(container);
    EXPECT_EQ(text_property(container.get(), uia::name_property), "Sprache");

    // A row is an item of its list's selection, chosen when it is the current one.
    ComRef<IRawElementProviderFragment> row = find(root, "a.jpg");
    auto item = pattern_of<uia::ISelectionItemProvider>(row.get(), uia::selection_item_pattern,
                                                        uia::selection_item_iid);
    item->get_IsSelected(&selected);
    EXPECT_TRUE(selected);
    ComRef<IRawElementProviderSimple> list;
    item->get_SelectionContainer(list.out());
    ASSERT_TRUE(list);
    EXPECT_EQ(int_property(list.get(), uia::control_type_property), uia::list_control);
    SAFEARRAY* rows = nullptr;
    ASSERT_EQ(
        pattern_of<uia::ISelectionProvider>(list.get(), uia::selection_pattern, uia::selection_iid)
            ->GetSelection(&rows),
        S_OK);
    IUnknown* current = nullptr;
    SafeArrayGetElement(rows, &only, &current);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(text_property(current, uia::name_property), "a.jpg");
    current->Release();
    SafeArrayDestroy(rows);
}

TEST(UiaAdapter, ACallerAsksAndTheWindowsThreadHandsItToTheExchange) {
    Connected c;
    SKIP_WITHOUT_ADAPTER(c);
    IUnknown* root = c.root.get();
    // Empties the queue, so that what is taken later stems from the calls below.
    c.exchange.take_requests();
    // The first client request has already woken the loop, so growth is measured from here.
    const int wakes = c.wakes;

    // S_OK means that the request was accepted, not that it was carried out: nobody acts on the
    // requests in this test, so the tree stays as it is.
    EXPECT_EQ(pattern_of<uia::IInvokeProvider>(find(root, "Fotos hinzuf?gen").get(),
                                               uia::invoke_pattern, uia::invoke_iid)
                  ->Invoke(),
              S_OK);
    EXPECT_EQ(pattern_of<uia::IToggleProvider>(find(root, "Verkleinern").get(), uia::toggle_pattern,
                                               uia::toggle_iid)
                  ->Toggle(),
              S_OK);
    EXPECT_EQ(pattern_of<uia::ISelectionItemProvider>(
                  find(root, "PNG").get(), uia::selection_item_pattern, uia::selection_item_iid)
                  ->Select(),
              S_OK);
    auto slider = pattern_of<uia::IRangeValueProvider>(
        find(root, "Qualit?t").get(), uia::range_value_pattern, uia::range_value_iid);
    // Refused during the call itself, so it leaves no entry: the expected list below has a single
    // SetValue, that of 75.
    EXPECT_EQ(slider->SetValue(101), E_INVALIDARG) << "beyond the maximum";
    // UI Automation calls from threads of its own.
    HRESULT from_thread = E_FAIL;
    // This thread is the window's, and it waits in join without taking messages. SetValue must
    // therefore post its request and return; waiting for the window to answer would never end.
    std::thread([&] { from_thread = slider->SetValue(75); }).join();
    EXPECT_EQ(from_thread, S_OK);
    EXPECT_EQ(find(root, "PNG")->SetFocus(), S_OK);
    auto open = pattern_of<uia::IExpandCollapseProvider>(
        find(root, "Sprache").get(), uia::expand_collapse_pattern, uia::expand_collapse_iid);
    // Leaves no request, while Collapse becomes a Press of the combo box, the action its node
    // offers for opening and closing.
    EXPECT_EQ(open->Expand(), S_OK) << "open already: nothing to do";
    EXPECT_EQ(open->Collapse(), S_OK);
    // Refused as the mouse is refused: a disabled field, a choice without that action.
    EXPECT_EQ(pattern_of<uia::IValueProvider>(find(root, "L?ngste Seite").get(), uia::value_pattern,
                                              uia::value_iid)
                  ->SetValue(L"512"),
              uia::element_not_enabled);
    // The list itself takes no focus: its rows do.
    EXPECT_EQ(go(find(root, "a.jpg").get(), NavigateDirection_Parent)->SetFocus(),
              uia::invalid_operation);
    ComRef<IRawElementProviderFragment> row = find(root, "a.jpg");
    EXPECT_EQ(pattern_of<uia::ISelectionItemProvider>(row.get(), uia::selection_item_pattern,
                                                      uia::selection_item_iid)
                  ->Select(),
              S_OK);
    // Accepted although the row's actions name just select and focus: scrolling into view is not
    // one a node has to list.
    EXPECT_EQ(pattern_of<uia::IScrollItemProvider>(row.get(), uia::scroll_item_pattern,
                                                   uia::scroll_item_iid)
                  ->ScrollIntoView(),
              S_OK);

    EXPECT_TRUE(c.exchange.take_requests().empty()) << "only the window's thread hands over";
    // Delivers the posted messages, whose handling moves the requests into the exchange.
    Window::pump();
    const std::vector<Request> requests = c.exchange.take_requests();
    // In the order of the calls, including the one made from the other thread. The refused calls
    // and the needless Expand are absent.
    const std::vector<std::pair<Request::Kind, access::NodeId>> expected = {
        {Request::Kind::Press, 11},      {Request::Kind::Toggle, 12},
        {Request::Kind::Select, 14},     {Request::Kind::SetValue, 15},
        {Request::Kind::Focus, 14},      {Request::Kind::Press, 18},
        {Request::Kind::Select, row_id}, {Request::Kind::ScrollIntoView, row_id}};
    ASSERT_EQ(requests.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(requests[i].kind, expected[i].first) << i;
        EXPECT_EQ(requests[i].node, expected[i].second) << i;
    }
    EXPECT_EQ(requests[3].value, 75);
    // Compared as greater and not with a number, since how many wakes a batch of requests takes is
    // left open.
    EXPECT_GT(c.wakes, wakes) << "the event loop is woken to draw the frame that takes them";
}

TEST(UiaAdapter, AFragmentWhoseNodeIsGoneSaysSo) {
    Connected c;
    SKIP_WITHOUT_ADAPTER(c);
    ComRef<IRawElementProviderFragment> row = find(c.root.get(), "a.jpg");
    ComRef<IRawElementProviderFragment> remove = find(c.root.get(), "Entfernen");
    ASSERT_TRUE(row);
    ASSERT_TRUE(remove);
    // Events of every kind are raised after the frame, whether or not anyone listens.
    access::Tree next = sample_tree(false);
    // Index 2 is the button with id 11. Its name changes and its id does not, so it remains the
    // same element for a client.
    next.nodes[2].name = "Add photos";
    using Kind = access::Event::Kind;
    // In an event the parent is given by its id, here the list's, and not by an index as in a
    // node.
    c.exchange.raise({.kind = Kind::ChildRemoved, .node = row_id, .parent = 0x8000000000000004ull});
    c.exchange.raise({.kind = Kind::NameChanged, .node = 11});
    c.exchange.raise({.kind = Kind::ValueChanged, .node = 15});
    // A value told of the progress bar in the frame that takes it away tells nothing.
    next.nodes.erase(next.nodes.begin() + 9);
    // The erased progress bar had index 9, so parents beyond it move down by one: the menu entries
    // now point to 9 for Sprache. No node had the progress bar itself as its parent.
    for (Node& each : next.nodes)
        if (each.parent != access::no_parent && each.parent > 9) --each.parent;
    c.exchange.raise({.kind = Kind::ValueChanged, .node = 0x8000000000000003ull});
    c.exchange.raise({.kind = Kind::StatesChanged, .node = 12});
    c.exchange.raise({.kind = Kind::FocusMoved, .node = 14});
    c.exchange.raise({.kind = Kind::Announcement, .text = "3 konvertiert"});
    c.publish(next);
    // Drawing the frame takes the whole queue, including the event for the progress bar that is no
    // longer in the tree.
    EXPECT_TRUE(c.exchange.take_events().empty());

    HRESULT result = S_OK;
    text_property(row.get(), uia::name_property, &result);
    EXPECT_EQ(result, uia::element_not_available);
    UiaRect box{};
    EXPECT_EQ(row->get_BoundingRectangle(&box), uia::element_not_available);
    ComRef<IRawElementProviderFragment> nowhere;
    // No event spoke of this button. It is gone because the new tree lacks its id, which shows
    // that a fragment goes by the tree and not by the events.
    EXPECT_EQ(remove->Navigate(NavigateDirection_Parent, nowhere.out()),
              uia::element_not_available);
    EXPECT_EQ(remove->SetFocus(), uia::element_not_available);
    EXPECT_EQ(text_property(find(c.root.get(), "Add photos").get(), uia::name_property),
              "Add photos");

    // Once the adapter has gone, so has everything it handed out.
    ComRef<IRawElementProviderFragment> button = find(c.root.get(), "Add photos");
    // The references held here keep the COM objects themselves alive, so calls still arrive and
    // have to be answered with an error instead of reaching for the adapter. Connected releases
    // its root reference later on.
    c.adapter.reset();
    text_property(button.get(), uia::name_property, &result);
    EXPECT_EQ(result, uia::element_not_available);
    text_property(c.root.get(), uia::name_property, &result);
    EXPECT_EQ(result, uia::element_not_available);
}

// Runs `client` on a thread of its own while this one, the window's, takes its messages: the
// client's questions reach the window through them. A client that never returns fails the test
// instead of holding it.
template <typename Client>
bool run_beside_the_window(Client& client) {
    // The lambda captures nothing, so it can serve as a thread function, and the client travels as
    // the pointer argument. It belongs to the caller and has to exist for as long as the thread
    // runs.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* run) -> DWORD {
            static_cast<Client*>(run)->run();
            return 0;
        },
        &client, 0, nullptr);
    if (thread == nullptr) return false;
    bool finished = false;
    // 600 rounds of up to 100 ms make a minute at most when no messages come. A message ends a
    // wait early, so with traffic the limit is reached sooner.
    for (int i = 0; i < 600 && !finished; ++i) {
        // WAIT_OBJECT_0 says that the thread has ended. The next value up means that messages are
        // waiting and a timeout that neither happened; both lead to another round.
        finished = MsgWaitForMultipleObjects(1, &thread, FALSE, 100, QS_ALLINPUT) == WAIT_OBJECT_0;
        // Done in every round: taking messages also lets calls sent from the other thread through
        // to the window, and without that client and test would wait for each other.
        Window::pump();
    }
    if (!finished) TerminateThread(thread, 1);
    CloseHandle(thread);
    // A request posted just before the thread ended may still be in the queue; the caller expects
    // to find it in the exchange.
    Window::pump();
    return finished;
}

std::string steps_of(const std::vector<std::pair<std::string, HRESULT>>& steps) {
    std::string done;
    for (const auto& [what, result] : steps) {
        char code[16];
        // A failure is a negative number, so it is cast to print in the familiar form: E_NOTIMPL
        // becomes 0x80004001, ten characters and a NUL in a buffer of sixteen.
        std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
        done += "\n  " + what + ": " + code;
    }
    return done;
}

// From outside, as a screen reader reads the window: as far as the system's client goes.
TEST(UiaAdapter, AClientReadsTheWindowThroughUiAutomation) {
    Connected c;
    SKIP_WITHOUT_ADAPTER(c);
    c.exchange.take_requests();
    ClientRun client;
    client.window = c.window.handle();
    ASSERT_TRUE(run_beside_the_window(client)) << "the client did not return";
    const std::string done = steps_of(client.steps);
    ASSERT_FALSE(client.steps.empty());
    const HRESULT last = client.steps.back().second;
    const bool all_done = client.steps.size() == 6 && SUCCEEDED(last);
    // The second step is ElementFromHandle; before it has succeeded there is no element whose name
    // could be compared.
    if (client.steps.size() >= 2 && SUCCEEDED(client.steps[1].second)) {
        EXPECT_EQ(client.root_name, "Vantrell");
    }
    // With neither a name nor a type the client did not get as far as the button, and there is
    // nothing to compare here.
    if (!client.first_control_name.empty() || client.first_control_type != 0) {
        EXPECT_EQ(client.first_control_name, "Fotos hinzuf?gen");
        EXPECT_EQ(client.first_control_type, uia::button_control);
    }
    if (all_done) {
        const std::vector<Request> requests = c.exchange.take_requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, Request::Kind::Press);
        EXPECT_EQ(requests[0].node, 11u);
        return;
    }
    // These results mean that the system has no such client or has left part of it out, which says
    // nothing about the adapter.
    if (last == E_NOTIMPL || last == REGDB_E_CLASSNOTREG || last == E_NOINTERFACE)
        GTEST_SKIP() << "the system's client stops short:" << done;
    FAIL() << "the client failed:" << done;
}

TEST(UiaAdapter, AClientReadsTheWindowThroughUiAutomationNodes) {
    Connected c;
    SKIP_WITHOUT_ADAPTER(c);
    NodeClient client;
    client.window = c.window.handle();
    ASSERT_TRUE(run_beside_the_window(client)) << "the client did not return";
    const std::string done = steps_of(client.steps);
    ASSERT_FALSE(client.steps.empty());
    // E_NOTIMPL is also what the client itself records for a function it cannot find or a node in
    // a form it does not know, so it does not count as a failure.
    if (FAILED(client.steps.back().second) && client.steps.back().second != E_NOTIMPL)
        FAIL() << "the client failed:" << done;
    // The third step reads the root's name, after loading the functions and getting the node from
    // the window.
    if (client.steps.size() > 2 && SUCCEEDED(client.steps[2].second)) {
        EXPECT_EQ(client.root_name, "Vantrell") << done;
    }
    // Both navigations have to have returned data, since the entries are told apart by their
    // place: the first child, then the last.
    if (client.child_types.size() == 2) {
        EXPECT_EQ(client.child_types[0], uia::group_control) << done;
        EXPECT_EQ(client.child_types[1], uia::list_control) << done;
    }
    if (client.child_types.size() < 2 || client.child_types[0] == 0)
        GTEST_SKIP() << "the system's client stops short:" << done;
}

}  // namespace
}  // namespace vantrell::platform::windows
