#include "update/update.hpp"

namespace vantrell::update {

// The update framework joins here; until then a start changes nothing and reports a
// development build.
void startup_step() {}
void run_background_update() {}
void schedule_daily_check() {}
std::optional<std::string> installed_version() {
    return std::nullopt;
}

}  // namespace vantrell::update
