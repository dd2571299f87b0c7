#!/usr/bin/env bash
# Runs COMMAND on a private X server with a Wine prefix of its own (WINEPREFIX with "-NAME"
# after it): Wine binds a prefix's desktop to the display it first met, and the prefix of the
# other tests has none.
#   wine_on_display.sh NAME COMMAND...
set -euo pipefail
name=$1
shift
if [[ -z "${VANTRELL_UNDER_XVFB:-}" ]]; then
    VANTRELL_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" "$name" "$@"
fi
export WINEPREFIX="${WINEPREFIX:?}-$name" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
log=$(mktemp)
trap 'wineserver -k 2>/dev/null || true; rm -f "$log"' EXIT
# shellcheck source=wine_prefix.sh
source "$(dirname "$0")/wine_prefix.sh"
start_wine_prefix "$log"
"$@"
