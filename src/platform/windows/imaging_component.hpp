#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory.hpp"
#include "platform/windows/wic_support.hpp"

namespace vantrell::platform::windows {

struct ImagingFailure {
    ImagingCause cause;
    std::string text;
};

struct ImagingPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ZeroedBlock rgba;  // RGBA 8-bit rows, top to bottom, packed end to end
    // The frame's embedded ICC profile, as stored; empty when it has none.
    std::vector<std::byte> icc_profile;
};

// The Windows Imaging Component's reading of a file's first frame, converted to RGBA 8-bit
// (the component converts no colours), with its ICC profile; no other metadata read.
// `hold` is asked for the picture's memory once its size is known and before the memory is
// taken (it may wait); a failure it gives ends the call.
using HoldPictureMemory = std::function<std::optional<ImagingFailure>(
    std::uint32_t width, std::uint32_t height, std::uint64_t bytes)>;
std::expected<ImagingPicture, ImagingFailure> decode_with_imaging_component(
    const std::filesystem::path& path, const HoldPictureMemory& hold);

}  // namespace vantrell::platform::windows
