#pragma once

// The cores the process's conversions keep busy: each file being converted holds one, and a
// big picture may borrow one more for its decoder while any is idle. A batch of one big photo
// then decodes and encodes it side by side; a batch of many keeps to one core a file.

#include <optional>
#include <utility>
#include <vector>

namespace vantrell {

// One core counted busy until it is given back.
class [[nodiscard]] CoreClaim {
  public:
    CoreClaim(CoreClaim&& other) noexcept : held_(std::exchange(other.held_, false)) {}
    CoreClaim& operator=(CoreClaim&&) = delete;
    CoreClaim(const CoreClaim&) = delete;
    CoreClaim& operator=(const CoreClaim&) = delete;
    ~CoreClaim();

  private:
    friend CoreClaim claim_core();
    friend std::optional<CoreClaim> claim_spare_core();
    CoreClaim() : held_(true) {}
    bool held_;
};

// The core of a file being converted: always granted, however many are busy.
CoreClaim claim_core();

// A core for a helper thread; none while every core of the machine is busy.
std::optional<CoreClaim> claim_spare_core();

// Up to `most` idle cores for a decoder's own threads; none while every core is busy.
std::vector<CoreClaim> claim_spare_cores(unsigned most);

}  // namespace vantrell
