"""The program's windows on a real window manager: the lyrics window opens by itself only for a
track with lyrics and stays closed once the user closes it; it follows a main window that moves
far but stays on the screen; the video window stays above the main window when the user clicks
the main window spread over the whole screen."""

import subprocess

NAME = "windows"


def stacking(h):
    """The program's and others' client windows, bottom to top, as the window manager stacks them."""
    done = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], env=h.environment,
                          capture_output=True, text=True, timeout=5)
    listed = done.stdout.split("#", 1)[-1]
    return [int(word.strip(), 16) for word in listed.split(",") if word.strip().startswith("0x")]


def roles(h):
    return {w.get("role"): w for w in h.debug("WindowState")["windows"]}


def run(h):
    screen_width, screen_height = 1600, 1000
    plain = h.ffmpeg("plain.wav", "-f", "lavfi", "-i", "sine=frequency=350:duration=30", "-ac", "2", "-ar",
                     "44100", "-c:a", "pcm_s16le")
    sung = h.ffmpeg("sung.wav", "-f", "lavfi", "-i", "sine=frequency=450:duration=30", "-ac", "2", "-ar",
                    "44100", "-c:a", "pcm_s16le")
    (h.fixtures / "sung.lrc").write_text("[00:00.00]first line of the song\n[00:20.00]second line\n",
                                         encoding="utf-8")
    sung_again = h.ffmpeg("sung-again.wav", "-f", "lavfi", "-i", "sine=frequency=470:duration=30", "-ac", "2",
                          "-ar", "44100", "-c:a", "pcm_s16le")
    (h.fixtures / "sung-again.lrc").write_text("[00:00.00]another song\n", encoding="utf-8")

    def playing(name):
        return lambda: name in str(h.mpris_property("Metadata"))

    # A track without lyrics: no lyrics window (one left open by an earlier track goes away).
    if h.program_running():
        code, _, _ = h.launch(plain)
        h.check(code == 0, "a track without lyrics is handed over")
    else:
        h.start_program(plain)
    h.require(bool(h.wait_until(playing("plain"), 15)), "the track without lyrics plays")
    h.check(bool(h.wait_until(lambda: "lyrics" not in roles(h), 10)),
            "no lyrics window for a track without subtitles or lyrics")

    # A track with lyrics: the window opens by itself.
    code, seconds, _ = h.launch(sung)
    h.check(code == 0, f"the track with lyrics is handed over (status {code}, {seconds:.2f} s)")
    h.require(bool(h.wait_until(playing("sung"), 15)), "the track with lyrics plays")
    lyrics = h.wait_until(lambda: roles(h).get("lyrics"), 10)
    h.require(bool(lyrics), "the lyrics window opens for a track with lyrics")
    main = roles(h)["main"]

    # The lyrics near the bottom of the screen; the main window moves far down (as restoring it
    # from maximized does): the lyrics follow it but stay wholly on the screen.
    lyrics_id = lyrics["windowId"]
    subprocess.run(["xdotool", "windowmove", "--sync", str(main["windowId"]), "100", "40"], env=h.environment,
                   capture_output=True, timeout=10)
    subprocess.run(["xdotool", "windowmove", "--sync", str(lyrics_id), "300", str(screen_height - 200)],
                   env=h.environment, capture_output=True, timeout=10)
    h.wait_until(lambda: h.x_frame(lyrics_id).get("y", 0) >= screen_height - 220, 5)
    subprocess.run(["xdotool", "windowmove", "--sync", str(main["windowId"]), "160", "300"], env=h.environment,
                   capture_output=True, timeout=10)
    h.wait_until(lambda: h.x_frame(main["windowId"]).get("y", 0) >= 280, 5)
    frame = h.wait_until(lambda: (lambda f: f if f.get("x", 0) != 300 else None)(h.x_frame(lyrics_id)), 5) \
        or h.x_frame(lyrics_id)
    h.check(frame.get("y", screen_height) + frame.get("height", 0) <= screen_height,
            f"the lyrics stay on the screen after the main window moved down (y {frame.get('y')}, "
            f"height {frame.get('height')} of {screen_height})")

    # The user closes the lyrics window with its close button: the next track with lyrics leaves
    # it closed.
    frame = h.x_frame(lyrics_id)
    subprocess.run(["xdotool", "mousemove", "--sync", str(frame["x"] + 17), str(frame["y"] + 14), "click", "1"],
                   env=h.environment, capture_output=True, timeout=10)
    h.require(bool(h.wait_until(lambda: "lyrics" not in roles(h), 10)), "the close button closes the lyrics")
    code, seconds, _ = h.launch(sung_again)
    h.check(code == 0, f"the next track with lyrics is handed over (status {code}, {seconds:.2f} s)")
    h.require(bool(h.wait_until(playing("sung-again"), 15)), "the next track with lyrics plays")
    h.wait_until(lambda: roles(h).get("lyrics"), 3)
    h.check("lyrics" not in roles(h), "the lyrics window stays closed once the user closed it")

    # The video window over a main window spread over the screen: a click on the main window
    # leaves the video above it.
    video_clip = h.ffmpeg("clip.mp4", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25:duration=12", "-f",
                          "lavfi", "-i", "sine=frequency=500:duration=12", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                          "-preset", "ultrafast", "-c:a", "aac", "-shortest")
    code, seconds, output = h.launch(video_clip)
    h.check(code == 0, f"the video is handed over (status {code}, {seconds:.2f} s)")
    video = h.wait_until(lambda: roles(h).get("video"), 15)
    if not video:
        h.key(main["windowId"], "ctrl+shift+v")
        video = h.wait_until(lambda: roles(h).get("video"), 10)
    h.require(bool(video), f"the video window opens ({sorted(roles(h))}, {h.mpris_property('Metadata')[:160]})")
    main_id, video_id = main["windowId"], video["windowId"]
    subprocess.run(["xdotool", "windowmove", "--sync", str(main_id), "0", "0"], env=h.environment,
                   capture_output=True, timeout=10)
    subprocess.run(["xdotool", "windowsize", "--sync", str(main_id), str(screen_width), str(screen_height - 30)],
                   env=h.environment, capture_output=True, timeout=10)
    video_frame = h.x_frame(video_id)
    # A point of the main window away from the video.
    x = 40 if video_frame.get("x", 0) > 200 else screen_width - 40
    y = screen_height // 2
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=h.environment,
                   capture_output=True, timeout=10)

    def active_window():
        done = subprocess.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], env=h.environment, capture_output=True,
                              text=True, timeout=5)
        words = done.stdout.split()
        return int(words[-1], 16) if words and words[-1].startswith("0x") else None

    # The window manager raises and focuses the clicked window in one go.
    h.check(bool(h.wait_until(lambda: active_window() == main_id, 5)), "the click gives the main window the focus")

    def video_above_main():
        order = stacking(h)
        return video_id in order and main_id in order and order.index(video_id) > order.index(main_id)

    h.check(bool(h.wait_until(video_above_main, 5)),
            f"the video window stays above the main window after a click on it (bottom to top "
            f"{[hex(w) for w in stacking(h)]}, main {hex(main_id)}, video {hex(video_id)})")
    h.check(h.x_frame(video_id).get("state") == "IsViewable", "the video window is still on the screen")
    h.key(main_id, "ctrl+shift+v")
    h.wait_until(lambda: "video" not in roles(h), 10)
