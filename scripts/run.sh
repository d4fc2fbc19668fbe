#!/usr/bin/env bash
# Sets up, builds and starts the player. Without a CD drive it makes the demo
# disc (once) and starts the player with it as a virtual drive.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh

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
