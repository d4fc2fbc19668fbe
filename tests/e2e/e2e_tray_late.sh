#!/bin/sh
# The tray's beginnings, under openbox on a private X server. Without a drive
# the program shows its box and ends with no icon in the tray and nothing
# saved. Started before any tray, the window has a task bar button and the
# hide key minimises it; a tray started later gets the icon, and from then on
# the hide key hides the window to the tray, whose icon brings it back.
# Usage: e2e_tray_late.sh TONVIK TONVIK_DEMODISC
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

# No drive: the box, no icon, nothing saved.
start_trayer
start_player TONVIK_VIRTUAL_DRIVES=
wait_until 60 box_shown || fail "no box about the missing drive"
box=$(xdotool search --name '^Error!$' | head -n1)
has_tray_icon && fail "an icon is in the tray while the box is open"
xdotool windowactivate --sync "$box" key Return
wait_for_player_end
has_tray_icon && fail "an icon stayed in the tray"
[ -e "$work/config/Brask_Soft/Tonvik.conf" ] && fail "settings were written without a drive"
stop_trayer

# Started before the tray: the hide key minimises.
start_player
wait_for_main_window
wait_until 30 is_viewable || fail "the window was not shown"
off_taskbar "$win" && fail "without a tray the window must keep its task bar button"
click_window 486 14
wait_until 20 iconic || fail "without a tray the hide key did not minimise the window"
listed "$win" || fail "the minimised window left the task list"

# The tray starts: the icon appears in it.
start_trayer
wait_until 30 has_tray_icon || fail "the tray started later got no icon"
# As a task bar does; openbox may let the first request after the panel
# appeared go, so it is repeated until the window is back.
wait_until 20 activate "$win" || fail "the minimised window did not come back"

# Now the hide key hides the window to the tray and its icon brings it back.
click_window 486 14
wait_until 20 is_hidden || fail "with the tray the hide key did not hide the window"
wait_until 20 not_listed "$win" || fail "the hidden window is still in the task list"
xdotool mousemove --window "$(tray_icons | head -n1)" 11 11 click 1
wait_until 20 is_viewable || fail "a click on the icon did not bring the window back"
off_taskbar "$(main_window)" || fail "with a tray the window must stay off the task bar"

click_window 532 14
wait_for_player_end
echo "e2e_tray_late: passed"
