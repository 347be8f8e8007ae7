"""Convert Playlist to Managed Library on a saved playlist that holds a video, an MP3, a MIDI file
and WAVs named in four scripts, chosen from the playlist's menu: every track stays, in the order
the user had (a video's row was once dropped at the folder's next sync, and the tracks came back
sorted by file name); a file dropped into the folder later joins at the end.
The program is started on a store of its own (and quit at the end)."""

import plistlib
import subprocess
import time
from pathlib import Path

NAME = "managed-convert"
PLAYLIST = "Convert Order"
TRACKS = ["さくらの歌", "clip", "周末见", "song", "夜空の星", "tune", "별빛 노래"]


def write_midi(path):
    events = bytearray()
    for note in (60, 64, 67, 72):
        events += bytes([0x00, 0x90, note, 0x60, 0x60, 0x80, note, 0x40])
    events += bytes([0x00, 0xFF, 0x2F, 0x00])
    track = b"MTrk" + len(events).to_bytes(4, "big") + bytes(events)
    header = b"MThd" + (6).to_bytes(4, "big") + (0).to_bytes(2, "big") + (1).to_bytes(2, "big") + (96).to_bytes(2, "big")
    path.write_bytes(header + track)
    return path


def names(h):
    return [row["model"].get("track-name") for row in h.debug("TrackRows")]


def run(h):
    if h.program_running():
        h.quit_program(30)
    folder = h.fixtures / "managed-convert"
    folder.mkdir(exist_ok=True)
    files = {}
    for title in TRACKS:
        if title == "clip":
            files[title] = h.ffmpeg("managed-convert/clip.mp4", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10",
                                    "-f", "lavfi", "-i", "sine=frequency=440", "-t", "3", "-pix_fmt", "yuv420p",
                                    "-c:v", "libx264", "-c:a", "aac", "-shortest")
        elif title == "song":
            files[title] = h.ffmpeg("managed-convert/song.mp3", "-f", "lavfi", "-i", "sine=frequency=330:duration=3",
                                    "-c:a", "libmp3lame", "-b:a", "128k")
        elif title == "tune":
            files[title] = write_midi(folder / "tune.mid")
        else:
            files[title] = h.write_silence(folder / f"{title}.wav", seconds=3)
    support = h.scratch / "convert-support"
    support.mkdir(exist_ok=True)
    items = [{"path": str(files[title]), "title": title, "duration": 3.0, "playable": True} for title in TRACKS]
    with open(support / "playlists.plist", "wb") as out:
        plistlib.dump([{"id": "ACCEPTANCE-CONVERT", "name": PLAYLIST, "playbackMode": 0, "items": items}], out,
                      fmt=plistlib.FMT_XML)
    h.start_program(extra_environment={"MORVANE_APP_SUPPORT_DIR": str(support)})
    try:
        convert(h)
    finally:
        h.quit_program(30)


def convert(h):
    found = h.wait_until(lambda: [r for r in h.debug("PlaylistRows").get("rows", []) if r["name"] == PLAYLIST], 15)
    h.require(bool(found), f"the stored playlist is listed ({h.debug('PlaylistRows').get('rows')})")
    sidebar = h.debug("PlaylistRows")
    main = [w for w in h.debug("WindowState")["windows"] if w.get("role") == "main"][0]
    subprocess.run(["xdotool", "windowactivate", "--sync", str(main["windowId"])], env=h.environment,
                   capture_output=True, timeout=5)
    x = sidebar["viewport"]["x"] + sidebar["viewport"]["width"] // 3
    y = sidebar["viewport"]["y"] + int(sidebar["rowHeight"] * (found[0]["row"] + 0.5))
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=h.environment, timeout=5)
    listed = h.wait_until(lambda: names(h) == TRACKS, 10)
    h.require(bool(listed), f"its tracks are listed in the stored order ({names(h)})")
    subprocess.run(["xdotool", "click", "3"], env=h.environment, timeout=5)
    h.require(bool(h.wait_until(lambda: [w for w in h.debug("WindowState")["windows"]
                                         if w.get("className") == "QMenu"], 5)), "the playlist's menu opens")
    # Rename Playlist, Convert Playlist to Managed Library.
    for key in ("Down", "Down", "Return"):
        subprocess.run(["xdotool", "key", key], env=h.environment, timeout=5)
        time.sleep(0.1)
    asked = h.wait_until(lambda: [w for w in h.debug("WindowState")["windows"]
                                  if w.get("className") == "QMessageBox"], 5)
    h.require(bool(asked), "converting asks first")
    time.sleep(0.3)
    subprocess.run(["xdotool", "key", "Return"], env=h.environment, timeout=5)
    root = Path(h.environment["HOME"]) / "Music" / "Morvane" / "Playlists" / PLAYLIST
    copied = h.wait_until(lambda: root.is_dir() and (root / "clip.mp4").exists()
                          and len([p for p in root.iterdir() if not p.name.startswith(".")]) == len(TRACKS), 15)
    h.require(bool(copied), f"every file is copied into the folder ({sorted(p.name for p in root.iterdir())})")
    # The folder watcher's look at the folder after the copies (its debounce and the sync).
    time.sleep(2.0)
    h.check(names(h) == TRACKS, f"after the conversion every track stays in its order ({names(h)})")
    h.write_silence(root.parent / "late arrival.wav", seconds=2)
    (root.parent / "late arrival.wav").rename(root / "late arrival.wav")
    joined = h.wait_until(lambda: names(h) == TRACKS + ["late arrival"], 10)
    h.check(bool(joined), f"a file dropped into the folder joins at the end ({names(h)})")
