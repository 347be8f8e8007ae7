"""The sound server killed mid-track and started again: the window and MPRIS say the same thing
throughout; while the output is gone the window says so; playback comes back and shows it."""

import time

NAME = "sound-server"

# The play button's symbol for each MPRIS status: what plays offers pause.
SYMBOL_FOR_STATUS = {"Playing": "pause.fill", "Paused": "play.fill", "Stopped": "play.fill"}


def both(h):
    state = h.debug("WindowState")
    return h.mpris_property("PlaybackStatus"), state


def agree(h, when):
    status, state = both(h)
    symbol = state.get("playButton")
    h.check(SYMBOL_FOR_STATUS.get(status) == symbol,
            f"{when}: MPRIS says {status}, the window's play button shows {symbol}, "
            f"its status line \"{state.get('status')}\", time {state.get('time')}")
    return status, state


def run(h):
    playing = h.wait_until(lambda: h.mpris_property("PlaybackStatus") == "Playing", 10)
    h.require(bool(playing), "something plays before the server goes")
    agree(h, "before")
    killed = time.monotonic()
    h.kill_pulse()
    # The player notices within a render period or two; give the window a moment too.
    settled = h.wait_until(lambda: h.mpris_property("PlaybackStatus") != "Playing", 5)
    h.check(bool(settled), f"MPRIS stops saying Playing ({time.monotonic() - killed:.2f} s after the kill)")
    time.sleep(0.5)
    status, state = agree(h, "server gone")
    first_time = state.get("time")
    h.check("音频输出已断开" in (state.get("status") or "") or "output was lost" in (state.get("status") or ""),
            f"the window says the output is gone: \"{state.get('status')}\"")
    time.sleep(1.0)
    _, later = agree(h, "server gone, a second later")
    h.check(later.get("time") == first_time, f"the time stands still meanwhile ({first_time} → {later.get('time')})")

    restarted = time.monotonic()
    h.start_pulse()
    back = h.wait_until(lambda: h.mpris_property("PlaybackStatus") == "Playing", 15)
    h.check(bool(back), f"playback resumes when the server is back "
                        f"({time.monotonic() - restarted:.1f} s after the restart)")
    time.sleep(0.3)
    _, state = agree(h, "server back")
    h.check("音频输出已断开" not in (state.get("status") or ""), f"the status line moved on: \"{state.get('status')}\"")
    moved = h.wait_until(lambda: h.debug("WindowState").get("time") != state.get("time"), 3)
    h.check(bool(moved), "the time runs again")
