// JPEG through libjpeg(-turbo). Fatal library errors come back through longjmp to the one
// function that armed it; all state that must survive the jump lives in `JpegDecode`, never
// in locals of a frame the jump crosses, and the callbacks neither allocate nor throw.
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it builds on.
#include <jerror.h>

#include "convert/codecs/decode_support.hpp"
#include "convert/codecs/decoders.hpp"
#include "convert/codecs/jpeg_scans.hpp"
#include "convert/codecs/row_decoder.hpp"
#include "convert/codecs/sample_math.hpp"
#include "convert/colour.hpp"
#include "convert/orientation.hpp"

namespace vantrell {

namespace {

constexpr std::size_t input_chunk = 64 * 1024;
// Rows handed to libjpeg per call; it fills as many as one row group gives.
constexpr int rows_per_call = 16;
constexpr JOCTET fake_end_of_image[] = {0xFF, JPEG_EOI};

struct JpegDecode {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source_manager{};
    std::jmp_buf jump{};
    ByteSource* source = nullptr;
    std::vector<JOCTET> input;
    // The file ran out; any complaint after this means the picture itself was cut short.
    bool reached_end = false;
    // It ran out before the last row of MCUs of a sequential picture was reached.
    bool ended_before_last_row = false;
    bool truncated = false;
    jpeg_progress_mgr progress{};
    CallbackText error;
    DecodeFailure scan_refusal = too_many_jpeg_scans();
    std::optional<DecodedImage> image;
    std::vector<JSAMPLE> cmyk_rows;
    std::vector<JSAMPLE> band;  // the rows of a picture that is turned as it is decoded
    std::uint8_t orientation = upright_orientation;
    std::vector<std::byte> icc;
    // CMYK through the file's profile; without one it is converted plainly.
    std::optional<CmykToSrgb> cmyk_profile;
};

JpegDecode& decode_of(j_common_ptr cinfo) {
    return *static_cast<JpegDecode*>(cinfo->client_data);
}

[[noreturn]] void fail(JpegDecode& decode) {
    std::longjmp(decode.jump, 1);
}

// libjpeg's fatal errors by their code; any code not named is damage in the data.
DecodeFailureKind failure_kind(int code) {
    switch (code) {
        case JERR_OUT_OF_MEMORY:
            // libjpeg's pool is held to the budget: running out of it is the budget's refusal.
            return DecodeFailureKind::OverBudget;
        case JERR_NO_SOI:
            return DecodeFailureKind::NotAnImage;
        case JERR_INPUT_EOF:
            return DecodeFailureKind::Truncated;
        case JERR_ARITH_NOTIMPL:
        case JERR_BAD_PRECISION:
        case JERR_CCIR601_NOTIMPL:
        case JERR_CONVERSION_NOTIMPL:
        case JERR_FRACT_SAMPLE_NOTIMPL:
        case JERR_NOTIMPL:
        case JERR_NOT_COMPILED:
        case JERR_SOF_UNSUPPORTED:
            return DecodeFailureKind::Unsupported;
        default:
            return DecodeFailureKind::Corrupt;
    }
}

[[noreturn]] void on_error_exit(j_common_ptr cinfo) {
    JpegDecode& decode = decode_of(cinfo);
    char message[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, message);
    // Past the end of the data, whatever libjpeg stumbles on next is the file being cut short.
    const int code = cinfo->err->msg_code;
    const bool ran_out = decode.reached_end && code != JERR_OUT_OF_MEMORY;
    decode.error.set(ran_out ? DecodeFailureKind::Truncated : failure_kind(code), message);
    fail(decode);
}

void on_message(j_common_ptr cinfo, int level) {
    // Warnings (-1) are tolerated, as libjpeg's own tools do, unless the data had run out.
    if (level < 0 && decode_of(cinfo).reached_end) decode_of(cinfo).truncated = true;
}

void on_output_message(j_common_ptr) {}

void init_source(j_decompress_ptr) {}
void term_source(j_decompress_ptr) {}

boolean fill_input_buffer(j_decompress_ptr cinfo) {
    JpegDecode& decode = decode_of(reinterpret_cast<j_common_ptr>(cinfo));
    const auto read = read_in_callback(
        *decode.source, std::as_writable_bytes(std::span(decode.input)), decode.error);
    if (!read) fail(decode);
    const std::size_t got = *read;
    if (got == 0) {
        // As libjpeg's own sources do: end the stream with a fake marker and let the decoder
        // decide whether anything was missing.
        // total_iMCU_rows is 0 until the header is read.
        if (!decode.reached_end && !cinfo->progressive_mode &&
            cinfo->input_iMCU_row + 1 < cinfo->total_iMCU_rows)
            decode.ended_before_last_row = true;
        decode.reached_end = true;
        cinfo->src->next_input_byte = fake_end_of_image;
        cinfo->src->bytes_in_buffer = sizeof fake_end_of_image;
        return TRUE;
    }
    cinfo->src->next_input_byte = decode.input.data();
    cinfo->src->bytes_in_buffer = got;
    return TRUE;
}

void on_progress(j_common_ptr cinfo) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number > max_jpeg_scans) {
        // Made before the first scan, so nothing here allocates while libjpeg runs.
        decode_of(cinfo).error.keep(decode_of(cinfo).scan_refusal);
        fail(decode_of(cinfo));
    }
}

// Whether every coefficient of a progressive picture got all of its bits: when the file ends
// between scans, libjpeg takes the end for the end of the picture and says nothing.
bool progressive_complete(const jpeg_decompress_struct& cinfo) {
    if (!cinfo.progressive_mode || cinfo.coef_bits == nullptr) return true;
    for (int c = 0; c < cinfo.num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (cinfo.coef_bits[c][k] != 0) return false;
    return true;
}

void skip_input_data(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    auto remaining = static_cast<std::size_t>(count);
    jpeg_source_mgr& manager = *cinfo->src;
    if (remaining <= manager.bytes_in_buffer) {
        manager.next_input_byte += remaining;
        manager.bytes_in_buffer -= remaining;
        return;
    }
    remaining -= manager.bytes_in_buffer;
    manager.bytes_in_buffer = 0;
    JpegDecode& decode = decode_of(reinterpret_cast<j_common_ptr>(cinfo));
    // Seeking past the end is harmless: the next fill finds no data and ends the stream.
    if (!seek_in_callback(*decode.source, decode.source->tell() + remaining, decode.error))
        fail(decode);
}

std::uint8_t orientation_from_markers(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1 || marker->data_length < 6) continue;
        if (std::memcmp(marker->data, "Exif\0\0", 6) != 0) continue;
        return exif_orientation(
            std::as_bytes(std::span(marker->data, std::size_t{marker->data_length})));
    }
    return upright_orientation;
}

// The ICC profile of the APP2 segments "ICC_PROFILE\0", each numbered from 1 and carrying the
// count of segments; the profile is their data in number order. Gaps, repeats, counts that
// disagree or a size past the limit give no profile, and the picture is read as it stands.
std::vector<std::byte> icc_from_markers(const jpeg_decompress_struct& cinfo) {
    constexpr std::size_t lead = 14;  // the name, the segment's number and the count
    std::array<jpeg_saved_marker_ptr, 256> parts{};
    unsigned count = 0;
    std::size_t total = 0;
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 2 || marker->data_length < lead ||
            std::memcmp(marker->data, "ICC_PROFILE\0", 12) != 0)
            continue;
        const unsigned number = marker->data[12], of = marker->data[13];
        if (number == 0 || number > of || (count != 0 && of != count) || parts[number] != nullptr)
            return {};
        count = of;
        parts[number] = marker;
        total += marker->data_length - lead;
        if (total > max_icc_profile_bytes) return {};
    }
    std::vector<std::byte> icc;
    for (unsigned number = 1; number <= count; ++number) {
        if (parts[number] == nullptr) return {};
        const auto data = std::as_bytes(std::span(parts[number]->data, parts[number]->data_length));
        icc.insert(icc.end(), data.begin() + lead, data.end());
    }
    return icc;
}

// What libjpeg keeps of the whole picture when it must see every scan before the first row
// comes out: one 16-bit coefficient per sample, padded to whole MCUs.
std::uint64_t coefficient_bytes(const jpeg_decompress_struct& cinfo) {
    if (!jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&cinfo))) return 0;
    std::uint64_t total = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& component = cinfo.comp_info[i];
        const auto round_up = [](std::uint64_t value, std::uint64_t step) {
            return (value + step - 1) / step * step;
        };
        total += round_up(component.width_in_blocks,
                          static_cast<std::uint64_t>(component.h_samp_factor)) *
                 round_up(component.height_in_blocks,
                          static_cast<std::uint64_t>(component.v_samp_factor)) *
                 DCTSIZE2 * sizeof(JCOEF);
    }
    return total;
}

// Adobe writes CMYK inverted (and libjpeg hands it over as stored); others write it plain.
void cmyk_to_rgb(const JSAMPLE* cmyk, std::uint8_t* rgb, std::size_t pixels, bool inverted) {
    for (std::size_t i = 0; i < pixels; ++i) {
        std::array<std::uint8_t, 4> inks;
        for (std::size_t c = 0; c < 4; ++c)
            inks[c] = inverted ? static_cast<std::uint8_t>(255 - cmyk[4 * i + c]) : cmyk[4 * i + c];
        plain_cmyk_to_rgb(inks.data(), rgb + 3 * i);
    }
}

bool stored_as_cmyk(const jpeg_decompress_struct& cinfo) {
    return cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
}

// Reads the header with its markers and chooses what libjpeg hands over; returns the layout
// of its rows (CMYK comes as four bytes a pixel and is converted as it comes). Called with
// `decode.jump` armed.
PixelLayout read_header(JpegDecode& decode) {
    jpeg_decompress_struct& cinfo = decode.cinfo;
    jpeg_create_decompress(&cinfo);
    cinfo.client_data = &decode;
    cinfo.src = &decode.source_manager;
    decode.progress.progress_monitor = on_progress;
    cinfo.progress = &decode.progress;
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    decode.orientation = orientation_from_markers(cinfo);
    decode.icc = icc_from_markers(cinfo);

    PixelLayout layout = PixelLayout::Rgb8;
    if (cinfo.num_components == 1) {
        cinfo.out_color_space = JCS_GRAYSCALE;
        layout = PixelLayout::Gray8;
    } else if (stored_as_cmyk(cinfo)) {
        cinfo.out_color_space = JCS_CMYK;
    } else {
        cinfo.out_color_space = JCS_RGB;
    }
    jpeg_calc_output_dimensions(&cinfo);
    return layout;
}

// Whether the rows read so far, up to the end of the data, are the whole picture as stored.
bool rows_complete(const JpegDecode& decode) {
    const jpeg_decompress_struct& cinfo = decode.cinfo;
    // The trailer after the last row is not needed; only data missing from the picture counts.
    // Arithmetic-coded data and progressive scans run out without a warning.
    const bool data_missing =
        decode.reached_end && (decode.ended_before_last_row || !progressive_complete(cinfo));
    return !decode.truncated && !data_missing && cinfo.output_scanline >= cinfo.output_height;
}

// Everything libjpeg may jump out of. Returns false with `decode.error` set.
bool run(JpegDecode& decode, std::size_t memory_budget) {
    jpeg_decompress_struct& cinfo = decode.cinfo;
    if (setjmp(decode.jump)) return false;

    const PixelLayout layout = read_header(decode);
    const bool cmyk = stored_as_cmyk(cinfo);

    // A picture that must be turned is turned as its rows come: it is allocated upright and the
    // rows pass through a band of their own, so it is never held twice.
    const bool turn = swaps_sides(decode.orientation);
    const std::size_t stored_row_bytes = std::size_t{cinfo.output_width} * bytes_per_pixel(layout);
    const std::uint64_t coefficients = coefficient_bytes(cinfo);
    const std::uint64_t cmyk_scratch =
        cmyk ? std::uint64_t{cinfo.output_width} * 4 * rows_per_call : 0;
    const std::uint64_t band_bytes = turn ? std::uint64_t{stored_row_bytes} * rows_per_call : 0;
    {
        // Scoped: no object with a destructor may be alive when libjpeg jumps back.
        auto image = turn
                         ? allocate_picture(cinfo.output_height, cinfo.output_width, layout,
                                            memory_budget, coefficients + cmyk_scratch + band_bytes)
                         : allocate_picture(cinfo.output_width, cinfo.output_height, layout,
                                            memory_budget, coefficients + cmyk_scratch);
        if (!image) {
            decode.error.keep(image.error());
            return false;
        }
        decode.image = std::move(*image);
    }
    // libjpeg's own pool never grows past the budget either.
    cinfo.mem->max_memory_to_use = static_cast<long>(memory_budget);
    if (cmyk) {
        decode.cmyk_rows.resize(std::size_t{cinfo.output_width} * 4 * rows_per_call);
        decode.cmyk_profile = CmykToSrgb::from_profile(decode.icc, cinfo.saw_Adobe_marker);
    }
    if (turn) decode.band.resize(static_cast<std::size_t>(band_bytes));

    jpeg_start_decompress(&cinfo);
    DecodedImage& picture = *decode.image;
    // Where stored row `y` of a band starting at `first` goes before it is placed.
    const auto row_at = [&](JDIMENSION first, JDIMENSION y) {
        return turn ? decode.band.data() + stored_row_bytes * (y - first) : picture.row<JSAMPLE>(y);
    };
    JSAMPROW rows[rows_per_call];
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        const int count =
            static_cast<int>(std::min<JDIMENSION>(rows_per_call, cinfo.output_height - first));
        for (int i = 0; i < count; ++i)
            rows[i] = cmyk ? decode.cmyk_rows.data() + std::size_t{cinfo.output_width} * 4 * i
                           : row_at(first, first + static_cast<JDIMENSION>(i));
        const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
        if (decode.cmyk_profile)
            for (JDIMENSION i = 0; i < got; ++i)
                decode.cmyk_profile->convert(rows[i], row_at(first, first + i), cinfo.output_width);
        else if (cmyk)
            for (JDIMENSION i = 0; i < got; ++i)
                cmyk_to_rgb(rows[i], row_at(first, first + i), cinfo.output_width,
                            cinfo.saw_Adobe_marker);
        if (turn)
            place_turned_rows(reinterpret_cast<const std::byte*>(decode.band.data()), first, got,
                              picture, decode.orientation);
        if (got == 0) break;
    }
    if (turn) decode.orientation = upright_orientation;
    if (!rows_complete(decode)) {
        decode.error.set(DecodeFailureKind::Truncated, "Premature end of JPEG file");
        return false;
    }
    return true;
}

// The decoder's callbacks, reading from `source`.
void set_up(JpegDecode& decode, ByteSource& source) {
    decode.source = &source;
    decode.input.resize(input_chunk);
    decode.cinfo.err = jpeg_std_error(&decode.errors);
    decode.errors.error_exit = on_error_exit;
    decode.errors.emit_message = on_message;
    decode.errors.output_message = on_output_message;
    decode.cinfo.client_data = &decode;
    decode.source_manager.init_source = init_source;
    decode.source_manager.fill_input_buffer = fill_input_buffer;
    decode.source_manager.skip_input_data = skip_input_data;
    decode.source_manager.resync_to_restart = jpeg_resync_to_restart;
    decode.source_manager.term_source = term_source;
}

class JpegRows final : public RowDecoder {
  public:
    explicit JpegRows(ByteSource source) : source_(std::move(source)) { set_up(decode_, source_); }
    JpegRows(const JpegRows&) = delete;
    JpegRows& operator=(const JpegRows&) = delete;
    ~JpegRows() override { jpeg_destroy_decompress(&decode_.cinfo); }

    bool start() {
        if (!start_rows()) return false;
        colour_ = described_by_profile(decode_.icc);
        return true;
    }

    bool read_rows(std::byte* first, std::size_t stride, std::uint32_t count) override {
        jpeg_decompress_struct& cinfo = decode_.cinfo;
        if (setjmp(decode_.jump)) return false;
        const JDIMENSION start = cinfo.output_scanline;
        while (cinfo.output_scanline - start < count) {
            JSAMPROW rows[rows_per_call];
            const JDIMENSION done = cinfo.output_scanline - start;
            const JDIMENSION want = std::min<JDIMENSION>(rows_per_call, count - done);
            for (JDIMENSION i = 0; i < want; ++i)
                rows[i] = reinterpret_cast<JSAMPROW>(first + stride * (done + i));
            if (jpeg_read_scanlines(&cinfo, rows, want) == 0) return false;
        }
        return true;
    }

    bool finish() override { return rows_complete(decode_); }

  private:
    bool start_rows() {
        jpeg_decompress_struct& cinfo = decode_.cinfo;
        if (setjmp(decode_.jump)) return false;
        layout_ = read_header(decode_);
        // Progressive pictures come out only once every scan is in: they are held whole.
        if (stored_as_cmyk(cinfo) || jpeg_has_multiple_scans(&cinfo) ||
            decode_.orientation != upright_orientation)
            return false;
        cinfo.mem->max_memory_to_use = static_cast<long>(decoder_memory_budget);
        jpeg_start_decompress(&cinfo);
        width_ = cinfo.output_width;
        height_ = cinfo.output_height;
        return width_ != 0 && height_ != 0 &&
               static_cast<unsigned>(cinfo.output_components) == channel_count(layout_);
    }

    ByteSource source_;
    JpegDecode decode_;
};

}  // namespace

std::unique_ptr<RowDecoder> jpeg_row_decoder(ByteSource source) {
    auto rows = std::make_unique<JpegRows>(std::move(source));
    if (!rows->start()) return nullptr;
    return rows;
}

LibraryDecodeResult decode_jpeg(ByteSource& source, std::size_t memory_budget) {
    JpegDecode decode;
    set_up(decode, source);

    const bool decoded = run(decode, memory_budget);
    const bool cmyk = decode.cinfo.out_color_space == JCS_CMYK;
    jpeg_destroy_decompress(&decode.cinfo);
    if (!decoded) return std::unexpected(decode.error.failure());
    // A CMYK profile has done its work already, or could not (and the plain conversion did).
    if (!cmyk) decode.image->colour = described_by_profile(decode.icc);
    return LibraryPicture{std::move(*decode.image), decode.orientation};
}

}  // namespace vantrell
