/*
 * Pins down small rules of the conversion records: when a maximum edge counts as a limit, which
 * extension and numeric code go with an enumerator, and what text a failure yields.
 */
#include "convert/records.hpp"

#include <gtest/gtest.h>

namespace vantrell {
namespace {

TEST(Records, ShrinkLimitOnlyWhenResizingWithNonZeroEdge) {
    ConvertOptions options;
    // An edge alone sets no limit; resize must be on too, and an edge of 0 still means none.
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
