#!/bin/sh
# Starts the real program under a virtual X server on a demo disc, presses
# Play (through the program's test switch), lets it play a few seconds and
# chooses Exit; then checks that the sound written by SDL's disk driver is the
# disc's sound, and that the selection was stored.
# Usage: e2e_play.sh TONVIK TONVIK_DEMODISC FIND_AUDIO
set -eu
tonvik=$1 demodisc=$2 find_audio=$3
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (package xvfb)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$demodisc" "$work/disc" --seconds 20 >/dev/null
export TONVIK_REAL_DRIVES=0 TONVIK_VIRTUAL_DRIVES="$work/disc/demo.cue" XDG_CONFIG_HOME="$work/config" \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" TONVIK_TEST_AUTOPLAY=1 TONVIK_TEST_EXIT_AFTER_MS=6500 \
    QT_QPA_PLATFORM=xcb
unset TONVIK_WAVE_DEVICE
# Under the address sanitizer, leaks of the system libraries are not ours.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
timeout 60 xvfb-run -a -s "-screen 0 1024x768x24" "$tonvik"
"$find_audio" "$work/sound.raw" "$work/disc/demo.bin"
grep -q '^DefaultSCSIId=0' "$work/config/Brask_Soft/Tonvik.conf"
echo "e2e_play: passed"
