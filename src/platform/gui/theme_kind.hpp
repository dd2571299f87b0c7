#pragma once

namespace vantrell {

// Light or dark: what the desktop asks for and what the window draws.
enum class Theme { Light, Dark };

}  // namespace vantrell
