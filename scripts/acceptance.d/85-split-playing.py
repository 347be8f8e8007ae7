"""Split Channels on the file that plays, chosen from the track menu with the mouse and the
keyboard: the file goes on playing (MPRIS keeps saying Playing, the time runs on) and the status
line never says that playback finished. It once ended at once."""

import subprocess
import time

NAME = "split-playing"
CHANNELS = 8
SECONDS = 40
RATE = 48000


def write_polyphonic(path):
    """An 8-channel WAV whose chna chunk names one independent track per channel (a recorder's
    polyphonic take): a quiet tone in every channel."""
    import math
    import struct
    frames = SECONDS * RATE
    one = b"".join(struct.pack("<h", int(3000 * math.sin(2 * math.pi * 330 * n / RATE))) for n in range(RATE))
    frame_block = b"".join(one[i:i + 2] * CHANNELS for i in range(0, len(one), 2))
    fmt = struct.pack("<HHIIHH", 1, CHANNELS, RATE, RATE * CHANNELS * 2, CHANNELS * 2, 16)
    chna = struct.pack("<HH", CHANNELS, CHANNELS) + b"".join(bytes([track]) + bytes(39)
                                                             for track in range(1, CHANNELS + 1))
    data = frame_block * SECONDS
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"chna" + struct.pack("<I", len(chna)) + chna
    body += b"data" + struct.pack("<I", len(data)) + data
    path.write_bytes(b"RIFF" + struct.pack("<I", len(body)) + body)
    return path


def rows(h):
    return h.debug("TrackRows")


def run(h):
    path = write_polyphonic(h.fixtures / "split-playing.wav")
    before_file = h.write_silence(h.fixtures / "split-before.wav")
    after_file = h.write_silence(h.fixtures / "split-after.wav")
    # A program of its own (a store of its own): the three files are the only ones listed.
    if h.program_running():
        h.quit_program(30)
    support = h.scratch / "split-support"
    support.mkdir(exist_ok=True)
    h.start_program(before_file, path, after_file, extra_environment={"MORVANE_APP_SUPPORT_DIR": str(support)})
    try:
        split(h, path)
    finally:
        h.quit_program(30)


def split(h, path):
    # The import asks whether to split it: "Open As Is" (the second button).
    asked = h.wait_until(lambda: [w for w in h.debug("WindowState")["windows"] if w.get("className") == "QMessageBox"],
                         10)
    h.require(bool(asked), "the import asks whether to split the polyphonic file")
    subprocess.run(["xdotool", "windowactivate", "--sync", str(asked[0]["windowId"])], env=h.environment,
                   capture_output=True, timeout=5)
    for key in ("Tab", "space"):
        subprocess.run(["xdotool", "key", key], env=h.environment, timeout=5)
        time.sleep(0.2)
    # Handed over, they join the Temporary playlist: it is shown.
    main = [w for w in h.debug("WindowState")["windows"] if w.get("role") == "main"][0]
    subprocess.run(["xdotool", "windowactivate", "--sync", str(main["windowId"])], env=h.environment,
                   capture_output=True, timeout=5)
    sidebar = h.debug("PlaylistRows")
    subprocess.run(["xdotool", "mousemove", "--sync", str(sidebar["viewport"]["x"] + sidebar["viewport"]["width"] // 3),
                    str(sidebar["viewport"]["y"] + sidebar["rowHeight"] // 2), "click", "1"], env=h.environment,
                   timeout=5)
    listed = h.wait_until(lambda: "split-after" in [row["model"].get("track-name") for row in rows(h)], 10)
    h.require(bool(listed), "the three files are listed")
    state = h.debug("TrackSelection")
    names = [row["model"].get("track-name") for row in rows(h)]
    row = names.index("split-playing")
    main = [w for w in h.debug("WindowState")["windows"] if w.get("role") == "main"][0]
    subprocess.run(["xdotool", "windowactivate", "--sync", str(main["windowId"])], env=h.environment,
                   capture_output=True, timeout=5)
    viewport = state["viewport"]
    x = viewport["x"] + viewport["width"] // 3
    y = viewport["y"] + int(state["rowHeight"] * (row - state.get("firstVisible", 0) + 0.5))
    # A double click plays it, as a user starts a track.
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "--repeat", "2", "--delay", "80", "1"],
                   env=h.environment, timeout=5)
    playing = h.wait_until(lambda: h.mpris_property("PlaybackStatus") == "Playing"
                           and "split-playing" in (h.debug("WindowState").get("title") or ""), 20)
    h.require(bool(playing), f"the file plays ({h.debug('WindowState').get('title')})")
    time.sleep(1.0)
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "3"], env=h.environment, timeout=5)
    menu = h.wait_until(lambda: [w for w in h.debug("WindowState")["windows"] if w.get("className") == "QMenu"], 5)
    h.require(bool(menu), "a right click opens the track menu")
    # Show in File Manager, Remove from Playlist, (Play Next is off for the playing track), Split Channels.
    for key in ("Down", "Down", "Down", "Return"):
        subprocess.run(["xdotool", "key", key], env=h.environment, timeout=5)
        time.sleep(0.1)
    split = h.wait_until(lambda: len(rows(h)) >= len(names) + CHANNELS - 1, 5)
    h.require(bool(split), f"the row becomes {CHANNELS} channel rows ({[r['model'].get('track-name') for r in rows(h)]})")
    before = h.debug("WindowState")
    statuses = []
    deadline = time.monotonic() + 2.0
    while time.monotonic() < deadline:
        statuses.append((h.mpris_property("PlaybackStatus"), h.debug("WindowState").get("status")))
        time.sleep(0.1)
    after = h.debug("WindowState")
    h.check(all(status == "Playing" for status, _ in statuses),
            f"MPRIS keeps saying Playing after the split ({sorted(set(s for s, _ in statuses))})")
    h.check(not any("finished" in (text or "") or "播放完成" in (text or "") for _, text in statuses),
            f"the status line never says playback finished ({sorted(set(t or '' for _, t in statuses))})")
    h.check((after.get("position") or 0) > (before.get("position") or 0) + 1.0,
            f"the time runs on ({before.get('position')} → {after.get('position')})")
