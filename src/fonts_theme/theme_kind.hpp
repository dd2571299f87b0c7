#pragma once

namespace vantrell {

enum class Theme { Light, Dark };

}  // namespace vantrell
