"""Home and End in the track list, typed into the real window: Home/End and Ctrl+Home/Ctrl+End
make the first or last row current and selected and scroll it into view; with Shift the
selection runs from the clicked row; the arrows and Page Down past the viewport's edge bring
the row they reach into view (read through the debug object's TrackSelection)."""

import subprocess
import time

NAME = "list-keys"
COUNT = 40


def selection(h):
    return h.debug("TrackSelection")


def run(h):
    folder = h.fixtures / "list-keys"
    folder.mkdir(exist_ok=True)
    files = [h.write_silence(folder / f"row-{index:02d}.wav") for index in range(COUNT)]
    code, seconds, output = h.launch(*files)
    h.check(code == 0, f"{COUNT} files are handed over (status {code}, {seconds:.2f} s)")
    state = h.wait_until(lambda: (lambda s: s if s.get("rowCount", 0) >= COUNT else None)(selection(h)), 15)
    h.require(bool(state), f"the list holds the files ({(state or {}).get('rowCount')} rows)")
    rows = state["rowCount"]
    last = rows - 1
    h.require(state["lastVisible"] < last or state["firstVisible"] > 0,
              f"the list is longer than its viewport (rows {state['firstVisible']}–{state['lastVisible']} of {rows})")
    main = [w for w in h.debug("WindowState")["windows"] if w.get("role") == "main"]
    h.require(bool(main), "the main window is there")
    window = main[0]["windowId"]

    # A click on the second row in view gives the list the keyboard, as a user does.
    subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], env=h.environment, capture_output=True,
                   timeout=5)
    viewport = state["viewport"]
    x = viewport["x"] + viewport["width"] // 3
    y = viewport["y"] + int(state["rowHeight"] * 1.5)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=h.environment, timeout=5)
    clicked = h.wait_until(lambda: (lambda s: s if s.get("hasFocus") and len(s.get("selected", [])) == 1 else None)(
        selection(h)), 5)
    h.require(bool(clicked), f"a click selects a row and gives the list the keyboard ({selection(h)})")

    def after(keys, current, selected, shown):
        """Types the keys; None for the current row (and its selection and visibility) takes what
        the keys reached, which must then be shown."""
        for key in keys.split():
            h.key(window, key)
        if current is None:
            time.sleep(0.5)
            reached = selection(h)
            current, selected, shown = reached["current"], [reached["current"]], reached["current"]
        state = h.wait_until(lambda: (lambda s: s if s.get("current") == current and s.get("selected") == selected
                                      else None)(selection(h)), 3)
        state = state or selection(h)
        visible = state["firstVisible"] <= shown <= state["lastVisible"]
        label = keys if len(keys.split()) == 1 else f"{keys.split()[0]} ×{len(keys.split())}"
        h.check(state.get("current") == current and state.get("selected") == selected and visible,
                f"{label}: current row {state.get('current')} (wanted {current}), selected "
                f"{compact(state.get('selected'))} (wanted {compact(selected)}), rows "
                f"{state['firstVisible']}–{state['lastVisible']} in view")

    started = time.monotonic()
    after("End", last, [last], last)
    after("Home", 0, [0], 0)
    after("ctrl+End", last, [last], last)
    after("ctrl+Home", 0, [0], 0)
    # Back to the clicked row (the pointer is still there), then extend from it.
    subprocess.run(["xdotool", "click", "1"], env=h.environment, timeout=5)
    clicked = h.wait_until(lambda: (lambda s: s if len(s.get("selected", [])) == 1 and s["selected"][0] > 0
                                    else None)(selection(h)), 3)
    h.require(bool(clicked), f"a click selects a row below the first ({selection(h)})")
    anchor = clicked["selected"][0]
    after("shift+End", last, list(range(anchor, rows)), last)
    after("shift+Home", 0, list(range(0, anchor + 1)), 0)
    # The arrows and the page keys past the viewport's edge bring the row they reach into view.
    below = state["lastVisible"] - state["firstVisible"] + 3
    after("Down " * below, below, [below], below)
    after("Next", None, None, None)
    after("Home", 0, [0], 0)
    h.note(f"list-keys: Home/End over {rows} rows checked in {time.monotonic() - started:.1f} s")


def compact(rows):
    if not rows:
        return rows
    return f"{rows[0]}…{rows[-1]} ({len(rows)})" if len(rows) > 3 else rows
