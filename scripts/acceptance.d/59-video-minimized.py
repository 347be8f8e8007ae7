"""A video window the user minimized comes back with the command that shows it (Ctrl+Shift+V),
instead of being closed by it; the command then hides it."""

import subprocess

NAME = "video-minimized"


def run(h):
    video = h.ffmpeg("clip.mp4", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25:duration=12", "-f", "lavfi",
                     "-i", "sine=frequency=500:duration=12", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                     "-preset", "ultrafast", "-c:a", "aac", "-shortest")
    code, seconds, output = h.launch(video)
    h.check(code == 0, f"the video is handed over (status {code}, {seconds:.2f} s)")

    def window_ids():
        listed = h.debug("WindowState")["windows"]
        main = [w["windowId"] for w in listed if w.get("role") == "main"]
        video_windows = [w["windowId"] for w in listed if w.get("role") == "video"]
        return (main[0], video_windows[0]) if main and video_windows else None

    found = h.wait_until(window_ids, 15, interval=0.25)
    h.require(bool(found), "the video window opens")
    main_id, video_id = found

    def viewable():
        return h.x_frame(video_id).get("state") == "IsViewable"

    h.require(bool(h.wait_until(viewable, 10)), "the video window is on the screen")
    subprocess.run(["xdotool", "windowminimize", "--sync", str(video_id)], env=h.environment,
                   capture_output=True, timeout=10)
    h.require(bool(h.wait_until(lambda: not viewable(), 10)), "the video window is minimized")
    h.key(main_id, "ctrl+shift+v")
    h.check(bool(h.wait_until(viewable, 10)), "Ctrl+Shift+V brings the minimized video window back")
    h.key(main_id, "ctrl+shift+v")
    h.check(bool(h.wait_until(lambda: not viewable(), 10)), "Ctrl+Shift+V then hides it")
