// On Windows the system decoder is the Windows Imaging Component itself.
#include "convert/system_decoder.hpp"
#include "convert/codecs/decoders.hpp"
#include "platform/windows/imaging_component.hpp"

namespace vantrell {

// The component has its own decoders, so the image library's failure is no reason to skip it.
SystemDecodeResult decode_with_wic(const std::filesystem::path& path,
                                   std::optional<ImageFormat> /*failed_in_library*/) {
    auto picture = platform::windows::decode_with_imaging_component(path, decoder_memory_budget);
    if (!picture)
        return std::unexpected(
            WicFailure{std::move(picture.error().text), picture.error().codec_missing});
    return DecodedImage{picture->width, picture->height, PixelLayout::Rgba8,
                        PixelBuffer::adopt(std::move(picture->rgba)),
                        described_by_profile(picture->icc_profile)};
}

}  // namespace vantrell
