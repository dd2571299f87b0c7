#!/usr/bin/env bash
# The setup program under Wine, in a prefix made for this run and thrown away after it, on a
# private X server (so that a hook start which opened a window would hang and fail):
# - a silent install writes the programs, the installation record, the uninstall entry and both
#   shortcuts, and ends after the program's "installed" hook;
# - the program's hook starts end at once with status 0;
# - a second silent install of the same version writes a new version folder, moves every pointer
#   onto it and leaves no other folder, neither the first nor what a stopped install left;
# - a silent uninstall removes the programs, the shortcuts and the entry, and leaves the user's
#   settings.json alone;
# - installed into a chosen folder that holds app-* folders and files of its own (one with
#   another program's installation.json) and files named as the updater's copies begin, install,
#   update and uninstall keep every one of them; the uninstall removes the copies themselves.
#   windows_setup_under_wine.sh SETUP_EXE VERSION
set -euo pipefail
if [[ -z "${VANTRELL_UNDER_XVFB:-}" ]]; then
    VANTRELL_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" "$@"
fi
setup=$1
version=$2
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
# shellcheck source=wine_setup.sh
source "$(dirname "$0")/wine_setup.sh"
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
# shellcheck source=wine_prefix.sh
source "$(dirname "$0")/wine_prefix.sh"
start_wine_prefix "$work/wine.log"

# A Windows command's output, without the CRs; through a file, never a pipe.
local_app_data=$(unix_folder LOCALAPPDATA)
app_data=$(unix_folder APPDATA)
root="$local_app_data/Programs/Vantrell"
start_menu="$app_data/Microsoft/Windows/Start Menu/Programs/Vantrell.lnk"
send_to="$app_data/Microsoft/Windows/SendTo/Vantrell.lnk"
key=$uninstall_key
record="{\"version\":\"$version\",\"app_user_model_id\":\"Vantrell.Vantrell\"}"

install() { install_silently "$setup"; }
# The one version folder there is; fails when there is none or more.
version_folder() {
    local folders=("$root"/app-*)
    [[ ${#folders[@]} -eq 1 && -d "${folders[0]}" ]] || fail "version folders: ${folders[*]}"
    echo "${folders[0]}"
}
# Every pointer leads to FOLDER (a Unix path): the shortcuts and the uninstall entry.
check_installed_in() {
    local folder=$1 windows_folder value
    windows_folder=$(windows winepath -w "$folder")
    for file in vantrell.exe vantrell-convert.exe THIRD-PARTY-NOTICES.txt uninstall.exe; do
        [[ -s "$folder/$file" ]] || fail "no $file in $folder"
    done
    [[ "$(cat "$folder/installation.json")" == "$record" ]] ||
        fail "installation.json holds $(cat "$folder/installation.json")"
    windows reg query "$key" >"$work/entry" || fail "no uninstall entry"
    value() { awk -v name="$1" '$1 == name { sub(/^ *[^ ]+ +[^ ]+ +/, ""); print }' "$work/entry"; }
    [[ "$(value DisplayName)" == Vantrell ]] || fail "DisplayName: $(value DisplayName)"
    [[ "$(value DisplayVersion)" == "$version" ]] || fail "DisplayVersion: $(value DisplayVersion)"
    [[ -n "$(value Publisher)" ]] || fail "no Publisher"
    [[ "$(value DisplayIcon)" == "$windows_folder\\vantrell.exe,0" ]] ||
        fail "DisplayIcon: $(value DisplayIcon)"
    # In KiB: the two programs alone take more than a MiB.
    value=$(value EstimatedSize)
    [[ $((value)) -gt 1024 ]] || fail "EstimatedSize: $value"
    [[ "$(value UninstallString)" == "\"$windows_folder\\uninstall.exe\"" ]] ||
        fail "UninstallString: $(value UninstallString)"
    [[ "$(value QuietUninstallString)" == "\"$windows_folder\\uninstall.exe\" /S" ]] ||
        fail "QuietUninstallString: $(value QuietUninstallString)"
    for link in "$start_menu" "$send_to"; do
        [[ -f "$link" ]] || fail "no shortcut $link"
        { strings "$link"; strings -e l "$link"; } | grep -iF "$windows_folder\\vantrell.exe" >/dev/null ||
            fail "$link does not lead to $windows_folder\\vantrell.exe"
    done
    [[ -z "$(find "$(dirname "$start_menu")" "$(dirname "$send_to")" -name '*.new')" ]] ||
        fail "a shortcut's temporary file was left behind"
}

install
first=$(version_folder)
check_installed_in "$first"

for hook in installed uninstall; do
    status=0
    timeout 30 wine "$first/vantrell.exe" --installer-hook "$hook" >>"$work/wine.log" 2>&1 ||
        status=$?
    [[ $status -eq 0 ]] || fail "--installer-hook $hook ended with $status"
done

# A reinstall of the same version, over the remains of a stopped one in the next free name (its
# record is written first): it writes into neither and removes both.
mkdir -p "$root/app-$version-2"
printf '%s' "$record" >"$root/app-$version-2/installation.json"
echo partial >"$root/app-$version-2/vantrell.exe"
install
second=$(version_folder)
[[ "$second" == "$root/app-$version-3" ]] || fail "the reinstall wrote into $second"
check_installed_in "$second"

uninstall_keeping_settings "$second/uninstall.exe" "$root" "$key" \
    "$local_app_data/Vantrell/settings.json"
[[ ! -e "$start_menu" && ! -e "$send_to" ]] || fail "the uninstall left a shortcut"

# A chosen folder with the user's own app-* folders and files: none of them is the setup's.
chosen="$WINEPREFIX/drive_c/Work"
mkdir -p "$chosen/app-invoices/2024" "$chosen/app-photos" "$chosen/app-$version-old"
echo invoice >"$chosen/app-invoices/2024/march.pdf"
echo photo >"$chosen/app-photos/beach.jpg"
printf '{"version":"%s","app_user_model_id":"Other.Program"}' "$version" \
    >"$chosen/app-photos/installation.json"
echo "not a program" >"$chosen/app-$version-old/vantrell.exe"
echo notes >"$chosen/app-notes.txt"
# Named as the program's updater copies begin, but none of them.
echo notes >"$chosen/vantrell-updater-notes.txt"
echo tool >"$chosen/vantrell-updater-tool.exe"
echo tool >"$chosen/vantrell-updater-12.exe.bak"
(cd "$chosen" && find . -type f -exec md5sum {} + | sort) >"$work/foreign"
# Every file the folder held before is there as it was.
keeps_foreign() {
    (cd "$chosen" && md5sum --quiet -c "$work/foreign" >/dev/null 2>&1) ||
        fail "$1 removed or changed a file of the chosen folder: $(cd "$chosen" && find . -type f)"
}
install_silently "$setup" '/D=C:\Work'
chosen_first="$chosen/app-$version"
[[ -f "$chosen_first/installation.json" ]] || fail "nothing installed into the chosen folder"
keeps_foreign "the install"
install_silently "$setup" '/D=C:\Work'
[[ ! -e "$chosen_first" && -f "$chosen/app-$version-2/uninstall.exe" ]] ||
    fail "the update left $(ls "$chosen")"
keeps_foreign "the update"
# What an update leaves: the copy its updater ran from.
cp "$chosen/app-$version-2/vantrell.exe" "$chosen/vantrell-updater-12.exe"
timeout 60 wine "$chosen/app-$version-2/uninstall.exe" /S >>"$work/wine.log" 2>&1 ||
    fail "the uninstall from the chosen folder"
for _ in $(seq 120); do
    [[ -e "$chosen/app-$version-2" ]] || break
    sleep 0.25
done
[[ ! -e "$chosen/app-$version-2" ]] || fail "the uninstall left $(find "$chosen/app-$version-2")"
keeps_foreign "the uninstall"
[[ ! -e "$chosen/vantrell-updater-12.exe" ]] || fail "the uninstall left the updater's copy"
echo "setup: silent install, hooks, update, silent uninstall, a chosen folder's own files kept"
