#include "convert/streamed_picture.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "convert/codecs/byte_source.hpp"
#include "convert/codecs/decoders.hpp"
#include "convert/codecs/format_table.hpp"
#include "convert/codecs/row_decoder.hpp"
#include "convert/colour.hpp"
#include "convert/output_format_table.hpp"
#include "convert/output_path.hpp"
#include "convert/output_pixels.hpp"
#include "convert/row_source.hpp"
#include "convert/shrink.hpp"
#include "convert/spare_cores.hpp"
#include "convert/write_output.hpp"
#include "platform/files.hpp"

namespace vantrell {

namespace {

// Rows decoded at a time: whole batches of the encoders' rows, and of libjpeg's row groups.
constexpr std::uint32_t strip_rows = 2 * encoder_row_batch;
// Strips in flight while a helper thread decodes ahead of the encoder: one being encoded, one
// being decoded, one ready.
constexpr std::size_t strips_ahead = 3;

// One strip of rows as decoded and, when the encoder takes another layout, as it takes them.
struct Strip {
    DecodedImage decoded;
    std::optional<DecodedImage> output;
};

// A ring of `count` strips for a picture, rows as decoded when `format` is none; none when
// their memory cannot be had.
std::optional<std::vector<Strip>> make_strips(const RowDecoder& decoder,
                                              std::optional<OutputFormat> format,
                                              std::size_t count) {
    const std::uint32_t rows = std::min(strip_rows, decoder.height());
    std::vector<Strip> strips;
    for (std::size_t i = 0; i < count; ++i) {
        auto decoded = make_image(decoder.width(), rows, decoder.layout());
        if (!decoded) return std::nullopt;
        strips.push_back({std::move(*decoded), std::nullopt});
        if (!format || decoder.layout() == output_layout(*format)) continue;
        auto output = make_image(decoder.width(), rows, output_layout(*format));
        if (!output) return std::nullopt;
        strips.back().output = std::move(*output);
    }
    return strips;
}

// The rows a decoder gives, a strip at a time, in an encoder's output layout; each strip is
// brought to that layout as it is decoded, and the encoder reads its rows where they are.
// With a helper, the decoder runs on a thread of its own a few strips ahead of the encoder.
class StripRows final : public RowSource {
  public:
    // Rows in `format`'s output layout, or as decoded when it is none.
    // Each strip is brought to sRGB by `colour` (none: it is already) before anything else.
    StripRows(RowDecoder& decoder, const std::optional<SrgbConversion>& colour,
              std::vector<Strip> strips, std::optional<OutputFormat> format)
        : decoder_(&decoder),
          colour_(&colour),
          strips_(std::move(strips)),
          layout_(format ? output_layout(*format) : decoder.layout()),
          row_bytes_(std::size_t{decoder.width()} * bytes_per_pixel(layout_)),
          states_(strips_.size(), State{}) {}
    StripRows(const StripRows&) = delete;
    StripRows& operator=(const StripRows&) = delete;
    ~StripRows() override {
        if (!helper_.joinable()) return;
        {
            const std::scoped_lock guard(lock_);
            stopping_ = true;
        }
        changed_.notify_all();
        helper_.join();
    }

    // Starts the decoding thread, with the core it runs on; false (and nothing started) when
    // the system gives no thread.
    bool decode_ahead(CoreClaim core) {
        try {
            helper_ = std::thread([this, core = std::move(core)] { decode_strips(); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    std::uint32_t width() const override { return decoder_->width(); }
    std::uint32_t height() const override { return decoder_->height(); }
    std::size_t row_bytes() const override { return row_bytes_; }
    bool passthrough() const override { return true; }

    const std::uint8_t* next_row(std::uint32_t y, std::uint8_t*) override {
        if (failed_ || y != next_) return nullptr;
        if (y == strip_end_ && !next_strip()) {
            failed_ = true;
            return nullptr;
        }
        ++next_;
        if (next_ == height() && !helper_.joinable() && !decoder_->finish()) {
            failed_ = true;
            return nullptr;
        }
        const Strip& strip = strips_[current_];
        const DecodedImage& rows = strip.output ? *strip.output : strip.decoded;
        return rows.row<std::uint8_t>(y - strip_first_);
    }

    bool decoder_failed() const { return failed_; }

  private:
    struct State {
        bool filled = false;
        bool read = false;  // its rows came (and after the last strip, the file's end held)
    };

    std::uint32_t strip_count(std::uint32_t first) const {
        return std::min(strip_rows, height() - first);
    }

    // The strip's rows from the decoder, in the output layout.
    bool fill(Strip& strip, std::uint32_t count) {
        if (!decoder_->read_rows(strip.decoded.pixels.data(), strip.decoded.row_bytes(), count))
            return false;
        if (*colour_) (*colour_)->apply(strip.decoded);
        if (strip.output) {
            const OutputRows rows(strip.decoded, layout_);
            for (std::uint32_t y = 0; y < count; ++y)
                rows.convert(y, strip.output->row<std::uint8_t>(y));
        }
        return true;
    }

    bool next_strip() {
        const std::uint32_t first = strip_end_;
        if (!helper_.joinable()) {
            if (!fill(strips_[0], strip_count(first))) return false;
        } else {
            std::unique_lock guard(lock_);
            // The encoder is done with the strip before: its batches never straddle two.
            if (first != 0) states_[current_].filled = false;
            changed_.notify_all();
            current_ = (first / strip_rows) % strips_.size();
            changed_.wait(guard, [&] { return states_[current_].filled; });
            if (!states_[current_].read) return false;
        }
        strip_first_ = first;
        strip_end_ = first + strip_count(first);
        return true;
    }

    // The helper's work: every strip in turn into the next free one of the ring.
    void decode_strips() {
        std::size_t slot = 0;
        for (std::uint32_t first = 0; first < height(); first += strip_rows) {
            {
                std::unique_lock guard(lock_);
                changed_.wait(guard, [&] { return stopping_ || !states_[slot].filled; });
                if (stopping_) return;
            }
            const std::uint32_t count = strip_count(first);
            bool read = fill(strips_[slot], count);
            if (read && first + count == height()) read = decoder_->finish();
            {
                const std::scoped_lock guard(lock_);
                states_[slot] = {true, read};
            }
            changed_.notify_all();
            if (!read) return;
            slot = (slot + 1) % strips_.size();
        }
    }

    RowDecoder* decoder_;
    const std::optional<SrgbConversion>* colour_;
    std::vector<Strip> strips_;
    // The rows' layout: the encoder's, or the decoder's own when there is none.
    PixelLayout layout_;
    std::size_t row_bytes_;
    std::size_t current_ = 0;
    std::uint32_t strip_first_ = 0;
    std::uint32_t strip_end_ = 0;
    std::uint32_t next_ = 0;
    bool failed_ = false;

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<State> states_;
    bool stopping_ = false;
    std::thread helper_;  // last: it stops before anything it uses goes
};

// A decoder for the file's rows, by its leading bytes as the whole-picture path settles them.
std::unique_ptr<RowDecoder> open_rows(const std::filesystem::path& path) {
    auto file = platform::InputFile::open(path);
    if (!file) return nullptr;
    ByteSource source(std::move(*file));
    const auto ext = lowercase_extension(path);
    if (!ext || !library_first(*ext)) return system_row_decoder(std::move(source));
    const auto sniffed = sniff_source(source);
    if (!sniffed) return nullptr;
    const std::optional<ImageFormat> format = *sniffed;
    if (format == ImageFormat::Png) return png_row_decoder(std::move(source));
    if (format == ImageFormat::Jpeg) return jpeg_row_decoder(std::move(source));
    if (format == ImageFormat::Tiff) return tiff_row_decoder(std::move(source));
    if (format == ImageFormat::Bmp) return bmp_row_decoder(std::move(source));
    return nullptr;
}

// The picture shrunk as its rows come, holding only the rows the filter's window reads, and
// then written whole at its new size (to any format).
std::optional<ConvertOutcome> convert_shrunk(const ConvertJob& job, const ConvertOptions& options,
                                             RowDecoder& decoder,
                                             const std::optional<SrgbConversion>& colour,
                                             ImageSize size, std::optional<CoreClaim> helper_core) {
    std::optional<DecodedImage> shrunk;
    {
        auto strips = make_strips(decoder, std::nullopt, helper_core ? strips_ahead : 1);
        if (!strips) return std::nullopt;
        StripRows rows(decoder, colour, std::move(*strips), std::nullopt);
        if (helper_core && !rows.decode_ahead(std::move(*helper_core))) return std::nullopt;
        std::uint32_t next = 0;
        const RowReader read = [&](std::byte* row) {
            const std::uint8_t* decoded = rows.next_row(next++, nullptr);
            if (decoded != nullptr) std::memcpy(row, decoded, rows.row_bytes());
            return decoded != nullptr;
        };
        auto result = shrink_rows(decoder.width(), decoder.height(), decoder.layout(), read,
                                  size.width, size.height);
        // A damaged file, or no memory: the whole-picture path says which.
        if (!result) return std::nullopt;
        shrunk = std::move(*result);
    }
    auto name = choose_output_path(job.path, options);
    if (!name) return std::nullopt;
    auto written =
        write_output(*shrunk, std::move(*name), options.format, options.quality, job.path);
    if (written) return ConvertOutcome(std::move(*written));
    return ConvertOutcome(std::unexpected(std::move(written.error())));
}

}  // namespace

std::optional<ConvertOutcome> convert_in_strips(const ConvertJob& job,
                                                const ConvertOptions& options,
                                                StripThreads threads) {
    const auto decoder = open_rows(job.path);
    if (!decoder) return std::nullopt;
    // Built once for the whole picture, as the whole picture's conversion is.
    const auto picture_bytes =
        image_byte_size(decoder->width(), decoder->height(), decoder->layout());
    if (!picture_bytes) return std::nullopt;
    const auto colour =
        SrgbConversion::for_picture(decoder->colour(), decoder->layout(), *picture_bytes);
    const auto size = shrink_size(decoder->width(), decoder->height(), options.shrink_limit());
    if (!size && !output_format_row(options.format).streams_rows) return std::nullopt;

    // A picture of more than one strip is worth a thread of its own, when a core is idle.
    std::optional<CoreClaim> helper_core =
        threads == StripThreads::SpareCore && decoder->height() > strip_rows
            ? claim_shared_core()
            : std::optional<CoreClaim>{};
    if (size) return convert_shrunk(job, options, *decoder, colour, *size, std::move(helper_core));
    auto strips = make_strips(*decoder, options.format, helper_core ? strips_ahead : 1);
    if (!strips) return std::nullopt;
    auto name = choose_output_path(job.path, options);
    if (!name) return std::nullopt;

    StripRows rows(*decoder, colour, std::move(*strips), options.format);
    if (helper_core && !rows.decode_ahead(std::move(*helper_core))) return std::nullopt;
    auto written = write_output(rows, std::move(*name), options.format, options.quality, job.path);
    if (written) return ConvertOutcome(std::move(*written));
    // The picture's own fault: the whole-picture path reads it again and tells what it is.
    if (rows.decoder_failed()) return std::nullopt;
    return ConvertOutcome(std::unexpected(std::move(written.error())));
}

}  // namespace vantrell
