#include "update/framework.hpp"

#include <gtest/gtest.h>

#include "platform/installation.hpp"
#include "support/scoped_variable.hpp"
#include "support/temp_dir.hpp"

namespace vantrell::update {
namespace {

TEST(UpdateClient, OnlyAnInstallationWithItsRecordHasAClient) {
    test::TempDir dir;
    const auto executable = dir / "bin" / "vantrell";
    const auto record = platform::installation_record(executable);
    EXPECT_FALSE(UpdateClient::create(ReleaseSource::of_program(), executable));
    std::filesystem::create_directories(record.parent_path());
    for (const char* text : {"not a version\n", "", "v0.3.1\n", "0.3\n"}) {
        SCOPED_TRACE(text);
        test::write_file(record, text);
        EXPECT_FALSE(UpdateClient::create(ReleaseSource::of_program(), executable));
    }
    test::write_file(record, "0.3.1\r\n");
    const auto client = UpdateClient::create(ReleaseSource::of_program(), executable);
    ASSERT_TRUE(client) << client.error();
    EXPECT_EQ(client->current_version(), (Version{0, 3, 1}));
}

TEST(DownloadsFolder, UnderTheUsersLocalData) {
    test::TempDir dir;
    test::ScopedVariable local_app_data("LOCALAPPDATA", dir.path().string().c_str());
    EXPECT_EQ(downloads_folder(), dir.path() / "Vantrell" / "downloads");
}

}  // namespace
}  // namespace vantrell::update
