#include "convert/streamed_picture.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "convert/codecs/byte_source.hpp"
#include "convert/codecs/format_table.hpp"
#include "convert/codecs/output_format_table.hpp"
#include "convert/codecs/row_decoder.hpp"
#include "convert/colour.hpp"
#include "convert/output_path.hpp"
#include "convert/output_pixels.hpp"
#include "convert/row_source.hpp"
#include "convert/shrink.hpp"
#include "convert/write_output.hpp"
#include "platform/files.hpp"

namespace vantrell {

namespace {

// Rows decoded at a time: a multiple of the JPEG encoder's batch and of libjpeg's row groups.
constexpr std::uint32_t strip_rows = 32;

// The rows a decoder gives, a strip at a time, in an encoder's output layout.
class StripRows final : public RowSource {
  public:
    StripRows(RowDecoder& decoder, DecodedImage strip, OutputFormat format)
        : decoder_(&decoder), strip_(std::move(strip)), rows_(strip_, format) {}

    std::uint32_t width() const override { return decoder_->width(); }
    std::uint32_t height() const override { return decoder_->height(); }
    std::size_t row_bytes() const override { return rows_.row_bytes(); }
    // The strip is overwritten as the encoder goes on: each row is copied out of it.
    bool passthrough() const override { return false; }

    const std::uint8_t* next_row(std::uint32_t y, std::uint8_t* scratch) override {
        if (failed_ || y != next_) return nullptr;
        if (y == strip_end_ && !read_strip()) return nullptr;
        rows_.convert(y - strip_first_, scratch);
        ++next_;
        if (next_ == height() && !decoder_->finish()) {
            failed_ = true;
            return nullptr;
        }
        return scratch;
    }

    bool decoder_failed() const { return failed_; }

  private:
    bool read_strip() {
        const std::uint32_t count = std::min(strip_.height, height() - strip_end_);
        if (!decoder_->read_rows(strip_.pixels.data(), strip_.row_bytes(), count)) {
            failed_ = true;
            return false;
        }
        strip_first_ = strip_end_;
        strip_end_ += count;
        return true;
    }

    RowDecoder* decoder_;
    DecodedImage strip_;
    OutputRows rows_;
    std::uint32_t strip_first_ = 0;
    std::uint32_t strip_end_ = 0;
    std::uint32_t next_ = 0;
    bool failed_ = false;
};

// Pixels that reach the output as they were decoded: converting a strip at a time would build
// a colour transform per strip.
bool needs_no_colour_conversion(const ColourDescription& colour) {
    return colour.empty() || (!colour.code_points && is_srgb_profile(colour.icc));
}

// A decoder for the file's rows, by its leading bytes as the whole-picture path settles them.
std::unique_ptr<RowDecoder> open_rows(const std::filesystem::path& path) {
    const auto ext = lowercase_extension(path);
    if (!ext || !library_first(*ext)) return nullptr;
    auto file = platform::InputFile::open(path);
    if (!file) return nullptr;
    ByteSource source(std::move(*file));
    std::array<std::byte, 16> leading{};
    auto got = source.read(leading);
    if (!got || !source.seek(0)) return nullptr;
    const auto format = sniff_image_format(std::span(leading).first(*got));
    if (format == ImageFormat::Png) return png_row_decoder(std::move(source));
    if (format == ImageFormat::Jpeg) return jpeg_row_decoder(std::move(source));
    return nullptr;
}

}  // namespace

std::optional<ConvertOutcome> convert_in_strips(const ConvertJob& job,
                                                const ConvertOptions& options) {
    if (output_format_row(options.format).encode_rows == nullptr) return std::nullopt;
    const auto decoder = open_rows(job.path);
    if (!decoder) return std::nullopt;
    if (shrink_size(decoder->width(), decoder->height(), options.shrink_limit()))
        return std::nullopt;
    if (!needs_no_colour_conversion(decoder->colour())) return std::nullopt;

    auto strip =
        make_image(decoder->width(), std::min(strip_rows, decoder->height()), decoder->layout());
    if (!strip) return std::nullopt;
    auto name = choose_output_path(job.path, options);
    if (!name) return std::nullopt;

    StripRows rows(*decoder, std::move(*strip), options.format);
    auto written = write_output(rows, std::move(*name), options.format, options.quality, job.path);
    if (written) return ConvertOutcome(std::move(*written));
    // The picture's own fault: the whole-picture path reads it again and tells what it is.
    if (rows.decoder_failed()) return std::nullopt;
    return ConvertOutcome(std::unexpected(Message{std::move(written.error())}));
}

}  // namespace vantrell
