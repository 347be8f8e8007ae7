"""The menu bar from the keyboard alone, in the real window: F10 opens the first menu, Left walks
round the bar's end to View (the arrows stay in the menus: the playing position never jumps
back) and Return runs its first item, Focus Search; the search field then has the keyboard
(read through the debug object's TrackSelection and WindowState)."""

import subprocess
import time

NAME = "menu-keys"


def position(h):
    return h.debug("WindowState").get("position")


def run(h):
    folder = h.fixtures / "menu-keys"
    folder.mkdir(exist_ok=True)
    code, seconds, output = h.launch(h.write_silence(folder / "menu-keys.wav"))
    h.check(code == 0, f"a file is handed over (status {code}, {seconds:.2f} s)")
    main = h.wait_until(lambda: [w for w in h.debug("WindowState")["windows"] if w.get("role") == "main"], 15)
    h.require(bool(main), "the main window is there")
    window = main[0]["windowId"]
    subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], env=h.environment, capture_output=True,
                   timeout=5)
    time.sleep(0.5)
    before = position(h)
    focus = h.debug("TrackSelection").get("focusWidget")
    h.require(focus != "MVTrackSearchTextField", f"the search field has no keyboard yet ({focus})")

    # One run of keys, as a user types them, with no pointer: F10 opens the application menu,
    # two to the left round the end (Window, View), Return on its first item.
    subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "200", "F10", "Left", "Left", "Return"],
                   env=h.environment, timeout=10)
    focused = h.wait_until(lambda: h.debug("TrackSelection").get("focusWidget") == "MVTrackSearchTextField", 5)
    h.check(bool(focused), f"View › Focus Search ran from the keyboard (focus: "
                           f"{h.debug('TrackSelection').get('focusWidget')})")
    after = position(h)
    if isinstance(before, (int, float)) and isinstance(after, (int, float)):
        h.check(after >= before - 0.05, f"Left in the menus never jumped back ({before:.2f} s → {after:.2f} s)")
    still = [w for w in h.debug("WindowState")["windows"] if w.get("role") == "main"]
    h.check(bool(still), "the main window is still there")
