#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/installation.hpp"

namespace vantrell::update {

// A release's number, major.minor.patch.
struct Version {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;

    auto operator<=>(const Version&) const = default;

    // "1.2.3" or, as release tags are written, "v1.2.3"; plain decimal numbers without leading
    // zeros (so that no two texts name one version). Anything else is none.
    static std::optional<Version> parse(std::string_view text, bool tag = false);
    std::string text() const;
};

// The package of `version` for this kind of system, as a release carries it:
// vantrell-1.2.3-windows-x64-setup.exe, vantrell_1.2.3_amd64.deb.
std::string package_name(platform::PackageKind kind, Version version);
// The package's minisign signature beside it: the package's name with ".minisig".
std::string signature_name(std::string_view package);

struct ReleaseFile {
    std::string name;
    std::string url;
    std::uint64_t size = 0;  // as the feed announces it
};

// The release to install: its number, its package and the package's signature.
struct Release {
    Version version;
    ReleaseFile package;
    ReleaseFile signature;
};

// The most a feed answer may be; a larger one is refused unread.
inline constexpr std::size_t feed_size_limit = 4 * 1024 * 1024;

// From the answer of the GitHub releases list (a JSON array of releases): the highest version
// above `installed` that is a full release (neither draft nor pre-release), whose tag is a
// version, and that carries both this system's package and its signature. None when there is
// no such release; a failure when the answer is not such a list at all.
std::expected<std::optional<Release>, std::string> newest_release(std::string_view feed,
                                                                  Version installed,
                                                                  platform::PackageKind kind);

}  // namespace vantrell::update
