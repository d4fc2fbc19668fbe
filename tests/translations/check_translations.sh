#!/usr/bin/env bash
# Every text that the code marks for translation has a finished translation
# in each translations/*.ts, and each file holds only texts the code marks:
# lupdate brings a copy of the file up to date with the sources, lrelease
# builds it, and the test names each text that is missing, unfinished or no
# longer marked.
# Usage: check_translations.sh LUPDATE LRELEASE SOURCE_ROOT
set -euo pipefail
lupdate=$1 lrelease=$2 root=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The texts of a .ts file, one line each: unfinished ones after a "?".
texts() {
  python3 - "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
for context in ET.parse(sys.argv[1]).getroot().iter('context'):
    name = context.findtext('name')
    for message in context.iter('message'):
        translation = message.find('translation')
        done = translation is not None and translation.get('type') is None and (translation.text or '')
        print(('' if done else '?') + name + ': ' + repr(message.findtext('source')))
PY
}

status=0
for ts in "$root"/translations/*.ts; do
  copy=$work/${ts##*/}
  cp "$ts" "$copy"
  if ! "$lupdate" -I "$root" "$root/app" "$root/controls" "$root/engine" "$root/platform" "$root/tools" \
      -extensions cpp,h -locations none -no-obsolete -ts "$copy" >"$work/lupdate.log" 2>&1; then
    cat "$work/lupdate.log" >&2
    echo "FAILED: lupdate could not read the sources into ${ts##*/}" >&2
    exit 1
  fi
  if ! "$lrelease" "$copy" -qm "$work/built.qm" >"$work/lrelease.log" 2>&1; then
    cat "$work/lrelease.log" >&2
    echo "FAILED: lrelease could not build ${ts##*/}" >&2
    exit 1
  fi
  texts "$ts" | sed 's/^?//' | sort >"$work/before"
  texts "$copy" >"$work/after"
  # lupdate adds a text the file lacks as unfinished, and drops one that the
  # code no longer marks.
  unfinished=$(grep '^?' "$work/after" || true)
  stale=$(sed 's/^?//' "$work/after" | sort | comm -23 "$work/before" - || true)
  if [ -n "$unfinished" ]; then
    echo "FAILED: ${ts##*/} lacks a finished translation of:" >&2
    echo "$unfinished" | sed 's/^?/  /' >&2
    status=1
  fi
  if [ -n "$stale" ]; then
    echo "FAILED: ${ts##*/} translates texts that the code no longer marks:" >&2
    echo "$stale" | sed 's/^/  /' >&2
    status=1
  fi
  [ "$status" -eq 0 ] && echo "${ts##*/}: $(wc -l <"$work/after") texts, all translated ($(tail -n 1 "$work/lrelease.log" | sed 's/^ *//'))"
done
exit "$status"
