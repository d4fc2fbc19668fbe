#!/bin/sh
# A message box closed from the keyboard, under a real X server and window
# manager: Play with a sound output that cannot be opened shows the "Error!"
# box over the player while its Play key has the focus. Enter closes the box
# on its key-down; the key is released once the box has gone and the
# player's window has the focus again, as a person's finger does, so the
# key-up reaches the Play key, which did not see the key-down. Space closes
# the box on its key-up, which the box takes. Either way the player stays
# stopped, with the Stop key lit and the Play key not.
# Usage: e2e_box_keys.sh TONVIK TONVIK_DEMODISC
set -eu
tonvik=$1 demodisc=$2
here=$(dirname "$0")
work=$(mktemp -d)
. "$here/x11_session.sh"
trap x11_finish EXIT
deadline 105
need Xvfb openbox xdotool xwininfo xdpyinfo dbus-daemon import convert
player_env

window_focused() {
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(main_window)" ]
}

start_x 1024x768
start_openbox
start_player TONVIK_WAVE_DEVICE=nowhere
wait_for_main_window
wait_until 30 is_viewable || fail "the window was not shown"
wait_until 30 stop_lit || fail "the Stop key is not lit at start"

for key in Return space; do
  click_window 84 192 # Play
  wait_until 30 box_shown || fail "Play without a sound output showed no box"
  box=$(xdotool search --name '^Error!$' | head -n1)
  if [ "$key" = Return ]; then
    timeout 30 xdotool windowfocus --sync "$box" keydown Return || fail "Enter cannot be pressed on the box"
    wait_until 10 not box_shown || fail "Enter did not close the box"
    wait_until 10 window_focused || fail "the player's window did not get the focus back"
    timeout 30 xdotool keyup Return
  else
    timeout 30 xdotool windowfocus --sync "$box" key space || fail "Space cannot be pressed on the box"
    wait_until 10 not box_shown || fail "Space did not close the box"
  fi
  # The window takes its events in order: once it has shown the compact view
  # and the full one again, it has also taken the key-up.
  click_window 509 14
  wait_until 20 has_height 113 || fail "after $key the compact view did not come: $(geometry "$(main_window)")"
  click_window 509 14
  wait_until 20 has_height 212 || fail "after $key the full view did not come: $(geometry "$(main_window)")"
  play_lit && fail "closing the box with $key lit the Play key"
  stop_lit || fail "closing the box with $key put out the Stop key"
done

click_window 532 14 # the close key
wait_for_player_end
echo "e2e_box_keys: passed"
