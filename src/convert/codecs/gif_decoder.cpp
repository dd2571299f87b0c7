// GIF through giflib: the first frame, placed on the logical screen as an RGBA picture. Only
// the records before the first image are read, so a long animation costs nothing extra.
#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <vector>

#include <gif_lib.h>

#include "convert/codecs/decode_support.hpp"
#include "convert/codecs/decoders.hpp"

namespace vantrell {

namespace {

// State shared between giflib's read callback and the decoder. giflib holds a raw pointer to it,
// so it has to outlive the GIF handle.
struct GifReader {
    ByteSource* source = nullptr;
    CallbackText io_error;  // kept by the read callback, which neither allocates nor throws
    bool reached_end = false;
};

// giflib can only be told how many bytes arrived, so the reason for a short read is left in the
// reader for gif_failure to pick up. A read error returns 0 and fills io_error; running out of
// data returns the partial count and sets reached_end, which is never cleared.
int read_gif(GifFileType* gif, GifByteType* data, int length) {
    auto& reader = *static_cast<GifReader*>(gif->UserData);
    if (length <= 0) return 0;
    const auto got = read_in_callback(
        *reader.source, std::as_writable_bytes(std::span(data, static_cast<std::size_t>(length))),
        reader.io_error);
    if (!got) return 0;
    if (*got < static_cast<std::size_t>(length)) reader.reached_end = true;
    return static_cast<int>(*got);
}

// Lets unique_ptr close the handle on every return path. A deleter can't report an error, so the
// close code is dropped.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

// Turns a giflib code into a failure, the most specific cause first. An I/O error wins, since
// giflib sees it merely as a short read. The end of the data comes next: a three-byte file is
// Truncated, while a longer one with the wrong stamp is NotAnImage.
DecodeFailure gif_failure(const GifReader& reader, int code) {
    if (!reader.io_error.empty()) return reader.io_error.failure();
    if (code == D_GIF_ERR_READ_FAILED && reader.reached_end)
        return {DecodeFailureKind::Truncated,
                "The GIF file ends before its first image is complete"};
    // Past the end of the data, whatever giflib stumbles on is the file being cut short.
    const auto kind = reader.reached_end                 ? DecodeFailureKind::Truncated
                      : code == D_GIF_ERR_NOT_GIF_FILE   ? DecodeFailureKind::NotAnImage
                      : code == D_GIF_ERR_NOT_ENOUGH_MEM ? DecodeFailureKind::OutOfMemory
                                                         : DecodeFailureKind::Corrupt;
    // giflib returns null for codes it has no text for.
    const char* text = GifErrorString(code);
    return {kind, text != nullptr ? std::string(text) : "Invalid GIF file"};
}

using Palette = std::array<std::array<std::uint8_t, 4>, 256>;

// Fills all 256 entries so that any one-byte pixel value can index the palette without a check.
// The transparent entry is written last because it must replace the colour the map gives that
// index; NO_TRANSPARENT_COLOR is -1 and fails the range test.
Palette rgba_palette(const ColorMapObject& colors, int transparent) {
    Palette palette{};
    for (auto& entry : palette)
        entry = {0, 0, 0, 255};  // indices past the map show black
    const int count = std::min(colors.ColorCount, 256);
    for (int i = 0; i < count; ++i) {
        const GifColorType& c = colors.Colors[i];
        palette[static_cast<std::size_t>(i)] = {c.Red, c.Green, c.Blue, 255};
    }
    if (transparent >= 0 && transparent < 256)
        palette[static_cast<std::size_t>(transparent)] = {0, 0, 0, 0};
    return palette;
}

}  // namespace

// Walks the records up to the first image descriptor, then decodes that image's lines onto the
// canvas. Any failure, even on the last line, discards the picture instead of returning part of
// it.
LibraryDecodeResult decode_gif(ByteSource& source, std::size_t memory_budget) {
    // Declared before the handle so that it is destroyed after it.
    GifReader reader;
    reader.source = &source;
    int code = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, read_gif, &code));
    if (!gif) return std::unexpected(gif_failure(reader, code));

    // Each valid graphics control block overwrites this, so the last one before the image applies.
    int transparent = NO_TRANSPARENT_COLOR;
    for (bool at_image = false; !at_image;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
            return std::unexpected(gif_failure(reader, gif->Error));
        switch (record) {
            case IMAGE_DESC_RECORD_TYPE:
                if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
                    return std::unexpected(gif_failure(reader, gif->Error));
                at_image = true;
                break;
            case EXTENSION_RECORD_TYPE: {
                int extension_code = 0;
                GifByteType* block = nullptr;
                if (DGifGetExtension(gif.get(), &extension_code, &block) == GIF_ERROR)
                    return std::unexpected(gif_failure(reader, gif->Error));
                // The first byte of a giflib extension block is its length and the data starts
                // after it. The pointer is null when the extension has no data.
                if (extension_code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
                    GraphicsControlBlock control{};
                    if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                        transparent = control.TransparentColor;
                }
                // The remaining sub-blocks must be read to the end, or the next DGifGetRecordType
                // would start in the middle of this extension.
                while (block != nullptr)
                    if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                        return std::unexpected(gif_failure(reader, gif->Error));
                break;
            }
            case TERMINATE_RECORD_TYPE:
                return std::unexpected(
                    DecodeFailure{DecodeFailureKind::Corrupt, "The GIF file holds no image"});
            default:
                return std::unexpected(
                    DecodeFailure{DecodeFailureKind::Corrupt, "Invalid GIF file"});
        }
    }

    const GifImageDesc& frame = gif->Image;
    // The frame's own colour map takes precedence over the global one; a file with neither is
    // refused below.
    const ColorMapObject* colors = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (colors == nullptr || frame.Left < 0 || frame.Top < 0 || frame.Width < 0 || frame.Height < 0)
        return std::unexpected(DecodeFailure{DecodeFailureKind::Corrupt, "Invalid GIF file"});
    // A frame reaching past the logical screen widens the canvas rather than being cut.
    const auto width =
        static_cast<std::uint32_t>(std::max(std::max(gif->SWidth, 0), frame.Left + frame.Width));
    const auto height =
        static_cast<std::uint32_t>(std::max(std::max(gif->SHeight, 0), frame.Top + frame.Height));
    // The last argument equals the byte size of the line buffer allocated further down. Pixels
    // outside the frame are not written in this function and keep what allocate_picture left
    // there.
    auto image = allocate_picture(width, height, PixelLayout::Rgba8, memory_budget,
                                  static_cast<std::uint64_t>(frame.Width));
    if (!image) return std::unexpected(std::move(image.error()));

    const Palette palette = rgba_palette(*colors, transparent);
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    // Interlaced rows arrive in four passes: every 8th from 0, every 8th from 4, every 4th
    // from 2, every 2nd from 1.
    static constexpr int pass_start[] = {0, 4, 2, 1};
    static constexpr int pass_step[] = {8, 8, 4, 2};
    // A frame of zero width has nothing to draw, and giflib takes a line length of 0 to mean the
    // full width, so no line is requested.
    const int passes = frame.Width == 0 ? 0 : frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = frame.Interlace ? pass_start[pass] : 0;
        const int step = frame.Interlace ? pass_step[pass] : 1;
        // giflib delivers lines in stored order; only the target row is computed. For an
        // interlaced frame 10 rows high the rows are 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
        for (int y = start; y < frame.Height; y += step) {
            if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR)
                return std::unexpected(gif_failure(reader, gif->Error));
            auto* target = image->row<std::uint8_t>(static_cast<std::uint32_t>(frame.Top + y)) +
                           std::size_t{4} * static_cast<std::size_t>(frame.Left);
            for (std::size_t x = 0; x < line.size(); ++x)
                std::copy_n(palette[line[x]].data(), 4, target + 4 * x);
        }
    }
    // The orientation is fixed at 1, as no orientation is read from the GIF.
    return LibraryPicture{std::move(*image), 1};
}

}  // namespace vantrell
