/*
 * Turns a node's facts into the types UI Automation takes: control types, pattern support,
 * variants, strings and runtime identities. Role questions are answered from tables, the control
 * types expanded from the shared role list and the patterns matched against each role's bits. The
 * functions keep no state and take no lock. Strings and arrays are newly allocated, and whoever
 * receives them has to free them.
 */
#include "platform/windows/gui/uia_values.hpp"

#include <cmath>
#include <cstddef>
#include <cwchar>
#include <iterator>

namespace vantrell::platform::windows {

// The length is passed explicitly, so embedded nulls survive and empty text gives an empty string,
// not a null one. Null means the allocation failed.
BSTR bstr(std::string_view utf8) {
    const std::wstring wide = utf8_to_utf16(utf8);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

int control_type(const Node& node) {
    static constexpr int types[] = {
#define VANTRELL_UIA_CONTROL(variant, kind, atk_role, atk_interfaces, control, ...) uia::control,
        VANTRELL_ACCESS_ROLES(VANTRELL_UIA_CONTROL)
#undef VANTRELL_UIA_CONTROL
    };
    // Catches a differing count only; the list must also keep the order of the Role values, which
    // index the table.
    static_assert(std::size(types) == access::role_count);
    return types[static_cast<std::size_t>(node.role)];
}

// A group of radio buttons and nothing else: a choice of one, as the format's.
bool choice_group(const Snapshot& tree, std::uint32_t at) {
    // A group without children is no choice. The index must be below the node count, so a failed
    // find must not be passed in.
    if (tree.nodes[at].role != Role::Group || tree.first_child[at] == none) return false;
    for (std::uint32_t child = tree.first_child[at]; child != none; child = tree.next[child])
        if (tree.nodes[child].role != Role::RadioButton) return false;
    return true;
}

namespace {

// Each pattern: its number, its bit in the roles' rows and its interface.
struct PatternRow {
    PATTERNID pattern;
    access::Pattern bit;
    const IID& iid;
};
constexpr PatternRow pattern_rows[] = {
    {uia::invoke_pattern, access::Invoke, uia::invoke_iid},
    {uia::toggle_pattern, access::Toggle, uia::toggle_iid},
    {uia::selection_pattern, access::Selection, uia::selection_iid},
    {uia::selection_item_pattern, access::SelectionItem, uia::selection_item_iid},
    {uia::expand_collapse_pattern, access::ExpandCollapse, uia::expand_collapse_iid},
    {uia::value_pattern, access::Value, uia::value_iid},
    {uia::range_value_pattern, access::RangeValue, uia::range_value_iid},
    {uia::scroll_item_pattern, access::ScrollItem, uia::scroll_item_iid},
};

const PatternRow* pattern_row(PATTERNID pattern) {
    for (const PatternRow& row : pattern_rows)
        if (row.pattern == pattern) return &row;
    // Null for a pattern without a row, which the callers turn into false or IID_NULL.
    return nullptr;
}

}  // namespace

bool has_pattern(const Node& node, PATTERNID pattern) {
    const PatternRow* row = pattern_row(pattern);
    return row != nullptr && (access::role_facts(node.role).patterns & row->bit) != 0;
}

bool has_item_status(const Node& node) {
    const access::RoleFacts& facts = access::role_facts(node.role);
    return facts.value == access::ValueRead::Text &&
           (facts.patterns & (access::Value | access::RangeValue)) == 0;
}

const IID& pattern_iid(PATTERNID pattern) {
    const PatternRow* row = pattern_row(pattern);
    return row != nullptr ? row->iid : IID_NULL;
}

VARIANT variant_bool(bool value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    // VARIANT_TRUE is -1, so a plain 1 would not do.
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

RuntimeId runtime_id_parts(NodeId id) {
    // The low half goes first: 0x0000000200000005 gives 5, then 2. Both halves are kept, so
    // different nodes never share an identity.
    return {uia::append_runtime_id, static_cast<int>(id & 0xFFFFFFFFu), static_cast<int>(id >> 32)};
}

// Null when the array cannot be created.
SAFEARRAY* runtime_id(NodeId id) {
    const RuntimeId parts = runtime_id_parts(id);
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(parts.size()));
    if (array == nullptr) return nullptr;
    for (LONG i = 0; i < static_cast<LONG>(parts.size()); ++i) {
        LONG part = parts[static_cast<std::size_t>(i)];
        SafeArrayPutElement(array, &i, &part);
    }
    return array;
}

}  // namespace vantrell::platform::windows
