#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace vantrell {

// Why a picture that was read did not become a file. Callers decide by the kind alone; the text
// is only shown.
enum class OutputFailureKind : std::uint8_t {
    EncoderRefused,   // the encoder would not take the picture, in its own words
    RowsRanOut,       // the picture's rows gave out before the last one
    OutOfMemory,      // the memory for resizing or encoding was not there
    NothingToShrink,  // a picture, or a size asked for, without pixels
    WriteFailed,      // the system would not take the file or its bytes (a full disk, no rights)
    FolderNotMade,    // the output folder could not be made
    NoFreeName,       // every name tried for the output is taken
};

// In the order of the list above.
inline constexpr std::string_view output_kind_names[] = {
    "encoder refused", "rows ran out",    "out of memory", "nothing to shrink",
    "write failed",    "folder not made", "no free name",
};
static_assert(std::size(output_kind_names) ==
              static_cast<std::size_t>(OutputFailureKind::NoFreeName) + 1);

inline std::ostream& operator<<(std::ostream& out, OutputFailureKind kind) {
    return out << output_kind_names[static_cast<std::size_t>(kind)];
}

struct OutputFailure {
    OutputFailureKind kind;
    // What the user sees: the encoder's or the system's own account, kept as it was given.
    std::string text;

    OutputFailure(OutputFailureKind failure_kind, std::string detail)
        : kind(failure_kind), text(std::move(detail)) {}

    bool operator==(const OutputFailure&) const = default;

    friend std::ostream& operator<<(std::ostream& out, const OutputFailure& failure) {
        return out << failure.text << " (" << failure.kind << ")";
    }
};

// An encoder's outcome: the codec's refusal in its own words, or the system's when writing failed.
using EncodeResult = std::expected<void, OutputFailure>;

}  // namespace vantrell
