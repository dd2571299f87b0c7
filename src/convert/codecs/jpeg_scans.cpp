#include "convert/codecs/jpeg_scans.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantrell {

namespace {

// Reads the file in large chunks: the scan data is walked byte by byte for its markers.
class MarkerReader {
  public:
    explicit MarkerReader(ByteSource& source) : source_(source), buffer_(64 * 1024) {}

    std::optional<std::uint8_t> next() {
        if (position_ == filled_ && !refill()) return std::nullopt;
        return static_cast<std::uint8_t>(buffer_[position_++]);
    }

    bool skip(std::size_t count) {
        while (count > 0) {
            if (position_ == filled_ && !refill()) return false;
            const std::size_t step = std::min(count, filled_ - position_);
            position_ += step;
            count -= step;
        }
        return true;
    }

    // Moves just past the next 0xFF byte; false when the data ends first.
    bool past_next_ff() {
        for (;;) {
            if (position_ == filled_ && !refill()) return false;
            const void* found = std::memchr(buffer_.data() + position_, 0xFF, filled_ - position_);
            if (found != nullptr) {
                position_ = static_cast<std::size_t>(static_cast<const std::byte*>(found) -
                                                     buffer_.data()) +
                            1;
                return true;
            }
            position_ = filled_;
        }
    }

  private:
    bool refill() {
        const auto got = source_.read(buffer_);
        if (!got || *got == 0) return false;
        filled_ = *got;
        position_ = 0;
        return true;
    }

    ByteSource& source_;
    std::vector<std::byte> buffer_;
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
};

constexpr std::uint8_t start_of_image = 0xD8;
constexpr std::uint8_t end_of_image = 0xD9;
constexpr std::uint8_t start_of_scan = 0xDA;

// Markers that stand alone, without a length: the restarts, and TEM.
bool stands_alone(std::uint8_t marker) {
    return (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01;
}

// The code of the marker whose 0xFF was just read, past any fill bytes; none at the end.
std::optional<std::uint8_t> marker_code(MarkerReader& reader) {
    for (;;) {
        const auto byte = reader.next();
        if (!byte || *byte != 0xFF) return byte;
    }
}

}  // namespace

DecodeFailure too_many_jpeg_scans() {
    return {DecodeFailureKind::TooCostly,
            "Too many scans in this JPEG file (more than " + std::to_string(max_jpeg_scans) + ")"};
}

std::expected<void, DecodeFailure> check_jpeg_scan_count(ByteSource& source) {
    MarkerReader reader(source);
    if (reader.next() != 0xFF || reader.next() != start_of_image) return {};
    int scans = 0;
    // Between segments, and inside a scan's data, anything up to the next marker is skipped:
    // stuffed zeros and restarts belong to the data, as do stray bytes a decoder would pass.
    while (reader.past_next_ff()) {
        const auto marker = marker_code(reader);
        if (!marker || *marker == end_of_image) break;
        if (*marker == 0x00 || stands_alone(*marker) || *marker == start_of_image) continue;
        if (*marker == start_of_scan && ++scans > max_jpeg_scans)
            return std::unexpected(too_many_jpeg_scans());
        // A segment's length counts its own two bytes.
        const auto high = reader.next(), low = reader.next();
        if (!high || !low) break;
        const std::size_t length = std::size_t{*high} << 8 | *low;
        if (length < 2 || !reader.skip(length - 2)) break;
    }
    return {};
}

}  // namespace vantrell
