#include "app/access_changes.hpp"

#include <algorithm>

namespace vantrell::ui {
namespace {

using access::Event;
using access::Node;
using access::NodeId;
using access::Role;

// A reader hears of the progress at most this often; the end of the batch is announced instead
// of the bar's last values.
constexpr double progress_interval = 3.0;

// Clearing keeps the vector's capacity, so later frames of a similar size need no new allocation.
void index_of(const access::Tree& tree, std::vector<std::pair<NodeId, std::uint32_t>>& index) {
    index.clear();
    for (std::uint32_t i = 0; i < tree.nodes.size(); ++i)
        index.emplace_back(tree.nodes[i].id, i);
    std::sort(index.begin(), index.end());
}

// Position 0 is the smallest possible, so the search lands on the first entry with this id, or on
// a larger id when there is none. The pointer is into the tree's nodes.
const Node* look_up(const access::Tree& tree,
                    const std::vector<std::pair<NodeId, std::uint32_t>>& index, NodeId id) {
    const auto found = std::lower_bound(index.begin(), index.end(), std::pair{id, 0u});
    if (found == index.end() || found->first != id) return nullptr;
    return &tree.nodes[found->second];
}

}  // namespace

void ChangeReport::raise(const access::Tree& before, const access::Tree& after, double now,
                         access::Exchange& exchange) {
    if (before.nodes.empty()) {
        // The client reads the first tree whole; the progress is new from here.
        last_progress_time_ = now;
        return;
    }
    index_of(before, before_index_);
    index_of(after, after_index_);

    // While a batch runs its progress is told at a reader's pace, by the bar; the labels counting
    // it (the Convert button's "Converting… N left") change with every result, and a reader
    // speaks each new name of the focus. They are told again once the bar has gone, or when
    // the language changes.
    const bool paced = before.language == after.language &&
                       std::any_of(after.nodes.begin(), after.nodes.end(),
                                   [](const Node& node) { return node.role == Role::ProgressBar; });

    NodeId focus_before = 0;
    for (const Node& node : before.nodes)
        if (node.has(access::focused)) focus_before = node.id;
    NodeId focus_after = 0;

    for (const Node& node : after.nodes) {
        if (node.has(access::focused)) focus_after = node.id;
        const Node* old = look_up(before, before_index_, node.id);
        if (old == nullptr) {
            const NodeId parent =
                node.parent != access::no_parent ? after.nodes[node.parent].id : 0;
            if (parent != 0 && look_up(before, before_index_, parent) != nullptr)
                exchange.raise(
                    {.kind = Event::Kind::ChildAdded, .node = node.id, .parent = parent});
            if (node.role == Role::ProgressBar) {
                last_progress_time_ = now;
                last_progress_value_ = node.range.value;
            }
            continue;
        }
        if (old->name != node.name && !paced)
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
        if (look_up(after, after_index_, node.id) != nullptr) continue;
        const NodeId parent = node.parent != access::no_parent ? before.nodes[node.parent].id : 0;
        if (parent != 0 && look_up(after, after_index_, parent) != nullptr)
            exchange.raise({.kind = Event::Kind::ChildRemoved, .node = node.id, .parent = parent});
    }
    if (focus_after != 0 && focus_after != focus_before)
        exchange.raise({.kind = Event::Kind::FocusMoved, .node = focus_after});
}

}  // namespace vantrell::ui
