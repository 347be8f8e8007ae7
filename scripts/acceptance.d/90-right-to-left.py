"""The window in Arabic, started as a user whose interface language is Arabic starts it: it runs
right to left (the playlist sidebar on the right of the track list, the title column rightmost,
the sidebar and the list each where the other's mirror image stands in English), while the
timeline keeps the elapsed time left of the duration. It once stayed left to right. A screenshot
of each language is kept in the scratch folder (run with --keep to look at them).
The program is started twice on settings and a store of its own (and quit at the end)."""

import plistlib
import subprocess
from pathlib import Path

NAME = "right-to-left"
ARABIC = 9
ENGLISH = 1


def start(h, language, track):
    """The program on a fresh settings folder whose interface language is `language`."""
    tag = "ar" if language == ARABIC else "en"
    config = h.scratch / f"rtl-config-{tag}"
    (config / "morvane").mkdir(parents=True, exist_ok=True)
    with open(config / "morvane" / "standard.plist", "wb") as out:
        plistlib.dump({"appLanguage": language}, out, fmt=plistlib.FMT_BINARY)
    support = h.scratch / f"rtl-support-{tag}"
    support.mkdir(exist_ok=True)
    h.start_program(track, extra_environment={"XDG_CONFIG_HOME": str(config), "MORVANE_APP_SUPPORT_DIR": str(support)})


def layout(h):
    """Where the parts are, relative to the main window's client area, once the track is listed."""
    def ready():
        state = h.debug("WindowState")
        parts = state.get("mainParts", {})
        columns = h.debug("TrackSelection").get("columns", [])
        if "sidebar" in parts and "trackList" in parts and columns and state.get("title"):
            return state, columns
        return None
    found = h.wait_until(ready, 20)
    h.require(bool(found), "the window shows its sidebar, its list and the list's columns")
    state, columns = found
    main = [w for w in state["windows"] if w.get("role") == "main"][0]
    left, width = main["clientX"], main["clientWidth"]

    def span(part):
        x = state["mainParts"][part]["x"] - left
        return x, x + state["mainParts"][part]["width"]
    return {
        "direction": state.get("layoutDirection"),
        "width": width,
        "sidebar": span("sidebar"),
        "trackList": span("trackList"),
        "timeline": span("timeline") if "timeline" in state["mainParts"] else None,
        "columns": [(c["identifier"], c["x"] - left) for c in sorted(columns, key=lambda c: c["x"])],
        "windowId": main["windowId"],
    }


def screenshot(h, name):
    path = h.scratch / "screenshots" / name
    path.parent.mkdir(exist_ok=True)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-video_size", "1600x1000", "-i",
                    h.environment.get("DISPLAY", ":99"), "-frames:v", "1", str(path)],
                   env=h.environment, capture_output=True, timeout=30)
    h.log(f"screenshot: {path}" + ("" if path.exists() else " (not written)"))
    return path


def mirrored(span, width):
    return width - span[1], width - span[0]


def near(a, b, slack=3):
    return abs(a[0] - b[0]) <= slack and abs(a[1] - b[1]) <= slack


def run(h):
    track = h.write_silence(h.fixtures / "rtl-track.wav", seconds=20)
    if h.program_running():
        h.quit_program(30)

    start(h, ENGLISH, track)
    try:
        subprocess.run(["xdotool", "mousemove", "0", "0"], env=h.environment, capture_output=True, timeout=5)
        english = layout(h)
        screenshot(h, "main-en.png")
    finally:
        h.quit_program(30)
    h.check(english["direction"] == "leftToRight", f"in English the window runs left to right ({english['direction']})")
    h.check(english["sidebar"][1] <= english["trackList"][0],
            f"in English the sidebar {english['sidebar']} is left of the list {english['trackList']}")

    start(h, ARABIC, track)
    try:
        subprocess.run(["xdotool", "mousemove", "0", "0"], env=h.environment, capture_output=True, timeout=5)
        arabic = layout(h)
        screenshot(h, "main-ar.png")
    finally:
        h.quit_program(30)
    width = arabic["width"]
    h.check(arabic["direction"] == "rightToLeft", f"in Arabic the window runs right to left ({arabic['direction']})")
    h.check(arabic["sidebar"][0] >= arabic["trackList"][1],
            f"in Arabic the sidebar {arabic['sidebar']} is right of the list {arabic['trackList']}")
    h.check(width == english["width"], f"both windows are as wide ({english['width']}, {width})")
    h.check(near(arabic["sidebar"], mirrored(english["sidebar"], width)),
            f"the Arabic sidebar {arabic['sidebar']} stands where the English one's mirror image is "
            f"{mirrored(english['sidebar'], width)}")
    h.check(near(arabic["trackList"], mirrored(english["trackList"], width)),
            f"the Arabic list {arabic['trackList']} stands where the English one's mirror image is "
            f"{mirrored(english['trackList'], width)}")
    names = [name for name, _ in arabic["columns"]]
    english_names = [name for name, _ in english["columns"]]
    h.check(names == list(reversed(english_names)),
            f"the columns run from the right ({' '.join(names)}; in English {' '.join(english_names)})")
    h.check(bool(names) and names[-1] == "track-name", "the title column is the rightmost")
    if english["timeline"] and arabic["timeline"]:
        h.check(near(arabic["timeline"], english["timeline"]),
                f"the timeline keeps its place ({arabic['timeline']}, in English {english['timeline']})")
