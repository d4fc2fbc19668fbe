#!/bin/sh
# The whole program playing through PipeWire, the sound server of today's
# default desktops: a private pipewire, wireplumber and pipewire-pulse on a
# private session bus, with a null sink made through PipeWire's PulseAudio
# side and recorded from the sink's monitor. PipeWire runs its graph at
# 48 kHz unless told otherwise and would resample the player's 44.1 kHz: its
# private configuration sets 44.1 kHz. Once through SDL's PipeWire back end
# and once through the player's own PulseAudio stream (talking to
# pipewire-pulse, the default where it answers), the recording must hold one
# unbroken stretch of the disc, byte for byte; through the player's own
# stream, Pause, resume and Stop are heard at once. Then
# PipeWire is killed mid-play: the player must say so in its "Error!" box
# and be stopped (the Stop key lit), and its window must still answer.
# Usage: e2e_pipewire.sh TONVIK TONVIK_DEMODISC FIND_AUDIO
set -eu
tonvik=$1 demodisc=$2 find_audio=$3
here=$(dirname "$0")
work=$(mktemp -d)
. "$here/x11_session.sh"
trap x11_finish EXIT
deadline 220
need Xvfb xdotool xdpyinfo dbus-daemon pipewire wireplumber pipewire-pulse pw-cli pactl parec import convert

# The servers, their sockets, settings and state, and the player's settings
# all live in the work folder.
mkdir -m 700 "$work/run"
mkdir -p "$work/config/pipewire/pipewire.conf.d"
# SDL's PipeWire back end asks for cycles as long as the player's buffer
# (16384 frames, 372 ms); PipeWire grants at most 2048 (46 ms) unless told
# otherwise, too little on a loaded test machine, and 8192 at the most.
cat >"$work/config/pipewire/pipewire.conf.d/tonvik.conf" <<'CONF'
context.properties = {
    default.clock.rate = 44100
    default.clock.max-quantum = 8192
}
CONF
export XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" HOME="$work"
unset PULSE_SERVER PULSE_SINK PIPEWIRE_REMOTE PIPEWIRE_CONFIG_DIR PIPEWIRE_CONFIG_NAME

sink_ready() {
  [ "$(pactl get-default-sink)" = tonvik_test ] &&
    pactl info | grep -q '^Default Sample Specification: .* 44100Hz$'
}
# Starts PipeWire, then its session manager and its PulseAudio side, which
# connect to it, and makes the null sink the default one (the session
# manager keeps the default: it must be up for that).
start_pipewire() {
  pipewire >>"$work/pipewire.log" 2>&1 &
  pipewire=$!
  x11_pids="$x11_pids $pipewire"
  wait_until 30 pw-cli info 0 || fail "pipewire does not answer"
  wireplumber >>"$work/wireplumber.log" 2>&1 &
  wireplumber=$!
  pipewire-pulse >>"$work/pipewire-pulse.log" 2>&1 &
  pipewire_pulse=$!
  x11_pids="$x11_pids $wireplumber $pipewire_pulse"
  wait_until 30 pactl info || fail "pipewire-pulse does not answer"
  pactl load-module module-null-sink sink_name=tonvik_test rate=44100 format=s16le channels=2 >/dev/null ||
    fail "no null sink"
  wait_until 30 pactl set-default-sink tonvik_test || fail "the null sink cannot be made the default"
  wait_until 30 sink_ready || fail "no default sink at 44.1 kHz: $(pactl info)"
}
# The recording of the player's own stream, whose pauses are timed, comes
# in small fragments, so that it follows the sink closely in time. (Asked of
# the whole graph, so short a cycle would starve SDL's long buffer.)
record() {
  parec -d tonvik_test.monitor --format=s16le --rate=44100 --channels=2 --raw ${2:+--latency-msec=$2} >"$1" \
    2>>"$work/parec.log" &
  parec=$!
  x11_pids="$x11_pids $parec"
}
# Ends what is left of a server that was killed, and the recorder.
stop_pipewire() {
  kill "$wireplumber" "$pipewire_pulse" "$parec" 2>/dev/null || true
  wait "$pipewire" "$wireplumber" "$pipewire_pulse" "$parec" 2>/dev/null || true
}

"$demodisc" "$work/disc" --seconds 40 >/dev/null
start_x 1024x768
start_bus

for backend in pipewire pulse; do
  # SDL for PipeWire's own protocol; the default finds pipewire-pulse.
  case $backend in
    pipewire) device=sdl driver=pipewire latency= ;;
    pulse) device= driver=dummy latency=10 ;;
  esac
  start_pipewire
  # A graph cycle of its own (23 ms) for the timed recording: one that
  # changed as the streams come and go would part the sound at the change.
  [ -n "$latency" ] && pw-metadata -n settings 0 clock.force-quantum 1024 >/dev/null
  record "$work/$backend.raw" $latency
  # Under the address sanitizer, leaks of the system libraries are not ours.
  start_player TONVIK_REAL_DRIVES=0 TONVIK_VIRTUAL_DRIVES="$work/disc/demo.cue" SDL_AUDIODRIVER=$driver \
    TONVIK_TEST_AUTOPLAY=1 QT_QPA_PLATFORM=xcb TONVIK_WAVE_DEVICE=$device \
    LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  wait_for_main_window

  # Six seconds of the disc's sound reach the sink, bit for bit.
  wait_for_sound 60 6 "$work/$backend.raw" "$work/disc/demo.bin"
  # The player's own stream pauses at once, three times, and loses nothing.
  transport_events=""
  if [ $backend = pulse ]; then
    clock=$("$find_audio" --clock "$work/$backend.raw") || fail "the recording's start cannot be told"
    pause_three_times "$work/$backend.raw"
    # Stop is silent at once as well; Play then plays the disc again.
    stop=$(click_key_at 31)
    wait_until 10 "$find_audio" --tail silent 300 "$work/$backend.raw" ||
      fail "the sound did not stop after Stop ($backend)"
    "$find_audio" --transport "$clock" "$work/$backend.raw" "$work/disc/demo.bin" $transport_events "stop:$stop" ||
      fail "the sound did not follow Pause, resume and Stop, or is not the disc ($backend)"
    click_window 84 192
    wait_until 60 "$find_audio" --tail sound 500 "$work/$backend.raw" ||
      fail "the sound did not come back after Play ($backend)"
  fi

  # PipeWire dies mid-play.
  kill -KILL "$pipewire"
  wait_until 30 box_shown || fail "no box says that the sound device went away ($backend)"
  stop_pipewire
  if [ $backend = pipewire ]; then
    "$find_audio" --whole 6 "$work/$backend.raw" "$work/disc/demo.bin" ||
      fail "the recording is not one stretch of the disc ($backend)"
  fi
  kill -0 "$player_pid" 2>/dev/null || fail "the player ended ($backend)"
  stop_lit || fail "the Stop key is not lit after PipeWire died ($backend)"
  play_lit && fail "the Play key is still lit after PipeWire died ($backend)"

  # The window still answers: Enter closes the box, Alt+F4 the player.
  box=$(xdotool search --name '^Error!$' | head -n 1)
  timeout 30 xdotool windowfocus --sync "$box" key Return || fail "the box cannot be closed"
  wait_until 10 not box_shown || fail "the box does not close"
  press_alt_f4
  wait_for_player_end || fail "the player ended with status $? ($backend)"
done
echo "e2e_pipewire: passed"
