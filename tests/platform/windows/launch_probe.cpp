// Started by the launch tests: writes the arguments it was given after the first, as the C
// runtime split them, to the file named by the first. Each argument is UTF-8 followed by a NUL.

#include <windows.h>

#include <string>

#include "platform/windows/utf16.hpp"
#include "probe_report.hpp"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    std::string report;
    for (int i = 2; i < argc; ++i) {
        report += vantrell::platform::windows::utf16_to_utf8_lossy(argv[i]);
        report += '\0';
    }
    return vantrell::test::write_probe_report(argv[1], report);
}
