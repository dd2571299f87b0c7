#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/decode_failure.hpp"
#include "platform/files.hpp"

namespace vantrell {

// What a decoder reads from: an open file behind an 8 KiB buffer, or bytes already in memory
// (fuzzers, tests). Errors are the texts the user will see.
class ByteSource {
  public:
    explicit ByteSource(platform::InputFile file);
    explicit ByteSource(std::span<const std::byte> memory);

    ByteSource(ByteSource&&) noexcept = default;
    ByteSource& operator=(ByteSource&&) noexcept = default;

    // Fills `into` as far as the data goes; fewer bytes only at the end.
    std::expected<std::size_t, std::string> read(std::span<std::byte> into);
    std::expected<void, std::string> seek(std::uint64_t offset);
    std::uint64_t tell() const { return position_; }
    std::expected<std::uint64_t, std::string> size();

    // Everything from the current position to the end, refusing more than `limit` bytes.
    std::expected<std::vector<std::byte>, DecodeFailure> read_rest(std::size_t limit);

  private:
    std::optional<platform::InputFile> file_;
    std::span<const std::byte> memory_;
    std::uint64_t position_ = 0;
    // Buffered window of the file: buffer_[0, filled_) holds bytes starting at window_start_.
    std::vector<std::byte> buffer_;
    std::uint64_t window_start_ = 0;
    std::uint64_t file_position_ = 0;
    std::size_t filled_ = 0;
};

}  // namespace vantrell
