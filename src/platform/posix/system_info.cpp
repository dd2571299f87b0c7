#include "platform/system_info.hpp"

#include <sched.h>
#include <unistd.h>

namespace vantrell::platform {

// The processors this process may run on (taskset, a container's CPU set), not all the machine
// has: more threads than those would only take turns.
unsigned processor_count() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) return static_cast<unsigned>(count);
    }
    // A machine of more processors than the set holds refuses it: count them all.
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<unsigned>(count) : 0;
}

}  // namespace vantrell::platform

namespace vantrell::platform {

bool stderr_is_terminal() {
    return isatty(STDERR_FILENO) == 1;
}

}  // namespace vantrell::platform
