#include <webp/encode.h>

#include <cstring>
#include <memory>
#include <new>

#include "convert/codecs/encoders.hpp"
#include "convert/decoded_image.hpp"

namespace vantrell {

namespace {

// Lossless preset 3 (method 3, quality 30), measured by bench/webp_effort.sh
// (bench/webp_effort.md): the lowest effort within 1.08 times the size of libwebp's default (1.005
// in all, 1.057 at worst) for 0.5-0.65 of its time; below quality 30 some photos grow 19-40%.
constexpr int lossless_preset = 3;

// Offsets in the file: RIFF header (12 bytes), "VP8L" chunk header (8), then the lossless
// stream, whose signature byte is followed by 14 bits width - 1, 14 bits height - 1 and the
// alpha-is-used bit: bit 4 of the fourth byte after the signature.
constexpr std::size_t chunk_tag_offset = 12;
constexpr std::size_t signature_offset = 20;
constexpr std::size_t alpha_byte_offset = 24;
constexpr std::uint8_t alpha_bit = 0x10;
constexpr std::uint8_t vp8l_signature = 0x2F;

struct WebpSink {
    BufferedWriter* out;
    std::size_t offset = 0;
    std::uint8_t head[alpha_byte_offset] = {};
};

// libwebp clears the alpha-is-used bit for opaque pictures; the files we write always carry
// it, so it is set on the way out.
int on_write(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
    auto& sink = *static_cast<WebpSink*>(picture->custom_ptr);
    const std::size_t start = sink.offset;
    sink.offset += size;
    for (std::size_t i = start; i < alpha_byte_offset && i < sink.offset; ++i)
        sink.head[i] = data[i - start];
    if (start <= alpha_byte_offset && alpha_byte_offset < sink.offset &&
        std::memcmp(sink.head + chunk_tag_offset, "VP8L", 4) == 0 &&
        sink.head[signature_offset] == vp8l_signature) {
        const std::size_t at = alpha_byte_offset - start;
        const auto patched = static_cast<std::byte>(data[at] | alpha_bit);
        const auto* bytes = reinterpret_cast<const std::byte*>(data);
        return sink.out->write(std::span(bytes, at)) && sink.out->write(std::span(&patched, 1)) &&
               sink.out->write(std::span(bytes + at + 1, size - at - 1));
    }
    return sink.out->write(std::as_bytes(std::span(data, size)));
}

std::string error_text(WebPEncodingError error) {
    switch (error) {
        case VP8_ENC_OK:
            return "WebP encoding failed";
        case VP8_ENC_ERROR_OUT_OF_MEMORY:
        case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
            return "WebP encoding failed: out of memory";
        case VP8_ENC_ERROR_NULL_PARAMETER:
        case VP8_ENC_ERROR_INVALID_CONFIGURATION:
            return "WebP encoding failed: invalid configuration";
        case VP8_ENC_ERROR_BAD_DIMENSION:
            return "WebP encoding failed: bad picture dimension (width and height must be 1 to " +
                   std::to_string(WEBP_MAX_DIMENSION) + " pixels)";
        case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
        case VP8_ENC_ERROR_PARTITION_OVERFLOW:
            return "WebP encoding failed: partition too big";
        case VP8_ENC_ERROR_BAD_WRITE:
            return "WebP encoding failed: error while writing";
        case VP8_ENC_ERROR_FILE_TOO_BIG:
            return "WebP encoding failed: file would be bigger than 4 GiB";
        case VP8_ENC_ERROR_USER_ABORT:
            return "WebP encoding failed: aborted";
        case VP8_ENC_ERROR_LAST:
            break;
    }
    return "WebP encoding failed";
}

std::unexpected<OutputFailure> refused(WebPEncodingError error) {
    const OutputFailureKind kind = error == VP8_ENC_ERROR_OUT_OF_MEMORY
                                       ? OutputFailureKind::OutOfMemory
                                       : OutputFailureKind::EncoderRefused;
    return std::unexpected(OutputFailure{kind, error_text(error)});
}

// The lossless encoder wants 0xAARRGGBB words.
void pack_argb(const std::uint8_t* rgba, std::uint32_t* argb, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t* p = rgba + std::size_t{x} * 4;
        argb[x] = std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 |
                  std::uint32_t{p[2]};
    }
}

}  // namespace

EncodeResult encode_webp(RowSource& rows, BufferedWriter& out) {
    const std::uint32_t width = rows.width();
    const std::uint32_t height = rows.height();
    // Checked before the full-size ARGB buffer is allocated.
    if (width < 1 || height < 1 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
        return refused(VP8_ENC_ERROR_BAD_DIMENSION);

    WebPConfig config;
    if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, lossless_preset))
        return refused(VP8_ENC_ERROR_INVALID_CONFIGURATION);
    // Keep colour under fully transparent pixels: the output is lossless in all four channels.
    config.exact = 1;

    // The encoder reads whole-picture ARGB; converting straight into it is the only full-size
    // copy. Our own buffer rather than WebPPictureAlloc: it comes with cheap first touch.
    auto argb = PixelBuffer::allocate(std::size_t{width} * height * 4);
    std::unique_ptr<std::uint8_t[]> scratch;
    if (!rows.passthrough()) scratch.reset(new (std::nothrow) std::uint8_t[rows.row_bytes()]);
    if (!argb || (!rows.passthrough() && !scratch)) return refused(VP8_ENC_ERROR_OUT_OF_MEMORY);
    auto* words = reinterpret_cast<std::uint32_t*>(argb->data());
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = rows.next_row(y, scratch.get());
        if (row == nullptr)
            return std::unexpected(OutputFailure{OutputFailureKind::RowsRanOut, rows_ran_out});
        pack_argb(row, words + std::size_t{y} * width, width);
    }

    WebpSink sink{&out};
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return refused(VP8_ENC_ERROR_INVALID_CONFIGURATION);
    picture.use_argb = 1;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    // A view on our buffer: WebPPictureFree leaves memory it did not allocate alone.
    picture.argb = words;
    picture.argb_stride = static_cast<int>(width);
    picture.writer = on_write;
    picture.custom_ptr = &sink;

    const bool ok = WebPEncode(&config, &picture) != 0;
    const WebPEncodingError error = picture.error_code;
    WebPPictureFree(&picture);
    if (ok) return {};
    if (out.error())
        return std::unexpected(OutputFailure{OutputFailureKind::WriteFailed, out.error()->text});
    return refused(error);
}

}  // namespace vantrell
