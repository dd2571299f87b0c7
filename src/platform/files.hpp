#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_handle.hpp"

namespace vantrell::platform {

struct OsError {
    int code = 0;
    std::string text;  // "<system message> (os error N)"
    bool already_exists = false;
    bool name_too_long = false;  // a name longer than the file system takes
};

// The failure text for a path that names a device, a pipe or a socket instead of a file.
inline constexpr std::string_view not_a_file_text = "Not a regular file (a device, pipe or socket)";

// A file opened for reading. Move-only; closes itself.
class InputFile {
  public:
    // Only regular files open: a folder fails with the system's text, a device, pipe or socket
    // with `not_a_file_text`, at once (reading one could wait or never end).
    static std::expected<InputFile, OsError> open(const std::filesystem::path& path);

    InputFile(InputFile&& other) noexcept = default;
    InputFile& operator=(InputFile&& other) noexcept = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() = default;

    // One read request; may deliver fewer bytes than asked. 0 means end of file.
    std::expected<std::size_t, OsError> read(std::span<std::byte> into);
    std::expected<void, OsError> seek(std::uint64_t offset);
    std::expected<std::uint64_t, OsError> size();

  private:
    explicit InputFile(std::intptr_t handle) : handle_(handle) {}
    FileHandle handle_;
};

enum class NewFile : std::uint8_t {
    Visible,
    // Being written: hidden where the system hides files by an attribute (Windows), and held
    // while open, so that `remove_if_abandoned` tells it from one a stopped process left.
    InProgress,
};

// A file this process created itself. Move-only; closes itself but never deletes.
class OutputFile {
  public:
    // Creates the file only if nothing exists at the path (create-new semantics); an existing
    // file is never truncated. Others may read, write or delete it while it is open.
    static std::expected<OutputFile, OsError> create_new(const std::filesystem::path& path,
                                                         NewFile kind = NewFile::Visible);

    OutputFile(OutputFile&& other) noexcept = default;
    OutputFile& operator=(OutputFile&& other) noexcept = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() = default;

    std::expected<void, OsError> write_all(std::span<const std::byte> bytes);
    // Returns once what was written is on the disk, not just in the system's cache.
    std::expected<void, OsError> flush();
    std::expected<void, OsError> close();
    // Makes a file created `InProgress` visible like any other (it stays held until closed):
    // the attribute would follow it to its final name.
    std::expected<void, OsError> reveal();
    // Gives this file the last-write time of the file at `from`, at the finest precision the
    // file system keeps; creation and access times are left alone. Through this handle alone:
    // whatever has since been put at the file's name (a link, a pipe) is never opened. Never
    // fails visibly.
    void copy_modified_time(const std::filesystem::path& from);

  private:
    explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
    FileHandle handle_;
};

// What tells one file or folder from every other on this machine, whatever the path that leads
// to it (links included): device and inode on POSIX, volume serial and file ID on Windows.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
    // Some file systems (network shares among them) give no file number: such an identity
    // tells nothing apart.
    bool known() const { return file != 0; }
};

// Whether a file of this identity is to be left alone for being one of `spared`: also when its
// identity is unknown, for then it cannot be told from them.
inline bool is_spared(const FileIdentity& identity, std::span<const FileIdentity> spared) {
    return !identity.known() || std::ranges::find(spared, identity) != spared.end();
}

enum class FileKind {
    Regular,
    Folder,
    Other,  // a device, a pipe or a socket
};

struct FileInfo {
    FileKind kind = FileKind::Regular;
    FileIdentity identity;
};

// What the path leads to, following links. Fails with the system's text when nothing is there
// or the system will not say (no right to look, a link that leads nowhere).
std::expected<FileInfo, OsError> file_info(const std::filesystem::path& path);

// The entries of a folder as folder/name, in the order the system lists them, without "." and
// "..". Fails with the system's text when the folder cannot be opened; an entry the system
// fails to list ends the list, and what came before it stands.
std::expected<std::vector<std::filesystem::path>, OsError> folder_entries(
    const std::filesystem::path& folder);

// One entry of a folder listing: its name, and what the listing itself tells of it.
struct FolderEntry {
    std::filesystem::path::string_type name;
    // A regular file's kind and identity when the listing gives them without asking the system
    // about the entry again; none for folders, links and anything the listing leaves untyped.
    std::optional<FileInfo> info;
};

// The entries of a folder by name, in the order the system lists them, without "." and "..";
// fails and ends as folder_entries does.
std::expected<std::vector<FolderEntry>, OsError> list_folder(const std::filesystem::path& folder);

// Whether the file system returns information for the path (file, folder, anything); a
// failing query counts as nothing there.
bool path_exists(const std::filesystem::path& path);

// Creates the folder with any missing parents; an existing folder is fine.
std::expected<void, OsError> create_directories(const std::filesystem::path& path);

// Renames `from` to `to` in one step, replacing a file already at `to`: a reader sees either
// the old file or the new one, never a part. Both must be on the same volume.
std::expected<void, OsError> replace_file(const std::filesystem::path& from,
                                          const std::filesystem::path& to);

// Gives the file at `from` the name `to` in one step, but only while nothing exists at `to`:
// then it fails with `already_exists` and both stay as they were. Same volume only.
std::expected<void, OsError> rename_new(const std::filesystem::path& from,
                                        const std::filesystem::path& to);

// Best effort; a file that cannot be removed stays.
void remove_file(const std::filesystem::path& path);

// Removes the regular file at `path` (never what a link there leads to) only when no process
// holds it open as a file `InProgress` and it was last written before `written_before`: what a
// stopped process left, not what one is writing. Never a file whose identity is in `spared`,
// nor one whose identity the system does not give (it might be one of them). Returns whether
// it went.
bool remove_if_abandoned(const std::filesystem::path& path,
                         std::chrono::system_clock::time_point written_before,
                         std::span<const FileIdentity> spared);

// The whole of a small file (a record, a signature, the settings); none when it cannot be read,
// is no regular file or holds more than `max_bytes`.
std::optional<std::string> read_small_file(const std::filesystem::path& path,
                                           std::size_t max_bytes);

}  // namespace vantrell::platform
