#!/bin/sh
# The end of the program in the address sanitizer build, with Qt's D-Bus
# thread made to lose its race against the end (which a loaded machine makes
# it lose now and then): the preloaded PRELOAD holds the thread's exit until
# Qt has dropped its thread-storage key. The player, started without a
# session bus and with one, must still end with status 0 and no leak report.
# Usage: e2e_exit_race.sh TONVIK TONVIK_DEMODISC PRELOAD
set -eu
tonvik=$1 demodisc=$2 preload=$3
here=$(dirname "$0")
work=$(mktemp -d)
. "$here/x11_session.sh"
trap x11_finish EXIT
deadline 105
need Xvfb xdpyinfo dbus-daemon ldd
player_env
asan=$(ldd "$tonvik" | awk '/libasan/ { print $3 }')
[ -n "$asan" ] || fail "$tonvik is not built with the address sanitizer"

start_x 1024x768
for bus in "unix:path=$work/no-bus" "$DBUS_SESSION_BUS_ADDRESS"; do
  : >"$work/player.log"
  start_player LD_PRELOAD="$asan:$preload" DBUS_SESSION_BUS_ADDRESS="$bus" TONVIK_TEST_EXIT_AFTER_MS=1000
  wait_for_player_end || fail "the player ended with status $? (bus $bus)"
  grep -q "^late_bus_thread_exit: " "$work/player.log" || fail "the D-Bus thread was not made to end late (bus $bus)"
  grep -q LeakSanitizer "$work/player.log" && fail "the player reported a leak (bus $bus)"
done
echo "e2e_exit_race: passed"
