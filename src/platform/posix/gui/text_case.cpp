#include "platform/gui/text_case.hpp"

#include <glib.h>

#include <memory>

#include "base/utf8.hpp"

namespace vantrell::platform {

std::string uppercase(std::string_view utf8) {
    // GLib wants well-formed input: anything else would come back unchanged or cut short.
    const std::string text = utf8_lossy(utf8);
    // The process stays in the C locale, so no Turkish or Lithuanian special casing applies.
    const std::unique_ptr<gchar, decltype(&g_free)> upper(
        g_utf8_strup(text.data(), static_cast<gssize>(text.size())), &g_free);
    return upper ? std::string(upper.get()) : std::string();
}

}  // namespace vantrell::platform
