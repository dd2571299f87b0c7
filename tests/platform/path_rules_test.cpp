/*
 * Checks two Windows naming rules, reserved device names and trimmed folder names, as plain text
 * functions. The rule set is passed as an argument, so both systems' behaviour is tested wherever
 * this runs.
 */
#include "platform/path_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantrell::platform {
namespace {

TEST(NamesADevice, WindowsDevicesWithAnyExtensionCaseOrTrailingSpaces) {
    struct Case {
        std::string name;
        bool device;
    };
    // The part before the first dot or colon decides, with trailing spaces dropped: "nul .txt"
    // becomes nul, a device, while "aux (2).png" keeps "aux (2)" and is not. COM with a
    // superscript one counts, com0 and com10 do not.
    const Case cases[] = {
        {"aux", true},          {"AUX.png", true},
        {"aux.x.png", true},    {"Aux.x (2).png", true},
        {"nul .txt", true},     {"con", true},
        {"PRN.jpg", true},      {"com1.jpg", true},
        {"LPT9", true},         {"COM\xC2\xB9.png", true},
        {"conin$.png", true},   {"aux:stream", true},
        {"com0.jpg", false},    {"com10.jpg", false},
        {"lpt.png", false},     {"auxiliary.png", false},
        {"aux (2).png", false}, {"my aux.png", false},
        {".aux", false},        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names_a_device(c.name, PathRules::Windows), c.device);
        EXPECT_FALSE(names_a_device(c.name, PathRules::Posix));
    }
}

TEST(FolderAsCreated, WindowsDropsTheLastNamesTrailingDotsAndSpaces) {
    struct Case {
        std::string given;
        std::string windows;
    };
    const Case cases[] = {
        {"outdot. . ", "outdot"},
        {"C:\\photos\\out...", "C:\\photos\\out"},
        {"C:/photos/out ", "C:/photos/out"},
        {"C:\\pho. \\out", "C:\\pho. \\out"},
        {"C:\\photos\\", "C:\\photos\\"},
        {"..", ".."},
        {"C:\\photos\\...", "C:\\photos\\..."},
        {"\\\\?\\C:\\out. ", "\\\\?\\C:\\out. "},
        {"out.d", "out.d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(folder_as_created(c.given, PathRules::Windows).string(), c.windows);
        EXPECT_EQ(folder_as_created(c.given, PathRules::Posix).string(), c.given);
    }
}

}  // namespace
}  // namespace vantrell::platform
