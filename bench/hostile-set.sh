#!/usr/bin/env bash
# The hostile set: files made to cost time or memory, run through `morvane-analyze` and the window.
#   bench/hostile-set.sh [BUILD_DIR] [--keep FOLDER] [--only NAME] [--no-window | --window-only] [--xcb]
# BUILD_DIR is a release build with the tools (default build/rel). The files are made once in
# FOLDER (default a temporary folder, removed at the end; about 3.3 GB on disk, sparse where
# the file is zeros). One line per file and run ("probe" is `morvane-probe`, the file probe and
# artwork reader): the seconds, the peak resident memory of the process in MB and its exit
# status; loudness runs also give FFmpeg's `ebur128` time on the same file. "window" runs the
# real program (offscreen, or on the X display of $DISPLAY with --xcb, as under
# `xvfb-run -a -s "-screen 0 1600x1000x24" bench/hostile-set.sh --xcb`; null sound device)
# with the file opened in its Temporary playlist
# for WINDOW_SECONDS (default 20), then asks it to quit (SIGTERM): its seconds are those it
# took to end, its memory the high-water mark before SIGTERM.
# Targets: every run at most 400 MB; every run but the loudness of a long file at most 10 s;
# loudness no slower than ebur128. The status is 1 when a run peaked over 400 MB.
set -u

build=build/rel
keep=""
only=""
window=1
analyses=1
platform=offscreen
while [ $# -gt 0 ]; do
    case "$1" in
    --keep) keep="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    --no-window) window=0; shift ;;
    --window-only) analyses=0; shift ;;
    --xcb) platform=xcb; shift ;;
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

# A 5-second MP3 whose ID3v2.4 tag holds a 20 MB title and a 20 MB artist (UTF-8, the artist
# with two-byte characters and cut inside one).
make_huge_tags() {
    local plain="$1.plain.mp3"
    ffmpeg -v error -y -f lavfi -i "sine=f=440:r=44100:d=5" -c:a libmp3lame -b:a 128k "$plain"
    python3 - "$1" "$plain" <<'EOF'
import sys
def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])
def frame(identifier, text):
    body = b"\x03" + text
    return identifier + synchsafe(len(body)) + b"\x00\x00" + body
size = 20 * 1024 * 1024
frames = frame(b"TIT2", ("Title " * (size // 6 + 1)).encode()[:size])
frames += frame(b"TPE1", ("\u00c4rtist " * (size // 8 + 1)).encode()[: size - 1])
tag = b"ID3\x04\x00\x00" + synchsafe(len(frames)) + frames
open(sys.argv[1], "wb").write(tag + open(sys.argv[2], "rb").read())
EOF
    rm -f "$plain"
}

# A noisy 4000 x 4000 JPEG padded to SIZE bytes (decoders stop at its end marker).
make_padded_jpeg() {
    ffmpeg -v error -y -f lavfi -i "nullsrc=s=4000x4000,geq=lum='random(1)*255':cb=128:cr=128" -frames:v 1 \
        -q:v 2 "$1.noise.jpg"
    python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); open(sys.argv[2], "wb").write(d + bytes(int(sys.argv[3]) - len(d)))' \
        "$1.noise.jpg" "$1" "$2"
    rm -f "$1.noise.jpg"
}

# A 5-second FLAC with twelve 16 MB PICTURE blocks, the last one the front cover.
make_flac_pictures() {
    local plain="$1.plain.flac"
    ffmpeg -v error -y -f lavfi -i "sine=f=440:r=44100:d=5" -c:a flac "$plain"
    make_padded_jpeg "$1.jpg" 16000000
    python3 - "$1" "$plain" "$1.jpg" <<'EOF'
import struct, sys
data = open(sys.argv[2], "rb").read()
position, blocks = 4, []
while True:
    header, length = data[position], int.from_bytes(data[position + 1:position + 4], "big")
    blocks.append((header & 0x7F, data[position + 4:position + 4 + length]))
    position += 4 + length
    if header & 0x80:
        break
image = open(sys.argv[3], "rb").read()
def picture(kind):
    mime = b"image/jpeg"
    return struct.pack(">II", kind, len(mime)) + mime + struct.pack(">IIIIII", 0, 4000, 4000, 24, 0, len(image)) + image
blocks = blocks[:1] + [(6, picture(3 if index == 11 else 0)) for index in range(12)] + blocks[1:]
out = bytearray(b"fLaC")
for index, (kind, body) in enumerate(blocks):
    out += bytes([kind | (0x80 if index == len(blocks) - 1 else 0)]) + len(body).to_bytes(3, "big") + body
open(sys.argv[1], "wb").write(out + data[position:])
EOF
    rm -f "$plain" "$1.jpg"
}

# A 5-second M4A whose cover atom holds 300 MB (a small cover made by ffmpeg, then grown).
make_m4a_cover() {
    local plain="$1.plain.m4a" small="$1.small.m4a"
    ffmpeg -v error -y -f lavfi -i "sine=f=440:r=44100:d=5" -c:a aac "$plain"
    make_padded_jpeg "$1.jpg" 300000000
    ffmpeg -v error -y -f lavfi -i "color=c=red:s=64x64" -frames:v 1 "$1.small.jpg"
    ffmpeg -v error -y -i "$plain" -i "$1.small.jpg" -map 0 -map 1 -c copy -disposition:v:0 attached_pic "$small"
    python3 - "$1" "$small" "$1.jpg" <<'EOF'
import struct, sys
data = bytearray(open(sys.argv[2], "rb").read())
def find(start, end, path, chain):
    position = start
    while position + 8 <= end:
        size, kind = struct.unpack(">I4s", data[position:position + 8])
        if kind == path[0]:
            chain.append(position)
            if len(path) == 1:
                return chain
            return find(position + 8 + (4 if kind == b"meta" else 0), position + size, path[1:], chain)
        position += size
    sys.exit("no " + path[0].decode())
chain = find(0, len(data), [b"moov", b"udta", b"meta", b"ilst", b"covr", b"data"], [])
atom = chain[-1]
size = struct.unpack(">I", data[atom:atom + 4])[0]
image = open(sys.argv[3], "rb").read()
grown = data[atom:atom + 16] + image  # the moov atom follows the audio, so no offset moves
struct.pack_into(">I", grown, 0, len(grown))
for parent in chain[:-1]:
    struct.pack_into(">I", data, parent, struct.unpack(">I", data[parent:parent + 4])[0] + len(grown) - size)
open(sys.argv[1], "wb").write(data[:atom] + grown + data[atom + size:])
EOF
    rm -f "$plain" "$small" "$1.jpg" "$1.small.jpg"
}

# An Ogg file (CODEC: libvorbis, libopus or flac) of 5 seconds whose comment header holds COUNT
# pictures of SIZE bytes each as METADATA_BLOCK_PICTURE comments (the last one the front
# cover); FLAC in Ogg gets them as PICTURE metadata packets, as FLAC itself stores them. The
# header pages are written anew (page numbers and checksums) around the new packets.
#   make_ogg_pictures FILE CODEC COUNT SIZE
make_ogg_pictures() {
    local plain="$1.plain.ogg"
    ffmpeg -v error -y -f lavfi -i "sine=f=440:r=48000:d=5" -c:a "$2" -f ogg "$plain"
    make_padded_jpeg "$1.jpg" "$4"
    python3 - "$1" "$plain" "$1.jpg" "$3" <<'EOF'
import base64, struct, sys, zlib
data = open(sys.argv[2], "rb").read()
image = open(sys.argv[3], "rb").read()
count = int(sys.argv[4])
reverse = bytes(int(f"{value:08b}"[::-1], 2) for value in range(256))
def crc(page):  # Ogg's CRC-32 (not reflected, no final xor) through zlib's reflected one
    value = zlib.crc32(page.translate(reverse), 0xFFFFFFFF) ^ 0xFFFFFFFF
    return int(f"{value:032b}"[::-1], 2)
pages, position = [], 0
while position < len(data):
    assert data[position:position + 4] == b"OggS"
    segments = data[position + 26]
    table = data[position + 27:position + 27 + segments]
    end = position + 27 + segments + sum(table)
    pages.append((data[position:position + 27 + segments], data[position + 27 + segments:end], table))
    position = end
# The header packets, and the first page after them.
packets, current, index = [], b"", 0
flac = pages[0][1][:5] == b"\x7fFLAC"
while True:
    header, body, table = pages[index]
    offset = 0
    for lace in table:
        current += body[offset:offset + lace]
        offset += lace
        if lace < 255:
            packets.append(current)
            current = b""
    index += 1
    if current:
        continue
    if flac and len(packets) > 1 and packets[-1][0] & 0x80:
        break
    if not flac and len(packets) >= (3 if packets[0][:7] == b"\x01vorbis" else 2):
        break
def picture(kind):
    mime = b"image/jpeg"
    return struct.pack(">II", kind, len(mime)) + mime + struct.pack(">IIIIII", 0, 4000, 4000, 24, 0, len(image)) + image
kinds = [3 if number == count - 1 else 0 for number in range(count)]
if flac:
    # The mapping packet (STREAMINFO in it), then one packet per metadata block: the pictures
    # go before the last block, and the mapping packet counts them.
    last = packets[-1]
    blocks = packets[1:-1] + [bytes([last[0] & 0x7F]) + last[1:]]
    blocks += [bytes([6]) + len(picture(kind)).to_bytes(3, "big") + picture(kind) for kind in kinds]
    blocks[-1] = bytes([blocks[-1][0] | 0x80]) + blocks[-1][1:]
    first = bytearray(packets[0])
    struct.pack_into(">H", first, 7, len(blocks))
    packets = [bytes(first)] + blocks
else:
    comment = packets[1]
    vorbis = comment[:7] == b"\x03vorbis"
    start = 7 if vorbis else 8
    vendor = struct.unpack("<I", comment[start:start + 4])[0]
    at = start + 4 + vendor
    entries = struct.unpack("<I", comment[at:at + 4])[0]
    fields, cursor = [], at + 4
    for _ in range(entries):
        size = struct.unpack("<I", comment[cursor:cursor + 4])[0]
        fields.append(comment[cursor + 4:cursor + 4 + size])
        cursor += 4 + size
    fields.append(b"TITLE=Pictures in Ogg")
    fields += [b"METADATA_BLOCK_PICTURE=" + base64.b64encode(picture(kind)) for kind in kinds]
    rebuilt = comment[:at] + struct.pack("<I", len(fields)) + b"".join(struct.pack("<I", len(f)) + f for f in fields)
    packets[1] = rebuilt + (b"\x01" if vorbis else b"")
serial = pages[0][0][14:18]
out, sequence = bytearray(), 0
def page(kind, granule, laces, body):
    global sequence
    head = bytearray(b"OggS\x00" + bytes([kind]) + struct.pack("<q", granule) + serial + struct.pack("<I", sequence)
        + b"\x00\x00\x00\x00" + bytes([len(laces)]) + bytes(laces))
    sequence += 1
    struct.pack_into("<I", head, 22, crc(bytes(head) + body))
    out.extend(head)
    out.extend(body)
for number, packet in enumerate(packets):
    laces = [255] * (len(packet) // 255) + [len(packet) % 255]
    offset, continued = 0, False
    while laces:
        chunk, laces = laces[:255], laces[255:]
        size = sum(chunk)
        kind = (0x02 if number == 0 and not continued else 0) | (0x01 if continued else 0)
        page(kind, -1 if laces else 0, chunk, packet[offset:offset + size])
        offset += size
        continued = True
for header, body, table in pages[index:]:
    page(header[5], struct.unpack("<q", header[6:14])[0], table, body)
open(sys.argv[1], "wb").write(out)
EOF
    rm -f "$plain" "$1.jpg"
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
    [ -s "$f/huge-tags.mp3" ] || make_huge_tags "$f/huge-tags.mp3"
    [ -s "$f/pictures-12x16m.flac" ] || make_flac_pictures "$f/pictures-12x16m.flac"
    [ -s "$f/cover-300m.m4a" ] || make_m4a_cover "$f/cover-300m.m4a"
    [ -s "$f/pictures-12x16m.ogg" ] || make_ogg_pictures "$f/pictures-12x16m.ogg" libvorbis 12 16000000
    [ -s "$f/pictures-12x16m.opus" ] || make_ogg_pictures "$f/pictures-12x16m.opus" libopus 12 16000000
    [ -s "$f/pictures-12x16m.oga" ] || make_ogg_pictures "$f/pictures-12x16m.oga" flac 12 16000000
    [ -s "$f/cover-300m.ogg" ] || make_ogg_pictures "$f/cover-300m.ogg" libvorbis 1 300000000
    if [ ! -s "$f/cover-png-11000.mp3" ]; then
        # A PNG of 11,000 x 11,000 pixels (under 1 MB) as the cover of a short MP3.
        ffmpeg -v error -y -f lavfi -i "color=c=red:s=11000x11000" -frames:v 1 "$f/cover-11000.png"
        ffmpeg -v error -y -f lavfi -i "sine=f=440:r=44100:d=5" -i "$f/cover-11000.png" -map 0 -map 1 \
            -c:a libmp3lame -c:v copy -disposition:v:0 attached_pic "$f/cover-png-11000.mp3"
        rm -f "$f/cover-11000.png"
    fi
    if [ ! -s "$f/mjpeg-16000.avi" ]; then
        ffmpeg -v error -y -f lavfi -i "testsrc=s=16000x16000:r=1:d=4" -f lavfi -i "sine=f=440:r=44100:d=4" \
            -c:v mjpeg -q:v 31 -pix_fmt yuvj420p -c:a pcm_s16le -shortest "$f/mjpeg-16000.avi"
    fi
    if [ ! -s "$f/mjpeg-8192-25fps.avi" ]; then
        ffmpeg -v error -y -f lavfi -i "testsrc=s=8192x8192:r=25:d=4" -f lavfi -i "sine=f=440:r=44100:d=4" \
            -c:v mjpeg -q:v 31 -pix_fmt yuvj420p -c:a pcm_s16le -shortest "$f/mjpeg-8192-25fps.avi"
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
        export XDG_RUNTIME_DIR="$home/runtime" MORVANE_AUDIO_BACKEND=null QT_QPA_PLATFORM=$platform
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

# Every run's peak against the 400 MB target; the script's status says whether all kept it.
over=0
check_peak() {
    local peak
    peak=$(echo "$2" | awk '{ print $2 }')
    if awk -v peak="$peak" 'BEGIN { exit !(peak > 400) }'; then
        over=$((over + 1))
        echo "hostile-set: $1 peaked at $peak MB (over 400 MB)" >&2
    fi
}

make_files
printf "%-22s %-10s %7s %8s %4s  %s\n" file run seconds peakMB exit "ebur128 s"
for name in midi-24h.mid silent-10h.flac padded-1g.mp3 zeros-1g.mp3 beat-25min.flac huge-tags.mp3 \
    pictures-12x16m.flac cover-300m.m4a pictures-12x16m.ogg pictures-12x16m.opus pictures-12x16m.oga cover-300m.ogg \
    cover-png-11000.mp3 mjpeg-16000.avi mjpeg-8192-25fps.avi; do
    if [ -n "$only" ] && [ "$only" != "$name" ]; then
        continue
    fi
    file="$folder/$name"
    case "$name" in
    silent-10h.flac) runs="loudness" ;;
    beat-25min.flac) runs="tempo key" ;;
    huge-tags.mp3 | pictures-* | cover-*) runs="probe" ;;
    mjpeg-*) runs="probe loudness" ;;
    *) runs="loudness tempo key" ;;
    esac
    [ "$analyses" = 1 ] || runs=""
    for run in $runs; do
        if [ "$run" = probe ]; then
            # The file probe and artwork reader: one JSON line about the file.
            line=$(measure "$build/morvane-probe" "$file")
        else
            line=$(measure "$analyze" "$file" "--$run")
        fi
        check_peak "$name $run" "$line"
        if [ "$run" = loudness ]; then
            case "$name" in
            *.mid) line="$line  -" ;; # FFmpeg has no MIDI decoder
            *) line="$line  $(ebur128_seconds "$file")" ;;
            esac
        fi
        row "$name" "$run" "$line"
    done
    if [ "$window" = 1 ]; then
        line=$(window_run "$file")
        check_peak "$name window" "$line"
        row "$name" window "$line"
    fi
done
if [ "$window" = 1 ] && { [ -z "$only" ] || [ "$only" = playlists.plist ]; }; then
    line=$(window_run "" "$folder/store")
    check_peak "playlists.plist window" "$line"
    row "playlists.plist 1GB" window "$line"
fi
[ "$over" = 0 ]
