// One decoder entry per target, named by VANTRELL_FUZZ_FORMAT ("png", "heif", ...): the image
// library's decoders straight from memory, the system decoder through a file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include <unistd.h>

#include "convert/codecs/decoders.hpp"
#include "convert/orientation.hpp"
#include "platform/system_decoder.hpp"

namespace {

using namespace vantrell;

constexpr std::string_view target = VANTRELL_FUZZ_FORMAT;

// Small, so that a claimed size past it fails at once instead of allocating.
constexpr std::size_t memory_budget = std::size_t{64} << 20;

// The leading bytes that send a file to each system codec; other bytes would only exercise the
// library's decoders again.
struct Container {
    std::string_view format;
    std::size_t at;
    std::string_view lead;
};
constexpr Container system_containers[] = {
    {"heif", 4, "ftyp"},         {"avif", 4, "ftyp"},
    {"jxl", 0, "\xFF\x0A"},      {"jxl", 0, {"\0\0\0\x0CJXL \r\n\x87\n", 12}},
    {"ico", 0, {"\0\0\1\0", 4}},
};

bool reaches_target(std::span<const std::byte> bytes) {
    for (const Container& c : system_containers) {
        if (c.format != target || bytes.size() < c.at + c.lead.size()) continue;
        if (std::string_view(reinterpret_cast<const char*>(bytes.data()) + c.at, c.lead.size()) ==
            c.lead)
            return true;
    }
    return false;
}

// A decoded picture must hold every pixel it claims: touching the last byte lets ASan see a
// short buffer.
void check_picture(const DecodedImage& image) {
    const auto bytes = image_byte_size(image.width, image.height, image.layout);
    if (image.width == 0 || image.height == 0 || !bytes || image.pixels.size() < *bytes) {
        std::fprintf(stderr, "decoded %ux%u picture with %zu bytes of pixels\n", image.width,
                     image.height, image.pixels.size());
        std::abort();
    }
    volatile std::byte last = image.pixels.data()[*bytes - 1];
    (void)last;
}

// The system decoder reads paths: one file per process, written anew for every input.
class InputPath {
  public:
    InputPath()
        : path_(std::filesystem::temp_directory_path() /
                ("vantrell-fuzz-" + std::string(target) + "-" + std::to_string(getpid()))) {}
    ~InputPath() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }

    const std::filesystem::path& write(std::span<const std::byte> bytes) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            std::fprintf(stderr, "cannot write %s\n", path_.c_str());
            std::abort();
        }
        return path_;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span bytes(reinterpret_cast<const std::byte*>(data), size);
    if (const auto format = image_format_for_extension(target)) {
        ByteSource source(bytes);
        auto picture = decode_image(*format, source, memory_budget);
        if (!picture) return 0;
        check_picture(picture->image);
        if (apply_orientation(picture->image, picture->exif_orientation, memory_budget))
            check_picture(picture->image);
        return 0;
    }
    // Rejected inputs stay out of the corpus.
    if (!reaches_target(bytes)) return -1;
    static InputPath input;
    const auto decoded = decode_with_wic(input.write(bytes));
    if (decoded) check_picture(*decoded);
    return 0;
}
