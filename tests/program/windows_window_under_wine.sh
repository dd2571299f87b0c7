#!/usr/bin/env bash
# The Windows program under Wine on its own X server: started with a PNG and a HEIC (Wine has
# no HEIF codec, so that one needs an extension), its window appears at its size with both rows,
# a click on Convert writes the PNG's JPEG beside it and brings up the extension card, and the
# program closes cleanly when asked to. Screenshots of both states go into SHOTS. With READER (a
# UI Automation client), the window's controls are read through UI Automation before the click.
#   wine_on_display.sh NAME windows_window_under_wine.sh VANTRELL_EXE SHOTS [READER]
set -euo pipefail
program=$1
shots=$2
reader=${3:-}
work=$(mktemp -d)
pid=""
cleanup() {
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$shots"
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

convert -size 120x80 gradient:'#d02020-#2020d0' "$work/a.png"
printf '\0\0\0\30ftypheic\0\0\0\0mif1heic' >"$work/b.heic"
wine "$program" "$work/a.png" "$work/b.heic" >"$work/wine.log" 2>&1 &
pid=$!

# Polls `check` for up to `seconds`.
wait_for() {
    local seconds=$1
    shift
    for _ in $(seq $((seconds * 4))); do
        "$@" && return 0
        sleep 0.25
    done
    return 1
}
window=""
find_window() { window=$(xdotool search --name '^Vantrell$' 2>/dev/null | head -n 1) && [[ -n "$window" ]]; }
wait_for 60 find_window || fail "no window titled Vantrell"
size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[[ "$size" == 720x620 ]] || fail "window is $size, not 720x620"

# Components of one colour (within FUZZ, default exactly) in a screenshot of the window: "area
# width height left top" lines, largest first.
components() {
    convert "$1" -fuzz "${3:-0}%" -fill black +opaque "$2" -fill white -opaque "$2" \
        -define connected-components:verbose=true -define connected-components:area-threshold=40 \
        -connected-components 8 null: 2>/dev/null |
        awk '/srgb\(255,255,255\)/ {split($2, g, /[x+]/); print $4, g[1], g[2], g[3], g[4]}' |
        sort -n -r
}
shot() { import -window "$window" "$1" 2>/dev/null; }
accent="rgb(47,107,255)"
badge="rgb(232,239,255)"
drawn() {
    shot "$work/now.png"
    [[ $(components "$work/now.png" "$accent" | head -n 1 | cut -d' ' -f1) -gt 5000 ]]
}
wait_for 30 drawn || fail "the window was never drawn"
# The list is drawn once both rows' type badges (the tinted boxes at its left edge) are.
badges() { components "$work/now.png" "$badge" | awk '$2 < 60 && $3 < 30' | wc -l; }
listed() {
    shot "$work/now.png"
    [[ $(badges) -eq 2 ]]
}
wait_for 30 listed || fail "$(badges) rows in the list instead of 2"
cp "$work/now.png" "$shots/wine-list.png"
if [[ -n "$reader" ]]; then
    # "CONTROL_TYPE NAME" a line: the window, its regions and their controls.
    timeout 60 wine "$reader" 2>/dev/null | tr -d "\r" >"$work/read.txt" ||
        fail "UI Automation could not read the window"
    for want in "50032 Vantrell" "  50026 " "    50000 Add photos…" "    50008 " \
        "    50000 Convert 2 photos" "    50026 Convert to" "      50007 a.png, Waiting"; do
        grep -q -x -F -- "$want" "$work/read.txt" || {
            cat "$work/read.txt" >&2
            fail "UI Automation did not read \"$want\""
        }
    done
fi
# The Convert button is the largest accent-filled shape.
read -r _ width height left top < <(components "$shots/wine-list.png" "$accent" | head -n 1)
xdotool mousemove --window "$window" $((left + width / 2)) $((top + height / 2)) click 1
wait_for 30 test -s "$work/a.jpg" || fail "no a.jpg after Convert"
# The extension card: a box outlined in the warning colour (smoothed into its neighbours) across
# the window.
card_shown() {
    shot "$work/now.png"
    [[ $(components "$work/now.png" "rgb(176,112,16)" 40 | awk '$2 > 600' | wc -l) -ge 1 ]]
}
wait_for 20 card_shown || fail "no extension card after the HEIC needed one"
cp "$work/now.png" "$shots/wine-extension-card.png"

timeout 30 wine taskkill /im vantrell.exe >/dev/null 2>&1 ||
    fail "taskkill could not ask the program to close"
status=0
timeout 30 tail --pid="$pid" -f /dev/null || fail "the program did not close"
wait "$pid" || status=$?
pid=""
[[ $status -eq 0 ]] || fail "the program ended with $status"
echo "vantrell.exe under Wine: window, rows, conversion, extension card and a clean close"
