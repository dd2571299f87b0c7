#pragma once

#include <string>

namespace vantrell::platform {

// The calling thread's last operating-system error code (errno, GetLastError).
int last_os_error();

// "<system message> (os error N)".
std::string os_error_text(int code);

}  // namespace vantrell::platform
