# shellcheck shell=bash
# Sourced by the Wine tests of the setup program; their fail() and $work are used.

# The setup's uninstall entry.
# shellcheck disable=SC2034
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrell'

# A Windows command's output, without carriage returns.
windows() {
    wine "$@" >"$work/out" 2>/dev/null
    tr -d '\r' <"$work/out"
}
# The Unix path of the Windows folder in environment variable NAME (LOCALAPPDATA, APPDATA).
unix_folder() { winepath -u "$(windows cmd /c echo "%$1%")" 2>/dev/null | sed 's:/$::'; }

#   install_silently SETUP [ARGUMENT...]
install_silently() {
    local status=0
    timeout 90 wine "$1" /S "${@:2}" >>"$work/wine.log" 2>&1 || status=$?
    [[ $status -eq 0 ]] || fail "the silent install ended with $status"
}

#   uninstall_keeping_settings UNINSTALLER ROOT KEY SETTINGS
# Puts a settings file at SETTINGS, runs UNINSTALLER silently and checks that the installation
# folder ROOT and the uninstall entry KEY are gone and the settings file is as it was.
uninstall_keeping_settings() {
    local uninstaller=$1 root=$2 key=$3 settings=$4 status=0
    mkdir -p "$(dirname "$settings")"
    echo '{"language":"de"}' >"$settings"
    timeout 60 wine "$uninstaller" /S >>"$work/wine.log" 2>&1 || status=$?
    [[ $status -eq 0 ]] || fail "the silent uninstall ended with $status"
    # The uninstaller runs on as a copy of itself outside the folder it removes.
    for _ in $(seq 120); do
        [[ -e "$root" ]] || break
        sleep 0.25
    done
    [[ ! -e "$root" ]] || fail "the uninstall left $(find "$root")"
    if wine reg query "$key" >/dev/null 2>&1; then fail "the uninstall left its entry"; fi
    [[ "$(cat "$settings")" == '{"language":"de"}' ]] || fail "the uninstall touched settings.json"
}
