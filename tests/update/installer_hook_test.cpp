/*
 * Pins down which command lines is_installer_hook accepts: the exact switch, in lower case,
 * directly after the program name, with or without a word behind it.
 */
#include "update/installer_hook.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds argv as main receives it: the program name first and a null pointer last, which argc does
// not count, so no arguments give argc 1. The pointers refer to the strings in `arguments`, so
// they are taken only after the insert.
bool hook_for(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "vantrell.exe");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return vantrell::update::is_installer_hook(static_cast<int>(arguments.size()), argv.data());
}

TEST(InstallerHook, OnlyTheSwitchAsFirstArgumentEndsTheProcess) {
    const struct {
        std::vector<std::string> arguments;
        bool hook;
    } cases[] = {
        {{"--installer-hook", "installed"}, true},
        {{"--installer-hook", "uninstall"}, true},
        {{"--installer-hook"}, true},
        {{}, false},
        {{"photo.jpg", "--installer-hook", "installed"}, false},
        {{"--installer-hook=installed"}, false},
        {{"--INSTALLER-HOOK", "installed"}, false},
        {{"--auto-update"}, false},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const std::string& argument : c.arguments)
            trace += argument + " ";
        SCOPED_TRACE(trace);
        EXPECT_EQ(hook_for(c.arguments), c.hook);
    }
}

}  // namespace
