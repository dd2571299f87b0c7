// The whole road of an update from a release feed to a verified package, against a server on
// this machine (Python's standard library) that the test starts.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/installation.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "update/framework.hpp"
#include "update/test_signer.hpp"

namespace vantrell::update {
namespace {

// Must be the Debian package name for the version that publish() tags, because the client finds
// its asset by name.
const std::string package = "vantrell_1.3.0_amd64.deb";

// Serves `root` from a Python child process and installs the program as version 1.2.3, so that the
// published 1.3.0 is newer. The tests change the server's answers by rewriting files under `root`.
class Download : public testing::Test {
  protected:
    void SetUp() override {
        // The client asks for /repos/o/n/releases below its base address; publish() puts the feed
        // there as a plain file.
        std::filesystem::create_directories(root / "repos" / "o" / "n");
        std::filesystem::create_directories(dir / "bin");
        test::write_file(platform::installation_record(dir / "bin" / "vantrell"),
                         R"({"version":"1.2.3"})");
        const auto port_file = dir / "port";
        auto started = test::StartedProgram::start(
            "/usr/bin/python3", {test::serve_folder_script, root.string(), port_file.string()});
        ASSERT_TRUE(started);
        // Moved into the fixture, because a local StartedProgram would end the server when SetUp
        // returns.
        server.emplace(std::move(*started));
        // Waits at most 200 times 50 ms, about 10 seconds, for the server to report its port.
        for (int i = 0; i < 200 && !std::filesystem::exists(port_file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(std::filesystem::exists(port_file));
        base = "http://127.0.0.1:" + test::read_text(port_file);
    }

    // Publishes version 1.3.0: `content` as the package, signed over `signed_content` for
    // `signed_name`, announced as `announced` bytes.
    void publish(const std::string& content, const std::string& signed_content,
                 const std::string& signed_name, std::optional<std::uint64_t> announced = {}) {
        // The signed bytes go into a file of their own, so a case can serve a package that differs
        // from what was signed.
        test::write_file(dir / "signed", signed_content);
        test::write_file(root / (package + ".minisig"),
                         signer.sign(dir / "signed", "file:" + signed_name));
        test::write_file(root / package, content);
        // The download addresses contain the server's port, so SetUp must have set `base` before
        // this runs.
        const auto asset = [&](const std::string& name, std::uint64_t size) {
            return nlohmann::json{
                {"name", name}, {"size", size}, {"browser_download_url", base + "/" + name}};
        };
        // `announced` changes only the size in the feed. Without it the true size is used, which
        // is 15 for "the new package".
        const nlohmann::json feed =
            nlohmann::json::array({{{"tag_name", "v1.3.0"},
                                    {"draft", false},
                                    {"prerelease", false},
                                    {"assets",
                                     {asset(package, announced.value_or(content.size())),
                                      asset(package + ".minisig", 300)}}}});
        test::write_file(root / "repos" / "o" / "n" / "releases", feed.dump());
    }

    // Reads the record anew on each call, so a test can change the installed version by rewriting
    // the record.
    UpdateClient client() {
        return UpdateClient::create({base, "o/n", signer.key()},
                                    Installation::read(dir / "bin" / "vantrell"))
            .value();
    }

    // Declared first because `root` and `downloads` are built from it, and destroyed last, after
    // the server has been stopped.
    test::TempDir dir;
    std::filesystem::path root = dir / "server";
    std::filesystem::path downloads = dir / "downloads";
    std::optional<test::StartedProgram> server;
    std::string base;
    test::TestSigner signer;
};

TEST_F(Download, ASignedNewerReleaseIsCheckedDownloadedAndVerified) {
    publish("the new package", "the new package", package);
    const auto release = client().check();
    ASSERT_TRUE(release) << release.error();
    // The outer result tells whether the check worked, the inner one whether it found a newer
    // release.
    ASSERT_TRUE(*release);
    EXPECT_EQ((**release).version, (Version{1, 3, 0}));

    const auto downloaded = client().download(**release, downloads);
    ASSERT_TRUE(downloaded) << downloaded.error();
    EXPECT_EQ(downloaded->package, downloads / package);
    EXPECT_EQ(test::read_text(downloaded->package), "the new package");
    EXPECT_EQ(test::read_text(downloaded->signature),
              test::read_text(root / (package + ".minisig")));
    // The list must match exactly, so a leftover partial file would fail the test too.
    EXPECT_EQ(test::list_names(downloads),
              (std::vector<std::string>{package, package + ".minisig"}));
}

TEST_F(Download, APackageThatFailsIsDeletedAndNothingIsLeft) {
    // Each row spoils one thing. The old package carries a proper signature over its own content,
    // so only the signed file name gives it away. In the last two rows the 15 bytes are announced
    // as 5 and as 1000.
    const struct {
        const char* name;
        std::string content;
        std::string signed_content;
        std::string signed_name;
        std::optional<std::uint64_t> announced;
    } cases[] = {
        {"changed after signing", "the new package, but evil", "the new package", package, {}},
        {"an old package under the new name",
         "the old package",
         "the old package",
         "vantrell_1.2.0_amd64.deb",
         {}},
        {"larger than announced", "the new package", "the new package", package, 5},
        {"smaller than announced", "the new package", "the new package", package, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        publish(c.content, c.signed_content, c.signed_name, c.announced);
        const auto release = client().check();
        // The feed itself is well formed in every row, so the failure has to come from download().
        ASSERT_TRUE(release && *release);
        EXPECT_FALSE(client().download(**release, downloads));
        EXPECT_EQ(test::list_names(downloads), std::vector<std::string>{});
    }
}

TEST_F(Download, AnotherKeyOrAServerGoneLeavesNothing) {
    publish("the new package", "the new package", package);
    const auto release = client().check();
    ASSERT_TRUE(release && *release);

    // The release was found with the right key and is intact; only the key that the second client
    // trusts differs.
    const test::TestSigner stranger;
    auto trusting_another = UpdateClient::create({base, "o/n", stranger.key()},
                                                 Installation::read(dir / "bin" / "vantrell"));
    ASSERT_TRUE(trusting_another);
    EXPECT_FALSE(trusting_another->download(**release, downloads));
    EXPECT_EQ(test::list_names(downloads), std::vector<std::string>{});

    // Destroying the StartedProgram ends the server. The release found earlier is still at hand,
    // so download() fails at the connection.
    server.reset();
    EXPECT_FALSE(client().download(**release, downloads));
    EXPECT_FALSE(client().check());
    EXPECT_EQ(test::list_names(downloads), std::vector<std::string>{});
}

TEST_F(Download, NoNewerReleaseOffersNothing) {
    publish("the new package", "the new package", package);
    // Makes the installed version equal to the published one; the check still succeeds but offers
    // nothing.
    test::write_file(platform::installation_record(dir / "bin" / "vantrell"),
                     R"({"version":"1.3.0"})");
    const auto release = client().check();
    ASSERT_TRUE(release) << release.error();
    EXPECT_FALSE(*release);
}

TEST_F(Download, AFeedThatCannotBeReadFails) {
    publish("the new package", "the new package", package);
    // First an answer that is no JSON, then no feed file at all, then a repository that never
    // existed on the server.
    test::write_file(root / "repos" / "o" / "n" / "releases", "<html>rate limited</html>");
    EXPECT_FALSE(client().check());
    std::filesystem::remove(root / "repos" / "o" / "n" / "releases");
    EXPECT_FALSE(client().check());
    EXPECT_FALSE(UpdateClient::create({base, "absent/repository", signer.key()},
                                      Installation::read(dir / "bin" / "vantrell"))
                     ->check());
}

}  // namespace
}  // namespace vantrell::update
