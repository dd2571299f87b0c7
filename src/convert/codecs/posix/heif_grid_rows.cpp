#include "convert/codecs/posix/heif_grid_rows.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "convert/codecs/posix/heif_grid_layout.hpp"
#include "convert/codecs/posix/heif_in_memory.hpp"
#include "convert/codecs/posix/libheif_api.hpp"
#include "convert/codecs/stream_colour.hpp"
#include "convert/codecs/system_codecs.hpp"
#include "convert/spare_cores.hpp"

namespace vantrell::system_codecs {

namespace {

class GridRows final : public RowDecoder {
  public:
    static std::unique_ptr<RowDecoder> open(ByteSource& source);

    GridRows() = default;
    GridRows(const GridRows&) = delete;
    GridRows& operator=(const GridRows&) = delete;
    ~GridRows() override {
        {
            const std::scoped_lock guard(lock_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

    bool read_rows(std::byte* first, std::size_t stride, std::uint32_t count) override {
        for (std::uint32_t i = 0; i < count; ++i, ++next_row_) {
            if (next_row_ >= height_) return false;
            const std::uint32_t band = next_row_ / tile_height_;
            if (!band_ready(band)) return false;
            const DecodedImage& rows = bands_[band % bands_.size()];
            std::memcpy(first + std::size_t{i} * stride,
                        rows.row<std::byte>(next_row_ - band * tile_height_), rows.row_bytes());
            if (next_row_ + 1 == std::min(height_, (band + 1) * tile_height_)) release(band);
        }
        return true;
    }

    bool finish() override { return next_row_ == height_; }

  private:
    // Tile `index` (row by row) into its band, in the colours libheif gives each tile of a grid
    // (RGB planes). The rows are RGB, what a JPEG takes: a grid with alpha is read whole.
    bool decode_tile(heif_context* context, std::size_t index) {
        heif_image_handle* raw_handle = nullptr;
        const heif_error found =
            heif().heif_context_get_image_handle(context, grid_.tiles[index], &raw_handle);
        const std::unique_ptr<heif_image_handle, HandleDeleter> handle(raw_handle);
        if (found.code != heif_error_Ok) return false;
        heif_image* raw_image = nullptr;
        const heif_error decoded = heif().heif_decode_image(
            handle.get(), &raw_image, heif_colorspace_RGB, heif_chroma_444, options_.get());
        const std::unique_ptr<heif_image, ImageDeleter> image(raw_image);
        if (decoded.code != heif_error_Ok || !image) return false;

        std::array<const std::uint8_t*, 3> planes{};
        std::array<int, 3> strides{};
        const heif_channel channels[] = {heif_channel_R, heif_channel_G, heif_channel_B};
        for (int c = 0; c < 3; ++c) {
            planes[c] = heif().heif_image_get_plane(image.get(), channels[c], &strides[c]);
            if (planes[c] == nullptr ||
                heif().heif_image_get_width(image.get(), channels[c]) <
                    static_cast<int>(tile_width_) ||
                heif().heif_image_get_height(image.get(), channels[c]) <
                    static_cast<int>(tile_height_) ||
                heif().heif_image_get_bits_per_pixel_range(image.get(), channels[c]) != 8)
                return false;
        }
        const auto column = static_cast<std::uint32_t>(index % grid_.columns);
        const auto band = static_cast<std::uint32_t>(index / grid_.columns);
        const std::uint32_t x0 = column * tile_width_;
        const std::uint32_t y0 = band * tile_height_;
        const std::uint32_t w = std::min(tile_width_, width_ - x0);
        const std::uint32_t h = std::min(tile_height_, height_ - y0);
        DecodedImage& rows = bands_[band % bands_.size()];
        for (std::uint32_t y = 0; y < h; ++y) {
            std::uint8_t* out = rows.row<std::uint8_t>(y) + std::size_t{x0} * 3;
            const std::size_t at = std::size_t{y};
            const std::uint8_t* r = planes[0] + at * static_cast<std::size_t>(strides[0]);
            const std::uint8_t* g = planes[1] + at * static_cast<std::size_t>(strides[1]);
            const std::uint8_t* b = planes[2] + at * static_cast<std::size_t>(strides[2]);
            for (std::uint32_t x = 0; x < w; ++x, out += 3)
                out[0] = r[x], out[1] = g[x], out[2] = b[x];
        }
        return true;
    }

    // The band's tiles: decoded here without threads of their own; with them, this thread
    // decodes what is still to be taken while it waits, so that its core does not stand idle.
    bool band_ready(std::uint32_t band) {
        if (threads_.empty()) {
            if (band == decoded_band_) return true;
            for (std::uint32_t c = 0; c < grid_.columns; ++c)
                if (!decode_tile(context_.get(), std::size_t{band} * grid_.columns + c))
                    return false;
            decoded_band_ = band;
            return true;
        }
        std::unique_lock guard(lock_);
        for (;;) {
            if (failed_) return false;
            if (done_[band % bands_.size()] == grid_.columns) return true;
            if (const auto index = take_tile()) {
                guard.unlock();
                const bool decoded = decode_tile(context_.get(), *index);
                guard.lock();
                record(*index, decoded);
                continue;
            }
            changed_.wait(guard);
        }
    }

    // The band's rows are taken: its memory may take the band after the next.
    void release(std::uint32_t band) {
        if (threads_.empty()) return;
        {
            const std::scoped_lock guard(lock_);
            done_[band % bands_.size()] = 0;
            released_ = band + 1;
        }
        changed_.notify_all();
    }

    // Under the lock: the next tile whose band has memory free, if any.
    std::optional<std::size_t> take_tile() {
        if (failed_ || stopping_ || next_tile_ == grid_.tiles.size() ||
            next_tile_ / grid_.columns >= released_ + bands_.size())
            return std::nullopt;
        return next_tile_++;
    }

    // Under the lock.
    void record(std::size_t index, bool decoded) {
        if (decoded)
            ++done_[(index / grid_.columns) % bands_.size()];
        else
            failed_ = true;
        changed_.notify_all();
    }

    // One thread's work: tiles in turn, until all are taken. Its context is made here, beside
    // the others, rather than before the threads start.
    void decode_tiles() {
        const Context context = open_in_memory(file_, /*hevc_by_libavcodec=*/true);
        std::unique_lock guard(lock_);
        if (!context) failed_ = true;
        while (!failed_ && !stopping_ && next_tile_ < grid_.tiles.size()) {
            const auto index = take_tile();
            if (!index) {
                changed_.wait(guard);
                continue;
            }
            guard.unlock();
            const bool decoded = decode_tile(context.get(), *index);
            guard.lock();
            record(*index, decoded);
        }
    }

    PixelBuffer file_;
    GridLayout grid_;
    std::uint32_t tile_width_ = 0;
    std::uint32_t tile_height_ = 0;
    std::unique_ptr<heif_decoding_options, OptionsDeleter> options_;
    Context context_;  // the reading thread's; each thread has one of its own
    std::vector<DecodedImage> bands_;
    std::uint32_t next_row_ = 0;
    std::uint32_t decoded_band_ = std::numeric_limits<std::uint32_t>::max();

    std::mutex lock_;
    std::condition_variable changed_;
    std::size_t next_tile_ = 0;
    std::size_t released_ = 0;         // bands before it are taken
    std::vector<std::uint32_t> done_;  // tiles decoded of the band each memory holds
    bool failed_ = false;
    bool stopping_ = false;
    std::vector<CoreClaim> cores_;
    std::vector<std::thread> threads_;
};

std::unique_ptr<RowDecoder> GridRows::open(ByteSource& source) {
    if (loaded_libheif() == nullptr) return nullptr;
    // A single picture is told by the boxes at the file's start, before it is read whole.
    const auto leading = read_leading_boxes(source);
    if (!leading || primary_is_grid(*leading) == false) return nullptr;
    auto rows = std::make_unique<GridRows>();
    auto file = read_into_memory(source);
    if (!file) return nullptr;
    rows->file_ = std::move(*file);

    auto layout = read_grid_layout({rows->file_.data(), rows->file_.size()});
    if (!layout) return nullptr;
    rows->grid_ = std::move(*layout);
    const GridLayout& grid = rows->grid_;
    // Shown, the tiles are pictures of the file's own, which libheif then hands out.
    for (const std::size_t flag : grid.hidden_flags)
        rows->file_.data()[flag] &= std::byte{0xFE};

    Context context = open_in_memory(rows->file_, /*hevc_by_libavcodec=*/true);
    if (!context) return nullptr;
    heif_image_handle* raw_primary = nullptr;
    if (heif().heif_context_get_primary_image_handle(context.get(), &raw_primary).code !=
        heif_error_Ok)
        return nullptr;
    const std::unique_ptr<heif_image_handle, HandleDeleter> primary(raw_primary);
    if (heif().heif_image_handle_has_alpha_channel(primary.get()) != 0 ||
        heif().heif_image_handle_get_width(primary.get()) != static_cast<int>(grid.width) ||
        heif().heif_image_handle_get_height(primary.get()) != static_cast<int>(grid.height) ||
        !check_rgba8_size(grid.width, grid.height))
        return nullptr;

    // libheif puts each tile after the one before it, by the first tile's size: all alike,
    // covering the picture, none wholly outside it.
    for (std::size_t i = 0; i < grid.tiles.size(); ++i) {
        heif_image_handle* raw_tile = nullptr;
        if (heif().heif_context_get_image_handle(context.get(), grid.tiles[i], &raw_tile).code !=
            heif_error_Ok)
            return nullptr;
        const std::unique_ptr<heif_image_handle, HandleDeleter> tile(raw_tile);
        const int w = heif().heif_image_handle_get_width(tile.get());
        const int h = heif().heif_image_handle_get_height(tile.get());
        if (i == 0) {
            if (w <= 0 || h <= 0) return nullptr;
            rows->tile_width_ = static_cast<std::uint32_t>(w);
            rows->tile_height_ = static_cast<std::uint32_t>(h);
        }
        if (w != static_cast<int>(rows->tile_width_) || h != static_cast<int>(rows->tile_height_) ||
            heif().heif_image_handle_has_alpha_channel(tile.get()) != 0 ||
            heif().heif_image_handle_get_luma_bits_per_pixel(tile.get()) != 8)
            return nullptr;
    }
    const std::uint64_t tile_w = rows->tile_width_, tile_h = rows->tile_height_;
    if (tile_w * grid.columns < grid.width || tile_w * (grid.columns - 1) >= grid.width ||
        tile_h * grid.rows < grid.height || tile_h * (grid.rows - 1) >= grid.height)
        return nullptr;

    rows->width_ = grid.width;
    rows->height_ = grid.height;
    rows->layout_ = PixelLayout::Rgb8;
    rows->colour_ = colour_of(primary.get());
    // No colour box: what the coded stream says, as for the whole picture.
    if (rows->colour_.empty())
        if (const auto points = stream_code_points(source)) rows->colour_.code_points = *points;

    rows->options_.reset(heif().heif_decoding_options_alloc());
    if (!rows->options_) return nullptr;
    rows->options_->convert_hdr_to_8bit = 1;

    // With threads, three bands: the one being taken and two being decoded (more made no
    // difference on a phone's grid); the first carries what each thread's tile costs besides.
    rows->cores_ = claim_spare_cores(max_tile_threads - 1);
    const std::size_t threads = rows->cores_.size();
    const std::uint64_t tile_work = tile_w * tile_h * 8 * (threads + 1);
    for (std::size_t i = 0; i < (threads > 0 ? 3u : 1u); ++i) {
        auto band =
            make_image(grid.width, rows->tile_height_, PixelLayout::Rgb8, i == 0 ? tile_work : 0);
        if (!band) return nullptr;
        rows->bands_.push_back(std::move(*band));
    }
    rows->done_.assign(rows->bands_.size(), 0);
    rows->context_ = std::move(context);
    try {
        for (std::size_t i = 0; i < threads; ++i)
            rows->threads_.emplace_back([raw = rows.get()] { raw->decode_tiles(); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return rows;
}

}  // namespace

std::unique_ptr<RowDecoder> heif_grid_rows(ByteSource& source) {
    return GridRows::open(source);
}

}  // namespace vantrell::system_codecs
