// The settings file's reader: whatever it accepts is written back to a text it reads the same.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "settings/settings_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto settings =
        vantrell::settings_from_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!settings) return 0;
    const auto text = vantrell::settings_to_json(*settings);
    if (!text || vantrell::settings_from_json(*text) != settings) {
        std::fprintf(stderr, "settings do not survive being written: %s\n",
                     text ? text->c_str() : "(not written)");
        std::abort();
    }
    return 0;
}
