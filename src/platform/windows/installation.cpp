/*
 * Reports the package kind as the Windows setup and puts the installation record beside the
 * executable.
 */
#include "platform/installation.hpp"

namespace vantrell::platform {

PackageKind package_kind() {
    return PackageKind::WindowsSetup;
}

std::filesystem::path installation_record(const std::filesystem::path& executable) {
    return executable.parent_path() / "installation";
}

}  // namespace vantrell::platform
