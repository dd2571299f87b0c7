#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "platform/files.hpp"

namespace vantrell {

// Collects encoder output in an 8 KiB buffer so the file sees few, large writes. After the
// first failed write every later call does nothing; the failure is kept for the error text.
class BufferedWriter {
  public:
    static constexpr std::size_t capacity = 8192;

    explicit BufferedWriter(platform::OutputFile& file) : file_(&file) {}
    BufferedWriter(const BufferedWriter&) = delete;
    BufferedWriter& operator=(const BufferedWriter&) = delete;

    // False once writing has failed.
    bool write(std::span<const std::byte> bytes);
    bool flush();

    // For encoders that fill a buffer in place (libjpeg's destination manager): the unused
    // part of the buffer, written out first when full; then `commit` says how much of it was
    // filled. After a failure the space is handed out again and its contents are dropped.
    std::span<std::byte> free_space();
    void commit(std::size_t bytes);

    bool failed() const { return error_.has_value(); }
    const std::optional<platform::OsError>& error() const { return error_; }

  private:
    bool write_through(std::span<const std::byte> bytes);

    platform::OutputFile* file_;
    std::optional<platform::OsError> error_;
    std::size_t used_ = 0;
    std::array<std::byte, capacity> buffer_;
};

}  // namespace vantrell
