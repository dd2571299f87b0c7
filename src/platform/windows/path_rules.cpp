/*
 * Fixes the path rules of this platform at the Windows ones.
 */
#include "platform/path_rules.hpp"

namespace vantrell::platform {

PathRules native_path_rules() {
    return PathRules::Windows;
}

}  // namespace vantrell::platform
