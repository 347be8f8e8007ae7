#!/usr/bin/python3
"""Writes a set of audio without a pulse and reports what the tempo analysis makes of it.

    bench/tempo_eval/pulseless.py OUTDIR [--build DIR] [--json FILE]

OUTDIR/pulseless/ gets the files (made again only when missing): noise in five colours, drones,
held chords (sine partials and General MIDI organ, strings and choir), mains hum at 50 and 60 Hz,
sine sweeps, a slow tremolo-free swell, wind, surf, rain, applause, a rubato piano and a rubato
flute solo, ambient pieces of overlapping pads and strings without percussion, and a 5.1 file of
steady sines. None has a beat a listener could tap. The MIDI pieces are written with python3-mido
and rendered by fluidsynth (FluidR3_GM); random choices come from fixed seeds.

Then runs morvane-analyze --tempo on every file (from --build, $MORVANE_BUILD_DIR, build/rel,
build/release or build/test) and prints, per file, whether a tempo was reported, the tempo, meter,
confidence and risk; and the counts: files with a tempo, and of those at risk "low" or "medium"
(the check: none of them). Needs what generate.py needs (scripts/install-deps --tempo-eval).
"""

import argparse
import json
import os
import random
import subprocess
import sys
import tempfile
import wave

import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import generate  # noqa: E402  (the MIDI writer and the renderer are shared)

RATE = 44100
SEED = 20261217
SECONDS = 40


def write(path, samples, rate=RATE):
    """Float samples (frames x channels) scaled to a peak of 0.5, as 16-bit WAV."""
    samples = numpy.asarray(samples, dtype=numpy.float64)
    if samples.ndim == 1:
        samples = numpy.stack([samples, samples], axis=1)
    peak = numpy.max(numpy.abs(samples))
    if peak > 0:
        samples = 0.5 * samples / peak
    data = numpy.round(numpy.clip(samples, -1, 1) * 32767).astype("<i2")
    with wave.open(path, "wb") as out:
        out.setnchannels(samples.shape[1])
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(data.tobytes())


def coloured(rng, frames, exponent, channels=2):
    """Noise whose power falls as f**-exponent (0 white, 1 pink, 2 brown, -1 blue, -2 violet)."""
    spectrum = numpy.fft.rfft(rng.standard_normal((frames, channels)), axis=0)
    frequencies = numpy.fft.rfftfreq(frames, 1.0 / RATE)
    frequencies[0] = frequencies[1]
    return numpy.fft.irfft(spectrum * (frequencies ** (-exponent / 2.0))[:, None], n=frames, axis=0)


def smooth_random(rng, frames, rate_hz):
    """A slowly wandering positive curve (random points every 1/rate_hz s, cosine-interpolated)."""
    step = max(1, int(RATE / rate_hz))
    points = rng.uniform(0.2, 1.0, size=frames // step + 3)
    t = numpy.arange(frames) / step
    index = t.astype(int)
    fraction = (1 - numpy.cos(numpy.pi * (t - index))) / 2
    return points[index] * (1 - fraction) + points[index + 1] * fraction


def lowpass(signal, cutoff):
    spectrum = numpy.fft.rfft(signal, axis=0)
    frequencies = numpy.fft.rfftfreq(signal.shape[0], 1.0 / RATE)
    spectrum[frequencies > cutoff] = 0
    return numpy.fft.irfft(spectrum, n=signal.shape[0], axis=0)


def partials(frequencies, frames, rng, harmonics=6, detune=0.0):
    t = numpy.arange(frames) / RATE
    out = numpy.zeros(frames)
    for f in frequencies:
        for h in range(1, harmonics + 1):
            out += numpy.sin(2 * numpy.pi * f * h * (1 + detune * rng.standard_normal()) * t
                             + rng.uniform(0, 2 * numpy.pi)) / h
    return out


def events(rng, frames, rate_per_second, burst):
    """Bursts at Poisson times with random gains, added into one signal."""
    out = numpy.zeros(frames + len(burst(rng)) * 4)
    count = rng.poisson(rate_per_second * frames / RATE)
    for start in rng.integers(0, frames, size=count):
        shape = burst(rng)
        out[start:start + len(shape)] += shape * rng.lognormal(0, 0.6)
    return out[:frames]


def clap(rng):
    length = int(RATE * rng.uniform(0.01, 0.03))
    noise = rng.standard_normal(length)
    return numpy.diff(noise, prepend=0) * numpy.exp(-numpy.arange(length) / (RATE * rng.uniform(0.003, 0.008)))


def drop(rng):
    length = int(RATE * 0.004)
    return rng.standard_normal(length) * numpy.exp(-numpy.arange(length) / (RATE * 0.0008))


def midi_piece(path, work, notes, program, seconds):
    """Renders notes (start seconds, length seconds, pitch, velocity) with one General MIDI program."""
    song = generate.Song(60.0, 4, random.Random(SEED))  # at 60 BPM a beat is a second
    song.program(0, program)
    for start, length, pitch, velocity in notes:
        if start + length < seconds - 1:
            song.note(start, length, 0, pitch, velocity)
    midi_path = os.path.join(work, os.path.basename(path) + ".mid")
    song.write(midi_path)
    generate.render(midi_path, path)


def rubato_notes(rng, seconds, low, high, soft):
    """A melody whose note lengths follow no grid: log-normal lengths around a wandering mean."""
    notes = []
    time = 0.5
    pitch = (low + high) // 2
    scale = [0, 2, 3, 5, 7, 8, 10]
    while time < seconds - 2:
        mean = 0.45 + 0.35 * numpy.sin(time / 7.0) + 0.2 * numpy.sin(time / 2.3)
        length = float(rng.lognormal(numpy.log(max(0.12, mean)), 0.55))
        pitch = int(numpy.clip(pitch + rng.integers(-4, 5), low, high))
        while pitch % 12 not in scale:
            pitch += 1
        notes.append((time, length * 1.1, pitch, int(rng.integers(40, 70) if soft else rng.integers(50, 100))))
        time += length
    return notes


def ambient_notes(rng, seconds, low, high):
    notes = []
    for _ in range(int(seconds / 2.2)):
        start = float(rng.uniform(0, seconds - 4))
        notes.append((start, float(rng.uniform(4, 12)), int(rng.integers(low, high)), int(rng.integers(35, 75))))
    return notes


def make_set(folder):
    rng = numpy.random.default_rng(SEED)
    frames = SECONDS * RATE
    t = numpy.arange(frames) / RATE
    names = []

    def add(name, samples, rate=RATE):
        write(os.path.join(folder, name), samples, rate)
        names.append(name)

    for name, exponent in (("white", 0), ("pink", 1), ("brown", 2), ("blue", -1), ("violet", -2)):
        add("noise-%s.wav" % name, coloured(rng, frames, exponent))
    # Drones: a bowed-like tone with slow vibrato, and a low drone under a wandering filter.
    vibrato = 2 * numpy.pi * 110 * t + 0.8 * numpy.sin(2 * numpy.pi * 0.23 * t)
    add("drone-vibrato.wav", sum(numpy.sin(h * vibrato) / h for h in range(1, 9)))
    add("drone-low.wav", partials([55.0, 82.5], frames, rng, 10) * smooth_random(rng, frames, 0.2))
    # Held chords: sine partials (C major, a minor seventh) and General MIDI instruments.
    add("chord-sines-c-major.wav", partials([261.63, 329.63, 392.0], frames, rng, 1))
    add("chord-harmonic-a-minor7.wav", partials([220.0, 261.63, 329.63, 392.0], frames, rng, 5, 0.001))
    for mains in (50, 60):
        hum = partials([mains], frames, rng, 7) + 0.02 * rng.standard_normal(frames)
        add("hum-%d.wav" % mains, hum)
    add("sweep-linear.wav", numpy.sin(2 * numpy.pi * (20 * t + (18000 - 20) * t * t / (2 * SECONDS))))
    k = numpy.log(18000 / 20) / SECONDS
    add("sweep-log.wav", numpy.sin(2 * numpy.pi * 20 * (numpy.exp(k * t) - 1) / k))
    add("swell.wav", partials([196.0, 293.66], frames, rng, 4) * numpy.sin(numpy.pi * t / SECONDS) ** 2)
    wind = lowpass(coloured(rng, frames, 1), 3000) * smooth_random(rng, frames, 0.3)[:, None]
    add("wind.wav", wind)
    surf = lowpass(coloured(rng, frames, 0.5), 6000) * (smooth_random(rng, frames, 0.12) ** 3)[:, None]
    add("surf.wav", surf)
    rain = numpy.stack([events(rng, frames, 600, drop) for _ in range(2)], axis=1)
    add("rain.wav", rain + 0.3 * numpy.std(rain) * lowpass(coloured(rng, frames, 1), 4000))
    applause = numpy.stack([events(rng, frames, 120, clap) for _ in range(2)], axis=1)
    add("applause.wav", applause)
    # Six channels of steady sines, as a 5.1 file at 48 kHz.
    rate51 = 48000
    t51 = numpy.arange(SECONDS * rate51) / rate51
    add("sines-5.1.wav", numpy.stack([numpy.sin(2 * numpy.pi * f * t51) for f in (220, 277, 330, 60, 440, 554)],
                                     axis=1), rate51)

    prng = numpy.random.default_rng(SEED + 1)
    with tempfile.TemporaryDirectory() as work:
        for name, program, pitches in (("chord-organ.wav", generate.ORGAN, (48, 55, 60, 64, 67)),
                                       ("chord-strings.wav", 48, (52, 59, 64, 67, 71)),
                                       ("chord-choir.wav", 52, (57, 60, 64, 69))):
            midi_piece(os.path.join(folder, name), work, [(0.2, SECONDS - 1.5, p, 80) for p in pitches], program,
                       SECONDS)
            names.append(name)
        for name, program, low, high, soft in (("rubato-piano.wav", generate.PIANO, 55, 84, False),
                                               ("rubato-flute.wav", 73, 67, 91, True)):
            midi_piece(os.path.join(folder, name), work, rubato_notes(prng, 60, low, high, soft), program, 60)
            names.append(name)
        for index, (program, low, high) in enumerate(((generate.PAD, 45, 76), (48, 40, 72), (52, 50, 74),
                                                      (91, 36, 67))):
            name = "ambient-%d.wav" % (index + 1)
            midi_piece(os.path.join(folder, name), work, ambient_notes(prng, 60, low, high), program, 60)
            names.append(name)
    return sorted(names)


def build_folder(argument):
    for folder in [argument, os.environ.get("MORVANE_BUILD_DIR"), os.path.join(ROOT, "build", "rel"),
                   os.path.join(ROOT, "build", "release"), os.path.join(ROOT, "build", "test")]:
        if folder and os.access(os.path.join(folder, "morvane-analyze"), os.X_OK):
            return folder
    sys.exit("pulseless: no build with morvane-analyze (build it, or pass --build DIR)")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("outdir")
    parser.add_argument("--build", help="build folder with morvane-analyze")
    parser.add_argument("--json", help="write the answers to this file")
    arguments = parser.parse_args()
    folder = os.path.join(arguments.outdir, "pulseless")
    if not os.path.isdir(folder) or not os.listdir(folder):
        os.makedirs(folder, exist_ok=True)
        make_set(folder)
    names = sorted(name for name in os.listdir(folder) if not name.startswith("."))
    tool = os.path.join(build_folder(arguments.build), "morvane-analyze")
    done = subprocess.run([tool, "--tempo", *[os.path.join(folder, name) for name in names]], capture_output=True,
                          text=True)
    answers = [json.loads(line) for line in done.stdout.splitlines() if line.startswith("{")]
    with_tempo = [a for a in answers if a.get("hasBPM")]
    below_high = [a for a in with_tempo if a.get("riskLevel") != "high"]
    print("pulseless files: %d; with a tempo: %d; of those at risk below \"high\": %d" % (
        len(answers), len(with_tempo), len(below_high)))
    for a in answers:
        name = os.path.basename(a.get("path", "?"))
        if "error" in a:
            print("  %-28s error %s %s" % (name, a["error"].get("domain"), a["error"].get("code")))
        elif a.get("hasBPM"):
            print("  %-28s %7s BPM %-4s confidence %.2f risk %s" % (name, a.get("bpmDisplay"), a.get("meter"),
                                                                    a.get("confidence", 0), a.get("riskLevel")))
        else:
            print("  %-28s no tempo" % name)
    if arguments.json:
        with open(arguments.json, "w", encoding="utf-8") as file:
            json.dump(answers, file, indent=1)


if __name__ == "__main__":
    main()
