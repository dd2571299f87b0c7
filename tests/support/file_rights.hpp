#pragma once

#include <filesystem>

namespace vantrell::test {

// Started as root, a test program gives up root's right to pass over permissions, for itself
// and for the programs it starts: a folder a test takes the rights of stays shut, as it would
// for anybody else. Call it first thing, before any thread starts.
void give_up_rights_over_permissions();

// Whether a folder stripped of its permissions, made under `scratch`, shuts this process out.
// Where it does not (root with its rights, some systems), such tests skip themselves.
bool permissions_shut_folders(const std::filesystem::path& scratch);

}  // namespace vantrell::test
