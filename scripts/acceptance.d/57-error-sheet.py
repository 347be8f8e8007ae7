"""A file the program cannot read, handed to the running window: the "Action Failed" sheet comes
up drawn at once (not black) and at the size the program believes it has; Return dismisses it.
A user once saw the sheet stay black for seconds; its window was then made small and resized
while the window manager mapped it.

The screen is filmed from the moment the sheet's window is mapped, so a sheet black only for a
moment counts too. A sheet never drawn shows what was on the screen before it (this window
manager leaves an undrawn window's pixels as they were), so that counts as undrawn as well.
Three files are handed over one at a time, then three while the first of them shows its sheet:
the latest text waits and comes up from that sheet's dismissal.

Last, the lyrics window lies over the middle of the main window (a user dragged it there) while a
sheet is up, and a track with lyrics starts under it (the previous track, asked over MPRIS): the
lyrics window is shown and raised again, and the sheet stays in front of it. It once stayed
behind the nearly black lyrics panel for as long as it waited, and looked black."""

import subprocess
import time

NAME = "error-sheet"
ROUNDS = 3
QUEUED = 3
# How long the sheet is filmed after it is mapped, and how often.
FILMED_SECONDS = 1.5
FRAMES_PER_SECOND = 10
# A drawn sheet holds a few dark pixels (its text, the icon's mark); a black one is mostly dark, and
# one never drawn keeps most pixels of the screen under it.
DARK_LIMIT = 0.3
UNCHANGED_LIMIT = 0.5
# Time for the lyrics of a new track to be read and their window shown and stacked.
LYRICS_SETTLE_SECONDS = 1.0


def sheet(h):
    for window in h.debug("WindowState").get("windows", []):
        if window.get("objectName") == "MVErrorSheet":
            return window
    return None


def x_client(h, window_id):
    """The sheet's own window on the screen, as the X server has it (the frame left out)."""
    done = subprocess.run(["xwininfo", "-id", str(window_id)], env=h.environment, capture_output=True, text=True,
                          timeout=5)
    values = {}
    for line in done.stdout.splitlines():
        line = line.strip()
        for key, label in (("x", "Absolute upper-left X:"), ("y", "Absolute upper-left Y:"), ("width", "Width:"),
                           ("height", "Height:"), ("state", "Map State:")):
            if line.startswith(label):
                value = line[len(label):].strip()
                values[key] = value if key == "state" else int(value)
    return values


def screen(h):
    """The whole screen as it is now: (width, height, raw RGB)."""
    root = subprocess.run(["xwininfo", "-root"], env=h.environment, capture_output=True, text=True, timeout=5).stdout
    size = {}
    for line in root.splitlines():
        for key, label in (("width", "Width:"), ("height", "Height:")):
            if line.strip().startswith(label):
                size[key] = int(line.strip()[len(label):])
    done = subprocess.run(["ffmpeg", "-v", "error", "-f", "x11grab", "-video_size", f"{size['width']}x{size['height']}",
                           "-i", f"{h.environment['DISPLAY']}+0,0", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                           "rgb24", "-"], env=h.environment, capture_output=True, timeout=20, check=True)
    return size["width"], size["height"], done.stdout


def start_filming(h, area, name):
    """Films the area for FILMED_SECONDS in the background (raw RGB frames into a file)."""
    film = h.scratch / f"{name}.rgb"
    process = subprocess.Popen(["ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-framerate", str(FRAMES_PER_SECOND),
                                "-video_size", f"{area['width']}x{area['height']}",
                                "-i", f"{h.environment['DISPLAY']}+{area['x']},{area['y']}",
                                "-t", str(FILMED_SECONDS), "-f", "rawvideo", "-pix_fmt", "rgb24", str(film)],
                               env=h.environment, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return process, film


def frame_shares(area, process, film, before):
    """Per filmed frame, in order: the share of nearly black pixels, and the share of pixels as
    they were on the screen before (None without a screen from before)."""
    try:
        process.wait(FILMED_SECONDS + 20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    data = film.read_bytes() if film.exists() else b""
    size = area["width"] * area["height"] * 3
    pixels = size // 3
    under = None
    if before is not None:
        width, _, screen_data = before
        row = area["width"] * 3
        under = b"".join(screen_data[((area["y"] + line) * width + area["x"]) * 3:][:row]
                         for line in range(area["height"]))
    shares = []
    for start in range(0, len(data) - size + 1, size):
        frame = data[start:start + size]
        red, green, blue = frame[0::3], frame[1::3], frame[2::3]
        dark = sum(1 for r, g, b in zip(red, green, blue) if r < 24 and g < 24 and b < 24)
        same = None
        if under is not None and len(under) == size:
            same = sum(1 for r, g, b, r0, g0, b0 in zip(red, green, blue, under[0::3], under[1::3], under[2::3])
                       if r == r0 and g == g0 and b == b0) / pixels
        shares.append((dark / pixels, same))
    return shares


def check_sheet(h, label, after=None, before=None, when_mapped=None):
    """The next sheet (another than `after`): drawn from its first frame on, at the size believed.
    `before` is the screen from before the sheet came up; `when_mapped` runs once the sheet is on
    the screen, before it is filmed."""
    shown = h.wait_until(lambda: (lambda s: s if s and s["windowId"] != after else None)(sheet(h)), 10,
                         interval=0.02)
    h.require(bool(shown), f"{label}: the damaged file brings up the error sheet")
    window_id = shown["windowId"]
    area = h.wait_until(lambda: (lambda a: a if a.get("state") == "IsViewable" else None)(x_client(h, window_id)), 5,
                        interval=0.01)
    h.require(bool(area) and area["width"] > 2 and area["height"] > 2, f"{label}: the sheet's window is mapped")
    if when_mapped is not None:
        when_mapped()
        time.sleep(LYRICS_SETTLE_SECONDS)
    process, film = start_filming(h, area, f"error-sheet-{window_id}")
    # While it is filmed, the program's idea of the sheet and the X server's agree.
    disagreements = []
    started = time.monotonic()
    while time.monotonic() - started < FILMED_SECONDS:
        window = sheet(h)
        if window is None:
            break
        believed = {"x": window["clientX"], "y": window["clientY"], "width": window["clientWidth"],
                    "height": window["clientHeight"]}
        actual = {key: value for key, value in x_client(h, window_id).items() if key != "state"}
        if believed != actual and (not disagreements or disagreements[-1][1:] != (believed, actual)):
            disagreements.append((round(time.monotonic() - started, 2), believed, actual))
        time.sleep(0.03)
    shares = frame_shares(area, process, film, before)
    darkest = max((dark for dark, _ in shares), default=1.0)
    unchanged = max((same for _, same in shares if same is not None), default=0.0)
    h.check(bool(shares) and darkest < DARK_LIMIT and unchanged < UNCHANGED_LIMIT and not disagreements,
            f"{label}: the sheet {area['width']}x{area['height']} is drawn in each of {len(shares)} frames of its "
            f"first {FILMED_SECONDS} s (at most {darkest:.0%} black"
            + (f", {unchanged:.0%} as the screen was before" if before is not None else "")
            + ") at the size the program believes" + (f"; differed: {disagreements[:3]}" if disagreements else ""))
    return window_id


def dismiss(h, window_id, label):
    h.key(window_id, "Return")
    h.check(bool(h.wait_until(lambda: (lambda s: s is None or s["windowId"] != window_id)(sheet(h)), 5)),
            f"{label}: Return dismisses the sheet")


def damaged(h, name, seed):
    path = h.fixtures / name
    path.write_bytes(b"\xff\xfb\x90\x00" + bytes((i * 37 + seed) % 256 for i in range(3000)))
    return path


def run(h):
    for attempt in range(ROUNDS):
        before = screen(h)
        h.launch(damaged(h, f"damaged-{attempt}.mp3", attempt))
        label = f"round {attempt + 1}"
        dismiss(h, check_sheet(h, label, before=before), label)
    # Handed over while a sheet is up, the latest text waits and comes up as the sheet closes.
    before = screen(h)
    for index in range(QUEUED):
        h.launch(damaged(h, f"damaged-queued-{index}.mp3", ROUNDS + index))
    first = check_sheet(h, "queued, first", before=before)
    dismiss(h, first, "queued, first")
    waiting = check_sheet(h, "queued, the one that waited", after=first)
    dismiss(h, waiting, "queued, the one that waited")
    later = h.wait_until(lambda: sheet(h), 1)
    h.check(not later, "queued: no sheet follows once the one that waited is dismissed (one text waits at most)")
    lyrics_over_the_sheet(h)


def lyrics_window(h):
    return next((window for window in h.debug("WindowState").get("windows", []) if window.get("role") == "lyrics"),
                None)


def lyrics_over_the_sheet(h):
    label = "lyrics shown over the sheet"
    # A track with lyrics beside it (same name): its lyrics window opens as it plays.
    track = h.ffmpeg("with-lyrics.wav", "-f", "lavfi", "-i", "sine=frequency=440:duration=30", "-ac", "2", "-ar",
                     "44100", "-c:a", "pcm_s16le")
    (h.fixtures / "with-lyrics.srt").write_text(
        "".join(f"{cue + 1}\n00:00:{cue:02d},000 --> 00:00:{cue:02d},900\n第{cue}行 line {cue}\n\n"
                for cue in range(30)), encoding="utf-8")
    h.launch(track)
    shown = h.wait_until(lambda: lyrics_window(h), 10)
    h.require(bool(shown), f"{label}: the lyrics window opens for a track with lyrics")
    main = next(window for window in h.debug("WindowState")["windows"] if window.get("main"))
    middle_x = main["clientX"] + main["clientWidth"] // 2
    middle_y = main["clientY"] + main["clientHeight"] // 2
    subprocess.run(["xdotool", "windowmove", str(shown["windowId"]), str(middle_x - shown["clientWidth"] // 2),
                    str(middle_y - shown["clientHeight"] // 2)], env=h.environment, capture_output=True, timeout=5)
    time.sleep(0.5)
    h.launch(damaged(h, "damaged-under-lyrics.mp3", 99))
    window_id = check_sheet(h, label, when_mapped=lambda: h.mpris_call("Previous"))
    over, under = lyrics_window(h), sheet(h)
    if over and under:
        width = min(over["clientX"] + over["clientWidth"], under["clientX"] + under["clientWidth"]) - max(
            over["clientX"], under["clientX"])
        height = min(over["clientY"] + over["clientHeight"], under["clientY"] + under["clientHeight"]) - max(
            over["clientY"], under["clientY"])
        covered = max(0, width) * max(0, height) / (under["clientWidth"] * under["clientHeight"])
        h.check(covered > 0.5, f"{label}: the lyrics window lies over {covered:.0%} of the sheet")
    playing = h.wait_until(lambda: "with-lyrics" in h.mpris_property("Metadata"), 5)
    h.check(bool(playing), f"{label}: the track with lyrics plays again while the sheet waits")
    dismiss(h, window_id, label)
