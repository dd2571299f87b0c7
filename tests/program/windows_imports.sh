#!/usr/bin/env bash
# The Windows programs stand alone: they import only DLLs that every Windows has (no C++ runtime,
# no library of ours beside them), and each is linked for its subsystem.
#   windows_imports.sh OBJDUMP GUI_PROGRAM CONSOLE_PROGRAM
set -euo pipefail
objdump=$1
system_dlls=(advapi32.dll comdlg32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll
    oleaut32.dll opengl32.dll shell32.dll user32.dll version.dll windowscodecs.dll winhttp.dll)
check() {
    local program=$1 subsystem=$2 headers dll
    headers=$("$objdump" -p "$program")
    grep -q "^Subsystem.*($subsystem)" <<<"$headers" || {
        echo "FAILED: $program is not a $subsystem program" >&2
        return 1
    }
    for dll in $(awk '/DLL Name:/ {print tolower($3)}' <<<"$headers"); do
        [[ " ${system_dlls[*]} " == *" $dll "* ]] || {
            echo "FAILED: $program imports $dll" >&2
            return 1
        }
    done
}
check "$2" "Windows GUI"
check "$3" "Windows CUI"
echo "both programs import only system DLLs"
