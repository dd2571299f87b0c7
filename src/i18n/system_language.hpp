#pragma once

#include <string_view>

#include "i18n/language.hpp"

namespace vantrell {

// The interface language for a locale name such as "de-DE", "zh-Hant-TW" or "zh_TW": case and
// the choice of "-" or "_" do not matter. Anything unknown or malformed gives English.
Language language_from_locale_name(std::string_view locale_name);

// The language of the user's default locale; English when the system names none.
Language detect_system_language();

}  // namespace vantrell
