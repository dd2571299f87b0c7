# shellcheck shell=bash
# Sourced by the tests that run Wine in a prefix of their own.

#   start_wine_prefix LOG
# Makes $WINEPREFIX a copy of the booted template that VANTRELL_WINE_TEMPLATE names (booting it
# in place when there is none), then starts Wine's own processes with their output in LOG:
# started by a later command, they would keep its caller's output open after it ends.
start_wine_prefix() {
    local log=$1 template=${VANTRELL_WINE_TEMPLATE:-}
    if [[ -n "$template" && -f "$template/.booted" && ! -e "$WINEPREFIX" ]]; then
        cp -a "$template" "$WINEPREFIX"
    fi
    # Bounded, like every step of these tests: a wedged Wine fails the test instead of holding
    # it until ctest's timeout.
    timeout 120 wine wineboot --init >"$log" 2>&1 || {
        cat "$log" >&2
        echo "wineboot did not finish" >&2
        return 1
    }
}
