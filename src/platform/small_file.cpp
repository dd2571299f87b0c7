/*
 * Reads a whole file into memory in 4 KiB pieces, giving up once it exceeds the caller's limit.
 */
#include <array>

#include "platform/files.hpp"

namespace vantrell::platform {

std::optional<std::string> read_small_file(const std::filesystem::path& path,
                                           std::size_t max_bytes) {
    auto file = InputFile::open(path);
    if (!file) return std::nullopt;
    std::string bytes;
    std::array<std::byte, 4096> buffer{};
    for (;;) {
        const auto got = file->read(buffer);
        if (!got) return std::nullopt;
        if (*got == 0) return bytes;
        bytes.append(reinterpret_cast<const char*>(buffer.data()), *got);
        // A file of exactly max_bytes passes; one byte more gives none, not a shortened text.
        if (bytes.size() > max_bytes) return std::nullopt;
    }
}

}  // namespace vantrell::platform
