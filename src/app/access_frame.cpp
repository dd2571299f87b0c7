#include "app/access_frame.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/describe.hpp"

namespace vantrell::ui {
namespace {

using access::Event;
using access::Node;
using access::NodeId;
using access::Role;

AccessFrame* installed = nullptr;
// The Tab key's place in the toolkit's key map, which the window takes over from it: kept for
// the process, since the map keeps the removal for every later frame.
int tab_key = -1;

// A reader hears of the progress at most this often; the end of the batch is announced anyway.
constexpr double progress_interval = 3.0;

bool focusable(Role role) {
    switch (role) {
        case Role::Button:
        case Role::CheckBox:
        case Role::RadioButton:
        case Role::Slider:
        case Role::NumberField:
        case Role::ComboBox:
        case Role::MenuItem:
        case Role::Link:
            return true;
        default:
            return false;
    }
}

// Controls that Enter presses; the toolkit presses them with Space only.
bool pressable(Role role) {
    return role == Role::Button || role == Role::CheckBox || role == Role::RadioButton ||
           role == Role::ComboBox || role == Role::MenuItem || role == Role::Link;
}

std::uint32_t actions_of(Role role) {
    switch (role) {
        case Role::Button:
        case Role::Link:
        case Role::ComboBox:
            return access::press | access::focus;
        case Role::CheckBox:
            return access::toggle | access::focus;
        case Role::RadioButton:
            return access::select | access::focus;
        case Role::MenuItem:
            return access::select | access::focus;
        case Role::Slider:
        case Role::NumberField:
            return access::set_value | access::focus;
        default:
            return 0;
    }
}

// Identities of what the toolkit does not know: from the parent's, the role and the count of that
// role before it under the parent, with the top bit set so that they never meet the toolkit's
// 32-bit identities.
NodeId derived_id(NodeId parent, std::uint32_t ordinal, Role role) {
    std::uint64_t x =
        parent * 0x9E3779B97F4A7C15ull + ordinal * 0x100 + static_cast<unsigned>(role);
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x | (1ull << 63);
}

// Makes the toolkit activate `item` in this frame as if Space were pressed on it.
void activate(std::uint32_t item) {
    ImGuiContext& g = *GImGui;
    g.NavActivateId = g.NavActivateDownId = g.NavActivatePressedId = item;
    g.NavActivateFlags = ImGuiActivateFlags_None;
}

void focus(const FocusStop& stop) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = stop.window;
    if (g.ActiveId != 0 && g.ActiveId != stop.id) ImGui::ClearActiveID();
    ImGui::ClosePopupsOverWindow(window, false);
    ImGui::FocusWindow(window);
    ImGui::SetFocusID(stop.id, window);
    // Arrow keys go on from here.
    window->NavRectRel[0] = ImRect(stop.min_x - window->Pos.x, stop.min_y - window->Pos.y,
                                   stop.max_x - window->Pos.x, stop.max_y - window->Pos.y);
    // Shown as the keyboard's focus, whatever the mouse did before.
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
}

bool is_digit(std::uint32_t c) {
    return c >= '0' && c <= '9';
}

void index_of(const access::Tree& tree, std::vector<std::pair<NodeId, std::uint32_t>>& index) {
    index.clear();
    for (std::uint32_t i = 0; i < tree.nodes.size(); ++i)
        index.emplace_back(tree.nodes[i].id, i);
    std::sort(index.begin(), index.end());
}

const Node* look_up(const access::Tree& tree,
                    const std::vector<std::pair<NodeId, std::uint32_t>>& index, NodeId id) {
    const auto found = std::lower_bound(index.begin(), index.end(), std::pair{id, 0u});
    if (found == index.end() || found->first != id) return nullptr;
    return &tree.nodes[found->second];
}

}  // namespace

const FocusStop* AccessFrame::stop_of(std::uint32_t item) const {
    for (const FocusStop& stop : last_stops_)
        if (stop.id == item) return &stop;
    return nullptr;
}

void AccessFrame::begin(access::Exchange& exchange) {
    ImGuiContext& g = *GImGui;
    ImGuiIO& io = g.IO;
    building_ = exchange.wanted();
    // The toolkit's Tab goes only between its number fields, and only inside one region.
    if (io.KeyMap[ImGuiKey_Tab] >= 0) {
        tab_key = io.KeyMap[ImGuiKey_Tab];
        io.KeyMap[ImGuiKey_Tab] = -1;
    }
    // Digits that started typing into a field last frame, which the field did not take then;
    // they came before anything typed since.
    for (auto c = carried_characters_.rbegin(); c != carried_characters_.rend(); ++c)
        io.InputQueueCharacters.push_front(static_cast<ImWchar>(*c));
    carried_characters_.clear();

    apply_keyboard();
    apply_requests(exchange);

    tree_.nodes.clear();
    open_.clear();
    depth_ = 0;
    stops_.clear();
    if (building_) {
        Node& root = tree_.nodes.emplace_back();
        root.id = derived_id(0, 0, Role::Window);
        root.role = Role::Window;
        root.name = "Vantrell";
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        root.bounds = {0.0f, 0.0f, viewport->Size.x, viewport->Size.y};
        open_.push_back({0, {}});
    }
}

void AccessFrame::apply_keyboard() {
    ImGuiContext& g = *GImGui;
    ImGuiIO& io = g.IO;
    const FocusStop* focused = g.NavId != 0 ? stop_of(g.NavId) : nullptr;

    if (tab_key >= 0 && ImGui::IsKeyPressed(tab_key) && !io.KeyCtrl && !io.KeyAlt) {
        // The entries of an open menu are gone through with the arrows, as in any menu.
        // From an entry of the open menu, Tab goes on from the menu itself.
        if (focused != nullptr && focused->role == Role::MenuItem) {
            while (focused != last_stops_.data() && focused->role == Role::MenuItem)
                --focused;
        }
        std::vector<const FocusStop*> order;
        order.reserve(last_stops_.size());
        for (const FocusStop& stop : last_stops_)
            if (stop.enabled && stop.role != Role::MenuItem) order.push_back(&stop);
        if (order.empty()) return;
        const auto at = std::find(order.begin(), order.end(), focused);
        const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(order.size());
        std::ptrdiff_t next = 0;
        if (at == order.end()) {
            next = io.KeyShift ? n - 1 : 0;
        } else {
            next = ((at - order.begin()) + (io.KeyShift ? n - 1 : 1)) % n;
        }
        focus(*order[static_cast<std::size_t>(next)]);
        return;
    }
    if (focused == nullptr || !focused->enabled || g.ActiveId != 0) return;
    if (pressable(focused->role) && (ImGui::IsKeyPressedMap(ImGuiKey_Enter, false) ||
                                     ImGui::IsKeyPressedMap(ImGuiKey_KeyPadEnter, false))) {
        activate(focused->id);
        return;
    }
    // Typing into a focused number field starts editing it, as a double click does; the
    // characters reach the text field once it is open, in the next frame.
    if (focused->role == Role::NumberField && !io.InputQueueCharacters.empty() &&
        is_digit(io.InputQueueCharacters[0])) {
        g.NavActivateInputId = focused->id;
        g.NavActivateFlags = ImGuiActivateFlags_PreferInput;
        carried_characters_.assign(io.InputQueueCharacters.begin(), io.InputQueueCharacters.end());
        io.InputQueueCharacters.resize(0);
    }
}

void AccessFrame::apply_requests(access::Exchange& exchange) {
    std::vector<access::Request> requests = exchange.take_requests();
    // An activation waiting from the last frame goes first.
    requests.insert(requests.begin(), deferred_.begin(), deferred_.end());
    deferred_.clear();
    bool activated = GImGui->NavActivateId != 0;
    values_.clear();
    for (const access::Request& request : requests) {
        if (request.node > UINT32_MAX) continue;  // only the toolkit's items take requests
        const FocusStop* stop = stop_of(static_cast<std::uint32_t>(request.node));
        // A disabled control ignores a client as it ignores a click.
        if (stop == nullptr || !stop->enabled) continue;
        switch (request.kind) {
            case access::Request::Kind::Press:
            case access::Request::Kind::Toggle:
            case access::Request::Kind::Select:
                // The toolkit activates one item a frame; the next waits for the next frame.
                if (activated) {
                    deferred_.push_back(request);
                } else {
                    activate(stop->id);
                    activated = true;
                }
                break;
            case access::Request::Kind::SetValue:
                values_.emplace_back(stop->id, request.value);
                break;
            case access::Request::Kind::Focus:
                focus(*stop);
                break;
        }
    }
}

void AccessFrame::add(const Description& description, const Item& item, bool opens_group) {
    ImGuiContext& g = *GImGui;
    const bool takes_focus = focusable(description.role) && item.item != 0;
    if (opens_group) {
        if (depth_ == 0) region_top_ = item.min_y;
        ++depth_;
    }
    if (takes_focus) {
        stops_.push_back({item.item, item.window != nullptr ? item.window : g.CurrentWindow,
                          item.min_x, item.min_y, item.max_x, item.max_y, region_top_,
                          description.role, !item.disabled});
    }
    if (!building_ || open_.empty()) return;

    Open& parent = open_.back();
    const NodeId parent_id = tree_.nodes[parent.index].id;
    const std::uint32_t ordinal = parent.of_role[static_cast<std::size_t>(description.role)]++;
    Node& node = tree_.nodes.emplace_back();
    node.id = item.id != 0     ? item.id
              : item.item != 0 ? NodeId{item.item}
                               : derived_id(parent_id, ordinal, description.role);
    node.parent = parent.index;
    node.role = description.role;
    node.name = description.name;
    node.value = description.value;
    node.states = description.states;
    if (item.disabled) node.states |= access::disabled;
    if (takes_focus) node.states |= access::focusable;
    if (item.item != 0 && g.NavId == item.item) node.states |= access::focused;
    node.actions = actions_of(description.role);
    const ImVec2 origin = ImGui::GetMainViewport()->Pos;
    node.bounds = {item.min_x - origin.x, item.min_y - origin.y, item.max_x - item.min_x,
                   item.max_y - item.min_y};
    node.has_range = description.range.has_value();
    if (description.range) node.range = *description.range;
    node.position = description.position;
    node.set_size = description.set_size;
    if (opens_group) open_.push_back({static_cast<std::uint32_t>(tree_.nodes.size() - 1), {}});
}

void AccessFrame::close_group() {
    if (depth_ > 0) --depth_;
    if (building_ && open_.size() > 1) open_.pop_back();
}

std::optional<double> AccessFrame::take_value(std::uint32_t item) {
    for (auto it = values_.begin(); it != values_.end(); ++it) {
        if (it->first != item) continue;
        const double value = it->second;
        values_.erase(it);
        return value;
    }
    return std::nullopt;
}

void AccessFrame::order_regions() {
    // The regions are drawn footer first; they are read from the top.
    std::vector<std::pair<float, std::uint32_t>> starts;
    for (std::uint32_t i = 1; i < tree_.nodes.size(); ++i)
        if (tree_.nodes[i].parent == 0) starts.emplace_back(tree_.nodes[i].bounds.y, i);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks;  // [first, end)
    for (std::size_t b = 0; b < starts.size(); ++b) {
        const std::uint32_t end = b + 1 < starts.size()
                                      ? starts[b + 1].second
                                      : static_cast<std::uint32_t>(tree_.nodes.size());
        blocks.emplace_back(starts[b].second, end);
    }
    std::stable_sort(blocks.begin(), blocks.end(), [&](const auto& a, const auto& b) {
        return tree_.nodes[a.first].bounds.y < tree_.nodes[b.first].bounds.y;
    });
    scratch_.nodes.clear();
    scratch_.nodes.push_back(std::move(tree_.nodes[0]));
    for (const auto& [first, end] : blocks) {
        const std::uint32_t shift = static_cast<std::uint32_t>(scratch_.nodes.size()) - first;
        for (std::uint32_t i = first; i < end; ++i) {
            Node& moved = scratch_.nodes.emplace_back(std::move(tree_.nodes[i]));
            if (moved.parent != 0) moved.parent += shift;
        }
    }
    std::swap(tree_.nodes, scratch_.nodes);
}

void AccessFrame::raise_changes(access::Exchange& exchange, double now) {
    const access::Tree& before = exchange.tree();
    if (before.nodes.empty()) {
        // The client reads the first tree whole; the progress is new from here.
        last_progress_time_ = now;
        return;
    }
    index_of(before, before_index_);
    index_of(tree_, after_index_);

    NodeId focus_before = 0;
    for (const Node& node : before.nodes)
        if (node.has(access::focused)) focus_before = node.id;
    NodeId focus_after = 0;

    for (const Node& node : tree_.nodes) {
        if (node.has(access::focused)) focus_after = node.id;
        const Node* old = look_up(before, before_index_, node.id);
        if (old == nullptr) {
            const NodeId parent =
                node.parent != access::no_parent ? tree_.nodes[node.parent].id : 0;
            if (parent != 0 && look_up(before, before_index_, parent) != nullptr)
                exchange.raise(
                    {.kind = Event::Kind::ChildAdded, .node = node.id, .parent = parent});
            if (node.role == Role::ProgressBar) {
                last_progress_time_ = now;
                last_progress_value_ = node.range.value;
            }
            continue;
        }
        if (old->name != node.name)
            exchange.raise({.kind = Event::Kind::NameChanged, .node = node.id});
        if ((old->states & ~access::focused) != (node.states & ~access::focused))
            exchange.raise({.kind = Event::Kind::StatesChanged, .node = node.id});
        if (node.role == Role::ProgressBar) {
            if (node.range.value != last_progress_value_ &&
                now - last_progress_time_ >= progress_interval) {
                exchange.raise({.kind = Event::Kind::ValueChanged, .node = node.id});
                last_progress_time_ = now;
                last_progress_value_ = node.range.value;
            }
        } else if (old->value != node.value || old->range != node.range) {
            exchange.raise({.kind = Event::Kind::ValueChanged, .node = node.id});
        }
    }
    for (const Node& node : before.nodes) {
        if (look_up(tree_, after_index_, node.id) != nullptr) continue;
        const NodeId parent = node.parent != access::no_parent ? before.nodes[node.parent].id : 0;
        if (parent != 0 && look_up(tree_, after_index_, parent) != nullptr)
            exchange.raise({.kind = Event::Kind::ChildRemoved, .node = node.id, .parent = parent});
    }
    if (focus_after != 0 && focus_after != focus_before)
        exchange.raise({.kind = Event::Kind::FocusMoved, .node = focus_after});
}

void AccessFrame::end(access::Exchange& exchange, std::string_view language_tag, double now,
                      std::optional<std::string> announcement) {
    std::stable_sort(stops_.begin(), stops_.end(), [](const FocusStop& a, const FocusStop& b) {
        return a.region_top < b.region_top;
    });
    std::swap(stops_, last_stops_);
    values_.clear();
    if (!building_) return;
    // Read at the end: a language picked in this frame has named everything drawn after it.
    tree_.language = language_tag;
    order_regions();
    raise_changes(exchange, now);
    if (announcement) {
        exchange.raise({.kind = Event::Kind::Announcement, .text = std::move(*announcement)});
    }
    exchange.publish(tree_);
}

// The widgets' side.

void install_access_frame(AccessFrame* frame) {
    installed = frame;
}

bool describing() {
    return installed != nullptr && installed->building();
}

namespace {

bool skipped() {
    return installed == nullptr || ImGui::GetCurrentWindowRead() == nullptr ||
           ImGui::GetCurrentWindowRead()->SkipItems;
}

}  // namespace

void describe_last_item(const Description& description) {
    if (skipped()) return;
    const ImGuiLastItemData& last = GImGui->LastItemData;
    installed->add(description,
                   {.item = last.ID,
                    .min_x = last.Rect.Min.x,
                    .min_y = last.Rect.Min.y,
                    .max_x = last.Rect.Max.x,
                    .max_y = last.Rect.Max.y,
                    .disabled = (last.InFlags & ImGuiItemFlags_Disabled) != 0},
                   false);
}

void describe_area(const Description& description, ImVec2 min, ImVec2 max) {
    if (skipped() || !installed->building()) return;
    installed->add(description, {.min_x = min.x, .min_y = min.y, .max_x = max.x, .max_y = max.y},
                   false);
}

void open_group(const Description& description, ImVec2 min, ImVec2 max, ImGuiID item,
                access::NodeId id) {
    if (installed == nullptr) return;
    installed->add(description,
                   {.item = item,
                    .id = id,
                    .min_x = min.x,
                    .min_y = min.y,
                    .max_x = max.x,
                    .max_y = max.y,
                    .disabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0},
                   true);
}

void close_group() {
    if (installed != nullptr) installed->close_group();
}

std::optional<double> requested_value(ImGuiID item) {
    if (installed == nullptr) return std::nullopt;
    return installed->take_value(item);
}

}  // namespace vantrell::ui
