#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

#include "convert/codecs/encoders.hpp"

namespace vantrell {

namespace {

// Compression settings, measured on the two 5120x2880 JPEG photos of the corpus (decoded,
// written as RGBA through libpng row by row; wall time on this 2-core machine, noisy by about
// 20%). Reference: `vips copy photo.jpg out.png` (zlib level 6, no filter, RGB) took 2.0-2.7 s
// and 1.5-1.9 s in total, of which decoding is 0.6 s and 0.3 s, and wrote 28.69 MB and 39.05 MB.
//
//   zlib level, filter      volna              safelanding
//   6, none (vips' choice)  2.21 s  28.84 MB   3.03 s  41.65 MB
//   1, none                 0.85 s  30.35 MB   1.23 s  42.57 MB
//   1, sub                  0.85 s  27.20 MB   1.14 s  35.11 MB
//   1, up                   0.66 s  26.80 MB   1.14 s  34.81 MB
//   2, sub                  0.77 s  26.95 MB   1.03 s  34.74 MB
//   2, up                   0.77 s  26.49 MB   1.04 s  34.40 MB
//   2, sub+up (heuristic)   1.13 s  26.20 MB   1.50 s  34.50 MB
//   3, sub                  1.58 s  26.62 MB   1.99 s  34.46 MB
//   1, paeth                1.17 s  27.72 MB   1.54 s  35.86 MB
//   1, Z_RLE, up            0.70 s  26.93 MB   0.75 s  40.08 MB  (larger than vips)
//   1, Huffman only, sub    0.61 s  27.00 MB   0.54 s  40.05 MB  (larger than vips)
//
// Level 2 with the Up filter alone is about twice as fast as vips' encoder and 8-12% smaller;
// a single fixed filter also spares libpng its per-row filter heuristic. Levels 1-3 run zlib's
// fast matcher, where the Z_FILTERED strategy makes no difference. Whole conversions (decode
// included) run side by side with vips under the same load: 2.7-3.1 s against 4.1-4.4 s.
constexpr int zlib_level = 2;
constexpr int row_filter = PNG_FILTER_UP;

struct PngSession {
    std::jmp_buf jump;
    BufferedWriter* out;
    bool write_failed;
    bool rows_ran_out;
    char message[256];
};

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto& session = *static_cast<PngSession*>(png_get_error_ptr(png));
    std::strncpy(session.message, message, sizeof session.message - 1);
    std::longjmp(session.jump, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, std::size_t length) {
    auto& session = *static_cast<PngSession*>(png_get_io_ptr(png));
    if (!session.out->write(std::as_bytes(std::span(data, length)))) {
        session.write_failed = true;
        std::longjmp(session.jump, 1);
    }
}

// The caller flushes once the whole file is written.
void on_flush(png_structp) {}

// The part that may be left by longjmp: no object with a destructor lives in this frame.
bool compress(PngSession& session, png_structp png, png_infop info, RowSource& rows,
              std::uint8_t* scratch) {
    if (setjmp(session.jump) != 0) return false;

    png_set_write_fn(png, &session, on_write, on_flush);
    // libpng refuses sides above one million unless told; PNG itself allows 2^31 - 1.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_IHDR(png, info, rows.width(), rows.height(), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, zlib_level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, row_filter);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < rows.height(); ++y) {
        const std::uint8_t* row = rows.next_row(y, scratch);
        if (row == nullptr) {
            session.rows_ran_out = true;
            return false;
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

EncodeResult encode_png(RowSource& rows, BufferedWriter& out) {
    std::unique_ptr<std::uint8_t[]> scratch;
    if (!rows.passthrough()) {
        scratch.reset(new (std::nothrow) std::uint8_t[rows.row_bytes()]);
        if (!scratch)
            return std::unexpected(
                OutputFailure{OutputFailureKind::OutOfMemory, "Not enough memory to encode PNG"});
    }

    auto session = std::make_unique<PngSession>();
    session->out = &out;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, session.get(), on_error, on_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return std::unexpected(
            OutputFailure{OutputFailureKind::OutOfMemory, "Not enough memory to encode PNG"});
    }
    const bool ok = compress(*session, png, info, rows, scratch.get());
    png_destroy_write_struct(&png, &info);
    if (ok) return {};
    return std::unexpected(
        session_failure(session->write_failed, session->rows_ran_out, out, session->message));
}

}  // namespace vantrell
