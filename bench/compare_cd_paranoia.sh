#!/usr/bin/env bash
# Reads the same disc image with engine-bench (the player's engine into the
# capture device, unthrottled) and with cd-paranoia (Debian's cd-paranoia, which
# opens CUE images through libcdio), and prints both times and their ratio.
#
#   compare-cd-paranoia.sh IMAGE.cue [ENGINE-BENCH]
#
# ENGINE-BENCH defaults to the engine-bench beside this script. The virtual
# drive gets no jitter, failures or speed limit, so both read at full speed.
set -euo pipefail
cue=${1:?usage: compare-cd-paranoia.sh IMAGE.cue [ENGINE-BENCH]}
bench=${2:-$(dirname "$0")/engine-bench}
command -v cd-paranoia >/dev/null || { echo "cd-paranoia is not installed (apt-get install cd-paranoia)" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

now() { date +%s.%N; }

start=$(now)
TONVIK_VIRTUAL_DRIVES="$cue" TONVIK_REAL_DRIVES=0 "$bench" --capture "$out/engine.raw" >"$out/engine.txt"
engine=$(echo "$(now) - $start" | bc -l)

start=$(now)
cd-paranoia -q -d "$cue" -r -- "1-" "$out/paranoia.raw" >/dev/null 2>"$out/paranoia.err" || {
    cat "$out/paranoia.err" >&2
    exit 1
}
paranoia=$(echo "$(now) - $start" | bc -l)

cat "$out/engine.txt"
printf 'engine-bench      %.3f s (%d bytes played)\n' "$engine" "$(stat -c %s "$out/engine.raw")"
printf 'cd-paranoia       %.3f s (%d bytes read)\n' "$paranoia" "$(stat -c %s "$out/paranoia.raw")"
printf 'time ratio        %.2f (engine-bench / cd-paranoia)\n' "$(echo "$engine / $paranoia" | bc -l)"
# The engine drops the first five sectors of the disc; after them both must agree.
if cmp -s -i 11760:0 -n "$(stat -c %s "$out/engine.raw")" "$out/paranoia.raw" "$out/engine.raw"; then
    echo "audio             identical to cd-paranoia's from sector 5 on"
else
    echo "audio             DIFFERS from cd-paranoia's"
fi
