#pragma once

namespace vantrell::platform {

// Number of logical processors the system reports for this process (on Linux, those its
// affinity allows); 0 when it reports none.
unsigned processor_count();

}  // namespace vantrell::platform

namespace vantrell::platform {

// Whether standard error goes to a terminal (progress lines are shown only there).
bool stderr_is_terminal();

}  // namespace vantrell::platform
