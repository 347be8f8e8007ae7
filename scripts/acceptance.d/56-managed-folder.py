"""A managed playlist whose folder changes on disk while a track of it is selected: files deleted
above the selected track and a file added (it joins at the end; as a user does in a file manager)
change the rows, and the selection stays on the track the user chose, also when the playlist is shown again
after another one and when the chosen track is the last one. It once stayed on the row number, so
the selection jumped to another track each time the folder changed.

The folder is made outside the managed playlists folder and moved in whole, so the program sees
it once, complete, and makes a managed playlist of it. At the end the Temporary playlist is shown
again for the steps after this one."""

import shutil
import subprocess
import time
from pathlib import Path

NAME = "managed-folder"
PLAYLIST = "Road Trip"
TRACKS = [f"{index:02d} Track" for index in range(1, 9)]
CHOSEN = "06 Track"


def click(h, viewport, row_height, row):
    x = viewport["x"] + viewport["width"] // 3
    y = viewport["y"] + int(row_height * (row + 0.5))
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=h.environment, timeout=5)


def shown_names(h):
    return [row["model"].get("track-name") for row in h.debug("TrackRows")]


def selected_names(h):
    """The names of the selected track rows, as the list shows them."""
    names = shown_names(h)
    return [names[row] if row < len(names) else None for row in h.debug("TrackSelection").get("selected", [])]


def run(h):
    root = Path(h.environment["HOME"]) / "Music" / "Morvane" / "Playlists"
    root.mkdir(parents=True, exist_ok=True)
    staging = h.fixtures / PLAYLIST
    staging.mkdir(exist_ok=True)
    for name in TRACKS:
        h.write_silence(staging / f"{name}.wav")
    folder = root / PLAYLIST
    shutil.move(str(staging), str(folder))

    def playlist_row():
        state = h.debug("PlaylistRows")
        for row in state.get("rows", []):
            if row["name"] == PLAYLIST:
                return state, row["row"]
        return None

    found = h.wait_until(playlist_row, 15)
    h.require(bool(found), f"the folder becomes a managed playlist ({h.debug('PlaylistRows').get('rows')})")
    sidebar, row = found
    main = [w for w in h.debug("WindowState")["windows"] if w.get("role") == "main"]
    h.require(bool(main), "the main window is there")
    subprocess.run(["xdotool", "windowactivate", "--sync", str(main[0]["windowId"])], env=h.environment,
                   capture_output=True, timeout=5)
    click(h, sidebar["viewport"], sidebar["rowHeight"], row)
    listed = h.wait_until(lambda: shown_names(h) == TRACKS, 10)
    h.require(bool(listed), f"a click on the playlist shows its tracks ({shown_names(h)})")

    tracks = h.debug("TrackSelection")
    click(h, tracks["viewport"], tracks["rowHeight"], TRACKS.index(CHOSEN))
    chosen = h.wait_until(lambda: selected_names(h) == [CHOSEN], 5)
    h.require(bool(chosen), f"a click selects {CHOSEN} ({selected_names(h)})")

    # Two files above the chosen one are deleted.
    for name in TRACKS[1:3]:
        (folder / f"{name}.wav").unlink()
    left = [name for name in TRACKS if name not in TRACKS[1:3]]
    synced = h.wait_until(lambda: shown_names(h) == left, 10)
    h.check(bool(synced), f"the deleted files leave the list ({shown_names(h)})")
    time.sleep(0.5)
    h.check(selected_names(h) == [CHOSEN],
            f"after files above it were deleted, {CHOSEN} is still the selected track ({selected_names(h)})")

    # A file that sorts first is added: it joins at the end, the playlist keeps its order.
    h.write_silence(h.fixtures / "00 Track.wav")
    shutil.move(str(h.fixtures / "00 Track.wav"), str(folder / "00 Track.wav"))
    grown = [*left, "00 Track"]
    synced = h.wait_until(lambda: shown_names(h) == grown, 10)
    h.check(bool(synced), f"the added file joins the list ({shown_names(h)})")
    time.sleep(0.5)
    h.check(selected_names(h) == [CHOSEN],
            f"after a file was added, {CHOSEN} is still the selected track ({selected_names(h)})")

    # Another playlist shown, then this one again: it comes back with the chosen track.
    sidebar = h.debug("PlaylistRows")
    click(h, sidebar["viewport"], sidebar["rowHeight"], 0)
    h.wait_until(lambda: shown_names(h) != grown, 5)
    click(h, sidebar["viewport"], sidebar["rowHeight"], row)
    h.wait_until(lambda: shown_names(h) == grown, 5)
    time.sleep(0.5)
    h.check(selected_names(h) == [CHOSEN],
            f"shown again, the playlist comes back with {CHOSEN} selected ({selected_names(h)})")

    # The last track chosen, and files above it deleted: its row is then past the list's new
    # length until the rows above it have left.
    tracks = h.debug("TrackSelection")
    click(h, tracks["viewport"], tracks["rowHeight"], len(grown) - 1)
    h.require(bool(h.wait_until(lambda: selected_names(h) == [grown[-1]], 5)),
              f"a click selects {grown[-1]} ({selected_names(h)})")
    for name in grown[:2]:
        (folder / f"{name}.wav").unlink()
    synced = h.wait_until(lambda: shown_names(h) == grown[2:], 10)
    h.check(bool(synced), f"the deleted files leave the list ({shown_names(h)})")
    time.sleep(0.5)
    h.check(selected_names(h) == [grown[-1]],
            f"after files above the last track were deleted, {grown[-1]} is still selected ({selected_names(h)})")

    # The Temporary playlist, shown again for the next steps.
    click(h, sidebar["viewport"], sidebar["rowHeight"], 0)
    h.wait_until(lambda: shown_names(h) != grown, 5)
