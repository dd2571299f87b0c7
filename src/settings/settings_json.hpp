#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.hpp"

namespace vantrell {

// The record read from the settings file's bytes; none when anything in them is wrong, since
// one bad field costs all fields. Unknown keys are skipped; absent keys keep their defaults.
std::optional<Settings> settings_from_json(std::string_view bytes);

// The file's text: one field per line in record order, no line break after the closing brace.
// None when `out_dir` is not valid Unicode and so cannot be written as JSON text.
std::optional<std::string> settings_to_json(const Settings& settings);

}  // namespace vantrell
