// A program that only leaves a trace that it ran: a file named after itself with ".started"
// added. The update test puts it where the updater must never run anything.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

int main() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 1;
    std::ofstream(std::filesystem::path(std::wstring(path, length) + L".started")) << "started\n";
    return 0;
}
