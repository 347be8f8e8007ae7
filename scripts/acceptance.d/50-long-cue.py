"""A subtitle whose one cue is 15 MB long: the window keeps answering while it shows, and a
later launch still hands its file over."""

import time

NAME = "long-cue"


def run(h):
    audio = h.ffmpeg("long-cue.wav", "-f", "lavfi", "-i", "sine=frequency=300:duration=20", "-ac", "2", "-ar",
                     "44100", "-c:a", "pcm_s16le")
    line = ("lyric 歌词 " * (15 * 1024 * 1024 // 14))[: 15 * 1024 * 1024]
    (h.fixtures / "long-cue.srt").write_text(f"1\n00:00:00,000 --> 00:00:19,000\n{line}\n", encoding="utf-8")
    code, seconds, output = h.launch(audio, h.fixtures / "long-cue.srt")
    h.check(code == 0, f"the file and its subtitle are handed over (status {code}, {seconds:.2f} s)")
    # The panel may still show what it showed before the cue arrives (the hand-over and the
    # subtitle's parse take their time): wait for the cue itself, cut, and report what was last seen.
    seen = {}

    def cut_cue():
        lyrics = h.debug("WindowState", timeout=10).get("lyrics", {})
        if lyrics.get("lines"):
            seen.update(lyrics)
        return lyrics if lyrics.get("lines") and str(lyrics.get("lastLine", "")).endswith("…") else None

    shown = h.wait_until(cut_cue, 15, interval=0.25) or seen
    h.require(bool(shown), "the lyrics window shows the cue")
    h.check(shown["lastLine"].endswith("…"), f"the cue is cut to what the panel shows: {shown['lines']} lines, "
                                            f"the last \"…{shown['lastLine'][-24:]}\"")
    # While the cue shows, the window is asked what it shows, again and again.
    slowest = 0.0
    unanswered = 0
    deadline = time.monotonic() + 6
    while time.monotonic() < deadline:
        answer = h.debug_answer_time(timeout=10)
        if answer is None:
            unanswered += 1
        else:
            slowest = max(slowest, answer)
        time.sleep(0.2)
    h.note(f"long-cue: slowest answer of the window while the cue shows {slowest * 1000:.0f} ms")
    h.check(unanswered == 0 and slowest < 1.0, f"the window answers within a second throughout "
                                               f"(slowest {slowest:.2f} s, {unanswered} unanswered)")
    code, seconds, output = h.launch(h.fixtures / "short.wav", timeout=20)
    h.check(code == 0 and "did not answer" not in output,
            f"a launch meanwhile hands its file over (status {code}, {seconds:.2f} s) {output.strip()}")
