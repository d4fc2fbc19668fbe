#!/usr/bin/env bash
# Sets up, builds and starts the player. Without a CD drive it makes the demo
# disc (once) and starts the player with it as a virtual drive.
#
# Run it as yourself: packages are installed through sudo when some are
# missing. Started through sudo, it installs the packages as root and then
# builds and runs the player as the person who asked, so that the player
# reaches that person's desktop and sound server and keeps their settings.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--no-setup" ]; then
  bash scripts/setup-debian.sh
  if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    uid=$(id -u "$SUDO_USER")
    home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
    display=${DISPLAY:-}
    [ -z "$display" ] && [ -S /tmp/.X11-unix/X0 ] && display=:0
    exec sudo -u "$SUDO_USER" env HOME="$home" DISPLAY="$display" WAYLAND_DISPLAY="${WAYLAND_DISPLAY:-}" \
      XAUTHORITY="${XAUTHORITY:-$home/.Xauthority}" XDG_RUNTIME_DIR="/run/user/$uid" \
      ${TONVIK_VIRTUAL_DRIVES:+TONVIK_VIRTUAL_DRIVES="$TONVIK_VIRTUAL_DRIVES"} \
      bash scripts/run.sh --no-setup
  fi
fi

cmake --preset default -G Ninja >/dev/null
cmake --build --preset default -j "$(nproc)" --target tonvik tonvik-demodisc tonvik-drives wnaspi32

bin=build/bin
if ! ls /dev/sr* >/dev/null 2>&1 && [ -z "${TONVIK_VIRTUAL_DRIVES:-}" ]; then
  demo="${XDG_DATA_HOME:-$HOME/.local/share}/tonvik/demo"
  if [ ! -f "$demo/demo.cue" ]; then
    echo "No CD drive found: making the demo disc in $demo"
    "$bin/tonvik-demodisc" "$demo"
  fi
  export TONVIK_VIRTUAL_DRIVES="$demo/demo.cue"
fi

"$bin/tonvik-drives" || true

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No desktop display found: starting the player on a virtual screen (xvfb-run)."
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$bin/tonvik"
fi
exec "$bin/tonvik"
