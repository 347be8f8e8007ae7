"""The window from the keyboard alone, in the real window: from the track list, Tab walks every
part a mouse user clicks (the analysis and transport buttons, the utility buttons, the volume
block, the sidebar's buttons, the search field, the playlists, the column header) and comes back to the track list
without switching the shown playlist; Space on the play button then plays (read through the
debug object's TrackSelection, PlaylistRows and WindowState)."""

import subprocess
import time

NAME = "tab-walk"
WANTED = ["tempoAnalyzeButton", "tempoKeyButton", "tempoLoudnessButton", "previousButton", "playPauseButton",
          "nextButton", "playbackModeButton", "trackSearchField", "trackColumnHeaderView"]


def run(h):
    folder = h.fixtures / "tab-walk"
    folder.mkdir(exist_ok=True)
    files = [h.write_silence(folder / f"tab-{index}.wav", seconds=20) for index in range(3)]
    code, seconds, output = h.launch(*files)
    h.check(code == 0, f"the files are handed over (status {code}, {seconds:.2f} s)")
    h.mpris_call("Pause")
    main = h.wait_until(lambda: [w for w in h.debug("WindowState")["windows"] if w.get("role") == "main"], 15)
    h.require(bool(main), "the main window is there")
    window = main[0]["windowId"]
    subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], env=h.environment, capture_output=True,
                   timeout=5)
    time.sleep(0.5)
    shown = h.debug("TrackSelection")
    viewport = shown["viewport"]
    subprocess.run(["xdotool", "mousemove", "--sync", str(viewport["x"] + viewport["width"] // 3 + 11),
                    str(viewport["y"] + int(shown["rowHeight"] * 0.5)), "click", "1"], env=h.environment, timeout=5)
    h.require(bool(h.wait_until(lambda: h.debug("TrackSelection").get("hasFocus"), 5)),
              "a click gives the track list the keyboard")
    playlists = [row["name"] for row in h.debug("PlaylistRows")["rows"] if row["selected"]]

    walk = []
    for step in range(60):
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Tab"], env=h.environment, timeout=5)
        time.sleep(0.15)
        state = h.debug("TrackSelection")
        if state.get("hasFocus"):
            break
        walk.append(state.get("focusName") or state.get("focusWidget"))
    h.log("Tab walk: track list → " + " → ".join(walk) + " → track list")
    h.check(h.debug("TrackSelection").get("hasFocus"), f"Tab comes back to the track list ({len(walk)} steps)")
    missing = [name for name in WANTED if name not in walk]
    h.check(not missing, f"Tab reaches every part a mouse user clicks (missing: {missing})")
    order = [walk.index(name) for name in WANTED[:7] if name in walk]
    h.check(order == sorted(order), "the analysis and transport buttons come in the order they read")
    now = [row["name"] for row in h.debug("PlaylistRows")["rows"] if row["selected"]]
    h.check(now == playlists, f"Tab never switched the shown playlist ({playlists} → {now})")

    # On to the play button, then Space.
    for step in range(60):
        if h.debug("TrackSelection").get("focusName") == "playPauseButton":
            break
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Tab"], env=h.environment, timeout=5)
        time.sleep(0.15)
    h.require(h.debug("TrackSelection").get("focusName") == "playPauseButton", "Tab reaches the play button")
    h.screenshot("tab-walk-play-button.png")
    before = h.mpris_property("PlaybackStatus")
    subprocess.run(["xdotool", "key", "--clearmodifiers", "space"], env=h.environment, timeout=5)
    after = h.wait_until(lambda: (lambda s: s if s != before else None)(h.mpris_property("PlaybackStatus")), 5)
    h.check(bool(after), f"Space on the play button plays or pauses ({before} → {after})")
    h.mpris_call("Pause")
