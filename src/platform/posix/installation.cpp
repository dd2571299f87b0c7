#include "platform/installation.hpp"

namespace vantrell::platform {

PackageKind package_kind() {
    return PackageKind::DebianPackage;
}

std::filesystem::path installation_record(const std::filesystem::path& executable) {
    return executable.parent_path().parent_path() / "lib" / "vantrell" / "installation";
}

}  // namespace vantrell::platform
