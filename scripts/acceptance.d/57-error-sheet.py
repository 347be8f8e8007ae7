"""A file the program cannot read, handed to the running window: the "Action Failed" sheet comes
up drawn at once (not black) and at the size the program believes it has; Return dismisses it.
Its window used to be made small and resized while the window manager mapped it; now and then
the program kept the size it was made at and drew into that, and the sheet stayed black."""

import subprocess
import time

NAME = "error-sheet"
ROUNDS = 3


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
                           ("height", "Height:")):
            if line.startswith(label):
                values[key] = int(line[len(label):].strip())
    return values


def dark_share(h, area):
    """The share of nearly black pixels in the area, grabbed from the screen."""
    grab = h.scratch / "error-sheet.rgb"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-video_size", f"{area['width']}x{area['height']}",
                    "-i", f"{h.environment['DISPLAY']}+{area['x']},{area['y']}", "-frames:v", "1", "-f", "rawvideo",
                    "-pix_fmt", "rgb24", str(grab)], env=h.environment, check=True, capture_output=True, timeout=20)
    data = grab.read_bytes()
    pixels = len(data) // 3
    dark = sum(1 for i in range(0, pixels * 3, 3) if data[i] < 24 and data[i + 1] < 24 and data[i + 2] < 24)
    return dark / max(pixels, 1)


def run(h):
    for attempt in range(ROUNDS):
        damaged = h.fixtures / f"damaged-{attempt}.mp3"
        damaged.write_bytes(b"\xff\xfb\x90\x00" + bytes((i * 37 + attempt) % 256 for i in range(3000)))
        h.launch(damaged)
        shown = h.wait_until(lambda: sheet(h), 10, interval=0.02)
        h.require(bool(shown), f"round {attempt + 1}: the damaged file brings up the error sheet")
        # Sampled for a second and a half: the program's idea of the sheet and the X server's agree.
        disagreements = []
        started = time.monotonic()
        while time.monotonic() - started < 1.5:
            window = sheet(h)
            if window is None:
                break
            believed = {"x": window["clientX"], "y": window["clientY"], "width": window["clientWidth"],
                        "height": window["clientHeight"]}
            actual = x_client(h, window["windowId"])
            if believed != actual and (not disagreements or disagreements[-1][1:] != (believed, actual)):
                disagreements.append((round(time.monotonic() - started, 2), believed, actual))
            time.sleep(0.03)
        window = sheet(h)
        area = x_client(h, window["windowId"]) if window else {}
        dark = dark_share(h, area) if area.get("width", 0) > 2 and area.get("height", 0) > 2 else 1.0
        h.check(not disagreements and dark < 0.3,
                f"round {attempt + 1}: the sheet {area.get('width')}x{area.get('height')} is drawn ({dark:.0%} black) "
                f"at the size the program believes" + (f"; differed: {disagreements[:3]}" if disagreements else ""))
        if window:
            h.key(window["windowId"], "Return")
        h.check(bool(h.wait_until(lambda: sheet(h) is None, 5)), f"round {attempt + 1}: Return dismisses the sheet")
