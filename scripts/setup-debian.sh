#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tonvik need.
# Runs as root (or through sudo); installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl1-mesa-dev libxcb1-dev
  libsdl2-dev libpulse-dev libdiscid-dev
  fonts-liberation
  xvfb xauth x11-utils imagemagick
  cd-paranoia bc sox
  dbus-daemon dbus-bin playerctl
  pulseaudio pulseaudio-utils
  pipewire wireplumber pipewire-pulse
  openbox trayer xdotool wmctrl
  xfce4-panel xfconf libglib2.0-bin
  desktop-file-utils file python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || {
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them as root (or install sudo), then run this again." >&2
    exit 1
  }
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
