#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vantrell::platform::windows {

// The pattern list of one entry of the open-file dialog's type box: "*.heic;*.heif" for the
// extensions in the given order, "*" (every file) for none.
std::wstring file_type_spec(std::span<const std::string_view> extensions);

}  // namespace vantrell::platform::windows
