#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/gui/access_exchange.hpp"

namespace vantrell::ui {

// The events between two frames' trees: focus, names, states, values, nodes added and removed,
// and the progress at a reader's pace.
class ChangeReport {
  public:
    void raise(const access::Tree& before, const access::Tree& after, double now,
               access::Exchange& exchange);

  private:
    std::vector<std::pair<access::NodeId, std::uint32_t>> before_index_;
    std::vector<std::pair<access::NodeId, std::uint32_t>> after_index_;
    double last_progress_time_ = -1.0e9;
    double last_progress_value_ = -1.0;
};

}  // namespace vantrell::ui
