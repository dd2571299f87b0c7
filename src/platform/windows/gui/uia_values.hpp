#pragma once

#include <string_view>

#include "platform/windows/gui/uia_shared.hpp"

namespace vantrell::platform::windows {

// What the fragments answer with, in UI Automation's terms.
BSTR bstr(std::string_view utf8);
int control_type(const access::Node& node);
bool choice_group(const Snapshot& tree, std::uint32_t at);
bool has_pattern(const access::Node& node, PATTERNID pattern);
const IID& pattern_iid(PATTERNID pattern);
VARIANT variant_bool(bool value);
VARIANT variant_int(int value);
VARIANT variant_double(double value);
VARIANT variant_text(std::string_view text);
SAFEARRAY* runtime_id(access::NodeId id);

}  // namespace vantrell::platform::windows
