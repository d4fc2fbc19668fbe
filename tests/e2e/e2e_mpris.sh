#!/bin/sh
# The desktop's controls against the whole program: the real player on a demo
# disc in a private session bus under a virtual X server, driven by playerctl,
# by the call a desktop sends for a media key (dbus-send) and by a keyboard
# media key (xdotool). After every command it checks the status the desktop
# sees and the lit key on the screen (the symbol of a selected key is lime,
# of the others green), and at the end that every status change reached the
# clients as a signal. Then a second copy and a copy without a session bus:
# each says once that it has no desktop controls and runs as before.
# Usage: e2e_mpris.sh TONVIK TONVIK_DEMODISC
set -eu
tonvik=$1 demodisc=$2
for tool in Xvfb xdpyinfo dbus-run-session playerctl dbus-send dbus-monitor xdotool import; do
    command -v "$tool" >/dev/null || { echo "$tool is missing"; exit 77; }
done

# Everything below runs inside a private bus and X server of its own.
if [ "${E2E_MPRIS_INSIDE:-}" != 1 ]; then
    export E2E_MPRIS_INSIDE=1
    exec timeout 150 dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d)
pids=""
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "e2e_mpris: FAILED: $*"
    echo "--- program's standard error"; cat "$work/stderr" 2>/dev/null || true
    echo "--- X server"; cat "$work/xvfb.log" 2>/dev/null || true
    exit 1
}

# The X server takes the first display that no other server holds, as the
# other whole-program tests' do, never one that a test running beside this
# one chose as well; its runtime folder is the test's own.
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids="$pids $!"
i=0
until [ -s "$work/display" ] && DISPLAY=:$(head -n1 "$work/display") xdpyinfo >/dev/null 2>&1; do
    i=$((i + 1))
    [ $i -le 300 ] || fail "the X server did not start"
    sleep 0.1
done
export DISPLAY=":$(head -n1 "$work/display")"

"$demodisc" "$work/disc" --seconds 20 >/dev/null
# A second track from the disc's 10th second on, for Next and Previous.
printf '  TRACK 02 AUDIO\n    TITLE "Demo 2"\n    INDEX 01 00:10:00\n' >>"$work/disc/demo.cue"
export TONVIK_REAL_DRIVES=0 TONVIK_VIRTUAL_DRIVES="$work/disc/demo.cue" XDG_CONFIG_HOME="$work/config" \
    TONVIK_WAVE_DEVICE=null QT_QPA_PLATFORM=xcb
unset TONVIK_TEST_AUTOPLAY TONVIK_TEST_EXIT_AFTER_MS
# Under the address sanitizer, leaks of the system libraries are not ours.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# Waits up to 40 s for a shell condition.
wait_for() {
    i=0
    while ! eval "$1" >/dev/null 2>&1; do
        i=$((i + 1))
        [ $i -le 400 ] || return 1
        sleep 0.1
    done
}

# The clients that listen: every signal of the player's object, and
# playerctl following the status as a panel does.
dbus-monitor --session "type='signal',path='/org/mpris/MediaPlayer2'" >"$work/monitor" 2>&1 &
pids="$pids $!"
playerctl -p tonvik --follow status >"$work/follow" 2>&1 &
pids="$pids $!"

"$tonvik" 2>"$work/stderr" &
player=$!
pids="$pids $player"
wait_for '[ "$(playerctl -p tonvik status)" = Stopped ]' || fail "the player did not appear on the bus"
wait_for 'xdotool search --onlyvisible --name "^Tonvik"' || fail "no window"
window=$(xdotool search --onlyvisible --name "^Tonvik" | head -1)
eval "$(xdotool getwindowgeometry --shell "$window")"
wx=$X wy=$Y

# The colour of a pixel of the window, as #RRGGBB.
pixel() {
    import -window root -crop "1x1+$((wx + $1))+$((wy + $2))" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -1
}
# A pixel inside the symbol of the Stop and of the Play key.
stop_symbol() { pixel 30 192; }
play_symbol() { pixel 81 192; }
lit() {
    case $1 in
    Play) [ "$(play_symbol)" = "#00FF00" ] && [ "$(stop_symbol)" = "#008000" ] ;;
    Stop) [ "$(stop_symbol)" = "#00FF00" ] && [ "$(play_symbol)" = "#008000" ] ;;
    esac
}
# Gives a command, then waits for the status and the lit key.
step() { # COMMAND... -- STATUS KEY
    while [ "$1" != -- ]; do set -- "$@" "$1"; shift; done
    shift
    status=$1 key=$2
    shift 2
    "$@" || fail "'$*' failed"
    wait_for '[ "$(playerctl -p tonvik status)" = "$status" ]' ||
        fail "after '$*' the status is $(playerctl -p tonvik status), not $status"
    wait_for 'lit "$key"' || fail "after '$*' the $key key is not the lit one (Play $(play_symbol), Stop $(stop_symbol))"
}
send() { # METHOD: what a desktop's media key daemon sends
    dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.tonvik /org/mpris/MediaPlayer2 "$1"
}

wait_for 'lit Stop' || fail "Stop is not lit at start"
# The disc's table is read at the start: its first track is the current one.
wait_for 'playerctl -p tonvik metadata mpris:trackid | grep -q "^'"'"'/org/tonvik/Drive0/Track1'"'"'$"' ||
    fail "no track id of the disc's track: $(playerctl -p tonvik metadata mpris:trackid)"
# The demo disc names itself and its track in CD-Text.
[ "$(playerctl -p tonvik metadata xesam:album)" = "Demo disc" ] || fail "the album is not the disc's title"
[ "$(playerctl -p tonvik metadata xesam:title)" = "Demo 1" ] || fail "the title is not the track's"
[ "$(playerctl -p tonvik metadata xesam:artist)" = "Tonvik" ] || fail "the artist is not the disc's performer"

step playerctl -p tonvik play -- Playing Play
# The output starts once enough is buffered; the position counts from there.
wait_for '[ "$(playerctl -p tonvik position | cut -d. -f1)" -ge 1 ]' || fail "the position does not move"
# A place in the track: the playing goes on from there.
playerctl -p tonvik position 6 || fail "playerctl cannot set the position"
wait_for '[ "$(playerctl -p tonvik position | cut -d. -f1)" -ge 7 ]' ||
    fail "the playing did not go on from 6 s: $(playerctl -p tonvik position)"
# Next and Previous as the keys: the next track, then (less than 3 s of it
# heard) the one before, each named in the metadata.
track_is() {
    [ "$(playerctl -p tonvik metadata mpris:trackid)" = "'/org/tonvik/Drive0/Track$1'" ] &&
        [ "$(playerctl -p tonvik metadata xesam:title)" = "Demo $1" ]
}
playerctl -p tonvik next || fail "playerctl cannot go to the next track"
wait_for 'track_is 2' || fail "Next did not reach track 2: $(playerctl -p tonvik metadata)"
playerctl -p tonvik previous || fail "playerctl cannot go to the previous track"
wait_for 'track_is 1' || fail "Previous did not go back to track 1: $(playerctl -p tonvik metadata)"
step playerctl -p tonvik pause -- Paused Play
step playerctl -p tonvik play-pause -- Playing Play
step playerctl -p tonvik play-pause -- Paused Play
step playerctl -p tonvik play -- Playing Play
step playerctl -p tonvik stop -- Stopped Stop
step playerctl -p tonvik pause -- Stopped Stop
step send org.mpris.MediaPlayer2.Player.PlayPause -- Playing Play
step send org.mpris.MediaPlayer2.Player.Stop -- Stopped Stop
# The keyboard's media keys while the window has the focus.
xdotool windowfocus --sync "$window"
step xdotool key XF86AudioPlay -- Playing Play
step xdotool key XF86AudioStop -- Stopped Stop

# Every change reached the clients as a signal, in order.
changes="Stopped Playing Paused Playing Paused Playing Stopped Playing Stopped Playing Stopped"
wait_for '[ "$(tr "\n" " " <"$work/follow")" = "$changes " ]' ||
    fail "playerctl --follow saw: $(tr '\n' ' ' <"$work/follow")"
wait_for '[ "$(grep -c "string \"PlaybackStatus\"" "$work/monitor")" -eq 10 ]' ||
    fail "$(grep -c 'string "PlaybackStatus"' "$work/monitor") PlaybackStatus changes on the bus, not 10"
# The output's start after buffering restarts the clients' clocks.
grep -q 'member=Seeked' "$work/monitor" || fail "no Seeked signal when the output started"

# A second copy finds the name taken, says so once and runs as before.
TONVIK_TEST_EXIT_AFTER_MS=1500 timeout 60 "$tonvik" 2>"$work/second" || fail "the second copy failed"
[ "$(grep -c '^tonvik: ' "$work/second")" -eq 1 ] && grep -q '^tonvik: .*taken' "$work/second" ||
    { cat "$work/second"; fail "the second copy did not say once that the name is taken"; }
# So does a copy without a session bus.
DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" TONVIK_TEST_EXIT_AFTER_MS=1500 timeout 60 "$tonvik" \
    2>"$work/nobus" || fail "the copy without a bus failed"
[ "$(grep -c '^tonvik: ' "$work/nobus")" -eq 1 ] && grep -q '^tonvik: .*no session bus' "$work/nobus" ||
    { cat "$work/nobus"; fail "the copy without a bus did not say once that there is none"; }
[ "$(playerctl -p tonvik status)" = Stopped ] || fail "the first copy lost its name"

# Quit is the menu's Exit: the program ends and stores the selection.
rm -f "$work/config/Brask_Soft/Tonvik.conf"
send org.mpris.MediaPlayer2.Quit
wait "$player" || fail "the player ended with an error after Quit"
grep -q '^DefaultSCSIId=0' "$work/config/Brask_Soft/Tonvik.conf" || fail "Quit did not store the selection"
! grep -q '^tonvik: ' "$work/stderr" || fail "the player complained"
echo "e2e_mpris: passed"
