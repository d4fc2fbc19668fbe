#!/bin/sh
# The AppStream metainfo file passes appstreamcli's check (offline) and says
# in English and Russian what the desktop entry launches, with the entry's
# categories and a content rating, so that software centres list the player.
# Usage: appstream_metainfo.sh METAINFO DESKTOP_ENTRY
set -eu
metainfo=$1 entry=$2
command -v appstreamcli >/dev/null || { echo "appstreamcli is missing (package appstream)"; exit 77; }
appstreamcli validate --no-net "$metainfo" || exit 1
fail() { echo "FAILED: $*" >&2; exit 1; }
for element in '<name>' '<name xml:lang="ru">' '<summary>' '<summary xml:lang="ru">' '<p>' '<p xml:lang="ru">' \
  '<launchable type="desktop-id">tonvik.desktop</launchable>' '<content_rating type="oars-1.1"'; do
  grep -qF "$element" "$metainfo" || fail "$metainfo lacks $element"
done
[ "$(basename "$entry")" = tonvik.desktop ] || fail "the entry is not tonvik.desktop"
# The categories are the desktop entry's.
categories=$(sed -n 's/^Categories=//p' "$entry" | tr ';' '\n' | grep . | sort)
listed=$(sed -n 's|.*<category>\(.*\)</category>.*|\1|p' "$metainfo" | sort)
[ "$categories" = "$listed" ] || fail "the categories differ: entry $categories, metainfo $listed"
echo "appstream_metainfo: passed"
