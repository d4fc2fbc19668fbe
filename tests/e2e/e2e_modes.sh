#!/bin/sh
# The play modes and the titles through the whole program on a private X
# server, with two virtual drives (a disc of three 3 s tracks whose sheet, in
# Windows-1252, has titles with accents; a disc of one track without any
# text), the sound written by SDL's disk driver and the desktop's view read
# by playerctl. The labels, the keypad and the text fields are clicked
# through the X server; which tracks were heard, and in what order, is read
# from the recording. The song list chooses a track; the programme (3, 1, 3)
# is shown in its box and plays in its order; with Shuffle, Repeat M and
# Repeat the first drive's tracks play each once, then the next drive's disc,
# then the first's again; the player started again with another seed plays
# them in another order and stops after the last drive. The text fields are
# read from screenshots, glyph by glyph, with read_dots.
# Usage: e2e_modes.sh TONVIK TONVIK_DEMODISC FIND_AUDIO READ_DOTS
set -eu
tonvik=$1 demodisc=$2 find_audio=$3 read_dots=$4
here=$(dirname "$0")
work=$(mktemp -d)
. "$here/x11_session.sh"
trap x11_finish EXIT
deadline 110
need Xvfb openbox xdotool xwininfo xdpyinfo dbus-daemon playerctl import convert compare

"$demodisc" "$work/a" --seed 3 --seconds 9 >/dev/null
"$demodisc" "$work/b" --seed 4 --seconds 3 >/dev/null
# Titles in Windows-1252, as older Windows tools wrote them.
printf 'PERFORMER "Se\361or Ac\351nt"\nTITLE "Caf\351 M\374ller"\nFILE "demo.bin" BINARY\n'`
      `'  TRACK 01 AUDIO\n    TITLE "Premi\350re"\n    INDEX 01 00:00:00\n'`
      `'  TRACK 02 AUDIO\n    TITLE "Deuxi\350me"\n    PERFORMER "Invit\351"\n    INDEX 01 00:03:00\n'`
      `'  TRACK 03 AUDIO\n    TITLE "Troisi\350me, un mouvement assez long pour d\351filer"\n'`
      `'    INDEX 01 00:06:00\n' >"$work/a/modes.cue"
printf 'FILE "demo.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' >"$work/b/plain.cue"
# Both discs as one image: the first's tracks 1 to 3, the second's track as 4.
cat "$work/a/demo.bin" "$work/b/demo.bin" >"$work/both.bin"
starts="0 225 450 675"

start_x 1024x768
start_openbox
start_bus
# SDL's disk driver writes its file anew at each opening of the output (each
# jump to another track): through a pipe, one recording holds them all.
mkfifo "$work/sound.fifo"
cat 0<>"$work/sound.fifo" >"$work/sound.raw" &
x11_pids="$x11_pids $!"
# The drives read as fast as they can (they ignore the 4x asked for), so
# that each jump plays at once.
drives="$work/a/modes.cue?setspeed=ignore:$work/b/plain.cue?setspeed=ignore"
# The shuffled orders are drawn from the seed given.
start_modes_player() { # SEED
  start_player TONVIK_REAL_DRIVES=0 TONVIK_VIRTUAL_DRIVES="$drives" TONVIK_SHUFFLE_SEED="$1" \
    XDG_CONFIG_HOME="$work/config" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.fifo" QT_QPA_PLATFORM=xcb \
    TONVIK_WAVE_DEVICE=sdl XDG_RUNTIME_DIR="$work" \
    LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  wait_for_main_window
  wait_until 30 is_viewable || fail "the window was not shown"
}
start_modes_player 1

meta() {
  timeout 10 playerctl -p tonvik metadata "$1" 2>/dev/null
}
has_meta() {
  [ "$(meta "$1")" = "$2" ]
}
expect_meta() {
  wait_until 20 has_meta "$1" "$2" || fail "$1 is '$(meta "$1")', not '$2'"
}
# The titles from the sheet, read as Windows-1252, reach the desktop.
expect_meta xesam:album "Café Müller"
expect_meta xesam:title "Première"
expect_meta xesam:artist "Señor Acént"

# The three text fields (DiskName, SongName, ArtistName), each read from one
# screenshot as its 27 cells, blanks included, one line each.
field_cells() {
  timeout 30 import -window "$(main_window)" "$work/fields.png" || return 1
  "$read_dots" "$work/fields.png" 27 8,33 8,66 8,99
}
# Whether the fields read $1, $2 and $3 (the blanks around each text left
# out). The font has no accents: the letters show without them.
fields_show() {
  [ "$(field_cells | sed 's/^ *//; s/ *$//' | tr '\n' '|')" = "$1|$2|$3|" ]
}
expect_fields() { # DISC SONG ARTIST WHAT
  wait_until 10 fields_show "$1" "$2" "$3" ||
    fail "$4: the fields read '$(field_cells | tr '\n' '|')', not '$1|$2|$3'"
}
# Track 1 has no performer of its own: the disc's shows.
expect_fields "Cafe Muller" "Premiere" "Senor Acent" "a disc with titles"

# The labels of the mode panel (their boxes in window coordinates) are lit
# when lime shows in them, dim when none does; one screenshot for all.
# Arguments: label=on or label=off.
labels_are() {
  timeout 30 import -window "$(main_window)" "$work/labels.png" || return 1
  for _want in "$@"; do
    case ${_want%=*} in
    RepeatM) _box=50x12+430+159 ;;
    Repeat) _box=47x12+430+173 ;;
    Shuffle) _box=55x14+480+171 ;;
    Program) _box=55x14+430+188 ;;
    esac
    _lit=off
    convert "$work/labels.png" -crop "$_box" +repage txt:- | grep -qi '#00FF00' && _lit=on
    [ "$_lit" = "${_want#*=}" ] || return 1
  done
}
expect_labels() {
  wait_until 10 labels_are "$@" || fail "the labels are not $*"
}
click_label() {
  case $1 in
  RepeatM) click_window 450 164 ;;
  Repeat) click_window 450 180 ;;
  Shuffle) click_window 516 180 ;;
  Program) click_window 450 195 ;;
  esac
}
# Whether the Song digits (the track) show what the Total digits show: the
# two pairs of seven-segment digits are drawn alike, so the same number is
# the same pixels.
song_is_total() {
  timeout 30 import -window "$(main_window)" "$work/digits.png" || return 1
  convert "$work/digits.png" -crop 25x21+95+146 +repage "$work/song.png"
  convert "$work/digits.png" -crop 25x21+137+146 +repage "$work/total.png"
  [ "$(compare -metric AE "$work/song.png" "$work/total.png" null: 2>&1)" = 0 ]
}
# The tracks heard since byte $1 of the recording.
heard() {
  "$find_audio" --order "$1" "$work/sound.raw" "$work/both.bin" $starts 2>"$work/order.log"
}
recorded() {
  stat -c %s "$work/sound.raw" 2>/dev/null || echo 0
}
status_is() {
  [ "$(timeout 10 playerctl -p tonvik status 2>/dev/null)" = "$1" ]
}
# Presses Play and waits until it plays.
press_play() {
  click_window 84 192
  wait_until 10 status_is Playing || fail "Play did not play"
}
# The player's shown window whose title is $1 (read as UTF-8 whatever the
# test's locale).
window_named() {
  for _w in $(xdotool search --onlyvisible --pid "$player_pid" 2>/dev/null); do
    LC_ALL=C.UTF-8 timeout 10 xprop -id "$_w" _NET_WM_NAME 2>/dev/null | grep -qF "\"$1\"" && echo "$_w" && return 0
  done
  return 1
}
shown() {
  [ -n "$(window_named "$1")" ]
}

# The song list (a click on SongName) chooses the second track, from the
# keyboard; the desktop then sees it with its own performer.
click_window 200 77
wait_until 20 shown 'Choose a Song' || fail "a click on SongName showed no list"
timeout 30 xdotool windowfocus --sync "$(window_named 'Choose a Song')" key Down Return ||
  fail "the list cannot be worked"
wait_until 10 not shown 'Choose a Song' || fail "the list stays"
# (First the fields, while the track of 3 s plays.) Track 2 has a performer
# of its own.
expect_fields "Cafe Muller" "Deuxieme" "Invite" "the second track playing"
expect_meta xesam:title "Deuxième"
expect_meta xesam:artist "Invité"
expect_meta xesam:trackNumber 2

# The programme 3, 1, 3 typed on the keypad while stopped, shown in its box
# (a click on DiskName), then played in its order: the player stops after it.
# Song shows the track just added, Total the programme's length: 01 and 02
# after 3 and 1, then 03 and 03.
click_window 31 192
wait_until 10 status_is Stopped || fail "Stop did not stop the track chosen from the list"
click_label Program
click_window 522 43
click_window 462 43
wait_until 10 not song_is_total || fail "Song and Total show the same after 3, 1"
click_window 522 43
wait_until 10 song_is_total || fail "Song and Total differ after 3, 1, 3"
click_window 200 44
wait_until 20 shown 'Song Programme' || fail "a click on DiskName showed no programme"
timeout 30 xdotool windowfocus --sync "$(window_named 'Song Programme')" key Escape ||
  fail "the box cannot be closed"
wait_until 10 not shown 'Song Programme' || fail "the programme's box stays"
from=$(recorded)
press_play
wait_until 40 status_is Stopped || fail "the player did not stop after the programme: heard $(heard "$from")"
[ "$(heard "$from")" = "3 1 3" ] || fail "the programme played $(heard "$from"): $(cat "$work/order.log")"

# Stopped, the player shows track 3, where the programme starts, and its
# title, longer than the field, scrolls: two reads of SongName differ, and
# each is a window of the title or, after a gap, its start again.
long="Troisieme, un mouvement assez long pour defiler"
song_cells() { field_cells | sed -n 2p; }
is_window() {
  [ "${#1}" = 27 ] && case "$long    $long" in *"$1"*) true ;; *) false ;; esac
}
song_window() {
  first_window=$(song_cells)
  is_window "$first_window"
}
wait_until 10 song_window || fail "SongName reads '$(song_cells)', no window of '$long'"
song_moved() {
  _now=$(song_cells)
  [ "$_now" != "$first_window" ] && is_window "$_now"
}
wait_until 10 song_moved || fail "SongName does not scroll: it reads '$(song_cells)', after '$first_window'"

# Shuffle, Repeat M and Repeat: the first drive's tracks each once in some
# order, then the second drive's disc (its track is 4 here), then round to
# the first drive's again, until Stop.
for label in Program Shuffle RepeatM Repeat; do
  click_label "$label"
done
expect_labels Program=off Shuffle=on RepeatM=on Repeat=on
went_round() {
  [ "$(heard "$from" | wc -w)" -ge 5 ]
}
# The second drive's disc has no text: the desktop sees "Track 1" of the
# drive, without a performer.
plain_disc_shown() {
  has_meta xesam:title "Track 1" && has_meta xesam:artist ""
}
from=$(recorded)
press_play
wait_until 20 plain_disc_shown || fail "the disc without text showed as '$(meta xesam:title)' by '$(meta xesam:artist)'"
wait_until 40 went_round || fail "the modes played $(heard "$from"): $(cat "$work/order.log")"
click_window 31 192
wait_until 10 status_is Stopped || fail "Stop did not stop"
order=$(heard "$from")
set -- $order
[ "$(printf '%s\n' "$1" "$2" "$3" | sort | tr '\n' ' ')" = "1 2 3 " ] && [ "$4" = 4 ] &&
  case $5 in 1 | 2 | 3) true ;; *) false ;; esac || fail "the modes played $order: $(cat "$work/order.log")"
first_order="$1 $2 $3"

close_player
grep -q '^RepeatM=1' "$work/config/Brask_Soft/Tonvik.conf" || fail "Repeat M was not stored"

# Started again with another seed, with the modes it stored, and Repeat
# switched off: once its disc is known, Play plays the first drive's tracks
# in another order, each once, then the second drive's disc, and stops there.
# Stopped, it shows that disc, which has no text.
start_modes_player 11
expect_labels Program=off Shuffle=on RepeatM=on Repeat=on
click_label Repeat
expect_labels Shuffle=on RepeatM=on Repeat=off
wait_until 20 has_meta xesam:album "Café Müller" || fail "the first drive's disc is not known"
# (The player shows as stopped while it looks for the next drive's disc, too:
# the stop after the second drive's disc is the one seen once it was heard.)
both_heard_then_stopped() {
  [ "$(heard "$from" | wc -w)" -ge 4 ] && status_is Stopped
}
from=$(recorded)
press_play
wait_until 40 both_heard_then_stopped || fail "the player did not stop after the second drive: heard $(heard "$from")"
order=$(heard "$from")
set -- $order
[ "$#" = 4 ] && [ "$(printf '%s\n' "$1" "$2" "$3" | sort | tr '\n' ' ')" = "1 2 3 " ] && [ "$4" = 4 ] ||
  fail "with another seed the modes played $order: $(cat "$work/order.log")"
[ "$1 $2 $3" != "$first_order" ] || fail "both seeds played $first_order"
expect_fields "Audio CD" "Track 1" "" "the disc without text"
close_player
echo "e2e_modes: passed"
