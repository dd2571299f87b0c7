#include "batch_list/path_key.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <functional>
#include <span>

namespace vantrell {
namespace {

using platform::PathRules;

// The key of a text spelled in this system's native path characters.
PathKey key_of(const char* text, PathRules rules) {
    const std::filesystem::path path(text);
    return make_path_key(path.native(), rules);
}

struct EqualityCase {
    const char* a;
    const char* b;
    bool equal;
};

void expect_equality(PathRules rules, std::span<const EqualityCase> cases) {
    const std::hash<PathKey> hash;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        const PathKey a = key_of(c.a, rules);
        const PathKey b = key_of(c.b, rules);
        EXPECT_EQ(a == b, c.equal);
        // Equal keys must land in the same bucket, or the duplicate set misses them.
        if (c.equal) {
            EXPECT_EQ(hash(a), hash(b));
        }
    }
}

TEST(PathKey, WindowsRules) {
    const EqualityCase cases[] = {
        // Drive letters ignore case; everything else is compared unit for unit.
        {R"(C:\A\x.jpg)", R"(c:\A\x.jpg)", true},
        {R"(C:\A\X.JPG)", R"(C:\A\x.jpg)", false},
        {R"(C:\Photos\IMG_1.HEIC)", R"(C:\Photos\img_1.heic)", false},
        {R"(C:\A\x.jpg)", R"(D:\A\x.jpg)", false},
        // Both separators, runs of them, a trailing one.
        {R"(C:\Photos\a.jpg)", R"(C:/Photos//a.jpg)", true},
        {R"(C:\Photos\)", R"(C:\Photos)", true},
        {R"(a\b)", R"(a/b/)", true},
        // Rooted, drive-relative and relative spellings differ.
        {R"(C:\x.jpg)", R"(C:x.jpg)", false},
        {R"(\x.jpg)", R"(x.jpg)", false},
        {R"(C:\x.jpg)", R"(\x.jpg)", false},
        // `.` is dropped except in front of a relative path; `..` is never resolved.
        {R"(C:\A\.\x.jpg)", R"(C:\A\x.jpg)", true},
        {R"(.\x.jpg)", R"(x.jpg)", false},
        {R"(.\x.jpg)", R"(.\.\x.jpg)", true},
        {R"(\.\x.jpg)", R"(\x.jpg)", true},
        {R"(C:\A\..\x.jpg)", R"(C:\x.jpg)", false},
        {R"(C:\A\..\x.jpg)", R"(C:/A/../x.jpg)", true},
        // Network shares: server and share by text, either separator.
        {R"(\\srv\share\x.jpg)", R"(//srv/share/x.jpg)", true},
        {R"(\\srv\share\x.jpg)", R"(\\SRV\share\x.jpg)", false},
        {R"(\\srv\share)", R"(\\srv\share\)", true},
        {R"(\\srv\share\x.jpg)", R"(\srv\share\x.jpg)", false},
        // Verbatim prefixes are a kind of their own; only their drive letter ignores case.
        {R"(\\?\C:\x.jpg)", R"(\\?\c:\x.jpg)", true},
        {R"(\\?\C:\x.jpg)", R"(C:\x.jpg)", false},
        {R"(\\?\UNC\srv\share\x.jpg)", R"(\\srv\share\x.jpg)", false},
        {R"(\\?\UNC\srv\share\x.jpg)", R"(\\?\UNC\srv\share\\x.jpg)", true},
        {R"(\\?\Volume{1}\x.jpg)", R"(\\?\Volume{2}\x.jpg)", false},
        {R"(\\.\pipe\x)", R"(\\.\PIPE\x)", false},
        {R"(\\.\pipe\x)", R"(//./pipe/x)", true},
        {R"(\\.\pipe\x)", R"(\\srv\pipe\x)", false},
        // In a verbatim path `/` is part of a name and `.` is a name of its own.
        {R"(\\?\C:\A/x.jpg)", R"(\\?\C:\A\x.jpg)", false},
        {R"(\\?\C:\A\.\x.jpg)", R"(\\?\C:\A\x.jpg)", false},
        // A prefix is not a component: C:\A is not A under some unnamed root.
        {R"(C:\A)", R"(\C:\A)", false},
        {"", ".", false},
    };
    expect_equality(PathRules::Windows, cases);
}

TEST(PathKey, PosixRules) {
    const EqualityCase cases[] = {
        {"/photos/a.jpg", "/photos//a.jpg", true},
        {"/photos/", "/photos", true},
        {"/photos/./a.jpg", "/photos/a.jpg", true},
        {"./a.jpg", "a.jpg", false},
        {"/photos/../a.jpg", "/a.jpg", false},
        {"/a.jpg", "a.jpg", false},
        // Case matters everywhere, and a backslash is an ordinary character.
        {"/A/x.jpg", "/a/x.jpg", false},
        {R"(C:\A\x.jpg)", R"(c:\A\x.jpg)", false},
        {R"(C:\Photos\a.jpg)", "C:/Photos/a.jpg", false},
        {R"(a\b)", R"(a\b)", true},
    };
    expect_equality(PathRules::Posix, cases);
}

TEST(PathKey, ComponentsKeepTheirBoundaries) {
    // Joining components into one text would make these collide.
    for (const auto rules : {PathRules::Windows, PathRules::Posix}) {
        EXPECT_NE(key_of("ab/c", rules), key_of("a/bc", rules));
    }
    EXPECT_NE(key_of(R"(\\ab\c\d)", PathRules::Windows), key_of(R"(\\a\bc\d)", PathRules::Windows));
}

}  // namespace
}  // namespace vantrell
