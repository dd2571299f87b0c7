#pragma once

#include <cstdint>
#include <utility>

namespace vantrell::platform {

// An open file of the system, closed with its owner: a HANDLE on Windows, a descriptor
// elsewhere, held as a number in which -1 is none on both (INVALID_HANDLE_VALUE is -1).
// Move-only.
class FileHandle {
  public:
    static constexpr std::intptr_t none = -1;

    FileHandle() = default;
    explicit FileHandle(std::intptr_t value) : value_(value) {}
    FileHandle(FileHandle&& other) noexcept : value_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            close_quietly(value_);
            value_ = other.release();
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { close_quietly(value_); }

    std::intptr_t get() const { return value_; }
    // Gives up ownership: the caller closes what this returns (none when nothing was open).
    std::intptr_t release() { return std::exchange(value_, none); }

  private:
    // Each system's half closes its own kind; a failure has nobody to go to here.
    static void close_quietly(std::intptr_t value) noexcept;

    std::intptr_t value_ = none;
};

}  // namespace vantrell::platform
