"""A video handed over opens its window; where it lands against the main window (measured with
xwininfo, the window manager's frames included): beside the main window where a side of the
screen has room, else where it hides the least of what a user reaches for while a video plays
(the list, the transport, the waveform, the volume and the menu bar, as the debug object places
them). Full screen, the video window draws the current cue itself."""

import subprocess

NAME = "video-geometry"
PARTS = ("trackList", "transport", "timeline", "volume", "menuBar")


def overlap(a, b):
    width = max(0, min(a["x"] + a["width"], b["x"] + b["width"]) - max(a["x"], b["x"]))
    height = max(0, min(a["y"] + a["height"], b["y"] + b["height"]) - max(a["y"], b["y"]))
    return width * height


def run(h):
    video = h.ffmpeg("clip.mp4", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25:duration=12", "-f", "lavfi",
                     "-i", "sine=frequency=500:duration=12", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                     "-preset", "ultrafast", "-c:a", "aac", "-shortest")
    (h.fixtures / "clip.srt").write_text("1\n00:00:00,500 --> 00:00:10,000\nA subtitle under the video\n")
    code, seconds, output = h.launch(video)
    h.check(code == 0, f"the video is handed over (status {code}, {seconds:.2f} s)")

    def windows():
        listed = h.debug("WindowState")["windows"]
        main = [w for w in listed if w.get("role") == "main"]
        video_windows = [w for w in listed if w.get("role") == "video"]
        return (main, video_windows) if main and video_windows else None

    found = h.wait_until(windows, 15, interval=0.25)
    h.require(bool(found), "the video window opens")
    main, video_windows = found
    screen = {"x": 0, "y": 0, "width": 1600, "height": 1000}
    main_frame = h.x_frame(main[0]["windowId"])
    video_frame = h.x_frame(video_windows[0]["windowId"])
    covered = overlap(main_frame, video_frame) / max(1, main_frame["width"] * main_frame["height"])
    h.note(f"video-geometry: main window {main_frame['width']}x{main_frame['height']} at "
           f"{main_frame['x']},{main_frame['y']}; video window {video_frame['width']}x{video_frame['height']} at "
           f"{video_frame['x']},{video_frame['y']}; covers {covered:.0%} of the main window")
    room_right = screen["width"] - (main_frame["x"] + main_frame["width"])
    room_left = main_frame["x"]
    room_below = screen["height"] - (main_frame["y"] + main_frame["height"])
    room_above = main_frame["y"]
    fits_beside = (max(room_left, room_right) >= video_frame["width"]
                   or max(room_above, room_below) >= video_frame["height"])
    parts = [rect for name, rect in h.debug("WindowState").get("mainParts", {}).items() if name in PARTS]
    h.require(len(parts) == len(PARTS), f"the main window's parts are placed ({len(parts)} of {len(PARTS)})")

    def hidden(frame):
        return sum(overlap(frame, part) for part in parts)

    if fits_beside:
        h.check(covered == 0, "with room beside the main window the video window does not cover it")
    else:
        # The least a window of this size can hide of those parts anywhere on the screen.
        least = min(hidden({"x": x, "y": y, "width": video_frame["width"], "height": video_frame["height"]})
                    for x in range(0, 1600 - video_frame["width"] + 1, 10)
                    for y in range(0, 1000 - video_frame["height"] + 1, 10))
        total = max(1, sum(part["width"] * part["height"] for part in parts))
        shown = hidden(video_frame)
        h.note(f"video-geometry: no side has room; the video window hides {shown / total:.0%} of the list, "
               f"transport, waveform, volume and menu bar ({least / total:.0%} at best)")
        h.check(shown <= least + 0.02 * total, f"without room beside it, the video window hides about the least it "
                                               f"can of what a user reaches for ({shown / total:.0%}; "
                                               f"{least / total:.0%} at best)")
    h.check(video_frame["x"] >= 0 and video_frame["y"] >= 0 and video_frame["x"] + video_frame["width"] <= 1600
            and video_frame["y"] + video_frame["height"] <= 1000, "the video window is on the screen")

    # Full screen (a double click on the picture), the cue is drawn over the picture.
    centre_x = video_frame["x"] + video_frame["width"] // 2
    centre_y = video_frame["y"] + video_frame["height"] // 2
    subprocess.run(["xdotool", "mousemove", str(centre_x), str(centre_y), "click", "--repeat", "2", "--delay", "80",
                    "1"], env=h.environment, timeout=5)

    def full_screen_caption():
        state = h.debug("WindowState")
        full = [w for w in state["windows"] if w.get("role") == "video" and w.get("fullScreen")]
        caption = state.get("caption", {})
        return (full, caption) if full and caption.get("visible") else None

    shown = h.wait_until(full_screen_caption, 8, interval=0.25)
    state = h.debug("WindowState")
    caption = state.get("caption", {})
    h.check(bool(shown) and caption.get("firstLine") == "A subtitle under the video",
            f"full screen, the video window draws the cue ({caption})")
    h.key(video_windows[0]["windowId"], "Escape")
    h.wait_until(lambda: not any(w.get("fullScreen") for w in h.debug("WindowState")["windows"]), 5)
