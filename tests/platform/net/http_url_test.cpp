#include "platform/net/http.hpp"

#include <gtest/gtest.h>

namespace vantrell::platform {
namespace {

TEST(AllowedUrl, HttpsAnywherePlainHttpOnlyOnThisMachine) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://api.github.com/repos/o/n/releases", true},
        {"https://objects.githubusercontent.com/x?y=1", true},
        {"http://127.0.0.1:8080/repos/o/n/releases", true},
        {"http://localhost/x", true},
        {"http://127.0.0.1", true},
        {"http://api.github.com/repos/o/n/releases", false},
        {"http://127.0.0.1.example.com/x", false},
        {"http://127.0.0.1@example.com/x", false},
        {"http://127.0.0.1:80@example.com/x", false},
        {"https://user@example.com/x", false},
        {"http://127.0.0.1:/x", false},
        {"http://127.0.0.1:80x/x", false},
        {"http://localhost.:80/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"HTTP://example.com/", false},
        {"https:///x", false},
        {"127.0.0.1/x", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(allowed_url(c.url), c.allowed);
    }
}

}  // namespace
}  // namespace vantrell::platform
