#!/bin/sh
# The whole program playing through SDL's PulseAudio back end (the way out
# where the player's own stream is not used), into a private PulseAudio
# server's null sink recorded from its monitor. SDL takes the sound a third
# of a second at a time, well before it is heard: each second shown must
# still be shown within 100 ms of being heard, and the disc played to its end
# must be heard to its last sample before the player stops by itself.
# Usage: e2e_sdl.sh TONVIK TONVIK_DEMODISC FIND_AUDIO
set -eu
tonvik=$1 demodisc=$2 find_audio=$3
here=$(dirname "$0")
work=$(mktemp -d)
. "$here/x11_session.sh"
trap x11_finish EXIT
deadline 120
need Xvfb xdotool xdpyinfo pulseaudio parec pactl import convert

mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run" HOME="$work"
unset PULSE_SERVER PULSE_SINK
"$demodisc" "$work/disc" --seconds 8 >/dev/null
start_x 1024x768
start_pulse
record "$work/rec.raw" --latency-msec=10
clock=$("$find_audio" --clock "$work/rec.raw") || fail "the recording's start cannot be told"
start_player TONVIK_REAL_DRIVES=0 TONVIK_VIRTUAL_DRIVES="$work/disc/demo.cue" XDG_CONFIG_HOME="$work/config" \
    SDL_AUDIODRIVER=pulseaudio TONVIK_WAVE_DEVICE=sdl TONVIK_TEST_AUTOPLAY=1 QT_QPA_PLATFORM=xcb \
    TONVIK_TEST_TIME_LOG=1 LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
wait_for_main_window

wait_for_sound 60 4 "$work/rec.raw" "$work/disc/demo.bin"
# The end of the music: the player stops by itself (the Stop key lit).
wait_until 60 stop_lit || fail "the player did not stop at the disc's end"
"$find_audio" --all "$work/rec.raw" "$work/disc/demo.bin" || fail "the disc was not heard whole, to its end"
"$find_audio" --shown "$clock" "$work/rec.raw" "$work/disc/demo.bin" "$work/player.log" ||
    fail "the time shown did not follow the sound"

press_alt_f4
wait_for_player_end || fail "the player ended with status $?"
echo "e2e_sdl: passed"
