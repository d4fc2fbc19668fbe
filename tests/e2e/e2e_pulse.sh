#!/bin/sh
# The whole program playing through a real PulseAudio server of its own: a
# private server with a null sink, recorded from the sink's monitor with
# parec. The player finds the server by itself and plays a stream of its own
# there (SDL is left with its silent driver), named as mixers expect. The
# recording must hold one unbroken stretch of the disc, byte for byte. Then
# the server is killed mid-play: the player must say so in its
# "Error!" box and be stopped (the Stop key lit), not frozen; with a new
# server, Play plays again, and its time digits change as each second is
# heard; three pauses and Stop are heard at once and lose nothing; Alt+F4
# then ends it normally.
# Usage: e2e_pulse.sh TONVIK TONVIK_DEMODISC FIND_AUDIO
set -eu
tonvik=$1 demodisc=$2 find_audio=$3
here=$(dirname "$0")
work=$(mktemp -d)
. "$here/x11_session.sh"
trap x11_finish EXIT
deadline 220
need Xvfb xdotool xdpyinfo dbus-daemon pulseaudio parec pactl import convert

# The server, its socket and the player's settings all live in the work folder.
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run" HOME="$work"
unset PULSE_SERVER PULSE_SINK
"$demodisc" "$work/disc" --seconds 40 >/dev/null
start_x 1024x768
start_pulse
# Small fragments, so that the recording follows the sink closely in time.
record "$work/first.raw" --latency-msec=10
# Under the address sanitizer, leaks of the system libraries are not ours.
start_player TONVIK_REAL_DRIVES=0 TONVIK_VIRTUAL_DRIVES="$work/disc/demo.cue" XDG_CONFIG_HOME="$work/config" \
    SDL_AUDIODRIVER=dummy TONVIK_TEST_AUTOPLAY=1 QT_QPA_PLATFORM=xcb TONVIK_WAVE_DEVICE= TONVIK_TEST_TIME_LOG=1 \
    LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
wait_for_main_window

# Six seconds of the disc's sound reach the sink.
wait_for_sound 60 6 "$work/first.raw" "$work/disc/demo.bin"
streams=$(pactl list sink-inputs)
for property in 'application.name = "Tonvik"' 'application.icon_name = "tonvik"' 'media.role = "music"'; do
    echo "$streams" | grep -qF "$property" || fail "the player's stream lacks $property: $streams"
done

# The server dies mid-play.
kill -KILL "$pulse"
wait "$pulse" "$parec" 2>/dev/null || true
"$find_audio" --whole 6 "$work/first.raw" "$work/disc/demo.bin" || fail "the recording is not one stretch of the disc"

wait_until 30 box_shown || fail "no box says that the sound device went away"
kill -0 "$player_pid" 2>/dev/null || fail "the player ended"
stop_lit || fail "the Stop key is not lit after the server died"
play_lit && fail "the Play key is still lit after the server died"
close_box

# A new server: Play opens the device there and the sound comes back.
start_pulse
# A recorder that takes the sound as it is played (10 ms at a time): its
# recording tells when each sound was heard to a few milliseconds.
record "$work/second.raw" --latency-msec=10
shown_before=$(wc -l <"$work/player.log")
click_window 84 192
wait_for_sound 60 5 "$work/second.raw" "$work/disc/demo.bin"
play_lit || fail "the Play key is not lit after Play"

# Three pauses and a stop, timed against the recording: silent within 100 ms
# of Pause and of Stop, heard again within 250 ms of the resume, and the
# sound with its silences taken out is the disc, byte for byte.
clock=$("$find_audio" --clock "$work/second.raw") || fail "the recording's start cannot be told"
pause_three_times "$work/second.raw"
stop=$(click_key_at 31)
wait_until 10 "$find_audio" --tail silent 300 "$work/second.raw" || fail "the sound did not stop after Stop"
"$find_audio" --transport "$clock" "$work/second.raw" "$work/disc/demo.bin" $transport_events "stop:$stop" ||
    fail "the sound did not follow Pause, resume and Stop"
stop_lit || fail "the Stop key is not lit after Stop"
# The time digits against the sound before the first pause: each second is
# shown within 100 ms of being heard.
tail -n +$((shown_before + 1)) "$work/player.log" >"$work/shown.txt"
"$find_audio" --shown "$clock" "$work/second.raw" "$work/disc/demo.bin" "$work/shown.txt" ||
    fail "the time shown did not follow the sound"

# The window still answers: Alt+F4 closes it and the program ends normally.
press_alt_f4
wait_for_player_end || fail "the player ended with status $?"
grep -q '^DefaultSCSIId=0' "$work/config/Brask_Soft/Tonvik.conf" || fail "the settings were not saved"
echo "e2e_pulse: passed"
