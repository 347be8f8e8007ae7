#!/usr/bin/python3
"""Writes the tempo evaluation set: music of known tempo and meter, and negative controls.

    bench/tempo_eval/generate.py OUTDIR [--smoke]

OUTDIR/set/       the pieces, named by their truth: 四123.7.flac is 4/4 at 123.7 BPM, 三96(2).wav
                  the second 3/4 piece at 96 BPM (the names morvane-tempo-eval --folder reads)
OUTDIR/negatives/ audio without a tempo (white and pink noise, speech in several voices,
                  silence, a held chord, a free-time swell): a tempo analysis should find none

Every piece is a MIDI file written with python3-mido and rendered by fluidsynth with Debian's
FluidR3_GM soundfont at 44.1 kHz stereo; some are then encoded as MP3 or FLAC with ffmpeg.
Styles: accented clicks, General MIDI drum patterns (rock, waltz, shuffle) with bass and piano,
and piano with bass and no drums (chords on the downbeats); some start with a soft pad intro
before the beat comes in. Tempi from 60 to 180 BPM, most of them fractional; 30 to 180 s long.
The random choices come from fixed seeds, so every run writes the same pieces.

--smoke writes three short pieces only (for a quick check of the tools).

Needs python3-mido, python3-numpy, fluidsynth, fluid-soundfont-gm, ffmpeg and espeak-ng
(scripts/install-deps --tempo-eval).
"""

import argparse
import concurrent.futures
import os
import random
import subprocess
import sys
import tempfile
import wave

import mido
import numpy

SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
RATE = 44100
TICKS = 960  # per quarter note
SEED = 20261214

# General MIDI drum notes (channel 10).
KICK, RIM, SNARE, CLOSED_HAT, PEDAL_HAT, CRASH, RIDE = 36, 37, 38, 42, 44, 49, 51
HIGH_WOOD, LOW_WOOD = 76, 77
# General MIDI programs.
PIANO, BASS, PAD, ORGAN = 0, 33, 89, 19

# Chords as semitones above the key's root, one per bar: I vi IV V and I IV V IV.
PROGRESSIONS = [[(0, 4, 7), (9, 12, 16), (5, 9, 12), (7, 11, 14)], [(0, 4, 7), (5, 9, 12), (7, 11, 14), (5, 9, 12)]]

# Tempi named in the evaluation's description, always present.
FIXED_TEMPI = {4: [123.7, 141.25, 97.3, 128, 60, 180], 3: [72.5, 96, 96, 150.5]}


def tempo_text(bpm):
    text = ("%.2f" % bpm).rstrip("0").rstrip(".")
    return text


class Song:
    """Absolute-tick note events of one piece."""

    def __init__(self, bpm, meter, rng):
        self.bpm = bpm
        self.meter = meter
        self.rng = rng
        self.events = []  # (tick, order, message)

    def note(self, beat, length, channel, pitch, velocity, jitter_ms=0.0):
        tick = beat * TICKS
        if jitter_ms:
            tick += self.rng.gauss(0, jitter_ms) / 1000.0 * self.bpm / 60.0 * TICKS
        start = max(0, int(round(tick)))
        end = max(start + 1, int(round(start + length * TICKS)))
        velocity = max(1, min(127, int(velocity)))
        self.events.append((start, 1, mido.Message("note_on", channel=channel, note=pitch, velocity=velocity)))
        self.events.append((end, 0, mido.Message("note_off", channel=channel, note=pitch, velocity=0)))

    def program(self, channel, program):
        self.events.append((0, -1, mido.Message("program_change", channel=channel, program=program)))

    def write(self, path):
        midi = mido.MidiFile(type=0, ticks_per_beat=TICKS)
        track = mido.MidiTrack()
        midi.tracks.append(track)
        track.append(mido.MetaMessage("set_tempo", tempo=int(round(60_000_000 / self.bpm)), time=0))
        track.append(mido.MetaMessage("time_signature", numerator=self.meter, denominator=4, time=0))
        now = 0
        for tick, _, message in sorted(self.events, key=lambda e: (e[0], e[1])):
            track.append(message.copy(time=tick - now))
            now = tick
        track.append(mido.MetaMessage("end_of_track", time=TICKS))
        midi.save(path)


def bar_chord(key, progression, bar):
    return [key + interval for interval in progression[bar % len(progression)]]


def add_click(song, bar, start):
    for beat in range(song.meter):
        accent = beat == 0
        song.note(start + beat, 0.25, 9, HIGH_WOOD if accent else LOW_WOOD, 118 if accent else 72)


def add_rock(song, bar, start, chords):
    rng = song.rng
    for eighth in range(8):
        song.note(start + eighth / 2, 0.25, 9, CLOSED_HAT, (84 if eighth % 2 == 0 else 60) + rng.randint(-6, 6), 3)
    for beat in (0, 2):
        song.note(start + beat, 0.5, 9, KICK, 112, 3)
    if bar % 2 == 1:
        song.note(start + 2.5, 0.5, 9, KICK, 92, 3)
    for beat in (1, 3):
        song.note(start + beat, 0.5, 9, SNARE, 104, 3)
    if bar % 8 == 0:
        song.note(start, 1, 9, CRASH, 100)
    root = chords[0] - 24
    for beat in (0, 1.5, 2, 3):
        song.note(start + beat, 0.45, 1, root, 96 if beat == 0 else 80, 4)
    for pitch in chords:
        song.note(start, 1.9, 0, pitch, 70, 4)
        song.note(start + 2, 1.9, 0, pitch, 56, 4)


def add_waltz(song, bar, start, chords):
    rng = song.rng
    song.note(start, 0.5, 9, KICK, 108, 3)
    song.note(start, 0.5, 9, PEDAL_HAT, 70, 3)
    for beat in (1, 2):
        song.note(start + beat, 0.3, 9, RIM, 70 + rng.randint(-6, 6), 3)
        song.note(start + beat, 0.3, 9, CLOSED_HAT, 64, 3)
    if bar % 8 == 0:
        song.note(start, 1, 9, CRASH, 90)
    song.note(start, 0.9, 1, chords[0] - 24, 100, 4)
    for beat in (1, 2):
        for pitch in chords:
            song.note(start + beat, 0.4, 0, pitch, 58, 4)


def add_shuffle(song, bar, start, chords):
    rng = song.rng
    for beat in range(4):
        # Swung eighths: on the beat and two thirds of the way through it.
        song.note(start + beat, 0.3, 9, RIDE, 86 + rng.randint(-5, 5), 3)
        song.note(start + beat + 2 / 3, 0.2, 9, RIDE, 58 + rng.randint(-5, 5), 3)
    for beat in (0, 2):
        song.note(start + beat, 0.5, 9, KICK, 108, 3)
    for beat in (1, 3):
        song.note(start + beat, 0.5, 9, SNARE, 100, 3)
    root = chords[0] - 24
    for beat, interval in zip(range(4), (0, 4, 7, 9)):
        song.note(start + beat, 0.6, 1, root + interval, 92 if beat == 0 else 78, 5)
        song.note(start + beat + 2 / 3, 0.3, 1, root + interval, 62, 5)
    for beat in (0, 1 + 2 / 3, 3):
        for pitch in chords:
            song.note(start + beat, 0.5, 0, pitch, 66 if beat == 0 else 52, 5)


def add_piano(song, bar, start, chords):
    """Piano and bass without drums: the chord on the downbeat, lighter stabs on the other beats."""
    rng = song.rng
    root = chords[0] - 24
    song.note(start, song.meter * 0.95, 1, root, 104, 6)
    if song.meter == 4:
        song.note(start + 2, 1.9, 1, root + 7, 84, 6)
    for pitch in chords + [chords[0] + 12]:
        song.note(start, song.meter * 0.9, 0, pitch, 96 + rng.randint(-4, 4), 6)
    for beat in range(1, song.meter):
        for pitch in chords[1:]:
            song.note(start + beat, 0.45, 0, pitch + 12, 50 + rng.randint(-6, 6), 6)


STYLES = {"click": add_click, "rock": add_rock, "waltz": add_waltz, "shuffle": add_shuffle, "piano": add_piano}
STYLES_BY_METER = {4: ["click", "rock", "shuffle", "piano"], 3: ["click", "waltz", "piano"]}


def compose(spec, path):
    rng = random.Random(spec["seed"])
    song = Song(spec["bpm"], spec["meter"], rng)
    song.program(0, PIANO)
    song.program(1, BASS)
    song.program(2, PAD)
    key = 48 + rng.randint(0, 11)
    progression = PROGRESSIONS[rng.randint(0, len(PROGRESSIONS) - 1)]
    bar_seconds = spec["meter"] * 60.0 / spec["bpm"]
    bars = max(2, int(spec["seconds"] / bar_seconds))
    intro = spec["introBars"]
    add = STYLES[spec["style"]]
    for bar in range(bars):
        start = bar * spec["meter"]
        chords = bar_chord(key + 12, progression, bar)
        if intro and bar < intro:
            # A soft pad before the beat comes in: no onsets to speak of.
            for pitch in chords:
                song.note(start, spec["meter"], 2, pitch, 38)
            continue
        if spec["style"] == "click":
            add(song, bar, start)
        else:
            add(song, bar, start, chords)
    song.write(path)


def render(midi_path, wav_path):
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.6", "-r", str(RATE), "-T", "wav", "-O", "s16", "-F",
                    wav_path, SOUNDFONT, midi_path], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def encode(wav_path, out_path):
    extension = os.path.splitext(out_path)[1]
    codec = ["-c:a", "libmp3lame", "-b:a", "192k"] if extension == ".mp3" else ["-c:a", "flac"]
    # -bitexact keeps encoder version strings out of the file, so reruns match byte for byte.
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", wav_path, *codec, "-bitexact", out_path],
                   check=True)


def piece_specs(smoke):
    """The pieces: name, meter, tempo, style, length, intro, seed; the same list every run."""
    rng = random.Random(SEED)
    if smoke:
        raw = [(4, 128.0, "rock", 14, 0, ".wav"), (3, 96.5, "waltz", 14, 0, ".wav"), (4, 97.3, "piano", 14, 0, ".flac")]
    else:
        raw = []
        lengths = [30, 45, 60, 40, 90, 35, 120, 50, 180, 30, 75, 150]
        for meter, count in ((4, 40), (3, 24)):
            tempi = list(FIXED_TEMPI[meter])
            while len(tempi) < count:
                bpm = rng.uniform(60, 180)
                tempi.append(round(bpm, rng.choice([0, 1, 1, 2])))
            styles = STYLES_BY_METER[meter]
            for index, bpm in enumerate(tempi):
                style = styles[index % len(styles)]
                seconds = lengths[(index * 5 + meter) % len(lengths)]
                intro = rng.choice([2, 3, 4]) if index % 6 == 5 else 0
                raw.append((meter, float(bpm), style, seconds, intro, None))
    specs = []
    seen = {}
    for number, (meter, bpm, style, seconds, intro, extension) in enumerate(raw):
        if extension is None:
            extension = ".mp3" if number % 5 == 3 else ".flac" if number % 7 == 4 else ".wav"
        stem = ("三" if meter == 3 else "四") + tempo_text(bpm)
        seen[stem] = seen.get(stem, 0) + 1
        name = stem + ("(%d)" % seen[stem] if seen[stem] > 1 else "") + extension
        specs.append({"name": name, "meter": meter, "bpm": bpm, "style": style, "seconds": seconds,
                      "introBars": intro, "seed": SEED + number})
    return specs


def make_piece(spec, folder, work):
    stem = os.path.splitext(spec["name"])[0]
    midi_path = os.path.join(work, stem + ".mid")
    wav_path = os.path.join(work, stem + ".wav")
    compose(spec, midi_path)
    render(midi_path, wav_path)
    out_path = os.path.join(folder, spec["name"])
    if spec["name"].endswith(".wav"):
        os.replace(wav_path, out_path)
    else:
        encode(wav_path, out_path)
    return spec["name"]


def write_wav(path, samples):
    """Float samples (frames x 2) in [-1, 1] as 16-bit stereo."""
    clipped = numpy.clip(samples, -1.0, 1.0)
    data = numpy.round(clipped * 32767).astype("<i2")
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(data.tobytes())


SPEECH = ("The evening train leaves the station at a quarter past seven and follows the river to the coast. "
          "Passengers are asked to keep their tickets ready and to mind the gap between the train and the platform. "
          "Tomorrow the weather turns colder, with rain in the north and some sunshine later in the afternoon. ")


def make_negatives(folder, work, smoke):
    rng = numpy.random.default_rng(SEED)
    seconds = 12 if smoke else 30
    frames = seconds * RATE
    names = []

    white = rng.uniform(-0.35, 0.35, size=(frames, 2))
    write_wav(os.path.join(folder, "white-noise.wav"), white)
    names.append("white-noise.wav")
    if smoke:
        return names

    # Pink noise: white noise shaped by 1/sqrt(f) in the frequency domain.
    spectrum = numpy.fft.rfft(rng.standard_normal((frames, 2)), axis=0)
    frequencies = numpy.fft.rfftfreq(frames, 1.0 / RATE)
    frequencies[0] = frequencies[1]
    pink = numpy.fft.irfft(spectrum / numpy.sqrt(frequencies)[:, None], n=frames, axis=0)
    write_wav(os.path.join(folder, "pink-noise.wav"), 0.3 * pink / numpy.max(numpy.abs(pink)))
    names.append("pink-noise.wav")

    write_wav(os.path.join(folder, "silence.wav"), numpy.zeros((frames, 2)))
    names.append("silence.wav")

    for voice, speed in (("en-us", 160), ("en+f3", 145), ("de", 150), ("fr+m3", 155), ("es+f2", 170)):
        raw = os.path.join(work, "speech-%s.wav" % voice.replace("+", "-"))
        subprocess.run(["espeak-ng", "-v", voice, "-s", str(speed), "-w", raw, SPEECH * 2], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        name = "speech-%s.wav" % voice.replace("+", "-")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", raw, "-ar", str(RATE), "-ac", "2",
                        "-bitexact", os.path.join(folder, name)], check=True)
        names.append(name)

    # A chord held for the whole file, and a slow swell without any pulse.
    for name, program, velocity in (("held-chord.wav", ORGAN, 90), ("pad-swell.wav", PAD, 70)):
        song = Song(60.0, 4, random.Random(SEED))
        song.program(0, program)
        for pitch in (48, 55, 60, 64, 67):
            song.note(0, seconds - 2, 0, pitch, velocity)
        midi_path = os.path.join(work, name + ".mid")
        song.write(midi_path)
        render(midi_path, os.path.join(folder, name))
        names.append(name)
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("outdir")
    parser.add_argument("--smoke", action="store_true", help="three short pieces only")
    arguments = parser.parse_args()
    if not os.path.exists(SOUNDFONT):
        sys.exit("generate.py: %s is missing (scripts/install-deps --tempo-eval)" % SOUNDFONT)
    pieces = os.path.join(arguments.outdir, "set")
    negatives = os.path.join(arguments.outdir, "negatives")
    os.makedirs(pieces, exist_ok=True)
    os.makedirs(negatives, exist_ok=True)
    specs = piece_specs(arguments.smoke)
    with tempfile.TemporaryDirectory() as work:
        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            done = list(pool.map(lambda spec: make_piece(spec, pieces, work), specs))
        negative_names = make_negatives(negatives, work, arguments.smoke)
    three = sum(1 for spec in specs if spec["meter"] == 3)
    print("generate.py: %d pieces (%d in 3/4), %d negatives in %s" % (len(done), three, len(negative_names),
                                                                      arguments.outdir))


if __name__ == "__main__":
    main()
