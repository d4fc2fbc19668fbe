#!/bin/sh
# What a screen reader finds: the whole program on a private X server with a
# private session bus and accessibility bus (at-spi-bus-launcher, as a
# desktop starts it), read through AT-SPI (pyatspi) with Qt's bridge on. In
# English the transport keys are push buttons with English names and the
# labels check boxes, checked while lit; in Russian the original Russian
# texts; a click through accessibility on Play plays (heard at a private
# PulseAudio server's null sink), and the display then reads as a text; the
# menu's entries read in each language; keys typed with xdotool do what
# their controls do.
# Usage: e2e_a11y.sh TONVIK TONVIK_DEMODISC FIND_AUDIO
set -eu
tonvik=$1 demodisc=$2 find_audio=$3
here=$(dirname "$0")
work=$(mktemp -d)
. "$here/x11_session.sh"
trap x11_finish EXIT
deadline 200
need Xvfb xdotool xdpyinfo dbus-daemon dbus-send pulseaudio parec pactl
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "at-spi-bus-launcher is missing"; exit 77; }
# Debian's Python, which python3-pyatspi extends, also where another comes
# first on PATH.
python=/usr/bin/python3
"$python" -c 'import pyatspi' 2>/dev/null || { echo "pyatspi is missing"; exit 77; }

mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run" HOME="$work"
unset PULSE_SERVER PULSE_SINK
"$demodisc" "$work/disc" --seconds 30 >/dev/null
start_x 1024x768
start_bus
"$launcher" --launch-immediately >"$work/atspi.log" 2>&1 &
x11_pids="$x11_pids $!"
wait_until 30 sh -c 'dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress' ||
  fail "the accessibility bus did not start"
start_pulse

# Starts the player in the language $1 and waits for its window.
start_in() {
  start_player LANG="$1" TONVIK_REAL_DRIVES=0 TONVIK_VIRTUAL_DRIVES="$work/disc/demo.cue" \
    XDG_CONFIG_HOME="$work/config" SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb TONVIK_WAVE_DEVICE=pulse \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 \
    LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  wait_for_main_window
}

# The tree as the screen reader reads it, into $1.
read_tree() {
  timeout 60 "$python" "$here/read_accessible.py" tree tonvik >"$1" 2>>"$work/atspi.log" ||
    fail "the accessibility tree cannot be read: $(tail -n 5 "$work/atspi.log")"
}

# Opens the menu through accessibility (the disc picture's click), reads its
# entries into $1 as the keyboard walks them, and closes it with Escape.
read_menu() {
  timeout 60 "$python" "$here/read_accessible.py" press tonvik "push button" "$menu_name" 2>>"$work/atspi.log" ||
    fail "the menu cannot be opened through accessibility: $(tail -n 5 "$work/atspi.log")"
  wait_until 30 sh -c "[ \$(xdotool search --onlyvisible --pid $player_pid 2>/dev/null | wc -l) -ge 2 ]" ||
    fail "the menu did not open"
  timeout 90 "$python" "$here/read_accessible.py" menu tonvik >"$1" 2>>"$work/atspi.log" ||
    fail "the menu's entries cannot be read: $(tail -n 5 "$work/atspi.log")"
  timeout 30 xdotool key Escape || fail "Escape cannot be typed"
  wait_until 30 sh -c "[ \$(xdotool search --onlyvisible --pid $player_pid 2>/dev/null | wc -l) -le 1 ]" ||
    fail "the menu did not close"
}

# Fails unless the tree $1 holds each following line.
holds() {
  _tree=$1; shift
  for _line in "$@"; do
    grep -qxF "$_line" "$_tree" || fail "the tree lacks \"$_line\"; it reads: $(cat "$_tree")"
  done
}

# Reads the tree until it holds the line $2 (the display changes as the
# sound plays).
wait_for_line() {
  wait_until "$1" sh -c 'timeout 60 "$0" "$1" tree tonvik 2>/dev/null | grep -qxF "$2"' \
    "$python" "$here/read_accessible.py" "$2"
}

menu_name=Menu
start_in en_US.UTF-8
wait_for_line 30 "label|Track 1 of 1" || fail "the display does not read \"Track 1 of 1\""
read_tree "$work/en.txt"
holds "$work/en.txt" "push button|Play" "push button|Stop" "push button|Next track" "push button|Eject" \
  "check box|Continuous play|unchecked" "check box|Time elapsed (disc)|checked" \
  "check box|Time elapsed (track)|unchecked" "label|Disc title" "push button|Previous CD-ROM drive"
# A label switched on reads as checked.
timeout 30 xdotool windowfocus --sync "$(main_window)" key r || fail "R cannot be typed on the window"
wait_for_line 30 "check box|Continuous play|checked" || fail "Repeat switched on does not read as checked"

# The menu, opened through accessibility, reads its entries.
read_menu "$work/en-menu.txt"
holds "$work/en-menu.txt" "menu item|Minimize" "menu item|Always on Top" "menu item|External Mixer" \
  "menu item|Setup" "menu item|Show CD Status"

# A click through accessibility plays, as a click on the key does.
record "$work/played.raw"
timeout 60 "$python" "$here/read_accessible.py" press tonvik "push button" Play 2>>"$work/atspi.log" ||
  fail "Play cannot be pressed through accessibility: $(tail -n 5 "$work/atspi.log")"
wait_for_sound 60 3 "$work/played.raw" "$work/disc/demo.bin"
wait_for_line 30 "label|Track 1 of 1, 0:03 of the disc elapsed" ||
  fail "the display does not read the time heard"

# The keys typed on the window do what their controls do: T the next time
# mode, Space and C pause and play on (pressed again), V stops.
type_key() {
  timeout 30 xdotool windowfocus --sync "$(main_window)" key "$1" || fail "$1 cannot be typed on the window"
}
type_key t
wait_for_line 30 "check box|Time left (disc)|checked" || fail "T did not choose the next time mode"
for key in space c; do
  type_key "$key"
  wait_until 10 "$find_audio" --tail silent 300 "$work/played.raw" || fail "$key did not pause the sound"
  type_key "$key"
  wait_until 10 "$find_audio" --tail sound 300 "$work/played.raw" || fail "$key again did not play on"
done
type_key v
wait_until 10 "$find_audio" --tail silent 300 "$work/played.raw" || fail "V did not stop the sound"
wait_for_line 30 "label|Track 1 of 1" || fail "the display does not read as stopped after V"
press_alt_f4
wait_for_player_end || fail "the player ended with status $?"

# In Russian: the original Russian hints name the keys and labels (as the
# English run left them: Repeat on, D Left).
menu_name=Меню
start_in ru_RU.UTF-8
read_tree "$work/ru.txt"
holds "$work/ru.txt" "push button|Воспроизведение" "push button|Стоп" "push button|Следующий Трек" \
  "check box|Непрерывное Воспроизведение|checked" "check box|Осталось Времени (Диск)|checked" \
  "push button|Предыдущий CD-Rom"
wait_for_line 30 "label|Трек 1 из 1" || fail "the display does not read in Russian"
read_menu "$work/ru-menu.txt"
holds "$work/ru-menu.txt" "menu item|Свернуть" "menu item|Поверх остальных" "menu item|Внешний Миксер" \
  "menu item|Установки"
press_alt_f4
wait_for_player_end || fail "the player ended with status $?"
echo "e2e_a11y: passed"
