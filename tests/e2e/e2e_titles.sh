#!/bin/sh
# The titles of discs without CD-Text from a stand-in for MusicBrainz's web
# service and the Cover Art Archive (musicbrainz_server.py, started here on a
# free port, serving replies written here in the services' format), through
# the whole program on a private X server and session bus. The text fields
# are read from screenshots with read_dots, the desktop's view with playerctl,
# and the server logs every request with its time and User-Agent.
#  - A disc whose sheet names its catalogue number, known in two releases:
#    the server is busy once (503, Retry-After: 2), then answers; the release
#    whose barcode is the catalogue number is shown, with its cover (reached
#    through a redirect) as the desktop's art. "Choose Release..." takes the
#    other, which a restart keeps, also with the server gone.
#  - A disc the service knows only by its tracks' lengths: 404, then the
#    look-up by the table.
#  - A disc it does not know: with the setting off nothing is asked; on, two
#    404s, and "Add This Disc to MusicBrainz..." opens the submission page.
#  - Replies cut in half, not UTF-8, of the wrong types, of 10 MB, and with a
#    release ID that is a path: nothing shown changes, nothing is written
#    outside the cache, the player runs on.
# Every request comes at least a second after the one before.
# Usage: e2e_titles.sh TONVIK TONVIK_DEMODISC READ_DOTS
set -eu
tonvik=$1 demodisc=$2 read_dots=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
. "$here/x11_session.sh"
trap x11_finish EXIT
deadline 230
need Xvfb openbox xdotool xwininfo xdpyinfo dbus-daemon playerctl import python3 cmp

mb="$work/mb"
mkdir -p "$mb" "$work/bin"
# The desktop's browser: records the address it is asked to open.
printf '#!/bin/sh\necho "$@" >>"%s/browser.log"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

# The discs: three tracks of 3 s with a catalogue number and an ISRC; two of
# 3 s; one of 4 s. None has CD-Text.
"$demodisc" "$work/known" --seed 3 --seconds 9 >/dev/null
printf 'CATALOG 5012345678900\nFILE "demo.bin" BINARY\n  TRACK 01 AUDIO\n    ISRC GBAYE0000001\n'`
      `'    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:03:00\n  TRACK 03 AUDIO\n    INDEX 01 00:06:00\n' \
  >"$work/known/known.cue"
"$demodisc" "$work/fuzzy" --seed 4 --seconds 6 >/dev/null
printf 'FILE "demo.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:03:00\n' \
  >"$work/fuzzy/fuzzy.cue"
"$demodisc" "$work/unknown" --seed 5 --seconds 4 >/dev/null
printf 'FILE "demo.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' >"$work/unknown/unknown.cue"

# The replies, in the format of the web service's look-up by disc ID with
# recordings, artist credits, release groups and labels.
track() { # TITLE LENGTH_MS [CREDIT]
  printf '{"position":1,"title":"%s","length":%s,"recording":{"title":"%s"}%s}' "$1" "$2" "$1" \
    "${3:+,\"artist-credit\":$3}"
}
release() { # ID TITLE DATE COUNTRY BARCODE FRONT DISCS TRACKS
  printf '{"id":"%s","title":"%s","status":"Official","date":"%s","country":"%s","barcode":"%s",'`
        `'"cover-art-archive":{"artwork":%s,"front":%s,"back":false,"count":1},'`
        `'"artist-credit":[{"name":"Alpha Band","joinphrase":"","artist":{"id":"a0a0a0a0-0000-4000-8000-000000000000","name":"Alpha Band"}}],'`
        `'"label-info":[{"catalog-number":"AB-%s","label":{"id":"1abe1000-0000-4000-8000-000000000000","name":"Tonvik Test Records"}}],'`
        `'"release-group":{"id":"9a9a9a9a-0000-4000-8000-000000000000","title":"%s","primary-type":"Album"},'`
        `'"media":[{"position":1,"format":"CD","title":"","track-count":3,"discs":[%s],"tracks":[%s]}]}' \
    "$1" "$2" "$3" "$4" "$5" "$6" "$6" "$4" "$2" "$7" "$8"
}
first_release=11111111-1111-4111-8111-111111111111
catalogue_release=22222222-2222-4222-8222-222222222222
disc='{"id":"@DISCID@","sectors":825}'
guests='[{"name":"Beta","joinphrase":" & "},{"name":"Gamma","joinphrase":""}]'
{
  printf '{"id":"@DISCID@","offset-count":3,"sectors":825,"releases":['
  release $first_release "First Pressing" 1990-02-01 XW 0000000000017 false "$disc" \
    "$(track Morning 3000),$(track Noon 3000),$(track Night 3000)"
  printf ','
  release $catalogue_release "Catalogue Edition" 2001 XE 5012345678900 true "$disc" \
    "$(track Dawn 3000),$(track Midday 3000 "$guests"),$(track Dusk 3000)"
  printf ']}'
} >"$mb/known.json"
# The look-up by the table: no medium names the disc's ID; the lengths fit.
{
  printf '{"release-count":1,"releases":['
  release 33333333-3333-4333-8333-333333333333 "Fuzzy Find" 2010 XE "" false "" \
    "$(track Uno 3013),$(track Due 2987)"
  printf ']}'
} >"$mb/fuzzy.json"
convert -size 40x40 xc:'#3366cc' "$mb/front.jpg"

# The malformed replies.
head -c "$(($(wc -c <"$mb/known.json") / 2))" "$mb/known.json" >"$mb/half.json"
sed 's/Alpha Band/Alpha \xC3\x28\xFF Band/' "$mb/known.json" >"$mb/latin.json"
printf '{"releases":{"id":"%s","title":["First"],"media":"CD"}}' $first_release >"$mb/types.json"
sed "s/$first_release/..\\/..\\/..\\/x/; s/$catalogue_release/..\\/..\\/y/" "$mb/known.json" >"$mb/path.json"

routes() { # ROUTE...
  printf '[%s' "$1" >"$mb/routes.json.tmp"
  shift
  for _route in "$@"; do
    printf ',%s' "$_route" >>"$mb/routes.json.tmp"
  done
  printf ']\n' >>"$mb/routes.json.tmp"
  mv "$mb/routes.json.tmp" "$mb/routes.json"
}
cover_routes='{"path":"/release/'$catalogue_release'/front-500","replies":[{"status":307,"headers":{"Location":"http://localhost:@PORT@/images/front.jpg"}}]},
  {"path":"/images/front.jpg","replies":[{"status":200,"headers":{"Content-Type":"image/jpeg"},"body":"front.jpg"}]}'

start_server() {
  rm -f "$mb/port"
  python3 "$here/musicbrainz_server.py" "$mb" >>"$work/server.log" 2>&1 &
  server_pid=$!
  x11_pids="$x11_pids $server_pid"
  wait_until 30 test -s "$mb/port" || fail "the server did not start"
  port=$(cat "$mb/port")
}
stop_server() {
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
}
# The requests the server has seen.
requests() {
  grep -c '"path"' "$mb/requests.log" 2>/dev/null || echo 0
}
has_requests() {
  [ "$(requests)" -ge "$1" ]
}
# Request N's field $2 (t, path, query, ua).
request() {
  python3 -c 'import json,sys
for line in open(sys.argv[1]):
    entry = json.loads(line)
    if entry.get("n") == int(sys.argv[2]):
        print(entry[sys.argv[3]])' "$mb/requests.log" "$1" "$2"
}
# Every request after the first $1 came at least a second after the one
# before to the same host, each with the program's User-Agent.
check_requests() {
  python3 -c 'import json,re,sys
entries = [json.loads(line) for line in open(sys.argv[1])]
asked = [e for e in entries if "path" in e and e["n"] > int(sys.argv[2])]
last = {}
for e in asked:
    if e["host"] in last and e["t"] - last[e["host"]] < 1.0:
        sys.exit("request %d came %.3f s after the one before" % (e["n"], e["t"] - last[e["host"]]))
    last[e["host"]] = e["t"]
for e in asked:
    if not re.fullmatch(r"Tonvik/[0-9][0-9.]* \( \S.* \)", e["ua"]):
        sys.exit("request %d has the User-Agent %r" % (e["n"], e["ua"]))' "$mb/requests.log" "$1" ||
    fail "the requests broke the service's rules: $(cat "$mb/requests.log")"
}

start_x 1024x768
start_openbox
start_bus
start_server

# The player on one disc; settings, cache and state in the test's folder.
start_titles_player() { # IMAGE
  start_player TONVIK_REAL_DRIVES=0 TONVIK_VIRTUAL_DRIVES="$1" XDG_CONFIG_HOME="$work/config" \
    XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work" \
    TONVIK_MUSICBRAINZ_URL="http://127.0.0.1:$port" TONVIK_COVERART_URL="http://127.0.0.1:$port" \
    PATH="$work/bin:$PATH" SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb TONVIK_WAVE_DEVICE=sdl \
    LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  wait_for_main_window
  wait_until 30 is_viewable || fail "the window was not shown"
}
field_cells() {
  timeout 30 import -window "$(main_window)" "$work/fields.png" || return 1
  "$read_dots" "$work/fields.png" 27 8,33 8,66 8,99
}
fields_show() {
  [ "$(field_cells | sed 's/^ *//; s/ *$//' | tr '\n' '|')" = "$1|$2|$3|" ]
}
expect_fields() { # DISC SONG ARTIST WHAT
  wait_until 30 fields_show "$1" "$2" "$3" ||
    fail "$4: the fields read '$(field_cells | tr '\n' '|')', not '$1|$2|$3'"
}
meta() {
  timeout 10 playerctl -p tonvik metadata "$1" 2>/dev/null
}
has_meta() {
  [ "$(meta "$1")" = "$2" ]
}
expect_meta() {
  wait_until 20 has_meta "$1" "$2" || fail "$1 is '$(meta "$1")', not '$2'"
}
menu_shown() {
  [ "$(xdotool search --onlyvisible --pid "$player_pid" 2>/dev/null | wc -l)" -ge 2 ]
}
# Opens the window's menu (a click on the disc picture) and presses KEYS.
# Two clicks on the disc picture within the double-click time are a double
# click, which does something else: each click comes a second after the one
# before.
next_click=0
click_allowed() {
  [ "$(date +%s%N)" -ge "$next_click" ]
}
click_picture() {
  wait_until 5 click_allowed
  click_window 12 12
  next_click=$(($(date +%s%N) + 1000000000))
}
menu_keys() {
  # A click while the menu of the keys before is still open only closes it:
  # the click is tried again.
  _clicks=0
  until wait_until 10 not menu_shown && click_picture && wait_until 3 menu_shown; do
    _clicks=$((_clicks + 1))
    [ "$_clicks" -lt 5 ] || fail "a click on the disc picture showed no menu"
  done
  timeout 30 xdotool key "$@" || fail "the menu cannot be worked from the keyboard"
}
window_named() {
  for _w in $(xdotool search --onlyvisible --pid "$player_pid" 2>/dev/null); do
    LC_ALL=C.UTF-8 timeout 10 xprop -id "$_w" _NET_WM_NAME 2>/dev/null | grep -qF "\"$1\"" && echo "$_w" && return 0
  done
  return 1
}
shown() {
  [ -n "$(window_named "$1")" ]
}

# A known disc: busy once, then two releases; the one whose barcode is the
# sheet's catalogue number is shown, though the other is older.
routes '{"name":"known","path":"/ws/2/discid/","query_lacks":"toc=","replies":[
  {"status":503,"headers":{"Retry-After":"2"},"body_text":"{\"error\":\"busy\"}"},
  {"status":200,"body":"known.json"}]}' "$cover_routes"
start_titles_player "$work/known/known.cue"
expect_fields "Catalogue Edition" "Dawn" "Alpha Band" "the release of the disc's catalogue number"
expect_meta xesam:album "Catalogue Edition"
expect_meta xesam:title "Dawn"
expect_meta xesam:artist "Alpha Band"
expect_meta xesam:trackNumber 1
# The cover arrives after the titles: the desktop's art is the file served.
has_art() {
  case $(meta mpris:artUrl) in file:///*) true ;; *) false ;; esac
}
wait_until 30 has_art || fail "no cover reached the desktop: '$(meta mpris:artUrl)'"
art=$(python3 -c 'import sys,urllib.parse; print(urllib.parse.unquote(urllib.parse.urlsplit(sys.argv[1]).path))' \
  "$(meta mpris:artUrl)")
cmp -s "$art" "$mb/front.jpg" || fail "the cover $art is not the picture served"
case $art in "$work/cache/tonvik/"*) ;; *) fail "the cover $art is not in the cache" ;; esac
# The look-up: the busy server, asked again 2 s later as it said, then the
# cover through its redirect to another host (the same server by another name).
[ "$(requests)" = 4 ] || fail "the server saw $(requests) requests, not 4: $(cat "$mb/requests.log")"
case $(request 1 query) in
*inc=recordings+artist-credits+release-groups+labels*cdstubs=no*fmt=json*) ;;
*) fail "the look-up asked $(request 1 query)" ;;
esac
python3 -c 'import sys; sys.exit(0 if float(sys.argv[2]) - float(sys.argv[1]) >= 2.0 else 1)' \
  "$(request 1 t)" "$(request 2 t)" || fail "the second request came before the 2 s the server asked for"
[ "$(request 3 path)" = "/release/$catalogue_release/front-500" ] || fail "request 3 was $(request 3 path)"
check_requests 0
# The track heard moves on: its own artist credit.
timeout 30 xdotool windowfocus --sync "$(main_window)" key 2 || fail "the keyboard cannot reach the window"
expect_fields "Catalogue Edition" "Midday" "Beta & Gamma" "the second track"

# "Choose Release..." lists both, the one shown chosen; the other is taken.
menu_keys h
wait_until 20 shown 'Choose Release' || fail "Choose Release showed no list"
timeout 30 xdotool windowfocus --sync "$(window_named 'Choose Release')" key Up Return ||
  fail "the list cannot be worked"
expect_fields "First Pressing" "Noon" "Alpha Band" "the release chosen"
expect_meta xesam:album "First Pressing"
close_player

# Started again, the choice and the titles come from the cache: nothing is
# asked; with the server gone too.
before=$(requests)
start_titles_player "$work/known/known.cue"
expect_fields "First Pressing" "Morning" "Alpha Band" "the release chosen, after a restart"
close_player
stop_server
start_titles_player "$work/known/known.cue"
expect_fields "First Pressing" "Morning" "Alpha Band" "the cached titles without the server"
close_player
start_server
[ "$(requests)" = "$before" ] || fail "a disc in the cache was asked for: $(cat "$mb/requests.log")"

# A disc known only by its tracks' lengths: 404 for its ID, then the look-up
# by the table.
before=$(requests)
routes '{"name":"fuzzy-id","path":"/ws/2/discid/","query_lacks":"toc=","replies":[{"status":404,"body_text":"{\"error\":\"Not Found\"}"}]}' \
  '{"name":"fuzzy-toc","path":"/ws/2/discid/","query_has":"toc=","replies":[{"status":200,"body":"fuzzy.json"}]}'
start_titles_player "$work/fuzzy/fuzzy.cue"
expect_fields "Fuzzy Find" "Uno" "Alpha Band" "a match by the tracks' lengths"
case $(request $((before + 2)) query) in
*toc=1+2+600+150+375*) ;;
*) fail "the look-up by the table asked $(request $((before + 2)) query)" ;;
esac
check_requests "$before"
close_player

# An unknown disc, with the setting off: nothing is asked at all.
before=$(requests)
routes '{"path":"/nothing","replies":[{"status":404}]}'
printf '[Digital]\nLookUpTitlesOnline=0\n' >"$work/config/Brask_Soft/Tonvik.conf.new"
grep -v '^LookUpTitlesOnline=\|^\[Digital\]' "$work/config/Brask_Soft/Tonvik.conf" >>"$work/config/Brask_Soft/Tonvik.conf.new"
mv "$work/config/Brask_Soft/Tonvik.conf.new" "$work/config/Brask_Soft/Tonvik.conf"
start_titles_player "$work/unknown/unknown.cue"
expect_fields "Audio CD" "Track 1" "" "an unknown disc, the setting off"
close_player
grep -q '^LookUpTitlesOnline=0' "$work/config/Brask_Soft/Tonvik.conf" || fail "the setting was not kept"
[ "$(requests)" = "$before" ] || fail "the setting is off, yet the server was asked: $(cat "$mb/requests.log")"

# On again: 404, 404; the menu opens the page where the disc is added.
sed -i 's/^LookUpTitlesOnline=0/LookUpTitlesOnline=1/' "$work/config/Brask_Soft/Tonvik.conf"
start_titles_player "$work/unknown/unknown.cue"
wait_until 30 has_requests $((before + 2)) || fail "the unknown disc was not looked up twice: $(cat "$mb/requests.log")"
# The entry is enabled once the second 404 has been read; until then the
# key does nothing and the menu is closed again.
browser_opened() {
  [ -s "$work/browser.log" ] && return 0
  menu_keys u
  wait_until 10 test -s "$work/browser.log" && return 0
  menu_shown && xdotool key Escape
  return 1
}
wait_until 30 browser_opened || fail "Add This Disc to MusicBrainz opened nothing"
case $(cat "$work/browser.log") in
"http://127.0.0.1:$port/cdtoc/attach?id="*"&tracks=1&toc=1+1+450+150"*) ;;
*) fail "the browser was asked for $(cat "$work/browser.log")" ;;
esac
expect_fields "Audio CD" "Track 1" "" "an unknown disc"
check_requests "$before"
close_player

# Malformed replies to "Look Up Titles Again" on the known disc, which shows
# the release chosen from the cache: the debug log says why each is refused.
routes '{"name":"bad","path":"/ws/2/discid/","query_lacks":"toc=","replies":[
  {"status":200,"body":"half.json"},{"status":200,"body":"latin.json"},{"status":200,"body":"types.json"},
  {"status":200,"body_repeat":["{\"releases\":[                                ",327680]},
  {"status":200,"body":"path.json"}]}'
before=$(requests)
: >"$work/marker"
start_titles_player "$work/known/known.cue"
expect_fields "First Pressing" "Morning" "Alpha Band" "the cached titles"
# Debug Mode, by its access key.
menu_keys d
log="$work/state/tonvik/scsi-commands.log"
wait_until 10 test -s "$log" || fail "Debug Mode wrote no log"
refusals() {
  grep -c 'Titles: the reply for' "$log" 2>/dev/null || true
}
for n in 1 2 3 4 5; do
  menu_keys g
  wait_until 30 sh -c "[ \$(grep -c 'Titles: the reply for' '$log') -ge $n ]" ||
    fail "malformed reply $n was not refused: $(cat "$log")"
  expect_fields "First Pressing" "Morning" "Alpha Band" "after malformed reply $n"
done
kill -0 "$player_pid" || fail "the player ended"
[ "$(requests)" = $((before + 5)) ] || fail "the server saw $(($(requests) - before)) requests, not 5"
check_requests "$before"
close_player
# Nothing was written but the cache's entries, the settings and the logs.
written=$(find "$work" -newer "$work/marker" -type f ! -path "$work/cache/tonvik/*" ! -path "$work/config/*" \
  ! -path "$work/state/*" ! -path "$mb/*" ! -name '*.log' ! -name '*.png' ! -name 'display' ! -name 'bus' | sort)
[ -z "$written" ] || fail "files were written outside the cache: $written"
for file in "$work/cache/tonvik/"*; do
  case ${file##*/} in
  ????????????????????????????.json | ????????????????????????????.????????-????-????-????-????????????.jpg) ;;
  *) fail "the cache holds $file" ;;
  esac
done
echo "e2e_titles: passed"
