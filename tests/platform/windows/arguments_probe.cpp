// Started by the command-line tests: writes what command_line_arguments gives after the first
// argument to the file named by the first, each as UTF-8 followed by a NUL. A narrow main on
// purpose: its argv is in the ANSI code page and must not be what the arguments come from.

#include <windows.h>

#include <string>

#include "platform/process.hpp"
#include "platform/windows/utf16.hpp"
#include "probe_report.hpp"

int main(int argc, char** argv) {
    const auto arguments = vantrell::platform::command_line_arguments(argc, argv);
    if (arguments.empty()) return 2;
    std::string report;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        report += vantrell::platform::windows::utf16_to_utf8_lossy(arguments[i].native());
        report += '\0';
    }
    return vantrell::test::write_probe_report(arguments[0].native(), report);
}
