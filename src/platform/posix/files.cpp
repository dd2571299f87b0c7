#include "platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/os_error.hpp"

namespace vantrell::platform {

namespace {

OsError error_from_errno() {
    const int code = errno;
    return OsError{code, os_error_text(code), code == EEXIST, code == ENAMETOOLONG};
}

int fd_of(std::intptr_t handle) {
    return static_cast<int>(handle);
}

}  // namespace

void FileHandle::close_quietly(std::intptr_t value) noexcept {
    if (value >= 0) ::close(fd_of(value));
}

std::expected<InputFile, OsError> InputFile::open(const std::filesystem::path& path) {
    int fd;
    // Non-blocking, so that opening a pipe without a writer returns instead of waiting for one.
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(error_from_errno());
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        const OsError error = error_from_errno();
        ::close(fd);
        return std::unexpected(error);
    }
    // Reading a folder fails only at the first read on Linux; refuse it here like Windows.
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return std::unexpected(OsError{EISDIR, os_error_text(EISDIR), false});
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(OsError{0, std::string(not_a_file_text), false});
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return InputFile(fd);
}

std::expected<std::size_t, OsError> InputFile::read(std::span<std::byte> into) {
    ssize_t got;
    do {
        got = ::read(fd_of(handle_.get()), into.data(), into.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) return std::unexpected(error_from_errno());
    return static_cast<std::size_t>(got);
}

std::expected<void, OsError> InputFile::seek(std::uint64_t offset) {
    if (::lseek(fd_of(handle_.get()), static_cast<off_t>(offset), SEEK_SET) < 0)
        return std::unexpected(error_from_errno());
    return {};
}

std::expected<std::uint64_t, OsError> InputFile::size() {
    struct stat info {};
    if (fstat(fd_of(handle_.get()), &info) != 0) return std::unexpected(error_from_errno());
    return static_cast<std::uint64_t>(info.st_size);
}

std::expected<OutputFile, OsError> OutputFile::create_new(const std::filesystem::path& path,
                                                          NewFile kind) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(error_from_errno());
    // The hold is a lock on the open file, gone with the process however it ends. The file is
    // new, so nobody else can hold it yet; a file system without locks leaves it unheld, and a
    // fresh file is still safe from `remove_if_abandoned` by its time.
    if (kind == NewFile::InProgress) (void)::flock(fd, LOCK_EX | LOCK_NB);
    return OutputFile(fd);
}

std::expected<void, OsError> OutputFile::write_all(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd_of(handle_.get()), bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(error_from_errno());
        }
        bytes = bytes.subspan(static_cast<std::size_t>(wrote));
    }
    return {};
}

std::expected<void, OsError> OutputFile::flush() {
    int result;
    do {
        result = ::fsync(fd_of(handle_.get()));
    } while (result != 0 && errno == EINTR);
    if (result != 0) return std::unexpected(error_from_errno());
    return {};
}

std::expected<void, OsError> OutputFile::close() {
    const int fd = fd_of(handle_.release());
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return std::unexpected(error_from_errno());
    return {};
}

std::expected<void, OsError> OutputFile::reveal() {
    // Names beginning with a dot are what hides a file here; there is no attribute to clear.
    return {};
}

void OutputFile::copy_modified_time(const std::filesystem::path& from) {
    struct stat info {};
    if (::stat(from.c_str(), &info) != 0) return;
    // Leave the access time as it is; only the modification time travels.
    const struct timespec times[2] = {{0, UTIME_OMIT}, info.st_mtim};
    (void)::futimens(fd_of(handle_.get()), times);
}

std::expected<FileInfo, OsError> file_info(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(error_from_errno());
    const FileKind kind = S_ISREG(info.st_mode)   ? FileKind::Regular
                          : S_ISDIR(info.st_mode) ? FileKind::Folder
                                                  : FileKind::Other;
    return FileInfo{kind, FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                                       static_cast<std::uint64_t>(info.st_ino)}};
}

std::expected<std::vector<FolderEntry>, OsError> list_folder(const std::filesystem::path& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return std::unexpected(error_from_errno());
    // Only a folder can be a mount point: a regular file in it lies on the folder's volume.
    struct stat own {};
    const bool volume_known = ::fstat(::dirfd(listing), &own) == 0;
    std::vector<FolderEntry> entries;
    // readdir tells its end from its failure only by errno; either way the list ends there.
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry listed{std::string(name), std::nullopt};
        // The listing's type and number spare a stat per file, which would cost more than the
        // listing itself; a link's type is its own, so links are asked about as ever.
        if (volume_known && entry->d_type == DT_REG && entry->d_ino != 0) {
            listed.info =
                FileInfo{FileKind::Regular, FileIdentity{static_cast<std::uint64_t>(own.st_dev),
                                                         static_cast<std::uint64_t>(entry->d_ino)}};
        }
        entries.push_back(std::move(listed));
    }
    ::closedir(listing);
    return entries;
}

bool path_exists(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::expected<void, OsError> create_directories(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        const int code = error.value();
        return std::unexpected(OsError{code, os_error_text(code), code == EEXIST});
    }
    return {};
}

namespace {

// A new name lives in its folder: flush that too, or a crash may undo the rename.
void flush_folder_of(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::expected<void, OsError> replace_file(const std::filesystem::path& from,
                                          const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(error_from_errno());
    flush_folder_of(to);
    return {};
}

std::expected<void, OsError> rename_new(const std::filesystem::path& from,
                                        const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        // File systems without the flag: a second link fails just the same when the name is
        // taken, and the first one goes once the second stands.
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return std::unexpected(error_from_errno());
        if (::link(from.c_str(), to.c_str()) != 0) return std::unexpected(error_from_errno());
        ::unlink(from.c_str());
    }
    flush_folder_of(to);
    return {};
}

void remove_file(const std::filesystem::path& path) {
    ::unlink(path.c_str());
}

bool remove_if_abandoned(const std::filesystem::path& path,
                         std::chrono::system_clock::time_point written_before,
                         std::span<const FileIdentity> spared) {
    // Not through a link: a link named like our file may lead to anybody's. Nor a device, which
    // an open alone may set going.
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    bool removed = false;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        !is_spared(FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                                static_cast<std::uint64_t>(info.st_ino)},
                   spared)) {
        const auto written = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(info.st_mtim.tv_sec) +
                std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
        // The lock is free only when no writer holds the file open.
        if (written < written_before && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Still the file that was looked at, not one put in its place since.
            struct stat now {};
            if (::lstat(path.c_str(), &now) == 0 && now.st_dev == info.st_dev &&
                now.st_ino == info.st_ino)
                removed = ::unlink(path.c_str()) == 0;
        }
    }
    ::close(fd);
    return removed;
}

}  // namespace vantrell::platform
