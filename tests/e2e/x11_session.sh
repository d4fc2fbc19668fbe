# Shared by the desktop tests: a private X server with a window manager and a
# tray, the player started on a demo disc, and waits for the state of its
# windows. Every wait polls for its condition with an upper bound, so a
# broken build fails instead of hanging. Source it with $work set to an
# empty folder of the test's own and set x11_finish as the EXIT trap. Every
# program the test starts writes to a *.log file in $work; when the test
# fails, the trap shows them.

# The player speaks the language of its locale; the tests read its English
# texts unless one starts it in another language (start_player LANG=...).
export LANG=C.UTF-8
unset LANGUAGE LC_ALL LC_MESSAGES

x11_pids=""

# Fails the test with a message; the EXIT trap then shows the logs.
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The EXIT trap: ends what the test started; when the test failed (for
# whatever reason, also a command that failed under set -e), shows the
# player's whole output and the last lines of every other log; then removes
# the work folder.
x11_finish() {
  _status=$?
  x11_cleanup
  if [ "$_status" -ne 0 ] && [ "$_status" -ne 77 ]; then
    for _log in "$work"/*.log; do
      [ -s "$_log" ] || continue
      echo "--- ${_log##*/}"
      case ${_log##*/} in
      player.log) cat "$_log" ;;
      *) tail -n 40 "$_log" ;;
      esac
    done >&2
  fi
  # TONVIK_E2E_KEEP=1 keeps a failed test's folder (its recordings) to look at.
  if [ "$_status" -ne 0 ] && [ -n "${TONVIK_E2E_KEEP:-}" ]; then
    echo "kept: $work" >&2
  else
    rm -rf "$work"
  fi
  exit "$_status"
}

# Fails the test, with the logs, once it has run for $1 seconds. Set below
# the time limit that CTest gives the test, which would end it without them.
deadline() {
  (sleep "$1" && kill -ALRM $$) >/dev/null 2>&1 &
  x11_pids="$x11_pids $!"
  trap 'fail "still running after '"$1"' s"' ALRM
}

# Waits up to $1 seconds until the command after it succeeds.
wait_until() {
  _limit=$(($1 * 10)); shift
  _i=0
  until "$@" >/dev/null 2>&1; do
    _i=$((_i + 1))
    [ "$_i" -ge "$_limit" ] && return 1
    sleep 0.1
  done
  return 0
}

# Waits up to $1 seconds until the recording $3 holds $2 seconds of the disc
# image $4, from its first sound to its last as one unbroken stretch, byte
# for byte ($find_audio --whole). A recording that has already left the disc
# (a gap, a repeat, a lost sample) fails at once: more sound cannot mend it.
wait_for_sound() {
  _limit=$(($1 * 10))
  _i=0
  until "$find_audio" --whole "$2" "$3" "$4" >"$work/find_audio.log" 2>&1; do
    [ $? -eq 3 ] && fail "$3 is not one unbroken stretch of the disc"
    _i=$((_i + 1))
    [ "$_i" -ge "$_limit" ] && fail "$3 did not grow into $2 s of the disc's sound"
    sleep 0.1
  done
}

need() {
  for _tool in "$@"; do
    command -v "$_tool" >/dev/null || { echo "$_tool is missing"; exit 77; }
  done
}

# Starts a private X server of the given size (e.g. 1024x768) on a free
# display and exports DISPLAY. Tests that run at once share nothing: the
# server takes the first display no other server holds (-displayfd binds
# each candidate's socket, which only one server can hold), and a test that
# has not chosen a runtime folder of its own gets one in its work folder, so
# that no sound server's or bus's socket of the machine is found there.
start_x() {
  case ${XDG_RUNTIME_DIR:-} in
  "$work"/*) ;;
  *)
    mkdir -p -m 700 "$work/run"
    XDG_RUNTIME_DIR="$work/run"
    export XDG_RUNTIME_DIR
    ;;
  esac
  : >"$work/display"
  # Without -noreset the server resets whenever its last client leaves, and
  # a client that connects just then is refused.
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  x11_pids="$x11_pids $!"
  wait_until 30 grep -q . "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  DISPLAY=:$(head -n1 "$work/display")
  export DISPLAY
  # Looking for a free display, Xvfb says "server already running" of each
  # one it passes over: its log says so, lest that be taken for the failure.
  echo "(Xvfb took display $DISPLAY; a \"server already running\" above is a display in use that it passed over)" \
    >>"$work/xvfb.log"
  wait_until 30 xdpyinfo || fail "the X server at $DISPLAY does not answer: $(cat "$work/xvfb.log")"
}

start_openbox() {
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  x11_pids="$x11_pids $!"
  wait_until 30 wmctrl -m || fail "openbox did not start on $DISPLAY: $(cat "$work/openbox.log")"
}

# Starts trayer as a panel at the top of the screen and waits for its window.
start_trayer() {
  trayer --edge top --SetDockType true --SetPartialStrut true --widthtype request --height 24 \
    >"$work/trayer.log" 2>&1 &
  trayer_pid=$!
  x11_pids="$x11_pids $trayer_pid"
  wait_until 30 tray_panel || fail "trayer did not start: $(cat "$work/trayer.log")"
}

stop_trayer() {
  kill "$trayer_pid" 2>/dev/null
  wait "$trayer_pid" 2>/dev/null || true
  wait_until 30 not tray_panel || fail "trayer did not end"
}

tray_panel() {
  timeout 10 xwininfo -root -tree 2>/dev/null | grep -q '("panel" "trayer")'
}

# The windows of class tonvik that the tray holds: the player's icons.
tray_icons() {
  timeout 10 xwininfo -root -tree 2>/dev/null | awk '
    { indent = match($0, /[^ ]/) }
    inside && indent <= panel { inside = 0 }
    /\("panel" "trayer"\)/ { inside = 1; panel = indent; next }
    inside && /\("tonvik" "tonvik"\)/ { print $1 }'
}

has_tray_icon() {
  [ -n "$(tray_icons)" ]
}

# Starts the player in the background with the given environment additions;
# its process id is in $player_pid. The output of every run goes to
# player.log, each run after a line that names it. The player always talks
# to a session bus of the test's own (started here unless the test has one),
# never to a bus that another test's player also holds.
start_player() {
  start_bus
  echo "=== tonvik $*" >>"$work/player.log"
  env "$@" "$tonvik" >>"$work/player.log" 2>&1 &
  player_pid=$!
}

# The player's main window (the id changes when the window is made anew).
main_window() {
  xdotool search --limit 1 --name '^Tonvik \(Brask Software\)$' 2>/dev/null
}

wait_for_main_window() {
  wait_until 60 sh -c '[ -n "$(xdotool search --name "^Tonvik \\(Brask Software\\)\$" 2>/dev/null)" ]' \
    || fail "the player's window did not appear"
  win=$(main_window)
}

# xwininfo on a window id; an empty id fails at once (xwininfo would wait
# for a click on some window instead).
xwin() {
  [ -n "$1" ] || return 1
  _id=$1; shift
  timeout 10 xwininfo "$@" -id "$_id" 2>/dev/null
}

# xprop on a window id, guarded the same way.
xprop_of() {
  [ -n "$1" ] || return 1
  _id=$1; shift
  timeout 10 xprop -id "$_id" "$@" 2>/dev/null
}

# Whether the window is a utility window, which task bars leave out.
off_taskbar() {
  xprop_of "$1" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_UTILITY
}

map_state() {
  xwin "$1" | sed -n 's/^ *Map State: //p'
}

is_viewable() {
  [ "$(map_state "$(main_window)")" = IsViewable ]
}

is_hidden() {
  _w=$(main_window)
  [ -z "$_w" ] || [ "$(map_state "$_w")" = IsUnMapped ]
}

# "X Y W H" of a window on the screen.
geometry() {
  xwin "$1" | awk '
    /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
    END { print x, y, w, h }'
}

# Whether the window manager lists the window (the task list, _NET_CLIENT_LIST).
listed() {
  wmctrl -l | grep -qi "^$(printf '0x%08x' "$1") "
}

# Clicks the left button at (X, Y) of the player's window.
click_window() {
  xdotool mousemove --window "$(main_window)" "$1" "$2" click 1
}

# The colour of the player's pixel X, Y (window coordinates), as RRGGBB.
pixel() {
  timeout 30 import -window "$(main_window)" "$work/shot.png"
  convert "$work/shot.png" -format "%[hex:u.p{$1,$2}]" info: | cut -c1-6
}

# The transport keys stand at (3, 152) in the main panel, which starts at
# (1, 26): a pixel inside the Stop key's square, one inside the Play key's
# triangle and one in the Pause key's first bar. A lit (selected or pressed)
# key's symbol is lime.
stop_symbol() { pixel 31 192; }
play_symbol() { pixel 80 192; }
pause_symbol() { pixel 131 192; }
stop_lit() { [ "$(stop_symbol)" = 00FF00 ]; }
play_lit() { [ "$(play_symbol)" = 00FF00 ]; }
pause_lit() { [ "$(pause_symbol)" = 00FF00 ]; }

# Presses Alt+F4 on the player's window through the X server, as the
# keyboard does. (Sent to the window itself, the last key-up would find the
# window already closed and fail.)
press_alt_f4() {
  timeout 30 xdotool windowfocus --sync "$(main_window)" key alt+F4 || fail "Alt+F4 cannot be pressed on the window"
}

# Waits for the player to end by itself; fails when it does not.
wait_for_player_end() {
  wait_until 60 sh -c "! kill -0 $player_pid" || fail "the player did not end"
  wait "$player_pid"
}

# Ends what the test started, by process id. Runs from the EXIT trap, where
# a failing kill of a process that already ended must not stop the rest.
x11_cleanup() {
  set +e
  _pids="${player_pid:-} $x11_pids"
  for _pid in $_pids; do
    kill "$_pid" 2>/dev/null
  done
  # What has not ended after ten seconds is ended by force.
  wait_until 10 none_alive $_pids
  for _pid in $(alive $_pids); do
    echo "$(ps -o args= -p "$_pid" 2>/dev/null) ($_pid) did not end when asked: killed" >&2
    kill -KILL "$_pid" 2>/dev/null
  done
  wait 2>/dev/null
}

# The environment of a player run: the demo disc as its only drive, settings
# in the test's folder, silent sound, the X11 platform; a private session bus
# without a StatusNotifier host, so Qt docks the icon in the X11 tray.
player_env() {
  "$demodisc" "$work/disc" --seconds 5 >/dev/null
  TONVIK_REAL_DRIVES=0 TONVIK_VIRTUAL_DRIVES="$work/disc/demo.cue" XDG_CONFIG_HOME="$work/config"
  SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" TONVIK_WAVE_DEVICE=sdl
  export TONVIK_REAL_DRIVES TONVIK_VIRTUAL_DRIVES XDG_CONFIG_HOME SDL_AUDIODRIVER QT_QPA_PLATFORM XDG_RUNTIME_DIR
  export TONVIK_WAVE_DEVICE
  unset TONVIK_TEST_AUTOPLAY TONVIK_TEST_EXIT_AFTER_MS QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS
  # Under the address sanitizer, leaks of the system libraries are not ours.
  LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  export LSAN_OPTIONS
  start_bus
}

# Starts a private session bus, once per test, and exports its address.
start_bus() {
  [ -s "$work/bus" ] && return 0
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" >"$work/bus.log" 2>&1 &
  x11_pids="$x11_pids $!"
  wait_until 30 grep -q . "$work/bus" || fail "the session bus did not start"
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
  export DBUS_SESSION_BUS_ADDRESS
}

at_place() {
  [ "$(geometry "$(main_window)" | cut -d' ' -f1,2)" = "$1 $2" ]
}

has_height() {
  [ "$(geometry "$(main_window)" | cut -d' ' -f4)" = "$1" ]
}

# The process ids among the arguments whose processes still run.
alive() {
  for _pid in "$@"; do
    kill -0 "$_pid" 2>/dev/null && echo "$_pid"
  done
}

none_alive() {
  [ -z "$(alive "$@")" ]
}

# Succeeds when the command after it fails.
not() {
  ! "$@"
}

not_listed() {
  ! listed "$1"
}

box_shown() {
  _box=$(xdotool search --name '^Error!$' 2>/dev/null | head -n1)
  [ -n "$_box" ] && [ "$(map_state "$_box")" = IsViewable ]
}

iconic() {
  xprop_of "$(main_window)" WM_STATE | grep -q 'window state: Iconic'
}

# Asks the window manager to activate the window, as a task bar does, and
# waits a moment for it to be shown.
activate() {
  xdotool windowactivate "$1" 2>/dev/null
  for _j in 1 2 3 4 5 6 7 8 9 10; do
    is_viewable && return 0
    sleep 0.1
  done
  return 1
}

# Starts the player on the drive $1 (an entry of TONVIK_VIRTUAL_DRIVES), its
# sound written to the file $2 by SDL (chosen over a PulseAudio server that
# may run) and its disk driver (which writes silence
# whenever the player gives it nothing), presses Play and waits for the key
# to light.
play_disc() {
  start_player TONVIK_REAL_DRIVES=0 TONVIK_VIRTUAL_DRIVES="$1" XDG_CONFIG_HOME="$work/config" \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$2" TONVIK_TEST_AUTOPLAY=1 QT_QPA_PLATFORM=xcb TONVIK_WAVE_DEVICE=sdl \
    LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  wait_for_main_window
  wait_until 30 play_lit || fail "Play did not light"
}

# A private PulseAudio server with a null sink "tonvik_test" at the disc's
# format, its socket in $XDG_RUNTIME_DIR (set it to a folder of the test's
# own first); its process id is in $pulse. The sink never rewinds: a rewind
# renders anew what the monitor has already passed on, and the recording
# would lose it, though a listener would not.
pulse='' parec=''
start_pulse() {
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=stderr \
    --load="module-null-sink sink_name=tonvik_test rate=44100 format=s16le channels=2 norewinds=1" \
    --load=module-native-protocol-unix 2>>"$work/pulse.log" &
  pulse=$!
  x11_pids="$x11_pids $pulse"
  wait_until 30 pactl info || fail "the PulseAudio server did not start"
}

# Records the sink's monitor into the file $1 as raw 16-bit stereo at
# 44.1 kHz; further arguments go to parec. Its process id is in $parec.
record() {
  _file=$1; shift
  parec -d tonvik_test.monitor --format=s16le --rate=44100 --channels=2 --raw "$@" >"$_file" 2>>"$work/pulse.log" &
  parec=$!
  x11_pids="$x11_pids $parec"
}

# Closes the "Error!" box with Escape (whose release then means nothing to the
# player's window) and waits until it has gone.
close_box() {
  _box=$(xdotool search --name '^Error!$' | head -n 1)
  timeout 30 xdotool windowfocus --sync "$_box" key Escape || fail "the box cannot be closed"
  wait_until 10 not box_shown || fail "the box does not close"
}

# Closes the player's window with Alt+F4 and waits for the program to end
# normally.
close_player() {
  press_alt_f4
  wait_for_player_end || fail "the player ended with status $?"
}

# Clicks the transport key whose centre is at X (window coordinates, the
# row at 192) and prints the wall time of the click in ns: the pointer is
# moved there first, so that only the click follows the time taken.
click_key_at() {
  xdotool mousemove --window "$(main_window)" "$1" 192 >/dev/null 2>&1 || fail "the pointer cannot be moved"
  _t=$(date +%s%N)
  xdotool click 1 || fail "the click cannot be sent"
  echo "$_t"
}

# Pauses and resumes the playing player three times, each time waiting for
# the silence, then the sound, to reach the recording $1 of the sink's
# monitor; the clicks' times go to $transport_events for
# "$find_audio --transport".
pause_three_times() {
  transport_events=""
  for _n in 1 2 3; do
    transport_events="$transport_events pause:$(click_key_at 136)"
    wait_until 10 "$find_audio" --tail silent 300 "$1" || fail "the sound did not stop after Pause $_n"
    transport_events="$transport_events resume:$(click_key_at 136)"
    wait_until 10 "$find_audio" --tail sound 500 "$1" || fail "the sound did not come back after Pause $_n"
  done
}
