#pragma once

#include <array>
#include <string_view>

#include "platform/windows/gui/uia_shared.hpp"

namespace vantrell::platform::windows {

// What the fragments answer with, in UI Automation's terms.
BSTR bstr(std::string_view utf8);
int control_type(const access::Node& node);
bool choice_group(const Snapshot& tree, std::uint32_t at);
bool has_pattern(const access::Node& node, PATTERNID pattern);
// A value read as text that no pattern carries is told as the item's status (a row's state).
bool has_item_status(const access::Node& node);
const IID& pattern_iid(PATTERNID pattern);
VARIANT variant_bool(bool value);
VARIANT variant_int(int value);
VARIANT variant_double(double value);
VARIANT variant_text(std::string_view text);
// The identity UI Automation compares elements by: ours, made from the node's.
using RuntimeId = std::array<int, 3>;
RuntimeId runtime_id_parts(access::NodeId id);
SAFEARRAY* runtime_id(access::NodeId id);

}  // namespace vantrell::platform::windows
