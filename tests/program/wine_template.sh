#!/usr/bin/env bash
# Boots one Wine prefix, TEMPLATE, for the tests that need a prefix of their own to copy instead
# of booting one each: a boot takes half a minute on a small machine, a copy about a second.
# Does nothing when TEMPLATE is booted already.
#   wine_template.sh TEMPLATE
set -euo pipefail
template=$1
[[ -f "$template/.booted" ]] && exit 0
rm -rf "$template.new"
mkdir -p "$template.new"
export WINEPREFIX="$template.new" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
# Output to a file: Wine's own processes would keep a pipe open after wineboot ends.
if ! wine wineboot --init >"$template.log" 2>&1; then
    cat "$template.log" >&2
    exit 1
fi
# The server writes the registry out when it ends; a copy taken before would miss it.
wineserver -w
touch "$WINEPREFIX/.booted"
rm -rf "$template"
mv "$template.new" "$template"
