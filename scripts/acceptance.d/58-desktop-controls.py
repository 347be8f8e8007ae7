"""The desktop's media controls reach the window: a file opened from them (MPRIS OpenUri) plays,
a URI that names no local file is refused, and Raise brings the minimized window back, as a file
handed over by a second launch does; asking for the settings again brings back their minimized
window."""

import subprocess

NAME = "desktop-controls"


def first_window(h, *names):
    for name in names:
        ids = h.x_windows_named(name)
        if ids:
            return ids[0]
    return None


def viewable(h, window_id):
    return h.x_frame(window_id).get("state") == "IsViewable"


def minimize(h, window_id, what):
    subprocess.run(["xdotool", "windowminimize", "--sync", str(window_id)], env=h.environment,
                   capture_output=True, timeout=10)
    hidden = h.wait_until(lambda: not viewable(h, window_id), 10)
    h.require(bool(hidden), f"{what} is minimized")


def run(h):
    path = h.ffmpeg("opened.wav", "-f", "lavfi", "-i", "sine=frequency=770:duration=40", "-ac", "2",
                    "-ar", "44100", "-c:a", "pcm_s16le")
    answer = h.mpris_call("OpenUri", f"string:{path.as_uri()}")
    h.check(not answer.startswith("error"), f"OpenUri of a local file is taken ({answer or 'no reply text'})")
    playing = h.wait_until(lambda: h.mpris_property("PlaybackStatus") == "Playing"
                           and "opened" in h.mpris_property("Metadata"), 10)
    h.check(bool(playing), "the file opened from the desktop plays and is what MPRIS names")
    refused = h.mpris_call("OpenUri", "string:https://example.com/a.wav")
    h.check(refused.startswith("error"), f"OpenUri of a web address is refused ({refused})")

    main = [w["windowId"] for w in h.debug("WindowState")["windows"] if w.get("role") == "main"]
    h.require(bool(main), "the main window is on the screen")
    window_id = main[0]
    minimize(h, window_id, "the main window")
    h.mpris_call("Raise")
    h.check(bool(h.wait_until(lambda: viewable(h, window_id), 10)), "Raise brings the minimized window back")

    minimize(h, window_id, "the main window")
    code, seconds, output = h.launch(path)
    h.check(code == 0, f"a second launch hands its file over (status {code}, {seconds:.2f} s) {output.strip()}")
    h.check(bool(h.wait_until(lambda: viewable(h, window_id), 10)),
            "a file handed over brings the minimized window back")

    h.key(window_id, "ctrl+comma")
    settings_id = h.wait_until(lambda: first_window(h, "设置", "Settings"), 15)
    h.require(settings_id is not None, "Ctrl+, opens the settings")
    minimize(h, settings_id, "the settings window")
    h.key(window_id, "ctrl+comma")
    h.check(bool(h.wait_until(lambda: viewable(h, settings_id), 10)),
            "asking for the settings again brings their minimized window back")
    subprocess.run(["xdotool", "windowclose", str(settings_id)], env=h.environment, capture_output=True, timeout=5)
    h.wait_until(lambda: first_window(h, "设置", "Settings") is None, 5)
