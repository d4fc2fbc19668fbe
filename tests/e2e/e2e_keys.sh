#!/bin/sh
# The track keys of the whole program, heard: the window's keys clicked
# through a private X server while the player plays into a private
# PulseAudio server's null sink, recorded from its monitor with parec. The
# disc: four tracks of noise (4, 4, 10 and 4 s), each but the last followed
# by 2 s of digital silence, on a drive that starts its reads up to 400 bytes away.
# After each click the recording must leave the place heard at the click
# within 300 ms and be the disc from the key's target on, byte for byte,
# with nothing of the old place after it (find_audio --jump): Next, Prev on
# both sides of 3 s, Forw and Back (5 s from the place heard), Forw held down
# (pieces of the places passed, then playing on), keypad "3" and "7" (no
# such track: the sound goes on). Next and Prev while paused (silent until
# resumed, then heard from their target) and while stopped (Play starts
# there). Paused at track 3's start, each time mode's MIN:SEC; resumed with
# Introcan on, track 3 cut after its first 10 s. The Song and Total digits,
# the time digits and the lit time label are read from screenshots. A second drive holds a disc of eleven 1 s tracks and a last of
# 4 s (long enough to read its number off the screen while it plays) and refuses
# to eject: "1","2" plays track 12; Eject says that the tray cannot open.
# Stopped, keypad "3" plays track 3. A third drive reads the first disc
# slowly and exactly: a programme (1, 4, 2) keeps its order when Shuffle is
# switched on during its second entry; Pause right after Play, while the
# prebuffer fills, keeps it silent with Pause lit, and Play then plays from
# the start.
# Usage: e2e_keys.sh TONVIK FIND_AUDIO
set -eu
tonvik=$1 find_audio=$2
here=$(dirname "$0")
work=$(mktemp -d)
. "$here/x11_session.sh"
trap x11_finish EXIT
deadline 150
need Xvfb xdotool xdpyinfo dbus-daemon pulseaudio parec pactl import convert

mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run" HOME="$work"
unset PULSE_SERVER PULSE_SINK

# The discs: noise is found in the recording at one place only. Track 3 is
# longer, for the scan to end in its sound: tracks at 0, 6, 12 and 24 s.
sectors() { head -c $(($2 * 2352)) "$1"; }
{
  sectors /dev/urandom 300; sectors /dev/zero 150
  sectors /dev/urandom 300; sectors /dev/zero 150
  sectors /dev/urandom 750; sectors /dev/zero 150
  sectors /dev/urandom 300
} >"$work/four.bin"
printf 'FILE "four.bin" BINARY\n' >"$work/four.cue"
for start in 00 06 12 24; do
  track=$(($(wc -l <"$work/four.cue") / 2 + 1))
  printf '  TRACK 0%d AUDIO\n    INDEX 01 00:%s:00\n' "$track" "$start" >>"$work/four.cue"
done
sectors /dev/urandom 1125 >"$work/twelve.bin"
printf 'FILE "twelve.bin" BINARY\n' >"$work/twelve.cue"
for t in 1 2 3 4 5 6 7 8 9 10 11 12; do
  printf '  TRACK %02d AUDIO\n    INDEX 01 00:%02d:00\n' "$t" $((t - 1)) >>"$work/twelve.cue"
done

# A playback starts where the drive's first read happened to start: up to
# 400 bytes from the sector asked for.
slack=400
start_x 1024x768
start_pulse
record "$work/rec.raw" --latency-msec=10
start_player TONVIK_REAL_DRIVES=0 XDG_CONFIG_HOME="$work/config" SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb \
  TONVIK_VIRTUAL_DRIVES="$work/four.cue?jitter=-400..400:$work/twelve.cue?jitter=-400..400&eject=refuse:$work/four.cue?speed=1.5" \
  TONVIK_WAVE_DEVICE= TONVIK_TEST_AUTOPLAY=1 LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
wait_for_main_window

# Where the window's keys are: the transport keys in a row at y 192, the
# keypad at the right, the time labels below it.
key_x() {
  case $1 in
  Stop) echo 32 ;; Play) echo 84 ;; Pause) echo 136 ;; Prev) echo 188 ;;
  Back) echo 240 ;; Forw) echo 292 ;; Next) echo 344 ;; Eject) echo 396 ;;
  esac
}
press() { click_window "$(key_x "$1")" 192; }
keypad() { # DIGIT: the keys 1-9 in three rows of three
  _i=$(($1 - 1))
  click_window $((461 + _i % 3 * 30)) $((43 + _i / 3 * 23))
}

# find_audio on the recording and a disc (four by default; see its usage).
# A sanitized build runs a few times slower: E2E_TIME_SCALE stretches the
# time a jump may take to be heard.
jump() { # FROM WITHIN_MS TARGET LENGTH_MS [DISC]
  "$find_audio" --jump "$1" "$(($2 * ${E2E_TIME_SCALE:-1}))" "$3" "$4" "$slack" "$work/rec.raw" "$work/${5:-four}.bin"
}
scan() { # FROM UNTIL COUNT
  "$find_audio" --scan "$1" "$2" "$3" "$slack" "$work/rec.raw" "$work/four.bin"
}

# The recording's length now, in whole frames: where a click is heard from.
now() { echo $(($(stat -c %s "$work/rec.raw") / 4 * 4)); }
# Clicks a key (press KEY, or keypad N) and checks what is heard after it:
# TARGET as find_audio --jump takes it, heard within WITHIN ms and unbroken
# for LENGTH ms.
heard() { # WITHIN TARGET LENGTH COMMAND...
  _within=$1 _target=$2 _length=$3
  shift 3
  _from=$(now)
  "$@"
  wait_jump "$_from" "$_within" "$_target" "$_length" "$*"
}
wait_jump() { # FROM WITHIN TARGET LENGTH WHAT
  _i=0
  until jump "$1" "$2" "$3" "$4" >"$work/find_audio.log" 2>&1; do
    [ $? -eq 3 ] && fail "after '$5': $(cat "$work/find_audio.log")"
    _i=$((_i + 1))
    [ "$_i" -ge 300 ] && fail "after '$5' the recording did not grow: $(cat "$work/find_audio.log")"
    sleep 0.1
  done
  echo "$5: $(cat "$work/find_audio.log")"
}
# Waits until the recording has grown by $1 ms.
grown() { # FROM MS
  wait_until 10 sh -c "[ \$(stat -c %s '$work/rec.raw') -ge $(($1 + $2 * 1764 / 10)) ]" ||
    fail "the recording does not grow"
}

# Four segment digits read from a screenshot of the window (a segment is lit
# when any of its pixels is lime); "*" for a digit with no segment lit.
# CROP: the digits' rectangle in the window; BOXES: segments 1 to 7 (right
# top, right bottom, bottom, left bottom, left top, top, middle) as
# "x0 x1 y0 y1|..."; ORIGINS: each digit's left edge within CROP.
segment_digits() { # CROP BOXES ORIGINS
  timeout 30 import -window "$(main_window)" "$work/digits.png"
  convert "$work/digits.png" -crop "$1" +repage txt:- | awk -F'[,: ]+' -v boxes="$2" -v origins="$3" '
    /^[0-9]/ { if (index($0, "#00FF00")) lit[$1 "," $2] = 1 }
    END {
      split(boxes, box, "|")
      split("1111110 1100000 1011011 1110011 1100101 0111011 0111111 1100010 1111111 1110111 0000000", form, " ")
      split("0 1 2 3 4 5 6 7 8 9 *", name, " ")
      split(origins, origin, " ")
      text = ""
      for (d = 1; d <= 4; d++) {
        pattern = ""
        for (n = 1; n <= 7; n++) {
          split(box[n], b, " ")
          on = 0
          for (x = b[1]; x <= b[2]; x++) for (y = b[3]; y <= b[4]; y++) if (lit[(origin[d] + x) "," y]) on = 1
          pattern = pattern on
        }
        c = "?"
        for (k = 1; k <= 11; k++) if (form[k] == pattern) c = name[k]
        text = text c
      }
      print text
    }'
}
# The Song and Total digits (11 x 21 pixels each).
song_total() {
  segment_digits 67x21+95+146 "9 10 2 8|9 10 11 17|1 9 18 19|0 1 11 17|0 1 2 8|1 9 0 1|2 7 9 10" "0 14 42 56"
}
# The MIN:SEC digits (13 x 24 pixels each; the leading minute reads "*").
min_sec() {
  segment_digits 67x24+10+143 "11 12 2 10|11 12 13 21|1 11 22 23|0 1 13 21|0 1 2 10|1 11 0 1|2 10 11 12" "0 16 38 54"
}
shows() { [ "$(song_total)" = "$1" ]; }
wait_shows() { # SONG_TOTAL WHAT
  wait_until 10 shows "$1" || fail "after $2 Song and Total read $(song_total), not $1"
}
# Whether a time label (T Time, T Left, D Time, D Left, as the panel's rows
# and columns) shows lime pixels: the lit one.
label_lit() { # X Y
  timeout 30 import -window "$(main_window)" "$work/labels.png"
  convert "$work/labels.png" -crop "40x9+$1+$2" +repage -format %c histogram:info: | grep -qi '#00FF00'
}
t_time_lit() { label_lit 430 132; }
d_time_lit() { label_lit 430 144; }
shows_time() { [ "$(min_sec)" = "$1" ]; }
# Clicks a time label (X Y in the window) and waits for the digits.
time_mode() { # X Y DIGITS WHAT
  click_window "$1" "$2"
  wait_until 10 shows_time "$3" || fail "in $4 the time reads $(min_sec), not $3"
}

# Play (started at once by the test switch): the first track's start.
wait_until 30 play_lit || fail "Play did not light"
wait_jump 0 20000 =0 800 "Play"
wait_shows 0104 "Play"
d_time_lit || fail "D Time is not lit at start"
t_time_lit && fail "T Time is lit at start"

heard 300 =450 1000 press Next
wait_shows 0204 "Next"
heard 300 =0 600 press Prev
heard 300 =450 3500 press Next
# A second into track 2, so that Forw lands at track 3's sound and Back,
# however long the display takes to read between them, lands in track 2's.
heard 300 =450 1000 press Prev
heard 300 +375 500 press Forw
wait_shows 0304 "Forw"
heard 300 -375 800 press Back
wait_shows 0204 "Back"

# Forw held down: pieces of the places passed, then playing on from the last.
# From the music's start: the steps (a second of music, ten a second) go on
# until three pieces are found in the recording, which a slow build takes
# long to do, and past the music's end the scan would end as Next does.
heard 300 =0 600 keypad 1
from=$(now)
xdotool mousemove --window "$(main_window)" "$(key_x Forw)" 192 mousedown 1
wait_until 20 scan "$from" 0 3 || {
  xdotool mouseup 1
  fail "no pieces heard while Forw is held: $(scan "$from" 0 3 2>&1)"
}
release=$(now)
xdotool mouseup 1
# The scan may take a step or two more before the release reaches the
# player, and may end in one of the disc's gaps of silence: the sound plays
# on from there within 2.5 s.
scan "$from" "$release" 3 || fail "the pieces heard while Forw was held"
wait_jump "$release" 2500 . 800 "the release of Forw"

# Back held for 2 s: the scan steps back to the music's start and stays
# there. Every step keeps the one stream to the sound server: sampled all
# through the hold, the server lists the same one client of the player's.
xdotool mousemove --window "$(main_window)" "$(key_x Back)" 192 mousedown 1
: >"$work/clients.txt"
for _n in $(seq 20); do
  pactl list short clients | awk -F'\t' 'tolower($3) == "tonvik" { print $1 }' >>"$work/clients.txt"
  sleep 0.1
done
release=$(now)
xdotool mouseup 1
[ "$(sort -u "$work/clients.txt" | wc -l)" -eq 1 ] && [ "$(wc -l <"$work/clients.txt")" -eq 20 ] ||
  fail "the player's clients of the server while Back was held: $(tr '\n' ' ' <"$work/clients.txt")"
wait_jump "$release" 300 . 800 "the release of Back"

heard 300 =900 800 keypad 3
wait_shows 0304 "keypad 3"
heard 300 '~' 1200 keypad 7
wait_shows 0304 "keypad 7"

# Paused: the keys choose the place silently; resumed, it is heard.
press Pause
from=$(now)
grown "$from" 400
press Next
wait_shows 0404 "Next while paused"
from=$(now)
grown "$from" 500
scan "$from" 0 1 >/dev/null && fail "sound while paused after Next"
heard 300 =1800 800 press Pause
press Pause
press Prev
wait_shows 0304 "Prev while paused"
# Paused at track 3's start (12 s into the disc, 12 s long, 16 s before the
# end), each time mode shows its own count; D Time again at the end.
time_mode 440 136 '*000' "T Time"
time_mode 520 136 '*012' "T Left"
time_mode 520 148 '*016' "D Left"
time_mode 440 148 '*012' "D Time"
# Resumed with Introcan switched on: the first 10 s of each track. Track 3
# (10 s of sound, then 2 s of silence) goes on to track 4 after 10 s, not 12.
from=$(now)
press Pause
click_window 515 166
wait_jump "$from" 300 =900 8500 "Pause (resume), Introcan on"
# Within 2.5 s, whatever the build: playing on, track 4 would come after 3.5 s.
wait_jump "$(now)" "$((2500 / ${E2E_TIME_SCALE:-1}))" =1800 500 "the scan's step to track 4"
click_window 515 166

# Stopped: the keys choose where Play starts.
press Stop
wait_until 10 stop_lit || fail "Stop did not light"
wait_shows 0104 "Stop"
press Next
wait_shows 0204 "Next while stopped"
press Next
wait_shows 0304 "Next while stopped"
press Prev
wait_shows 0204 "Prev while stopped"
# Play from Stop is heard as soon as its prebuffer is in, as a jump is.
heard 300 =450 600 press Play

# The time modes: T Time lit, D Time dim, and the choice shows.
click_window 440 136
wait_until 10 t_time_lit || fail "T Time did not light"
d_time_lit && fail "D Time is still lit after T Time"
click_window 440 148

# Stopped, a track typed plays.
press Stop
wait_until 10 stop_lit || fail "Stop did not light"
heard 300 =900 800 keypad 3
wait_shows 0304 "keypad 3 while stopped"

# The second drive: twelve tracks; "1", "2" plays track 12; its tray is locked.
press Stop
wait_until 10 stop_lit || fail "Stop did not light"
click_window 193 169
wait_shows 0112 "the second drive"
press Play
wait_until 10 play_lit || fail "Play did not light on the second drive"
from=$(now)
wait_until 20 jump "$from" 5000 . 300 twelve ||
  fail "the second drive's disc is not heard"
keypad 1
from=$(now)
keypad 2
wait_until 15 jump "$from" 300 =825 500 twelve ||
  fail "after '1','2': $(jump "$from" 300 =825 500 twelve 2>&1)"
wait_shows 1212 "keypad 1, 2"
press Eject
wait_until 30 box_shown || fail "no box says that the tray cannot open"
close_box
press Stop

# The third drive reads the first disc exactly, and slowly.
wait_until 10 stop_lit || fail "Stop did not light"
click_window 193 169
wait_shows 0104 "the third drive"

# The programme 1, 4, 2 (Program mode, typed while stopped). Shuffle switched
# on during its second entry: the programme plays on in its order. (A drive
# that reads exactly: the jitter of the first would let the reader's last
# read run a few hundred bytes into the track after an entry.)
click_window 450 195
keypad 1
keypad 4
keypad 2
wait_shows 0203 "the programme typed"
heard 3000 =0 800 press Play
wait_jump "$(now)" 9000 =1800 500 "the programme's second entry"
click_window 515 178
wait_jump "$(now)" 7000 =450 3500 "the programme's third entry, with Shuffle on"
wait_until 10 stop_lit || fail "the programme did not end"
click_window 515 178
click_window 450 195

# Pause right after Play lands while the prebuffer fills. Nothing is heard
# and Pause is lit; Play plays from the start.
xdotool mousemove --window "$(main_window)" "$(key_x Play)" 192 click 1 \
  mousemove --window "$(main_window)" "$(key_x Pause)" 192 click 1
wait_until 10 pause_lit || fail "Pause did not light"
from=$(now)
grown "$from" 2500
scan "$from" 0 1 >/dev/null && fail "sound while paused right after Play"
heard 3000 =0 500 press Play
pause_lit && fail "Pause is still lit after Play"
press Stop

close_player
echo "e2e_keys: passed"
