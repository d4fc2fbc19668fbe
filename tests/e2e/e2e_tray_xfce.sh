#!/bin/sh
# The player under xfce4-panel, whose status tray is both a StatusNotifier
# host (org.kde.StatusNotifierWatcher on the session bus) and an X11 tray, on
# a private X server and session bus. Started after the panel, the player's
# icon is a StatusNotifier item: it is registered with the watcher, the hide
# key hides the window to it, and the item's Activate (what the panel sends
# for a click) brings the window back in its place; while the player is idle
# no bus connection comes or goes, and when the panel quits a hidden window
# comes back. The item alone holds the icon: with the panel's X11 tray taken
# away the hide key still hides the window to the item. Started before the
# panel, the icon docks in the panel's X11 tray once the panel is up, and
# hiding to it and back works the same way.
# Usage: e2e_tray_xfce.sh TONVIK TONVIK_DEMODISC TAKE_SELECTION
set -eu
tonvik=$1 demodisc=$2 take_selection=$3
here=$(dirname "$0")
work=$(mktemp -d)
. "$here/x11_session.sh"
trap 'status=$?; x11_cleanup; rm -rf "$work"; exit $status' EXIT
[ -x "$take_selection" ] || fail "no take_selection at $take_selection"
need Xvfb openbox xfce4-panel xdotool wmctrl xwininfo xprop xdpyinfo dbus-daemon dbus-monitor gdbus
player_env
# Full stacks for the leak check, so that the suppression of a leak in Qt's
# own StatusNotifier check can name where it comes from.
ASAN_OPTIONS="fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export ASAN_OPTIONS

# The panel with its default configuration (kept by xfconfd, which the bus
# starts), in the test's own folders.
start_panel() {
  XDG_CACHE_HOME="$work/cache" NO_AT_BRIDGE=1 xfce4-panel --disable-wm-check >"$work/panel.log" 2>&1 &
  panel_pid=$!
  x11_pids="$x11_pids $panel_pid"
  wait_until 60 host_registered || fail "the panel registered no StatusNotifier host: $(cat "$work/panel.log")"
}

stop_panel() {
  kill "$panel_pid" 2>/dev/null
  wait "$panel_pid" 2>/dev/null || true
  wait_until 30 not host_registered || fail "the panel's StatusNotifier host did not end"
}

watcher_property() {
  timeout 10 gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher "$1" 2>/dev/null
}

host_registered() {
  watcher_property IsStatusNotifierHostRegistered | grep -q true
}

# The player's entry in the watcher's list of items ("bus name/object path").
player_item() {
  for _item in $(watcher_property RegisteredStatusNotifierItems | grep -o "'[^']*'" | tr -d "'"); do
    _pid=$(timeout 10 gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.GetConnectionUnixProcessID "${_item%%/*}" 2>/dev/null |
      sed -n 's/^(uint32 \([0-9]*\),)$/\1/p')
    [ "$_pid" = "$player_pid" ] && echo "$_item" && return 0
  done
  return 1
}

has_player_item() {
  [ -n "$(player_item)" ]
}

# The panel's click on the item.
activate_item() {
  timeout 10 gdbus call --session --dest "${1%%/*}" --object-path "/${1#*/}" \
    --method org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
}

# The windows of class tonvik that the panel holds: the player's X11 icons.
panel_icons() {
  timeout 10 xwininfo -root -tree 2>/dev/null | awk '
    { indent = match($0, /[^ ]/) }
    inside && indent <= panel { inside = 0 }
    /\("xfce4-panel" "Xfce4-panel"\)/ && !inside { inside = 1; panel = indent; next }
    inside && /\("tonvik" "tonvik"\)/ { print $1 }'
}

has_panel_icon() {
  [ -n "$(panel_icons)" ]
}

# The panel's box (a dialog of its plugin process) while it is on the screen.
panel_box() {
  for _w in $(xdotool search --onlyvisible --class '^Wrapper-2\.0$' 2>/dev/null); do
    xprop_of "$_w" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG && echo "$_w" && return 0
  done
  return 1
}

owner_changes() {
  grep -c 'member=NameOwnerChanged' "$work/owners.log" || true
}

# Succeeds once no bus name has come or gone for $1 seconds in a row, within
# $2 seconds. Every bus connection that opens or closes changes an owner.
bus_quiet_for() {
  _end=$(($(date +%s) + $2))
  _seen=$(owner_changes)
  _since=$(date +%s)
  while [ "$(date +%s)" -lt "$_end" ]; do
    sleep 0.5
    _now=$(owner_changes)
    if [ "$_now" != "$_seen" ]; then
      _seen=$_now
      _since=$(date +%s)
    elif [ $(($(date +%s) - _since)) -ge "$1" ]; then
      return 0
    fi
  done
  return 1
}

start_x 1024x768
start_openbox
dbus-monitor --session "type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged'" \
  >"$work/owners.log" 2>&1 &
x11_pids="$x11_pids $!"
# Its own name's loss says it has become a monitor.
wait_until 30 grep -q 'member=NameLost' "$work/owners.log" || fail "dbus-monitor did not start: $(cat "$work/owners.log")"

# The panel first: the icon is an item.
start_panel
start_player
wait_for_main_window
wait_until 30 is_viewable || fail "the window was not shown"
wait_until 30 has_player_item || fail "the player's item is not registered with the watcher: $(cat "$work/player.log")"
item=$(player_item)
has_panel_icon && fail "the icon is in the X11 tray as well as an item"
at_place 340 442 || fail "the window opened at $(geometry "$win"), not at 340 442"

click_window 486 14 # the hide key
wait_until 20 is_hidden || fail "the hide key did not hide the window"
wait_until 20 not_listed "$win" || fail "the hidden window is still in the task list"
activate_item "$item" || fail "the item $item did not take Activate"
wait_until 20 is_viewable || fail "Activate on the item did not bring the window back"
at_place 340 442 || fail "after Activate the window is at $(geometry "$(main_window)")"

# Idle, the player opens and closes no bus connections: the bus goes quiet
# (nothing else on it has anything to do).
bus_quiet_for 8 60 ||
  fail "bus connections keep coming and going while the player is idle: $(tail -n 20 "$work/owners.log")"

# The X11 tray goes away (another client takes its selection and ends) while
# the panel's StatusNotifier host stays: the item is still on the screen, so
# the hide key hides the window to it instead of minimising it. The panel
# says in a box that it lost the X11 tray; the box is closed first.
"$take_selection" _NET_SYSTEM_TRAY_S0 || fail "the X11 tray's selection could not be taken"
wait_until 30 panel_box || fail "the panel showed no box about the X11 tray it lost"
wmctrl -i -c "$(panel_box)"
wait_until 20 not panel_box || fail "the panel's box did not close"
win=$(main_window)
click_window 486 14
wait_until 20 is_hidden || fail "without the X11 tray the hide key did not hide the window to the item"
wait_until 20 not_listed "$win" || fail "without the X11 tray the window was minimised, not hidden to the item"
activate_item "$item" || fail "the item $item did not take Activate"
wait_until 20 is_viewable || fail "Activate on the item did not bring the window back"

# The panel quits while the window is hidden: the window comes back.
click_window 486 14
wait_until 20 is_hidden || fail "the hide key did not hide the window"
stop_panel
wait_until 20 is_viewable || fail "the window stayed hidden without the panel"
at_place 340 442 || fail "the window came back at $(geometry "$(main_window)")"
click_window 532 14 # the close key
wait_for_player_end

# The player first: the panel started later docks the icon in its X11 tray.
start_player
wait_for_main_window
wait_until 30 is_viewable || fail "the window was not shown"
start_panel
wait_until 30 has_panel_icon || fail "the panel started later did not get the icon"
has_player_item && fail "the icon of a player started before the panel is an item"
click_window 486 14
wait_until 20 is_hidden || fail "with the panel's tray the hide key did not hide the window"
xdotool mousemove --window "$(panel_icons | head -n1)" 11 11 click 1
wait_until 20 is_viewable || fail "a click on the icon in the panel did not bring the window back"
click_window 532 14
wait_for_player_end
echo "e2e_tray_xfce: passed"
