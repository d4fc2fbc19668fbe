#!/bin/sh
# Starts the real program on a private X server on a demo disc, presses Play
# (through the program's test switch) and waits until the sound written by
# SDL's disk driver holds a few seconds of the disc's sound, byte for byte;
# then closes the window with Alt+F4 and checks that the selection was stored.
# Played again, it ends when SIGTERM asks it to.
# Usage: e2e_play.sh TONVIK TONVIK_DEMODISC FIND_AUDIO
set -eu
tonvik=$1 demodisc=$2 find_audio=$3
here=$(dirname "$0")
work=$(mktemp -d)
. "$here/x11_session.sh"
trap x11_finish EXIT
deadline 75
need Xvfb xdotool xdpyinfo dbus-daemon

"$demodisc" "$work/disc" --seconds 20 >/dev/null
start_x 1024x768
# Under the address sanitizer, leaks of the system libraries are not ours.
# Plays into FILE.
play_into() {
  start_player TONVIK_REAL_DRIVES=0 TONVIK_VIRTUAL_DRIVES="$work/disc/demo.cue" XDG_CONFIG_HOME="$work/config" \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$1" TONVIK_TEST_AUTOPLAY=1 QT_QPA_PLATFORM=xcb \
    TONVIK_WAVE_DEVICE=sdl LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  wait_for_main_window
}
play_into "$work/sound.raw"
wait_for_sound 60 3 "$work/sound.raw" "$work/disc/demo.bin"
press_alt_f4
wait_for_player_end || fail "the player ended with status $?"
grep -q '^DefaultSCSIId=0' "$work/config/Brask_Soft/Tonvik.conf" || fail "the selection was not stored"

# While it plays, the player ends when the desktop's session asks it to, as
# at logout (SIGTERM).
play_into "$work/again.raw"
wait_for_sound 60 1 "$work/again.raw" "$work/disc/demo.bin"
kill -TERM "$player_pid"
status=0
wait_for_player_end || status=$?
[ "$status" -eq 143 ] || fail "SIGTERM ended the player with status $status"
echo "e2e_play: passed"
