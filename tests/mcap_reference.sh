#!/usr/bin/env bash
# The reference reader's test: installs @mcap/core and a zstd decompressor (pinned) into the build folder,
# runs the session tests given with a folder to hand their files to, and reads every file under node.
# Usage: mcap_reference.sh NPM_FOLDER SCRIPT TEST...
set -euo pipefail
npm_folder=$1 script=$2
shift 2
readonly mcap_core=@mcap/core@2.2.2 fzstd=fzstd@0.1.1

if [ ! -d "$npm_folder/node_modules/@mcap/core" ] || [ ! -d "$npm_folder/node_modules/fzstd" ]; then
    mkdir -p "$npm_folder"
    npm install --prefix "$npm_folder" --no-save --no-audit --no-fund --prefer-offline "$mcap_core" "$fzstd" >/dev/null
fi

files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
for session_test in "$@"; do
    if ! QT_QPA_PLATFORM=offscreen VELKARO_SESSION_FILES="$files" "$session_test" --gtest_brief=1 >"$files/log" 2>&1; then
        cat "$files/log"
        exit 1
    fi
done
rm "$files/log"
# node looks for packages beside the script it runs: the script goes into the install folder.
cp "$script" "$npm_folder/mcap_reference.mjs"
node "$npm_folder/mcap_reference.mjs" "$files"
