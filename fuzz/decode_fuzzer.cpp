// One decoder entry of the format table per target, named by VANTRELL_FUZZ_FORMAT (the row's
// id: "png", "heif", ...), fed straight from memory: the image library's decoders, and the system
// path's decoders of the formats the library does not read. What the file says of its colours is
// applied too, as a conversion does: profiles come from the file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/codecs/decoders.hpp"
#include "convert/codecs/format_table.hpp"
#include "convert/codecs/row_decoder.hpp"
#include "convert/colour.hpp"
#include "convert/orientation.hpp"

namespace {

using namespace vantrell;

constexpr std::string_view target = VANTRELL_FUZZ_FORMAT;

// Small, so that a claimed size past it fails at once instead of allocating.
constexpr std::size_t memory_budget = std::size_t{64} << 20;

// The row the build named this target after: one with the image library's decoder, or else
// one the system path reads with a decoder of its own.
const FormatRow& row_of_target() {
    const FormatRow* row = format_row_for_id(target);
    if (row == nullptr || (row->decode == nullptr && row->system_decode == nullptr)) {
        std::fprintf(stderr, "no decoder for target %s\n", VANTRELL_FUZZ_FORMAT);
        std::abort();
    }
    return *row;
}

// The rows the system path hands over while it decodes (a HEIC grid, JPEG XL), read to the end
// or to the first that does not come.
void read_system_rows(std::span<const std::byte> bytes) {
    const auto rows = system_row_decoder(ByteSource(bytes));
    if (!rows) return;
    const auto row_bytes = image_byte_size(rows->width(), 1, rows->layout());
    if (!row_bytes) std::abort();
    std::vector<std::byte> row(*row_bytes);
    for (std::uint32_t y = 0; y < rows->height(); ++y)
        if (!rows->read_rows(row.data(), row.size(), 1)) return;
    (void)rows->finish();
}

// A decoded picture must hold every pixel it claims: touching the last byte lets ASan see a
// short buffer.
void check_picture(const DecodedImage& image) {
    const auto bytes = image_byte_size(image.width, image.height, image.layout);
    if (image.width == 0 || image.height == 0 || !bytes || image.pixels.size() < *bytes) {
        std::fprintf(stderr, "decoded %ux%u picture with %zu bytes of pixels\n", image.width,
                     image.height, image.pixels.size());
        std::abort();
    }
    volatile std::byte last = image.pixels.data()[*bytes - 1];
    (void)last;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span bytes(reinterpret_cast<const std::byte*>(data), size);
    static const FormatRow& row = row_of_target();
    if (row.decode != nullptr) {
        ByteSource source(bytes);
        auto picture = decode_image(row.format, source, memory_budget);
        if (!picture) return 0;
        check_picture(picture->image);
        if (apply_orientation(picture->image, picture->exif_orientation, memory_budget))
            check_picture(picture->image);
        convert_to_srgb(picture->image);
        return 0;
    }
    // Inputs the system path would give to another decoder stay out of the corpus.
    const FormatRow* reader =
        system_row_for(bytes.first(std::min<std::size_t>(bytes.size(), signature_bytes)));
    if (reader == nullptr || reader->system_decode != row.system_decode) return -1;
    read_system_rows(bytes);
    ByteSource source(bytes);
    auto decoded = row.system_decode(source);
    if (!decoded) return 0;
    check_picture(*decoded);
    convert_to_srgb(*decoded);
    return 0;
}
