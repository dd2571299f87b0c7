#pragma once

#include <filesystem>

namespace vantrell::platform {

// The kind of package that installs the program on this system.
enum class PackageKind {
    WindowsSetup,   // an installer program
    DebianPackage,  // a .deb for dpkg
};

PackageKind package_kind();

// Where this system's installer leaves the record of the installed version (one line, such as
// "1.2.3") for the program started from `executable`: beside it on Windows, in
// ../lib/vantrell/ on Linux (/usr/bin/vantrell: /usr/lib/vantrell/installation). A program
// without that record does not run from an installation that its updates may replace.
std::filesystem::path installation_record(const std::filesystem::path& executable);

}  // namespace vantrell::platform
