/*
 * Runs the platform's file functions on real files in temporary folders and compares the outcome
 * with what Win32 and the standard library report. Outputs take one path: created where no name
 * exists yet, written, possibly revealed, renamed while still open or given another file's
 * last-write time, and closed. Inputs, file identities and folder listings are checked beside
 * them, failures mainly by their raw Win32 code. The FILETIME helpers further down serve the tests
 * of copied times. Where the file system makes no links or keeps no creation times, the tests
 * concerned report a skip.
 */
#include "platform/files.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.hpp"
#include "support/temp_dir.hpp"

namespace vantrell::platform {
namespace {

// A view, not a copy: the text has to outlive the span, which string literals do. The terminating
// NUL is left out, so "first" gives five bytes.
std::span<const std::byte> bytes_of(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

TEST(OsErrorText, SystemMessageThenTheCode) {
    // Wine's texts differ from Windows' ("Access denied." against "Access is denied."); the form
    // is what matters.
    for (const int code : {2, 5, 80, 183}) {
        const std::string text = os_error_text(code);
        const std::string suffix = " (os error " + std::to_string(code) + ")";
        SCOPED_TRACE(text);
        // Strictly longer, so that some message stands before the suffix; message.back() below
        // needs at least one character.
        ASSERT_GT(text.size(), suffix.size());
        EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
        // For code 2 the suffix is " (os error 2)", 13 characters; what precedes it is the
        // system's own wording, whose usual closing line break and blanks must have been trimmed.
        const std::string message = text.substr(0, text.size() - suffix.size());
        EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos);
        EXPECT_NE(message.back(), ' ');
    }
    // The customer bit: never one of the system's codes.
    EXPECT_EQ(os_error_text(0x2000FFFF), "Unknown error 536936447 (os error 536936447)");
}

TEST(OutputFile, CreatesOnlyNewFilesAndNeverTruncates) {
    test::TempDir dir;
    const auto path = dir / "photo.jpg";
    {
        auto file = OutputFile::create_new(path);
        ASSERT_TRUE(file) << file.error().text;
        ASSERT_TRUE(file->write_all(bytes_of("first")));
        // Others may read the file while it is being written.
        EXPECT_TRUE(InputFile::open(path));
        ASSERT_TRUE(file->close());
    }
    // The name is taken now, so this must fail instead of opening or emptying the file. The text
    // read back afterwards shows that the refused call left the content alone.
    const auto again = OutputFile::create_new(path);
    ASSERT_FALSE(again);
    EXPECT_TRUE(again.error().already_exists);
    EXPECT_EQ(again.error().code, ERROR_FILE_EXISTS);
    EXPECT_EQ(again.error().text, os_error_text(ERROR_FILE_EXISTS));
    EXPECT_EQ(test::read_text(path), "first");

    // A missing parent folder is not a name clash: already_exists stays false, so a caller can
    // tell the case that another name would solve from the one it would not.
    const auto no_folder = OutputFile::create_new(dir / "missing" / "photo.jpg");
    ASSERT_FALSE(no_folder);
    EXPECT_FALSE(no_folder.error().already_exists);
    EXPECT_EQ(no_folder.error().code, ERROR_PATH_NOT_FOUND);
}

// A file being written is hidden, so that one a stopped run leaves is out of sight; revealed,
// it takes its final name as an ordinary file.
TEST(OutputFile, AFileInProgressIsHiddenUntilRevealed) {
    test::TempDir dir;
    const auto path = dir / "partial.png";
    auto file = OutputFile::create_new(path, NewFile::InProgress);
    ASSERT_TRUE(file) << file.error().text;
    // For a missing file GetFileAttributesW returns a value with all bits set, which would pass
    // here too; the successful creation just above rules that out.
    EXPECT_NE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    // Done through the open file, hence before the close. The hidden attribute belongs to the file
    // and would go along with it to the final name.
    ASSERT_TRUE(file->reveal());
    ASSERT_TRUE(file->close());
    ASSERT_TRUE(rename_new(path, dir / "photo.png"));
    EXPECT_EQ(GetFileAttributesW((dir / "photo.png").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST(InputFile, ReadsSeeksAndSizes) {
    test::TempDir dir;
    test::write_file(dir / "in.bin", "0123456789");
    auto file = InputFile::open(dir / "in.bin");
    ASSERT_TRUE(file) << file.error().text;
    // value_or turns a failed call into a number that cannot match the expected one, so a failure
    // shows as a failed comparison.
    EXPECT_EQ(file->size().value_or(0), 10u);

    std::array<std::byte, 4> buffer{};
    ASSERT_EQ(file->read(buffer).value_or(0), 4u);
    EXPECT_EQ(std::to_integer<char>(buffer[0]), '0');
    // Two of the ten bytes are left after offset 8, so the read gives 2 although the buffer holds
    // four, and buffer[1] is the byte at offset 9.
    ASSERT_TRUE(file->seek(8));
    ASSERT_EQ(file->read(buffer).value_or(0), 2u);
    EXPECT_EQ(std::to_integer<char>(buffer[1]), '9');
    // The end is a successful read of nothing. A failure has to look different from that, hence 99
    // and not 0 as the fallback.
    EXPECT_EQ(file->read(buffer).value_or(99), 0u);  // end of file

    const auto missing = InputFile::open(dir / "gone.bin");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing.error().text, os_error_text(ERROR_FILE_NOT_FOUND));
    // A folder is refused at the open, not at the first read.
    EXPECT_FALSE(InputFile::open(dir.path()));
}

// Device names open like files on Windows, also with an extension and inside a folder.
TEST(InputFile, DevicesDoNotOpenAsInputs) {
    test::TempDir dir;
    for (const std::filesystem::path& path :
         {std::filesystem::path(L"NUL"), dir.path() / L"nul.jpg",
          std::filesystem::path(L"\\\\.\\NUL")}) {
        SCOPED_TRACE(path.string());
        const auto opened = InputFile::open(path);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().text, not_a_file_text);
    }
}

TEST(Files, AFileOrFolderHasOneIdentityWhateverThePath) {
    test::TempDir dir;
    test::write_file(dir / "a.jpg", "a");
    test::write_file(dir / "b.jpg", "b");
    // A failed lookup becomes an empty optional, which is unequal to an identity that is present.
    const auto identity = [](const std::filesystem::path& path) {
        const auto info = file_info(path);
        return info ? std::optional(info->identity) : std::nullopt;
    };
    const auto a = file_info(dir / "a.jpg");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->kind, FileKind::Regular);
    // The dot stays in the path, since joining components does not normalise it, and the letter
    // case differs from the name on disk: both must still lead to the same file.
    EXPECT_EQ(identity(dir.path() / L"." / L"A.JPG"), a->identity);
    EXPECT_NE(identity(dir / "b.jpg"), a->identity);
    const auto folder = file_info(dir.path());
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->kind, FileKind::Folder);
    std::filesystem::create_directory(dir / "sub");
    EXPECT_EQ(identity(dir.path() / L"sub" / L".."), folder->identity);
    EXPECT_NE(identity(dir / "sub"), folder->identity);
    EXPECT_EQ(file_info(dir.path() / L"nul.jpg").value().kind, FileKind::Other);
    const auto missing = file_info(dir / "missing.jpg");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ERROR_FILE_NOT_FOUND);
}

TEST(Files, FolderEntriesListAllButTheDotsOrSayWhyNot) {
    test::TempDir dir;
    std::filesystem::create_directory(dir / "empty");
    // An empty folder is a success with no entries, not an error.
    EXPECT_EQ(folder_entries(dir / "empty").value(), std::vector<std::filesystem::path>{});
    test::write_file(dir / "empty" / "a.jpg", "a");
    EXPECT_EQ(folder_entries(dir / "empty").value(),
              std::vector<std::filesystem::path>{dir / "empty" / "a.jpg"});
    // The listing reports a missing folder as a path not found, while file_info in the test above
    // reports a missing name as a file not found.
    EXPECT_EQ(folder_entries(dir / "missing").error().code, ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(folder_entries(dir / "empty" / "a.jpg"));
}

// The listing tells a plain file's kind and identity itself, the same identity as the file's own
// information (hard links share it); folders and links it leaves to be asked about, since a
// link's own attributes say nothing of what it leads to.
TEST(Files, AListingTellsPlainFilesAndLeavesFoldersAndLinksToBeAsked) {
    test::TempDir dir;
    test::write_file(dir / "a.jpg", "a");
    test::write_file(dir / "b.png", "b");
    std::filesystem::create_directory(dir / "sub");
    // Links depend on the file system and symbolic ones often on a privilege too, so each
    // attempt's outcome is kept in a flag and the expectations follow it. One error_code serves
    // all three calls, because a call that succeeds clears it.
    std::error_code no_link;
    std::filesystem::create_hard_link(dir / "a.jpg", dir / "same.jpg", no_link);
    const bool hard_link = !no_link;
    std::filesystem::create_symlink(dir / "b.png", dir / "link.png", no_link);
    const bool file_link = !no_link;
    std::filesystem::create_directory_symlink(dir / "sub", dir / "linked", no_link);
    const bool folder_link = !no_link;

    const auto listed = list_folder(dir.path());
    ASSERT_TRUE(listed) << listed.error().text;
    std::vector<std::wstring> names;
    for (const FolderEntry& entry : *listed) {
        const std::wstring name(entry.name);
        names.push_back(name);
        SCOPED_TRACE(std::filesystem::path(name).string());
        const auto asked = file_info(dir.path() / name);
        ASSERT_TRUE(asked);
        const bool plain = name == L"a.jpg" || name == L"b.png" || name == L"same.jpg";
        // The three plain names must carry their information and the folder and the links must
        // not; a listing that guessed for a link would fail here.
        ASSERT_EQ(entry.info.has_value(), plain);
        if (!plain) continue;
        EXPECT_EQ(entry.info->kind, FileKind::Regular);
        EXPECT_TRUE(entry.info->identity.known());
        EXPECT_EQ(entry.info->identity, asked->identity);
    }
    std::ranges::sort(names);
    std::vector<std::wstring> expected = {L"a.jpg", L"b.png", L"sub"};
    if (hard_link) expected.push_back(L"same.jpg");
    if (file_link) expected.push_back(L"link.png");
    if (folder_link) expected.push_back(L"linked");
    std::ranges::sort(expected);
    EXPECT_EQ(names, expected);
    // Both names lead to one file. Without the hard link the search for same.jpg would give the
    // end of the list, which must not be dereferenced.
    if (hard_link) {
        const auto a = std::ranges::find(*listed, std::wstring(L"a.jpg"), &FolderEntry::name);
        const auto same = std::ranges::find(*listed, std::wstring(L"same.jpg"), &FolderEntry::name);
        EXPECT_EQ(a->info->identity, same->info->identity);
    }
    // Last in the test, so that whatever could be made here has been checked before the skip is
    // reported.
    if (!hard_link || !file_link || !folder_link)
        GTEST_SKIP() << "this system makes no " << (hard_link ? "" : "hard links, no ")
                     << "symbolic links here";
}

// A listing too long for one request of the system's comes whole.
TEST(Files, AListingOfManyEntriesComesWhole) {
    test::TempDir dir;
    std::vector<std::wstring> expected;
    // A name has 100 letters, one to three digits and four characters of extension; 800 of them
    // take about 171,000 bytes in UTF-16, not counting what the system stores beside each.
    for (int i = 0; i < 800; ++i) {
        // Long names, so that the entries fill the request's buffer several times over.
        expected.push_back(std::wstring(100, L'x') + std::to_wstring(i) + L".jpg");
        test::write_file(dir.path() / expected.back(), "");
    }
    const auto listed = list_folder(dir.path());
    ASSERT_TRUE(listed) << listed.error().text;
    std::vector<std::wstring> names;
    for (const FolderEntry& entry : *listed) {
        names.push_back(entry.name);
        EXPECT_TRUE(entry.info);
    }
    // With both sides sorted, the comparison ignores the order of the listing but still catches an
    // entry lost or repeated between two requests.
    std::ranges::sort(names);
    std::ranges::sort(expected);
    EXPECT_EQ(names, expected);
}

TEST(Files, NamesOutsideTheBasicPlaneWorkThroughout) {
    test::TempDir dir;
    // The emoji and U+20BB7 take two UTF-16 units each and the accented letters one, so the path
    // mixes both; a detour through the ANSI code page would lose characters.
    const auto folder = dir.path() / L"\U0001F4C1 \u00E9t\u00E9" / L"\U00020BB7";
    // Qualified, because for a path argument the plain name would also find
    // std::filesystem::create_directories.
    ASSERT_TRUE(platform::create_directories(folder));
    const auto path = folder / L"\U0001F600.jpg";
    EXPECT_FALSE(path_exists(path));
    {
        auto file = OutputFile::create_new(path);
        ASSERT_TRUE(file) << file.error().text;
        ASSERT_TRUE(file->write_all(bytes_of("x")));
    }
    EXPECT_TRUE(path_exists(path));
    EXPECT_TRUE(InputFile::open(path));
    remove_file(path);
    EXPECT_FALSE(path_exists(path));
}

TEST(Files, PathExistsForFilesAndFoldersOnly) {
    test::TempDir dir;
    test::write_file(dir / "file.jpg", "x");
    std::filesystem::create_directory(dir / "folder.jpg");
    EXPECT_TRUE(path_exists(dir / "file.jpg"));
    EXPECT_TRUE(path_exists(dir / "folder.jpg"));
    EXPECT_FALSE(path_exists(dir / "none.jpg"));
    // A missing parent and an empty path are plain answers of false as well, not errors the caller
    // has to handle.
    EXPECT_FALSE(path_exists(dir / "none" / "deeper.jpg"));
    EXPECT_FALSE(path_exists(std::filesystem::path()));
}

TEST(Files, CreateDirectoriesMakesMissingParentsAndAcceptsWhatExists) {
    test::TempDir dir;
    const auto deep = dir / "out" / "sub" / "leaf";
    ASSERT_TRUE(platform::create_directories(deep));
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_TRUE(platform::create_directories(deep));
    // The empty last component leaves a trailing separator, which must not be taken for one more
    // folder to make.
    EXPECT_TRUE(platform::create_directories(dir / "out" / "sub" / "leaf" / ""));

    test::write_file(dir / "taken", "x");
    // Something that exists is accepted only if it is a folder: a file of that name is an error.
    const auto blocked = platform::create_directories(dir / "taken");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().code, ERROR_ALREADY_EXISTS);
    const auto beneath = platform::create_directories(dir / "taken" / "below");
    ASSERT_FALSE(beneath);
    EXPECT_FALSE(beneath.error().text.empty());
}

TEST(Files, RemoveFileIsQuietAboutWhatIsNotThere) {
    test::TempDir dir;
    test::write_file(dir / "a.jpg", "x");
    remove_file(dir / "a.jpg");
    EXPECT_FALSE(std::filesystem::exists(dir / "a.jpg"));
    // Nothing is left to remove; the call just has to return.
    remove_file(dir / "a.jpg");
}

struct FileTimes {
    FILETIME creation{}, access{}, write{};
};

// Asks by path and opens no handle of its own, so an output still held open can be looked at. On
// failure the test fails and the times are zero.
FileTimes times_of(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    return {data.ftCreationTime, data.ftLastAccessTime, data.ftLastWriteTime};
}

// The high half is widened before the shift, or its bits would be lost: high 1 and low 5 give
// 4294967301.
std::uint64_t ticks(const FILETIME& time) {
    return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

FILETIME file_time(std::uint64_t value) {
    return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

// The null leaves the last access time as it is. ASSERT needs a function returning void and leaves
// just this one, so the calling test goes on after a failure here.
void set_times(const std::filesystem::path& path, std::uint64_t creation, std::uint64_t write) {
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    const FILETIME created = file_time(creation), written = file_time(write);
    EXPECT_TRUE(SetFileTime(handle, &created, nullptr, &written));
    CloseHandle(handle);
}

// 2001-09-09 and 2020-09-13 in 100 ns ticks since 1601, with sub-second parts.
constexpr std::uint64_t old_creation = 126'447'264'001'234'500;
// The fraction is 0.1234567 s. Its last digit is finer than a microsecond, so a copy rounded on
// the way would not compare equal.
constexpr std::uint64_t input_write = 132'444'736'001'234'567;

// Whether the file system under the test folder keeps a creation time apart from the others.
// Windows does. Wine on a Linux file system without birth times does not: it reports the
// earlier of the last-write and status-change times and drops a creation time that is set.
bool keeps_creation_times(const test::TempDir& dir) {
    test::write_file(dir / "probe", "x");
    set_times(dir / "probe", old_creation, input_write);
    return ticks(times_of(dir / "probe").creation) == old_creation;
}

// An output as the writer has it: created, written and still open.
OutputFile written_output(const std::filesystem::path& path, std::string_view text) {
    auto file = OutputFile::create_new(path, NewFile::InProgress);
    EXPECT_TRUE(file) << file.error().text;
    EXPECT_TRUE(file->write_all(bytes_of(text)));
    // The dereferenced result is no local variable and so is not moved by itself. The caller
    // receives the file still open and has to close it.
    return std::move(*file);
}

TEST(CopyModifiedTime, CopiesLastWriteToTheTick) {
    test::TempDir dir;
    test::write_file(dir / "in.heic", "input");
    set_times(dir / "in.heic", old_creation, input_write);
    auto out = written_output(dir / "out.jpg", "output");

    out.copy_modified_time(dir / "in.heic");
    ASSERT_TRUE(out.close());

    EXPECT_EQ(ticks(times_of(dir / "out.jpg").write), input_write);
    // The input is only read.
    EXPECT_EQ(ticks(times_of(dir / "in.heic").write), input_write);
    EXPECT_EQ(test::read_text(dir / "out.jpg"), "output");
}

TEST(CopyModifiedTime, LeavesTheOutputsCreationTimeAlone) {
    test::TempDir dir;
    // Where the creation time is worked out from the other times, setting the last write could
    // shift it, and the comparison would say nothing about the copy.
    if (!keeps_creation_times(dir)) GTEST_SKIP() << "this file system keeps no creation times";
    test::write_file(dir / "in.heic", "input");
    set_times(dir / "in.heic", old_creation, input_write);
    auto out = written_output(dir / "out.jpg", "output");
    // The output was made just now, long after old_creation, so a copy that took the creation time
    // along would show.
    const std::uint64_t made = ticks(times_of(dir / "out.jpg").creation);

    out.copy_modified_time(dir / "in.heic");
    ASSERT_TRUE(out.close());

    EXPECT_EQ(ticks(times_of(dir / "out.jpg").creation), made);
}

TEST(CopyModifiedTime, MissingInputChangesNothing) {
    test::TempDir dir;
    test::write_file(dir / "in.heic", "input");
    set_times(dir / "in.heic", old_creation, input_write);
    auto out = written_output(dir / "out.jpg", "output");
    // The first copy gives the output a known time, so that the second, whose input is missing,
    // has something to leave unchanged.
    out.copy_modified_time(dir / "in.heic");
    out.copy_modified_time(dir / "gone.heic");
    ASSERT_TRUE(out.close());
    EXPECT_EQ(ticks(times_of(dir / "out.jpg").write), input_write);
}

// The writer renames the file it holds open and then gives it the input's time: the time goes
// with the file to its new name, and whatever is put at the old name is not touched.
TEST(CopyModifiedTime, FollowsTheFileItsHandleHolds) {
    test::TempDir dir;
    test::write_file(dir / "in.heic", "input");
    set_times(dir / "in.heic", old_creation, input_write);
    test::write_file(dir / "victim.txt", "the user's");
    // Its last write differs from input_write, so a time set through the old path and not through
    // the handle would be noticed at the end.
    set_times(dir / "victim.txt", old_creation, old_creation);
    auto out = written_output(dir / "partial.jpg", "output");
    ASSERT_TRUE(rename_new(dir / "partial.jpg", dir / "out.jpg"));
    ASSERT_TRUE(replace_file(dir / "victim.txt", dir / "partial.jpg"));

    out.copy_modified_time(dir / "in.heic");
    ASSERT_TRUE(out.close());

    EXPECT_EQ(ticks(times_of(dir / "out.jpg").write), input_write);
    EXPECT_EQ(test::read_text(dir / "out.jpg"), "output");
    EXPECT_EQ(ticks(times_of(dir / "partial.jpg").write), old_creation);
}

}  // namespace
}  // namespace vantrell::platform
