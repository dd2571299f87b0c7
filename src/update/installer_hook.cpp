#include "update/installer_hook.hpp"

#include <string_view>

namespace vantrell::update {

bool is_installer_hook(int argc, char** argv) {
    // Only the first argument, as "--auto-update": a later one is a path the user named. The
    // switch is ASCII, so the narrow arguments suffice on Windows too.
    return argc > 1 && std::string_view(argv[1]) == "--installer-hook";
}

}  // namespace vantrell::update
