"""A video handed over opens its window; where it lands against the main window (measured with
xwininfo, the window manager's frames included). Reports until the placement work is enabled."""

NAME = "video-geometry"
# The placement is mended separately; until then this step reports what it measures.
ENFORCED = False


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
    if fits_beside:
        h.check(covered == 0, "with room beside the main window the video window does not cover it")
    else:
        # The least a window of this size can cover anywhere on the screen.
        least = min(overlap(main_frame, {"x": x, "y": y, "width": video_frame["width"],
                                         "height": video_frame["height"]})
                    for x in range(0, 1600 - video_frame["width"] + 1, 10)
                    for y in range(0, 1000 - video_frame["height"] + 1, 10))
        least /= max(1, main_frame["width"] * main_frame["height"])
        h.check(covered <= least + 0.05, f"without room beside it, the video window covers about the least it can "
                                        f"({covered:.0%}; {least:.0%} at best)")
    h.check(video_frame["x"] >= 0 and video_frame["y"] >= 0 and video_frame["x"] + video_frame["width"] <= 1600
            and video_frame["y"] + video_frame["height"] <= 1000, "the video window is on the screen")
