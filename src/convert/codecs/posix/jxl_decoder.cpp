#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/resizable_parallel_runner.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "convert/codecs/posix/jxl_rows.hpp"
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
    X(JxlDecoderSetImageOutCallback)      \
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

constexpr JxlPixelFormat rgba8{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
// Rows of a picture without alpha come as RGB: what a JPEG takes, with nothing to convert.
constexpr JxlPixelFormat rgb8{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};

// A decoder with its runner, which gets its threads once the picture's size is known.
struct Session {
    std::unique_ptr<JxlDecoder, DecoderDeleter> decoder;
    std::unique_ptr<void, RunnerDeleter> runner;
};

std::expected<Session, DecodeFailure> start_session() {
    Session session{
        std::unique_ptr<JxlDecoder, DecoderDeleter>(jxl().JxlDecoderCreate(nullptr)),
        std::unique_ptr<void, RunnerDeleter>(jxl().JxlResizableParallelRunnerCreate(nullptr))};
    if (!session.decoder || !session.runner) return failure(DecodeFailureKind::OutOfMemory);
    JxlDecoder* dec = session.decoder.get();
    if (jxl().JxlDecoderSetParallelRunner(dec, jxl().JxlResizableParallelRunner,
                                          session.runner.get()) != JXL_DEC_SUCCESS ||
        jxl().JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                                 JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        jxl().JxlDecoderSetUnpremultiplyAlpha(dec, JXL_TRUE) != JXL_DEC_SUCCESS)
        return failure(DecodeFailureKind::Corrupt, invalid_text);
    return session;
}

// Lossy pictures are stored in the codec's own colour space and may come out in any space we
// ask for: sRGB, so nothing is left to convert (without a wish they come out linear, which
// 8-bit output cannot hold well). Lossless ones come out as stored, described by their profile.
ColourDescription choose_colour(JxlDecoder* dec, const JxlBasicInfo& info) {
    if (!info.uses_original_profile) {
        JxlColorEncoding srgb{};
        jxl().JxlColorEncodingSetToSRGB(&srgb, info.num_color_channels == 1);
        jxl().JxlDecoderSetPreferredColorProfile(dec, &srgb);
    }
    return output_colour(dec);
}

}  // namespace

SystemDecodeResult decode_jxl(ByteSource& source) {
    if (loaded_libjxl() == nullptr) return failure(DecodeFailureKind::CodecMissing);
    auto session = start_session();
    if (!session) return std::unexpected(session.error());
    JxlDecoder* dec = session->decoder.get();
    void* runner = session->runner.get();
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
                jxl().JxlResizableParallelRunnerSetThreads(runner, decode_cores.size() + 1);
                break;
            }
            case JXL_DEC_COLOR_ENCODING:
                colour = choose_colour(dec, info);
                break;
            case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
                std::size_t needed = 0;
                if (!image ||
                    jxl().JxlDecoderImageOutBufferSize(dec, &rgba8, &needed) != JXL_DEC_SUCCESS ||
                    needed != image->pixels.size())
                    return failure(DecodeFailureKind::Corrupt, invalid_text);
                if (jxl().JxlDecoderSetImageOutBuffer(dec, &rgba8, image->pixels.data(), needed) !=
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

namespace {

class JxlRows final : public RowDecoder {
  public:
    static std::unique_ptr<RowDecoder> open(ByteSource source);

    JxlRows(ByteSource source, Session session)
        : source_(std::move(source)), input_(source_), session_(std::move(session)) {}
    JxlRows(const JxlRows&) = delete;
    JxlRows& operator=(const JxlRows&) = delete;
    ~JxlRows() override {
        if (!driver_.joinable()) return;
        stopping_ = true;
        driver_.join();
    }

    bool read_rows(std::byte* first, std::size_t stride, std::uint32_t count) override {
        for (std::uint32_t i = 0; i < count; ++i, ++next_row_) {
            if (next_row_ >= height_ || !row_complete(next_row_)) return false;
            std::memcpy(first + std::size_t{i} * stride, image_->row<std::byte>(next_row_),
                        image_->row_bytes());
        }
        return true;
    }

    bool finish() override {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return finished_; });
        return succeeded_;
    }

  private:
    bool row_complete(std::uint32_t y) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return finished_ || counts_[y].load() == width_; });
        return counts_[y].load() == width_;
    }

    // On the runner's threads, in any order: a stretch of one row.
    static void take_pixels(void* opaque, std::size_t x, std::size_t y, std::size_t count,
                            const void* pixels) {
        auto& rows = *static_cast<JxlRows*>(opaque);
        if (y >= rows.height_ || x > rows.width_ || count > rows.width_ - x) return;
        const std::size_t pixel = rows.format_.num_channels;
        std::memcpy(rows.image_->row<std::uint8_t>(static_cast<std::uint32_t>(y)) + x * pixel,
                    pixels, count * pixel);
        const auto n = static_cast<std::uint32_t>(count);
        if (rows.counts_[y].fetch_add(n) + n != rows.width_) return;
        // Taken under the lock, so that a reader about to wait cannot miss the row.
        { const std::scoped_lock guard(rows.lock_); }
        rows.changed_.notify_all();
    }

    // The rest of the picture, on a thread of its own while the rows are taken.
    void drive() {
        JxlDecoder* dec = session_.decoder.get();
        bool decoded = false;
        for (bool going = true; going && !stopping_;) {
            switch (jxl().JxlDecoderProcessInput(dec)) {
                case JXL_DEC_NEED_MORE_INPUT:
                    going = !input_.at_end() && input_.refill(dec).has_value();
                    break;
                case JXL_DEC_FULL_IMAGE:
                    decoded = true;
                    going = false;
                    break;
                case JXL_DEC_ERROR:
                case JXL_DEC_SUCCESS:
                case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
                    going = false;
                    break;
                default:
                    break;
            }
        }
        {
            const std::scoped_lock guard(lock_);
            finished_ = true;
            succeeded_ = decoded;
        }
        changed_.notify_all();
    }

    ByteSource source_;
    Input input_;
    Session session_;
    std::vector<CoreClaim> cores_;
    JxlPixelFormat format_ = rgb8;
    std::optional<DecodedImage> image_;
    std::vector<std::atomic<std::uint32_t>> counts_;  // pixels of each row come so far
    std::uint32_t next_row_ = 0;

    std::mutex lock_;
    std::condition_variable changed_;
    bool finished_ = false;
    bool succeeded_ = false;
    std::atomic<bool> stopping_ = false;
    std::thread driver_;
};

std::unique_ptr<RowDecoder> JxlRows::open(ByteSource source) {
    if (loaded_libjxl() == nullptr) return nullptr;
    // Without an idle core there is nothing to overlap: the file is not even opened here.
    std::vector<CoreClaim> first_core = claim_spare_cores(1);
    if (first_core.empty()) return nullptr;
    auto session = start_session();
    if (!session) return nullptr;
    auto rows = std::make_unique<JxlRows>(std::move(source), std::move(*session));
    rows->cores_ = std::move(first_core);
    JxlDecoder* dec = rows->session_.decoder.get();
    if (!rows->input_.refill(dec)) return nullptr;
    JxlBasicInfo info{};
    for (;;) {
        switch (jxl().JxlDecoderProcessInput(dec)) {
            case JXL_DEC_NEED_MORE_INPUT:
                if (rows->input_.at_end() || !rows->input_.refill(dec)) return nullptr;
                break;
            case JXL_DEC_BASIC_INFO: {
                if (jxl().JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS ||
                    info.have_animation || info.orientation != JXL_ORIENT_IDENTITY ||
                    !check_rgba8_size(info.xsize, info.ysize))
                    return nullptr;
                // As for the whole picture, one of the runner's threads has this thread's core:
                // libjxl hands over its first rows only once every group is decoded, and until
                // then this thread has nothing to encode.
                for (CoreClaim& more :
                     claim_spare_cores(std::max(2u, jxl().JxlResizableParallelRunnerSuggestThreads(
                                                        info.xsize, info.ysize)) -
                                       2))
                    rows->cores_.push_back(std::move(more));
                jxl().JxlResizableParallelRunnerSetThreads(rows->session_.runner.get(),
                                                           rows->cores_.size() + 1);
                rows->width_ = info.xsize;
                rows->height_ = info.ysize;
                rows->format_ = info.alpha_bits != 0 ? rgba8 : rgb8;
                rows->layout_ = info.alpha_bits != 0 ? PixelLayout::Rgba8 : PixelLayout::Rgb8;
                break;
            }
            case JXL_DEC_COLOR_ENCODING:
                rows->colour_ = choose_colour(dec, info);
                break;
            case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
                std::size_t needed = 0;
                if (rows->width_ == 0 ||
                    jxl().JxlDecoderImageOutBufferSize(dec, &rows->format_, &needed) !=
                        JXL_DEC_SUCCESS ||
                    needed !=
                        std::size_t{rows->width_} * rows->height_ * rows->format_.num_channels)
                    return nullptr;
                // Handing rows out as they come, libjxl holds the whole frame in floats beside
                // them: a 5120 x 2880 picture peaks near 250 MB instead of 90.
                const std::uint64_t frame_floats =
                    std::uint64_t{rows->width_} * rows->height_ * 3 * sizeof(float);
                auto image = make_image(rows->width_, rows->height_, rows->layout_, frame_floats);
                if (!image) return nullptr;
                rows->image_ = std::move(*image);
                rows->counts_ = std::vector<std::atomic<std::uint32_t>>(rows->height_);
                if (jxl().JxlDecoderSetImageOutCallback(dec, &rows->format_, &JxlRows::take_pixels,
                                                        rows.get()) != JXL_DEC_SUCCESS)
                    return nullptr;
                try {
                    rows->driver_ = std::thread([raw = rows.get()] { raw->drive(); });
                } catch (const std::system_error&) {
                    return nullptr;
                }
                return rows;
            }
            case JXL_DEC_ERROR:
            case JXL_DEC_SUCCESS:
            case JXL_DEC_FULL_IMAGE:
                return nullptr;
            default:
                break;
        }
    }
}

}  // namespace

std::unique_ptr<RowDecoder> jxl_rows(ByteSource source) {
    return JxlRows::open(std::move(source));
}

}  // namespace vantrell::system_codecs
