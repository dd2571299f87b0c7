#include "base/path_extension.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "support/paths.hpp"

namespace vantrell {
namespace {

TEST(PathExtension, KeepsTheNamesOwnCaseAndUnits) {
    struct Case {
        const char* path;
        const char* ext;  // null: none
    };
    const Case cases[] = {
        {"dir/x.Jpeg", "Jpeg"}, {"a.tar.HIF", "HIF"}, {"photo.", ""}, {"..hidden", "hidden"},
        {"dir/.heic", {}},      {"noext", {}},        {"dir/..", {}}, {"dir/", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto expected = c.ext ? std::optional(test::utf8_path(c.ext)) : std::nullopt;
        EXPECT_EQ(path_extension(test::utf8_path(c.path)), expected);
    }
    // What is not Unicode comes back as it was, for the caller to judge.
    const std::filesystem::path broken = test::not_unicode_path("p.x");
    EXPECT_EQ(path_extension(broken)->native(), broken.native().substr(2));
}

}  // namespace
}  // namespace vantrell
