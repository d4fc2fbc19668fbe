#!/bin/sh
# The whole program on a private X server with discs that are not plain audio
# CDs, its sound written by SDL's disk driver: an Enhanced CD (music, then a
# data track in a second session) plays its music to the end and stops by
# itself without the drive being asked for a sector past the music; a disc
# taken out mid-play stops the player at once with its box, and once the disc
# is back, Play plays it again.
# Usage: e2e_discs.sh TONVIK TONVIK_DEMODISC FIND_AUDIO
set -eu
tonvik=$1 demodisc=$2 find_audio=$3
here=$(dirname "$0")
work=$(mktemp -d)
. "$here/x11_session.sh"
trap x11_finish EXIT
deadline 170
need Xvfb xdotool xdpyinfo dbus-daemon import convert

start_x 1024x768

# An Enhanced CD: eight seconds of music, then a data session.
"$demodisc" "$work/extra" --seconds 8 >/dev/null
head -c $((300 * 2352)) /dev/urandom >"$work/extra/data.bin"
cat >"$work/extra/extra.cue" <<CUE
REM SESSION 01
FILE "demo.bin" BINARY
  TRACK 01 AUDIO
    INDEX 01 00:00:00
REM SESSION 02
FILE "data.bin" BINARY
  TRACK 02 MODE1/2352
    INDEX 01 00:00:00
CUE
play_disc "$work/extra/extra.cue?log=$work/extra.log" "$work/extra.raw"
wait_until 60 stop_lit || fail "the player did not stop at the music's end"
box_shown && fail "a box came up at the music's end"
"$find_audio" --all "$work/extra.raw" "$work/extra/demo.bin" || fail "the music was not played whole"
music_end=$(($(stat -c %s "$work/extra/demo.bin") / 2352))
awk -v end="$music_end" '$1 == "be" {
        split($2, lba, "="); split($3, count, "=")
        if (lba[2] + count[2] > end) { print "read past the music: " $0; past = 1 }
    }
    END { exit past }' "$work/extra.log" || fail "the drive was asked for sectors past the music"
close_player

# A disc taken out mid-play.
"$demodisc" "$work/long" --seconds 30 >/dev/null
play_disc "$work/long/demo.cue" "$work/long.raw"
wait_for_sound 60 3 "$work/long.raw" "$work/long/demo.bin"
mv "$work/long/demo.cue" "$work/long/away.cue"
taken=$(date +%s%N)
wait_until 30 box_shown || fail "no box says that the disc was taken out"
noticed=$((($(date +%s%N) - taken) / 1000000))
# The player notices within a second or two; the ring (up to 20 s) is not played out.
[ "$noticed" -le 5000 ] || fail "the box came $noticed ms after the disc went out"
stop_lit || fail "the Stop key is not lit after the disc went out"
kill -0 "$player_pid" 2>/dev/null || fail "the player ended"
close_box

# The disc back in: Play plays it from its start.
mv "$work/long/away.cue" "$work/long/demo.cue"
click_window 84 192
wait_for_sound 60 3 "$work/long.raw" "$work/long/demo.bin"
box_shown && fail "a box came up for the disc put back"
close_player
echo "e2e_discs: passed"
