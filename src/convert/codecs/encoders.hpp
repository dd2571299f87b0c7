#pragma once

#include <cstdint>
#include <string>

#include "convert/buffered_writer.hpp"
#include "convert/output_failure.hpp"
#include "convert/row_source.hpp"

namespace vantrell {

// Each encoder writes one whole file into `out` (the caller flushes). Pixels reach the codec
// through a RowSource in the layout its format's row names: OutputRows for a picture held whole.

// What an encoder fails with when its RowSource gives out before the last row.
inline constexpr char rows_ran_out[] = "The picture could not be read to its end";

// Why a codec session that read `rows` and wrote to `out` stopped: the write's own failure first,
// then rows that gave out, else the codec's words.
inline OutputFailure session_failure(bool write_failed, bool rows_gave_out,
                                     const BufferedWriter& out, const char* codec_message) {
    if (write_failed && out.error()) return {OutputFailureKind::WriteFailed, out.error()->text};
    if (rows_gave_out) return {OutputFailureKind::RowsRanOut, rows_ran_out};
    return {OutputFailureKind::EncoderRefused, codec_message};
}

// Baseline JPEG, 4:4:4, IJG-scaled Annex K tables, from 8-bit RGB rows; `quality` is within the
// format's scale (the writer brings any other value onto it).
EncodeResult encode_jpeg(RowSource& rows, std::uint8_t quality, BufferedWriter& out);

// From 8-bit RGBA rows; not interlaced, no ancillary chunks.
EncodeResult encode_png(RowSource& rows, BufferedWriter& out);

// Lossless, from 8-bit RGBA rows gathered into one whole picture: one VP8L chunk in a RIFF/WEBP
// file, with the alpha-is-used flag always set.
EncodeResult encode_webp(RowSource& rows, BufferedWriter& out);

}  // namespace vantrell
