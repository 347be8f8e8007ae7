"""Analyses that finish after the user has moved on leave the selection where the user put it: with
single-click play, track 3 is clicked (it plays), its tempo, key and loudness analyses are started
from the keyboard, and track 4 is clicked while they run. Once all three have finished, track 4 is
still the one selected and current, it plays, and the analysis row names it (read through the
debug object). The selection once jumped back to track 3 about 3.5 s later, the analysis row
naming track 3 while 4 played. The program is started on settings of its own (single-click play)
and quit at the end."""

import plistlib
import subprocess

NAME = "analysis-selection"
SINGLE_CLICK = 1
ENGLISH = 1
COUNT = 6


def selection(h):
    return h.debug("TrackSelection")


def window_state(h):
    return h.debug("WindowState")


def run(h):
    if h.program_running():
        h.quit_program(30)
    # Beats under a tone: enough for each analysis to take a while, not long.
    files = [h.ffmpeg(f"analysis-beat-{index}.wav", "-f", "lavfi", "-i",
                      f"aevalsrc=0.4*sin(2*PI*{220 + 40 * index}*t)*exp(-12*mod(t\\,0.5)):s=22050:d=40")
             for index in range(1, COUNT + 1)]
    config = h.scratch / "analysis-config"
    (config / "morvane").mkdir(parents=True, exist_ok=True)
    with open(config / "morvane" / "standard.plist", "wb") as out:
        plistlib.dump({"appLanguage": ENGLISH, "trackPlaybackActivationPreference": SINGLE_CLICK}, out,
                      fmt=plistlib.FMT_BINARY)
    support = h.scratch / "analysis-support"
    support.mkdir(exist_ok=True)
    caches = h.scratch / "analysis-caches"
    caches.mkdir(exist_ok=True)
    h.start_program(*files, extra_environment={"XDG_CONFIG_HOME": str(config), "MORVANE_APP_SUPPORT_DIR": str(support),
                                               "MORVANE_CACHE_DIR": str(caches)})
    try:
        check_the_selection_stays(h)
    finally:
        h.quit_program(30)


def check_the_selection_stays(h):
    listed = h.wait_until(lambda: (lambda s: s if s.get("rowCount", 0) >= COUNT else None)(selection(h)), 20)
    h.require(bool(listed), f"the list holds the {COUNT} files ({(listed or {}).get('rowCount')} rows)")
    h.wait_for_still_list()
    main = [w for w in window_state(h)["windows"] if w.get("role") == "main"]
    h.require(bool(main), "the main window is there")
    window = main[0]["windowId"]
    subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], env=h.environment, capture_output=True,
                   timeout=5)

    def click(row):
        shown = selection(h)
        viewport = shown["viewport"]
        x = viewport["x"] + viewport["width"] // 3 + 11
        y = viewport["y"] + int(shown["rowHeight"] * (row - shown["firstVisible"] + 0.5))
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=h.environment,
                       timeout=5)

    def playing(title):
        state = window_state(h)
        return state if state.get("playerState") == 2 and title in (state.get("title") or "") else None

    third, fourth = 2, 3
    click(third)
    state = h.wait_until(lambda: playing("analysis-beat-3"), 15)
    h.require(bool(state), f"a single click on track 3 plays it ({window_state(h).get('title')})")
    for keys in ("ctrl+shift+b", "ctrl+shift+k", "ctrl+shift+u"):
        subprocess.run(["xdotool", "key", "--clearmodifiers", keys], env=h.environment, timeout=5)
    running = h.wait_until(lambda: (lambda a: a if a.get("bpmRunning") or a.get("keyRunning")
                                    or a.get("loudnessRunning") else None)(window_state(h).get("analysis", {})), 5)
    h.require(bool(running), f"the analyses of track 3 run ({window_state(h).get('analysis')})")
    click(fourth)
    state = h.wait_until(lambda: playing("analysis-beat-4"), 15)
    h.require(bool(state), f"a click on track 4 while they run plays it ({window_state(h).get('title')})")
    analysis = window_state(h).get("analysis", {})
    h.log(f"analyses still running after the click: {analysis}")
    finished = h.wait_until(lambda: (lambda a: a if not (a.get("bpmRunning") or a.get("keyRunning")
                                                          or a.get("loudnessRunning")) else None)(
        window_state(h).get("analysis", {})), 180, interval=0.2)
    h.require(bool(finished), f"the analyses finish ({window_state(h).get('analysis')})")
    # What lands after the last one has finished has had time to move the selection, had it done so.
    h.wait_until(lambda: None, 4)
    shown = selection(h)
    h.check(shown.get("selected") == [fourth] and shown.get("current") == fourth,
            f"track 4 stays selected and current: selected {shown.get('selected')}, current {shown.get('current')}")
    state = window_state(h)
    h.check("analysis-beat-4" in (state.get("title") or ""), f"track 4 plays: {state.get('title')}")
    named = (state.get("analysis") or {}).get("track") or ""
    h.check("analysis-beat-4" in named, f"the analysis row names track 4: {named!r}")
    h.screenshot("analysis-selection.png")
