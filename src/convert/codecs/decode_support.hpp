#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "convert/codecs/byte_source.hpp"
#include "convert/decode_failure.hpp"
#include "convert/decoded_image.hpp"

namespace vantrell {

// The output picture of one decode. Its bytes plus `extra_bytes` (what the codec holds beside
// it: the file, a coefficient buffer...) must fit the budget; the check comes before any
// allocation, so a header claiming a gigantic size fails at once. Both are reserved from the
// process's picture memory until the decode ends (decode_image gives the extra back).
std::expected<DecodedImage, DecodeFailure> allocate_picture(std::uint64_t width,
                                                            std::uint64_t height,
                                                            PixelLayout layout,
                                                            std::size_t memory_budget,
                                                            std::uint64_t extra_bytes = 0);

// The failure of a width x height picture of `bytes` whose memory was refused: too large when it
// could never fit, out of memory otherwise.
DecodeFailure memory_failure(MemoryRefusal refusal, std::uint64_t width, std::uint64_t height,
                             std::uint64_t bytes);

// Whether width x height pixels of `bytes_per_pixel` plus `extra_bytes` fit the budget.
bool fits_budget(std::uint64_t width, std::uint64_t height, std::uint64_t bytes_per_pixel,
                 std::uint64_t extra_bytes, std::size_t memory_budget);

// A failure a codec library's callback can keep: nothing here allocates or throws, since
// nothing may unwind through the library's frames. The first failure set stays.
class CallbackText {
  public:
    void set(DecodeFailureKind kind, std::string_view text) noexcept;
    void keep(const DecodeFailure& failure) noexcept { set(failure.kind, failure.text); }
    bool empty() const noexcept { return text_[0] == '\0'; }
    std::string str() const { return text_; }
    DecodeFailure failure() const { return {kind_, str()}; }

  private:
    char text_[512] = {};
    DecodeFailureKind kind_ = DecodeFailureKind::Corrupt;
};

// ByteSource's read and seek for a library's callbacks: none (or false) on failure, whose text
// goes to `error`.
std::optional<std::size_t> read_in_callback(ByteSource& source, std::span<std::byte> into,
                                            CallbackText& error) noexcept;
bool seek_in_callback(ByteSource& source, std::uint64_t offset, CallbackText& error) noexcept;

}  // namespace vantrell
