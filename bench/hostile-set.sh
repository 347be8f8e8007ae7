#!/usr/bin/env bash
# The hostile set: files made to cost time or memory, run through `morvane-analyze` and the window.
#   bench/hostile-set.sh [BUILD_DIR] [--keep FOLDER] [--only NAME] [--no-window | --window-only]
# BUILD_DIR is a release build with the tools (default build/rel). The files are made once in
# FOLDER (default a temporary folder, removed at the end; about 1.6 GB on disk, sparse where
# the file is zeros). One line per file and run: the seconds, the peak resident memory of the
# process in MB and its exit status; loudness runs also give FFmpeg's `ebur128` time on the same
# file. "window" runs the real program (offscreen, null sound device) with the file opened in its
# Temporary playlist for WINDOW_SECONDS (default 20), then asks it to quit (SIGTERM): its
# seconds are those it took to end, its memory the high-water mark before SIGTERM.
# Targets: every run at most 400 MB; every run but the loudness of a long file at most 10 s;
# loudness no slower than ebur128.
set -u

build=build/rel
keep=""
only=""
window=1
analyses=1
while [ $# -gt 0 ]; do
    case "$1" in
    --keep) keep="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    --no-window) window=0; shift ;;
    --window-only) analyses=0; shift ;;
    *) build="$1"; shift ;;
    esac
done
analyze="$build/morvane-analyze"
program="$build/morvane"
if [ ! -x "$analyze" ]; then
    echo "hostile-set: no $analyze (build the release build first)" >&2
    exit 2
fi
if [ -n "$keep" ]; then
    folder="$keep"
    mkdir -p "$folder"
else
    folder=$(mktemp -d /tmp/morvane-hostile-XXXXXX)
    trap 'rm -rf "$folder"' EXIT
fi
window_seconds=${WINDOW_SECONDS:-20}

# A Standard MIDI File of 587 bytes whose notes lie across 24 hours: 96 ticks a quarter at
# 120 BPM (5.2 ms a tick), 50 half-second notes, each after a rest of about 29 minutes.
make_midi() {
    python3 - "$1" <<'EOF'
import struct, sys
def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)
events = bytearray()
notes = 50
gap = (24 * 3600 * 192) // notes  # ticks: 192 a second
for index in range(notes):
    key = 48 + (index * 7) % 36
    events += vlq(0 if index == 0 else gap) + bytes([0x90, key, 100])
    events += vlq(96) + bytes([0x80, key, 0])
events += b"\x00\xff\x2f\x00"
data = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" + struct.pack(">I", len(events)) + events
pad = 587 - len(data)
if pad > 0:  # a text event at the start keeps the size the attacked file had
    text = b"\x00\xff\x01" + vlq(pad - 4) + b"x" * (pad - 4)
    events = bytearray(text) + events
    data = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" + struct.pack(">I", len(events)) + events
open(sys.argv[1], "wb").write(data)
EOF
}

make_files() {
    local f="$folder"
    [ -s "$f/midi-24h.mid" ] || make_midi "$f/midi-24h.mid"
    if [ ! -s "$f/silent-10h.flac" ]; then
        ffmpeg -v error -y -f lavfi -i anullsrc=r=44100:cl=stereo -t 36000 -c:a flac "$f/silent-10h.flac"
    fi
    if [ ! -s "$f/padded-1g.mp3" ]; then
        ffmpeg -v error -y -f lavfi -i "sine=f=440:r=44100:d=20" -ac 2 -c:a libmp3lame -b:a 192k "$f/padded-1g.mp3"
        truncate -s 1G "$f/padded-1g.mp3"
    fi
    [ -s "$f/zeros-1g.mp3" ] || truncate -s 1G "$f/zeros-1g.mp3"
    if [ ! -s "$f/beat-25min.flac" ]; then
        ffmpeg -v error -y -f lavfi -i \
            "aevalsrc=0.4*sin(2*PI*220*t)*exp(-9*mod(t\,0.5))+0.1*sin(2*PI*55*t)|0.4*sin(2*PI*330*t)*exp(-9*mod(t\,0.5))+0.1*sin(2*PI*55*t):s=44100:d=1500" \
            -c:a flac "$f/beat-25min.flac"
    fi
    if [ ! -s "$f/store/Morvane/playlists.plist" ]; then
        mkdir -p "$f/store/Morvane"
        truncate -s 1G "$f/store/Morvane/playlists.plist"
    fi
}

# "seconds peakMB status" of a command.
measure() {
    local report
    report=$(mktemp)
    /usr/bin/time -f "%e %M %x" -o "$report" "$@" >/dev/null 2>&1
    # The last line: time adds "Command exited with non-zero status N" before it.
    tail -n 1 "$report" | awk '{ printf "%7.2f %8.1f %4s", $1, $2 / 1024, $3 }'
    rm -f "$report"
}

ebur128_seconds() {
    /usr/bin/time -f "%e" -o /dev/stdout ffmpeg -nostdin -v error -i "$1" -af ebur128 -f null - 2>/dev/null | tail -n 1
}

# The window with FILE in its Temporary playlist, a private data folder (a copy of DATA if
# given), for WINDOW_SECONDS; then SIGTERM. Prints the seconds it took to end after SIGTERM
# (killed after 10 more), its resident high-water mark (VmHWM, read just before SIGTERM) and
# its exit status.
window_run() {
    local file="$1" data="${2:-}"
    local home
    home=$(mktemp -d)
    if [ -n "$data" ]; then
        cp -a "$data/." "$home/" 2>/dev/null || true
    fi
    mkdir -p "$home/config" "$home/cache" "$home/runtime"
    chmod 700 "$home/runtime"
    (
        export XDG_DATA_HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
        export XDG_RUNTIME_DIR="$home/runtime" MORVANE_AUDIO_BACKEND=null QT_QPA_PLATFORM=offscreen
        if [ -n "$file" ]; then
            "$program" "$file" >/dev/null 2>&1 &
        else
            "$program" >/dev/null 2>&1 &
        fi
        local pid=$!
        sleep "$window_seconds"
        local peak
        peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
        local start
        start=$(date +%s.%N)
        kill -TERM "$pid" 2>/dev/null
        local waited=0
        while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 100 ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid"
        local status=$?
        awk -v start="$start" -v now="$(date +%s.%N)" -v peak="${peak:-0}" -v status="$status" \
            'BEGIN { printf "%7.2f %8.1f %4s", now - start, peak / 1024, status }'
    )
    rm -rf "$home"
}

row() {
    printf "%-22s %-10s %s\n" "$1" "$2" "$3"
}

make_files
printf "%-22s %-10s %7s %8s %4s  %s\n" file run seconds peakMB exit "ebur128 s"
for name in midi-24h.mid silent-10h.flac padded-1g.mp3 zeros-1g.mp3 beat-25min.flac; do
    if [ -n "$only" ] && [ "$only" != "$name" ]; then
        continue
    fi
    file="$folder/$name"
    case "$name" in
    silent-10h.flac) runs="loudness" ;;
    beat-25min.flac) runs="tempo key" ;;
    *) runs="loudness tempo key" ;;
    esac
    [ "$analyses" = 1 ] || runs=""
    for run in $runs; do
        line=$(measure "$analyze" "$file" "--$run")
        if [ "$run" = loudness ]; then
            case "$name" in
            *.mid) line="$line  -" ;; # FFmpeg has no MIDI decoder
            *) line="$line  $(ebur128_seconds "$file")" ;;
            esac
        fi
        row "$name" "$run" "$line"
    done
    if [ "$window" = 1 ]; then
        row "$name" window "$(window_run "$file")"
    fi
done
if [ "$window" = 1 ] && { [ -z "$only" ] || [ "$only" = playlists.plist ]; }; then
    row "playlists.plist 1GB" window "$(window_run "" "$folder/store")"
fi
