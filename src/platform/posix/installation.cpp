/*
 * Reports the package kind as a constant, with no detection at run time.
 */
#include "platform/installation.hpp"

namespace vantrell::platform {

PackageKind package_kind() {
    return PackageKind::DebianPackage;
}

}  // namespace vantrell::platform
