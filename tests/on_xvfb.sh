#!/usr/bin/env bash
# Runs a test program on an X display of its own: Xvfb with the X server's default key repeat (660 ms, then
# 25 a second), as a desktop has it, never with repeating turned off.
set -euo pipefail
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; rm -f "$displayfile"' EXIT
for _ in $(seq 100); do
    [ -s "$displayfile" ] && break
    sleep 0.05
done
[ -s "$displayfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$displayfile")"
xset r on
xset r rate 660 25
export QT_QPA_PLATFORM=xcb
"$@"
