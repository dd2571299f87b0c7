#include "convert/records.hpp"

#include <algorithm>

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

std::optional<CodecFamily> codec_family_for_extension(std::string_view ext) {
    if (ext == "heic" || ext == "heif" || ext == "hif") return CodecFamily::Heif;
    if (ext == "avif") return CodecFamily::Avif;
    if (ext == "jxl") return CodecFamily::Jxl;
    return std::nullopt;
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

std::size_t utf8_sequence_length(std::string_view bytes) {
    if (bytes.empty()) return 0;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[k]);
        if ((next & 0xC0) != 0x80) return 0;
        c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, encoded surrogates and values past U+10FFFF are not Unicode.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

bool is_valid_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t length = utf8_sequence_length(bytes);
        if (length == 0) return false;
        bytes.remove_prefix(length);
    }
    return true;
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
