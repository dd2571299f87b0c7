/*
 * Answers two questions about the running system: processor count and standard error's kind.
 */
#include "platform/system_info.hpp"

#include <windows.h>

namespace vantrell::platform {

unsigned processor_count() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
}

bool stderr_is_terminal() {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails for a file or pipe, so redirected output counts as no terminal.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetConsoleMode(handle, &mode) != 0;
}

}  // namespace vantrell::platform
