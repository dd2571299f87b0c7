#include "convert/records.hpp"

#include <gtest/gtest.h>

#include "convert/codecs/format_table.hpp"
#include "support/paths.hpp"

namespace vantrell {
namespace {

TEST(Records, LowercaseExtensionAndFamily) {
    struct Case {
        const char* path;
        std::optional<std::string> ext;
        std::optional<CodecFamily> family;
    };
    const Case cases[] = {
        {"PHOTO.HEIC", "heic", CodecFamily::Heif},    {"dir/.heic", std::nullopt, std::nullopt},
        {"a.tar.HIF", "hif", CodecFamily::Heif},      {"x.AvIf", "avif", CodecFamily::Avif},
        {"x.jxl", "jxl", CodecFamily::Jxl},           {"photo.", "", std::nullopt},
        {"noext", std::nullopt, std::nullopt},        {"dir/..", std::nullopt, std::nullopt},
        {"dir/", std::nullopt, std::nullopt},         {"..hidden", "hidden", std::nullopt},
        {"p.J\xC3\x89G", "j\xC3\x89g", std::nullopt},  // only A-Z is lowered
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto ext = lowercase_extension(test::utf8_path(c.path));
        EXPECT_EQ(ext, c.ext);
        EXPECT_EQ(ext ? codec_family_for_extension(*ext) : std::nullopt, c.family);
    }
    // Not Unicode: empty.
    EXPECT_EQ(lowercase_extension(test::not_unicode_path("p.")), "");
}

TEST(Records, ShrinkLimitOnlyWhenResizingWithNonZeroEdge) {
    ConvertOptions options;
    options.max_edge = 2048;
    EXPECT_EQ(options.shrink_limit(), std::nullopt);
    options.resize = true;
    EXPECT_EQ(options.shrink_limit(), 2048u);
    options.max_edge = 0;
    EXPECT_EQ(options.shrink_limit(), std::nullopt);
}

TEST(Records, FormatExtensionsAndCodes) {
    EXPECT_EQ(extension(OutputFormat::Jpg), "jpg");
    EXPECT_EQ(extension(OutputFormat::Png), "png");
    EXPECT_EQ(extension(OutputFormat::Webp), "webp");
    EXPECT_EQ(static_cast<int>(OutputFormat::Webp), 2);
    EXPECT_EQ(static_cast<int>(CodecFamily::Jxl), 2);
}

TEST(Records, EachFailureKindHasItsText) {
    EXPECT_EQ(failure_text(Message{"Broken header"}), "Broken header");
    EXPECT_EQ(failure_text(Panicked{}), "decoder panicked");
    EXPECT_EQ(failure_text(NotStarted{}), "No worker could be started for this file");
    EXPECT_EQ(failure_text(NeedsExtension{CodecFamily::Avif}), "avif");
}

}  // namespace
}  // namespace vantrell
