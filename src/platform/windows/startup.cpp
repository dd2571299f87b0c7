#include "platform/startup.hpp"

namespace vantrell::platform {

// Windows gives large pages only to privileged accounts; there is nothing to set up.
void tune_process_memory(char**) {}

}  // namespace vantrell::platform
