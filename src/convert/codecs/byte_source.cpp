/*
 * Gives decoders one way to read, seek and ask for the size, over a file or a span of memory.
 * position_ is where the caller stands and file_position_ where the file handle stands; seek moves
 * only the first, and read brings them together when the buffered window cannot serve the request.
 */
#include "convert/codecs/byte_source.hpp"

#include <algorithm>
#include <cstring>

namespace vantrell {

namespace {
constexpr std::size_t buffer_size = 8192;
}

ByteSource::ByteSource(platform::InputFile file) : file_(std::move(file)), buffer_(buffer_size) {}

ByteSource::ByteSource(std::span<const std::byte> memory) : memory_(memory) {}

std::expected<std::size_t, std::string> ByteSource::read(std::span<std::byte> into) {
    if (!file_) {
        const std::size_t available =
            position_ < memory_.size() ? memory_.size() - static_cast<std::size_t>(position_) : 0;
        // A position past the end makes this 0, and the copy below is then skipped.
        const std::size_t count = std::min(available, into.size());
        if (count != 0) std::memcpy(into.data(), memory_.data() + position_, count);
        position_ += count;
        return count;
    }
    std::size_t done = 0;
    while (done < into.size()) {
        // Serve from the buffered window when the position lies inside it.
        if (position_ >= window_start_ && position_ < window_start_ + filled_) {
            const auto offset = static_cast<std::size_t>(position_ - window_start_);
            const std::size_t count = std::min(filled_ - offset, into.size() - done);
            std::memcpy(into.data() + done, buffer_.data() + offset, count);
            done += count;
            position_ += count;
            continue;
        }
        // The file's own position trails lazy seeks: catch up before reading from it.
        if (file_position_ != position_) {
            if (auto moved = file_->seek(position_); !moved)
                return std::unexpected(moved.error().text);
            file_position_ = position_;
        }
        // What is left decides, not the whole request: 10000 bytes with 3000 already served from
        // the window leave 7000, which go through the buffer.
        const std::size_t wanted = into.size() - done;
        if (wanted >= buffer_size) {
            // Large reads go straight into the caller's memory.
            auto got = file_->read(into.subspan(done));
            if (!got) return std::unexpected(got.error().text);
            if (*got == 0) break;
            done += *got;
            position_ += *got;
            file_position_ = position_;
            // The window start moves without buffer_ being refilled, so filled_ must drop to 0 or
            // old bytes would be served for the new position.
            window_start_ = position_;
            filled_ = 0;
            continue;
        }
        auto got = file_->read(buffer_);
        if (!got) return std::unexpected(got.error().text);
        // Nothing is copied yet; the next pass finds position_ inside this window. A 100-byte read
        // at 20000 may fetch 8192 bytes, leaving the file at 28192 and the caller at 20100.
        window_start_ = position_;
        filled_ = *got;
        file_position_ = position_ + *got;
        if (*got == 0) break;
    }
    return done;
}

// Succeeds for any offset, even past the end; a file that cannot be repositioned reports it from a
// later read.
std::expected<void, std::string> ByteSource::seek(std::uint64_t offset) {
    // Lazy: the file itself is repositioned at the next read that leaves the buffer.
    position_ = offset;
    return {};
}

std::expected<std::uint64_t, std::string> ByteSource::size() {
    if (!file_) return memory_.size();
    auto bytes = file_->size();
    if (!bytes) return std::unexpected(bytes.error().text);
    return *bytes;
}

std::expected<std::vector<std::byte>, DecodeFailure> ByteSource::read_rest(std::size_t limit) {
    auto total = size();
    if (!total) return std::unexpected(DecodeFailure{DecodeFailureKind::Unreadable, total.error()});
    // At or past the end this is 0 instead of wrapping around, and the result is an empty vector,
    // not a failure.
    const std::uint64_t remaining = *total > position_ ? *total - position_ : 0;
    if (remaining > limit) return std::unexpected(DecodeFailure::refused_for_budget());
    std::vector<std::byte> bytes(static_cast<std::size_t>(remaining));
    auto got = read(bytes);
    if (!got) return std::unexpected(DecodeFailure{DecodeFailureKind::Unreadable, got.error()});
    // The read may end before the reported size, so the unread tail is cut off.
    bytes.resize(*got);
    return bytes;
}

}  // namespace vantrell
