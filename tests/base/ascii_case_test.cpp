#include "base/ascii_case.hpp"

#include <gtest/gtest.h>

namespace vantrell {
namespace {

TEST(AsciiCase, OnlyAsciiLettersChange) {
    // É, ß and é in UTF-8, and the edges of the letter ranges.
    EXPECT_EQ(ascii_upper("photo.heic \xC3\x89t\xC3\x9F\xC3\xA9 @az[`{"),
              "PHOTO.HEIC \xC3\x89T\xC3\x9F\xC3\xA9 @AZ[`{");
    EXPECT_EQ(ascii_lower("IMG_1.JPG \xC3\x89T\xC3\x89 @AZ[`{"),
              "img_1.jpg \xC3\x89t\xC3\x89 @az[`{");
}

}  // namespace
}  // namespace vantrell
