#include "convert/decode_input.hpp"

#include <algorithm>
#include <array>

#include "base/ascii_case.hpp"
#include "convert/codecs/format_table.hpp"
#include "platform/files.hpp"

namespace vantrell {

namespace {

bool goes_to_library_first(const std::optional<std::string>& ext) {
    return ext && library_first(*ext);
}

}  // namespace

bool sniff_signature(const std::filesystem::path& path, CodecFamily family) {
    auto file = platform::InputFile::open(path);
    if (!file) return false;
    std::array<std::byte, 12> bytes{};
    // One read request, as the file gives it: a short read is judged on what arrived.
    auto got = file->read(bytes);
    if (!got) return false;
    return container_signature_holds(family, std::span(bytes).first(*got));
}

DecodeResult decode_input(const std::filesystem::path& path, SystemDecoder system) {
    const auto ext = lowercase_extension(path);

    if (goes_to_library_first(ext)) {
        auto library = decode_with_library(path);
        if (library) return std::move(*library);
        LibraryFailure& refused = library.error();
        // A decoder that failed on the data would fail again; one that only ran out of budget
        // may read the picture under the system's limits.
        const auto failed_decoder = refused.reason.over_budget ? std::nullopt : refused.decoder;
        auto fallback = system(path, failed_decoder);
        if (fallback) return std::move(*fallback);
        // The library's account of the file is the one the user sees on this path.
        return std::unexpected(Message{std::move(refused.reason.text)});
    }

    auto decoded = system(path, std::nullopt);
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
