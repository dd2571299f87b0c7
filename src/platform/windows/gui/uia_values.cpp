#include "platform/windows/gui/uia_values.hpp"

#include <cmath>
#include <cwchar>

namespace vantrell::platform::windows {

using access::Event;
using access::Node;
using access::NodeId;
using access::Request;
using access::Role;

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

}  // namespace vantrell::platform::windows
