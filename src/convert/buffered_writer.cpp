/*
 * Gathers output in one fixed block and passes it to the file when full. Callers copy in through
 * write, or fill the block themselves through free_space and commit. The first file error is kept
 * and stops further file writes. Nothing flushes on destruction, so flush must follow the last
 * bytes.
 */
#include "convert/buffered_writer.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vantrell {

bool BufferedWriter::write_through(std::span<const std::byte> bytes) {
    if (error_) return false;
    if (auto written = file_->write_all(bytes); !written) {
        error_ = std::move(written.error());
        return false;
    }
    return true;
}

bool BufferedWriter::write(std::span<const std::byte> bytes) {
    if (error_) return false;
    // A block at least as large as the buffer would only be copied to be written at once.
    if (used_ == 0 && bytes.size() >= capacity) return write_through(bytes);
    // With 8000 bytes pending, a 9000-byte block goes in as 192, then 8192, each followed by a
    // flush, and 616 stay.
    while (!bytes.empty()) {
        const std::size_t take = std::min(bytes.size(), capacity - used_);
        std::memcpy(buffer_.data() + used_, bytes.data(), take);
        used_ += take;
        bytes = bytes.subspan(take);
        if (used_ == capacity && !flush()) return false;
    }
    return true;
}

bool BufferedWriter::flush() {
    // Reset before the write, so even a failed one leaves free_space with room to hand out.
    const std::size_t pending = std::exchange(used_, 0);
    if (pending == 0) return !error_;
    return write_through(std::span(buffer_.data(), pending));
}

std::span<std::byte> BufferedWriter::free_space() {
    if (used_ == capacity) flush();
    return std::span(buffer_.data() + used_, capacity - used_);
}

void BufferedWriter::commit(std::size_t bytes) {
    used_ = std::min(capacity, used_ + bytes);
    if (used_ == capacity) flush();
}

}  // namespace vantrell
