// The EXIF orientation reader: any blob gives a value from 1 to 8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "convert/orientation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto orientation =
        vantrell::exif_orientation(std::span(reinterpret_cast<const std::byte*>(data), size));
    if (orientation < 1 || orientation > 8) std::abort();
    return 0;
}
