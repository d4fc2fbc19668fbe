#!/bin/sh
# The whole program playing through a real PulseAudio server of its own: a
# private server with a null sink, recorded from the sink's monitor with
# parec. The recording must hold one unbroken stretch of the disc, byte for
# byte. Then the server is killed mid-play: the player must say so in its
# "Error!" box and be stopped (the Stop key lit), not frozen; with a new
# server, Play plays again; Alt+F4 then ends it normally.
# Usage: e2e_pulse.sh TONVIK TONVIK_DEMODISC FIND_AUDIO
set -eu

if [ "${1:-}" != --inside ]; then
    for tool in xvfb-run pulseaudio parec pactl xdotool import convert; do
        command -v "$tool" >/dev/null || { echo "$tool is missing"; exit 77; }
    done
    exec xvfb-run -a -s "-screen 0 1024x768x24" sh "$0" --inside "$@"
fi
shift
tonvik=$1 demodisc=$2 find_audio=$3

work=$(mktemp -d)
pulse='' parec='' player=''
cleanup() {
    for pid in $player $parec $pulse; do kill -KILL "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "e2e_pulse: $*"
    for log in pulse.log player.log; do [ -f "$work/$log" ] && { echo "--- $log"; tail -n 20 "$work/$log"; }; done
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

# The server, its socket and the player's settings all live in the work folder.
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run" HOME="$work" XDG_CONFIG_HOME="$work/config"
unset PULSE_SERVER PULSE_SINK
start_pulse() {
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=stderr \
        --load="module-null-sink sink_name=tonvik_test rate=44100 format=s16le channels=2" \
        --load=module-native-protocol-unix 2>>"$work/pulse.log" &
    pulse=$!
    until_true 300 pactl info || fail "the PulseAudio server did not start"
}
record() {
    parec -d tonvik_test.monitor --format=s16le --rate=44100 --channels=2 --raw >"$1" 2>>"$work/pulse.log" &
    parec=$!
}
# The colour of the player's pixel X, Y (window coordinates), as #RRGGBB.
pixel() {
    timeout 30 import -window "$window" "$work/shot.png"
    convert "$work/shot.png" -format "%[hex:u.p{$1,$2}]" info: | cut -c1-6
}

"$demodisc" "$work/disc" --seconds 40 >/dev/null
start_pulse
record "$work/first.raw"

export TONVIK_REAL_DRIVES=0 TONVIK_VIRTUAL_DRIVES="$work/disc/demo.cue" SDL_AUDIODRIVER=pulseaudio \
    TONVIK_TEST_AUTOPLAY=1 QT_QPA_PLATFORM=xcb
unset TONVIK_WAVE_DEVICE TONVIK_TEST_EXIT_AFTER_MS
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
"$tonvik" >"$work/player.log" 2>&1 &
player=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tonvik \(Brask Software\)$' | head -n 1) ||
    fail "the player's window did not appear"

# Six seconds of the disc's sound reach the sink.
until_true 600 "$find_audio" --whole 6 "$work/first.raw" "$work/disc/demo.bin" ||
    fail "the recording does not grow into 6 s of the disc: $("$find_audio" --whole 6 "$work/first.raw" "$work/disc/demo.bin" 2>&1)"

# The server dies mid-play.
kill -KILL "$pulse"
wait "$pulse" 2>/dev/null || true
wait "$parec" 2>/dev/null || true
pulse='' parec=''
"$find_audio" --whole 6 "$work/first.raw" "$work/disc/demo.bin" || fail "the recording is not one stretch of the disc"

box=$(timeout 30 xdotool search --sync --onlyvisible --name '^Error!$' | head -n 1) || fail "no box says that the sound device went away"
kill -0 "$player" 2>/dev/null || fail "the player ended"
# Stopped: the Stop key's square is lit (lime), the Play key's triangle is not.
# The keys stand at (3, 152) in the main panel, which starts at (1, 26).
[ "$(pixel 31 192)" = 00FF00 ] || fail "the Stop key is not lit after the server died"
[ "$(pixel 80 192)" != 00FF00 ] || fail "the Play key is still lit after the server died"
# Escape closes the box; its release then goes to the player's window, where
# it means nothing (a released Enter would light a key).
timeout 30 xdotool windowfocus --sync "$box" key Escape || fail "the box cannot be closed"
until_true 100 sh -c "! xdotool search --onlyvisible --name '^Error!\$'" || fail "the box does not close"

# A new server: Play opens the device there and the sound comes back.
start_pulse
record "$work/second.raw"
timeout 30 xdotool mousemove --window "$window" 84 192 click 1
until_true 600 "$find_audio" --whole 3 "$work/second.raw" "$work/disc/demo.bin" ||
    fail "Play after the new server started plays nothing there"
colour=$(pixel 80 192)
[ "$colour" = 00FF00 ] || fail "the Play key is not lit after Play ($colour)"

# The window still answers: Alt+F4 closes it and the program ends normally.
timeout 30 xdotool key --window "$window" alt+F4
until_true 300 sh -c "! kill -0 $player" || fail "the player does not end after Alt+F4"
wait "$player" || fail "the player ended with status $?"
player=''
grep -q '^DefaultSCSIId=0' "$work/config/Brask_Soft/Tonvik.conf" || fail "the settings were not saved"
echo "e2e_pulse: passed"
