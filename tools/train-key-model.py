#!/usr/bin/python3
"""Trains the key detector's network and measures it on a separate evaluation set.

Everything is generated here, reproducibly from the seeds below:
  1. MIDI pieces in all 24 keys and several styles (chorale, melody over bass, arpeggiated
     progressions, waltz, sustained pads; minor pieces take the raised seventh in their dominant
     chords), written with python3-mido;
  2. audio: the training pieces rendered by fluidsynth with FluidR3_GM and by the program's own
     MIDI synthesizer, the evaluation pieces (other seed, other pieces) with TimGM6mb only;
  3. features computed by the detector's own code (tools/morvane-key-features, a release build),
     for whole pieces and 8-12 s excerpts, some detuned by up to +-40 cents;
  4. the network (98 -> 224 -> 112 -> 1, ReLU, scored per candidate key and trained with a
     softmax over the 24 candidates), fitted with Adam in float32 numpy;
  5. exact and MIREX-weighted accuracy on the evaluation set, beside the template scorer.

Writes resources/KeyDetector/key_model.f32 (the model file compiled into the program) and
key_model.json (seeds, data sizes, accuracy). A rerun with the same packages writes the same files.

    tools/train-key-model.py --feature-tool build/rel/morvane-key-features [--work DIR]
    tools/train-key-model.py --feature-tool build/rel/morvane-key-features --evaluate-only

Needs python3-numpy, python3-mido, fluidsynth, fluid-soundfont-gm and timgm6mb-soundfont
(scripts/install-deps --key-training).
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import struct
import subprocess
import sys

import mido
import numpy as np

TRAIN_SEED = 20261214
EVAL_SEED = 8675309
MODEL_SEED = 424242
TRAIN_PIECES_PER_KEY = 36
EVAL_PIECES_PER_KEY = 10
TRAIN_EXCERPTS_PER_RENDER = 3
EVAL_EXCERPTS_PER_RENDER = 2
WORKERS = 2

TRAIN_SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
EVAL_SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"

NOTE_NAMES = ["C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"]
MAJOR_SCALE = [0, 2, 4, 5, 7, 9, 11]
NATURAL_MINOR_SCALE = [0, 2, 3, 5, 7, 8, 10]

# Progressions as scale degrees (0 = tonic). Every piece ends on a dominant-tonic cadence.
MAJOR_PROGRESSIONS = [
    [0, 3, 4, 0], [0, 5, 3, 4], [0, 4, 5, 3], [1, 4, 0], [0, 3, 1, 4], [0, 5, 1, 4], [0, 2, 3, 4],
    [3, 4, 0, 0], [0, 4, 0, 3], [0, 3, 0, 4], [5, 1, 4, 0], [0, 1, 4, 0],
]
MINOR_PROGRESSIONS = [
    [0, 3, 4, 0], [0, 5, 2, 6], [0, 3, 6, 2], [0, 5, 3, 4], [1, 4, 0], [0, 6, 5, 4], [0, 3, 4, 4],
    [0, 5, 1, 4], [0, 4, 0, 3], [2, 5, 1, 4],
]

# General MIDI programs per role.
CHORD_PROGRAMS = [0, 1, 4, 5, 16, 19, 24, 25, 48, 49, 52, 61, 88, 89]
MELODY_PROGRAMS = [0, 40, 56, 65, 68, 71, 73, 74, 80, 11]
BASS_PROGRAMS = [32, 33, 35, 42, 43, 0, 58]
ARPEGGIO_PROGRAMS = [0, 6, 24, 25, 46, 8, 11]
STYLES = ["chorale", "melody", "arpeggio", "waltz", "pad"]


def chord_pitch_classes(tonic, minor, degree, raised):
    """Pitch classes of the triad on a scale degree; `raised` sharpens the minor key's seventh."""
    scale = list(NATURAL_MINOR_SCALE if minor else MAJOR_SCALE)
    if minor and raised:
        scale[6] = 11
    return [(tonic + scale[(degree + step) % 7]) % 12 for step in (0, 2, 4)]


def scale_pitch_classes(tonic, minor, raised):
    scale = list(NATURAL_MINOR_SCALE if minor else MAJOR_SCALE)
    if minor and raised:
        scale[6] = 11
    return [(tonic + s) % 12 for s in scale]


def nearest_pitch(pitch_class, target):
    base = target - ((target - pitch_class) % 12)
    return base if target - base <= 6 else base + 12


class Piece:
    """One generated piece: its key, style, tempo and notes (start beat, length, pitch, velocity, track)."""

    def __init__(self, tonic, minor, style, rng):
        self.tonic = tonic
        self.minor = minor
        self.style = style
        self.tempo = int(rng.integers(72, 150))
        self.beats_per_bar = 3 if style == "waltz" else 4
        self.notes = []
        self.programs = {}
        self.chords = self._progression(rng)
        getattr(self, "_write_" + style)(rng)

    def _progression(self, rng):
        progressions = MINOR_PROGRESSIONS if self.minor else MAJOR_PROGRESSIONS
        degrees = []
        while len(degrees) < int(rng.integers(8, 17)):
            degrees += progressions[int(rng.integers(len(progressions)))]
        degrees += [4, 0]
        chords = []
        for index, degree in enumerate(degrees):
            final = index >= len(degrees) - 2
            # Dominant chords of a minor key mostly take the leading tone; the cadence always does.
            raised = self.minor and degree == 4 and (final or rng.random() < 0.85)
            chords.append((degree, raised))
        return chords

    def _add(self, track, start, length, pitch, velocity):
        self.notes.append((float(start), float(length), int(pitch), int(velocity), track))

    def _chord_tones(self, chord):
        return chord_pitch_classes(self.tonic, self.minor, chord[0], chord[1])

    def _bass(self, rng, track, beats_per_chord, pattern):
        low = int(rng.integers(36, 46))
        for index, chord in enumerate(self.chords):
            tones = self._chord_tones(chord)
            start = index * beats_per_chord
            root = nearest_pitch(tones[0], low)
            if pattern == "held":
                self._add(track, start, beats_per_chord, root, 80)
            elif pattern == "beats":
                for beat in range(int(beats_per_chord)):
                    pitch = root if beat % 2 == 0 or rng.random() < 0.5 else nearest_pitch(tones[2], low)
                    self._add(track, start + beat, 0.9, pitch, 78)
            else:  # "downbeat"
                self._add(track, start, 1.0, root, 84)

    def _block_chords(self, rng, track, beats_per_chord, hits, center, voices):
        for index, chord in enumerate(self.chords):
            tones = self._chord_tones(chord)
            start = index * beats_per_chord
            pitches = sorted({nearest_pitch(tones[v % 3], center + 4 * v) for v in range(voices)})
            for hit_start, hit_length in hits:
                for pitch in pitches:
                    self._add(track, start + hit_start, hit_length, pitch, int(rng.integers(58, 90)))

    def _melody(self, rng, track, beats_per_chord):
        pitch = nearest_pitch(self.tonic, int(rng.integers(67, 77)))
        total = len(self.chords) * beats_per_chord
        beat = 0.0
        while beat < total:
            chord = self.chords[min(int(beat // beats_per_chord), len(self.chords) - 1)]
            tones = self._chord_tones(chord)
            scale = scale_pitch_classes(self.tonic, self.minor, chord[1])
            length = float(rng.choice([0.5, 1.0, 1.0, 1.5, 2.0]))
            length = min(length, total - beat)
            strong = beat % 1.0 == 0.0
            candidates = [p for p in range(pitch - 5, pitch + 6) if p % 12 in (tones if strong else scale)]
            candidates = [p for p in candidates if 60 <= p <= 88] or [nearest_pitch(tones[0], 72)]
            weights = np.array([1.0 / (1.0 + abs(p - pitch)) for p in candidates])
            pitch = int(candidates[int(rng.choice(len(candidates), p=weights / weights.sum()))])
            if beat >= total - beats_per_chord:
                pitch = nearest_pitch(self.tonic, pitch)
            self._add(track, beat, length * 0.95, pitch, int(rng.integers(70, 105)))
            beat += length

    def _write_chorale(self, rng):
        self.programs = {0: int(rng.choice([19, 48, 52, 0, 20, 49]))}
        beats = float(rng.choice([2.0, 4.0]))
        center = int(rng.integers(55, 64))
        for index, chord in enumerate(self.chords):
            tones = self._chord_tones(chord)
            start = index * beats
            self._add(0, start, beats * 0.97, nearest_pitch(tones[0], center - 14), 80)
            for voice in range(3):
                self._add(0, start, beats * 0.97, nearest_pitch(tones[(voice + index) % 3], center + 5 * voice), 72)

    def _write_melody(self, rng):
        self.programs = {0: int(rng.choice(MELODY_PROGRAMS)), 1: int(rng.choice(BASS_PROGRAMS))}
        beats = float(rng.choice([2.0, 4.0]))
        self._melody(rng, 0, beats)
        self._bass(rng, 1, beats, str(rng.choice(["held", "beats"])))

    def _write_arpeggio(self, rng):
        self.programs = {0: int(rng.choice(ARPEGGIO_PROGRAMS)), 1: int(rng.choice(BASS_PROGRAMS))}
        beats = 4.0
        step = float(rng.choice([0.5, 0.25]))
        center = int(rng.integers(55, 66))
        pattern = [0, 1, 2, 3, 2, 1] if rng.random() < 0.5 else [0, 2, 1, 2, 3, 2, 1, 2]
        for index, chord in enumerate(self.chords):
            tones = self._chord_tones(chord)
            voicing = [nearest_pitch(tones[0], center), nearest_pitch(tones[1], center + 4),
                       nearest_pitch(tones[2], center + 7), nearest_pitch(tones[0], center + 12)]
            voicing = sorted(voicing)
            t = 0.0
            position = 0
            while t < beats:
                self._add(0, index * beats + t, step * 1.8, voicing[pattern[position % len(pattern)]], 75)
                t += step
                position += 1
        if rng.random() < 0.7:
            self._bass(rng, 1, beats, "held")

    def _write_waltz(self, rng):
        self.programs = {0: int(rng.choice([0, 21, 48, 4])), 1: int(rng.choice(MELODY_PROGRAMS))}
        beats = 3.0
        self._bass(rng, 0, beats, "downbeat")
        self._block_chords(rng, 0, beats, [(1.0, 0.8), (2.0, 0.8)], int(rng.integers(58, 66)), 3)
        if rng.random() < 0.6:
            self._melody(rng, 1, beats)

    def _write_pad(self, rng):
        self.programs = {0: int(rng.choice(CHORD_PROGRAMS)), 1: int(rng.choice(BASS_PROGRAMS)),
                         2: int(rng.choice(MELODY_PROGRAMS))}
        beats = 4.0
        self._block_chords(rng, 0, beats, [(0.0, 3.9)], int(rng.integers(55, 64)), 4)
        self._bass(rng, 1, beats, str(rng.choice(["held", "beats"])))
        if rng.random() < 0.5:
            self._melody(rng, 2, beats)

    def key_class(self):
        return self.tonic + (12 if self.minor else 0)

    def fingerprint(self):
        text = json.dumps([self.tonic, self.minor, self.tempo, sorted(self.notes)])
        return hashlib.sha256(text.encode()).hexdigest()

    def write_midi(self, path):
        ticks = 480
        midi = mido.MidiFile(type=1, ticks_per_beat=ticks)
        meta = mido.MidiTrack()
        meta.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(self.tempo), time=0))
        meta.append(mido.MetaMessage("time_signature", numerator=self.beats_per_bar, denominator=4, time=0))
        midi.tracks.append(meta)
        for track, program in sorted(self.programs.items()):
            events = []
            for start, length, pitch, velocity, note_track in self.notes:
                if note_track != track:
                    continue
                on = int(round(start * ticks))
                off = max(on + 1, int(round((start + length) * ticks)))
                events.append((on, 1, pitch, velocity))
                events.append((off, 0, pitch, 0))
            events.sort()
            channel = track
            messages = mido.MidiTrack()
            messages.append(mido.Message("program_change", channel=channel, program=program, time=0))
            now = 0
            for tick, kind, pitch, velocity in events:
                name = "note_on" if kind == 1 else "note_off"
                messages.append(mido.Message(name, channel=channel, note=pitch, velocity=velocity, time=tick - now))
                now = tick
            midi.tracks.append(messages)
        midi.save(path)

    def seconds(self):
        end = max(start + length for start, length, _, _, _ in self.notes)
        return end * 60.0 / self.tempo


def generate_pieces(seed, per_key):
    rng = np.random.default_rng(seed)
    pieces = []
    for _ in range(per_key):
        for key in range(24):
            style = STYLES[int(rng.integers(len(STYLES)))]
            pieces.append(Piece(key % 12, key >= 12, style, rng))
    return pieces


def render(job):
    soundfont, midi_path, wav_path = job
    if os.path.exists(wav_path):
        return
    temporary = wav_path + ".tmp.wav"
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.5", "-r", "22050", "-T", "wav", "-F", temporary,
                    soundfont, midi_path], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.replace(temporary, wav_path)


def extract(tool, jobs):
    """Runs the feature tool on (path, detune, start, length) jobs; returns rows in job order."""
    # Contiguous chunks, so that each worker loads a file once for all of its stretches.
    bounds = [len(jobs) * i // WORKERS for i in range(WORKERS + 1)]
    chunks = [jobs[bounds[i]:bounds[i + 1]] for i in range(WORKERS)]

    def run(chunk):
        text = "".join(f"{p}\t{d!r}\t{s!r}\t{l!r}\n" for p, d, s, l in chunk)
        command = tool if isinstance(tool, list) else [tool]
        out = subprocess.run(command, input=text, capture_output=True, text=True, check=True).stdout
        return out.splitlines()

    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        outputs = list(pool.map(run, chunks))
    rows = [line.split("\t") for lines in outputs for line in lines]
    assert len(rows) == len(jobs)
    return rows


def build_jobs(pieces, files, rng, excerpts, detune_share):
    """Feature jobs for each rendered file of each piece: the whole piece and random excerpts."""
    jobs = []
    labels = []
    kinds = []
    for piece, paths in zip(pieces, files):
        for path in paths:
            length = piece.seconds()
            for excerpt in range(excerpts + 1):
                detune = float(np.round(rng.uniform(-40, 40), 1)) if rng.random() < detune_share else 0.0
                if excerpt == 0:
                    jobs.append((path, detune, 0.0, 0.0))
                    kinds.append("whole")
                else:
                    span = float(np.round(rng.uniform(8.0, 12.0), 2))
                    start = float(np.round(rng.uniform(0.0, max(0.0, length - span)), 2))
                    jobs.append((path, detune, start, span))
                    kinds.append("excerpt")
                labels.append(piece.key_class())
    return jobs, labels, kinds


def features_from_rows(rows):
    status = np.array([int(r[4]) for r in rows])
    features = np.array([[float(v) for v in r[6:102]] for r in rows], dtype=np.float64)
    return status, features


# ---- the network -------------------------------------------------------------------------------

def rotation_index():
    """index[c] gathers the 96 feature values into the candidate order for class c."""
    index = np.zeros((24, 96), dtype=np.int64)
    for c in range(24):
        t = c % 12
        rot = [(t + i) % 12 for i in range(12)]
        index[c, 0:12] = rot
        index[c, 12:24] = [12 + r for r in rot]
        for block in range(3):
            base = 24 + 24 * block
            index[c, base:base + 12] = [base + r for r in rot]
            index[c, base + 12:base + 24] = [base + 12 + r for r in rot]
    return index


ROTATION = rotation_index()
MODE = np.zeros((24, 2), dtype=np.float32)
MODE[:12, 0] = 1.0
MODE[12:, 1] = 1.0


def candidate_inputs(features):
    n = features.shape[0]
    gathered = features.astype(np.float32)[:, ROTATION]  # n x 24 x 96
    return np.concatenate([gathered, np.broadcast_to(MODE, (n, 24, 2))], axis=2)


def forward(params, x):
    w1, b1, w2, b2, w3, b3 = params
    z1 = x @ w1 + b1
    h1 = np.maximum(z1, 0)
    z2 = h1 @ w2 + b2
    h2 = np.maximum(z2, 0)
    s = h2 @ w3 + b3
    return s, (x, z1, h1, z2, h2)


def softmax(scores):
    m = scores.max(axis=1, keepdims=True)
    e = np.exp(scores - m)
    return e / e.sum(axis=1, keepdims=True)


def scores_of(params, features):
    out = []
    for start in range(0, len(features), 512):
        x = candidate_inputs(features[start:start + 512]).reshape(-1, 98)
        s, _ = forward(params, x)
        out.append(s.reshape(-1, 24))
    return np.concatenate(out)


def train(features, labels, val_features, val_labels, rng, epochs=45, batch=48, lr=1.5e-3, decay=1e-4):
    def init(fan_in, shape):
        return (rng.standard_normal(shape) * np.sqrt(2.0 / fan_in)).astype(np.float32)

    params = [init(98, (98, 224)), np.zeros(224, np.float32), init(224, (224, 112)), np.zeros(112, np.float32),
              init(112, (112,)) * np.float32(0.5), np.zeros(1, np.float32)]
    moments = [np.zeros_like(p) for p in params]
    squares = [np.zeros_like(p) for p in params]
    beta1, beta2, eps = 0.9, 0.999, 1e-8
    step = 0
    best = (-1.0, None, -1)
    n = len(features)
    for epoch in range(epochs):
        order = rng.permutation(n)
        rate = lr * (0.5 * (1 + np.cos(np.pi * epoch / epochs)))
        for start in range(0, n, batch):
            idx = order[start:start + batch]
            b = len(idx)
            x = candidate_inputs(features[idx]).reshape(-1, 98)
            s, (x, z1, h1, z2, h2) = forward(params, x)
            p = softmax(s.reshape(b, 24))
            p[np.arange(b), labels[idx]] -= 1.0
            ds = (p / b).reshape(-1).astype(np.float32)
            w1, b1, w2, b2, w3, b3 = params
            g_w3 = h2.T @ ds
            g_b3 = np.array([ds.sum()], np.float32)
            dh2 = np.outer(ds, w3) * (z2 > 0)
            g_w2 = h1.T @ dh2
            g_b2 = dh2.sum(axis=0)
            dh1 = (dh2 @ w2.T) * (z1 > 0)
            g_w1 = x.T @ dh1
            g_b1 = dh1.sum(axis=0)
            grads = [g_w1 + decay * w1, g_b1, g_w2 + decay * w2, g_b2, g_w3 + decay * w3, g_b3]
            step += 1
            for i, g in enumerate(grads):
                moments[i] = beta1 * moments[i] + (1 - beta1) * g
                squares[i] = beta2 * squares[i] + (1 - beta2) * g * g
                m_hat = moments[i] / (1 - beta1 ** step)
                v_hat = squares[i] / (1 - beta2 ** step)
                params[i] = (params[i] - rate * m_hat / (np.sqrt(v_hat) + eps)).astype(np.float32)
        val = float((scores_of(params, val_features).argmax(axis=1) == val_labels).mean())
        train_acc = float((scores_of(params, features[:2000]).argmax(axis=1) == labels[:2000]).mean())
        print(f"epoch {epoch + 1:2d}: train {train_acc:.3f}  validation {val:.3f}", flush=True)
        if val >= best[0]:
            best = (val, [p.copy() for p in params], epoch + 1)
    return best


# ---- scoring -------------------------------------------------------------------------------------

def mirex_weight(truth, guess):
    if truth == guess:
        return 1.0
    t_minor, g_minor = truth >= 12, guess >= 12
    t, g = truth % 12, guess % 12
    if t_minor == g_minor and (g - t) % 12 in (5, 7):
        return 0.5
    if not t_minor and g_minor and g == (t + 9) % 12:
        return 0.3
    if t_minor and not g_minor and g == (t + 3) % 12:
        return 0.3
    if t == g:
        return 0.2
    return 0.0


def normalized_profile(raw):
    v = np.array(raw, dtype=np.float64)
    v = v - v.mean()
    return v / (np.sqrt((v * v).sum()) + 1e-12)


def template_scores(features):
    """The detector's template key similarity on the treble chroma summary."""
    k_major = normalized_profile([6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88])
    k_minor = normalized_profile([6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17])
    t_major = normalized_profile([5.0, 2.0, 3.5, 2.0, 4.5, 4.0, 2.0, 4.5, 2.0, 3.5, 1.5, 4.0])
    t_minor = normalized_profile([5.0, 2.0, 3.5, 4.5, 2.0, 4.0, 2.0, 4.5, 3.5, 2.0, 1.5, 4.0])
    r_major = normalized_profile([1.0, 0.05, 0.15, 0.05, 0.7, 0.25, 0.05, 0.55, 0.05, 0.15, 0.05, 0.15])
    r_minor = normalized_profile([1.0, 0.05, 0.15, 0.65, 0.05, 0.25, 0.05, 0.55, 0.15, 0.05, 0.1, 0.15])
    c = features[:, 0:12]
    scores = np.zeros((len(features), 24))
    for i in range(12):
        rot = [(k - i) % 12 for k in range(12)]
        scores[:, i] = (0.5 * c @ k_major[rot] + 0.35 * c @ t_major[rot] + 0.15 * c @ r_major[rot]
                        + 0.1 * c[:, i] + 0.05 * c[:, (i + 7) % 12])
        scores[:, 12 + i] = (0.5 * c @ k_minor[rot] + 0.35 * c @ t_minor[rot] + 0.15 * c @ r_minor[rot]
                             + 0.1 * c[:, i] + 0.05 * c[:, (i + 7) % 12] + 0.02 * c[:, (i + 9) % 12])
    return scores


def accuracy(labels, guesses):
    exact = float(np.mean(labels == guesses))
    weighted = float(np.mean([mirex_weight(int(t), int(g)) for t, g in zip(labels, guesses)]))
    return {"count": int(len(labels)), "exact": round(exact, 4), "mirexWeighted": round(weighted, 4)}


def write_model(path, params):
    shapes = [(98, 224), (224,), (224, 112), (112,), (112,), (1,)]
    out = bytearray(b"MVKEYNN1") + struct.pack("<I", len(shapes))
    for shape in shapes:
        out += struct.pack("<I", len(shape)) + b"".join(struct.pack("<I", d) for d in shape)
    for shape, p in zip(shapes, params):
        assert p.shape == shape, (p.shape, shape)
        out += np.ascontiguousarray(p, dtype="<f4").tobytes()
    temporary = path + ".tmp"
    with open(temporary, "wb") as f:
        f.write(out)
    os.replace(temporary, path)


def read_model(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"MVKEYNN1":
        sys.exit(f"{path} is not a key model file")
    (count,) = struct.unpack_from("<I", data, 8)
    offset = 12
    shapes = []
    for _ in range(count):
        (rank,) = struct.unpack_from("<I", data, offset)
        shapes.append(struct.unpack_from(f"<{rank}I", data, offset + 4))
        offset += 4 + 4 * rank
    params = []
    for shape in shapes:
        size = int(np.prod(shape))
        params.append(np.frombuffer(data, dtype="<f4", count=size, offset=offset).reshape(shape).astype(np.float32))
        offset += 4 * size
    return params


def evaluate_shipped_model(args):
    """The evaluation half of a training run, on the shipped model: the network on the features of
    the evaluation set, and the detector's own key (the whole detection, timeline included) from
    the feature tool's --detect column."""
    params = read_model(os.path.join(args.output, "key_model.f32"))
    eval_pieces = generate_pieces(EVAL_SEED, EVAL_PIECES_PER_KEY)
    os.makedirs(os.path.join(args.work, "eval"), exist_ok=True)
    renders = []
    eval_files = []
    for i, piece in enumerate(eval_pieces):
        midi = os.path.join(args.work, "eval", f"{i:04d}-{NOTE_NAMES[piece.tonic]}-{'min' if piece.minor else 'maj'}.mid")
        piece.write_midi(midi)
        wav = midi[:-4] + "-timgm6mb.wav"
        renders.append((EVAL_SOUNDFONT, midi, wav))
        eval_files.append([wav])
    print(f"rendering {len(renders)} files", flush=True)
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        list(pool.map(render, renders))
    eval_rng = np.random.default_rng(EVAL_SEED + 1)
    eval_jobs, eval_labels, eval_kinds = build_jobs(eval_pieces, eval_files, eval_rng, EVAL_EXCERPTS_PER_RENDER, 0.3)
    print(f"extracting {len(eval_jobs)} evaluation features", flush=True)
    rows = extract([args.feature_tool, "--detect"], eval_jobs)
    eval_status, eval_features = features_from_rows(rows)
    detected = np.array([int(r[102]) if len(r) > 102 and int(r[4]) == 0 else -1 for r in rows])
    eval_ok = eval_status == 0
    eval_labels = np.array(eval_labels)
    eval_kinds = np.array(eval_kinds)
    net_guesses = np.full(len(eval_labels), -1)
    net_guesses[eval_ok] = scores_of(params, eval_features[eval_ok]).argmax(axis=1)
    report = {"failedRows": int((~eval_ok).sum()),
              "detectorAgreesWithNetwork": int((detected[eval_ok] == net_guesses[eval_ok]).sum()),
              "rows": int(eval_ok.sum())}
    for kind in ("whole", "excerpt"):
        mask = eval_kinds == kind
        report[kind] = {"network": accuracy(eval_labels[mask], net_guesses[mask]),
                        "detector": accuracy(eval_labels[mask], detected[mask])}
    print(json.dumps(report, indent=2))


# ---- main -----------------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--feature-tool", required=True)
    parser.add_argument("--work", default="build/key-training")
    parser.add_argument("--output", default="resources/KeyDetector")
    parser.add_argument("--evaluate-only", action="store_true",
                        help="measure the shipped model (and the whole detector) on the evaluation set; no training")
    args = parser.parse_args()
    for soundfont in (TRAIN_SOUNDFONT, EVAL_SOUNDFONT):
        if not os.path.exists(soundfont):
            sys.exit(f"missing soundfont {soundfont}: run scripts/install-deps --key-training")
    if args.evaluate_only:
        evaluate_shipped_model(args)
        return

    train_pieces = generate_pieces(TRAIN_SEED, TRAIN_PIECES_PER_KEY)
    eval_pieces = generate_pieces(EVAL_SEED, EVAL_PIECES_PER_KEY)
    train_prints = {p.fingerprint() for p in train_pieces}
    overlap = [i for i, p in enumerate(eval_pieces) if p.fingerprint() in train_prints]
    if overlap:
        sys.exit(f"evaluation pieces {overlap} also occur in the training set; choose other seeds")

    os.makedirs(os.path.join(args.work, "train"), exist_ok=True)
    os.makedirs(os.path.join(args.work, "eval"), exist_ok=True)
    renders = []
    train_files = []
    for i, piece in enumerate(train_pieces):
        midi = os.path.join(args.work, "train", f"{i:04d}-{NOTE_NAMES[piece.tonic]}-{'min' if piece.minor else 'maj'}.mid")
        piece.write_midi(midi)
        wav = midi[:-4] + "-fluidr3.wav"
        renders.append((TRAIN_SOUNDFONT, midi, wav))
        # The program's own synthesizer reads the MIDI file directly.
        train_files.append([wav, midi])
    eval_files = []
    for i, piece in enumerate(eval_pieces):
        midi = os.path.join(args.work, "eval", f"{i:04d}-{NOTE_NAMES[piece.tonic]}-{'min' if piece.minor else 'maj'}.mid")
        piece.write_midi(midi)
        wav = midi[:-4] + "-timgm6mb.wav"
        renders.append((EVAL_SOUNDFONT, midi, wav))
        eval_files.append([wav])
    print(f"rendering {len(renders)} files", flush=True)
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        list(pool.map(render, renders))

    rng = np.random.default_rng(TRAIN_SEED + 1)
    train_jobs, train_labels, _ = build_jobs(train_pieces, train_files, rng, TRAIN_EXCERPTS_PER_RENDER, 0.35)
    eval_rng = np.random.default_rng(EVAL_SEED + 1)
    eval_jobs, eval_labels, eval_kinds = build_jobs(eval_pieces, eval_files, eval_rng, EVAL_EXCERPTS_PER_RENDER, 0.3)
    print(f"extracting {len(train_jobs)} training and {len(eval_jobs)} evaluation features", flush=True)
    train_status, train_features = features_from_rows(extract(args.feature_tool, train_jobs))
    eval_status, eval_features = features_from_rows(extract(args.feature_tool, eval_jobs))
    train_labels = np.array(train_labels)[train_status == 0]
    train_features = train_features[train_status == 0]
    eval_ok = eval_status == 0
    eval_labels = np.array(eval_labels)
    eval_kinds = np.array(eval_kinds)

    # A tenth of the training pieces (every rendering and excerpt of them) chooses the epoch.
    rows_per_piece = 2 * (TRAIN_EXCERPTS_PER_RENDER + 1)
    piece_of_row = np.repeat(np.arange(len(train_pieces)), rows_per_piece)[train_status == 0]
    held_out = np.random.default_rng(MODEL_SEED).permutation(len(train_pieces))[: len(train_pieces) // 10]
    val_mask = np.isin(piece_of_row, held_out)
    model_rng = np.random.default_rng(MODEL_SEED)
    val_acc, params, epoch = train(train_features[~val_mask], train_labels[~val_mask], train_features[val_mask],
                                   train_labels[val_mask], model_rng)
    print(f"chosen epoch {epoch} (validation {val_acc:.3f})", flush=True)

    net_guesses = np.full(len(eval_labels), -1)
    template_guesses = np.full(len(eval_labels), -1)
    net_guesses[eval_ok] = scores_of(params, eval_features[eval_ok]).argmax(axis=1)
    template_guesses[eval_ok] = template_scores(eval_features[eval_ok]).argmax(axis=1)
    report = {}
    for kind in ("whole", "excerpt"):
        mask = eval_kinds == kind
        report[kind] = {"network": accuracy(eval_labels[mask], net_guesses[mask]),
                        "template": accuracy(eval_labels[mask], template_guesses[mask])}
    print(json.dumps(report, indent=2))

    os.makedirs(args.output, exist_ok=True)
    write_model(os.path.join(args.output, "key_model.f32"), params)
    summary = {
        "seeds": {"training": TRAIN_SEED, "evaluation": EVAL_SEED, "model": MODEL_SEED},
        "training": {"pieces": len(train_pieces), "soundfont": os.path.basename(TRAIN_SOUNDFONT),
                     "alsoRenderedBy": "MVMIDIRenderer", "rows": int(len(train_features)), "epoch": epoch},
        "evaluation": {"pieces": len(eval_pieces), "soundfont": os.path.basename(EVAL_SOUNDFONT),
                       "failedRows": int((~eval_ok).sum()), **report},
    }
    with open(os.path.join(args.output, "key_model.json"), "w") as f:
        json.dump(summary, f, indent=2)
        f.write("\n")


if __name__ == "__main__":
    main()
