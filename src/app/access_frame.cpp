/*
 * Collects, while the widgets draw, what keyboard handling and an accessibility client need to
 * know of a frame. begin() first acts on the keyboard and the client's requests, using the focus
 * stops of the frame before, then clears the working state. The widgets' free functions pass each
 * description to the installed frame, where add() records a focus stop and, when a client wants
 * the tree, a node under the innermost open group. end() sorts the stops for the next begin(),
 * puts the regions in reading order, raises the changes against the tree published before, and
 * publishes the new one.
 */
#include "app/access_frame.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/keyboard.hpp"
#include "app/ui_probe.hpp"
#include "app/widgets/describe.hpp"

namespace vantrell::ui {
namespace {

using access::Event;
using access::Node;
using access::NodeId;
using access::Role;

// Not owned. While it is null, descriptions reach the probe alone and the requests below answer
// with nothing.
AccessFrame* installed = nullptr;

// Identities of what the toolkit does not know: from the parent's, the role and the count of that
// role before it under the parent, in the window's own space.
NodeId derived_id(NodeId parent, std::uint32_t ordinal, Role role) {
    // The ordinal steps by 0x100 to leave the low byte to the role: ordinal 2 with role 3 adds
    // 0x203. The shifts and multiplications then spread the sum over all 64 bits, with wrap-around
    // intended. The same place in the tree gives the same identity in the next frame, which is how
    // the change report matches nodes.
    std::uint64_t x =
        parent * 0x9E3779B97F4A7C15ull + ordinal * 0x100 + static_cast<unsigned>(role);
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x | access::derived_identity;
}

}  // namespace

// building_ is read once, so that the whole frame agrees on whether there is a tree, even if the
// client's wish changes meanwhile. The row and the values are emptied before the keyboard and the
// requests, since both may fill them for this frame's widgets.
void AccessFrame::begin(access::Exchange& exchange) {
    building_ = exchange.wanted();
    values_.clear();
    keyboard_.row.reset();
    apply_keyboard(last_stops_, keyboard_, values_);
    apply_requests(exchange);

    tree_.nodes.clear();
    open_.clear();
    depth_ = 0;
    marks_.clear();
    groups_ = 0;
    stops_.clear();
    if (building_) {
        // The root must stay at index 0: order_regions() tells the top-level nodes by their parent
        // being 0.
        Node& root = tree_.nodes.emplace_back();
        root.id = derived_id(0, 0, Role::Window);
        root.role = Role::Window;
        root.name = "Vantrell";
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        root.bounds = {0.0f, 0.0f, viewport->Size.x, viewport->Size.y};
        open_.push_back({0, {}});
    }
}

void AccessFrame::apply_requests(access::Exchange& exchange) {
    std::vector<access::Request> requests = exchange.take_requests();
    // An activation waiting from the last frame goes first.
    requests.insert(requests.begin(), deferred_.begin(), deferred_.end());
    deferred_.clear();
    // An activation the toolkit already has in hand counts as this frame's one. Of two presses
    // arriving together the first is activated and the second deferred; with three, the third is
    // deferred twice, still in order.
    bool activated = GImGui->NavActivateId != 0;
    for (const access::Request& request : requests) {
        if (!access::is_toolkit_item(request.node)) continue;  // only the toolkit's take requests
        // This frame's widgets are not drawn yet, so the stops are those of the last one. Toolkit
        // identities are 32 bits wide, so the cast loses nothing.
        const FocusStop* stop = stop_of(last_stops_, static_cast<std::uint32_t>(request.node));
        // A row out of view is no stop: the list finds it.
        if (stop == nullptr && request.kind != access::Request::Kind::Press &&
            request.kind != access::Request::Kind::Toggle &&
            request.kind != access::Request::Kind::SetValue) {
            // The tree last published is the one the client chose the node from. There is room for
            // one row, so a later request replaces an earlier one or the keyboard's. Scrolling to
            // the row leaves the focus where it is; Select and Focus move it.
            const Node* row = exchange.tree().find(request.node);
            if (row != nullptr && row->role == Role::ListItem)
                keyboard_.row =
                    RowRequest{.id = static_cast<std::uint32_t>(request.node),
                               .focus = request.kind != access::Request::Kind::ScrollIntoView};
            continue;
        }
        // A disabled control ignores a client as it ignores a click.
        if (stop == nullptr || !stop->enabled) continue;
        switch (request.kind) {
            case access::Request::Kind::Press:
            case access::Request::Kind::Toggle:
            case access::Request::Kind::Select:
                // A row is chosen by taking the focus: the list's current row is its selection.
                if (access::role_facts(stop->role).press == access::Press::Focuses) {
                    move_focus(*stop);
                    break;
                }
                // The toolkit activates one item a frame; the next waits for the next frame.
                if (activated) {
                    deferred_.push_back(request);
                } else {
                    activate_item(stop->id);
                    activated = true;
                }
                break;
            case access::Request::Kind::SetValue:
                // Kept until the widget asks for it through requested_value() while it draws; what
                // no widget takes is dropped in end().
                values_.emplace_back(stop->id, request.value);
                break;
            case access::Request::Kind::Focus:
                move_focus(*stop);
                break;
            case access::Request::Kind::ScrollIntoView:
                // The stop holds the toolkit's own coordinates, as this call expects, not the
                // window-relative ones of the nodes.
                ImGui::ScrollToBringRectIntoView(
                    stop->window, ImRect(stop->min_x, stop->min_y, stop->max_x, stop->max_y));
                break;
        }
    }
}

// Stops are recorded with or without a client, because the keyboard works from them; nodes are
// added only while the tree is being built.
void AccessFrame::add(const Description& description, const Item& item, bool opens_group) {
    ImGuiContext& g = *GImGui;
    const access::RoleFacts& facts = access::role_facts(description.role);
    const bool takes_focus = facts.focus != access::Focus::None && item.item != 0;
    if (takes_focus) {
        // A top-level group that takes the focus itself uses its own top here, because region_top_
        // is not updated until further down.
        FocusStop stop{.id = item.item,
                       .window = item.window != nullptr ? item.window : g.CurrentWindow,
                       .min_x = item.min_x,
                       .min_y = item.min_y,
                       .max_x = item.max_x,
                       .max_y = item.max_y,
                       .region_top = opens_group && depth_ == 0 ? item.min_y : region_top_,
                       .role = description.role,
                       .enabled = !item.disabled,
                       .chosen = (description.states & (access::checked | access::selected)) != 0,
                       .range = description.range,
                       .position = description.position,
                       .set_size = description.set_size};
        // What is inside a row is reached through the row.
        stop.tab_stop = facts.focus == access::Focus::Tab &&
                        std::none_of(marks_.begin(), marks_.end(),
                                     [](const Mark& m) { return m.role == Role::ListItem; });
        // A radio button is one of the choices of the group it is in, a row one of its list's.
        if (!marks_.empty() &&
            ((description.role == Role::RadioButton && marks_.back().role == Role::Group) ||
             (description.role == Role::ListItem && marks_.back().role == Role::List)))
            stop.group = marks_.back().group;
        stops_.push_back(stop);
    }
    // This comes after the group's own stop is recorded. Were the mark pushed earlier, a row would
    // count as being inside itself and lose its tab stop. Depth and marks are kept without a tree
    // too, since the stops depend on them.
    if (opens_group) {
        if (depth_ == 0) region_top_ = item.min_y;
        ++depth_;
        marks_.push_back({description.role, ++groups_});
    }
    if (!building_ || open_.empty()) return;

    Open& parent = open_.back();
    // Copied before the new node is added: growing the vector may move the parent node. The parent
    // is kept as an index for the same reason.
    const NodeId parent_id = tree_.nodes[parent.index].id;
    // Counted per role, so a button added before a text does not change the text's derived
    // identity, while another text before it does.
    const std::uint32_t ordinal = parent.of_role[static_cast<std::size_t>(description.role)]++;
    Node& node = tree_.nodes.emplace_back();
    // An identity given by the caller wins over the toolkit's, and a derived one is the last
    // resort.
    node.id = item.id != 0     ? item.id
              : item.item != 0 ? NodeId{item.item}
                               : derived_id(parent_id, ordinal, description.role);
    node.parent = parent.index;
    node.role = description.role;
    node.name = description.name;
    node.value = description.value;
    node.description = description.description;
    node.states = description.states;
    if (item.disabled) node.states |= access::disabled;
    if (takes_focus) node.states |= access::focusable;
    if (item.item != 0 && g.NavId == item.item) node.states |= access::focused;
    node.actions = facts.actions;
    // Makes the bounds relative to the window, like the root's: with the viewport at (100, 50), an
    // item at (110, 70) is told at (10, 20).
    const ImVec2 origin = ImGui::GetMainViewport()->Pos;
    node.bounds = {item.min_x - origin.x, item.min_y - origin.y, item.max_x - item.min_x,
                   item.max_y - item.min_y};
    node.has_range = description.range.has_value();
    if (description.range) node.range = *description.range;
    node.position = description.position;
    node.set_size = description.set_size;
    if (opens_group) open_.push_back({static_cast<std::uint32_t>(tree_.nodes.size() - 1), {}});
}

// Must be paired with an add() that opened a group. The root is not closed here, hence the test
// for more than one open node.
void AccessFrame::close_group() {
    if (depth_ > 0) --depth_;
    if (!marks_.empty()) marks_.pop_back();
    if (!building_ || open_.size() <= 1) return;
    // A group opened before its extent was known (a row of choices) takes its children's. All
    // nodes after it are its own: it is the innermost one open.
    const std::uint32_t at = open_.back().index;
    open_.pop_back();
    access::Bounds& group = tree_.nodes[at].bounds;
    if (group.width != 0 || group.height != 0) return;
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    bool any = false;
    // Groups inside this one have closed already, so their bounds are final. The first node sets
    // the extent, as starting from 0 would stretch it to the window's corner. Children at x 10,
    // width 20, and x 40, width 30, give x 10, width 60.
    for (std::size_t i = at + 1; i < tree_.nodes.size(); ++i) {
        const access::Bounds& b = tree_.nodes[i].bounds;
        min_x = any ? std::min(min_x, b.x) : b.x;
        min_y = any ? std::min(min_y, b.y) : b.y;
        max_x = any ? std::max(max_x, b.x + b.width) : b.x + b.width;
        max_y = any ? std::max(max_y, b.y + b.height) : b.y + b.height;
        any = true;
    }
    if (any) group = {min_x, min_y, max_x - min_x, max_y - min_y};
}

void AccessFrame::describe_item(std::uint32_t item, std::string_view description) {
    if (!building_ || item == 0) return;
    // The item was described a moment ago: the search ends near the back.
    for (auto node = tree_.nodes.rbegin(); node != tree_.nodes.rend(); ++node) {
        if (node->id != item) continue;
        // A tip that repeats the name is left out, so that a reader does not say it twice.
        if (node->name != description) node->description = description;
        return;
    }
}

std::optional<RowRequest> AccessFrame::take_row_request() {
    // Handed over once. A row nobody takes is forgotten in the next begin().
    return std::exchange(keyboard_.row, std::nullopt);
}

std::optional<double> AccessFrame::take_value(std::uint32_t item) {
    // The oldest value for the item comes first, so one from the keyboard precedes a client's.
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
    // Relies on nodes being stored in the order they were opened: a top-level node is followed by
    // all its descendants, up to the next top-level node. With 9 nodes and top-level ones at 1, 4
    // and 7, the blocks are [1, 4), [4, 7) and [7, 9).
    for (std::uint32_t i = 1; i < tree_.nodes.size(); ++i)
        if (tree_.nodes[i].parent == 0) starts.emplace_back(tree_.nodes[i].bounds.y, i);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks;  // [first, end)
    for (std::size_t b = 0; b < starts.size(); ++b) {
        const std::uint32_t end = b + 1 < starts.size()
                                      ? starts[b + 1].second
                                      : static_cast<std::uint32_t>(tree_.nodes.size());
        blocks.emplace_back(starts[b].second, end);
    }
    // Stable, so regions with the same top stay in the order they were drawn.
    std::stable_sort(blocks.begin(), blocks.end(), [&](const auto& a, const auto& b) {
        return tree_.nodes[a.first].bounds.y < tree_.nodes[b.first].bounds.y;
    });
    scratch_.nodes.clear();
    scratch_.nodes.push_back(std::move(tree_.nodes[0]));
    for (const auto& [first, end] : blocks) {
        // May wrap below zero, which unsigned addition undoes. If block [4, 7) comes first, the
        // shift is 1 - 4, and a parent of 4 becomes 1. A parent of 0 is the root, which does not
        // move.
        const std::uint32_t shift = static_cast<std::uint32_t>(scratch_.nodes.size()) - first;
        for (std::uint32_t i = first; i < end; ++i) {
            Node& moved = scratch_.nodes.emplace_back(std::move(tree_.nodes[i]));
            if (moved.parent != 0) moved.parent += shift;
        }
    }
    std::swap(tree_.nodes, scratch_.nodes);
}

void AccessFrame::end(access::Exchange& exchange, std::string_view language_tag, double now,
                      std::optional<std::string> announcement) {
    // Stops go region by region from the top; within a region the stable sort keeps the drawing
    // order. This and the swap happen without a client too, for the keyboard.
    std::stable_sort(stops_.begin(), stops_.end(), [](const FocusStop& a, const FocusStop& b) {
        return a.region_top < b.region_top;
    });
    std::swap(stops_, last_stops_);
    values_.clear();
    if (!building_) return;
    // Read at the end: a language picked in this frame has named everything drawn after it.
    tree_.language = language_tag;
    order_regions();
    // Must come before publish(): until then the exchange still holds the previous tree to compare
    // with.
    changes_.raise(exchange.tree(), tree_, now, exchange);
    if (announcement) {
        exchange.raise({.kind = Event::Kind::Announcement, .text = std::move(*announcement)});
    }
    exchange.publish(tree_);
}

// The widgets' side.

void install_access_frame(AccessFrame* frame) {
    // The frame must outlive its installation; install null before it is destroyed.
    installed = frame;
}

bool building_tree() {
    return installed != nullptr && installed->building();
}

bool describing() {
    // False does not mean that nothing is recorded: an installed frame still takes focus stops
    // from controls and groups.
    return building_tree() || current_probe() != nullptr;
}

namespace {

bool skipped() {
    // A window that skips its items submits none, so the toolkit's last item would be some earlier
    // one.
    return ImGui::GetCurrentWindowRead() == nullptr || ImGui::GetCurrentWindowRead()->SkipItems;
}

// The probe's record of what describes itself: its role's kind, its name and its value.
void probe(const Description& description, const AccessFrame::Item& item) {
    UiProbe* probe = current_probe();
    if (probe == nullptr) return;
    probe->items.push_back(ProbedItem{
        .kind = std::string(access::role_facts(description.role).kind),
        .label = std::string(description.name),
        .value = std::string(description.value),
        .min = {item.min_x, item.min_y},
        .max = {item.max_x, item.max_y},
        .enabled = !item.disabled,
        .selected = (description.states & (access::checked | access::selected)) != 0,
        .colour = description.colour,
    });
}

}  // namespace

void describe_last_item(const Description& description) {
    if (skipped()) return;
    // Call this straight after the item is submitted, as the next item overwrites this data.
    const ImGuiLastItemData& last = GImGui->LastItemData;
    const AccessFrame::Item item{.item = last.ID,
                                 .min_x = last.Rect.Min.x,
                                 .min_y = last.Rect.Min.y,
                                 .max_x = last.Rect.Max.x,
                                 .max_y = last.Rect.Max.y,
                                 .disabled = (last.InFlags & ImGuiItemFlags_Disabled) != 0};
    probe(description, item);
    if (installed != nullptr) installed->add(description, item, false);
}

void describe_tooltip(std::string_view tip) {
    if (!building_tree()) return;
    installed->describe_item(GImGui->LastItemData.ID, tip);
}

void describe_area(const Description& description, ImVec2 min, ImVec2 max) {
    if (skipped()) return;
    const AccessFrame::Item item{.min_x = min.x, .min_y = min.y, .max_x = max.x, .max_y = max.y};
    probe(description, item);
    // An area has no toolkit item and so can be no focus stop; without a tree there is nothing to
    // add.
    if (building_tree()) installed->add(description, item, false);
}

void open_group(const Description& description, ImVec2 min, ImVec2 max, ImGuiID item,
                access::NodeId id) {
    const AccessFrame::Item group{
        .item = item,
        .id = id,
        .min_x = min.x,
        .min_y = min.y,
        .max_x = max.x,
        .max_y = max.y,
        .disabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0};
    // A group that is a control of its own is drawn as one; the others only hold what is drawn.
    if (item != 0 && !skipped()) probe(description, group);
    // Done even where the window skips its items: close_group() does not check for that, and would
    // otherwise close the group around this one.
    if (installed != nullptr) installed->add(description, group, true);
}

void close_group() {
    if (installed != nullptr) installed->close_group();
}

std::optional<RowRequest> requested_row() {
    if (installed == nullptr) return std::nullopt;
    return installed->take_row_request();
}

std::optional<double> requested_value(ImGuiID item) {
    if (installed == nullptr) return std::nullopt;
    return installed->take_value(item);
}

}  // namespace vantrell::ui
