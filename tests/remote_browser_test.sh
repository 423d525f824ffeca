#!/usr/bin/env bash
# The phone remote end to end in Debian's Chromium, driven by playwright-core (installed here into the build
# folder at the version package.json pins): velkaro with --remote against velkaro-sim, then a team of two
# velkaro-sims, loopback only.
#   remote_browser_test.sh VELKARO VELKARO_SIM WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
velkaro=${1:?velkaro} sim=${2:?velkaro-sim} work=${3:?a folder of the build}
mkdir -p "$work"
if [ ! -f "$work/node_modules/playwright-core/package.json" ] ||
    ! cmp -s "$here/remote_browser/package.json" "$work/package.json"; then
    cp "$here/remote_browser/package.json" "$work/package.json"
    npm install --prefix "$work" --no-audit --no-fund --ignore-scripts --loglevel=error
fi
cp "$here/remote_browser/phone_browser.mjs" "$here/remote_browser/remote_browser_test.mjs" \
    "$here/remote_browser/team_browser_test.mjs" "$work/"

address=127.98.$(($$ % 250 + 1)).9
port=8431
run=$(mktemp -d "${TMPDIR:-/tmp}/velkaro-remote-XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$run"
}
trap cleanup EXIT

# The pairing address velkaro prints on stdout (file $1) once it listens on $2; its stderr ($3) on failure.
pairing_address() {
    for _ in $(seq 100); do
        [ -s "$1" ] && break
        sleep 0.1
    done
    local pairing
    pairing=$(head -n 1 "$1")
    case $pairing in
    http://"$2"/pair\#*) echo "$pairing" ;;
    *) echo "no pairing address on stdout: '$pairing'" >&2; cat "$3" >&2; return 1 ;;
    esac
}

mkdir -p "$run/frames" "$run/settings"
"$sim" --address "$address" --still --log "$run/sim.log" --dump-frames "$run/frames" &
pids+=($!)
sleep 0.5
XDG_CONFIG_HOME="$run/settings" QT_QPA_PLATFORM=offscreen \
    "$velkaro" --address "$address" --panel simple --remote --remote-listen "$address:$port" >"$run/out" 2>"$run/err" &
pids+=($!)
pairing=$(pairing_address "$run/out" "$address:$port" "$run/err")
node "$work/remote_browser_test.mjs" "$pairing" "$run/sim.log" "$run/frames" "$work" $((port + 1))

# A team of two: the phone chooses robot 2 and drives it alone.
first=127.98.$(($$ % 250 + 1)).10 second=127.98.$(($$ % 250 + 1)).11 teamPort=$((port + 4))
mkdir -p "$run/team-settings"
"$sim" --address "$first" --still --log "$run/first.log" &
pids+=($!)
"$sim" --address "$second" --still --log "$run/second.log" &
pids+=($!)
sleep 0.5
XDG_CONFIG_HOME="$run/team-settings" QT_QPA_PLATFORM=offscreen \
    "$velkaro" --address "$first" --address "$second" --remote --remote-listen "$first:$teamPort" \
    >"$run/team-out" 2>"$run/team-err" &
pids+=($!)
pairing=$(pairing_address "$run/team-out" "$first:$teamPort" "$run/team-err")
node "$work/team_browser_test.mjs" "$pairing" "$first" "$run/first.log" "$second" "$run/second.log" "$work"
