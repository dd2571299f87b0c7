#!/usr/bin/env bash
# The window as Debian's screen reader hears it (orca_session.py): Orca, its speech server and a
# voice, on a private X server and session bus with the bus launcher, in a PID namespace of its
# own, since Orca ends (or refuses to start beside) any other Orca it can see. Exits 77 (skipped)
# when those cannot be had.
#   orca_hears.sh VANTRELL
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
for tool in orca speech-dispatcher espeak-ng xvfb-run xdotool xkbcomp dbus-run-session unshare \
    timeout "$python" /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is missing"; exit 77; }
done
"$python" -c 'import pyatspi' 2>/dev/null || { echo "SKIPPED: no python3-pyatspi"; exit 77; }
unshare --pid --fork --mount-proc true 2>/dev/null ||
    { echo "SKIPPED: no PID namespace of its own (needs root)"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/home" "$work/runtime"
# Everything the run starts lives in the namespace and ends with it; timeout bounds the whole.
HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_DATA_HOME="$work/home/.local/share" GSETTINGS_BACKEND=memory \
    unshare --pid --fork --mount-proc --kill-child \
    timeout -k 5 440 \
    xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
    dbus-run-session -- "$python" "$here/orca_session.py" "$1" "$work"
