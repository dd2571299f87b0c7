/*
 * Checks how a list of extensions becomes one pattern string: each gets "*." in front, semicolons
 * join them, and an empty list gives a pattern that matches everything.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "platform/windows/gui/file_types.hpp"

// The dialogs themselves are modal: nothing here shows one.
namespace vantrell::platform::windows {
namespace {

TEST(FileTypeSpec, ListsThePatternsInTheGivenOrderOrMatchesEverything) {
    const std::vector<std::string_view> images{"heic", "heif", "jpg", "tiff"};
    const std::vector<std::string_view> one{"png"};
    const std::vector<std::string_view> wide{"caf\xC3\xA9"};
    const std::vector<std::string_view> none;
    EXPECT_EQ(file_type_spec(images), L"*.heic;*.heif;*.jpg;*.tiff");
    EXPECT_EQ(file_type_spec(one), L"*.png");
    // The UTF-8 bytes C3 A9 become one UTF-16 unit, U+00E9.
    EXPECT_EQ(file_type_spec(wide), L"*.caf\u00E9");
    EXPECT_EQ(file_type_spec(none), L"*");
}

}  // namespace
}  // namespace vantrell::platform::windows
