#include "convert/spare_cores.hpp"

#include <algorithm>
#include <atomic>

#include "platform/system_info.hpp"

namespace vantrell {

namespace {

std::atomic<unsigned> busy_cores{0};

unsigned usable_cores() {
    static const unsigned cores = std::max(1u, platform::processor_count());
    return cores;
}

}  // namespace

CoreClaim::~CoreClaim() {
    if (held_) busy_cores.fetch_sub(1, std::memory_order_relaxed);
}

CoreClaim claim_core() {
    busy_cores.fetch_add(1, std::memory_order_relaxed);
    return CoreClaim();
}

std::optional<CoreClaim> claim_spare_core() {
    unsigned busy = busy_cores.load(std::memory_order_relaxed);
    do {
        if (busy >= usable_cores()) return std::nullopt;
    } while (!busy_cores.compare_exchange_weak(busy, busy + 1, std::memory_order_relaxed));
    return CoreClaim();
}

std::vector<CoreClaim> claim_spare_cores(unsigned most) {
    std::vector<CoreClaim> claims;
    while (claims.size() < most) {
        auto claim = claim_spare_core();
        if (!claim) break;
        claims.push_back(std::move(*claim));
    }
    return claims;
}

}  // namespace vantrell
