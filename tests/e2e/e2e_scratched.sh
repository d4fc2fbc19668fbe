#!/bin/sh
# The whole program on a private X server with scratched discs, its sound
# written by SDL's disk driver (which writes silence whenever the player gives
# it nothing): a bad spot of half a second whose failing reads take 300 ms
# each, on a drive whose reads start up to 400 bytes early or late, and bad
# spots in the disc's first and last seconds, each play as the whole disc with
# one gap of faded silence and nothing else missing, and the player stops by
# itself at the disc's end. The drive's log shows the quiet reading speed asked
# before the first read and the full speed given back at the disc's end and
# at exit. A disc that cannot be read at all ends in the box within 30 s.
# Usage: e2e_scratched.sh TONVIK TONVIK_DEMODISC FIND_AUDIO
set -eu
tonvik=$1 demodisc=$2 find_audio=$3
here=$(dirname "$0")
work=$(mktemp -d)
. "$here/x11_session.sh"
trap x11_finish EXIT
deadline 280
need Xvfb xdotool xdpyinfo dbus-daemon import convert

# The first SET CD SPEED in the log as "SPEED LINE", the speed the last one
# asked for, and the line of the first read.
first_speed() { awk '$1 == "bb" { print substr($2, 7), NR; exit }' "$1"; }
last_speed() { awk '$1 == "bb" { s = substr($2, 7) } END { print s }' "$1"; }
first_read() { awk '$1 == "be" { print NR; exit }' "$1"; }

# The bad spot in the middle lies where the ring holds enough sound to find
# its every readable sector; the others where a disc begins and ends.
"$demodisc" "$work/long" --seconds 24 >/dev/null
"$demodisc" "$work/short" --seconds 12 >/dev/null
sectors=$(($(stat -c %s "$work/short/demo.bin") / 2352))
start_x 1024x768

# BAD_FIRST BAD_END JITTER OPTIONS: a bad spot, played to the disc's end.
scratched() {
  play_disc "$work/$disc/demo.cue?bad=$1..$(($2 - 1))&log=$work/drive.log$4" "$work/sound.raw"
  wait_until 120 stop_lit || fail "the player did not stop at the disc's end"
  box_shown && fail "a box came up for a bad spot"
  "$find_audio" --gap "$1" "$2" "$3" "$work/sound.raw" "$work/$disc/demo.bin" ||
      fail "the sound around the bad spot $1..$2 is wrong"
}

disc=long
scratched 1200 1238 400 "&badtime=300&jitter=-400..400&seed=5"
# The full speed before the first read, as Play awaits its sound; the quiet
# speed once the ring is full; the full speed back once the music is all read.
set -- $(first_speed "$work/drive.log")
[ "$1" = 65535 ] && [ "$2" -lt "$(first_read "$work/drive.log")" ] ||
    fail "no full speed asked before the first read: $(head -n 5 "$work/drive.log")"
grep -q '^bb speed=706 ok' "$work/drive.log" ||
    fail "the quiet speed was never asked: $(grep '^bb' "$work/drive.log" | head -n 5)"
[ "$(last_speed "$work/drive.log")" = 65535 ] ||
    fail "the full speed was not given back at the disc's end: $(grep '^bb' "$work/drive.log" | tail -n 3)"
# Exit while playing gives the full speed back too.
click_window 84 192
wait_until 30 play_lit || fail "Play did not light again"
wait_for_sound 60 1 "$work/sound.raw" "$work/$disc/demo.bin"
close_player
[ "$(last_speed "$work/drive.log")" = 65535 ] ||
    fail "the full speed was not given back at exit: $(grep '^bb' "$work/drive.log" | tail -n 3)"

disc=short
scratched 0 75 0 ""
close_player
scratched $((sectors - 75)) "$sectors" 0 ""
close_player

# Nothing can be read: the box and a stopped player within 30 s.
play_disc "$work/$disc/demo.cue?bad=0..$((sectors - 1))" "$work/nothing.raw"
wait_until 30 box_shown || fail "no box within 30 s for a disc that cannot be read"
stop_lit || fail "the Stop key is not lit"
close_box
close_player
echo "e2e_scratched: passed"
