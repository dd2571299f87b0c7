#!/usr/bin/env bash
# The window driven through the accessibility bus by an AT-SPI client (atspi_client.py), on a
# private X server and session bus with the bus launcher and the registry. Exits 77 (skipped)
# when those cannot be had.
#   assistive_bus.sh VANTRELL VANTRELL_CONVERT
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# Debian's own Python: pyatspi and dbus are its packages.
python=/usr/bin/python3
for tool in xvfb-run xdotool dbus-run-session setsid timeout "$python" /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is missing"; exit 77; }
done
"$python" -c 'import pyatspi, dbus' 2>/dev/null || { echo "SKIPPED: no python3-pyatspi"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/session"
# A session of its own, so that whatever the buses start is ended with it. The settings the bus
# launcher keeps stay in its memory.
HOME="$work/session" GSETTINGS_BACKEND=memory setsid timeout -k 5 200 \
    xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
    dbus-run-session -- "$python" "$here/atspi_client.py" "$1" "$2" "$work" &
leader=$!
wait "$leader"
status=$?
kill -KILL -- "-$leader" 2>/dev/null
exit "$status"
