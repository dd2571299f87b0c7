#pragma once

#include <filesystem>

namespace vantrell::platform {

// The kind of package that installs the program on this system.
enum class PackageKind {
    WindowsSetup,   // an installer program
    DebianPackage,  // a .deb for dpkg
};

PackageKind package_kind();

// Where the installer leaves its record of the installation for the program started from
// `executable` (the resolved path, so /usr/bin/vantrell's is /usr/lib/vantrell's): beside it,
// as installation.json ({"version": "1.2.3", ...}). A program without that record does not run
// from an installation.
inline std::filesystem::path installation_record(const std::filesystem::path& executable) {
    return executable.parent_path() / "installation.json";
}

}  // namespace vantrell::platform
