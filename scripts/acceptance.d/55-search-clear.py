"""The track search emptied in every way a user empties it, in the real window: after a query
shows its results, Ctrl+A then Backspace, Escape and a click on the field's clear button each
take the results away with the text, and the next query lists its own matches only (read
through the debug object's TrackSearch)."""

import subprocess
import time

NAME = "search-clear"
NAMES = ["臨時ニュース", "臨時列車", "weekend walk"]


def search(h):
    return h.debug("TrackSearch")


def run(h):
    folder = h.fixtures / "search-clear"
    folder.mkdir(exist_ok=True)
    files = [h.write_silence(folder / f"{name}.wav", seconds=2) for name in NAMES]
    code, seconds, output = h.launch(*files)
    h.check(code == 0, f"the files are handed over (status {code}, {seconds:.2f} s)")
    main = h.wait_until(lambda: [w for w in h.debug("WindowState")["windows"] if w.get("role") == "main"], 15)
    h.require(bool(main), "the main window is there")
    window = main[0]["windowId"]
    subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], env=h.environment, capture_output=True,
                   timeout=5)
    time.sleep(0.5)

    clicks = [0]

    def click(rect):
        # Never where the pointer already is: `mousemove --sync` would wait for a move forever.
        clicks[0] += 1
        x = rect["x"] + rect["width"] // 2 + (clicks[0] % 5) - 2
        y = rect["y"] + rect["height"] // 2 + (clicks[0] % 2)
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=h.environment,
                       timeout=5)

    def type_query(text):
        field = search(h)["field"]
        click(field)
        h.wait_until(lambda: search(h).get("hasFocus"), 5)
        subprocess.run(["xdotool", "type", "--delay", "120", text], env=h.environment, timeout=10)
        return h.wait_until(lambda: (lambda s: s if s.get("text") == text and s.get("overlayVisible") and s.get("rows")
                                     else None)(search(h)), 8) or search(h)

    query = "臨時"
    shown = type_query(query)
    if shown.get("text") != query:
        h.log(f"xdotool typed {shown.get('text')!r} for {query!r}: the clearing is checked with an ASCII query")
        h.key(window, "Escape")
        query = "walk"
        shown = type_query(query)
    h.require(shown.get("overlayVisible") and len(shown.get("rows", [])) >= 1,
              f"{query!r} shows its results ({shown.get('rows')})")
    h.screenshot("search-results.png")

    def cleared(way):
        state = h.wait_until(lambda: (lambda s: s if s.get("text") == "" and not s.get("overlayVisible")
                                      and not s.get("rows") else None)(search(h)), 5) or search(h)
        h.check(state.get("text") == "" and not state.get("overlayVisible") and not state.get("rows"),
                f"{way} empties the field and takes the results away (text {state.get('text')!r}, overlay "
                f"{state.get('overlayVisible')}, rows {state.get('rows')})")

    h.key(window, "ctrl+a")
    subprocess.run(["xdotool", "key", "--clearmodifiers", "BackSpace"], env=h.environment, timeout=5)
    cleared("Ctrl+A, Backspace")
    h.screenshot("search-cleared.png")

    type_query(query)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], env=h.environment, timeout=5)
    cleared("Escape")

    type_query(query)
    button = search(h).get("clearButton")
    h.check(bool(button), "the field shows a clear button while it holds a query")
    if button:
        click(button)
        cleared("the clear button")

    after = type_query("weekend")
    h.check(after.get("rows") == ["weekend walk"],
            f"the next query lists its own matches only ({after.get('rows')})")
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], env=h.environment, timeout=5)
