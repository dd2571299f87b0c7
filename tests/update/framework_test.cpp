/*
 * Checks what the update code concludes from an installation record and from the environment. The
 * record tests write a text where platform::installation_record puts it for a made-up executable,
 * then read it back through Installation::read, so the executable itself is never created. The
 * folder test sets the environment through scoped variables and compares the path that comes out.
 */
#include "update/framework.hpp"

#include <gtest/gtest.h>

#include "platform/environment.hpp"
#include "platform/installation.hpp"
#include "support/paths.hpp"
#include "support/scoped_variable.hpp"
#include "support/temp_dir.hpp"

namespace vantrell::update {
namespace {

TEST(UpdateClient, OnlyAnInstallationWithItsRecordHasAClient) {
    test::TempDir dir;
    const auto executable = dir / "bin" / "vantrell";
    const auto record = platform::installation_record(executable);
    EXPECT_FALSE(UpdateClient::create(ReleaseSource::of_program(), Installation::read(executable)));
    // The check above ran with no record at all. Its folder does not exist yet either, and has to
    // before the texts can be written.
    std::filesystem::create_directories(record.parent_path());
    // Each text fails in its own way: no JSON, no version, a number for a version, a leading v,
    // two parts instead of three, an array around it.
    for (const char* text : {"not json", "", "0.3.1\n", "{}", R"({"version":3})",
                             R"({"version":"v0.3.1"})", R"({"version":"0.3"})", R"(["0.3.1"])"}) {
        SCOPED_TRACE(text);
        test::write_file(record, text);
        EXPECT_FALSE(
            UpdateClient::create(ReleaseSource::of_program(), Installation::read(executable)));
    }
    test::write_file(record, R"({"version":"0.3.1","app_user_model_id":"Vantrell.Vantrell"})");
    const auto client =
        UpdateClient::create(ReleaseSource::of_program(), Installation::read(executable));
    // Stops the test here, because the next line dereferences the client.
    ASSERT_TRUE(client) << client.error();
    EXPECT_EQ(client->current_version(), (Version{0, 3, 1}));
}

TEST(TaskbarIdentity, IsTheRecordsWhenWindowsWouldTakeIt) {
    test::TempDir dir;
    const auto executable = dir / "vantrell";
    EXPECT_EQ(Installation::read(executable).taskbar_identity, std::nullopt);
    // The 129 letters are one more than the 128 characters Windows allows in such an identity.
    const struct {
        std::string record;
        std::optional<std::string> identity;
    } cases[] = {
        {R"({"version":"0.3.1","app_user_model_id":"Vantrell.Vantrell"})", "Vantrell.Vantrell"},
        {R"({"version":"0.3.1"})", std::nullopt},
        {R"({"app_user_model_id":""})", std::nullopt},
        {R"({"app_user_model_id":"Vantrell Vantrell"})", std::nullopt},
        {R"({"app_user_model_id":7})", std::nullopt},
        {R"({"app_user_model_id":")" + std::string(129, 'a') + R"("})", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        test::write_file(platform::installation_record(executable), c.record);
        EXPECT_EQ(Installation::read(executable).taskbar_identity, c.identity);
    }
}

TEST(DownloadsFolder, UnderTheUsersLocalData) {
    test::TempDir dir;
    {
        test::ScopedVariable local_app_data("LOCALAPPDATA", dir.path().string().c_str());
        EXPECT_EQ(downloads_folder(), dir.path() / "Vantrell" / "downloads");
    }
    // Left empty by a launcher: not under the folder the program was started in.
    test::ScopedVariable local_app_data("LOCALAPPDATA", "");
    test::ScopedVariable data_home("XDG_DATA_HOME", (dir / "data").string().c_str());
    // Windows has the shell's folder for it.
    const auto base =
        test::windows_paths() ? platform::user_data_home().value_or("") : dir.path() / "data";
    EXPECT_EQ(downloads_folder(), base / "Vantrell" / "downloads");
    // Without a user data folder, base would be empty and both sides above could agree on a
    // relative path; this check would still fail.
    EXPECT_TRUE(downloads_folder().is_absolute());
}

}  // namespace
}  // namespace vantrell::update
