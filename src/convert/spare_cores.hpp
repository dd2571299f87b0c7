#pragma once

// The cores the process's conversions keep busy: each file being converted holds one, and a
// big picture may borrow one more for its decoder while any is idle. A batch of one big photo
// then decodes and encodes it side by side; a batch of many keeps to one core a file.
// Counted in halves: a helper that takes turns with its file's own thread (a decoder a few strips
// ahead of its encoder, each waiting on the other) keeps half a core busy beside it.

#include <optional>
#include <utility>
#include <vector>

namespace vantrell {

// A core, or half of one, counted busy until it is given back.
class [[nodiscard]] CoreClaim {
  public:
    CoreClaim(CoreClaim&& other) noexcept : halves_(std::exchange(other.halves_, 0u)) {}
    CoreClaim& operator=(CoreClaim&&) = delete;
    CoreClaim(const CoreClaim&) = delete;
    CoreClaim& operator=(const CoreClaim&) = delete;
    ~CoreClaim();

  private:
    friend CoreClaim claim_core();
    friend std::optional<CoreClaim> claim_spare_core();
    friend std::optional<CoreClaim> claim_shared_core();
    explicit CoreClaim(unsigned halves) : halves_(halves) {}
    unsigned halves_;
};

// The core of a file being converted: always granted, however many are busy.
CoreClaim claim_core();

// A core for a helper thread; none while every core of the machine is busy.
std::optional<CoreClaim> claim_spare_core();

// Half a core for a helper that takes turns with its file's own thread; none once it would
// leave the machine's cores more than busy. Eight big pictures on fifteen cores then all
// decode ahead, where whole cores would leave the eighth, and so the batch, on one.
std::optional<CoreClaim> claim_shared_core();

// Up to `most` idle cores for a decoder's own threads; none while every core is busy.
std::vector<CoreClaim> claim_spare_cores(unsigned most);

}  // namespace vantrell
