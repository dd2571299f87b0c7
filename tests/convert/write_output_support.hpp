#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ranges>
#include <string>

#include "convert/decoded_image.hpp"
#include "convert/output_format_table.hpp"
#include "convert/output_path.hpp"
#include "convert/records.hpp"

namespace vantrell {

// Pictures and output names the write tests share; every output format, from its row.
inline const auto all_formats =
    output_format_rows() | std::views::transform(&OutputFormatRow::format);

// Noise, so that no encoder can squeeze it much.
inline DecodedImage noise_picture(std::uint32_t width, std::uint32_t height) {
    auto image = make_image(width, height, PixelLayout::Rgba8);
    EXPECT_TRUE(image.has_value());
    std::uint32_t state = 12345;
    auto* bytes = reinterpret_cast<std::uint8_t*>(image->pixels.data());
    for (std::size_t i = 0; i < image->pixels.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a sequence repeat after few steps, so the top byte is used.
        bytes[i] = static_cast<std::uint8_t>(state >> 24);
    }
    return std::move(*image);
}

inline OutputName name_in(const std::filesystem::path& folder, std::string stem,
                          OutputFormat format) {
    // Number 1 leaves the name plain: stem photo gives photo.png, and a number appears from (2)
    // on.
    return OutputName{folder, std::move(stem), std::string(extension(format)), 1};
}

}  // namespace vantrell
