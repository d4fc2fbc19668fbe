#!/bin/sh
# The window menu under a real X server and window manager: a player whose
# settings keep it above the others asks openbox for that at start; the
# menu's first entry minimises the window the window manager's way (it turns
# iconic), and the window comes back from the task list still above the
# others; the tick is kept in the settings at close.
# Usage: e2e_menu.sh TONVIK TONVIK_DEMODISC
set -eu
tonvik=$1 demodisc=$2
here=$(dirname "$0")
work=$(mktemp -d)
. "$here/x11_session.sh"
trap x11_finish EXIT
deadline 105
need Xvfb openbox xdotool xwininfo xprop xdpyinfo dbus-daemon import convert
player_env

above() {
  xprop_of "$(main_window)" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE
}

mkdir -p "$work/config/Brask_Soft"
printf '[Digital]\nDefaultSCSIId=0\nAlwaysOnTop=1\n' >"$work/config/Brask_Soft/Tonvik.conf"

start_x 1024x768
start_openbox
start_player
wait_for_main_window
wait_until 30 is_viewable || fail "the window was not shown"
wait_until 20 above || fail "the window is not kept above the others: $(xprop_of "$(main_window)" _NET_WM_STATE)"

# The disc picture opens the menu; its first entry is "Minimize".
click_window 12 12
menu_shown() {
  [ "$(xdotool search --onlyvisible --pid "$player_pid" 2>/dev/null | wc -l)" -ge 2 ]
}
wait_until 10 menu_shown || fail "a click on the disc picture showed no menu"
timeout 30 xdotool key Down Return || fail "the menu cannot be worked from the keyboard"
wait_until 20 iconic || fail "the menu did not minimise the window"

activate "$(main_window)" || wait_until 20 is_viewable || fail "the window did not come back"
wait_until 20 not iconic || fail "the window stays minimised"
above || fail "the window came back without being kept above: $(xprop_of "$(main_window)" _NET_WM_STATE)"

click_window 532 14 # the close key
wait_for_player_end
grep -q '^AlwaysOnTop=1' "$work/config/Brask_Soft/Tonvik.conf" || fail "the tick was not kept: $(cat "$work/config/Brask_Soft/Tonvik.conf")"
echo "e2e_menu: passed"
