/*
 * Gives a libheif context an HEVC decoder that runs libde265 with a chosen number of worker
 * threads. Registration loads libde265 once, picks the plugin table built for that thread count
 * and hands it to the context. From then on libheif drives the callbacks: it makes a decoder,
 * pushes length-prefixed NAL units into it, asks for the image and frees the decoder. The
 * callbacks reach libde265 through one shared function table without testing for it, which holds
 * because no table is registered until the library has loaded.
 */
#include "convert/codecs/posix/hevc_threads.hpp"

#include <libde265/de265.h>
#include <libheif/heif_plugin.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "convert/codecs/posix/libheif_api.hpp"
#include "platform/posix/loaded_library.hpp"

namespace vantrell::system_codecs {

namespace {

// libheif has libde265 loaded already; it is opened by name, not linked.
#define VANTRELL_LIBDE265_FUNCTIONS(X)          \
    X(de265_decode)                             \
    X(de265_flush_data)                         \
    X(de265_free_decoder)                       \
    X(de265_get_bits_per_pixel)                 \
    X(de265_get_chroma_format)                  \
    X(de265_get_image_colour_primaries)         \
    X(de265_get_image_full_range_flag)          \
    X(de265_get_image_height)                   \
    X(de265_get_image_matrix_coefficients)      \
    X(de265_get_image_plane)                    \
    X(de265_get_image_transfer_characteristics) \
    X(de265_get_image_width)                    \
    X(de265_get_next_picture)                   \
    X(de265_new_decoder)                        \
    X(de265_push_NAL)                           \
    X(de265_release_next_picture)               \
    X(de265_start_worker_threads)

struct Libde265 {
// Each listed name becomes a pointer with the type its header declares, so adding a function to
// the list both declares and binds it.
#define VANTRELL_DECLARE(name) decltype(&::name) name = nullptr;
    VANTRELL_LIBDE265_FUNCTIONS(VANTRELL_DECLARE)
#undef VANTRELL_DECLARE
};

// The static is set up once, even with several threads arriving together, and a failure is kept
// too: a missing library or function is not looked for again.
const Libde265* loaded_libde265() {
    static const std::optional<Libde265> loaded = []() -> std::optional<Libde265> {
        const auto library = platform::LoadedLibrary::open(VANTRELL_LIBDE265_SONAME);
        if (!library) return std::nullopt;
        Libde265 api;
#define VANTRELL_BIND(name) \
    if (!library->bind(#name, api.name)) return std::nullopt;
        VANTRELL_LIBDE265_FUNCTIONS(VANTRELL_BIND)
#undef VANTRELL_BIND
        return api;
    }();
    return loaded ? &*loaded : nullptr;
}

// Call only after loaded_libde265 has given non-null, as use_threaded_hevc checks before it
// registers anything.
const Libde265& de265() {
    return *loaded_libde265();
}

constexpr heif_error ok{heif_error_Ok, heif_suberror_Unspecified, ""};
constexpr heif_error end_of_data{heif_error_Decoder_plugin_error, heif_suberror_End_of_data, ""};

// What libheif holds as an opaque pointer between new_decoder and free_decoder. No stream bytes
// are kept here, since push_data passes each NAL unit straight on to the context.
struct Decoder {
    de265_decoder_context* context = nullptr;
};

const char* plugin_name() {
    return "libde265 HEVC decoder, threaded";
}
void init_plugin() {}
void deinit_plugin() {}

// Above libheif's own libde265 plugin, so that the context takes this one.
int supports(heif_compression_format format) {
    // libheif takes the decoder with the highest number, so 200 yields to the 300 of the
    // libavcodec plugin when a context has both; 0 declines the format.
    return format == heif_compression_HEVC ? 200 : 0;
}

// libheif's callback has no argument for a thread count, so the count is a template parameter and
// each one gets its own function.
template <unsigned Threads>
heif_error new_decoder(void** decoder) {
    auto* made = new Decoder{de265().de265_new_decoder()};
    if (made->context == nullptr) {
        delete made;
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, ""};
    }
    de265().de265_start_worker_threads(made->context, static_cast<int>(Threads));
    *decoder = made;
    return ok;
}

void free_decoder(void* decoder) {
    auto* held = static_cast<Decoder*>(decoder);
    de265().de265_free_decoder(held->context);
    delete held;
}

void set_strict_decoding(void*, int) {}

// NAL units, each after its 4-byte length.
heif_error push_data(void* decoder, const void* data, std::size_t size) {
    auto* held = static_cast<Decoder*>(decoder);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t at = 0; at < size;) {
        // Bytes 00 00 00 05 give length 5: the unit starts at 4 and the next length is read at 9.
        // Both tests subtract from size, which at never passes, so a huge length cannot wrap
        // around. On failure the units before it stay pushed.
        if (size - at < 4) return end_of_data;
        const std::uint32_t length = std::uint32_t{bytes[at]} << 24 |
                                     std::uint32_t{bytes[at + 1]} << 16 |
                                     std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
        at += 4;
        if (length > size - at) return end_of_data;
        de265().de265_push_NAL(held->context, bytes + at, static_cast<int>(length), 0, nullptr);
        at += length;
    }
    return ok;
}

// The picture's planes as they came, with the colour numbers the stream gives.
heif_error to_heif_image(const de265_image* picture, heif_image** out) {
    const de265_chroma chroma = de265().de265_get_chroma_format(picture);
    const bool mono = chroma == de265_chroma_mono;
    heif_image* image = nullptr;
    // The cast holds because both libraries number monochrome, 4:2:0, 4:2:2 and 4:4:4 alike, from
    // 0 to 3.
    heif_error made = heif().heif_image_create(
        de265().de265_get_image_width(picture, 0), de265().de265_get_image_height(picture, 0),
        mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr, static_cast<heif_chroma>(chroma),
        &image);
    if (made.code != heif_error_Ok) return made;
    const int depth = de265().de265_get_bits_per_pixel(picture, 0);
    const heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int c = 0; c < (mono ? 1 : 3); ++c) {
        const int width = de265().de265_get_image_width(picture, c);
        const int height = de265().de265_get_image_height(picture, c);
        int stride = 0;
        const std::uint8_t* from = de265().de265_get_image_plane(picture, c, &stride);
        // All planes must share the first one's depth: 8-bit luma with 10-bit chroma is refused.
        // The image is still owned here, so it is released before the error goes back.
        if (de265().de265_get_bits_per_pixel(picture, c) != depth || width <= 0 || height <= 0 ||
            from == nullptr ||
            heif().heif_image_add_plane(image, channels[c], width, height, depth).code !=
                heif_error_Ok) {
            heif().heif_image_release(image);
            return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, ""};
        }
        int to_stride = 0;
        std::uint8_t* to = heif().heif_image_get_plane(image, channels[c], &to_stride);
        // Bytes in a row without padding: at 8 bits a sample takes (8 + 7) / 8 = 1 byte, at 10
        // bits 17 / 8 = 2, so 512 samples take 1024. Rows are copied singly because the two
        // strides may differ.
        const std::size_t row = static_cast<std::size_t>(width) * ((depth + 7) / 8);
        for (int y = 0; y < height; ++y)
            std::memcpy(to + static_cast<std::size_t>(y) * static_cast<std::size_t>(to_stride),
                        from + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride), row);
    }
    heif_color_profile_nclx* nclx = heif().heif_nclx_color_profile_alloc();
    // Without memory for the profile the picture is still returned, only without its colour
    // numbers.
    if (nclx != nullptr) {
        // Numbers outside the known ones are left unspecified, as the setters do.
        (void)heif().heif_nclx_color_profile_set_color_primaries(
            nclx, static_cast<std::uint16_t>(de265().de265_get_image_colour_primaries(picture)));
        (void)heif().heif_nclx_color_profile_set_transfer_characteristics(
            nclx,
            static_cast<std::uint16_t>(de265().de265_get_image_transfer_characteristics(picture)));
        (void)heif().heif_nclx_color_profile_set_matrix_coefficients(
            nclx, static_cast<std::uint16_t>(de265().de265_get_image_matrix_coefficients(picture)));
        nclx->full_range_flag = de265().de265_get_image_full_range_flag(picture) != 0;
        (void)heif().heif_image_set_nclx_color_profile(image, nclx);
        heif().heif_nclx_color_profile_free(nclx);
    }
    *out = image;
    return ok;
}

// Every picture the data holds is decoded; the last one is the image.
heif_error decode_image(void* decoder, heif_image** out) {
    auto* held = static_cast<Decoder*>(decoder);
    // Tells libde265 that no more data comes, so that it also gives out pictures it holds back for
    // reordering. It has to come before the loop.
    de265().de265_flush_data(held->context);
    *out = nullptr;
    heif_error result = ok;
    for (int more = 1; more != 0;) {
        more = 0;
        if (de265().de265_decode(held->context, &more) != DE265_OK) break;
        if (const de265_image* picture = de265().de265_get_next_picture(held->context)) {
            // The earlier image is dropped before the next is made, so one image at most is held
            // and nothing leaks.
            if (*out != nullptr) heif().heif_image_release(*out);
            *out = nullptr;
            // The planes belong to libde265 until the picture is released, so the copy comes
            // first, and the release follows even when the copy failed.
            result = to_heif_image(picture, out);
            de265().de265_release_next_picture(held->context);
            if (result.code != heif_error_Ok) return result;
        }
    }
    return result;
}

// One table for each thread count, differing only in new_decoder. They have static storage, so the
// pointer given to libheif stays valid.
template <unsigned Threads>
constexpr heif_decoder_plugin plugin{2,
                                     plugin_name,
                                     init_plugin,
                                     deinit_plugin,
                                     supports,
                                     new_decoder<Threads>,
                                     free_decoder,
                                     push_data,
                                     decode_image,
                                     set_strict_decoding,
                                     "libde265-threaded"};

// Tries every count in the sequence and keeps the match: for 4, found stays null through 3,
// becomes the table for 4 and is left alone after that. A count outside the sequence gives null.
template <unsigned... Threads>
const heif_decoder_plugin* plugin_for(unsigned threads,
                                      std::integer_sequence<unsigned, Threads...>) {
    const heif_decoder_plugin* found = nullptr;
    ((found = Threads == threads ? &plugin<Threads> : found), ...);
    return found;
}

}  // namespace

// On false the context keeps the decoder it had; fewer than 2 threads leave nothing to share out.
bool use_threaded_hevc(heif_context* context, unsigned threads) {
    if (threads < 2 || loaded_libde265() == nullptr) return false;
    // The sequence runs from 0 to 16, so max_tile_threads must not be raised past 16 without
    // lengthening it, or larger requests find no table.
    const heif_decoder_plugin* chosen =
        plugin_for(std::min(threads, max_tile_threads), std::make_integer_sequence<unsigned, 17>{});
    return chosen != nullptr && heif().heif_register_decoder(context, chosen).code == heif_error_Ok;
}

}  // namespace vantrell::system_codecs
