// A row decoder against the whole decoder of its format, named by VANTRELL_FUZZ_FORMAT ("bmp",
// "tiff"), fed straight from memory. The rows may give up where the whole decoder reads on (the
// file is then read whole); but rows that all come must be the whole picture's, byte for byte,
// and a file the whole decoder refuses must not come in rows.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "convert/codecs/decoders.hpp"
#include "convert/codecs/row_decoder.hpp"

namespace {

using namespace vantrell;

constexpr std::string_view target = VANTRELL_FUZZ_FORMAT;

// Small, so that a claimed size past it fails at once instead of allocating.
constexpr std::size_t memory_budget = std::size_t{64} << 20;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "rows and whole picture disagree: %s\n", what);
    std::abort();
}

std::unique_ptr<RowDecoder> rows_of(std::span<const std::byte> bytes) {
    if (target == "bmp") return bmp_row_decoder(ByteSource(bytes));
    if (target == "tiff") return tiff_row_decoder(ByteSource(bytes));
    std::fprintf(stderr, "no row decoder for target %s\n", VANTRELL_FUZZ_FORMAT);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span bytes(reinterpret_cast<const std::byte*>(data), size);
    auto rows = rows_of(bytes);
    if (!rows) return 0;
    // Pictures past the budget are the whole decoder's to refuse, not the rows'.
    const auto picture_bytes = image_byte_size(rows->width(), rows->height(), rows->layout());
    if (!picture_bytes || *picture_bytes > memory_budget / 4) return 0;
    auto image = make_image(rows->width(), rows->height(), rows->layout());
    if (!image) return 0;
    // Strips of 5 rows, as few as the encoders never ask for, so that the rows' own strips and
    // these cut across each other.
    for (std::uint32_t y = 0; y < rows->height(); y += 5) {
        const std::uint32_t count = std::min<std::uint32_t>(5, rows->height() - y);
        if (!rows->read_rows(image->row<std::byte>(y), image->row_bytes(), count)) return 0;
    }
    if (!rows->finish()) return 0;

    ByteSource source(bytes);
    const auto format = image_format_for_extension(target);
    auto whole = decode_image(*format, source, memory_budget);
    if (!whole) {
        if (whole.error().kind == DecodeFailureKind::OverBudget) return 0;
        fault(whole.error().text.c_str());
    }
    if (whole->exif_orientation != 1) fault("the whole picture is turned");
    const DecodedImage& expected = whole->image;
    if (expected.width != image->width || expected.height != image->height ||
        expected.layout != image->layout)
        fault("sizes or layouts");
    if (std::memcmp(expected.pixels.data(), image->pixels.data(), *picture_bytes) != 0)
        fault("pixels");
    return 0;
}
