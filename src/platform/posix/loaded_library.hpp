#pragma once

#include <dlfcn.h>

#include <optional>

namespace vantrell::platform {

// A shared library opened when it is first needed instead of linked: a linked library, and all
// it depends on, is loaded, relocated and initialised at every start of the program, before the
// first frame, whether or not this run ever uses it. Once opened it stays for the process.
class LoadedLibrary {
  public:
    // None when the library cannot be found or loaded.
    static std::optional<LoadedLibrary> open(const char* soname) {
        void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return std::nullopt;
        return LoadedLibrary(handle);
    }

    // Points `function` at the library's `name`; false when it has none.
    template <typename Function>
    bool bind(const char* name, Function& function) const {
        function = reinterpret_cast<Function>(dlsym(handle_, name));
        return function != nullptr;
    }

  private:
    explicit LoadedLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

}  // namespace vantrell::platform
