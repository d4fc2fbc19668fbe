#!/bin/sh
# MPRIS's Volume on a real sound server: a private PulseAudio server with a
# null sink, recorded from its monitor, and playerctl on a private session
# bus. "playerctl volume 0.5" halves every sample that reaches the server's
# monitor, the player reads it back, and the player started again plays at
# the volume it had.
# Usage: e2e_volume.sh TONVIK TONVIK_DEMODISC
set -eu
tonvik=$1 demodisc=$2
here=$(dirname "$0")
work=$(mktemp -d)
. "$here/x11_session.sh"
trap x11_finish EXIT
deadline 200
need Xvfb xdotool xdpyinfo dbus-daemon pulseaudio parec pactl playerctl
python=/usr/bin/python3
[ -x "$python" ] || { echo "python3 is missing"; exit 77; }

mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run" HOME="$work"
unset PULSE_SERVER PULSE_SINK
"$demodisc" "$work/disc" --seconds 40 >/dev/null
start_x 1024x768
start_bus
start_pulse

start_playing() {
  start_player TONVIK_REAL_DRIVES=0 TONVIK_VIRTUAL_DRIVES="$work/disc/demo.cue" XDG_CONFIG_HOME="$work/config" \
    SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb TONVIK_WAVE_DEVICE=pulse TONVIK_TEST_AUTOPLAY=1 \
    LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  wait_for_main_window
  wait_until 30 playerctl -p tonvik status || fail "the player is not on the bus"
}

# Waits until the recording $1 holds two seconds of the disc at volume $2.
heard_at() {
  wait_until 60 "$python" "$here/at_volume.py" "$1" "$work/disc/demo.bin" "$2" 2 ||
    fail "$1 does not hold the disc at volume $2: $("$python" "$here/at_volume.py" "$1" "$work/disc/demo.bin" "$2" 2 2>&1)"
}

start_playing
record "$work/full.raw"
heard_at "$work/full.raw" 1
kill "$parec"

timeout 30 playerctl -p tonvik volume 0.5 || fail "playerctl cannot set the volume"
[ "$(timeout 30 playerctl -p tonvik volume)" = 0.500000 ] ||
  fail "the player reads back volume $(timeout 30 playerctl -p tonvik volume)"
record "$work/half.raw"
heard_at "$work/half.raw" 0.5
kill "$parec"
press_alt_f4
wait_for_player_end || fail "the player ended with status $?"
grep -qx 'Volume=50' "$work/config/Brask_Soft/Tonvik.conf" || fail "the volume was not kept: $(cat "$work/config/Brask_Soft/Tonvik.conf")"

# Started again, it plays at the volume it had.
start_playing
[ "$(timeout 30 playerctl -p tonvik volume)" = 0.500000 ] || fail "the volume did not come back"
record "$work/again.raw"
heard_at "$work/again.raw" 0.5
press_alt_f4
wait_for_player_end || fail "the player ended with status $?"
echo "e2e_volume: passed"
