/*
 * Takes from a root process the two Linux capabilities that pass over file permissions, first from
 * the bounding set, then from its own sets.
 */
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

#include "support/file_rights.hpp"

namespace vantrell::test {

void give_up_rights_over_permissions() {
    if (::geteuid() != 0) return;
    constexpr int overrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
    // Out of the bounding set, root's programs started from here do not get them back either.
    for (const int capability : overrides)
        (void)::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    // Pid 0 means the calling thread, so threads already running would keep their rights.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, sets) != 0) return;
    for (const int capability : overrides) {
        // Each element covers 32 capabilities: CAP_DAC_READ_SEARCH, number 2, is bit 2 of sets[0].
        const std::uint32_t bit = std::uint32_t{1} << (capability % 32);
        auto& set = sets[capability / 32];
        set.effective &= ~bit;
        set.permitted &= ~bit;
        set.inheritable &= ~bit;
    }
    (void)::syscall(SYS_capset, &header, sets);
}

}  // namespace vantrell::test
