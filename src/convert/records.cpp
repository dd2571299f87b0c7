#include "convert/records.hpp"

#include <algorithm>

#include "base/utf8.hpp"

#include "platform/text.hpp"

namespace vantrell {

std::string_view extension(OutputFormat format) {
    switch (format) {
        case OutputFormat::Jpg:
            return "jpg";
        case OutputFormat::Png:
            return "png";
        case OutputFormat::Webp:
            return "webp";
    }
    return "jpg";
}

std::optional<std::uint32_t> ConvertOptions::shrink_limit() const {
    if (resize && max_edge != 0) return max_edge;
    return std::nullopt;
}

std::string failure_text(const ConvertFailure& failure) {
    struct Text {
        std::string operator()(const NeedsExtension& needs) const {
            switch (needs.family) {
                case CodecFamily::Heif:
                    return "heif";
                case CodecFamily::Avif:
                    return "avif";
                case CodecFamily::Jxl:
                    return "jxl";
            }
            return "heif";
        }
        std::string operator()(const Message& message) const { return message.text; }
        std::string operator()(Panicked) const { return std::string(panicked_text); }
        std::string operator()(NotStarted) const { return std::string(not_started_text); }
    };
    return std::visit(Text{}, failure);
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<std::string> path_extension(const std::filesystem::path& path, bool lower) {
    const std::filesystem::path name = path.filename();
    // Look for the dot in the system's own units: the name as a whole need not be Unicode, and
    // Windows cannot narrow it to char without a code page.
    const auto& units = name.native();
    // A path ending in a root or in ".." has no final name.
    if (units.empty() || name == "..") return std::nullopt;
    const auto dot = units.rfind(std::filesystem::path::value_type{'.'});
    if (dot == units.npos || dot == 0) return std::nullopt;
    std::string ext =
        platform::path_to_utf8(std::filesystem::path(units.substr(dot + 1))).value_or("");
    return lower ? ascii_lower(ext) : ext;
}

}  // namespace vantrell
