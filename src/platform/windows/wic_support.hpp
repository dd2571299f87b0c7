#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Pieces of the system decoder that stand on their own.
namespace vantrell::platform::windows {

inline constexpr std::string_view too_large_text = "The image is too large to convert.";

inline constexpr std::uint32_t component_not_found = 0x88982F50;  // WINCODEC_ERR_COMPONENTNOTFOUND
inline constexpr std::uint32_t codec_not_found = 0xC00D5212;      // MF_E_TOPO_CODEC_NOT_FOUND

// No decoder matches the content, or the Store codec that reads it is not installed.
constexpr bool is_codec_missing(std::uint32_t hresult) {
    return hresult == component_not_found || hresult == codec_not_found;
}

inline constexpr std::uint32_t out_of_memory_code = 0x8007000E;  // E_OUTOFMEMORY

// What stopped the component, as far as it tells; the decoder above gives each its own kind.
enum class ImagingCause : std::uint8_t {
    FileUnreadable,  // the file could not be opened or read
    Undecodable,     // the component could not read what the file holds
    CodecMissing,
    TooLarge,     // past what one CopyPixels call can take
    OutOfMemory,  // the system refused the memory, or the machine has not that much free
};

// The cause a failing call's HRESULT names: a missing codec, exhausted memory, a file the system
// would not give (not found, access denied, shared or locked), else the content.
constexpr ImagingCause cause_of(std::uint32_t hresult) {
    if (is_codec_missing(hresult)) return ImagingCause::CodecMissing;
    switch (hresult) {
        case out_of_memory_code:
            return ImagingCause::OutOfMemory;
        case 0x80070002:  // ERROR_FILE_NOT_FOUND
        case 0x80070003:  // ERROR_PATH_NOT_FOUND
        case 0x80070005:  // ERROR_ACCESS_DENIED
        case 0x80070020:  // ERROR_SHARING_VIOLATION
        case 0x80070021:  // ERROR_LOCK_VIOLATION
            return ImagingCause::FileUnreadable;
        default:
            return ImagingCause::Undecodable;
    }
}

struct CopyLayout {
    std::uint32_t stride = 0;
    std::uint32_t bytes = 0;
};

// Row stride and buffer size of a width x height RGBA 8-bit picture, when both fit the 32-bit
// parameters of CopyPixels; none when the picture is too large for one call.
constexpr std::optional<CopyLayout> rgba_copy_layout(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t stride = std::uint64_t{width} * 4;
    if (stride > UINT32_MAX) return std::nullopt;
    const std::uint64_t bytes = stride * height;
    if (bytes > UINT32_MAX) return std::nullopt;
    return CopyLayout{static_cast<std::uint32_t>(stride), static_cast<std::uint32_t>(bytes)};
}

// The text of a failing COM call, UTF-8, trailing white space removed: the thread's error
// information when there is some (its restricted description, else its description), otherwise
// the system message for the HRESULT. May be empty.
std::string com_failure_text(std::uint32_t hresult);

}  // namespace vantrell::platform::windows
