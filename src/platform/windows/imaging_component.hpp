#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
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
// (the component converts no colours), with its ICC profile; no other metadata read. Pixel memory
// past `memory_budget` is asked for only while the machine has it free.
std::expected<ImagingPicture, ImagingFailure> decode_with_imaging_component(
    const std::filesystem::path& path, std::uint64_t memory_budget);

}  // namespace vantrell::platform::windows
