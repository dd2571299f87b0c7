#!/usr/bin/env bash
# An update under Wine, in a prefix made for this run and thrown away after it, on a private X
# server (a window where none belongs would hang and fail the test):
# - version A is installed with its setup program, silently;
# - version B's setup program, signed with a key made for this run, is published on a release
#   feed on this machine (GitHub's releases list and the files, from Python's standard library);
# - A started with --auto-update downloads B and ends; its updater installs B after it: B's
#   version folder with its record, the pointers on it, A's folder and the package gone;
# - B's package left in the downloads folder by a run whose updater never came, and an older
#   package beside it: a start while another window of the installation is open deletes the
#   older one and leaves B waiting; the next start with no window open installs B and starts it;
# - two and three starts close together while B waits end with B installed once, complete, and
#   only B running: a start while B is being installed waits for it and starts B;
# - a start from a complete version folder older than the newest starts the newest instead;
# - the updater started by hand never starts the program a command line names, from a folder
#   that holds an installation record, nor installs a signed package of an older version (the
#   marker program, in their places, leaves a file when it runs);
# - the uninstaller removes the program and its entry and leaves settings.json alone.
# The program under test is the real one with a release source read from the environment
# (VANTRELL_TEST_RELEASE_API, VANTRELL_TEST_UPDATE_KEY); the setups are packaging/windows's.
#   windows_update_under_wine.sh PROGRAM CONVERT_PROGRAM MAKENSIS NSI ICON MARKER
set -euo pipefail
if ! command -v minisign >/dev/null; then
    echo "no minisign: the test's release cannot be signed" >&2
    exit 77
fi
if [[ -z "${VANTRELL_UNDER_XVFB:-}" ]]; then
    VANTRELL_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" "$@"
fi
program=$1 convert=$2 makensis=$3 nsi=$4 icon=$5 marker=$6
old=1.0.0 new=1.1.0
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
server_pid=
trap '[[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null; wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
# shellcheck source=wine_setup.sh
source "$(dirname "$0")/wine_setup.sh"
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
python3 "$(dirname "$0")/../support/serve_folder.py" "$feed" "$work/port" >/dev/null 2>&1 &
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

# shellcheck source=wine_prefix.sh
source "$(dirname "$0")/wine_prefix.sh"
start_wine_prefix "$work/wine.log"
local_app_data=$(unix_folder LOCALAPPDATA)
root="$local_app_data/Programs/Vantrell"
downloads="$local_app_data/Vantrell/downloads"
key=$uninstall_key

install_old() {
    install_silently "$old_setup"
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

# The command lines of this prefix's processes, one a line: a Wine process carries its program's
# path, Unix or Windows, as its command line. Only this prefix's: another run of this test, or
# another test's Wine, may run beside this one with programs of the same names.
commands() {
    local process environment line
    for process in /proc/[0-9]*; do
        environment=$(tr '\0' '\n' 2>/dev/null <"$process/environ") || continue
        [[ $'\n'"$environment"$'\n' == *$'\n'"WINEPREFIX=$WINEPREFIX"$'\n'* ]] || continue
        line=$(tr '\0' ' ' 2>/dev/null <"$process/cmdline") || continue
        echo "$line"
    done
}
# How many windows of VERSION's program run.
running() {
    local count=0 line
    while IFS= read -r line; do
        # The updater names the program that asked for it, but is none of its windows.
        [[ "$line" == *--apply-update* ]] && continue
        [[ "$line" == *"app-$1/vantrell.exe"* || "$line" == *"app-$1\\vantrell.exe"* ]] &&
            count=$((count + 1))
    done < <(commands)
    echo $count
}
# How many updaters run.
updaters() {
    local count=0 line
    while IFS= read -r line; do
        [[ "$line" == *--apply-update* ]] && count=$((count + 1))
    done < <(commands)
    echo $count
}
# Waits until at least COUNT processes of VERSION's program run.
wait_running() {
    for _ in $(seq 240); do
        [[ $(running "$1") -ge $2 ]] && return 0
        sleep 0.5
    done
    fail "not $2 windows of version $1 (folders: $(ls "$root"))"
}
# Waits until COUNT windows are shown: a window marks itself open before it is made, so a
# shown window is one that an update sees.
wait_shown() {
    for _ in $(seq 240); do
        [[ $(xdotool search --onlyvisible --name '^Vantrell$' 2>/dev/null | wc -l) -ge $1 ]] &&
            return 0
        sleep 0.5
    done
    fail "not $1 windows shown (folders: $(ls "$root"))"
}

# Packages that wait from an earlier run whose updater never came: B and an older one.
timeout 60 wine "$root/app-$new/uninstall.exe" /S >>"$work/wine.log" 2>&1 || fail "uninstall"
wait_for_wine
install_old
# No background update of the windows' own: only the packages put here are in play.
mkdir -p "$local_app_data/Vantrell"
echo '{"auto_update":false}' >"$local_app_data/Vantrell/settings.json"
old_name=$(basename "$old_setup")
minisign -S -s "$work/test.key" -m "$old_setup" -t "file:$old_name" </dev/null >/dev/null

# While a window of the installation is open, a second start leaves B waiting and opens its
# window; the older package is deleted.
wine "$root/app-$old/vantrell.exe" >>"$work/wine.log" 2>&1 &
first_window=$!
wait_shown 1
cp "$new_setup" "$new_setup.minisig" "$old_setup" "$old_setup.minisig" "$downloads/"
wine "$root/app-$old/vantrell.exe" >>"$work/wine.log" 2>&1 &
second_window=$!
wait_shown 2
[[ $(running $old) -eq 2 ]] || fail "the second start did not stay (folders: $(ls "$root"))"
[[ ! -e "$root/app-$new" && -f "$downloads/$new_name" && -f "$downloads/$new_name.minisig" ]] ||
    fail "B was installed over an open window (folders: $(ls "$root"))"
[[ ! -e "$downloads/$old_name" && ! -e "$downloads/$old_name.minisig" ]] ||
    fail "the older package was left: $(ls "$downloads")"
wineserver -k 2>/dev/null || true
wait "$first_window" "$second_window" || true

# With no window open, the next start installs B and starts it.
wine "$root/app-$old/vantrell.exe" >>"$work/wine.log" 2>&1 &
started=$!
wait_running $new 1
for _ in $(seq 240); do
    [[ ! -e "$root/app-$old" ]] && break
    sleep 0.5
done
wineserver -k 2>/dev/null || true
wait "$started" || true
check_new_installed

# Starts close together while B waits: each passes the start-up step before any has a window,
# and each starts an updater. One of them installs B; the others find it done and only start the
# program again.
for starts in 2 3; do
    timeout 60 wine "$root/app-$new/uninstall.exe" /S >>"$work/wine.log" 2>&1 || fail "uninstall"
    wait_for_wine
    install_old
    cp "$new_setup" "$new_setup.minisig" "$downloads/"
    pids=()
    for _ in $(seq "$starts"); do
        wine "$root/app-$old/vantrell.exe" >>"$work/wine.log" 2>&1 &
        pids+=($!)
        sleep 0.4
    done
    wait_running $new 1
    for _ in $(seq 240); do
        [[ ! -e "$root/app-$old" && $(updaters) -eq 0 ]] && break
        sleep 0.5
    done
    [[ $(updaters) -eq 0 ]] || fail "$starts starts: updaters still run (folders: $(ls "$root"))"
    [[ $(running $old) -eq 0 ]] || fail "$starts starts: version $old still runs"
    wineserver -k 2>/dev/null || true
    wait "${pids[@]}" || true
    check_new_installed
    for file in vantrell.exe vantrell-convert.exe THIRD-PARTY-NOTICES.txt uninstall.exe; do
        [[ -s "$root/app-$new/$file" ]] || fail "$starts starts: no $file in version $new"
    done
done

# A start from a complete version folder older than the newest (one a running window kept through
# an update): the newest version starts in its place, with the start's arguments.
cp -r "$root/app-$new" "$root/app-$old"
printf '{"version":"%s","app_user_model_id":"Vantrell.Vantrell"}' "$old" \
    >"$root/app-$old/installation.json"
wine "$root/app-$old/vantrell.exe" 'C:\from-the-old-folder.png' >>"$work/wine.log" 2>&1 &
started=$!
handed_over() {
    local line
    while IFS= read -r line; do
        [[ "$line" == *--await-update* ]] && continue
        [[ ("$line" == *"app-$new/vantrell.exe"* || "$line" == *"app-$new\\vantrell.exe"*) &&
            "$line" == *from-the-old-folder.png* ]] && return 0
    done < <(commands)
    return 1
}
for _ in $(seq 240); do
    handed_over && break
    sleep 0.5
done
handed_over || fail "the start from the older folder did not start version $new with its argument"
wait "$started" || true
[[ $(running $old) -eq 0 ]] || fail "the start from the older folder stayed"
wineserver -k 2>/dev/null || true
rm -r "$root/app-$old"

# The updater started by hand, from the installed program and from a copy beside the version
# folders, as the program starts it: the program path it is given leads to a marker program
# beside an installation record of its own, and the package is none.
evil="$WINEPREFIX/drive_c/evil/app-1"
mkdir -p "$evil"
cp "$marker" "$evil/evil.exe"
printf '{"version":"9.0.0","app_user_model_id":"Vantrell.Vantrell"}' >"$evil/installation.json"
cp "$marker" "$evil/uninstall.exe"
rm -f "$evil"/*.started
cp "$root/app-$new/vantrell.exe" "$root/vantrell-updater-1.exe"
timeout 60 wine "$root/app-$new/vantrell.exe" --apply-update nothing.exe 1 'C:\evil\app-1\evil.exe' \
    restart >>"$work/wine.log" 2>&1 || fail "the updater in a version folder did not end"
wait_for_wine
[[ -z "$(find "$evil" -name '*.started')" ]] || fail "the updater started the program it was given"
timeout 60 wine "$root/vantrell-updater-1.exe" --apply-update nothing.exe 1 \
    'C:\evil\app-1\evil.exe' restart >>"$work/wine.log" 2>&1 || fail "the updater did not end"
# The copy's restart is the installation's own program.
wait_running $new 1
wineserver -k 2>/dev/null || true
[[ -z "$(find "$evil" -name '*.started')" ]] || fail "the updater started the program it was given"

# A signed package of an older version: the marker program in its place never runs. (The
# restarted program has deleted the copy, as every start deletes those of earlier updaters.)
cp "$root/app-$new/vantrell.exe" "$root/vantrell-updater-1.exe"
old_package="$downloads/$old_name"
cp "$marker" "$old_package"
minisign -S -s "$work/test.key" -m "$old_package" -t "file:$old_name" </dev/null >/dev/null
timeout 60 wine "$root/vantrell-updater-1.exe" --apply-update "$old_name" 1 \
    "$(windows winepath -w "$root/app-$new/vantrell.exe")" >>"$work/wine.log" 2>&1 ||
    fail "the updater did not end"
wait_for_wine
[[ ! -e "$old_package.started" ]] || fail "the updater ran a package older than the installation"
[[ ! -e "$old_package" && ! -e "$old_package.minisig" ]] || fail "the older package was left"
check_new_installed

uninstall_keeping_settings "$root/app-$new/uninstall.exe" "$root" "$key" \
    "$local_app_data/Vantrell/settings.json"
echo "update: background download and install after exit, install at the next start, starts" \
    "close together, no restart or downgrade from a command line, uninstall"
