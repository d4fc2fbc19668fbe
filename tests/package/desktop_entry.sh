#!/bin/sh
# The desktop entry passes desktop-file-validate and offers the player for
# audio CDs.
# Usage: desktop_entry.sh TONVIK_DESKTOP
set -eu
entry=$1
command -v desktop-file-validate >/dev/null || { echo "desktop-file-validate is missing (package desktop-file-utils)"; exit 77; }
out=$(desktop-file-validate "$entry" 2>&1) || { echo "$out"; exit 1; }
# desktop-file-validate reports hints and warnings without failing.
[ -z "$out" ] || { echo "$out"; exit 1; }
grep -qx 'MimeType=x-content/audio-cdda;' "$entry" || { echo "no audio-CD content type in $entry"; exit 1; }
grep -qx 'Exec=tonvik' "$entry" || { echo "the entry does not start tonvik"; exit 1; }
echo "desktop_entry: passed"
