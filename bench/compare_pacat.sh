#!/usr/bin/env bash
# What the player costs while it plays, against pacat (the floor: a program
# that does nothing but hand a file to the server) and against mpv and
# Audacious where they are installed, each measured ALONE on the same private
# sound server, in alternating rounds: the server wakes every client at the
# pace of the shortest buffer among them, so programs measured side by side
# follow each other's costs. Once on a private PulseAudio server and once on
# a private PipeWire (pipewire, wireplumber and pipewire-pulse, at 44.1 kHz),
# each with a null sink, under a private X server and session bus.
#
# In every round each program plays the same sound (the demo disc: the player
# from a virtual drive through its own PulseAudio stream, the others from the
# disc's raw sound or a WAV of it), settles, and is measured over the stretch:
#   CPU        the time on a CPU the scheduler counts for all its threads
#              (/proc/PID/task/*/schedstat), as a share of one core
#   wake-ups/s context switches, voluntary and not, summed over its threads
#              (/proc/PID/task/*/status): each is the thread going to sleep
#              and being woken again, or being pre-empted
# The player is then paused and stopped (through its desktop controls, as a
# media key does) and measured again for a stretch in each state. The table
# gives the median of the rounds, and the ratio player / pacat; then the
# player's threads in each state, from the last round.
#
#   compare_pacat.sh [BIN-DIR] [--seconds N] [--rounds N] [--servers "pulse pipewire"]
#
# BIN-DIR holds tonvik and tonvik-demodisc (default: the folder of this
# script). --seconds is each measured stretch (default 15), --rounds the
# number of rounds (default 3).
set -euo pipefail

bin=$(dirname "$0")
seconds=15 rounds=3 servers="pulse pipewire"
settle=4 fill=12
while [ $# -gt 0 ]; do
    case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --servers) servers=$2; shift 2 ;;
    -*) echo "usage: compare_pacat.sh [BIN-DIR] [--seconds N] [--rounds N] [--servers LIST]" >&2; exit 2 ;;
    *) bin=$1; shift ;;
    esac
done
for tool in Xvfb dbus-daemon dbus-send pactl pacat bc; do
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
    echo "compare_pacat: $*" >&2
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- ${log##*/}"; tail -n 20 "$log"; } >&2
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
# Ends a process the script started and waits for it.
end() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# The disc lasts beyond every stretch a program plays in one go.
"$bin/tonvik-demodisc" "$work/disc" --seconds $((settle + 3 * seconds + 30)) >/dev/null
# The same sound as a WAV file for the players that want one.
make_wav() {
    local size
    size=$(stat -c %s "$work/disc/demo.bin")
    le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"; }
    {
        printf 'RIFF'; le32 $((size + 36)); printf 'WAVEfmt '; le32 16
        printf '\x01\x00\x02\x00'; le32 44100; le32 176400; printf '\x04\x00\x10\x00'
        printf 'data'; le32 "$size"
        cat "$work/disc/demo.bin"
    } >"$work/demo.wav"
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_until 30 grep -q . "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -n1 "$work/display")
# The player offers itself to the desktop's media controls there, as on a
# desktop; the script pauses and stops it that way.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" >"$work/bus.log" 2>&1 &
pids+=($!)
wait_until 30 grep -q . "$work/bus" || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")

mkdir -m 700 "$work/run"
mkdir -p "$work/config/pipewire/pipewire.conf.d"
cat >"$work/config/pipewire/pipewire.conf.d/bench.conf" <<'CONF'
context.properties = {
    default.clock.rate = 44100
}
CONF
export XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" HOME="$work"
unset PULSE_SERVER PULSE_SINK PIPEWIRE_REMOTE

server_pids=()
start_server() {
    server_pids=()
    case $1 in
    pulse)
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=stderr \
            --load="module-null-sink sink_name=tonvik_bench rate=44100 format=s16le channels=2" \
            --load=module-native-protocol-unix 2>"$work/pulse.log" &
        server_pids+=($!)
        wait_until 30 pactl info || fail "the PulseAudio server did not start"
        ;;
    pipewire)
        pipewire >"$work/pipewire.log" 2>&1 &
        server_pids+=($!)
        wait_until 30 pw-cli info 0 || fail "pipewire does not answer"
        wireplumber >"$work/wireplumber.log" 2>&1 &
        server_pids+=($!)
        pipewire-pulse >"$work/pipewire-pulse.log" 2>&1 &
        server_pids+=($!)
        wait_until 30 pactl info || fail "pipewire-pulse does not answer"
        pactl load-module module-null-sink sink_name=tonvik_bench rate=44100 format=s16le channels=2 >/dev/null ||
            fail "no null sink"
        wait_until 30 pactl set-default-sink tonvik_bench || fail "the null sink cannot be made the default"
        wait_until 30 sh -c '[ "$(pactl get-default-sink)" = tonvik_bench ]' || fail "no default sink"
        ;;
    esac
    pids+=("${server_pids[@]}")
}
stop_server() {
    local pid
    for pid in "${server_pids[@]}"; do end "$pid"; done
}

# "NS SWITCHES" of a process now: the time on a CPU in nanoseconds and the
# context switches, summed over its threads; with --threads, one line per
# thread "TID NS SWITCHES NAME" instead. Shell builtins only, so that the
# sample is taken quickly.
sample() {
    local pid=$1 each=${2:-} task run name key value switches total_ns=0 total_sw=0
    for task in /proc/"$pid"/task/*; do
        read -r run _ <"$task/schedstat" 2>/dev/null || continue
        switches=0
        while read -r key value _; do
            case $key in voluntary_ctxt_switches: | nonvoluntary_ctxt_switches:) switches=$((switches + value)) ;; esac
        done <"$task/status" 2>/dev/null || continue
        if [ -n "$each" ]; then
            read -r name <"$task/comm"
            echo "${task##*/} $run $switches $name"
        fi
        total_ns=$((total_ns + run)) total_sw=$((total_sw + switches))
    done
    [ -n "$each" ] || echo "$total_ns $total_sw"
}
# Measures process $1 for $seconds: prints "CPU% WAKEUPS/S" and leaves its
# threads' figures in $work/threads.$2.
measure() {
    local pid=$1 label=$2 ns0 sw0 ns1 sw1 t0 t1 elapsed
    sample "$pid" --threads >"$work/threads0"
    read -r ns0 sw0 < <(sample "$pid")
    t0=$(date +%s.%N)
    sleep "$seconds"
    read -r ns1 sw1 < <(sample "$pid")
    t1=$(date +%s.%N)
    sample "$pid" --threads >"$work/threads1"
    kill -0 "$pid" 2>/dev/null || fail "$label ended during its measurement"
    elapsed=$(echo "$t1 - $t0" | bc -l)
    awk -v t="$elapsed" 'NR == FNR { ns[$1] = $2; sw[$1] = $3; next }
        { name = $4; for (i = 5; i <= NF; ++i) name = name " " $i
          printf "  %-16s %7.3f %% %8.2f wake-ups/s\n", name, 100 * ($2 - ns[$1]) / 1e9 / t, ($3 - sw[$1]) / t }' \
        "$work/threads0" "$work/threads1" >"$work/threads.$label"
    echo "$(echo "100 * ($ns1 - $ns0) / 1000000000 / $elapsed" | bc -l) $(echo "($sw1 - $sw0) / $elapsed" | bc -l)"
}
# Waits until the server plays a stream of process $1's.
stream_of() {
    pactl list sink-inputs 2>/dev/null | grep -q "application.process.id = \"$1\""
}

mpris() {
    dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.tonvik /org/mpris/MediaPlayer2 \
        "org.mpris.MediaPlayer2.$1" >/dev/null
}
player_status() {
    dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.tonvik /org/mpris/MediaPlayer2 \
        org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player string:PlaybackStatus 2>/dev/null |
        grep -q "\"$1\""
}

# One run of a program: starts it, lets it settle, measures it; appends
# "CPU WAKEUPS" to $work/$server.$name (and for the player the paused and
# stopped figures to $work/$server.paused and .stopped). run_player runs one
# that only plays: the rest of its line, logged to $work/$name.log.
run_player() { # SERVER NAME LABEL COMMAND...
    local server=$1 name=$2 label=$3
    shift 3
    "$@" >"$work/$name.log" 2>&1 &
    local pid=$!
    pids+=($pid)
    wait_until 30 stream_of "$pid" || fail "$label plays nothing"
    sleep "$settle"
    measure "$pid" "$server.$name" >>"$work/$server.$name"
    end "$pid"
}
run_pacat() {
    run_player "$1" pacat pacat \
        pacat --playback --raw --format=s16le --rate=44100 --channels=2 "$work/disc/demo.bin"
}
run_tonvik() {
    env TONVIK_REAL_DRIVES=0 TONVIK_VIRTUAL_DRIVES="$work/disc/demo.cue" TONVIK_WAVE_DEVICE=pulse \
        TONVIK_TEST_AUTOPLAY=1 QT_QPA_PLATFORM=xcb "$bin/tonvik" >>"$work/tonvik.log" 2>&1 &
    local pid=$!
    pids+=($pid)
    wait_until 60 stream_of "$pid" || fail "the player plays nothing"
    # The ring (20 s) fills at the quiet speed, in about 9 s; then the reader
    # settles to its once-a-second look, and the stretch measured is what
    # playing costs for the rest of a disc.
    sleep "$fill"
    measure "$pid" "$1.tonvik" >>"$work/$1.tonvik"
    mpris Player.Pause
    wait_until 10 player_status Paused || fail "the player does not pause"
    sleep 2
    measure "$pid" "$1.paused" >>"$work/$1.paused"
    mpris Player.Stop
    wait_until 10 player_status Stopped || fail "the player does not stop"
    sleep 2
    measure "$pid" "$1.stopped" >>"$work/$1.stopped"
    mpris Quit
    wait_until 20 sh -c "! kill -0 $pid" || end "$pid"
    wait "$pid" 2>/dev/null || true
}
run_mpv() {
    run_player "$1" mpv mpv mpv --no-config --no-video --no-terminal --ao=pulse "$work/demo.wav"
}
run_audacious() {
    # A home of its own each round: no playlist or settings carry over.
    rm -rf "$work/audacious-home"
    mkdir -p "$work/audacious-home"
    run_player "$1" audacious Audacious env HOME="$work/audacious-home" \
        XDG_CONFIG_HOME="$work/audacious-home/.config" audacious --headless "$work/demo.wav"
}

programs="pacat tonvik"
for extra in mpv audacious; do
    if command -v $extra >/dev/null; then
        programs="$programs $extra"
    else
        echo "($extra is not installed: left out)"
    fi
done
case " $programs " in *" mpv "* | *" audacious "*) make_wav ;; esac

# The median of column $2 of file $1.
median() {
    sort -g -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

for server in $servers; do
    case $server in
    pulse) command -v pulseaudio >/dev/null || { echo "(no pulseaudio: left out)"; continue; } ;;
    pipewire)
        for tool in pipewire wireplumber pipewire-pulse pw-cli; do
            command -v $tool >/dev/null || { echo "(no $tool: PipeWire left out)"; continue 2; }
        done ;;
    *) fail "unknown server $server" ;;
    esac
    start_server "$server"
    for round in $(seq 1 "$rounds"); do
        # Each round in another order, so that no program always follows the same one.
        order=$programs
        [ $((round % 2)) -eq 0 ] && order=$(echo "$programs" | tr ' ' '\n' | tac | tr '\n' ' ')
        for program in $order; do
            "run_$program" "$server"
        done
        echo "($server: round $round of $rounds done)" >&2
    done
    stop_server

    echo
    echo "$server: each program alone, medians of $rounds rounds of $seconds s"
    printf '%-22s %10s %12s %10s %10s\n' "" "CPU" "wake-ups/s" "CPU/pacat" "wake/pacat"
    pacat_cpu=$(median "$work/$server.pacat" 1) pacat_sw=$(median "$work/$server.pacat" 2)
    for program in $programs paused stopped; do
        cpu=$(median "$work/$server.$program" 1) sw=$(median "$work/$server.$program" 2)
        case $program in
        tonvik) label="tonvik playing" ;;
        paused | stopped) label="tonvik $program" ;;
        *) label=$program ;;
        esac
        printf '%-22s %8.3f %% %12.2f %10.2f %10.2f\n' "$label" "$cpu" "$sw" "$(echo "$cpu / $pacat_cpu" | bc -l)" \
            "$(echo "$sw / $pacat_sw" | bc -l)"
    done
    for state in tonvik paused stopped; do
        echo "The player's threads, $state (last round):"
        cat "$work/threads.$server.$state"
    done
    echo "pacat's threads (last round):"
    cat "$work/threads.$server.pacat"
done
