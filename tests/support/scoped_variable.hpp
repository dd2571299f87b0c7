#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vantrell::test {

// Sets or (with null) unsets an environment variable for the length of one test.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        old_ = get(name);
        set(name, value);
    }
    ~ScopedVariable() { set(name_, old_ ? old_->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
#ifdef _WIN32
    // The process environment itself, which the program reads, not the C runtime's copy. Names
    // and values in these tests are ASCII.
    static std::wstring wide(const char* text) {
        return std::wstring(text, text + strlen(text));
    }
    static std::optional<std::string> get(const char* name) {
        wchar_t buffer[32768];
        const DWORD length = GetEnvironmentVariableW(wide(name).c_str(), buffer, 32768);
        if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string(buffer, buffer + length);
    }
    static void set(const char* name, const char* value) {
        SetEnvironmentVariableW(wide(name).c_str(), value ? wide(value).c_str() : nullptr);
    }
#else
    static std::optional<std::string> get(const char* name) {
        if (const char* old = ::getenv(name)) return old;
        return std::nullopt;
    }
    static void set(const char* name, const char* value) {
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
#endif

    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace vantrell::test
