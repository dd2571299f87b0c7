/*
 * Reads a HEIF file from a seekable source into memory and opens it there with libheif. Both
 * readers refuse a source of unknown size or one past the same limit, and seek to its start first.
 * The buffer with the whole file goes to the opener, whose context points into it without a copy,
 * so the buffer must outlive the context.
 */
#include "convert/codecs/posix/heif_in_memory.hpp"

#include <algorithm>
#include <cstdint>

#include "convert/codecs/posix/hevc_libavcodec.hpp"

namespace vantrell::system_codecs {

namespace {

constexpr std::uint64_t max_file_bytes = std::uint64_t{256} << 20;
constexpr std::uint64_t leading_bytes = std::uint64_t{64} << 10;

}  // namespace

std::optional<std::vector<std::byte>> read_leading_boxes(ByteSource& source) {
    const auto size = source.size();
    if (!size || *size > max_file_bytes || !source.seek(0)) return std::nullopt;
    std::vector<std::byte> leading(std::min<std::uint64_t>(*size, leading_bytes));
    const auto got = source.read(leading);
    if (!got || !source.seek(0)) return std::nullopt;
    leading.resize(*got);
    return leading;
}

std::optional<PixelBuffer> read_into_memory(ByteSource& source) {
    const auto size = source.size();
    if (!size || *size > max_file_bytes || !source.seek(0)) return std::nullopt;
    auto file = PixelBuffer::allocate(static_cast<std::size_t>(*size));
    if (!file) return std::nullopt;
    const auto got = source.read({file->data(), file->size()});
    // A short read fails here, while read_leading_boxes just shrinks to what came.
    if (!got || *got != file->size()) return std::nullopt;
    return std::move(*file);
}

Context open_in_memory(const PixelBuffer& file, bool hevc_by_libavcodec) {
    Context context(heif().heif_context_alloc());
    if (!context) return nullptr;
    heif().heif_context_set_max_decoding_threads(context.get(), 0);
    // The result is dropped on purpose: on false the context decodes HEVC with the decoder it
    // already had.
    if (hevc_by_libavcodec) (void)use_libavcodec_hevc(context.get(), 1);
    // A picture is held to what any is held to, whatever size its item claims.
    heif().heif_context_set_maximum_image_size_limit(context.get(), heif_budget_side() + 1);
    const heif_error read = heif().heif_context_read_from_memory_without_copy(
        context.get(), file.data(), file.size(), nullptr);
    if (read.code != heif_error_Ok) return nullptr;
    return context;
}

}  // namespace vantrell::system_codecs
