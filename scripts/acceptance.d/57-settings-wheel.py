"""The mouse wheel over the settings pages scrolls them and changes no setting: the pointer
sweeps every page (General, View, Audio, Shortcuts) turning the wheel down and up over its
drop-downs, sliders and fields, without a click; afterwards the stored preferences are the
same (window frames aside) and the window keeps its language (one notch over "Interface
language" used to switch it to Japanese)."""

import plistlib
import subprocess
import time
from pathlib import Path

NAME = "settings-wheel"
SIDEBAR_WIDTH = 170
ROW_HEIGHT = 40


def stored_preferences(h):
    """Every stored domain's values, the windows' remembered frames left out."""
    folder = Path(h.environment["XDG_CONFIG_HOME"]) / "morvane"
    values = {}
    for path in sorted(folder.glob("*.plist")):
        try:
            domain = plistlib.loads(path.read_bytes())
        except Exception as error:  # a file being replaced: read again later
            return {"unreadable": f"{path.name}: {error}"}
        for key, value in domain.items():
            if "Frame" not in key and "NSWindow" not in key:
                values[f"{path.stem}/{key}"] = value
    return values


def geometry(h, window_id):
    done = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window_id)], env=h.environment,
                          capture_output=True, text=True, timeout=5)
    values = dict(line.split("=", 1) for line in done.stdout.split() if "=" in line)
    return {key: int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT")}


def xdotool(h, *arguments):
    subprocess.run(["xdotool", *arguments], env=h.environment, capture_output=True, timeout=10)


def settings_window(h):
    for name in ("设置", "Settings"):
        ids = h.x_windows_named(name)
        if ids:
            return ids[0]
    return None


def run(h):
    main = [w["windowId"] for w in h.debug("WindowState")["windows"] if w.get("role") == "main"]
    h.require(bool(main), "the main window is on the screen")
    # An earlier step may have left the settings open: those are used as they are.
    window = settings_window(h)
    if window is None:
        h.key(main[0], "ctrl+comma")
        window = h.wait_until(lambda: settings_window(h), 15)
    h.require(window is not None, "Ctrl+, opens the settings")
    title = "设置" if h.x_windows_named("设置") else "Settings"
    xdotool(h, "windowactivate", "--sync", str(window))
    time.sleep(1)  # the window settles (its frame is remembered on the way)
    before = stored_preferences(h)
    frame = geometry(h, window)
    left = frame["X"] + SIDEBAR_WIDTH + 40
    right = frame["X"] + frame["WIDTH"] - 40
    top = frame["Y"] + 30
    bottom = frame["Y"] + frame["HEIGHT"] - 20
    notches = 0
    for page in range(4):
        # The page's sidebar row, clicked as a user picks a section.
        xdotool(h, "mousemove", "--sync", str(frame["X"] + SIDEBAR_WIDTH // 2),
                str(frame["Y"] + 12 + ROW_HEIGHT * page + ROW_HEIGHT // 2), "click", "1")
        time.sleep(0.5)
        for button in ("5", "4"):  # down the page, then up again
            for y in range(top, bottom, 24):
                for x in range(left, right, max((right - left) // 3, 1)):
                    xdotool(h, "mousemove", "--sync", str(x), str(y), "click", button)
                    notches += 1
    h.log(f"{notches} wheel notches over the four pages")
    # Whatever a notch stored would be written within a second or two.
    time.sleep(3)
    after = stored_preferences(h)
    changed = sorted(key for key in set(before) | set(after) if before.get(key) != after.get(key))
    h.check(not changed, "the wheel changed no stored preference"
            + (f" (changed: {', '.join(f'{k}: {before.get(k)!r} → {after.get(k)!r}' for k in changed)})"
               if changed else ""))
    h.check(bool(h.x_windows_named(title)), f"the settings window keeps its language (titled {title})")
    # Closed as a user closes it (Ctrl+W, the window's own close): destroying its X window
    # behind the program's back would leave it unable to show the settings again.
    h.key(window, "ctrl+w")
    h.check(bool(h.wait_until(lambda: settings_window(h) is None, 5)), "Ctrl+W closes the settings")
