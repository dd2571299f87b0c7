#include "convert/convert_file.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/printers.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

SystemDecodeResult system_that_throws(const std::filesystem::path&) {
    throw std::runtime_error("codec blew up");
}

SystemDecodeResult system_without_codec(const std::filesystem::path&) {
    return std::unexpected(WicFailure{"No imaging component", true});
}

TEST(ConvertFile, AnUnexpectedFaultFailsOnlyThatFile) {
    test::TempDir dir;
    const auto path = dir / "photo.heic";
    test::write_file(path, "....ftypheic");
    const auto outcome = convert_file({0, path}, ConvertOptions{}, system_that_throws);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), ConvertFailure(Message{"decoder panicked"}));
    EXPECT_EQ(test::list_names(dir.path()), std::vector<std::string>{"photo.heic"});
}

TEST(ConvertFile, MissingCodecTravelsAsNeedsExtensionAndWritesNothing) {
    test::TempDir dir;
    const auto path = dir / "IMG_1.HEIC";
    test::write_file(path, "....ftypheic");
    const auto outcome = convert_file({7, path}, ConvertOptions{}, system_without_codec);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), ConvertFailure(NeedsExtension{CodecFamily::Heif}));
    EXPECT_EQ(test::list_names(dir.path()), std::vector<std::string>{"IMG_1.HEIC"});
}

}  // namespace
}  // namespace vantrell
