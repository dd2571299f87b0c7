// The converter links neither libheif nor libjxl: it opens them with the first picture that
// needs them. These pictures go through the program itself to show that road works.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/convert_command.hpp"
#include "convert/posix_image_fixtures.hpp"
#include "support/paths.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

TEST(ConvertCommand, ReadsHeifAvifAndJpegXlThroughLibrariesOpenedOnFirstUse) {
    test::TempDir dir;
    std::vector<std::string> arguments = {"--format", "png", "--out-dir", (dir / "out").string()};
    std::vector<std::string> expected;
    const auto add = [&](const std::string& name, const std::vector<std::byte>& bytes) {
        test::write_file(dir / name, bytes);
        arguments.push_back((dir / name).string());
        expected.push_back(std::filesystem::path(name).stem().string() + ".png");
    };
    add("jpeg-xl.jxl", test::encode_jxl({}));
    for (const auto& [name, codec] : {std::pair{"heif.heic", test::HeifCodec::Hevc},
                                      std::pair{"avif.avif", test::HeifCodec::Av1}}) {
        test::HeifFixture fixture;
        fixture.codec = codec;
        if (const auto bytes = test::encode_heif(fixture)) add(name, *bytes);
    }
    const auto result = test::run_convert(arguments);
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::list_names(dir / "out"), expected);
}

}  // namespace
}  // namespace vantrell
