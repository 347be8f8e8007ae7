"""Disable Managed Library on a playlist whose folder holds files that exist only there (a folder
made outside the program and moved into the managed playlists folder): the confirmation is
answered with Return, the folder stays, and the notice that says so takes the keyboard: one
Return closes it. Five Returns once left it open (they reached the blocked main window).
The kept folder does not come back as a new playlist."""

import shutil
import subprocess
import time
from pathlib import Path

NAME = "managed-kept-notice"
PLAYLIST = "Kept Notice"


def windows(h, class_name=None, object_name=None):
    return [w for w in h.debug("WindowState").get("windows", [])
            if (class_name is None or w.get("className") == class_name)
            and (object_name is None or w.get("objectName") == object_name)]


def playlist_rows(h):
    return [row for row in h.debug("PlaylistRows").get("rows", []) if row["name"] == PLAYLIST]


def run(h):
    if not h.program_running():
        h.start_program()
    root = Path(h.environment["HOME"]) / "Music" / "Morvane" / "Playlists"
    root.mkdir(parents=True, exist_ok=True)
    staging = h.fixtures / PLAYLIST
    staging.mkdir(exist_ok=True)
    for name in ("one", "two"):
        h.write_silence(staging / f"{name}.wav", seconds=2)
    folder = root / PLAYLIST
    shutil.move(str(staging), str(folder))
    found = h.wait_until(lambda: playlist_rows(h), 15)
    h.require(bool(found), f"the folder becomes a managed playlist ({h.debug('PlaylistRows').get('rows')})")
    sidebar = h.debug("PlaylistRows")
    row = found[0]["row"]
    main = [w for w in windows(h) if w.get("role") == "main"][0]
    subprocess.run(["xdotool", "windowactivate", "--sync", str(main["windowId"])], env=h.environment,
                   capture_output=True, timeout=5)
    viewport = sidebar["viewport"]
    x = viewport["x"] + viewport["width"] // 3
    y = viewport["y"] + int(sidebar["rowHeight"] * (row + 0.5))
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=h.environment, timeout=5)
    # One of its tracks plays meanwhile (a double click), as it did for the user.
    tracks = h.wait_until(lambda: (lambda s: s if s.get("rowCount", 0) >= 2 else None)(h.debug("TrackSelection")), 5)
    h.require(bool(tracks), "its tracks are listed")
    tx = tracks["viewport"]["x"] + tracks["viewport"]["width"] // 3
    ty = tracks["viewport"]["y"] + tracks["rowHeight"] // 2
    subprocess.run(["xdotool", "mousemove", "--sync", str(tx), str(ty), "click", "--repeat", "2", "--delay", "80", "1"],
                   env=h.environment, timeout=5)
    h.wait_until(lambda: h.mpris_property("PlaybackStatus") == "Playing", 10)
    time.sleep(0.5)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "3"], env=h.environment, timeout=5)
    menu = h.wait_until(lambda: windows(h, "QMenu"), 5)
    h.require(bool(menu), "a right click on the playlist opens its menu")
    # Rename Playlist, Disable Managed Library.
    for key in ("Down", "Down", "Return"):
        subprocess.run(["xdotool", "key", key], env=h.environment, timeout=5)
        time.sleep(0.1)
    confirm = h.wait_until(lambda: windows(h, "QMessageBox"), 5)
    h.require(bool(confirm), "Disable Managed Library asks first")
    time.sleep(0.3)
    subprocess.run(["xdotool", "key", "Return"], env=h.environment, timeout=5)
    notice = h.wait_until(lambda: windows(h, object_name="MVErrorSheet"), 10)
    h.require(bool(notice), "a notice says the folder was kept")
    h.check(folder.is_dir() and (folder / "one.wav").exists(), "the folder and its files stay")
    time.sleep(0.5)
    subprocess.run(["xdotool", "key", "Return"], env=h.environment, timeout=5)
    closed = h.wait_until(lambda: not windows(h, object_name="MVErrorSheet"), 3)
    h.check(bool(closed), "one Return closes the notice")
    if not closed:
        for _ in range(4):
            subprocess.run(["xdotool", "key", "Return"], env=h.environment, timeout=5)
            time.sleep(0.2)
        h.check(not windows(h, object_name="MVErrorSheet"), "four more Returns close it")
    # Another look at the folders (a file changed in the root) adopts nothing.
    time.sleep(1.0)
    (root / "touch.txt").write_text("x")
    time.sleep(1.5)
    (root / "touch.txt").unlink()
    h.check(len(playlist_rows(h)) == 1, f"the kept folder does not come back as a second playlist "
                                         f"({[r['name'] for r in h.debug('PlaylistRows').get('rows', [])]})")
    # The Temporary playlist, shown again for the next steps.
    sidebar = h.debug("PlaylistRows")
    viewport = sidebar["viewport"]
    subprocess.run(["xdotool", "mousemove", "--sync", str(viewport["x"] + viewport["width"] // 3),
                    str(viewport["y"] + sidebar["rowHeight"] // 2), "click", "1"], env=h.environment, timeout=5)
    time.sleep(0.3)
