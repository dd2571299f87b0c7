/*
 * Answers UI Automation's questions about the window from the shared snapshot of its tree. A
 * client reaches an interface through QueryInterface or GetPatternProvider; an answer that depends
 * on the tree locks the shared mutex, looks the node up by its identity and reads it, and a node
 * that has left the tree gives uia::element_not_available. Actions do not change the snapshot:
 * they go through ask, which queues a request and wakes the window's thread with a message.
 * Relatives, hit tests and selections are answered with new Elements, each made with one reference
 * that passes to whoever asked.
 */
#pragma once

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <memory>

#include "platform/windows/gui/uia_values.hpp"

namespace vantrell::platform::windows {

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
        // Each interface base brings its own IUnknown, so a request for IUnknown must lead to the
        // same base every time: COM compares these pointers to tell whether two interfaces belong
        // to one object.
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IRawElementProviderSimple))
            *object = static_cast<IRawElementProviderSimple*>(this);
        else if (iid == __uuidof(IRawElementProviderFragment))
            *object = static_cast<IRawElementProviderFragment*>(this);
        else if (iid == __uuidof(IRawElementProviderFragmentRoot) && is_root())
            *object = static_cast<IRawElementProviderFragmentRoot*>(this);
        else if (void* pattern = pattern_interface(iid))
            *object = pattern;
        // Also the end for a node asked for IRawElementProviderFragmentRoot, which only the root
        // gives.
        if (*object == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the member is gone after the delete.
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
        // A connected root has no node while the snapshot is empty: it then offers no pattern yet,
        // which is S_OK with null. Anything else without a node is gone.
        if (at == none) return is_root() && shared_->connected ? S_OK : gone();
        // A pattern the node lacks is not an error either: UI Automation reads S_OK with null as
        // "not supported". A group of choices gets the selection pattern through choice_group,
        // whatever has_pattern says of it.
        if (!has_pattern(shared_->snapshot.nodes[at], pattern) &&
            !(pattern == uia::selection_pattern && choice_group(shared_->snapshot, at)))
            return S_OK;
        *out = static_cast<IUnknown*>(pattern_interface(pattern_iid(pattern)));
        // pattern_interface gives a bare pointer; this is the reference the caller will release.
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* out) override {
        if (out == nullptr) return E_POINTER;
        // An empty variant means "no answer here", and UI Automation then uses its default. Each
        // case below that assigns nothing relies on this.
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
            // Polite: a screen reader announces a change of the status text once it has finished
            // speaking. Other nodes leave the property empty.
            case uia::live_setting_property:
                if (node->id == status_id) *out = variant_int(uia::live_polite);
                break;
            case uia::is_enabled_property:
                *out = variant_bool(!node->has(access::disabled));
                break;
            // For the root, this and the next property stay empty and are left to the host
            // window's provider.
            case uia::has_keyboard_focus_property:
                if (!is_root()) *out = variant_bool(node->has(access::focused));
                break;
            case uia::is_keyboard_focusable_property:
                if (!is_root()) *out = variant_bool(node->has(access::focusable));
                break;
            // The identity in lower-case hexadecimal, so 255 becomes "ff". A 64-bit value takes at
            // most 16 digits and the terminator, which fits the buffer.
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
                if (has_item_status(*node) && !node->value.empty())
                    *out = variant_text(node->value);
                break;
            // A position or set size of 0 stands for none, so it is left out and not reported as a
            // number.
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
        // Only the root stands for a window. A fragment inside it has no host and says so with
        // null.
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
        // The snapshot's links are indices into nodes, with the root at 0. The result turns an
        // index back into an identity, and index 0 becomes id 0, whatever id that node carries.
        std::uint32_t to = none;
        switch (direction) {
            case NavigateDirection_Parent:
                to = tree.nodes[at].parent;
                break;
            case NavigateDirection_NextSibling:
                // What lies beside the root are other windows, which UI Automation finds through
                // the host window.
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
        // The last sibling, a leaf's children and the root's parent end here: S_OK with null says
        // that nothing lies that way. The bound keeps an index that names no node away from the
        // lookup below.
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
        // Bounds are relative to the client area, while UI Automation wants screen coordinates.
        // With the client area at (100, 50), a node at (20, 10) is reported at (120, 60).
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
            // Only the connection counts here: a node that has left the tree can still name its
            // root.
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
        // From the screen to the client area, the reverse of get_BoundingRectangle.
        const double cx = x - origin.x, cy = y - origin.y;
        // Of three nodes the loop visits 2 and then 1. Index 0 is the root, which is the answer
        // after the loop when no other node holds the point; with an empty tree the loop does not
        // run at all.
        const std::vector<Node>& nodes = shared_->snapshot.nodes;
        // Children follow their parents: the last node that holds the point is the deepest.
        for (std::size_t i = nodes.size(); i-- > 1;) {
            const access::Bounds& b = nodes[i].bounds;
            // The right and bottom edges are outside: a node at x 10 with width 5 holds 10 up to
            // just under 15. Neighbours that touch therefore never share a point, and a node
            // without width or height holds none.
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
        // The node without a parent is passed over: when only it has the focus, the answer stays
        // null, which tells UI Automation that no fragment inside the window is focused.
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
        // Two states only; an indeterminate one is never reported.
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
        // The identities are collected first because the array is created with its final size.
        // With nothing chosen it is an empty array, not null.
        std::vector<NodeId> chosen;
        // Only direct children are looked at. Either flag counts as chosen, as it does in
        // get_IsSelected.
        for (std::uint32_t child = tree.first_child[at]; child != none; child = tree.next[child])
            if (tree.nodes[child].has(access::selected) || tree.nodes[child].has(access::checked))
                chosen.push_back(tree.nodes[child].id);
        *out = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(chosen.size()));
        if (*out == nullptr) return E_OUTOFMEMORY;
        for (LONG i = 0; i < static_cast<LONG>(chosen.size()); ++i) {
            Element* element = make(chosen[static_cast<std::size_t>(i)]);
            // The array takes its own reference.
            SafeArrayPutElement(*out, &i, static_cast<IRawElementProviderSimple*>(element));
            // Gives back the reference that came from make, which leaves the array as the owner;
            // without this the element would outlive it.
            element->Release();
        }
        return S_OK;
    }
    // This and get_IsSelectionRequired are fixed for every container: exactly one choice at a
    // time. AddToSelection and RemoveFromSelection keep to the same rule.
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
    // With one choice at a time, adding an item is the same as selecting it, and removing the
    // chosen one would leave none, so that is refused.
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
        // A child of the root has no container to name; null with S_OK says so.
        if (parent == access::no_parent || parent == 0) return S_OK;
        // Two ways to have a container: the item and its parent offer the matching pair of
        // patterns, or the parent is a group of choices.
        if ((has_pattern(*node, uia::selection_item_pattern) &&
             has_pattern(shared_->snapshot.nodes[parent], uia::selection_pattern)) ||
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
            // NaN needs its own test because every comparison with it is false, so it would pass
            // both limits. The limits themselves are allowed: in a range of 1 to 100, 100 is taken
            // and 0 is refused. A node without a range takes any number here.
            if (node->has_range &&
                (std::isnan(value) || value < node->range.min || value > node->range.max))
                return E_INVALIDARG;
        }
        // The lock above is released by now because ask takes the same mutex. The tree may have
        // changed in between, so ask looks the node up again.
        return ask(Request::Kind::SetValue, access::set_value, value);
    }
    HRESULT STDMETHODCALLTYPE get_Value(double* out) override {
        if (out == nullptr) return E_POINTER;
        return read([&](const Node& node) { *out = node.range.value; });
    }
    // This one override answers for both IRangeValueProvider and IValueProvider, which declare the
    // same method. A disabled node counts as read-only, in line with ask, which turns it down.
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
        // A large change is ten small ones: a step of 5 gives 50.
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
        // Reads the number at the start and stops at the first character that does not belong to
        // it, so "2048 px" gives 2048 and the unit is ignored.
        const double value = std::wcstod(text, &end);
        // Without a number, as in "px" or an empty text, the end stays at the start. Such a text
        // must not pass as the 0 that wcstod returns for it.
        if (end == text) return E_INVALIDARG;
        return SetValue(value);
    }
    HRESULT STDMETHODCALLTYPE get_Value(BSTR* out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // The new string belongs to the caller. When the node is gone, the null set above stays.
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
        // The node's focus action serves as the permission, but the request has its own kind, so
        // the window can tell scrolling from focusing.
        return ask(Request::Kind::ScrollIntoView, access::focus);
    }

    // A new reference to the fragment of `id` (0: the root).
    Element* make(NodeId id) const { return new Element(shared_, id); }

  private:
    // Private, so that an Element can only live on the heap and end through Release.
    ~Element() = default;

    static HRESULT gone() { return uia::element_not_available; }

    // Under the lock.
    std::uint32_t locked_index() const {
        // Callers read this one result for a disconnected window and for an empty tree alike, and
        // test the connection themselves where the two need different answers.
        if (!shared_->connected || shared_->snapshot.nodes.empty()) return none;
        return is_root() ? 0 : shared_->snapshot.find(id_);
    }
    // The pointer leads into the shared snapshot and may be used only while the lock is held.
    // After that the tree may be replaced.
    const Node* locked_node() const {
        const std::uint32_t at = locked_index();
        return at == none ? nullptr : &shared_->snapshot.nodes[at];
    }

    // Runs the answer on the node under the lock, so the answer must be short and must not call
    // anything that takes the mutex again, such as ask. When the node is gone it does not run, and
    // the caller's out value stays as it was.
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
            // The action must be among those the node offers in the current snapshot. This comes
            // before the test for disabled, so an action that a node lacks is an invalid operation
            // even when the node is disabled too.
            if ((node->actions & action) == 0) return uia::invalid_operation;
            if (node->has(access::disabled)) return uia::element_not_enabled;
            // Queued before the message is posted, so that the thread finds the request when the
            // message wakes it. The window and message number are copied here because they are
            // used after the lock ends.
            shared_->requests.push_back({kind, id_, value});
            window = shared_->window;
            message = shared_->wake_message;
        }
        // Posted, not sent: the caller does not wait for the window's thread. S_OK therefore means
        // that the request was queued, not that it was carried out.
        PostMessageW(window, message, 0, 0);
        return S_OK;
    }

    // A press switches between open and closed, so it is asked for only when the snapshot shows
    // the other state. Expand on an open menu succeeds without a request, where a press would
    // close it.
    HRESULT press_unless(bool expanded) {
        {
            std::lock_guard lock(shared_->mutex);
            const Node* node = locked_node();
            if (node == nullptr) return gone();
            if (node->has(access::expanded) == expanded) return S_OK;
        }
        return ask(Request::Kind::Press, access::press);
    }

    // Each base lies at its own offset in the object, so the void pointer has to come from a cast
    // to exactly the interface asked for. No reference is added here; both callers do that.
    // Whether the node offers the pattern is tested in GetPatternProvider, not here.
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

    // Shared ownership keeps the mutex and the snapshot alive for as long as a client holds an
    // element, also after the window has disconnected.
    std::shared_ptr<UiaShared> shared_;
    NodeId id_;
    // Starts at 1, the reference that make hands on. Atomic because UI Automation may call a
    // server-side provider from threads other than the window's.
    std::atomic<ULONG> references_{1};
};
#pragma GCC diagnostic pop

}  // namespace vantrell::platform::windows
