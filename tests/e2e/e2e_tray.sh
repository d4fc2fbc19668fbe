#!/bin/sh
# The player under a real window manager and tray (openbox and trayer on a
# private X server): its icon sits in the tray and the window has no task bar
# button; a window the window manager moved stays where it was put through
# both view switches; the hide button hides the window to the tray and off
# the task list, and a click or a double click on the icon brings it back in
# its place; a tray that goes away brings a hidden window back.
# Usage: e2e_tray.sh TONVIK TONVIK_DEMODISC
set -eu
tonvik=$1 demodisc=$2
here=$(dirname "$0")
work=$(mktemp -d)
. "$here/x11_session.sh"
trap x11_finish EXIT
deadline 105
need Xvfb openbox trayer xdotool wmctrl xwininfo xprop xdpyinfo dbus-daemon
player_env

start_x 1024x768
start_openbox
start_trayer
start_player
wait_for_main_window
wait_until 30 is_viewable || fail "the window was not shown"
wait_until 30 has_tray_icon || fail "no icon in the tray"
[ "$(tray_icons | wc -l)" -eq 1 ] || fail "more than one icon in the tray"
off_taskbar "$win" || fail "with a tray the window must stay off the task bar: $(xprop_of "$win" _NET_WM_WINDOW_TYPE)"
at_place 340 442 || fail "the window opened at $(geometry "$win"), not at 340 442"

# Moved by the window manager, not by the program's own caption drag.
xdotool windowmove "$win" 150 150
wait_until 20 at_place 150 150 || fail "the window manager did not move the window"
click_window 509 14 # the compact-view key
wait_until 20 has_height 113 || fail "the compact view did not come"
at_place 150 150 || fail "the compact view moved the window to $(geometry "$(main_window)")"
click_window 509 14 # the full-view key in the same place
wait_until 20 has_height 212 || fail "the full view did not come"
at_place 150 150 || fail "the full view moved the window to $(geometry "$(main_window)")"

# Hidden to the tray, brought back by a click and by a double click.
for how in click double-click; do
  win=$(main_window)
  click_window 486 14 # the hide key
  wait_until 20 is_hidden || fail "the hide key did not hide the window"
  wait_until 20 not_listed "$win" || fail "the hidden window is still in the task list"
  icon=$(tray_icons | head -n1)
  [ -n "$icon" ] || fail "the icon left the tray"
  if [ "$how" = click ]; then
    xdotool mousemove --window "$icon" 11 11 click 1
  else
    xdotool mousemove --window "$icon" 11 11 click --repeat 2 --delay 120 1
  fi
  wait_until 20 is_viewable || fail "a $how on the icon did not bring the window back"
  at_place 150 150 || fail "after a $how on the icon the window is at $(geometry "$(main_window)")"
  wait_until 20 listed "$(main_window)" || fail "the shown window is not in the task list"
done

# The tray goes away while the window is hidden to it: the window comes back.
click_window 486 14
wait_until 20 is_hidden || fail "the hide key did not hide the window"
stop_trayer
wait_until 20 is_viewable || fail "the window stayed hidden without a tray"
at_place 150 150 || fail "the window came back at $(geometry "$(main_window)")"

# The close key ends the program, which stores the selection.
click_window 532 14
wait_for_player_end
grep -q '^DefaultSCSIId=0' "$work/config/Brask_Soft/Tonvik.conf" || fail "the selection was not stored"
echo "e2e_tray: passed"
