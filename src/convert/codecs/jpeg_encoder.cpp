#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "convert/codecs/encoders.hpp"

namespace vantrell {

namespace {

// Rows handed to libjpeg per call; it buffers one 8-line MCU row of its own anyway.
constexpr std::uint32_t rows_per_batch = encoder_row_batch;

// Everything the libjpeg callbacks reach. Kept free of members with destructors, because a
// libjpeg failure leaves the callbacks by longjmp.
struct JpegSession {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    jpeg_destination_mgr destination;
    std::jmp_buf jump;
    BufferedWriter* out;
    std::size_t region_size;  // the slice of the writer's buffer libjpeg is filling
    bool write_failed;
    bool rows_ran_out;
    char message[JMSG_LENGTH_MAX];
};

JpegSession& session_of(j_common_ptr cinfo) {
    return *static_cast<JpegSession*>(cinfo->client_data);
}

[[noreturn]] void on_error_exit(j_common_ptr cinfo) {
    JpegSession& session = session_of(cinfo);
    (*cinfo->err->format_message)(cinfo, session.message);
    std::longjmp(session.jump, 1);
}

// Warnings are not failures and nothing is ever printed.
void on_output_message(j_common_ptr) {}

void hand_out_region(JpegSession& session) {
    const auto region = session.out->free_space();
    session.region_size = region.size();
    session.destination.next_output_byte = reinterpret_cast<JOCTET*>(region.data());
    session.destination.free_in_buffer = region.size();
}

void on_init_destination(j_compress_ptr cinfo) {
    hand_out_region(session_of(reinterpret_cast<j_common_ptr>(cinfo)));
}

boolean on_empty_output_buffer(j_compress_ptr cinfo) {
    JpegSession& session = session_of(reinterpret_cast<j_common_ptr>(cinfo));
    // libjpeg calls this only with the whole region filled.
    session.out->commit(session.region_size);
    if (session.out->failed()) {
        session.write_failed = true;
        std::longjmp(session.jump, 1);
    }
    hand_out_region(session);
    return TRUE;
}

void on_term_destination(j_compress_ptr cinfo) {
    JpegSession& session = session_of(reinterpret_cast<j_common_ptr>(cinfo));
    session.out->commit(session.region_size - session.destination.free_in_buffer);
    if (session.out->failed()) {
        session.write_failed = true;
        std::longjmp(session.jump, 1);
    }
}

// The part that may be left by longjmp: no object with a destructor lives in this frame.
bool compress(JpegSession& session, RowSource& rows, int quality, std::uint8_t* scratch) {
    if (setjmp(session.jump) != 0) return false;

    jpeg_compress_struct& cinfo = session.cinfo;
    cinfo.err = jpeg_std_error(&session.errors);
    session.errors.error_exit = on_error_exit;
    session.errors.output_message = on_output_message;
    // Set before creation, which keeps it, so that even a failing creation finds the session.
    cinfo.client_data = &session;
    jpeg_create_compress(&cinfo);

    session.destination.init_destination = on_init_destination;
    session.destination.empty_output_buffer = on_empty_output_buffer;
    session.destination.term_destination = on_term_destination;
    cinfo.dest = &session.destination;

    cinfo.image_width = rows.width();
    cinfo.image_height = rows.height();
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Standard Huffman tables, YCbCr with ids 1, 2, 3, quantisation tables 0, 1, 1, JFIF on,
    // density 1:1 without unit, no Adobe marker, no optimised coding, integer DCT.
    jpeg_set_defaults(&cinfo);
    // Annex K tables scaled the IJG way; forcing baseline clamps entries at 255.
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Full colour resolution: no chroma subsampling.
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    cinfo.optimize_coding = FALSE;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.write_JFIF_header = TRUE;
    cinfo.JFIF_major_version = 1;
    cinfo.JFIF_minor_version = 2;
    cinfo.density_unit = 0;
    cinfo.X_density = 1;
    cinfo.Y_density = 1;
    cinfo.write_Adobe_marker = FALSE;

    jpeg_start_compress(&cinfo, TRUE);
    JSAMPROW batch[rows_per_batch];
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::uint32_t first = cinfo.next_scanline;
        const std::uint32_t count = std::min(rows_per_batch, cinfo.image_height - first);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* row = rows.next_row(first + i, scratch + i * rows.row_bytes());
            if (row == nullptr) {
                session.rows_ran_out = true;
                return false;
            }
            // libjpeg only reads the rows; its API just is not const-correct.
            batch[i] = const_cast<JSAMPROW>(row);
        }
        jpeg_write_scanlines(&cinfo, batch, count);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

}  // namespace

EncodeResult encode_jpeg(RowSource& rows, std::uint8_t quality, BufferedWriter& out) {
    std::unique_ptr<std::uint8_t[]> scratch;
    if (!rows.passthrough()) {
        scratch.reset(new (std::nothrow) std::uint8_t[rows_per_batch * rows.row_bytes()]);
        if (!scratch)
            return std::unexpected(
                OutputFailure{OutputFailureKind::OutOfMemory, "Not enough memory to encode JPEG"});
    }
    auto session = std::make_unique<JpegSession>();
    session->out = &out;
    const bool ok = compress(*session, rows, quality, scratch.get());
    jpeg_destroy_compress(&session->cinfo);
    if (ok) return {};
    return std::unexpected(
        session_failure(session->write_failed, session->rows_ran_out, out, session->message));
}

}  // namespace vantrell
