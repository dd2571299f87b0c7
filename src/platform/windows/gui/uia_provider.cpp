/*
 * Subclasses a window so that UI Automation clients can read the interface drawn in it and act on
 * it. The first request for the root creates the root element and turns on the description of
 * frames; from then on frame_drawn publishes the tree as a snapshot and raises events for what
 * changed. Requests run the other way, queued in the shared state until the wake message or the
 * next frame moves them to the exchange. A mutex guards the snapshot and the queue but not the
 * adapter's own fields, so frame_drawn belongs on the window's thread.
 */
#include "platform/windows/gui/uia_provider.hpp"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/gui/uia_element.hpp"

namespace vantrell::platform::windows {

using access::Event;
using access::Node;
using access::NodeId;
using access::Request;

namespace {

const wchar_t adapter_property[] = L"Vantrell.UiaAdapter";
// Stays while our procedure does: should another have been put over ours, ours goes on passing
// messages to the original after the adapter has gone.
const wchar_t previous_property[] = L"Vantrell.UiaPreviousProcedure";

}  // namespace

std::unique_ptr<UiaAdapter> UiaAdapter::attach(HWND window, access::Exchange& exchange,
                                               std::function<void()> wake) {
    if (window == nullptr || GetPropW(window, adapter_property) != nullptr) return nullptr;
    std::unique_ptr<UiaAdapter> adapter(new UiaAdapter(window, exchange, std::move(wake)));
    // Set before the procedure is replaced, so the first message to reach it already finds the
    // adapter. The raw pointer stays good when the unique_ptr is moved, since the object itself
    // stays where it is.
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
        // Elements share this state and can outlive the adapter in a client's hands, so it is
        // marked disconnected and emptied before anything else goes.
        std::lock_guard lock(shared_->mutex);
        shared_->connected = false;
        shared_->snapshot = {};
        shared_->requests.clear();
    }
    // The original procedure is put back only while ours is on top. Otherwise restoring it would
    // cut out whoever subclassed later, so ours stays, and previous_property with it.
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

// The caller gets a reference of its own to release, or null while no client has asked yet.
IRawElementProviderSimple* UiaAdapter::root() const {
    if (root_ != nullptr) root_->AddRef();
    return root_;
}

LRESULT CALLBACK UiaAdapter::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* adapter = static_cast<UiaAdapter*>(GetPropW(window, adapter_property));
    // With no adapter left, messages go to the procedure saved on the window. WM_NCDESTROY is the
    // last message a window gets, so the property is removed then, after its value has been read.
    if (adapter == nullptr) {
        const auto previous = reinterpret_cast<WNDPROC>(GetPropW(window, previous_property));
        if (previous == nullptr) return DefWindowProcW(window, message, wparam, lparam);
        if (message == WM_NCDESTROY) RemovePropW(window, previous_property);
        return CallWindowProcW(previous, window, message, wparam, lparam);
    }
    // The cast keeps the low 32 bits, so 0x00000000FFFFFFE7 and its sign-extended form both equal
    // -25. An answer of 0 falls through to the previous procedure.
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
    // The api is stored before the root is made, so a non-null root_ tells the other methods that
    // shared_->api can be used. Without an api nothing is stored and the next request tries again.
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
        // Swapping empties the queue in one step and keeps the lock short: the exchange and wake_
        // are called without it.
        requests.swap(shared_->requests);
    }
    if (requests.empty()) return;
    for (const Request& request : requests) {
        exchange_.request(request);
        // The invoked event waits until a frame has taken the press. With node 7 pressed before a
        // frame, frame_drawn moves 7 to invoked_ and raises it; a press that frame_drawn itself
        // hands over stays pending until the following frame.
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
    // If a frame announces twice, the later text stays, and it goes into later snapshots too until
    // another replaces it.
    for (const Event& event : events)
        if (event.kind == Event::Kind::Announcement) announcement_ = event.text;
    {
        // Built without the lock, then swapped in. The lock is declared after the snapshot and so
        // is released first, leaving the old snapshot to be destroyed outside it.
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
    // Entry points that may be null are tested before use; a null clients_listening counts as
    // someone listening.
    if (events.empty() || (api.clients_listening != nullptr && !api.clients_listening())) return;
    const Element* root = static_cast<Element*>(root_);
    const access::Tree& tree = exchange_.tree();
    // The root node is the root fragment.
    const auto fragment = [&](NodeId id) {
        // If the tree's first node has id 12, an event on 12 goes to element 0 and one on 15 to
        // element 15.
        return root->make(!tree.nodes.empty() && tree.nodes[0].id == id ? 0 : id);
    };
    for (const Event& event : events) {
        // Null when the node is not in the current tree; changes to it are then dropped, while
        // ChildRemoved works from the ids alone.
        const Node* node = tree.find(event.node);
        Element* element = fragment(event.node);
        const auto property = [&](PROPERTYID id, VARIANT value) {
            VARIANT old;
            VariantInit(&old);
            api.raise_property(element, id, old, value);
            // The lambda owns the value it is given, so text inside it is freed here. The old
            // value is sent empty.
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
                if (has_item_status(*node))
                    property(uia::item_status_property, variant_text(node->value));
                break;
            case Event::Kind::StatesChanged:
                if (node == nullptr) break;
                property(uia::is_enabled_property, variant_bool(!node->has(access::disabled)));
                if (has_pattern(*node, uia::toggle_pattern))
                    property(
                        uia::toggle_state_property,
                        variant_int(node->has(access::checked) ? uia::toggle_on : uia::toggle_off));
                if (has_pattern(*node, uia::selection_item_pattern)) {
                    // Either flag counts as chosen. Losing both reports false and raises no
                    // selection event.
                    const bool chosen = node->has(access::checked) || node->has(access::selected);
                    property(uia::is_selected_property, variant_bool(chosen));
                    if (chosen) api.raise_event(element, uia::element_selected_event);
                }
                if (has_pattern(*node, uia::expand_collapse_pattern))
                    property(
                        uia::expand_collapse_state_property,
                        variant_int(node->has(access::expanded) ? uia::expanded : uia::collapsed));
                break;
            case Event::Kind::ChildAdded:
                if (node != nullptr && api.raise_structure != nullptr) {
                    // Unlike a removal, this is raised on the child itself, with the child's own
                    // runtime id.
                    RuntimeId parts = runtime_id_parts(event.node);
                    api.raise_structure(element, uia::child_added, parts.data(),
                                        static_cast<int>(parts.size()));
                }
                break;
            case Event::Kind::ChildRemoved: {
                if (api.raise_structure == nullptr) break;
                // Raised on the parent, naming the child that left.
                Element* container = fragment(event.parent);
                RuntimeId parts = runtime_id_parts(event.node);
                api.raise_structure(container, uia::child_removed, parts.data(),
                                    static_cast<int>(parts.size()));
                container->Release();
                break;
            }
            case Event::Kind::Announcement:
                if (api.raise_notification != nullptr) {
                    BSTR text = bstr(event.text);
                    BSTR activity = SysAllocString(L"Vantrell.BatchEnded");
                    // An assertive announcement asks for important_all, any other for all. Both
                    // strings stay ours and are freed after the call.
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
