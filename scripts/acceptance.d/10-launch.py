"""Launch with files: the fixtures a user has (a tagged MP3, a 5.1 FLAC, a MIDI file, WAVs, a
video with subtitles), and the first launch with one of them."""

NAME = "launch"


def write_midi(path):
    """A one-bar C major arpeggio, format 0, written by hand (no tool needed)."""
    events = bytearray()
    for note in (60, 64, 67, 72):
        events += bytes([0x00, 0x90, note, 0x60, 0x60, 0x80, note, 0x40])
    events += bytes([0x00, 0xFF, 0x2F, 0x00])
    track = b"MTrk" + len(events).to_bytes(4, "big") + bytes(events)
    header = b"MThd" + (6).to_bytes(4, "big") + (0).to_bytes(2, "big") + (1).to_bytes(2, "big") + (96).to_bytes(2, "big")
    path.write_bytes(header + track)
    return path


def run(h):
    tone = ["-f", "lavfi", "-i"]
    h.ffmpeg("zhoumo.mp3", *tone, "sine=frequency=440:duration=30", "-ac", "2", "-ar", "44100",
             "-metadata", "title=周末", "-metadata", "artist=Acceptance Artist", "-c:a", "libmp3lame", "-b:a", "128k")
    h.ffmpeg("surround51.flac", *tone, "sine=frequency=330:duration=20", "-filter_complex",
             "[0:a]pan=5.1|FL=c0|FR=c0|FC=c0|LFE=c0|BL=c0|BR=c0", "-ar", "48000", "-sample_fmt", "s16")
    write_midi(h.fixtures / "short.mid")
    h.ffmpeg("short.wav", *tone, "sine=frequency=550:duration=12", "-ac", "2", "-ar", "44100", "-c:a", "pcm_s16le")
    h.ffmpeg("mono.wav", *tone, "sine=frequency=660:duration=8", "-ac", "1", "-ar", "48000", "-c:a", "pcm_s24le")
    h.ffmpeg("first.wav", *tone, "sine=frequency=220:duration=60", "-ac", "2", "-ar", "44100", "-c:a", "pcm_s16le")
    h.start_program(h.fixtures / "first.wav")
    state = h.wait_until(lambda: (lambda s: s if s.get("playButton") == "pause.fill" else None)(h.debug("WindowState")), 20)
    h.check(bool(state), f"the launch's file plays (play button: {(state or {}).get('playButton')})")
