/*
 * Keeps one process-wide count of busy half-cores, which claims raise when granted and lower when
 * destroyed.
 */
#include "convert/spare_cores.hpp"

#include <algorithm>
#include <atomic>

#include "platform/system_info.hpp"

namespace vantrell {

namespace {

// In halves of a core.
std::atomic<unsigned> busy_halves{0};

unsigned usable_cores() {
    // A processor count of zero is taken as one, so the limit is at least two halves.
    static const unsigned cores = std::max(1u, platform::processor_count());
    return cores;
}

constexpr unsigned whole = 2;
constexpr unsigned half = 1;

// Counts `halves` busy unless that would pass the machine's cores.
bool claim_if_idle(unsigned halves) {
    unsigned busy = busy_halves.load(std::memory_order_relaxed);
    do {
        // With 4 cores the limit is 8: at 7 busy, a half is granted and a whole refused. A failed
        // exchange reloads `busy`, so the limit is checked afresh.
        if (busy + halves > whole * usable_cores()) return false;
    } while (!busy_halves.compare_exchange_weak(busy, busy + halves, std::memory_order_relaxed));
    return true;
}

}  // namespace

CoreClaim::~CoreClaim() {
    // A moved-from claim holds 0, so its halves are given back once.
    if (halves_ != 0) busy_halves.fetch_sub(halves_, std::memory_order_relaxed);
}

CoreClaim claim_core() {
    // No limit here, so the count may pass it; optional claims then fail until it drops.
    busy_halves.fetch_add(whole, std::memory_order_relaxed);
    return CoreClaim(whole);
}

std::optional<CoreClaim> claim_spare_core() {
    if (!claim_if_idle(whole)) return std::nullopt;
    return CoreClaim(whole);
}

std::optional<CoreClaim> claim_shared_core() {
    if (!claim_if_idle(half)) return std::nullopt;
    return CoreClaim(half);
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
