#!/usr/bin/env bash
# An update under Wine, in a prefix made for this run and thrown away after it, on a private X
# server (a window where none belongs would hang and fail the test):
# - version A is installed with its setup program, silently;
# - version B's setup program, signed with a key made for this run, is published on a release
#   feed on this machine (GitHub's releases list and the files, from Python's standard library);
# - A started with --auto-update downloads B and ends; its updater installs B after it: B's
#   version folder with its record, the pointers on it, A's folder and the package gone;
# - B's package left in the downloads folder by a run whose updater never came, and an older
#   package beside it: the next start of the program deletes the older one and installs B;
# - the uninstaller removes the program and its entry and leaves settings.json alone.
# The program under test is the real one with a release source read from the environment
# (VANTRELL_TEST_RELEASE_API, VANTRELL_TEST_UPDATE_KEY); the setups are packaging/windows's.
#   windows_update_under_wine.sh PROGRAM CONVERT_PROGRAM MAKENSIS NSI ICON
set -euo pipefail
if ! command -v minisign >/dev/null; then
    echo "no minisign: the test's release cannot be signed" >&2
    exit 77
fi
if [[ -z "${VANTRELL_UNDER_XVFB:-}" ]]; then
    VANTRELL_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" "$@"
fi
program=$1 convert=$2 makensis=$3 nsi=$4 icon=$5
old=1.0.0 new=1.1.0
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
server_pid=
trap '[[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null; wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# The setup program of VERSION around the program under test.
make_setup() {
    local version=$1 files="$work/files-$1"
    mkdir -p "$files"
    cp "$program" "$files/vantrell.exe"
    cp "$convert" "$files/vantrell-convert.exe"
    printf 'Notices\r\n' >"$files/THIRD-PARTY-NOTICES.txt"
    printf '{"version":"%s","app_user_model_id":"Vantrell.Vantrell"}' "$version" \
        >"$files/installation.json"
    "$makensis" -V1 -DVERSION="$version" -DAPP_USER_MODEL_ID=Vantrell.Vantrell \
        -DPROGRAM_FILES="$files" -DICON="$icon" \
        -DOUTFILE="$work/vantrell-$version-windows-x64-setup.exe" "$nsi" >"$work/makensis.log" ||
        { cat "$work/makensis.log" >&2; fail "makensis $version"; }
    echo "$work/vantrell-$version-windows-x64-setup.exe"
}
old_setup=$(make_setup $old)
new_setup=$(make_setup $new)
new_name=$(basename "$new_setup")

# The key of this run, and B signed as the release script signs.
minisign -G -W -p "$work/test.pub" -s "$work/test.key" </dev/null >/dev/null
minisign -S -s "$work/test.key" -m "$new_setup" -t "file:$new_name" </dev/null >/dev/null
VANTRELL_TEST_UPDATE_KEY=$(sed -n 2p "$work/test.pub")
export VANTRELL_TEST_UPDATE_KEY

# The feed: the releases list and the files, on a free port of 127.0.0.1.
feed="$work/feed"
mkdir -p "$feed/repos/test/vantrell"
cp "$new_setup" "$new_setup.minisig" "$feed/"
python3 -c '
import functools, http.server, os, sys
root, port_file = sys.argv[1], sys.argv[2]
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=root))
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_port))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
' "$feed" "$work/port" >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 100); do
    [[ -f "$work/port" ]] && break
    sleep 0.1
done
[[ -f "$work/port" ]] || fail "the feed did not start"
export VANTRELL_TEST_RELEASE_API="http://127.0.0.1:$(cat "$work/port")"
size() { stat -c %s "$1"; }
cat >"$feed/repos/test/vantrell/releases" <<JSON
[{"tag_name": "v$new", "draft": false, "prerelease": false, "assets": [
  {"name": "$new_name", "size": $(size "$new_setup"),
   "browser_download_url": "$VANTRELL_TEST_RELEASE_API/$new_name"},
  {"name": "$new_name.minisig", "size": $(size "$new_setup.minisig"),
   "browser_download_url": "$VANTRELL_TEST_RELEASE_API/$new_name.minisig"}]}]
JSON

wine wineboot --init >"$work/wine.log" 2>&1 || {
    cat "$work/wine.log" >&2
    exit 1
}
windows() {
    wine "$@" >"$work/out" 2>/dev/null
    tr -d '\r' <"$work/out"
}
local_app_data=$(winepath -u "$(windows cmd /c echo "%LOCALAPPDATA%")" 2>/dev/null | sed 's:/$::')
root="$local_app_data/Programs/Vantrell"
downloads="$local_app_data/Vantrell/downloads"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrell'

install_old() {
    local status=0
    timeout 90 wine "$old_setup" /S >>"$work/wine.log" 2>&1 || status=$?
    [[ $status -eq 0 ]] || fail "the silent install ended with $status"
    [[ -f "$root/app-$old/installation.json" ]] || fail "version $old is not installed"
}
# Waits until every Windows process of the prefix has ended (the updater and the setup it runs).
wait_for_wine() {
    timeout 240 wineserver -w || fail "processes still run: $(ls "$root")"
}
# Exactly version $new is installed, with the pointers on it, and nothing waits to be installed.
check_new_installed() {
    local folders=("$root"/app-*)
    [[ ${#folders[@]} -eq 1 && "${folders[0]}" == "$root/app-$new" ]] ||
        fail "version folders: ${folders[*]}"
    grep -F "\"version\":\"$new\"" "$root/app-$new/installation.json" >/dev/null ||
        fail "installation.json holds $(cat "$root/app-$new/installation.json")"
    windows reg query "$key" >"$work/entry" || fail "no uninstall entry"
    grep -E "DisplayVersion +REG_SZ +$new\$" "$work/entry" >/dev/null ||
        fail "the uninstall entry says $(grep DisplayVersion "$work/entry")"
    [[ -z "$(find "$downloads" -name 'vantrell-*-setup.exe*')" ]] ||
        fail "packages left in the downloads folder: $(ls "$downloads")"
}

# The background update: check, download, hand-over; the updater installs after it.
install_old
status=0
timeout 120 wine "$root/app-$old/vantrell.exe" --auto-update >>"$work/wine.log" 2>&1 || status=$?
[[ $status -eq 0 ]] || fail "--auto-update ended with $status"
wait_for_wine
check_new_installed

# A package that waits from an earlier run: the next start installs it and starts the new
# version, and deletes an older package beside it.
timeout 60 wine "$root/app-$new/uninstall.exe" /S >>"$work/wine.log" 2>&1 || fail "uninstall"
wait_for_wine
install_old
cp "$new_setup" "$new_setup.minisig" "$downloads/"
old_name=$(basename "$old_setup")
minisign -S -s "$work/test.key" -m "$old_setup" -t "file:$old_name" </dev/null >/dev/null
cp "$old_setup" "$old_setup.minisig" "$downloads/"
# The started program opens its window on this server: it is ended once it shows.
wine "$root/app-$old/vantrell.exe" >>"$work/wine.log" 2>&1 &
started=$!
# Wine's processes carry their Windows path as their command line.
restarted() { ps -eo args | grep -F "app-$new\\vantrell.exe" >/dev/null; }
for _ in $(seq 480); do
    [[ -f "$root/app-$new/installation.json" && ! -e "$root/app-$old" ]] && restarted && break
    sleep 0.5
done
restarted || fail "the new version was not started again (folders: $(ls "$root"))"
wineserver -k 2>/dev/null || true
wait "$started" || true
check_new_installed

mkdir -p "$local_app_data/Vantrell"
echo '{"language":"de"}' >"$local_app_data/Vantrell/settings.json"
status=0
timeout 60 wine "$root/app-$new/uninstall.exe" /S >>"$work/wine.log" 2>&1 || status=$?
[[ $status -eq 0 ]] || fail "the silent uninstall ended with $status"
for _ in $(seq 120); do
    [[ -e "$root" ]] || break
    sleep 0.25
done
[[ ! -e "$root" ]] || fail "the uninstall left $(find "$root")"
if wine reg query "$key" >/dev/null 2>&1; then fail "the uninstall left its entry"; fi
[[ "$(cat "$local_app_data/Vantrell/settings.json")" == '{"language":"de"}' ]] ||
    fail "the uninstall touched settings.json"
echo "update: background download and install after exit, install at the next start, uninstall"
