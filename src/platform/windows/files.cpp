#include "platform/files.hpp"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>

#include "platform/os_error.hpp"

namespace vantrell::platform {

namespace {

// Others may read, write, rename or delete a file while we hold it open.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The largest request handed to ReadFile or WriteFile at once.
constexpr DWORD max_transfer = DWORD{1} << 30;

OsError error_from_code(DWORD code) {
    return OsError{static_cast<int>(code), os_error_text(static_cast<int>(code)),
                   code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS,
                   // NTFS refuses a name past 255 units as invalid.
                   code == ERROR_FILENAME_EXCED_RANGE || code == ERROR_INVALID_NAME};
}

OsError last_error() {
    return error_from_code(GetLastError());
}

HANDLE handle_of(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

bool is_open(std::intptr_t handle) {
    return handle_of(handle) != INVALID_HANDLE_VALUE;
}

// Where a file being written is held: see OutputFile::create_new.
OVERLAPPED hold_region() {
    OVERLAPPED at{};
    at.Offset = 0;
    at.OffsetHigh = 0x7FFFFFFF;
    return at;
}

bool is_folder(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A file time that SetFileTime takes as "leave unchanged" (0) or "stop updating" (all bits).
bool is_special_file_time(const FILETIME& time) {
    const bool zero = time.dwLowDateTime == 0 && time.dwHighDateTime == 0;
    const bool all_set = time.dwLowDateTime == 0xFFFFFFFF && time.dwHighDateTime == 0xFFFFFFFF;
    return zero || all_set;
}

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

}  // namespace

void FileHandle::close_quietly(std::intptr_t value) noexcept {
    if (is_open(value)) CloseHandle(handle_of(value));
}

std::expected<InputFile, OsError> InputFile::open(const std::filesystem::path& path) {
    // Without backup semantics a folder cannot be opened: it fails here, not at the first read.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    // Device names (CON, NUL, COM1…, also with an extension) and pipes open like files.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return std::unexpected(OsError{0, std::string(not_a_file_text), false});
    }
    return InputFile(reinterpret_cast<std::intptr_t>(handle));
}

std::expected<std::size_t, OsError> InputFile::read(std::span<std::byte> into) {
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(into.size(), max_transfer));
    DWORD got = 0;
    if (!ReadFile(handle_of(handle_.get()), into.data(), wanted, &got, nullptr)) {
        // The writing end of a pipe went away: that is the end of the data, not a failure.
        if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
        return std::unexpected(last_error());
    }
    return got;
}

std::expected<void, OsError> InputFile::seek(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max()))
        return std::unexpected(error_from_code(ERROR_NEGATIVE_SEEK));
    LARGE_INTEGER distance{};
    distance.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_of(handle_.get()), distance, nullptr, FILE_BEGIN))
        return std::unexpected(last_error());
    return {};
}

std::expected<std::uint64_t, OsError> InputFile::size() {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_of(handle_.get()), &size)) return std::unexpected(last_error());
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::expected<OutputFile, OsError> OutputFile::create_new(const std::filesystem::path& path,
                                                          NewFile kind) {
    const bool in_progress = kind == NewFile::InProgress;
    // CREATE_NEW makes the existence check and the creation one step for every process.
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE, share_all, nullptr, CREATE_NEW,
                    in_progress ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    // The hold is a lock on a byte far past any end the file will have, so no read or write of
    // anybody's meets it; the system drops it with the handle however the process ends.
    if (in_progress) {
        OVERLAPPED at = hold_region();
        (void)LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
    }
    return OutputFile(reinterpret_cast<std::intptr_t>(handle));
}

std::expected<void, OsError> OutputFile::write_all(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), max_transfer));
        DWORD wrote = 0;
        if (!WriteFile(handle_of(handle_.get()), bytes.data(), chunk, &wrote, nullptr))
            return std::unexpected(last_error());
        if (wrote == 0) return std::unexpected(error_from_code(ERROR_WRITE_FAULT));
        bytes = bytes.subspan(wrote);
    }
    return {};
}

std::expected<void, OsError> OutputFile::flush() {
    if (!FlushFileBuffers(handle_of(handle_.get()))) return std::unexpected(last_error());
    return {};
}

std::expected<void, OsError> OutputFile::reveal() {
    // Zero times are left as they are; NORMAL clears the hidden attribute.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(handle_of(handle_.get()), FileBasicInfo, &basic, sizeof basic))
        return std::unexpected(last_error());
    return {};
}

void OutputFile::copy_modified_time(const std::filesystem::path& from) {
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExW(from.c_str(), GetFileExInfoStandard, &info)) return;
    if (is_special_file_time(info.ftLastWriteTime)) return;
    // Creation and last-access times are passed as null: the file system keeps its own.
    SetFileTime(handle_of(handle_.get()), nullptr, nullptr, &info.ftLastWriteTime);
}

std::expected<void, OsError> OutputFile::close() {
    const std::intptr_t handle = handle_.release();
    if (is_open(handle) && !CloseHandle(handle_of(handle))) return std::unexpected(last_error());
    return {};
}

std::expected<FileInfo, OsError> file_info(const std::filesystem::path& path) {
    // Backup semantics open folders too, and the open follows links; no access is asked for,
    // only the information.
    const HANDLE handle = CreateFileW(path.c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    // Devices (CON, NUL, COM1…, also with an extension) and pipes have no file information.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return FileInfo{FileKind::Other, {}};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL got = GetFileInformationByHandle(handle, &info);
    const OsError error = got ? OsError{} : last_error();
    CloseHandle(handle);
    if (!got) return std::unexpected(error);
    const FileKind kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                              ? FileKind::Folder
                              : FileKind::Regular;
    return FileInfo{kind, identity_of(info)};
}

std::expected<std::vector<FolderEntry>, OsError> list_folder(const std::filesystem::path& folder) {
    // The folder itself is opened, following links as a search would; its listing then gives
    // every entry's attributes and file number at once, as a search gives the attributes alone.
    const HANDLE listing = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, share_all, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (listing == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A folder that is not there fails as a search for its entries fails.
        return std::unexpected(
            error_from_code(code == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : code));
    }
    BY_HANDLE_FILE_INFORMATION own{};
    const bool known = GetFileInformationByHandle(listing, &own) != 0;
    if (GetFileType(listing) != FILE_TYPE_DISK ||
        (known && (own.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)) {
        CloseHandle(listing);
        return std::unexpected(error_from_code(ERROR_DIRECTORY));
    }
    std::vector<FolderEntry> entries;
    // Records are 8-byte aligned within the buffer, which must be too.
    std::vector<LONGLONG> buffer((std::size_t{64} << 10) / sizeof(LONGLONG));
    for (bool first = true;; first = false) {
        if (!GetFileInformationByHandleEx(
                listing, first ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo,
                buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(LONGLONG)))) {
            const DWORD code = GetLastError();
            // The end of the list, or an entry the system fails to list: what came before
            // stands. Only a folder that cannot be listed at all fails; an empty drive has
            // not even "." to give.
            if (first && code != ERROR_NO_MORE_FILES && code != ERROR_FILE_NOT_FOUND) {
                CloseHandle(listing);
                return std::unexpected(error_from_code(code));
            }
            break;
        }
        const auto* at = reinterpret_cast<const std::byte*>(buffer.data());
        for (;;) {
            FILE_ID_BOTH_DIR_INFO record;
            std::memcpy(&record, at, offsetof(FILE_ID_BOTH_DIR_INFO, FileName));
            std::wstring name(record.FileNameLength / sizeof(wchar_t), L'\0');
            std::memcpy(name.data(), at + offsetof(FILE_ID_BOTH_DIR_INFO, FileName),
                        record.FileNameLength);
            if (name != L"." && name != L"..") {
                FolderEntry listed{std::move(name), std::nullopt};
                // The listing's attributes and number spare an open per file, which would cost
                // more than the listing itself. A link's attributes are its own, and devices
                // are no files: those are asked about as ever.
                constexpr DWORD not_a_plain_file =
                    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
                const auto number = static_cast<std::uint64_t>(record.FileId.QuadPart);
                if (known && (record.FileAttributes & not_a_plain_file) == 0 && number != 0)
                    listed.info =
                        FileInfo{FileKind::Regular, FileIdentity{own.dwVolumeSerialNumber, number}};
                entries.push_back(std::move(listed));
            }
            if (record.NextEntryOffset == 0) break;
            at += record.NextEntryOffset;
        }
    }
    CloseHandle(listing);
    return entries;
}

bool path_exists(const std::filesystem::path& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::expected<void, OsError> create_directories(const std::filesystem::path& path) {
    if (path.empty()) return {};
    if (CreateDirectoryW(path.c_str(), nullptr)) return {};
    DWORD code = GetLastError();
    if (code != ERROR_PATH_NOT_FOUND) {
        // Something is there already: fine when it is a folder (or a root), else the error.
        if (is_folder(path)) return {};
        return std::unexpected(error_from_code(code));
    }
    const std::filesystem::path parent = path.parent_path();
    if (parent.empty() || parent == path) return std::unexpected(error_from_code(code));
    if (auto made = platform::create_directories(parent); !made) return made;
    if (CreateDirectoryW(path.c_str(), nullptr)) return {};
    code = GetLastError();
    // Another worker may have made it between our two attempts.
    if (is_folder(path)) return {};
    return std::unexpected(error_from_code(code));
}

std::expected<void, OsError> replace_file(const std::filesystem::path& from,
                                          const std::filesystem::path& to) {
    // Write-through: the call returns only once the rename is on the disk.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return std::unexpected(last_error());
    return {};
}

std::expected<void, OsError> rename_new(const std::filesystem::path& from,
                                        const std::filesystem::path& to) {
    // Without REPLACE_EXISTING a taken name fails the move.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
        return std::unexpected(last_error());
    return {};
}

void remove_file(const std::filesystem::path& path) {
    DeleteFileW(path.c_str());
}

bool remove_if_abandoned(const std::filesystem::path& path,
                         std::chrono::system_clock::time_point written_before,
                         std::span<const FileIdentity> spared) {
    // Not through a link: one named like our file may lead to anybody's. The removal goes by
    // this handle, so it takes exactly the file looked at.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | DELETE, share_all, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool removed = false;
    BY_HANDLE_FILE_INFORMATION info{};
    constexpr DWORD not_a_plain_file = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
        (info.dwFileAttributes & not_a_plain_file) == 0 && !is_spared(identity_of(info), spared)) {
        // FILETIME counts 100 ns from 1601, the system clock from 1970.
        const std::uint64_t ticks = (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                    info.ftLastWriteTime.dwLowDateTime;
        constexpr std::uint64_t ticks_1601_to_1970 = 116444736000000000u;
        const auto written = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>(
                    static_cast<std::int64_t>(ticks - ticks_1601_to_1970))));
        OVERLAPPED at = hold_region();
        // The lock is free only when no writer holds the file open.
        if (ticks > ticks_1601_to_1970 && written < written_before &&
            LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            at = hold_region();
            UnlockFileEx(handle, 0, 1, 0, &at);
            FILE_DISPOSITION_INFO disposition{};
            disposition.DeleteFile = TRUE;
            removed = SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                                 sizeof disposition) != 0;
        }
    }
    CloseHandle(handle);
    return removed;
}

}  // namespace vantrell::platform
