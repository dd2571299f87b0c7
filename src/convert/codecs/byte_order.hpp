#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vantrell::codecs {

// Unsigned integers as files store them, in either byte order; the caller has checked that
// `at` and the bytes after it lie inside `bytes`.
inline std::uint32_t byte_at(std::span<const std::byte> bytes, std::size_t at) {
    return std::to_integer<std::uint32_t>(bytes[at]);
}
inline std::uint16_t read_le16(std::span<const std::byte> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(byte_at(bytes, at) | byte_at(bytes, at + 1) << 8);
}
inline std::uint32_t read_le32(std::span<const std::byte> bytes, std::size_t at) {
    return std::uint32_t{read_le16(bytes, at)} | std::uint32_t{read_le16(bytes, at + 2)} << 16;
}
inline std::uint16_t read_be16(std::span<const std::byte> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(byte_at(bytes, at) << 8 | byte_at(bytes, at + 1));
}
inline std::uint32_t read_be32(std::span<const std::byte> bytes, std::size_t at) {
    return std::uint32_t{read_be16(bytes, at)} << 16 | std::uint32_t{read_be16(bytes, at + 2)};
}

}  // namespace vantrell::codecs
