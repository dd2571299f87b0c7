#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace vantrell::access {

// What a node can be asked to do, as bits (the same names as the requests).
enum Action : std::uint32_t {
    press = 1u << 0,
    toggle = 1u << 1,
    select = 1u << 2,
    set_value = 1u << 3,
    focus = 1u << 4,
};

// UI Automation's control patterns a role offers, as bits: named here so that this header needs
// none of the system's.
enum Pattern : std::uint32_t {
    Invoke = 1u << 0,
    Toggle = 1u << 1,
    Selection = 1u << 2,  // a choice among its children
    SelectionItem = 1u << 3,
    ExpandCollapse = 1u << 4,
    Value = 1u << 5,  // its value as text
    RangeValue = 1u << 6,
    ScrollItem = 1u << 7,
};

// How a role takes the keyboard's focus.
enum class Focus : std::uint8_t {
    None,
    Arrows,  // from the arrows of what it is in, not by Tab: a menu's entries
    Tab,     // a stop of Tab's (a group of choices and a list count once, by one member)
};

// What pressing it does: Enter, Space, or a client's press, toggle or select.
enum class Press : std::uint8_t {
    None,
    Activates,  // the toolkit activates it, as Space does
    Focuses,    // it takes the focus: a row is chosen by being the list's current one
};

// How its value is read.
enum class ValueRead : std::uint8_t {
    None,
    Text,   // its value's text is said (a combo box's choice, a row's state, the progress)
    Range,  // a number in a range, read through the system's value interface alone
};

// Every role, one row each, in the order of `Role`:
// - the variant;
// - its kind: its short name, the one the test probe records it by;
// - its ATK role, and the ATK interfaces it implements besides those every node or its actions
//   give (the AT-SPI adapter's own names, expanded only in its files);
// - its UI Automation control type (the adapter's own name, expanded only in its files) and the
//   patterns it offers;
// - its actions, how it takes the focus, what pressing it does and how its value is read.
// A role is this row: the tree, the keyboard and both adapters read everything else from it.
// What depends on where a node stands (a radio button in a group of choices is one of the
// group's, what is inside a row is reached through the row) is decided where that is known.
// clang-format off
#define VANTRELL_ACCESS_ROLES(row)                                                                 \
    row(Window,      "window",    ATK_ROLE_FRAME,        0,              window_control,           \
        0,                              0,                   None,   None,      None)              \
    /* A region of the window, a card, a group of choices. */                                      \
    row(Group,       "group",     ATK_ROLE_PANEL,        0,              group_control,            \
        0,                              0,                   None,   None,      None)              \
    row(Button,      "button",    ATK_ROLE_PUSH_BUTTON,  0,              button_control,           \
        Invoke,                         press | focus,       Tab,    Activates, None)              \
    row(CheckBox,    "checkbox",  ATK_ROLE_CHECK_BOX,    0,              check_box_control,        \
        Toggle,                         toggle | focus,      Tab,    Activates, None)              \
    /* Its label may be a folder's path, worth spelling out. */                                    \
    row(RadioButton, "radio",     ATK_ROLE_RADIO_BUTTON, with_text,      radio_button_control,     \
        SelectionItem,                  select | focus,      Tab,    Activates, None)              \
    row(Slider,      "slider",    ATK_ROLE_SLIDER,       with_value,     slider_control,           \
        RangeValue,                     set_value | focus,   Tab,    None,      Range)             \
    /* A spin button: a number that can be typed or stepped. */                                    \
    row(NumberField, "number",    ATK_ROLE_SPIN_BUTTON,  with_value,     spinner_control,          \
        Value | RangeValue,             set_value | focus,   Tab,    None,      Range)             \
    /* Static text, whose characters and words a reader can step through. */                       \
    row(Text,        "text",      ATK_ROLE_LABEL,        with_text,      text_control,             \
        0,                              0,                   None,   None,      None)              \
    row(List,        "list",      ATK_ROLE_LIST,         0,              list_control,             \
        Selection,                      0,                   None,   None,      None)              \
    row(ListItem,    "row",       ATK_ROLE_LIST_ITEM,    0,              list_item_control,        \
        SelectionItem | ScrollItem,     select | focus,      Tab,    Focuses,   Text)              \
    row(ProgressBar, "progress",  ATK_ROLE_PROGRESS_BAR, with_value,     progress_bar_control,     \
        RangeValue,                     0,                   None,   None,      Text)              \
    row(ComboBox,    "combo",     ATK_ROLE_COMBO_BOX,    with_selection, combo_box_control,        \
        Selection | ExpandCollapse | Value, press | focus,   Tab,    Activates, Text)              \
    /* An entry of a combo box's open list. */                                                     \
    row(MenuItem,    "menu item", ATK_ROLE_MENU_ITEM,    0,              list_item_control,        \
        SelectionItem,                  select | focus,      Arrows, Activates, None)              \
    row(Link,        "link",      ATK_ROLE_LINK,         0,              hyperlink_control,        \
        Invoke,                         press | focus,       Tab,    Activates, None)
// clang-format on

enum class Role : std::uint8_t {
#define VANTRELL_ROLE_VARIANT(variant, ...) variant,
    VANTRELL_ACCESS_ROLES(VANTRELL_ROLE_VARIANT)
#undef VANTRELL_ROLE_VARIANT
};

// The platform-neutral part of a role's row.
struct RoleFacts {
    Role role;
    std::string_view kind;
    std::uint32_t patterns;
    std::uint32_t actions;
    Focus focus;
    Press press;
    ValueRead value;
};

namespace role_rows_detail {
inline constexpr RoleFacts rows[] = {
#define VANTRELL_ROLE_FACTS(variant, kind, atk_role, atk_interfaces, uia_control, patterns, \
                            actions, focus, press, value)                                   \
    {Role::variant, kind, patterns, actions, Focus::focus, Press::press, ValueRead::value},
    VANTRELL_ACCESS_ROLES(VANTRELL_ROLE_FACTS)
#undef VANTRELL_ROLE_FACTS
};
}  // namespace role_rows_detail

inline constexpr std::size_t role_count = std::size(role_rows_detail::rows);

constexpr const RoleFacts& role_facts(Role role) {
    return role_rows_detail::rows[static_cast<std::size_t>(role)];
}

// A row whose facts contradict each other fails to compile.
constexpr bool rows_agree() {
    for (std::size_t i = 0; i < role_count; ++i) {
        const RoleFacts& row = role_rows_detail::rows[i];
        // The rows are looked up by position.
        if (static_cast<std::size_t>(row.role) != i) return false;
        // What takes the focus can be asked to take it, and the other way round.
        if ((row.focus != Focus::None) != ((row.actions & focus) != 0)) return false;
        // What a press reaches has the focus to be pressed from.
        if (row.press != Press::None && row.focus == Focus::None) return false;
        // A value read as a range is a range's, and one a client can set.
        if (row.value == ValueRead::Range &&
            ((row.patterns & RangeValue) == 0 || (row.actions & set_value) == 0))
            return false;
        // The probe finds controls by their kind: no two roles share one.
        for (std::size_t j = 0; j < i; ++j)
            if (role_rows_detail::rows[j].kind == row.kind) return false;
    }
    return true;
}
static_assert(rows_agree());

}  // namespace vantrell::access
