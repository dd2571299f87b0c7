#include "platform/windows/gui/uia_provider.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/gui/uia_interfaces.hpp"
#include "platform/windows/utf16.hpp"

namespace vantrell::platform::windows {

using access::Event;
using access::Node;
using access::NodeId;
using access::Request;
using access::Role;

namespace {

// uiautomationcore.dll, opened at the first request for UI Automation so that a start without a
// client neither loads nor pays for it. Notifications came with Windows 10 1709, disconnection
// with Windows 8: either may be missing (Wine lacks some).
struct UiaApi {
    LRESULT(WINAPI* return_provider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*) = nullptr;
    HRESULT(WINAPI* host_from_hwnd)(HWND, IRawElementProviderSimple**) = nullptr;
    HRESULT(WINAPI* raise_event)(IRawElementProviderSimple*, EVENTID) = nullptr;
    HRESULT(WINAPI* raise_property)
    (IRawElementProviderSimple*, PROPERTYID, VARIANT, VARIANT) = nullptr;
    HRESULT(WINAPI* raise_structure)
    (IRawElementProviderSimple*, int, int*, int) = nullptr;  // or none
    HRESULT(WINAPI* raise_notification)(IRawElementProviderSimple*, int, int, BSTR, BSTR) = nullptr;
    BOOL(WINAPI* clients_listening)() = nullptr;
    HRESULT(WINAPI* disconnect)(IRawElementProviderSimple*) = nullptr;
};

template <typename Function>
void load(HMODULE module, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Null when the system has no UI Automation. Loaded once for the process, never unloaded: the
// system keeps calling into providers it was handed.
const UiaApi* uia_api() {
    static const UiaApi* const api = []() -> const UiaApi* {
        HMODULE module =
            LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) return nullptr;
        static UiaApi loaded;
        load(module, "UiaReturnRawElementProvider", loaded.return_provider);
        load(module, "UiaHostProviderFromHwnd", loaded.host_from_hwnd);
        load(module, "UiaRaiseAutomationEvent", loaded.raise_event);
        load(module, "UiaRaiseAutomationPropertyChangedEvent", loaded.raise_property);
        load(module, "UiaRaiseStructureChangedEvent", loaded.raise_structure);
        load(module, "UiaRaiseNotificationEvent", loaded.raise_notification);
        load(module, "UiaClientsAreListening", loaded.clients_listening);
        load(module, "UiaDisconnectProvider", loaded.disconnect);
        // Wine (8) exports the structure's event as a stub that raises an exception when called.
        if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr)
            loaded.raise_structure = nullptr;
        if (loaded.return_provider == nullptr || loaded.host_from_hwnd == nullptr ||
            loaded.raise_event == nullptr || loaded.raise_property == nullptr)
            return nullptr;
        return &loaded;
    }();
    return api;
}

constexpr std::uint32_t none = UINT32_MAX;

// The status element that carries the announcements, the root's last child once there has been
// one: readers that drop notification events read a live region's changes. An identity no
// node's takes (those of the tree's own are the toolkit's or have the top bit set).
constexpr NodeId status_id = 0x4000000000000001ull;

// The last published tree with its links worked out once, so that a fragment's questions are
// answered by looking up its identity.
struct Snapshot {
    std::vector<Node> nodes;
    LCID culture = 0;
    std::vector<std::pair<NodeId, std::uint32_t>> index;
    std::vector<std::uint32_t> first_child, last_child, next, previous;

    void rebuild(const access::Tree& tree, const std::string& announcement) {
        nodes = tree.nodes;
        if (!nodes.empty() && !announcement.empty()) {
            Node& status = nodes.emplace_back();
            status.id = status_id;
            status.parent = 0;
            status.role = Role::Text;
            status.name = announcement;
        }
        culture = LocaleNameToLCID(utf8_to_utf16(tree.language).c_str(), 0);
        const std::size_t n = nodes.size();
        index.clear();
        for (std::uint32_t i = 0; i < n; ++i)
            index.emplace_back(nodes[i].id, i);
        std::sort(index.begin(), index.end());
        first_child.assign(n, none);
        last_child.assign(n, none);
        next.assign(n, none);
        previous.assign(n, none);
        for (std::uint32_t i = 1; i < n; ++i) {
            const std::uint32_t parent = nodes[i].parent;
            if (parent >= n) continue;
            if (last_child[parent] == none) {
                first_child[parent] = i;
            } else {
                next[last_child[parent]] = i;
                previous[i] = last_child[parent];
            }
            last_child[parent] = i;
        }
    }

    std::uint32_t find(NodeId id) const {
        const auto found = std::lower_bound(index.begin(), index.end(), std::pair{id, 0u});
        return found != index.end() && found->first == id ? found->second : none;
    }
};

}  // namespace

struct UiaShared {
    std::mutex mutex;
    HWND window = nullptr;
    const UiaApi* api = nullptr;
    UINT wake_message = 0;
    bool connected = true;  // false once the adapter has gone: every fragment is then gone
    Snapshot snapshot;
    std::vector<Request> requests;
};

namespace {

BSTR bstr(std::string_view utf8) {
    const std::wstring wide = utf8_to_utf16(utf8);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

int control_type(const Node& node) {
    switch (node.role) {
        case Role::Window:
            return uia::window_control;
        case Role::Group:
            return uia::group_control;
        case Role::Button:
            return uia::button_control;
        case Role::CheckBox:
            return uia::check_box_control;
        case Role::RadioButton:
            return uia::radio_button_control;
        case Role::Slider:
            return uia::slider_control;
        case Role::NumberField:
            return uia::spinner_control;
        case Role::Text:
            return uia::text_control;
        case Role::List:
            return uia::list_control;
        case Role::ListItem:
        case Role::MenuItem:  // the entries of the combo box's list
            return uia::list_item_control;
        case Role::ProgressBar:
            return uia::progress_bar_control;
        case Role::ComboBox:
            return uia::combo_box_control;
        case Role::Link:
            return uia::hyperlink_control;
    }
    return uia::text_control;
}

// A group of radio buttons and nothing else: a choice of one, as the format's.
bool choice_group(const Snapshot& tree, std::uint32_t at) {
    if (tree.nodes[at].role != Role::Group || tree.first_child[at] == none) return false;
    for (std::uint32_t child = tree.first_child[at]; child != none; child = tree.next[child])
        if (tree.nodes[child].role != Role::RadioButton) return false;
    return true;
}

bool has_pattern(const Node& node, PATTERNID pattern) {
    switch (pattern) {
        case uia::invoke_pattern:
            return node.role == Role::Button || node.role == Role::Link;
        case uia::toggle_pattern:
            return node.role == Role::CheckBox;
        case uia::selection_item_pattern:
            return node.role == Role::RadioButton || node.role == Role::MenuItem ||
                   node.role == Role::ListItem;
        case uia::scroll_item_pattern:
            return node.role == Role::ListItem;
        case uia::selection_pattern:
            return node.role == Role::ComboBox || node.role == Role::List;
        case uia::expand_collapse_pattern:
            return node.role == Role::ComboBox;
        case uia::range_value_pattern:
            return node.has_range;
        case uia::value_pattern:
            return node.role == Role::NumberField || node.role == Role::ComboBox;
        default:
            return false;
    }
}

const IID& pattern_iid(PATTERNID pattern) {
    switch (pattern) {
        case uia::invoke_pattern:
            return uia::invoke_iid;
        case uia::toggle_pattern:
            return uia::toggle_iid;
        case uia::selection_pattern:
            return uia::selection_iid;
        case uia::selection_item_pattern:
            return uia::selection_item_iid;
        case uia::range_value_pattern:
            return uia::range_value_iid;
        case uia::value_pattern:
            return uia::value_iid;
        case uia::scroll_item_pattern:
            return uia::scroll_item_iid;
        default:
            return uia::expand_collapse_iid;
    }
}

VARIANT variant_bool(bool value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

VARIANT variant_int(int value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

VARIANT variant_double(double value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}

VARIANT variant_text(std::string_view text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = bstr(text);
    return v;
}

// The identity UI Automation compares elements by: ours, made from the node's.
SAFEARRAY* runtime_id(NodeId id) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 3);
    if (array == nullptr) return nullptr;
    const LONG parts[3] = {uia::append_runtime_id, static_cast<LONG>(id & 0xFFFFFFFFu),
                           static_cast<LONG>(id >> 32)};
    for (LONG i = 0; i < 3; ++i)
        SafeArrayPutElement(array, &i, const_cast<LONG*>(&parts[i]));
    return array;
}

#pragma GCC diagnostic push
// COM objects are destroyed by their own Release, never through the interface.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// One fragment: the root, or the node of one identity. It holds no node, only its identity, so
// that after the tree changes it answers from the new one, or that it is gone.
class Element final : public IRawElementProviderSimple,
                      public IRawElementProviderFragment,
                      public IRawElementProviderFragmentRoot,
                      public uia::IInvokeProvider,
                      public uia::IToggleProvider,
                      public uia::ISelectionProvider,
                      public uia::ISelectionItemProvider,
                      public uia::IRangeValueProvider,
                      public uia::IValueProvider,
                      public uia::IExpandCollapseProvider,
                      public uia::IScrollItemProvider {
  public:
    // `id` 0 is the root.
    Element(std::shared_ptr<UiaShared> shared, NodeId id) : shared_(std::move(shared)), id_(id) {}
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    bool is_root() const { return id_ == 0; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IRawElementProviderSimple))
            *object = static_cast<IRawElementProviderSimple*>(this);
        else if (iid == __uuidof(IRawElementProviderFragment))
            *object = static_cast<IRawElementProviderFragment*>(this);
        else if (iid == __uuidof(IRawElementProviderFragmentRoot) && is_root())
            *object = static_cast<IRawElementProviderFragmentRoot*>(this);
        else if (void* pattern = pattern_interface(iid))
            *object = pattern;
        if (*object == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    // IRawElementProviderSimple
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override {
        if (options == nullptr) return E_POINTER;
        *options = ProviderOptions_ServerSideProvider;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        std::lock_guard lock(shared_->mutex);
        const std::uint32_t at = locked_index();
        if (at == none) return is_root() && shared_->connected ? S_OK : gone();
        if (!has_pattern(shared_->snapshot.nodes[at], pattern) &&
            !(pattern == uia::selection_pattern && choice_group(shared_->snapshot, at)))
            return S_OK;
        *out = static_cast<IUnknown*>(pattern_interface(pattern_iid(pattern)));
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* out) override {
        if (out == nullptr) return E_POINTER;
        VariantInit(out);
        std::lock_guard lock(shared_->mutex);
        if (!shared_->connected) return gone();
        const Node* node = locked_node();
        if (node == nullptr) {
            if (!is_root()) return gone();
            // Before the first tree the window's handle says what it is.
            return S_OK;
        }
        switch (property) {
            case uia::name_property:
                if (!node->name.empty()) *out = variant_text(node->name);
                break;
            case uia::control_type_property:
                *out = variant_int(node->id == status_id ? uia::status_bar_control
                                                         : control_type(*node));
                break;
            case uia::live_setting_property:
                if (node->id == status_id) *out = variant_int(uia::live_polite);
                break;
            case uia::is_enabled_property:
                *out = variant_bool(!node->has(access::disabled));
                break;
            case uia::has_keyboard_focus_property:
                if (!is_root()) *out = variant_bool(node->has(access::focused));
                break;
            case uia::is_keyboard_focusable_property:
                if (!is_root()) *out = variant_bool(node->has(access::focusable));
                break;
            case uia::automation_id_property:
                if (!is_root()) {
                    char text[24];
                    std::snprintf(text, sizeof text, "%llx",
                                  static_cast<unsigned long long>(node->id));
                    *out = variant_text(text);
                }
                break;
            case uia::help_text_property:
                // A row's description is its place, for readers that leave a list item's out; UI
                // Automation's readers say it from the position and the set size.
                if (!node->description.empty() &&
                    !(node->role == Role::ListItem && node->position != 0))
                    *out = variant_text(node->description);
                break;
            case uia::culture_property:
                if (shared_->snapshot.culture != 0)
                    *out = variant_int(static_cast<int>(shared_->snapshot.culture));
                break;
            case uia::item_status_property:
                if (node->role == Role::ListItem && !node->value.empty())
                    *out = variant_text(node->value);
                break;
            case uia::position_in_set_property:
                if (node->position != 0) *out = variant_int(static_cast<int>(node->position));
                break;
            case uia::size_of_set_property:
                if (node->set_size != 0) *out = variant_int(static_cast<int>(node->set_size));
                break;
            default:
                break;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (!is_root()) return S_OK;
        HWND window = nullptr;
        {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->connected) return gone();
            window = shared_->window;
        }
        // Outside the lock: the system may ask the window's providers again meanwhile.
        return shared_->api->host_from_hwnd(window, out);
    }

    // IRawElementProviderFragment
    HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction,
                                       IRawElementProviderFragment** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        std::lock_guard lock(shared_->mutex);
        if (!shared_->connected) return gone();
        const Snapshot& tree = shared_->snapshot;
        const std::uint32_t at = locked_index();
        if (at == none) return is_root() ? S_OK : gone();
        std::uint32_t to = none;
        switch (direction) {
            case NavigateDirection_Parent:
                to = tree.nodes[at].parent;
                break;
            case NavigateDirection_NextSibling:
                to = is_root() ? none : tree.next[at];
                break;
            case NavigateDirection_PreviousSibling:
                to = is_root() ? none : tree.previous[at];
                break;
            case NavigateDirection_FirstChild:
                to = tree.first_child[at];
                break;
            case NavigateDirection_LastChild:
                to = tree.last_child[at];
                break;
        }
        if (to == none || to >= tree.nodes.size()) return S_OK;
        *out = make(to == 0 ? 0 : tree.nodes[to].id);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** out) override {
        if (out == nullptr) return E_POINTER;
        // The root's identity is its window's, which UI Automation makes itself.
        *out = is_root() ? nullptr : runtime_id(id_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* out) override {
        if (out == nullptr) return E_POINTER;
        *out = {};
        std::lock_guard lock(shared_->mutex);
        if (!shared_->connected) return gone();
        const Node* node = locked_node();
        if (node == nullptr) return is_root() ? S_OK : gone();
        POINT origin{0, 0};
        ClientToScreen(shared_->window, &origin);
        *out = {origin.x + node->bounds.x, origin.y + node->bounds.y, node->bounds.width,
                node->bounds.height};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetFocus() override {
        if (is_root()) return S_OK;
        return ask(Request::Kind::Focus, access::focus);
    }
    HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->connected) return gone();
        }
        Element* root = make(0);
        *out = static_cast<IRawElementProviderFragmentRoot*>(root);
        return S_OK;
    }

    // IRawElementProviderFragmentRoot
    HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y,
                                                       IRawElementProviderFragment** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        std::lock_guard lock(shared_->mutex);
        if (!shared_->connected) return gone();
        POINT origin{0, 0};
        ClientToScreen(shared_->window, &origin);
        const double cx = x - origin.x, cy = y - origin.y;
        const std::vector<Node>& nodes = shared_->snapshot.nodes;
        // Children follow their parents: the last node that holds the point is the deepest.
        for (std::size_t i = nodes.size(); i-- > 1;) {
            const access::Bounds& b = nodes[i].bounds;
            if (cx >= b.x && cy >= b.y && cx < b.x + b.width && cy < b.y + b.height) {
                *out = make(nodes[i].id);
                return S_OK;
            }
        }
        *out = make(0);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        std::lock_guard lock(shared_->mutex);
        if (!shared_->connected) return gone();
        for (const Node& node : shared_->snapshot.nodes)
            if (node.has(access::focused) && node.parent != access::no_parent) {
                *out = make(node.id);
                break;
            }
        return S_OK;
    }

    // IInvokeProvider
    HRESULT STDMETHODCALLTYPE Invoke() override { return ask(Request::Kind::Press, access::press); }

    // IToggleProvider
    HRESULT STDMETHODCALLTYPE Toggle() override {
        return ask(Request::Kind::Toggle, access::toggle);
    }
    HRESULT STDMETHODCALLTYPE get_ToggleState(uia::ToggleState* out) override {
        if (out == nullptr) return E_POINTER;
        return read([&](const Node& node) {
            *out = node.has(access::checked) ? uia::toggle_on : uia::toggle_off;
        });
    }

    // ISelectionProvider: the combo box's list, the groups of choices, one chosen, and the list
    // of photos, whose selection is its current row.
    HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        std::lock_guard lock(shared_->mutex);
        const std::uint32_t at = locked_index();
        if (at == none || !shared_->connected) return gone();
        const Snapshot& tree = shared_->snapshot;
        std::vector<NodeId> chosen;
        for (std::uint32_t child = tree.first_child[at]; child != none; child = tree.next[child])
            if (tree.nodes[child].has(access::selected) || tree.nodes[child].has(access::checked))
                chosen.push_back(tree.nodes[child].id);
        *out = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(chosen.size()));
        if (*out == nullptr) return E_OUTOFMEMORY;
        for (LONG i = 0; i < static_cast<LONG>(chosen.size()); ++i) {
            Element* element = make(chosen[static_cast<std::size_t>(i)]);
            // The array takes its own reference.
            SafeArrayPutElement(*out, &i, static_cast<IRawElementProviderSimple*>(element));
            element->Release();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CanSelectMultiple(BOOL* out) override {
        if (out == nullptr) return E_POINTER;
        *out = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsSelectionRequired(BOOL* out) override {
        if (out == nullptr) return E_POINTER;
        *out = TRUE;
        return S_OK;
    }

    // ISelectionItemProvider: the format and destination choices, the language menu's entries, the
    // rows (selecting one gives it the focus, as in the window).
    HRESULT STDMETHODCALLTYPE Select() override {
        return ask(Request::Kind::Select, access::select);
    }
    HRESULT STDMETHODCALLTYPE AddToSelection() override { return Select(); }
    HRESULT STDMETHODCALLTYPE RemoveFromSelection() override { return uia::invalid_operation; }
    HRESULT STDMETHODCALLTYPE get_IsSelected(BOOL* out) override {
        if (out == nullptr) return E_POINTER;
        return read([&](const Node& node) {
            *out = node.has(access::checked) || node.has(access::selected) ? TRUE : FALSE;
        });
    }
    HRESULT STDMETHODCALLTYPE get_SelectionContainer(IRawElementProviderSimple** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        std::lock_guard lock(shared_->mutex);
        const Node* node = locked_node();
        if (node == nullptr || !shared_->connected) return gone();
        // A menu entry's list is its combo box, a choice's its group, a row's its list.
        const std::uint32_t parent = node->parent;
        if (parent == access::no_parent || parent == 0) return S_OK;
        if (node->role == Role::MenuItem || node->role == Role::ListItem ||
            choice_group(shared_->snapshot, parent))
            *out = make(shared_->snapshot.nodes[parent].id);
        return S_OK;
    }

    // IRangeValueProvider
    HRESULT STDMETHODCALLTYPE SetValue(double value) override {
        {
            std::lock_guard lock(shared_->mutex);
            const Node* node = locked_node();
            if (node == nullptr || !shared_->connected) return gone();
            if (node->has_range &&
                (std::isnan(value) || value < node->range.min || value > node->range.max))
                return E_INVALIDARG;
        }
        return ask(Request::Kind::SetValue, access::set_value, value);
    }
    HRESULT STDMETHODCALLTYPE get_Value(double* out) override {
        if (out == nullptr) return E_POINTER;
        return read([&](const Node& node) { *out = node.range.value; });
    }
    HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* out) override {
        if (out == nullptr) return E_POINTER;
        return read([&](const Node& node) {
            *out = (node.actions & access::set_value) == 0 || node.has(access::disabled);
        });
    }
    HRESULT STDMETHODCALLTYPE get_Maximum(double* out) override {
        if (out == nullptr) return E_POINTER;
        return read([&](const Node& node) { *out = node.range.max; });
    }
    HRESULT STDMETHODCALLTYPE get_Minimum(double* out) override {
        if (out == nullptr) return E_POINTER;
        return read([&](const Node& node) { *out = node.range.min; });
    }
    HRESULT STDMETHODCALLTYPE get_LargeChange(double* out) override {
        if (out == nullptr) return E_POINTER;
        return read([&](const Node& node) { *out = node.range.step * 10; });
    }
    HRESULT STDMETHODCALLTYPE get_SmallChange(double* out) override {
        if (out == nullptr) return E_POINTER;
        return read([&](const Node& node) { *out = node.range.step; });
    }

    // IValueProvider: the number fields' text ("2048 px") and the combo box's choice.
    HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR text) override {
        if (text == nullptr) return E_POINTER;
        wchar_t* end = nullptr;
        const double value = std::wcstod(text, &end);
        if (end == text) return E_INVALIDARG;
        return SetValue(value);
    }
    HRESULT STDMETHODCALLTYPE get_Value(BSTR* out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        return read([&](const Node& node) { *out = bstr(node.value); });
    }

    // IExpandCollapseProvider: the language menu opens and closes as a press does.
    HRESULT STDMETHODCALLTYPE Expand() override { return press_unless(true); }
    HRESULT STDMETHODCALLTYPE Collapse() override { return press_unless(false); }
    HRESULT STDMETHODCALLTYPE get_ExpandCollapseState(uia::ExpandCollapseState* out) override {
        if (out == nullptr) return E_POINTER;
        return read([&](const Node& node) {
            *out = node.has(access::expanded) ? uia::expanded : uia::collapsed;
        });
    }

    // IScrollItemProvider: a row out of the list's view is scrolled into it.
    HRESULT STDMETHODCALLTYPE ScrollIntoView() override {
        return ask(Request::Kind::ScrollIntoView, access::focus);
    }

    // A new reference to the fragment of `id` (0: the root).
    Element* make(NodeId id) const { return new Element(shared_, id); }

  private:
    ~Element() = default;

    static HRESULT gone() { return uia::element_not_available; }

    // Under the lock.
    std::uint32_t locked_index() const {
        if (!shared_->connected || shared_->snapshot.nodes.empty()) return none;
        return is_root() ? 0 : shared_->snapshot.find(id_);
    }
    const Node* locked_node() const {
        const std::uint32_t at = locked_index();
        return at == none ? nullptr : &shared_->snapshot.nodes[at];
    }

    template <typename Read>
    HRESULT read(Read&& answer) {
        std::lock_guard lock(shared_->mutex);
        const Node* node = locked_node();
        if (node == nullptr) return gone();
        answer(*node);
        return S_OK;
    }

    // Queues the request for the window's thread, which takes it at its next frame.
    HRESULT ask(Request::Kind kind, std::uint32_t action, double value = 0) {
        HWND window = nullptr;
        UINT message = 0;
        {
            std::lock_guard lock(shared_->mutex);
            const Node* node = locked_node();
            if (node == nullptr) return gone();
            if ((node->actions & action) == 0) return uia::invalid_operation;
            if (node->has(access::disabled)) return uia::element_not_enabled;
            shared_->requests.push_back({kind, id_, value});
            window = shared_->window;
            message = shared_->wake_message;
        }
        PostMessageW(window, message, 0, 0);
        return S_OK;
    }

    HRESULT press_unless(bool expanded) {
        {
            std::lock_guard lock(shared_->mutex);
            const Node* node = locked_node();
            if (node == nullptr) return gone();
            if (node->has(access::expanded) == expanded) return S_OK;
        }
        return ask(Request::Kind::Press, access::press);
    }

    void* pattern_interface(REFIID iid) {
        if (iid == uia::invoke_iid) return static_cast<uia::IInvokeProvider*>(this);
        if (iid == uia::toggle_iid) return static_cast<uia::IToggleProvider*>(this);
        if (iid == uia::selection_iid) return static_cast<uia::ISelectionProvider*>(this);
        if (iid == uia::selection_item_iid) return static_cast<uia::ISelectionItemProvider*>(this);
        if (iid == uia::range_value_iid) return static_cast<uia::IRangeValueProvider*>(this);
        if (iid == uia::value_iid) return static_cast<uia::IValueProvider*>(this);
        if (iid == uia::expand_collapse_iid)
            return static_cast<uia::IExpandCollapseProvider*>(this);
        if (iid == uia::scroll_item_iid) return static_cast<uia::IScrollItemProvider*>(this);
        return nullptr;
    }

    std::shared_ptr<UiaShared> shared_;
    NodeId id_;
    std::atomic<ULONG> references_{1};
};
#pragma GCC diagnostic pop

const wchar_t adapter_property[] = L"Vantrell.UiaAdapter";
// Stays while our procedure does: should another have been put over ours, ours goes on passing
// messages to the original after the adapter has gone.
const wchar_t previous_property[] = L"Vantrell.UiaPreviousProcedure";

}  // namespace

std::unique_ptr<UiaAdapter> UiaAdapter::attach(HWND window, access::Exchange& exchange,
                                               std::function<void()> wake) {
    if (window == nullptr || GetPropW(window, adapter_property) != nullptr) return nullptr;
    std::unique_ptr<UiaAdapter> adapter(new UiaAdapter(window, exchange, std::move(wake)));
    if (!SetPropW(window, adapter_property, adapter.get())) return nullptr;
    adapter->previous_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&UiaAdapter::procedure)));
    if (adapter->previous_ == nullptr) {
        RemovePropW(window, adapter_property);
        return nullptr;
    }
    SetPropW(window, previous_property, reinterpret_cast<HANDLE>(adapter->previous_));
    return adapter;
}

UiaAdapter::UiaAdapter(HWND window, access::Exchange& exchange, std::function<void()> wake)
    : window_(window),
      exchange_(exchange),
      wake_(std::move(wake)),
      shared_(std::make_shared<UiaShared>()) {
    shared_->window = window;
    shared_->wake_message = RegisterWindowMessageW(L"Vantrell.UiaWake");
}

UiaAdapter::~UiaAdapter() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->connected = false;
        shared_->snapshot = {};
        shared_->requests.clear();
    }
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window_, GWLP_WNDPROC)) ==
        &UiaAdapter::procedure) {
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
        RemovePropW(window_, previous_property);
    }
    RemovePropW(window_, adapter_property);
    if (root_ != nullptr) {
        // The system lets go of what it was handed for this window.
        if (shared_->api->disconnect != nullptr) shared_->api->disconnect(root_);
        shared_->api->return_provider(window_, 0, 0, nullptr);
        root_->Release();
    }
}

IRawElementProviderSimple* UiaAdapter::root() const {
    if (root_ != nullptr) root_->AddRef();
    return root_;
}

LRESULT CALLBACK UiaAdapter::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* adapter = static_cast<UiaAdapter*>(GetPropW(window, adapter_property));
    if (adapter == nullptr) {
        const auto previous = reinterpret_cast<WNDPROC>(GetPropW(window, previous_property));
        if (previous == nullptr) return DefWindowProcW(window, message, wparam, lparam);
        if (message == WM_NCDESTROY) RemovePropW(window, previous_property);
        return CallWindowProcW(previous, window, message, wparam, lparam);
    }
    if (message == WM_GETOBJECT && static_cast<long>(lparam) == uia::root_object_id) {
        if (const LRESULT answer = adapter->answer_get_object(wparam, lparam); answer != 0)
            return answer;
    } else if (message == adapter->shared_->wake_message) {
        adapter->hand_over_requests();
        return 0;
    }
    return CallWindowProcW(adapter->previous_, window, message, wparam, lparam);
}

LRESULT UiaAdapter::answer_get_object(WPARAM wparam, LPARAM lparam) {
    if (root_ == nullptr) {
        const UiaApi* api = uia_api();
        if (api == nullptr) return 0;
        shared_->api = api;
        root_ = new Element(shared_, 0);
        // A client has asked: from now on each frame describes itself.
        exchange_.set_wanted(true);
        if (wake_) wake_();
    }
    return shared_->api->return_provider(window_, wparam, lparam, root_);
}

void UiaAdapter::hand_over_requests() {
    std::vector<Request> requests;
    {
        std::lock_guard lock(shared_->mutex);
        requests.swap(shared_->requests);
    }
    if (requests.empty()) return;
    for (const Request& request : requests) {
        exchange_.request(request);
        if (request.kind == Request::Kind::Press) invoked_pending_.push_back(request.node);
    }
    if (wake_) wake_();
}

void UiaAdapter::frame_drawn() {
    if (root_ == nullptr || !exchange_.wanted()) return;
    // Presses handed over before this frame have now been taken by it.
    std::swap(invoked_, invoked_pending_);
    invoked_pending_.clear();
    hand_over_requests();

    const std::vector<Event> events = exchange_.take_events();
    for (const Event& event : events)
        if (event.kind == Event::Kind::Announcement) announcement_ = event.text;
    {
        Snapshot after;
        after.rebuild(exchange_.tree(), announcement_);
        std::lock_guard lock(shared_->mutex);
        std::swap(shared_->snapshot, after);
    }
    if (!first_tree_raised_ && !exchange_.tree().nodes.empty()) {
        // The client met an empty root at its first question: it reads the root anew.
        first_tree_raised_ = true;
        if (shared_->api->raise_structure != nullptr)
            shared_->api->raise_structure(root_, uia::children_invalidated, nullptr, 0);
    }
    raise_events(events);
    for (const NodeId id : invoked_) {
        Element* element = static_cast<Element*>(root_)->make(id);
        shared_->api->raise_event(element, uia::invoked_event);
        element->Release();
    }
    invoked_.clear();
}

void UiaAdapter::raise_events(const std::vector<Event>& events) {
    const UiaApi& api = *shared_->api;
    if (events.empty() || (api.clients_listening != nullptr && !api.clients_listening())) return;
    const Element* root = static_cast<Element*>(root_);
    const access::Tree& tree = exchange_.tree();
    // The root node is the root fragment.
    const auto fragment = [&](NodeId id) {
        return root->make(!tree.nodes.empty() && tree.nodes[0].id == id ? 0 : id);
    };
    for (const Event& event : events) {
        const Node* node = tree.find(event.node);
        Element* element = fragment(event.node);
        const auto property = [&](PROPERTYID id, VARIANT value) {
            VARIANT old;
            VariantInit(&old);
            api.raise_property(element, id, old, value);
            VariantClear(&value);
        };
        switch (event.kind) {
            case Event::Kind::FocusMoved:
                if (node != nullptr) api.raise_event(element, uia::focus_changed_event);
                break;
            case Event::Kind::NameChanged:
                if (node != nullptr) property(uia::name_property, variant_text(node->name));
                break;
            case Event::Kind::ValueChanged:
                if (node == nullptr) break;
                if (node->has_range)
                    property(uia::range_value_property, variant_double(node->range.value));
                if (has_pattern(*node, uia::value_pattern))
                    property(uia::value_property, variant_text(node->value));
                if (node->role == Role::ListItem)
                    property(uia::item_status_property, variant_text(node->value));
                break;
            case Event::Kind::StatesChanged:
                if (node == nullptr) break;
                property(uia::is_enabled_property, variant_bool(!node->has(access::disabled)));
                if (node->role == Role::CheckBox)
                    property(
                        uia::toggle_state_property,
                        variant_int(node->has(access::checked) ? uia::toggle_on : uia::toggle_off));
                if (node->role == Role::RadioButton || node->role == Role::MenuItem ||
                    node->role == Role::ListItem) {
                    const bool chosen = node->has(access::checked) || node->has(access::selected);
                    property(uia::is_selected_property, variant_bool(chosen));
                    if (chosen) api.raise_event(element, uia::element_selected_event);
                }
                if (node->role == Role::ComboBox)
                    property(
                        uia::expand_collapse_state_property,
                        variant_int(node->has(access::expanded) ? uia::expanded : uia::collapsed));
                break;
            case Event::Kind::ChildAdded:
                if (node != nullptr && api.raise_structure != nullptr) {
                    SAFEARRAY* id = runtime_id(event.node);
                    LONG* parts = nullptr;
                    if (id != nullptr && SUCCEEDED(SafeArrayAccessData(id, (void**)&parts))) {
                        api.raise_structure(element, uia::child_added,
                                            reinterpret_cast<int*>(parts), 3);
                        SafeArrayUnaccessData(id);
                    }
                    if (id != nullptr) SafeArrayDestroy(id);
                }
                break;
            case Event::Kind::ChildRemoved: {
                if (api.raise_structure == nullptr) break;
                // Raised on the parent, naming the child that left.
                Element* container = fragment(event.parent);
                int parts[3] = {uia::append_runtime_id, static_cast<int>(event.node & 0xFFFFFFFFu),
                                static_cast<int>(event.node >> 32)};
                api.raise_structure(container, uia::child_removed, parts, 3);
                container->Release();
                break;
            }
            case Event::Kind::Announcement:
                if (api.raise_notification != nullptr) {
                    BSTR text = bstr(event.text);
                    BSTR activity = SysAllocString(L"Vantrell.BatchEnded");
                    api.raise_notification(root_, uia::action_completed,
                                           event.politeness == Event::Politeness::Assertive
                                               ? uia::important_all
                                               : uia::all,
                                           text, activity);
                    SysFreeString(activity);
                    SysFreeString(text);
                }
                // Also as the status element's change, for readers that drop notifications.
                if (Element* status = root->make(status_id); status != nullptr) {
                    VARIANT old;
                    VariantInit(&old);
                    VARIANT name = variant_text(event.text);
                    api.raise_property(status, uia::name_property, old, name);
                    VariantClear(&name);
                    api.raise_event(status, uia::live_region_changed_event);
                    status->Release();
                }
                break;
        }
        element->Release();
    }
}

}  // namespace vantrell::platform::windows
