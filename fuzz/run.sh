#!/usr/bin/env bash
# Runs a fuzz target with its options file (fuzz/<target>.options, libFuzzer flags in the [libfuzzer]
# section) and its corpus (fuzz/corpus/<target>/).
#   fuzz/run.sh regress TARGET           every corpus input once; fails on any finding
#   fuzz/run.sh fuzz TARGET SECONDS [DIR] fuzzes; new inputs go to DIR (default: a fresh temporary folder),
#                                          never into the corpus, which is read only
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=${1:?usage: fuzz/run.sh regress|fuzz TARGET [SECONDS [DIR]]}
target=${2:?the target executable}
name=$(basename "$target")
corpus=$here/corpus/$name

# Every target within 256 MB: an input that makes a parser allocate more is a finding. "key = value" lines
# of the [libfuzzer] section become -key=value; a dictionary is found beside this script.
options=(-rss_limit_mb=256)
# AddressSanitizer keeps up to 256 MB of freed memory in quarantine by default, which alone would reach the
# limit in a long run; 64 MB still catches a use after free of a recent buffer.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=64
section=""
while IFS= read -r line; do
    line=${line%%#*}
    [[ $line =~ ^\[(.*)\] ]] && { section=${BASH_REMATCH[1]}; continue; }
    [[ $section == libfuzzer && $line =~ ^[[:space:]]*([a-z_]+)[[:space:]]*=[[:space:]]*([^[:space:]]+) ]] || continue
    key=${BASH_REMATCH[1]} value=${BASH_REMATCH[2]}
    [[ $key == dict ]] && value=$here/$value
    options+=("-$key=$value")
done <"$here/$name.options"

case $mode in
regress)
    inputs=("$corpus"/*)
    [ -e "${inputs[0]}" ] || { echo "$name: empty corpus $corpus" >&2; exit 1; }
    # Each input is run once, as a file: nothing is written into the corpus.
    exec "$target" "${options[@]}" "${inputs[@]}"
    ;;
fuzz)
    seconds=${3:?how many seconds}
    out=${4:-$(mktemp -d "${TMPDIR:-/tmp}/$name-XXXXXX")}
    mkdir -p "$out"
    echo "$name: new inputs go to $out" >&2
    exec "$target" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 "$out" "$corpus"
    ;;
*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
