"""Files handed to the running window by a second launch fill in their artist, sample rate and
channels in the rows the window shows (read as the cells were last painted)."""

import time

NAME = "hand-over"

FILES = ["zhoumo.mp3", "surround51.flac", "short.mid", "short.wav", "mono.wav"]
# What a row shows once its file was read: the columns and a text they must hold. The MP3's
# artist is its tag; every file has a rate, a bit depth or rate and channels (the MIDI file
# those of its synthesizer); the columns without a wanted text just must not show "—".
EXPECTED = {
    "zhoumo.mp3": {"track-artist": "Acceptance Artist", "track-sample-rate": "44.1 kHz"},
    "surround51.flac": {"track-sample-rate": "48 kHz", "track-quality": "16-bit"},
    "short.mid": {},
    "short.wav": {"track-sample-rate": "44.1 kHz", "track-quality": "16-bit"},
    "mono.wav": {"track-sample-rate": "48 kHz", "track-quality": "24-bit"},
}
ALWAYS = ("track-sample-rate", "track-quality", "track-channels")
UNKNOWN = ("", "—", "-")


def rows_by_file(h):
    rows = {}
    for row in h.debug("TrackRows"):
        painted = row["painted"]
        name = (painted.get("track-name") or row["model"].get("track-name") or "")
        for file in FILES:
            stem = file.rsplit(".", 1)[0]
            if name == stem or name.startswith(stem) or (file == "zhoumo.mp3" and name == "周末"):
                rows[file] = row
    return rows


def filled(row, file):
    painted = row["painted"]
    wanted = {column: "" for column in ALWAYS}
    wanted.update(EXPECTED[file])
    for column, text in wanted.items():
        value = painted.get(column)
        if value is None or value.strip() in UNKNOWN or text not in value:
            return False
    return True


def run(h):
    code, seconds, output = h.launch(*[h.fixtures / file for file in FILES])
    h.check(code == 0, f"the second launch hands its files over and ends (status {code}, {seconds:.2f} s) {output.strip()}")
    started = time.monotonic()
    first_seen = {}

    def all_filled():
        rows = rows_by_file(h)
        now = time.monotonic() - started
        for file, row in rows.items():
            if file not in first_seen and filled(row, file):
                first_seen[file] = now
        return len(first_seen) == len(FILES)

    h.wait_until(all_filled, 15, interval=0.25)
    # The first of them starts playing meanwhile; what its open does to its row must not undo
    # what the row showed.
    h.wait_until(lambda: h.debug("WindowState").get("playButton") == "pause.fill", 10)
    time.sleep(1.5)
    rows = rows_by_file(h)
    for file in FILES:
        row = rows.get(file)
        if row is None:
            h.check(False, f"{file}: a row in the list's viewport")
            continue
        shown = {column: row["painted"].get(column) for column in
                 ("track-artist", "track-sample-rate", "track-quality", "track-channels")}
        model = {column: row["model"].get(column) for column in shown}
        when = f"after {first_seen[file]:.1f} s" if file in first_seen else "not within 15 s"
        still = filled(row, file)
        h.check(file in first_seen and still, f"{file}: shown {shown} {when}"
                + ("" if still else f", not any more after the file began playing; model {model}"))
    if first_seen:
        h.note(f"hand-over: rows of {len(first_seen)}/{len(FILES)} files filled in, the last after "
               f"{max(first_seen.values()):.1f} s")
