#!/usr/bin/env bash
# Reads the same disc image with engine-bench (the player's engine into the
# capture device, unthrottled, to the disc's end) and with cd-paranoia
# (Debian's cd-paranoia, which opens CUE images through libcdio), once as a
# plain copy without checks (-Z, the limit of what reading the image costs)
# and once with its full checks, and prints the times and ratios.
#
#   compare-cd-paranoia.sh IMAGE.cue [ENGINE-BENCH]
#
# ENGINE-BENCH defaults to the engine-bench beside this script. The virtual
# drive gets no jitter, failures or speed limit, so every reader reads at full
# speed.
set -euo pipefail
cue=${1:?usage: compare-cd-paranoia.sh IMAGE.cue [ENGINE-BENCH]}
bench=${2:-$(dirname "$0")/engine-bench}
command -v cd-paranoia >/dev/null || { echo "cd-paranoia is not installed (apt-get install cd-paranoia)" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

now() { date +%s.%N; }
# paranoia NAME [OPTION]: reads the whole disc into $out/NAME.raw, prints the seconds.
paranoia() {
    local start
    start=$(now)
    cd-paranoia -q -d "$cue" ${2:+"$2"} -r -- "1-" "$out/$1.raw" >/dev/null 2>"$out/$1.err" || {
        cat "$out/$1.err" >&2
        exit 1
    }
    echo "$(now) - $start" | bc -l
}

start=$(now)
TONVIK_VIRTUAL_DRIVES="$cue" TONVIK_REAL_DRIVES=0 "$bench" --capture "$out/engine.raw" >"$out/engine.txt"
engine=$(echo "$(now) - $start" | bc -l)
plain=$(paranoia plain -Z)
full=$(paranoia full)

cat "$out/engine.txt"
printf 'engine-bench      %.3f s (%d bytes played)\n' "$engine" "$(stat -c %s "$out/engine.raw")"
printf 'cd-paranoia -Z    %.3f s (%d bytes read, no checks)\n' "$plain" "$(stat -c %s "$out/plain.raw")"
printf 'cd-paranoia       %.3f s (%d bytes read, full checks)\n' "$full" "$(stat -c %s "$out/full.raw")"
printf 'ratio to -Z       %.2f (engine-bench / cd-paranoia -Z)\n' "$(echo "$engine / $plain" | bc -l)"
printf 'ratio to full     %.3f (engine-bench / cd-paranoia)\n' "$(echo "$engine / $full" | bc -l)"
# The engine drops the first five sectors of the disc and then plays to its
# last byte; from sector 5 on it must agree with cd-paranoia to the end.
played=$(stat -c %s "$out/engine.raw")
if [ $((played + 11760)) -eq "$(stat -c %s "$out/full.raw")" ] &&
    cmp -s -i 11760:0 -n "$played" "$out/full.raw" "$out/engine.raw"; then
    echo "audio             identical to cd-paranoia's from sector 5 to the disc's end"
else
    echo "audio             DIFFERS from cd-paranoia's"
fi
