#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.hpp"

namespace vantrell {

// The record read field by field from the settings file's bytes, as a later version may have
// written them: a value this version cannot read (a format or language it does not know, a
// number past its field's range, another JSON type, a key given twice) gives that field its
// default and no other, except that updates read as off, never switched on by it. Unknown keys
// are skipped; absent keys keep their defaults. None when the bytes are not one JSON object.
std::optional<Settings> settings_from_json(std::string_view bytes);

// The file's text: one field per line in record order, no line break after the closing brace.
// None when `out_dir` is not valid Unicode and so cannot be written as JSON text.
std::optional<std::string> settings_to_json(const Settings& settings);

}  // namespace vantrell
