#pragma once

#include <utility>

namespace vantrell::platform::windows {

// Holds one COM reference and gives it back when it goes out of scope, so that objects declared
// in the order they are obtained are released in the reverse order on every path.
template <typename Interface>
class ComRef {
  public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ComRef& operator=(ComRef&& other) noexcept {
        if (this != &other) {
            if (object_ != nullptr) object_->Release();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    ~ComRef() {
        if (object_ != nullptr) object_->Release();
    }

    Interface** out() { return &object_; }
    void** out_void() { return reinterpret_cast<void**>(&object_); }
    Interface* operator->() const { return object_; }
    Interface* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    Interface* object_ = nullptr;
};

}  // namespace vantrell::platform::windows
