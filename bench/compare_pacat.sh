#!/usr/bin/env bash
# What the player costs while it plays, set against pacat playing the same
# sound to the same server. A private PulseAudio server with a null sink, a
# private X server (Xvfb) and a private session bus run for the comparison;
# the player plays a demo disc as a virtual drive through SDL's PulseAudio
# driver, and pacat plays the disc's raw sound (44.1 kHz 16-bit stereo) beside
# it. Once both have settled (the player's ring is full and it reads once a
# second), both are measured over the same stretch of time:
#   CPU(stat)   utime + stime of all threads, from /proc/PID/stat, as a share
#               of one core
#   CPU(sched)  the time on a CPU that the scheduler counts for the threads
#               (/proc/PID/task/*/schedstat): the same, but exact where the
#               former counts in clock ticks
#   switches/s  context switches (wake-ups), voluntary and not, summed over
#               the threads (/proc/PID/task/*/status)
# and the ratios player / pacat are printed, then the player's threads. The
# server is measured as well: the clients' buffers set how often it wakes,
# and the shortest one sets it for all of them, pacat included.
#
#   compare-pacat.sh [BIN-DIR] [--seconds N] [--settle N]
#
# BIN-DIR holds tonvik and tonvik-demodisc (default: the folder of this
# script). --seconds is the measured stretch (default 25), --settle the time
# from the player's first sound to its start (default 15).
set -euo pipefail

bin=$(dirname "$0")
seconds=25 settle=15
while [ $# -gt 0 ]; do
    case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    -*) echo "usage: compare-pacat.sh [BIN-DIR] [--seconds N] [--settle N]" >&2; exit 2 ;;
    *) bin=$1; shift ;;
    esac
done
for tool in Xvfb dbus-daemon pulseaudio pactl pacat bc; do
    command -v $tool >/dev/null || { echo "$tool is missing (bash scripts/setup-debian.sh)" >&2; exit 2; }
done
[ -x "$bin/tonvik" ] && [ -x "$bin/tonvik-demodisc" ] || { echo "no tonvik and tonvik-demodisc in $bin" >&2; exit 2; }

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "compare-pacat: $*" >&2
    for log in xvfb bus pulse player pacat; do
        [ -s "$work/$log.log" ] && { echo "--- $log.log"; tail -n 20 "$work/$log.log"; } >&2
    done
    exit 1
}
# Waits up to $1 seconds until the command after it succeeds.
wait_until() {
    local tries=$(($1 * 10))
    shift
    until "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || return 1
        sleep 0.1
    done
}

# The disc lasts beyond the settling and the measured stretch.
"$bin/tonvik-demodisc" "$work/disc" --seconds $((settle + seconds + 20)) >/dev/null

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_until 30 grep -q . "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -n1 "$work/display")

# The player offers itself to the desktop's media controls there, as it does
# on a desktop.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" >"$work/bus.log" 2>&1 &
pids+=($!)
wait_until 30 grep -q . "$work/bus" || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")

mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run" HOME="$work"
unset PULSE_SERVER PULSE_SINK
pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=stderr \
    --load="module-null-sink sink_name=tonvik_bench rate=44100 format=s16le channels=2" \
    --load=module-native-protocol-unix 2>"$work/pulse.log" &
pulse=$!
pids+=($pulse)
wait_until 30 pactl info || fail "the PulseAudio server did not start"

env TONVIK_REAL_DRIVES=0 TONVIK_VIRTUAL_DRIVES="$work/disc/demo.cue" XDG_CONFIG_HOME="$work/config" \
    SDL_AUDIODRIVER=pulseaudio TONVIK_WAVE_DEVICE=sdl TONVIK_TEST_AUTOPLAY=1 QT_QPA_PLATFORM=xcb \
    "$bin/tonvik" >"$work/player.log" 2>&1 &
player=$!
pids+=($player)
# The player's stream appears once two seconds are buffered; pacat starts then.
wait_until 60 sh -c 'pactl list short sink-inputs | grep -q .' || fail "the player plays nothing"
pacat --playback --raw --format=s16le --rate=44100 --channels=2 "$work/disc/demo.bin" >"$work/pacat.log" 2>&1 &
pacat=$!
pids+=($pacat)
sleep "$settle"
for pid in $player $pacat; do
    kill -0 "$pid" 2>/dev/null || fail "process $pid ended before the measurement"
done

# One line per thread of a process: "TID NS SWITCHES NAME", with the time on
# a CPU in nanoseconds and the context switches, voluntary or not. Only shell
# builtins, so that the processes are sampled close together.
threads_sample() {
    local task run name key value switches
    for task in /proc/"$1"/task/*; do
        read -r run _ <"$task/schedstat" 2>/dev/null || continue
        read -r name <"$task/comm"
        switches=0
        while read -r key value _; do
            case $key in voluntary_ctxt_switches: | nonvoluntary_ctxt_switches:) switches=$((switches + value)) ;; esac
        done <"$task/status"
        echo "${task##*/} $run $switches $name"
    done
}
# utime + stime of a whole process in clock ticks (the 14th and 15th fields
# of its stat): all its threads, living and ended.
process_ticks() {
    local stat
    read -r stat <"/proc/$1/stat"
    # The name in parentheses may hold spaces; the third field follows it.
    read -r -a fields <<<"${stat##*) }"
    echo $((fields[11] + fields[12]))
}
# Samples every process into $work/NAME.ticks$1 and $work/NAME.threads$1.
sample_all() {
    local i
    for i in 0 1 2; do
        process_ticks ${measured[i]} >"$work/${names[i]}.ticks$1"
        threads_sample ${measured[i]} >"$work/${names[i]}.threads$1"
    done
}
# "NS SWITCHES" of a process over the stretch, from its threads: a thread
# that began meanwhile counts from its start; one that ended is left out.
threads_delta() {
    awk 'NR == FNR { ns[$1] = $2; sw[$1] = $3; next } { n += $2 - ns[$1]; s += $3 - sw[$1] } END { printf "%.0f %.0f\n", n, s }' \
        "$work/$1.threads0" "$work/$1.threads1"
}

names=(tonvik pacat server)
measured=($player $pacat $pulse)
sample_all 0
start=$(date +%s.%N)
sleep "$seconds"
sample_all 1
elapsed=$(echo "$(date +%s.%N) - $start" | bc -l)
for pid in "${measured[@]}"; do
    kill -0 "$pid" 2>/dev/null || fail "process $pid ended during the measurement"
done

hz=$(getconf CLK_TCK)
for i in 0 1 2; do
    ticks[i]=$(($(<"$work/${names[i]}.ticks1") - $(<"$work/${names[i]}.ticks0")))
    read -r ns[i] sw[i] < <(threads_delta ${names[i]})
done
ratio() {
    if [ "$2" -gt 0 ]; then printf '%.2f' "$(echo "$1 / $2" | bc -l)"; else echo "-"; fi
}
printf 'Over %.1f s, %s s after the player began to play:\n' "$elapsed" "$settle"
printf '%-8s %10s %10s %12s\n' "" "CPU(stat)" "CPU(sched)" "switches/s"
for i in 0 1 2; do
    printf '%-8s %8.3f %% %8.3f %% %12.1f\n' "${names[i]}" "$(echo "100 * ${ticks[i]} / $hz / $elapsed" | bc -l)" \
        "$(echo "100 * ${ns[i]} / 1000000000 / $elapsed" | bc -l)" "$(echo "${sw[i]} / $elapsed" | bc -l)"
done
printf '%-8s %10s %10s %12s   (tonvik / pacat; at most 2 is the aim)\n' ratio "$(ratio ${ticks[0]} ${ticks[1]})" \
    "$(ratio ${ns[0]} ${ns[1]})" "$(ratio ${sw[0]} ${sw[1]})"
echo "The player's threads:"
awk -v t="$elapsed" 'NR == FNR { ns[$1] = $2; sw[$1] = $3; next }
    { name = $4; for (i = 5; i <= NF; ++i) name = name " " $i
      printf "  %-16s %8.3f %% %10.1f switches/s\n", name, 100 * ($2 - ns[$1]) / 1e9 / t, ($3 - sw[$1]) / t }' \
    "$work/tonvik.threads0" "$work/tonvik.threads1"
