/*
 * Asks the system about its online processors and standard error.
 */
#include "platform/system_info.hpp"

#include <unistd.h>

namespace vantrell::platform {

unsigned processor_count() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure, which the cast alone would make huge.
    return count > 0 ? static_cast<unsigned>(count) : 0;
}

}  // namespace vantrell::platform

namespace vantrell::platform {

bool stderr_is_terminal() {
    return isatty(STDERR_FILENO) == 1;
}

}  // namespace vantrell::platform
