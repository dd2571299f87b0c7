#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantrell::platform {

struct HttpLimits {
    std::uint64_t max_bytes = 0;       // a larger answer fails; nothing beyond it is kept
    std::chrono::seconds timeout{60};  // for the whole request, redirects included
};

// Whether `url` may be asked at all: https:// anywhere; plain http:// only on this machine
// (127.0.0.1 or localhost, for tests). No user part ("http://127.0.0.1@elsewhere/") anywhere.
inline bool allowed_url(std::string_view url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return false;
    const std::string_view scheme = url.substr(0, scheme_end);
    std::string_view authority = url.substr(scheme_end + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
    if (scheme == "https") return true;
    if (scheme != "http") return false;
    const auto colon = authority.find(':');
    const std::string_view host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
    }
    return host == "127.0.0.1" || host == "localhost";
}

// GET `url` with certificates always verified, following redirects (up to a few, by the rule of
// `allowed_url`); the body of a 200 answer, or a failure with the reason. `accept` is sent as
// the Accept header when not empty.
std::expected<std::string, std::string> http_get(std::string_view url, std::string_view accept,
                                                 const HttpLimits& limits);

// The same, written to a new file at `to` (created only if nothing is there). On failure the
// partial file is removed.
std::expected<void, std::string> http_download(std::string_view url,
                                               const std::filesystem::path& to,
                                               const HttpLimits& limits);

}  // namespace vantrell::platform
