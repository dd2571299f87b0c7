/*
 * Tests how the text of a release feed is turned into at most one offered update, without any
 * network. Small builders produce releases as JSON, with() spoils single fields, and the dumped
 * text goes to newest_release with the installed version and a package kind. The result has two
 * levels: an error when the feed as a whole is unusable, and an empty success when nothing in it
 * fits. Version parsing and package names, on which that choice depends, are tested by themselves.
 */
#include "update/release_feed.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vantrell::update {
namespace {

using Json = nlohmann::json;
using platform::PackageKind;

TEST(Version, ReadsTagsAndPlainNumbersOnly) {
    // `tag` permits a leading lower-case v but does not demand it. 4294967295 is the largest
    // 32-bit number; one more must be refused and not wrap round to 0. Leading zeros, as in
    // "1.02.3", are refused too.
    const struct {
        const char* text;
        bool tag;
        std::optional<Version> expected;
    } cases[] = {
        {"1.2.3", false, Version{1, 2, 3}},
        {"v1.2.3", true, Version{1, 2, 3}},
        {"0.10.0", true, Version{0, 10, 0}},
        {"4294967295.0.0", true, Version{4294967295u, 0, 0}},
        {"v1.2.3", false, std::nullopt},
        {"V1.2.3", true, std::nullopt},
        {"1.2", true, std::nullopt},
        {"1.2.3.4", true, std::nullopt},
        {"1.2.3-rc1", true, std::nullopt},
        {"1.02.3", true, std::nullopt},
        {"1..3", true, std::nullopt},
        {"1.2.-3", true, std::nullopt},
        {"1.2.+3", true, std::nullopt},
        {" 1.2.3", true, std::nullopt},
        {"4294967296.0.0", true, std::nullopt},
        {"nightly", true, std::nullopt},
        {"", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Version::parse(c.text, c.tag), c.expected);
    }
    // The parts compare as numbers; as text, "1.10.0" would sort before "1.9.9".
    EXPECT_LT((Version{1, 9, 9}), (Version{1, 10, 0}));
    EXPECT_EQ((Version{0, 2, 0}).text(), "0.2.0");
}

TEST(PackageName, NamesEachSystemsPackage) {
    EXPECT_EQ(package_name(PackageKind::WindowsSetup, {1, 2, 3}),
              "vantrell-1.2.3-windows-x64-setup.exe");
    EXPECT_EQ(package_name(PackageKind::DebianPackage, {1, 2, 3}), "vantrell_1.2.3_amd64.deb");
    EXPECT_EQ(signature_name("vantrell_1.2.3_amd64.deb"), "vantrell_1.2.3_amd64.deb.minisig");
}

Json asset(const std::string& name, std::uint64_t size = 1000) {
    return {{"name", name},
            {"size", size},
            {"browser_download_url", "https://github.com/o/n/releases/download/x/" + name}};
}

// A release as GitHub lists it, with the Windows package and its signature unless told.
Json release(const std::string& tag, bool package = true, bool signature = true) {
    // The assets differ in size, 123456 for the setup, 300 for its signature and 1000 for the
    // others, so a test can tell which one was picked.
    Json assets = Json::array({asset("notes.txt")});
    // Asset names carry the version without the v: "v1.3.0" gives
    // "vantrell-1.3.0-windows-x64-setup.exe". An odd tag such as "latest" still gets matching
    // assets, so the tag alone is at fault.
    const std::string version = tag.starts_with('v') ? tag.substr(1) : tag;
    const std::string name = "vantrell-" + version + "-windows-x64-setup.exe";
    if (package) assets.push_back(asset(name, 123456));
    if (signature) assets.push_back(asset(name + ".minisig", 300));
    // Linux packages beside it must not be taken for it.
    assets.push_back(asset("vantrell_" + version + "_amd64.deb"));
    return {{"tag_name", tag}, {"draft", false}, {"prerelease", false}, {"assets", assets}};
}

// Works on its own copy and replaces the member if it exists. A nullptr becomes a JSON null, not a
// missing member.
Json with(Json value, const char* key, Json member) {
    value[key] = std::move(member);
    return value;
}

TEST(NewestRelease, OffersTheHighestSignedFullReleaseAboveTheInstalledOne) {
    const Version installed{1, 2, 3};
    // Many rows put a spoiled v2.0.0 before a sound v1.3.0. An offer of 1.3.0 then shows that the
    // bad entry was passed over and did not end the search. A "prerelease" of null counts as not
    // final, so that release is not offered.
    const struct {
        const char* name;
        Json feed;
        std::optional<Version> offered;
    } cases[] = {
        {"nothing released", Json::array(), std::nullopt},
        {"a newer release", Json::array({release("v1.3.0")}), Version{1, 3, 0}},
        {"tag without v", Json::array({release("1.2.4")}), Version{1, 2, 4}},
        {"the highest, whatever the order",
         Json::array({release("v1.2.4"), release("v2.0.0"), release("v1.10.0")}), Version{2, 0, 0}},
        {"the same version", Json::array({release("v1.2.3")}), std::nullopt},
        {"only older ones", Json::array({release("v1.2.2"), release("v0.9.0")}), std::nullopt},
        {"a draft", Json::array({with(release("v2.0.0"), "draft", true), release("v1.3.0")}),
         Version{1, 3, 0}},
        {"a pre-release",
         Json::array({with(release("v2.0.0"), "prerelease", true), release("v1.3.0")}),
         Version{1, 3, 0}},
        {"a release that does not say it is final",
         Json::array({with(release("v2.0.0"), "prerelease", nullptr)}), std::nullopt},
        {"odd tags", Json::array({release("v2.0"), release("latest"), release("v2.0.0-beta")}),
         std::nullopt},
        {"a tag that is no text", Json::array({with(release("v2.0.0"), "tag_name", 200)}),
         std::nullopt},
        {"without this system's package",
         Json::array({release("v2.0.0", false, true), release("v1.3.0")}), Version{1, 3, 0}},
        {"without the signature", Json::array({release("v2.0.0", true, false), release("v1.3.0")}),
         Version{1, 3, 0}},
        {"assets that are no list", Json::array({with(release("v2.0.0"), "assets", "none")}),
         std::nullopt},
        {"entries that are no releases", Json::array({1, "x", nullptr, release("v1.3.0")}),
         Version{1, 3, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto offered = newest_release(c.feed.dump(), installed, PackageKind::WindowsSetup);
        // Even rows with malformed entries must succeed here: as long as the feed is a list, a bad
        // entry is skipped and is no error.
        ASSERT_TRUE(offered) << offered.error();
        // Reduces the offer to its version, or to nothing, so that one comparison covers both
        // kinds of row.
        EXPECT_EQ(offered->has_value() ? std::optional((*offered)->version) : std::nullopt,
                  c.offered);
    }
}

TEST(NewestRelease, CarriesThisSystemsPackageAndSignatureAsAnnounced) {
    Json feed = Json::array({release("v1.3.0")});
    // release() lists the Debian package without a signature, which would rule it out; with this
    // one added, the same feed serves both systems.
    feed[0]["assets"].push_back(asset("vantrell_1.3.0_amd64.deb.minisig", 200));
    const auto windows = newest_release(feed.dump(), {1, 2, 3}, PackageKind::WindowsSetup);
    ASSERT_TRUE(windows && *windows);
    EXPECT_EQ((*windows)->package.name, "vantrell-1.3.0-windows-x64-setup.exe");
    EXPECT_EQ((*windows)->package.size, 123456u);
    EXPECT_EQ((*windows)->package.url,
              "https://github.com/o/n/releases/download/x/vantrell-1.3.0-windows-x64-setup.exe");
    EXPECT_EQ((*windows)->signature.name, "vantrell-1.3.0-windows-x64-setup.exe.minisig");
    EXPECT_EQ((*windows)->signature.size, 300u);

    // Only the package kind differs from the call above, so it alone decides which pair of assets
    // is returned.
    const auto debian = newest_release(feed.dump(), {1, 2, 3}, PackageKind::DebianPackage);
    ASSERT_TRUE(debian && *debian);
    EXPECT_EQ((*debian)->package.name, "vantrell_1.3.0_amd64.deb");
    EXPECT_EQ((*debian)->signature.name, "vantrell_1.3.0_amd64.deb.minisig");
}

TEST(NewestRelease, MalformedOrHugeAnswersFail) {
    // An empty list padded with spaces is valid JSON, and with its two brackets it is two bytes
    // over the limit, so only its size can make it fail.
    const std::string huge = "[" + std::string(feed_size_limit, ' ') + "]";
    // The rate limit answer is valid JSON but an object, not a list. The 100000 open brackets
    // check that very deep nesting ends in an error and not in a crash.
    for (const std::string& feed :
         {std::string(""), std::string("{\"message\": \"API rate limit exceeded\"}"),
          std::string("[{\"tag_name\": \"v2.0.0\""), std::string("<html>"), huge,
          std::string(100000, '[')}) {
        // Shortened because two of the inputs are far too long to print.
        SCOPED_TRACE(feed.substr(0, 40));
        EXPECT_FALSE(newest_release(feed, {1, 2, 3}, PackageKind::WindowsSetup));
    }
}

}  // namespace
}  // namespace vantrell::update
