// On Windows the system decoder is the Windows Imaging Component itself.
#include "convert/system_decoder.hpp"

#include <cstddef>
#include <iterator>
#include <optional>

#include "convert/codecs/byte_source.hpp"
#include "convert/codecs/decode_support.hpp"
#include "convert/codecs/decoders.hpp"
#include "convert/codecs/jpeg_scans.hpp"
#include "convert/codecs/row_decoder.hpp"
#include "convert/picture_memory.hpp"
#include "platform/windows/imaging_component.hpp"

namespace vantrell {

namespace {

// The kind of each of the component's causes, in the order the platform lists them.
constexpr DecodeFailureKind kind_of_cause[] = {
    DecodeFailureKind::Unreadable, DecodeFailureKind::Corrupt,     DecodeFailureKind::CodecMissing,
    DecodeFailureKind::TooLarge,   DecodeFailureKind::OutOfMemory,
};
static_assert(std::size(kind_of_cause) ==
              static_cast<std::size_t>(platform::windows::ImagingCause::OutOfMemory) + 1);

// The component reads every scan of a JPEG, however many: it is held to the library's count
// first. A file that cannot be opened here is left for the component to report.
std::expected<void, DecodeFailure> check_scans(const std::filesystem::path& path) {
    auto file = platform::InputFile::open(path);
    if (!file) return {};
    ByteSource source(std::move(*file));
    return check_jpeg_scan_count(source);
}

}  // namespace

// The component has its own decoders, so the image library's failure is no reason to skip it.
SystemDecodeResult decode_with_wic(const std::filesystem::path& path,
                                   std::optional<ImageFormat> /*failed_in_library*/) {
    if (auto scans = check_scans(path); !scans) return std::unexpected(std::move(scans.error()));
    // The picture's share of the process's memory, taken before the component's copy exists.
    Reservation reserved;
    std::optional<DecodeFailure> refusal;
    const auto hold = [&](std::uint32_t width, std::uint32_t height,
                          std::uint64_t bytes) -> std::optional<platform::windows::ImagingFailure> {
        auto got = process_picture_memory().reserve(bytes);
        if (got) {
            reserved = std::move(*got);
            return std::nullopt;
        }
        refusal = memory_failure(got.error(), width, height, bytes);
        return platform::windows::ImagingFailure{platform::windows::ImagingCause::OutOfMemory,
                                                 refusal->text};
    };
    auto picture = platform::windows::decode_with_imaging_component(path, hold);
    if (!picture) {
        if (refusal) return std::unexpected(std::move(*refusal));
        return std::unexpected(
            DecodeFailure{kind_of_cause[static_cast<std::size_t>(picture.error().cause)],
                          std::move(picture.error().text)});
    }
    return DecodedImage{picture->width, picture->height, PixelLayout::Rgba8,
                        PixelBuffer::adopt(std::move(picture->rgba), std::move(reserved)),
                        described_by_profile(picture->icc_profile)};
}

// The Imaging Component hands a picture over whole.
std::unique_ptr<RowDecoder> system_row_decoder(ByteSource) {
    return nullptr;
}

}  // namespace vantrell
