"""Select All, then clicks, in the real window: Ctrl+A selects every row and every selected row
is painted selected (also after scrolling and in a larger window; a picture of the screen is
kept); a click on one of them then selects that row alone and makes it current, a second click
moves there, and Up moves on from it (read through the debug object's TrackSelection)."""

import subprocess

NAME = "select-all"
COUNT = 24


def selection(h):
    return h.debug("TrackSelection")


def run(h):
    folder = h.fixtures / "select-all"
    folder.mkdir(exist_ok=True)
    files = [h.write_silence(folder / f"all-{index:02d}.wav") for index in range(COUNT)]
    code, seconds, output = h.launch(*files)
    h.check(code == 0, f"{COUNT} files are handed over (status {code}, {seconds:.2f} s)")
    state = h.wait_until(lambda: (lambda s: s if s.get("rowCount", 0) >= COUNT else None)(selection(h)), 15)
    h.require(bool(state), f"the list holds the files ({(state or {}).get('rowCount')} rows)")
    rows = state["rowCount"]
    # The hand-over selects and scrolls to the new rows: wait until the list holds still.
    h.wait_for_still_list()
    rows = selection(h)["rowCount"]
    main = [w for w in h.debug("WindowState")["windows"] if w.get("role") == "main"]
    h.require(bool(main), "the main window is there")
    window = main[0]["windowId"]
    subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], env=h.environment, capture_output=True,
                   timeout=5)

    def click(offset):
        """Clicks the row `offset` rows below the first one in view; returns that row."""
        shown = selection(h)
        viewport = shown["viewport"]
        x = viewport["x"] + viewport["width"] // 3 + 7  # not where an earlier step left the pointer
        y = viewport["y"] + int(shown["rowHeight"] * (offset + 0.5))
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=h.environment,
                       timeout=5)
        return shown["firstVisible"] + offset

    def wait_for(current, selected):
        return h.wait_until(lambda: (lambda s: s if s.get("current") == current and s.get("selected") == selected
                                     else None)(selection(h)), 5) or selection(h)

    first = click(1)
    state = wait_for(first, [first])
    h.require(state.get("hasFocus") and state.get("selected") == [first],
              f"a click selects one row and gives the list the keyboard ({state.get('selected')})")
    h.key(window, "ctrl+a")
    every = h.wait_until(lambda: (lambda s: s if len(s.get("selected", [])) == rows else None)(selection(h)), 5)
    h.check(bool(every), f"Ctrl+A selects all {rows} rows ({len((every or selection(h)).get('selected', []))})")
    painted = h.wait_until(lambda: (lambda s: s if not s.get("selectedPaintedPlain") else None)(selection(h)), 5)
    h.check(bool(painted), f"every selected row in view is painted selected "
                           f"(plain: {selection(h).get('selectedPaintedPlain')})")
    h.screenshot("select-all.png")
    viewport = selection(h)["viewport"]
    subprocess.run(["xdotool", "mousemove", "--sync", str(viewport["x"] + viewport["width"] // 2),
                    str(viewport["y"] + viewport["height"] // 2), "click", "--repeat", "8", "5"],
                   env=h.environment, timeout=10)
    scrolled = h.wait_until(lambda: (lambda s: s if s.get("firstVisible", 0) > 0 and not s.get("selectedPaintedPlain")
                                     else None)(selection(h)), 5) or selection(h)
    h.check(not scrolled.get("selectedPaintedPlain"),
            f"after scrolling to row {scrolled.get('firstVisible')} too (plain: {scrolled.get('selectedPaintedPlain')})")
    frame = h.x_frame(window)
    subprocess.run(["xdotool", "windowsize", "--sync", str(window), "1560", "960"], env=h.environment,
                   capture_output=True, timeout=5)
    larger = h.wait_until(lambda: (lambda s: s if not s.get("selectedPaintedPlain") else None)(selection(h)), 5)
    h.check(bool(larger), f"and in a larger window (plain: {selection(h).get('selectedPaintedPlain')})")
    h.screenshot("select-all-larger.png")
    if frame.get("width") and frame.get("height"):
        subprocess.run(["xdotool", "windowsize", "--sync", str(window), str(frame["width"]), str(frame["height"])],
                       env=h.environment, capture_output=True, timeout=5)
    # Back to the top, rows whole, for the clicks below.
    viewport = selection(h)["viewport"]
    subprocess.run(["xdotool", "mousemove", "--sync", str(viewport["x"] + viewport["width"] // 2 + 3),
                    str(viewport["y"] + viewport["height"] // 2), "click", "--repeat", "20", "4"],
                   env=h.environment, timeout=10)
    # The wheel's smooth scroll can take a while on a loaded machine; clicks on a list still
    # moving land on other rows, so wait for the top and say so if it never came.
    top = h.wait_until(lambda: selection(h).get("firstVisible") == 0, 20)
    h.require(bool(top), f"the wheel brings the list back to its top (first row {selection(h).get('firstVisible')})")
    h.wait_for_still_list()
    for offset in (5, 8):
        row = click(offset)
        state = wait_for(row, [row])
        h.check(state.get("current") == row and state.get("selected") == [row],
                f"after Select All a click on row {row} selects it alone: current {state.get('current')}, "
                f"selected {compact(state.get('selected'))}")
    h.key(window, "Up")
    state = wait_for(row - 1, [row - 1])
    h.check(state.get("current") == row - 1 and state.get("selected") == [row - 1],
            f"Up then moves to row {row - 1}: current {state.get('current')}, selected {compact(state.get('selected'))}")


def compact(rows):
    if not rows:
        return rows
    return f"{rows[0]}…{rows[-1]} ({len(rows)})" if len(rows) > 3 else rows

