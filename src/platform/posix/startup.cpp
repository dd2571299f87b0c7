#include "platform/startup.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace vantrell::platform {

void tune_process_memory(char** argv) {
    constexpr std::string_view setting = "glibc.malloc.hugetlb=1";
    const char* current = std::getenv("GLIBC_TUNABLES");
    const std::string_view tunables = current != nullptr ? current : "";
    // Already set (by us or by the user): nothing to do, and no restart loop.
    if (tunables.find("glibc.malloc.hugetlb") != std::string_view::npos) return;
    std::string value(tunables);
    if (!value.empty()) value += ':';
    value += setting;
    if (setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0) return;
    execv("/proc/self/exe", argv);
    // The restart failed: carry on as we are.
}

}  // namespace vantrell::platform
