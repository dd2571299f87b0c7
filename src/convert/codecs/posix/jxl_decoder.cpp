#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/resizable_parallel_runner.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "convert/codecs/system_codecs.hpp"
#include "convert/spare_cores.hpp"
#include "platform/posix/loaded_library.hpp"

namespace vantrell::system_codecs {

namespace {

constexpr std::string_view invalid_text = "The JPEG XL data is not valid.";
constexpr std::string_view truncated_text = "The JPEG XL data ends before the image is complete.";

// libjxl and what it builds on (highway, brotli) are loaded with the first JPEG XL picture, not
// at every start of a program that may never read one.
#define VANTRELL_LIBJXL_FUNCTIONS(X)      \
    X(JxlColorEncodingSetToSRGB)          \
    X(JxlDecoderCreate)                   \
    X(JxlDecoderDestroy)                  \
    X(JxlDecoderGetBasicInfo)             \
    X(JxlDecoderGetColorAsEncodedProfile) \
    X(JxlDecoderGetColorAsICCProfile)     \
    X(JxlDecoderGetICCProfileSize)        \
    X(JxlDecoderImageOutBufferSize)       \
    X(JxlDecoderProcessInput)             \
    X(JxlDecoderReleaseInput)             \
    X(JxlDecoderSetImageOutBuffer)        \
    X(JxlDecoderSetInput)                 \
    X(JxlDecoderSetParallelRunner)        \
    X(JxlDecoderSetPreferredColorProfile) \
    X(JxlDecoderSetUnpremultiplyAlpha)    \
    X(JxlDecoderSubscribeEvents)
#define VANTRELL_LIBJXL_THREADS_FUNCTIONS(X)    \
    X(JxlResizableParallelRunnerCreate)         \
    X(JxlResizableParallelRunnerDestroy)        \
    X(JxlResizableParallelRunnerSetThreads)     \
    X(JxlResizableParallelRunnerSuggestThreads) \
    X(JxlResizableParallelRunner)

struct Libjxl {
#define VANTRELL_DECLARE(name) decltype(&::name) name = nullptr;
    VANTRELL_LIBJXL_FUNCTIONS(VANTRELL_DECLARE)
    VANTRELL_LIBJXL_THREADS_FUNCTIONS(VANTRELL_DECLARE)
#undef VANTRELL_DECLARE
};

// None when either library or one of its functions is missing.
const Libjxl* loaded_libjxl() {
    static const std::optional<Libjxl> loaded = []() -> std::optional<Libjxl> {
        const auto library = platform::LoadedLibrary::open(VANTRELL_LIBJXL_SONAME);
        const auto threads = platform::LoadedLibrary::open(VANTRELL_LIBJXL_THREADS_SONAME);
        if (!library || !threads) return std::nullopt;
        Libjxl api;
#define VANTRELL_BIND(name) \
    if (!library->bind(#name, api.name)) return std::nullopt;
        VANTRELL_LIBJXL_FUNCTIONS(VANTRELL_BIND)
#undef VANTRELL_BIND
#define VANTRELL_BIND(name) \
    if (!threads->bind(#name, api.name)) return std::nullopt;
        VANTRELL_LIBJXL_THREADS_FUNCTIONS(VANTRELL_BIND)
#undef VANTRELL_BIND
        return api;
    }();
    return loaded ? &*loaded : nullptr;
}

// Only once decode_jxl has found the libraries loaded.
const Libjxl& jxl() {
    return *loaded_libjxl();
}

struct DecoderDeleter {
    void operator()(JxlDecoder* decoder) const { jxl().JxlDecoderDestroy(decoder); }
};
struct RunnerDeleter {
    void operator()(void* runner) const { jxl().JxlResizableParallelRunnerDestroy(runner); }
};

// Compressed input arrives in pieces; the decoder keeps what it needs of earlier pieces, so
// memory stays near one piece however large the file.
constexpr std::size_t input_piece = std::size_t{1} << 20;

class Input {
  public:
    explicit Input(ByteSource& source) : source_(source), bytes_(input_piece) {}

    bool at_end() const { return at_end_; }

    // Keeps the bytes the decoder has not taken yet and appends fresh ones after them.
    std::expected<void, DecodeFailure> refill(JxlDecoder* decoder) {
        const std::size_t unused = held_ != 0 ? jxl().JxlDecoderReleaseInput(decoder) : 0;
        std::memmove(bytes_.data(), bytes_.data() + (held_ - unused), unused);
        held_ = unused;
        if (held_ == bytes_.size()) bytes_.resize(bytes_.size() * 2);
        while (held_ < bytes_.size()) {
            auto got = source_.read({bytes_.data() + held_, bytes_.size() - held_});
            if (!got) return failure(DecodeFailureKind::Unreadable, got.error());
            if (*got == 0) {
                at_end_ = true;
                break;
            }
            held_ += *got;
        }
        // The input is never closed: the first frame is all we take, and an open input makes a
        // cut-off file ask for more instead of failing as corrupt.
        jxl().JxlDecoderSetInput(decoder, reinterpret_cast<const std::uint8_t*>(bytes_.data()),
                                 held_);
        return {};
    }

  private:
    ByteSource& source_;
    std::vector<std::byte> bytes_;
    std::size_t held_ = 0;
    bool at_end_ = false;
};

bool is_srgb(const JxlColorEncoding& encoding) {
    return encoding.color_space != JXL_COLOR_SPACE_XYB &&
           encoding.color_space != JXL_COLOR_SPACE_UNKNOWN &&
           encoding.white_point == JXL_WHITE_POINT_D65 &&
           (encoding.color_space == JXL_COLOR_SPACE_GRAY ||
            encoding.primaries == JXL_PRIMARIES_SRGB) &&
           encoding.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// The colour space the pixels come out in: none when it is sRGB, else its ICC profile (the
// one embedded, or libjxl's rendering of the encoded space).
ColourDescription output_colour(const JxlDecoder* dec) {
    JxlColorEncoding encoding{};
    if (jxl().JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                                 &encoding) == JXL_DEC_SUCCESS &&
        is_srgb(encoding))
        return {};
    std::size_t size = 0;
    if (jxl().JxlDecoderGetICCProfileSize(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
            JXL_DEC_SUCCESS ||
        size < min_icc_profile_bytes || size > max_icc_profile_bytes)
        return {};
    std::vector<std::byte> icc(size);
    if (jxl().JxlDecoderGetColorAsICCProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                             reinterpret_cast<std::uint8_t*>(icc.data()),
                                             size) != JXL_DEC_SUCCESS)
        return {};
    return ColourDescription{std::move(icc), std::nullopt};
}

}  // namespace

SystemDecodeResult decode_jxl(ByteSource& source) {
    if (loaded_libjxl() == nullptr) return failure(DecodeFailureKind::CodecMissing);
    std::unique_ptr<JxlDecoder, DecoderDeleter> decoder(jxl().JxlDecoderCreate(nullptr));
    if (!decoder) return failure(DecodeFailureKind::OutOfMemory);
    JxlDecoder* dec = decoder.get();
    std::unique_ptr<void, RunnerDeleter> runner(jxl().JxlResizableParallelRunnerCreate(nullptr));
    if (!runner) return failure(DecodeFailureKind::OutOfMemory);
    if (jxl().JxlDecoderSetParallelRunner(dec, jxl().JxlResizableParallelRunner, runner.get()) !=
            JXL_DEC_SUCCESS ||
        jxl().JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                                 JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        jxl().JxlDecoderSetUnpremultiplyAlpha(dec, JXL_TRUE) != JXL_DEC_SUCCESS)
        return failure(DecodeFailureKind::Corrupt, invalid_text);

    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    JxlBasicInfo info{};
    std::optional<DecodedImage> image;
    ColourDescription colour;
    std::vector<CoreClaim> decode_cores;
    Input input(source);
    if (auto read = input.refill(dec); !read) return std::unexpected(read.error());

    for (;;) {
        switch (jxl().JxlDecoderProcessInput(dec)) {
            case JXL_DEC_ERROR:
                return failure(DecodeFailureKind::Corrupt, invalid_text);
            case JXL_DEC_NEED_MORE_INPUT:
                if (input.at_end()) return failure(DecodeFailureKind::Truncated, truncated_text);
                if (auto read = input.refill(dec); !read) return std::unexpected(read.error());
                break;
            case JXL_DEC_BASIC_INFO: {
                if (jxl().JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS)
                    return failure(DecodeFailureKind::Corrupt, invalid_text);
                // The size is already the turned one: orientation is applied while decoding.
                auto made = make_rgba8(info.xsize, info.ysize);
                if (!made) return std::unexpected(made.error());
                image = std::move(*made);
                // The runner's threads do the work while this one waits: one of them has this
                // thread's core, the rest only cores the batch leaves idle, so a full batch
                // keeps to one core a file.
                decode_cores =
                    claim_spare_cores(std::max(1u, jxl().JxlResizableParallelRunnerSuggestThreads(
                                                       info.xsize, info.ysize)) -
                                      1);
                jxl().JxlResizableParallelRunnerSetThreads(runner.get(), decode_cores.size() + 1);
                break;
            }
            case JXL_DEC_COLOR_ENCODING:
                // Lossy pictures are stored in the codec's own colour space and may come out in
                // any space we ask for: sRGB, so nothing is left to convert (without a wish they
                // come out linear, which 8-bit output cannot hold well). Lossless ones come out
                // as stored, described by their profile.
                if (!info.uses_original_profile) {
                    JxlColorEncoding srgb{};
                    jxl().JxlColorEncodingSetToSRGB(&srgb, info.num_color_channels == 1);
                    jxl().JxlDecoderSetPreferredColorProfile(dec, &srgb);
                }
                colour = output_colour(dec);
                break;
            case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
                std::size_t needed = 0;
                if (!image ||
                    jxl().JxlDecoderImageOutBufferSize(dec, &format, &needed) != JXL_DEC_SUCCESS ||
                    needed != image->pixels.size())
                    return failure(DecodeFailureKind::Corrupt, invalid_text);
                if (jxl().JxlDecoderSetImageOutBuffer(dec, &format, image->pixels.data(), needed) !=
                    JXL_DEC_SUCCESS)
                    return failure(DecodeFailureKind::Corrupt, invalid_text);
                break;
            }
            case JXL_DEC_FULL_IMAGE:
                // Only the first frame is wanted.
                if (!image) return failure(DecodeFailureKind::Corrupt, invalid_text);
                image->colour = std::move(colour);
                return std::move(*image);
            case JXL_DEC_SUCCESS:
                return failure(DecodeFailureKind::Corrupt, invalid_text);
            default:
                break;
        }
    }
}

}  // namespace vantrell::system_codecs
