/*
 * Checks the process, environment, memory and system helpers against the real Windows process the
 * tests run in. The launch test finds its probe program beside the running executable, sends it a
 * report path followed by awkward arguments, and compares the report the probe writes with the
 * arguments sent. The environment test drives one variable through the wide Win32 API and reads it
 * back as UTF-8.
 */
#include "platform/process.hpp"

#include <windows.h>
// After windows.h, which it builds on.
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "platform/memory.hpp"
#include "platform/os_error.hpp"
#include "platform/system_info.hpp"
#include "probe_reader.hpp"
#include "support/temp_dir.hpp"

namespace vantrell::platform {
namespace {

TEST(ExecutablePath, NamesThisTestProgram) {
    const auto path = executable_path();
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->is_absolute());
    // The whole name is compared, so renaming the test executable means changing this line too.
    EXPECT_EQ(path->filename(), L"windows_platform_tests.exe");
    EXPECT_TRUE(std::filesystem::is_regular_file(*path));
}

TEST(LaunchDetached, TheChildRunsAndGetsEveryArgumentIntact) {
    const auto self = executable_path();
    ASSERT_TRUE(self);
    const auto probe = self->parent_path() / L"vantrell_launch_probe.exe";
    // The probe is a separate executable that has to sit in the same folder. Asserting it here
    // keeps a missing probe apart from a launch that fails.
    ASSERT_TRUE(std::filesystem::exists(probe));
    test::TempDir dir;
    // The report's own folder has a blank and a character outside the BMP in it.
    const auto folder = dir.path() / L"with space \U0001F600";
    std::filesystem::create_directory(folder);
    const auto report = folder / "report.bin";

    // The C runtime's splitting rules: blanks, quotation marks and the backslashes before them.
    const std::vector<std::string> arguments{
        "--auto-update",
        "two words",
        "",
        "say \"hi\"",
        "C:\\trailing\\",
        "C:\\with space\\",
        "back\\\\\"slash",
        "\\\\server\\share",
        "tab\there",
        "caf\xC3\xA9 \xF0\x9F\x93\xB7",
    };
    // The report path travels as the first argument, in UTF-8. The comparison at the end leaves it
    // out, so the probe must report only what follows it.
    std::vector<std::string> command{reinterpret_cast<const char*>(report.u8string().c_str())};
    command.insert(command.end(), arguments.begin(), arguments.end());

    const auto launched = launch_detached(probe, command);
    ASSERT_TRUE(launched) << launched.error().text;
    EXPECT_EQ(test::wait_for_probe_report(report), arguments);
}

TEST(TaskbarIdentity, IsTheProcesssOwn) {
    ASSERT_TRUE(set_taskbar_identity("Vantrell.Test"));
    PWSTR identity = nullptr;
    const HRESULT got = GetCurrentProcessExplicitAppUserModelID(&identity);
    if (got == E_NOTIMPL) GTEST_SKIP() << "this system does not report the identity back";
    ASSERT_TRUE(SUCCEEDED(got));
    EXPECT_EQ(std::wstring(identity), L"Vantrell.Test");
    // The shell allocates the string with COM's task allocator and leaves the caller to free it.
    CoTaskMemFree(identity);
}

TEST(LaunchDetached, AProgramThatIsNotThereFails) {
    test::TempDir dir;
    const auto launched = launch_detached(dir / "absent.exe", std::vector<std::string>{"x"});
    ASSERT_FALSE(launched);
    EXPECT_EQ(launched.error().code, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(launched.error().text, os_error_text(ERROR_FILE_NOT_FOUND));
}

TEST(EnvironmentVariable, ReadsTheProcessEnvironmentAsUtf8) {
    const wchar_t* name = L"VTL_PLATFORM_TEST";
    const struct {
        const char* label;
        const wchar_t* value;  // null: unset
        std::optional<std::string> expected;
    } cases[] = {
        {"unset", nullptr, std::nullopt},
        {"empty", L"", ""},
        {"plain", L"dark", "dark"},
        {"outside the BMP", L"C:\\Users\\\u00C9lo\u00EFse\\\U0001F600",
         "C:\\Users\\\xC3\x89lo\xC3\xAFse\\\xF0\x9F\x98\x80"},
        {"unpaired high surrogate",
         L"a\xD83D"
         L"b",
         std::nullopt},
        {"unpaired low surrogate", L"\xDE00", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A null value deletes the variable, whereas L"" leaves it defined but empty. The first
        // two rows rest on that difference: nullopt for the one, an empty string for the other.
        ASSERT_TRUE(SetEnvironmentVariableW(name, c.value));
        EXPECT_EQ(environment_variable("VTL_PLATFORM_TEST"), c.expected);
    }
    // Longer than the first buffer the reader tries.
    const std::wstring long_value(5000, L'v');
    ASSERT_TRUE(SetEnvironmentVariableW(name, long_value.c_str()));
    EXPECT_EQ(environment_variable("VTL_PLATFORM_TEST"), std::string(5000, 'v'));
    // The variable belongs to the whole process, so it is removed before other tests run.
    SetEnvironmentVariableW(name, nullptr);
}

TEST(UserLocaleName, IsALocaleName) {
    // Wine derives it from the Unix locale and falls back to en-US; any name will do here.
    const auto name = user_locale_name();
    ASSERT_TRUE(name);
    EXPECT_GE(name->size(), 2u);
    EXPECT_EQ(name->find('\0'), std::string::npos);
}

TEST(SystemInfo, CountsAtLeastOneProcessor) {
    EXPECT_GE(processor_count(), 1u);
}

TEST(AllocateZeroed, GivesZeroedMemoryOrNullNeverAnAbort) {
    // 100 bytes and 32 MiB: a small block and a large one, each checked at its start, middle and
    // end.
    for (const std::size_t bytes : {std::size_t{100}, std::size_t{32} << 20}) {
        auto* memory = static_cast<unsigned char*>(allocate_zeroed(bytes));
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(memory[0], 0);
        EXPECT_EQ(memory[bytes / 2], 0);
        EXPECT_EQ(memory[bytes - 1], 0);
        memory[bytes - 1] = 1;
        // The release call takes the size as well, so it gets the same count the block was
        // allocated with.
        release_zeroed(memory, bytes);
    }
    // 2^62 bytes exceed what a 64-bit process can address, so this request must come back as null
    // instead of throwing.
    EXPECT_EQ(allocate_zeroed(std::size_t{1} << 62), nullptr);
}

}  // namespace
}  // namespace vantrell::platform
