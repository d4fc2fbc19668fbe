#!/bin/sh
# The window on a 1280 x 1024 screen, first unscaled, then with Qt scaling
# everything by 2 (QT_SCALE_FACTOR=2, as on a high-resolution screen). Unscaled
# it opens at its stored place (340, 442); scaled, that place would put its
# lower part off the screen, so it opens moved just enough to be wholly
# visible, and it looks exactly like the unscaled window with every pixel
# doubled.
# Usage: e2e_scaled.sh TONVIK TONVIK_DEMODISC
set -eu
tonvik=$1 demodisc=$2
here=$(dirname "$0")
work=$(mktemp -d)
. "$here/x11_session.sh"
trap x11_finish EXIT
deadline 105
need Xvfb xdotool xwininfo xdpyinfo dbus-daemon import convert compare
player_env
start_x 1280x1024
# The pointer stays off the window, so that no hint or hover look differs.
xdotool mousemove 0 0

# Takes screenshots until the window's picture stops changing and shows its
# navy caption bar; leaves it in $work/$1.png.
shoot_window() {
  _name=$1 _x=$2 _y=$3 _w=$4 _h=$5 _scale=$6
  _last=""
  for _i in $(seq 300); do
    import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "${_w}x${_h}+${_x}+${_y}" +repage "$work/$_name.png"
    # The pixels only: the file also holds the time it was written.
    _sum=$(convert "$work/$_name.png" rgb:- | md5sum)
    _caption=$(convert "$work/$_name.png" -format "%[hex:p{$((365 * _scale)),$((5 * _scale))}]" info:)
    if [ "$_sum" = "$_last" ] && [ "$_caption" = 000080 ]; then
      return 0
    fi
    _last=$_sum
    sleep 0.1
  done
  fail "the window's picture did not settle (caption colour $_caption)"
}

run_at_scale() {
  _scale=$1
  start_player QT_SCALE_FACTOR="$_scale"
  wait_for_main_window
  wait_until 30 is_viewable || fail "the window was not shown at scale $_scale"
  set -- $(geometry "$win")
  wx=$1 wy=$2 ww=$3 wh=$4
  [ "$ww" -eq $((544 * _scale)) ] && [ "$wh" -eq $((211 * _scale)) ] \
    || fail "at scale $_scale the window is $ww x $wh"
  [ "$wx" -ge 0 ] && [ "$wy" -ge 0 ] && [ $((wx + ww)) -le 1280 ] && [ $((wy + wh)) -le 1024 ] \
    || fail "at scale $_scale the window at $wx,$wy ($ww x $wh) is not wholly on the 1280 x 1024 screen"
  shoot_window "scale$_scale" "$wx" "$wy" "$ww" "$wh" "$_scale"
  click_window $((532 * _scale)) $((14 * _scale)) # the close key
  wait_for_player_end
}

run_at_scale 1
[ "$wx $wy" = "340 442" ] || fail "unscaled, the window opened at $wx,$wy instead of 340,442"
run_at_scale 2
# Moved just enough: the 640 x 512 screen that Qt sees leaves room from 96, 301.
[ "$wx $wy" = "192 602" ] || fail "scaled, the window opened at $wx,$wy instead of 192,602 (96,301 unscaled)"

# Every pixel doubled, nothing smoothed.
convert "$work/scale1.png" -scale 200% "$work/doubled.png"
differing=$(compare -metric AE "$work/doubled.png" "$work/scale2.png" "$work/diff.png" 2>&1 || true)
[ "$differing" = 0 ] || {
  cp "$work/scale1.png" "$work/scale2.png" "$work/diff.png" "${TMPDIR:-/tmp}/" 2>/dev/null || true
  fail "$differing pixels of the scaled window differ from the unscaled one doubled (pictures in ${TMPDIR:-/tmp})"
}
echo "e2e_scaled: passed"
