/*
 * Sets a decode's memory limits and words its failures. A codec's declared size goes through
 * allocate_picture, which refuses empty pictures, then oversized sides and anything past the
 * caller's budget, and only then asks make_image for memory; a refusal there becomes a
 * DecodeFailure through memory_failure. Reads and seeks made inside a codec library's callbacks go
 * through the two noexcept wrappers, which leave a failure in a CallbackText for the codec to pick
 * up once the library has returned.
 */
#include "convert/codecs/decode_support.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "convert/picture_memory.hpp"

namespace vantrell {

namespace {

// Bytes as a reader takes them in: GiB with one decimal from 1 GiB up, else whole MiB.
std::string memory_size(std::uint64_t bytes) {
    char text[32];
    constexpr double gib = double(std::uint64_t{1} << 30);
    // MiB are rounded up, so 1 byte reads "1 MiB" and one byte short of 1 GiB reads "1024 MiB";
    // from 1 GiB up the figure is rounded to a tenth.
    if (bytes >= (std::uint64_t{1} << 30))
        std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / gib);
    else
        std::snprintf(text, sizeof text, "%llu MiB",
                      static_cast<unsigned long long>((bytes + (1u << 20) - 1) >> 20));
    return text;
}

}  // namespace

DecodeFailure DecodeFailure::too_large_for_memory(std::uint64_t width, std::uint64_t height,
                                                  std::optional<std::uint64_t> bytes,
                                                  std::uint64_t capacity) {
    // Without a byte count the sentence names only the capacity. With one, 65536 x 65536 pixels of
    // 4 bytes against 8 GiB reads "take 16.0 GiB, more than the 8.0 GiB".
    const std::string take =
        bytes ? " take " + memory_size(*bytes) + ", more than the " : " take more than the ";
    return {DecodeFailureKind::TooLarge,
            "The image is too large to convert: " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels" + take + memory_size(capacity) +
                " this process can hold"};
}

DecodeFailure memory_failure(MemoryRefusal refusal, std::uint64_t width, std::uint64_t height,
                             std::uint64_t bytes) {
    // Only a request that can never fit names the picture's size; other refusals ignore the
    // dimensions, as the same picture may fit once memory is free.
    if (refusal == MemoryRefusal::NeverFits)
        return DecodeFailure::too_large_for_memory(width, height, bytes,
                                                   process_picture_memory().capacity());
    return DecodeFailure::out_of_memory();
}

bool fits_budget(std::uint64_t width, std::uint64_t height, std::uint64_t bytes_per_pixel,
                 std::uint64_t extra_bytes, std::size_t memory_budget) {
    const std::uint64_t budget = memory_budget;
    // Leaving here on a zero also keeps both divisions below from dividing by zero.
    if (bytes_per_pixel == 0 || width == 0 || height == 0) return extra_bytes <= budget;
    // Divide instead of multiplying so that no product can overflow.
    if (width > budget / bytes_per_pixel) return false;
    const std::uint64_t row = width * bytes_per_pixel;
    // With a budget of 4,000,000 and 1000 x 1000 pixels of 4 bytes, a row is 4000 and exactly 1000
    // rows fit, which leaves room for 0 extra bytes.
    if (height > budget / row) return false;
    const std::uint64_t picture = row * height;
    // The picture is at most the budget by now, so the subtraction cannot wrap, whereas adding
    // extra_bytes to the picture could.
    return extra_bytes <= budget - picture;
}

std::expected<DecodedImage, DecodeFailure> allocate_picture(std::uint64_t width,
                                                            std::uint64_t height,
                                                            PixelLayout layout,
                                                            std::size_t memory_budget,
                                                            std::uint64_t extra_bytes) {
    constexpr std::uint64_t max_side = std::numeric_limits<std::uint32_t>::max();
    // fits_budget accepts a zero side, so an empty picture has to be turned away here.
    if (width == 0 || height == 0)
        return std::unexpected(
            DecodeFailure{DecodeFailureKind::Corrupt, "The image has no pixels"});
    // The side limit makes the narrowing casts below lossless.
    if (width > max_side || height > max_side ||
        !fits_budget(width, height, bytes_per_pixel(layout), extra_bytes, memory_budget))
        return std::unexpected(DecodeFailure::refused_for_budget());
    auto image = make_image(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                            layout, extra_bytes);
    // The byte count in this failure cannot overflow: fits_budget has shown that the same sum is
    // within the budget.
    if (!image)
        return std::unexpected(memory_failure(
            image.error(), width, height, width * height * bytes_per_pixel(layout) + extra_bytes));
    return std::move(*image);
}

void CallbackText::set(DecodeFailureKind kind, std::string_view text) noexcept {
    // An empty text is what marks "no failure yet", so the kind alone does not count as one.
    if (!empty()) return;
    // Longer texts are cut to 511 bytes, which leaves one for the terminator that str() relies on.
    const std::size_t length = std::min(text.size(), sizeof text_ - 1);
    std::copy_n(text.data(), length, text_);
    text_[length] = '\0';
    kind_ = kind;
}

std::optional<std::size_t> read_in_callback(ByteSource& source, std::span<std::byte> into,
                                            CallbackText& error) noexcept {
    try {
        auto got = source.read(into);
        // Zero bytes at the end of the data is a success and comes back as 0, distinct from none.
        if (got) return *got;
        error.set(DecodeFailureKind::Unreadable, got.error());
    } catch (...) {
        // Only the failure's text can throw here (it is a string): that is running out of memory.
        error.set(DecodeFailureKind::OutOfMemory, out_of_memory_text);
    }
    return std::nullopt;
}

bool seek_in_callback(ByteSource& source, std::uint64_t offset, CallbackText& error) noexcept {
    try {
        auto moved = source.seek(offset);
        if (moved) return true;
        error.set(DecodeFailureKind::Unreadable, moved.error());
    } catch (...) {
        error.set(DecodeFailureKind::OutOfMemory, out_of_memory_text);
    }
    return false;
}

}  // namespace vantrell
