/*
 * Picks the codec for a format with a switch and passes source and budget on unchanged. The
 * codec's result, picture or failure, goes back to the caller as it came.
 */
#include "convert/codecs/decoders.hpp"

namespace vantrell {

LibraryDecodeResult decode_image(ImageFormat format, ByteSource& source,
                                 std::size_t memory_budget) {
    switch (format) {
        case ImageFormat::Png:
            return decode_png(source, memory_budget);
        case ImageFormat::Jpeg:
            return decode_jpeg(source, memory_budget);
        case ImageFormat::Gif:
            return decode_gif(source, memory_budget);
        case ImageFormat::Webp:
            return decode_webp(source, memory_budget);
        case ImageFormat::Tiff:
            return decode_tiff(source, memory_budget);
        case ImageFormat::Bmp:
            return decode_bmp(source, memory_budget);
        // Formats without a case, such as Dds or Qoi, leave the switch here and get the error
        // below.
        default:
            break;
    }
    return std::unexpected("The image format " + std::string(format_name(format)) +
                           " is not supported");
}

}  // namespace vantrell
