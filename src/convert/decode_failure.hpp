#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace vantrell {

// Why a decoder gave up. Callers decide by the kind alone; the text is only shown.
enum class DecodeFailureKind : std::uint8_t {
    Unreadable,    // the file could not be opened or read
    NotAnImage,    // no decoder here knows the content
    Truncated,     // the data ends before the picture does
    Corrupt,       // the data contradicts itself or its format
    Unsupported,   // a variant or pixel layout of the format that is not read
    OverBudget,    // refused for the memory budget: a decoder with a larger one may still read it
    TooCostly,     // refused for the work reading it takes, which any decoder would take too
    TooLarge,      // past the system decoder's size limits
    OutOfMemory,   // the memory was not there
    CodecMissing,  // the system has no decoder for the content (or its codec is not installed)
};

// In the order of the list above.
inline constexpr std::string_view kind_names[] = {
    "unreadable",  "not an image", "truncated", "corrupt",       "unsupported",
    "over budget", "too costly",   "too large", "out of memory", "codec missing",
};
static_assert(std::size(kind_names) ==
              static_cast<std::size_t>(DecodeFailureKind::CodecMissing) + 1);

inline std::ostream& operator<<(std::ostream& out, DecodeFailureKind kind) {
    return out << kind_names[static_cast<std::size_t>(kind)];
}

// The image library's words for the failures that carry no detail of their own.
inline constexpr std::string_view memory_limit_text = "Memory limit exceeded";
inline constexpr std::string_view out_of_memory_text = "Out of memory";

struct DecodeFailure {
    DecodeFailureKind kind;
    // What the user sees: the decoder's own account, kept as it was given.
    std::string text;

    DecodeFailure(DecodeFailureKind failure_kind, std::string detail)
        : kind(failure_kind), text(std::move(detail)) {}

    static DecodeFailure refused_for_budget() {
        return {DecodeFailureKind::OverBudget, std::string(memory_limit_text)};
    }
    static DecodeFailure out_of_memory() {
        return {DecodeFailureKind::OutOfMemory, std::string(out_of_memory_text)};
    }
    // More than the whole of the process's picture memory: it would never fit, however long it
    // waited. The text names the picture's size and the memory there is.
    // Without `bytes`, the picture is known only to take more than there is.
    static DecodeFailure too_large_for_memory(std::uint64_t width, std::uint64_t height,
                                              std::optional<std::uint64_t> bytes,
                                              std::uint64_t capacity);

    bool codec_missing() const { return kind == DecodeFailureKind::CodecMissing; }

    friend std::ostream& operator<<(std::ostream& out, const DecodeFailure& failure) {
        return out << failure.text << " (" << failure.kind << ")";
    }
};

}  // namespace vantrell
