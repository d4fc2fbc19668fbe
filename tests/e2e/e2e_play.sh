#!/bin/sh
# Starts the real program under a virtual X server on a demo disc, presses
# Play (through the program's test switch) and waits until the sound written
# by SDL's disk driver holds a few seconds of the disc's sound, byte for byte;
# then closes the window with Alt+F4 and checks that the selection was stored.
# Usage: e2e_play.sh TONVIK TONVIK_DEMODISC FIND_AUDIO
set -eu
if [ "${1:-}" != --inside ]; then
    for tool in xvfb-run xdotool; do
        command -v "$tool" >/dev/null || { echo "$tool is missing"; exit 77; }
    done
    exec xvfb-run -a -s "-screen 0 1024x768x24" sh "$0" --inside "$@"
fi
shift
tonvik=$1 demodisc=$2 find_audio=$3
work=$(mktemp -d)
player=''
trap '[ -n "$player" ] && kill -KILL "$player" 2>/dev/null; rm -rf "$work"' EXIT
fail() {
    echo "e2e_play: $*"
    tail -n 20 "$work/player.log"
    exit 1
}
# Waits up to $1 tenths of a second for the command that follows to succeed.
until_true() {
    tenths=$1; shift
    while ! "$@" >/dev/null 2>&1; do
        tenths=$((tenths - 1))
        [ "$tenths" -gt 0 ] || return 1
        sleep 0.1
    done
}

"$demodisc" "$work/disc" --seconds 20 >/dev/null
export TONVIK_REAL_DRIVES=0 TONVIK_VIRTUAL_DRIVES="$work/disc/demo.cue" XDG_CONFIG_HOME="$work/config" \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" TONVIK_TEST_AUTOPLAY=1 QT_QPA_PLATFORM=xcb
unset TONVIK_WAVE_DEVICE TONVIK_TEST_EXIT_AFTER_MS
# Under the address sanitizer, leaks of the system libraries are not ours.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
"$tonvik" >"$work/player.log" 2>&1 &
player=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tonvik \(Brask Software\)$' | head -n 1) ||
    fail "the player's window did not appear"
until_true 600 "$find_audio" --whole 3 "$work/sound.raw" "$work/disc/demo.bin" ||
    fail "no 3 s of the disc's sound: $("$find_audio" --whole 3 "$work/sound.raw" "$work/disc/demo.bin" 2>&1)"
timeout 30 xdotool key --window "$window" alt+F4
until_true 300 sh -c "! kill -0 $player" || fail "the player does not end after Alt+F4"
wait "$player" || fail "the player ended with status $?"
player=''
grep -q '^DefaultSCSIId=0' "$work/config/Brask_Soft/Tonvik.conf" || fail "the selection was not stored"
echo "e2e_play: passed"
