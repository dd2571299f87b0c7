// WebP through libwebp and its demuxer: the first frame of an animation, placed on the canvas,
// decoded straight into the picture's rows.
#include <memory>
#include <span>

#include <webp/decode.h>
#include <webp/demux.h>

#include "convert/codecs/decode_support.hpp"
#include "convert/codecs/decoders.hpp"
#include "convert/orientation.hpp"

namespace vantrell {

namespace {

// Both callers test for VP8_STATUS_OK first, because a success passed in here would fall to the
// default and be reported as corrupt data.
DecodeFailure status_failure(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY:
            return DecodeFailure::out_of_memory();
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return {DecodeFailureKind::Unsupported, "Unsupported WebP feature"};
        case VP8_STATUS_NOT_ENOUGH_DATA:
            return {DecodeFailureKind::Truncated, "The WebP file is truncated"};
        default:
            return {DecodeFailureKind::Corrupt, "Invalid WebP data"};
    }
}

struct DemuxDeleter {
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

// Releases the iterator on every return path. It must be declared after the demuxer, as in
// decode_webp, so that it is destroyed first: libwebp wants iterators released before
// WebPDemuxDelete.
struct FrameIterator {
    WebPIterator iterator{};
    ~FrameIterator() { WebPDemuxReleaseIterator(&iterator); }
};

// The header's flag decides: an EXIF chunk in a file whose flag is unset is ignored and the
// picture counts as upright. Only the first such chunk is read.
std::uint8_t orientation_of(const WebPDemuxer* demux) {
    if ((WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & EXIF_FLAG) == 0) return upright_orientation;
    WebPChunkIterator chunk{};
    std::uint8_t orientation = upright_orientation;
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk) != 0)
        orientation =
            exif_orientation(std::as_bytes(std::span(chunk.chunk.bytes, chunk.chunk.size)));
    WebPDemuxReleaseChunkIterator(&chunk);
    return orientation;
}

// Without a flagged profile the description stays empty, which convert_to_srgb takes as sRGB and
// leaves unconverted.
ColourDescription colour_of(const WebPDemuxer* demux) {
    if ((WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) == 0) return {};
    WebPChunkIterator chunk{};
    ColourDescription colour;
    if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk) != 0)
        colour =
            described_by_profile(std::as_bytes(std::span(chunk.chunk.bytes, chunk.chunk.size)));
    WebPDemuxReleaseChunkIterator(&chunk);
    return colour;
}

}  // namespace

// The pixels come back as stored, neither turned nor colour-converted; the orientation and colour
// description travel with them for later steps.
LibraryDecodeResult decode_webp(ByteSource& source, std::size_t memory_budget) {
    // libwebp decodes from memory; the file itself is part of the budget.
    auto file = source.read_rest(memory_budget);
    if (!file) return std::unexpected(std::move(file.error()));
    // Only a view: the demuxer and the frame's fragment point into the file's bytes, so `file`
    // must outlive both.
    const WebPData data{reinterpret_cast<const std::uint8_t*>(file->data()), file->size()};
    std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&data));
    if (!demux)
        return std::unexpected(
            DecodeFailure{DecodeFailureKind::Corrupt, "Invalid or truncated WebP file"});

    FrameIterator frame;
    // Frames count from 1; asking for 0 would give the last one.
    if (WebPDemuxGetFrame(demux.get(), 1, &frame.iterator) == 0)
        return std::unexpected(
            DecodeFailure{DecodeFailureKind::Corrupt, "The WebP file holds no image"});
    const WebPIterator& first = frame.iterator;
    WebPBitstreamFeatures features{};
    if (const VP8StatusCode status =
            WebPGetFeatures(first.fragment.bytes, first.fragment.size, &features);
        status != VP8_STATUS_OK)
        return std::unexpected(status_failure(status));

    const std::uint32_t canvas_width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
    const std::uint32_t canvas_height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
    // A 40x30 frame at (10, 20) on a 100x80 canvas fails this test, so the picture gets four
    // channels even if the frame itself is opaque.
    const bool covers_canvas = first.x_offset == 0 && first.y_offset == 0 &&
                               static_cast<std::uint32_t>(first.width) == canvas_width &&
                               static_cast<std::uint32_t>(first.height) == canvas_height;
    // Canvas outside a smaller first frame stays transparent, so it needs alpha too.
    const bool alpha = first.has_alpha || features.has_alpha || !covers_canvas;
    const PixelLayout layout = alpha ? PixelLayout::Rgba8 : PixelLayout::Rgb8;

    // Besides the output, lossless decoding keeps a 32-bit pixel per pixel of the frame, and
    // lossy decoding with alpha a byte per pixel for the alpha plane.
    const std::uint64_t frame_pixels = std::uint64_t{static_cast<std::uint32_t>(first.width)} *
                                       static_cast<std::uint32_t>(first.height);
    // Format 2 is lossless. For a 40x30 frame this gives 4800 bytes when lossless, 1200 when lossy
    // with alpha, and 0 when lossy without.
    const std::uint64_t codec_bytes =
        features.format == 2 ? frame_pixels * 4 : (features.has_alpha ? frame_pixels : 0);
    auto image = allocate_picture(canvas_width, canvas_height, layout, memory_budget,
                                  file->size() + codec_bytes);
    if (!image) return std::unexpected(std::move(image.error()));

    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0)
        return std::unexpected(
            DecodeFailure{DecodeFailureKind::Unsupported, "Incompatible WebP library"});
    const std::size_t stride = image->row_bytes();
    const std::size_t pixel = bytes_per_pixel(layout);
    config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    // Makes libwebp write into the picture's own memory, which the WebPFreeDecBuffer call below
    // then leaves alone.
    config.output.is_external_memory = 1;
    // Decoding starts at the frame's top left corner: for a frame at (10, 20) in RGBA, 40 bytes
    // into row 20.
    config.output.u.RGBA.rgba =
        image->row<std::uint8_t>(static_cast<std::uint32_t>(first.y_offset)) +
        static_cast<std::size_t>(first.x_offset) * pixel;
    config.output.u.RGBA.stride = static_cast<int>(stride);
    // The last row counts only its own pixels: a full stride from an indented start would claim
    // bytes past the picture's end when the frame touches the bottom.
    config.output.u.RGBA.size = stride * static_cast<std::size_t>(first.height - 1) +
                                static_cast<std::size_t>(first.width) * pixel;
    const VP8StatusCode status = WebPDecode(first.fragment.bytes, first.fragment.size, &config);
    // Freed before the status is looked at, so that success and failure both pass through it.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return std::unexpected(status_failure(status));

    image->colour = colour_of(demux.get());
    return LibraryPicture{std::move(*image), orientation_of(demux.get())};
}

}  // namespace vantrell
