/*
 * Reports that paths on this platform follow the POSIX rules.
 */
#include "platform/path_rules.hpp"

namespace vantrell::platform {

PathRules native_path_rules() {
    return PathRules::Posix;
}

}  // namespace vantrell::platform
