#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vantrell {

struct OutputName;

// What one batch has found out about its output names: for each series of names (folder, stem
// and extension), the number below which every name was taken. Thousands of photos of one name
// then find their free names in linear time instead of each trying every taken one again. A
// name freed during the batch is not gone back to; names taken by others are still checked.
// Shared by the batch's workers.
class TakenNames {
  public:
    // The first number of the name's series that may be free.
    std::uint64_t first_candidate(const OutputName& name) const;
    // Every number of the name's series below `number` is taken.
    void taken_below(const OutputName& name, std::uint64_t number);

  private:
    static std::string series_key(const OutputName& name);

    mutable std::mutex lock_;
    std::unordered_map<std::string, std::uint64_t> first_candidates_;
};

}  // namespace vantrell
