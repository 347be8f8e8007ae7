"""A track dragged in a table sorted by a column header: sorted, the table's order is its own (the
playlist keeps its order), and the dragged track stays the selected one where it lands. It once
moved the selection twice, so the track below the dropped one came out selected.

The table is sorted by a click on the Title header (descending first), the track dropped above
the first of the step's files, and at the end the sort is cleared with two more clicks for the steps after this one."""

import subprocess
import time

NAME = "sorted-drag"
TRACKS = [f"zz-{letter}" for letter in "fbdace"]
DESCENDING = sorted(TRACKS, reverse=True)
DRAGGED = "zz-c"


def shown_names(h):
    return [row["model"].get("track-name") for row in h.debug("TrackRows")]


def selected_names(h):
    names = shown_names(h)
    return [names[row] if row < len(names) else None for row in h.debug("TrackSelection").get("selected", [])]


def row_point(state, row):
    viewport = state["viewport"]
    return viewport["x"] + viewport["width"] // 3, viewport["y"] + int(state["rowHeight"] * (row + 0.5))


def pointer(h, *arguments):
    # No --sync: it waits for a motion that never comes when the pointer is already there.
    subprocess.run(["xdotool", *map(str, arguments)], env=h.environment, capture_output=True, timeout=5)
    time.sleep(0.1)


def click_title_header(h):
    state = h.debug("TrackSelection")
    titles = [column for column in state.get("columns", []) if column["identifier"] == "track-name"]
    h.require(bool(titles), "the Title column's header is on the screen "
              f"({[column['identifier'] for column in state.get('columns', [])]})")
    title = titles[0]
    pointer(h, "mousemove", title["x"] + title["width"] // 2, title["y"] + title["height"] // 2, "click", 1)


def run(h):
    folder = h.fixtures / "sorted-drag"
    folder.mkdir(exist_ok=True)
    files = [h.write_silence(folder / f"{name}.wav") for name in TRACKS]
    before = h.debug("TrackSelection").get("rowCount", 0)
    code, seconds, _ = h.launch(*files)
    h.check(code == 0, f"{len(files)} files are handed over (status {code}, {seconds:.2f} s)")
    # The list may be longer than its viewport (earlier steps' files): the rows are counted.
    h.require(bool(h.wait_until(lambda: h.debug("TrackSelection").get("rowCount", 0) >= before + len(TRACKS), 15)),
              f"the list holds the files ({h.debug('TrackSelection').get('rowCount')} rows, {before} before)")
    main = [w for w in h.debug("WindowState")["windows"] if w.get("role") == "main"]
    h.require(bool(main), "the main window is there")
    pointer(h, "windowactivate", "--sync", main[0]["windowId"])

    click_title_header(h)
    # The list may show its end (earlier steps' files): a click on a row gives it the keyboard,
    # and Ctrl+Home brings its top into view.
    state = h.debug("TrackSelection")
    pointer(h, "mousemove", *row_point(state, 0), "click", 1)
    h.key(main[0]["windowId"], "ctrl+Home")
    h.wait_until(lambda: h.debug("TrackSelection").get("firstVisible") == 0, 5)

    def block(order):
        """Where these files stand together in this order among the rows in view, else None."""
        names = shown_names(h)
        for first in range(len(names) - len(order) + 1):
            if names[first:first + len(order)] == order:
                return first
        return None

    top = h.wait_until(lambda: block(DESCENDING), 5)
    h.require(top is not None, f"a click on the Title header sorts the list descending ({shown_names(h)[:10]})")

    state = h.debug("TrackSelection")
    source = top + DESCENDING.index(DRAGGED)
    pointer(h, "mousemove", *row_point(state, source), "click", 1)
    h.require(bool(h.wait_until(lambda: selected_names(h) == [DRAGGED], 5)),
              f"a click selects {DRAGGED} ({selected_names(h)})")

    # Pressed (after the double-click interval, so the press does not play the track), moved
    # past the drag distance in small steps, and dropped on the top half of the first of them.
    x, y = row_point(state, source)
    target_y = state["viewport"]["y"] + int(state["rowHeight"] * (top + 0.25))
    time.sleep(0.8)
    pointer(h, "mousedown", 1)
    steps = 12
    for step in range(1, steps + 1):
        pointer(h, "mousemove", x + 2, y + (target_y - y) * step // steps)
        time.sleep(0.05)
    time.sleep(0.3)
    pointer(h, "mouseup", 1)

    moved = [DRAGGED, *[name for name in DESCENDING if name != DRAGGED]]
    dropped = h.wait_until(lambda: block(moved) == top, 5)
    h.check(bool(dropped), f"the dragged track is dropped above {DESCENDING[0]} ({shown_names(h)[:10]})")
    time.sleep(0.5)
    h.check(selected_names(h) == [DRAGGED],
            f"after the drag, {DRAGGED} is still the selected track ({selected_names(h)})")

    # Ascending, then unsorted again for the steps after this one (apart, not a double click).
    click_title_header(h)
    time.sleep(0.8)
    click_title_header(h)
    unsorted = h.wait_until(lambda: all(column["sort"] == 0 for column in h.debug("TrackSelection")["columns"]), 5)
    h.check(bool(unsorted), "two more clicks on the header clear the sort")
