#include "convert/codecs/posix/hevc_libavcodec.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}
#include <libheif/heif_plugin.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "convert/codecs/posix/libheif_api.hpp"
#include "platform/posix/loaded_library.hpp"

namespace vantrell::system_codecs {

namespace {

// Opened by name with the first HEIF picture, not linked; libavutil's functions are found
// through libavcodec, which depends on it.
#define VANTRELL_LIBAVCODEC_FUNCTIONS(X) \
    X(av_frame_alloc)                    \
    X(av_frame_free)                     \
    X(av_log_set_level)                  \
    X(av_packet_alloc)                   \
    X(av_packet_free)                    \
    X(avcodec_alloc_context3)            \
    X(avcodec_find_decoder)              \
    X(avcodec_free_context)              \
    X(avcodec_open2)                     \
    X(avcodec_receive_frame)             \
    X(avcodec_send_packet)

struct Libavcodec {
#define VANTRELL_DECLARE(name) decltype(&::name) name = nullptr;
    VANTRELL_LIBAVCODEC_FUNCTIONS(VANTRELL_DECLARE)
#undef VANTRELL_DECLARE
    const AVCodec* hevc = nullptr;
};

const Libavcodec* loaded_libavcodec() {
    static const std::optional<Libavcodec> loaded = []() -> std::optional<Libavcodec> {
        const auto library = platform::LoadedLibrary::open(VANTRELL_LIBAVCODEC_SONAME);
        if (!library) return std::nullopt;
        Libavcodec api;
#define VANTRELL_BIND(name) \
    if (!library->bind(#name, api.name)) return std::nullopt;
        VANTRELL_LIBAVCODEC_FUNCTIONS(VANTRELL_BIND)
#undef VANTRELL_BIND
        api.hevc = api.avcodec_find_decoder(AV_CODEC_ID_HEVC);
        if (api.hevc == nullptr) return std::nullopt;
        // A damaged stream is reported as a failed picture, not on the standard error.
        api.av_log_set_level(AV_LOG_QUIET);
        return api;
    }();
    return loaded ? &*loaded : nullptr;
}

const Libavcodec& av() {
    return *loaded_libavcodec();
}

constexpr heif_error ok{heif_error_Ok, heif_suberror_Unspecified, ""};
constexpr heif_error end_of_data{heif_error_Decoder_plugin_error, heif_suberror_End_of_data, ""};
constexpr heif_error plugin_error{heif_error_Decoder_plugin_error, heif_suberror_Unspecified, ""};
constexpr heif_error no_memory{heif_error_Memory_allocation_error, heif_suberror_Unspecified, ""};

// The sample layouts libavcodec's HEVC decoder gives. A picture coded as RGB comes as GBR planes,
// which are the coded planes in their coded order.
struct Layout {
    AVPixelFormat format;
    heif_chroma chroma;
    int depth;
};
constexpr Layout layouts[] = {
    {AV_PIX_FMT_GRAY8, heif_chroma_monochrome, 8},
    {AV_PIX_FMT_GRAY10LE, heif_chroma_monochrome, 10},
    {AV_PIX_FMT_GRAY12LE, heif_chroma_monochrome, 12},
    {AV_PIX_FMT_YUV420P, heif_chroma_420, 8},
    {AV_PIX_FMT_YUVJ420P, heif_chroma_420, 8},
    {AV_PIX_FMT_YUV422P, heif_chroma_422, 8},
    {AV_PIX_FMT_YUV444P, heif_chroma_444, 8},
    {AV_PIX_FMT_GBRP, heif_chroma_444, 8},
    {AV_PIX_FMT_YUV420P10LE, heif_chroma_420, 10},
    {AV_PIX_FMT_YUV422P10LE, heif_chroma_422, 10},
    {AV_PIX_FMT_YUV444P10LE, heif_chroma_444, 10},
    {AV_PIX_FMT_GBRP10LE, heif_chroma_444, 10},
    {AV_PIX_FMT_YUV420P12LE, heif_chroma_420, 12},
    {AV_PIX_FMT_YUV422P12LE, heif_chroma_422, 12},
    {AV_PIX_FMT_YUV444P12LE, heif_chroma_444, 12},
    {AV_PIX_FMT_GBRP12LE, heif_chroma_444, 12},
};

const Layout* layout_of(int format) {
    for (const Layout& layout : layouts)
        if (layout.format == format) return &layout;
    return nullptr;
}

struct Decoder {
    AVCodecContext* context = nullptr;
    std::vector<std::uint8_t> stream;  // the NAL units pushed, each after a start code
};

const char* plugin_name() {
    return "libavcodec HEVC decoder";
}
void init_plugin() {}
void deinit_plugin() {}

// Above libheif's own libde265 plugin, so that the context takes this one.
int supports(heif_compression_format format) {
    return format == heif_compression_HEVC ? 300 : 0;
}

template <unsigned Threads>
heif_error new_decoder(void** decoder) {
    AVCodecContext* context = av().avcodec_alloc_context3(av().hevc);
    if (context == nullptr) return no_memory;
    // A picture coded in rows that decode side by side (wavefronts) spreads over the threads;
    // one thread is the calling one, for a grid's tiles (already side by side) and a batch's
    // files (a core each).
    context->thread_count = static_cast<int>(Threads);
    context->thread_type = FF_THREAD_SLICE;
    // A stream claiming a picture past the decoders' budget is refused before its planes are
    // allocated, whatever the item around it says.
    context->max_pixels = std::int64_t{heif_budget_side()} * heif_budget_side();
    if (av().avcodec_open2(context, av().hevc, nullptr) < 0) {
        av().avcodec_free_context(&context);
        return plugin_error;
    }
    *decoder = new Decoder{context, {}};
    return ok;
}

void free_decoder(void* decoder) {
    auto* held = static_cast<Decoder*>(decoder);
    av().avcodec_free_context(&held->context);
    delete held;
}

void set_strict_decoding(void*, int) {}

// NAL units, each after its 4-byte length; libavcodec reads them after start codes.
heif_error push_data(void* decoder, const void* data, std::size_t size) {
    auto* held = static_cast<Decoder*>(decoder);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t at = 0; at < size;) {
        if (size - at < 4) return end_of_data;
        const std::uint32_t length = std::uint32_t{bytes[at]} << 24 |
                                     std::uint32_t{bytes[at + 1]} << 16 |
                                     std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
        at += 4;
        if (length > size - at) return end_of_data;
        constexpr std::uint8_t start_code[] = {0, 0, 0, 1};
        held->stream.insert(held->stream.end(), std::begin(start_code), std::end(start_code));
        held->stream.insert(held->stream.end(), bytes + at, bytes + at + length);
        at += length;
    }
    return ok;
}

// The picture's planes as they came, with the colour numbers the stream gives: what libheif's
// libde265 plugin hands it for the same stream.
heif_error to_heif_image(const AVFrame& frame, heif_image** out) {
    const Layout* layout = layout_of(frame.format);
    if (layout == nullptr || frame.width <= 0 || frame.height <= 0) return plugin_error;
    const bool mono = layout->chroma == heif_chroma_monochrome;
    heif_image* image = nullptr;
    heif_error made = heif().heif_image_create(
        frame.width, frame.height, mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
        layout->chroma, &image);
    if (made.code != heif_error_Ok) return made;
    const heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int c = 0; c < (mono ? 1 : 3); ++c) {
        const bool halved_across = c > 0 && layout->chroma != heif_chroma_444;
        const bool halved_down = c > 0 && layout->chroma == heif_chroma_420;
        const int width = halved_across ? (frame.width + 1) / 2 : frame.width;
        const int height = halved_down ? (frame.height + 1) / 2 : frame.height;
        if (frame.data[c] == nullptr ||
            heif().heif_image_add_plane(image, channels[c], width, height, layout->depth).code !=
                heif_error_Ok) {
            heif().heif_image_release(image);
            return plugin_error;
        }
        int to_stride = 0;
        std::uint8_t* to = heif().heif_image_get_plane(image, channels[c], &to_stride);
        const std::size_t row = static_cast<std::size_t>(width) * ((layout->depth + 7) / 8);
        for (int y = 0; y < height; ++y)
            std::memcpy(to + static_cast<std::size_t>(y) * static_cast<std::size_t>(to_stride),
                        frame.data[c] + static_cast<std::ptrdiff_t>(y) * frame.linesize[c], row);
    }
    heif_color_profile_nclx* nclx = heif().heif_nclx_color_profile_alloc();
    if (nclx != nullptr) {
        // Numbers outside the known ones are left unspecified, as the setters do.
        (void)heif().heif_nclx_color_profile_set_color_primaries(
            nclx, static_cast<std::uint16_t>(frame.color_primaries));
        (void)heif().heif_nclx_color_profile_set_transfer_characteristics(
            nclx, static_cast<std::uint16_t>(frame.color_trc));
        (void)heif().heif_nclx_color_profile_set_matrix_coefficients(
            nclx, static_cast<std::uint16_t>(frame.colorspace));
        nclx->full_range_flag = frame.color_range == AVCOL_RANGE_JPEG;
        (void)heif().heif_image_set_nclx_color_profile(image, nclx);
        heif().heif_nclx_color_profile_free(nclx);
    }
    *out = image;
    return ok;
}

// Every picture the data holds is decoded; the last one is the image.
heif_error decode_image(void* decoder, heif_image** out) {
    auto* held = static_cast<Decoder*>(decoder);
    *out = nullptr;
    AVPacket* packet = av().av_packet_alloc();
    AVFrame* frame = av().av_frame_alloc();
    heif_error result = packet != nullptr && frame != nullptr ? ok : no_memory;
    if (result.code == heif_error_Ok && !held->stream.empty()) {
        // libavcodec reads up to this far past the data's end, which must be zeros.
        const std::size_t size = held->stream.size();
        held->stream.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = held->stream.data();
        packet->size = static_cast<int>(size);
        // A picture it cannot decode gives no frame, and no image, as with libde265.
        (void)av().avcodec_send_packet(held->context, packet);
        held->stream.resize(size);
    }
    if (result.code == heif_error_Ok) (void)av().avcodec_send_packet(held->context, nullptr);
    while (result.code == heif_error_Ok && av().avcodec_receive_frame(held->context, frame) == 0) {
        if (*out != nullptr) heif().heif_image_release(*out);
        *out = nullptr;
        result = to_heif_image(*frame, out);
    }
    av().av_frame_free(&frame);
    av().av_packet_free(&packet);
    return result;
}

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
                                     "libavcodec"};

template <unsigned... Threads>
const heif_decoder_plugin* plugin_for(unsigned threads,
                                      std::integer_sequence<unsigned, Threads...>) {
    const heif_decoder_plugin* found = nullptr;
    ((found = Threads == threads ? &plugin<Threads> : found), ...);
    return found;
}

std::atomic<bool> allowed{true};

}  // namespace

bool use_libavcodec_hevc(heif_context* context, unsigned threads) {
    if (!allowed.load(std::memory_order_relaxed) || loaded_libavcodec() == nullptr) return false;
    const heif_decoder_plugin* chosen = plugin_for(std::clamp(threads, 1u, max_tile_threads),
                                                   std::make_integer_sequence<unsigned, 17>{});
    return chosen != nullptr && heif().heif_register_decoder(context, chosen).code == heif_error_Ok;
}

void allow_libavcodec_hevc(bool allowed_now) {
    allowed.store(allowed_now, std::memory_order_relaxed);
}

}  // namespace vantrell::system_codecs
