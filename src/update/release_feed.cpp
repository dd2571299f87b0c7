/*
 * Picks the release to install from the feed's JSON in one pass that keeps the best candidate so
 * far. An entry must pass its flags, its tag, the version comparison and the search for its two
 * files; one that fails is skipped, and only a feed that is too large or not an array is an error.
 * The file names are built from the parsed version and matched exactly, so package_name must agree
 * with the published names.
 */
#include "update/release_feed.hpp"

#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>

namespace vantrell::update {

namespace {

using Json = nlohmann::json;

std::optional<std::uint32_t> parse_number(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit without reporting an error: "12a"
    // gives 12, and only the end pointer shows the rest. 4294967296 does not fit and sets the
    // error.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The text of `key` when the object has it as a string.
std::optional<std::string> string_member(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

bool flag_member(const Json& object, const char* key) {
    const auto found = object.find(key);
    // A release that does not say it is final counts as not final.
    return found == object.end() || !found->is_boolean() || found->get<bool>();
}

std::optional<ReleaseFile> find_asset(const Json& assets, std::string_view name) {
    for (const Json& asset : assets) {
        if (!asset.is_object() || string_member(asset, "name") != name) continue;
        const auto url = string_member(asset, "browser_download_url");
        const auto size = asset.find("size");
        // The first asset with the name decides: without a usable URL and an unsigned size the
        // search ends with none, and a later duplicate is not tried.
        if (!url || size == asset.end() || !size->is_number_unsigned()) return std::nullopt;
        return ReleaseFile{std::string(name), *url, size->get<std::uint64_t>()};
    }
    return std::nullopt;
}

}  // namespace

std::optional<Version> Version::parse(std::string_view text, bool tag) {
    if (tag && text.starts_with('v')) text.remove_prefix(1);
    Version version;
    std::uint32_t* parts[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto dot = i < 2 ? text.find('.') : text.size();
        if (dot == std::string_view::npos) return std::nullopt;
        const auto number = parse_number(text.substr(0, dot));
        if (!number) return std::nullopt;
        *parts[i] = *number;
        text.remove_prefix(i < 2 ? dot + 1 : dot);
    }
    return version;
}

std::string Version::text() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::string package_name(platform::PackageKind kind, Version version) {
    switch (kind) {
        case platform::PackageKind::WindowsSetup:
            return "vantrell-" + version.text() + "-windows-x64-setup.exe";
        case platform::PackageKind::DebianPackage:
            return "vantrell_" + version.text() + "_amd64.deb";
    }
    return {};
}

std::string signature_name(std::string_view package) {
    return std::string(package) + ".minisig";
}

std::expected<std::optional<Release>, std::string> newest_release(std::string_view feed,
                                                                  Version installed,
                                                                  platform::PackageKind kind) {
    if (feed.size() > feed_size_limit) return std::unexpected("the release feed is too large");
    // Without exceptions: a malformed answer is a value like any other failure.
    const Json releases = Json::parse(feed, nullptr, false);
    if (releases.is_discarded() || !releases.is_array())
        return std::unexpected("the release feed is not a list of releases");

    std::optional<Release> best;
    for (const Json& release : releases) {
        if (!release.is_object() || flag_member(release, "draft") ||
            flag_member(release, "prerelease"))
            continue;
        const auto tag = string_member(release, "tag_name");
        const auto version = tag ? Version::parse(*tag, true) : std::nullopt;
        // The feed's order does not matter, and parts compare as numbers: with 1.2.0 installed,
        // 1.10.0 wins over 1.3.0. Of two entries with the same version, the first accepted one
        // stays.
        if (!version || *version <= installed || (best && *version <= best->version)) continue;
        const auto assets = release.find("assets");
        if (assets == release.end() || !assets->is_array()) continue;
        const std::string name = package_name(kind, *version);
        auto package = find_asset(*assets, name);
        auto signature = find_asset(*assets, signature_name(name));
        // The best is replaced only once both files are found: if 1.4.0 lacks its signature and
        // 1.3.0 is complete, 1.3.0 is the result.
        if (!package || !signature) continue;
        best = Release{*version, std::move(*package), std::move(*signature)};
    }
    return best;
}

}  // namespace vantrell::update
