#include <libheif/heif.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "convert/codecs/decode_support.hpp"
#include "convert/codecs/decoders.hpp"
#include "convert/codecs/posix/heif_grid_layout.hpp"
#include "convert/codecs/posix/hevc_libavcodec.hpp"
#include "convert/codecs/posix/hevc_threads.hpp"
#include "convert/codecs/posix/libheif_api.hpp"
#include "convert/codecs/sample_math.hpp"
#include "convert/codecs/stream_colour.hpp"
#include "convert/codecs/system_codecs.hpp"
#include "convert/spare_cores.hpp"
#include "platform/posix/loaded_library.hpp"

namespace vantrell::system_codecs {

const Libheif* loaded_libheif() {
    static const std::optional<Libheif> loaded = []() -> std::optional<Libheif> {
        const auto library = platform::LoadedLibrary::open(VANTRELL_LIBHEIF_SONAME);
        if (!library) return std::nullopt;
        Libheif api;
#define VANTRELL_BIND(name) \
    if (!library->bind(#name, api.name)) return std::nullopt;
        VANTRELL_LIBHEIF_FUNCTIONS(VANTRELL_BIND)
#undef VANTRELL_BIND
        api.heif_init(nullptr);
        return api;
    }();
    return loaded ? &*loaded : nullptr;
}

namespace {

// libheif reads the file through us, so a failing read keeps its operating-system text and
// the compressed data is never held twice.
struct FileReader {
    ByteSource& source;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    std::optional<std::string> os_error;
};

std::int64_t reader_position(void* user) {
    return static_cast<std::int64_t>(static_cast<FileReader*>(user)->position);
}

int reader_read(void* data, std::size_t size, void* user) {
    auto& reader = *static_cast<FileReader*>(user);
    auto* into = static_cast<std::byte*>(data);
    std::size_t done = 0;
    while (done < size) {
        auto got = reader.source.read({into + done, size - done});
        if (!got) {
            reader.os_error = got.error();
            return 1;
        }
        if (*got == 0) return 1;
        done += *got;
        reader.position += *got;
    }
    return 0;
}

int reader_seek(std::int64_t position, void* user) {
    auto& reader = *static_cast<FileReader*>(user);
    if (position < 0) return 1;
    if (auto moved = reader.source.seek(static_cast<std::uint64_t>(position)); !moved) {
        reader.os_error = moved.error();
        return 1;
    }
    reader.position = static_cast<std::uint64_t>(position);
    return 0;
}

heif_reader_grow_status reader_wait_for_size(std::int64_t target, void* user) {
    const auto& reader = *static_cast<FileReader*>(user);
    return target >= 0 && static_cast<std::uint64_t>(target) <= reader.size
               ? heif_reader_grow_status_size_reached
               : heif_reader_grow_status_size_beyond_eof;
}

constexpr heif_reader file_reader_api = {
    1, reader_position, reader_read, reader_seek, reader_wait_for_size,
};

bool is_missing_codec(const heif_error& error) {
    return error.code == heif_error_Unsupported_feature &&
           error.subcode == heif_suberror_Unsupported_codec;
}

std::unexpected<DecodeFailure> heif_failure(const heif_error& error, const FileReader& reader) {
    if (reader.os_error) return failure(DecodeFailureKind::Unreadable, *reader.os_error);
    if (error.code == heif_error_Unsupported_filetype || is_missing_codec(error))
        return failure(DecodeFailureKind::CodecMissing);
    if (error.code == heif_error_Memory_allocation_error)
        return failure(DecodeFailureKind::OutOfMemory);
    const auto kind = error.subcode == heif_suberror_End_of_data ? DecodeFailureKind::Truncated
                      : error.code == heif_error_Unsupported_feature
                          ? DecodeFailureKind::Unsupported
                          : DecodeFailureKind::Corrupt;
    return failure(kind, error.message != nullptr ? error.message : "");
}

// Brands that name their compression: without the matching decoder the file cannot be read,
// as on Windows without the codec extension.
bool decoder_missing_for_brand(std::span<const std::byte> leading) {
    if (leading.size() < 12) return false;
    const std::string_view brand(reinterpret_cast<const char*>(leading.data()) + 8, 4);
    for (std::string_view hevc : {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs"})
        if (brand == hevc) return !heif().heif_have_decoder_for_format(heif_compression_HEVC);
    if (brand == "avif" || brand == "avis")
        return !heif().heif_have_decoder_for_format(heif_compression_AV1);
    return false;
}

// Whether the file's leading boxes say its primary picture is not a grid; leaves `source` at its
// start.
bool primary_is_single(ByteSource& source) {
    std::vector<std::byte> leading(std::size_t{64} << 10);
    const auto got = source.read(leading);
    if (!got || !source.seek(0)) return false;
    leading.resize(*got);
    return primary_is_grid(leading) == false;
}

}  // namespace

ColourDescription colour_of(const heif_image_handle* handle) {
    const std::size_t icc_size = heif().heif_image_handle_get_raw_color_profile_size(handle);
    if (icc_size >= min_icc_profile_bytes && icc_size <= max_icc_profile_bytes) {
        std::vector<std::byte> icc(icc_size);
        if (heif().heif_image_handle_get_raw_color_profile(handle, icc.data()).code ==
            heif_error_Ok)
            return ColourDescription{std::move(icc), std::nullopt};
    }
    heif_color_profile_nclx* raw_nclx = nullptr;
    const heif_error got = heif().heif_image_handle_get_nclx_color_profile(handle, &raw_nclx);
    // Owned at once: libheif may hand a profile over even with a failure.
    const std::unique_ptr<heif_color_profile_nclx, NclxDeleter> nclx(raw_nclx);
    if (got.code != heif_error_Ok || !nclx) return {};
    return ColourDescription{
        {},
        CodePoints{static_cast<std::uint16_t>(nclx->color_primaries),
                   static_cast<std::uint16_t>(nclx->transfer_characteristics)}};
}

SystemDecodeResult decode_heif(ByteSource& source) {
    if (loaded_libheif() == nullptr) return failure(DecodeFailureKind::CodecMissing);
    std::array<std::byte, 12> leading{};
    auto got = source.read(leading);
    if (!got) return failure(DecodeFailureKind::Unreadable, got.error());
    if (decoder_missing_for_brand(std::span(leading).first(*got)))
        return failure(DecodeFailureKind::CodecMissing);
    if (auto rewound = source.seek(0); !rewound)
        return failure(DecodeFailureKind::Unreadable, rewound.error());

    auto size = source.size();
    if (!size) return failure(DecodeFailureKind::Unreadable, size.error());
    FileReader reader{source, *size, 0, std::nullopt};

    std::unique_ptr<heif_context, ContextDeleter> context(heif().heif_context_alloc());
    if (!context) return failure(DecodeFailureKind::OutOfMemory);
    // A grid's tiles are pictures of their own, decoded side by side on the cores the batch
    // leaves idle; with none idle they are decoded on this thread, one after another. This
    // thread only waits while they run, so its core is the first tile's.
    const std::vector<CoreClaim> tile_cores = claim_spare_cores(max_tile_threads - 1);
    heif().heif_context_set_max_decoding_threads(
        context.get(), tile_cores.empty() ? 0 : static_cast<int>(tile_cores.size()) + 1);
    // A single HEVC picture takes those cores into its decoder's own threads instead (libde265's
    // when libavcodec is missing); a grid's tiles each have one.
    const unsigned hevc_threads = !tile_cores.empty() && primary_is_single(source)
                                      ? static_cast<unsigned>(tile_cores.size()) + 1
                                      : 1;
    if (!use_libavcodec_hevc(context.get(), hevc_threads) && hevc_threads > 1)
        (void)use_threaded_hevc(context.get(), hevc_threads);

    heif_error error =
        heif().heif_context_read_from_reader(context.get(), &file_reader_api, &reader, nullptr);
    if (error.code != heif_error_Ok) return heif_failure(error, reader);

    heif_image_handle* raw_handle = nullptr;
    error = heif().heif_context_get_primary_image_handle(context.get(), &raw_handle);
    std::unique_ptr<heif_image_handle, HandleDeleter> handle(raw_handle);
    if (error.code != heif_error_Ok) return heif_failure(error, reader);

    // The handle's size already has the rotation and crop applied.
    const int declared_width = heif().heif_image_handle_get_width(handle.get());
    const int declared_height = heif().heif_image_handle_get_height(handle.get());
    if (declared_width > 0 && declared_height > 0) {
        if (auto fits = check_rgba8_size(static_cast<std::uint64_t>(declared_width),
                                         static_cast<std::uint64_t>(declared_height));
            !fits)
            return std::unexpected(fits.error());
    }
    // A grid or overlay is put together on a canvas of the size its own data gives, which
    // libheif does not hold to the declared size, and a grid's tiles may be larger than the
    // picture. Each side (libheif limits both alike) may reach what a square picture within
    // the decoders' budget has, and past that only the declared sides: a few hundred bytes of
    // file can no longer claim gigabytes.
    const int budget_side = heif_budget_side();
    const int declared_side = std::max(heif().heif_image_handle_get_ispe_width(handle.get()),
                                       heif().heif_image_handle_get_ispe_height(handle.get()));
    const int side_limit = std::max(budget_side, declared_side);
    heif().heif_context_set_maximum_image_size_limit(
        context.get(), side_limit < std::numeric_limits<int>::max() ? side_limit + 1 : side_limit);

    std::unique_ptr<heif_decoding_options, OptionsDeleter> options(
        heif().heif_decoding_options_alloc());
    if (!options) return failure(DecodeFailureKind::OutOfMemory);
    options->convert_hdr_to_8bit = 1;

    heif_image* raw_image = nullptr;
    error = heif().heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB,
                                     heif_chroma_interleaved_RGBA, options.get());
    std::unique_ptr<heif_image, ImageDeleter> decoded(raw_image);
    if (error.code != heif_error_Ok) return heif_failure(error, reader);
    ColourDescription colour = colour_of(handle.get());
    handle.reset();
    context.reset();
    // No colour box: what the coded stream says, which libheif does not hand over.
    if (colour.empty())
        if (const auto points = stream_code_points(source)) colour.code_points = *points;

    const int width = heif().heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int height = heif().heif_image_get_height(decoded.get(), heif_channel_interleaved);
    int stride = 0;
    std::uint8_t* plane =
        heif().heif_image_get_plane(decoded.get(), heif_channel_interleaved, &stride);
    if (width <= 0 || height <= 0 || plane == nullptr ||
        std::int64_t{stride} < std::int64_t{width} * 4 ||
        heif().heif_image_get_bits_per_pixel_range(decoded.get(), heif_channel_interleaved) != 8)
        return failure(DecodeFailureKind::Unsupported,
                       "The decoded HEIF image has an unexpected pixel layout.");
    if (auto fits =
            check_rgba8_size(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
        !fits)
        return std::unexpected(fits.error());

    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    const bool premultiplied = heif().heif_image_is_premultiplied_alpha(decoded.get()) != 0;
    if (premultiplied) {
        for (std::uint32_t y = 0; y < h; ++y)
            unpremultiply_pixels(plane + std::size_t{y} * static_cast<std::size_t>(stride), w, 4);
    }

    const std::size_t row_bytes = std::size_t{w} * 4;
    if (static_cast<std::size_t>(stride) == row_bytes) {
        // Packed rows already: keep libheif's picture instead of copying it, under its share of
        // the process's picture memory.
        auto reserved = process_picture_memory().reserve(row_bytes * h);
        if (!reserved)
            return std::unexpected(memory_failure(reserved.error(), w, h, row_bytes * h));
        heif_image* owned = decoded.release();
        auto pixels = PixelBuffer::adopt(
            reinterpret_cast<std::byte*>(plane), row_bytes * h,
            [](void* image) { heif().heif_image_release(static_cast<heif_image*>(image)); }, owned,
            std::move(*reserved));
        return DecodedImage{w, h, PixelLayout::Rgba8, std::move(pixels), std::move(colour)};
    }

    auto result = make_rgba8(w, h);
    if (!result) return result;
    for (std::uint32_t y = 0; y < h; ++y)
        std::memcpy(result->row<std::uint8_t>(y),
                    plane + std::size_t{y} * static_cast<std::size_t>(stride), row_bytes);
    result->colour = std::move(colour);
    return result;
}

}  // namespace vantrell::system_codecs
