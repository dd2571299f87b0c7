#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/access_roles.hpp"

namespace vantrell::access {

// What the window shows, described for assistive technology: plain data, rebuilt each frame by
// the widgets that draw, read by the system's adapter (UI Automation, AT-SPI).

// States, as bits.
enum State : std::uint32_t {
    disabled = 1u << 0,
    checked = 1u << 1,   // check boxes and radio buttons
    selected = 1u << 2,  // a menu's current entry
    focused = 1u << 3,
    focusable = 1u << 4,
    expanded = 1u << 5,  // a combo box whose list is open
};

using NodeId = std::uint64_t;

// The identities of nodes: a control the toolkit knows keeps the toolkit's, which has 32 bits;
// what the window names itself has the top bit set, so that the two never meet; and what an
// adapter adds of its own (an announcement's status element) has the next bit set instead.
inline constexpr NodeId derived_identity = 1ull << 63;
inline constexpr NodeId adapter_identity = 1ull << 62;
constexpr bool is_toolkit_item(NodeId id) {
    return id <= UINT32_MAX;
}

// Window pixels: the client area's top left is 0, 0.
struct Bounds {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Bounds&) const = default;
};

struct Range {
    double value = 0, min = 0, max = 0, step = 1;
    bool operator==(const Range&) const = default;
};

inline constexpr std::uint32_t no_parent = UINT32_MAX;

struct Node {
    NodeId id = 0;                     // the same for the same control from frame to frame
    std::uint32_t parent = no_parent;  // index into Tree::nodes; a parent precedes its children
    Role role = Role::Text;
    std::string name;         // the text on screen, in the interface language
    std::string value;        // a number field's text, a combo box's choice, a row's state
    std::string description;  // what the control's tooltip says, when it says more than the name
    std::uint32_t states = 0;
    std::uint32_t actions = 0;
    Bounds bounds;
    bool has_range = false;  // sliders, number fields, the progress bar
    Range range;
    // For list items and menu entries: 1-based place among all of the list's entries and their
    // number, also those not described because they are scrolled out of view.
    std::uint32_t position = 0;
    std::uint32_t set_size = 0;

    bool has(State state) const { return (states & state) != 0; }
};

struct Tree {
    // In reading order, depth first; nodes[0] is the window.
    std::vector<Node> nodes;
    std::string language;  // BCP 47 tag of the interface language: "en", "zh-Hant"…

    const Node* find(NodeId id) const {
        for (const Node& node : nodes)
            if (node.id == id) return &node;
        return nullptr;
    }
};

// Something the adapter raises to the system after a frame.
struct Event {
    enum class Kind : std::uint8_t {
        FocusMoved,    // to `node`
        ValueChanged,  // value or range
        StatesChanged,
        NameChanged,   // the Convert button's label
        ChildAdded,    // `node` appeared under `parent`
        ChildRemoved,  // `node` left `parent`
        Announcement,  // `text`, to be read without moving the focus
    };
    enum class Politeness : std::uint8_t { Polite, Assertive };

    Kind kind;
    NodeId node = 0;
    NodeId parent = 0;
    std::string text = {};
    Politeness politeness = Politeness::Polite;
};

// What a client asks of a control; applied at the next frame as the user's own action is.
struct Request {
    enum class Kind : std::uint8_t { Press, Toggle, Select, SetValue, Focus, ScrollIntoView };
    Kind kind;
    NodeId node = 0;
    double value = 0;  // for SetValue
};

}  // namespace vantrell::access
