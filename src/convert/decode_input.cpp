#include "convert/decode_input.hpp"

#include <algorithm>
#include <array>

#include "platform/files.hpp"

namespace vantrell {

namespace {

bool goes_to_library_first(const std::optional<std::string>& ext) {
    return ext && std::find(library_extensions.begin(), library_extensions.end(), *ext) !=
                      library_extensions.end();
}

bool family_signature_holds(CodecFamily family, std::span<const std::byte> bytes) {
    const auto at = [&](std::size_t i) { return std::to_integer<unsigned>(bytes[i]); };
    switch (family) {
        case CodecFamily::Heif:
        case CodecFamily::Avif:
            return bytes.size() >= 8 && at(4) == 'f' && at(5) == 't' && at(6) == 'y' &&
                   at(7) == 'p';
        case CodecFamily::Jxl: {
            if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0x0A) return true;
            static constexpr unsigned container[] = {0x00, 0x00, 0x00, 0x0C,
                                                     0x4A, 0x58, 0x4C, 0x20};
            if (bytes.size() < 8) return false;
            for (std::size_t i = 0; i < 8; ++i)
                if (at(i) != container[i]) return false;
            return true;
        }
    }
    return false;
}

}  // namespace

bool sniff_signature(const std::filesystem::path& path, CodecFamily family) {
    auto file = platform::InputFile::open(path);
    if (!file) return false;
    std::array<std::byte, 12> bytes{};
    // One read request, as the file gives it: a short read is judged on what arrived.
    auto got = file->read(bytes);
    if (!got) return false;
    return family_signature_holds(family, std::span(bytes).first(*got));
}

DecodeResult decode_input(const std::filesystem::path& path, SystemDecoder system) {
    const auto ext = lowercase_extension(path);

    if (goes_to_library_first(ext)) {
        auto library = decode_with_library(path);
        if (library) return std::move(*library);
        auto fallback = system(path);
        if (fallback) return std::move(*fallback);
        // The library's account of the file is the one the user sees on this path.
        return std::unexpected(Message{std::move(library.error())});
    }

    auto decoded = system(path);
    if (decoded) return std::move(*decoded);
    WicFailure& failure = decoded.error();
    if (!failure.codec_missing) return std::unexpected(Message{std::move(failure.text)});
    const auto family = ext ? codec_family_for_extension(*ext) : std::nullopt;
    if (!family) return std::unexpected(Message{std::move(failure.text)});
    // A missing codec and an unreadable file look alike to the system decoder: the file's
    // leading bytes tell them apart.
    if (sniff_signature(path, *family)) return std::unexpected(NeedsExtension{*family});
    return std::unexpected(Message{"Not a valid " + ascii_upper(*ext) + " file"});
}

}  // namespace vantrell
