"""Generated music of known key for training and measuring the key detector.

A piece is a chord plan (chords with their local key, in beats) dressed by a style: textures
(block chords, arpeggios, bass lines, melodies, power chords, drum patterns) chosen at random
from the piece's own random generator, so the same seed always gives the same piece. Each piece
knows its home key (the label of the whole file) and the key of every stretch (the label of an
excerpt), and checks its own notes against its label before it is used.

Modal pieces are labelled by their tonic and the nearest major or minor key: Dorian as minor,
Mixolydian and blues as major.
"""

import hashlib
import json

import mido
import numpy as np

NOTE_NAMES = ["C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"]
SCALES = {
    "major": [0, 2, 4, 5, 7, 9, 11],
    "minor": [0, 2, 3, 5, 7, 8, 10],  # natural minor
    "harmonic": [0, 2, 3, 5, 7, 8, 11],
    "dorian": [0, 2, 3, 5, 7, 9, 10],
    "mixolydian": [0, 2, 4, 5, 7, 9, 10],
}
MINOR_SCALES = ("minor", "harmonic", "dorian")

# Styles the training sees, and styles kept out of training entirely (the held-out evaluation
# uses both, with other seeds and other renderers).
TRAINING_STYLES = ["chorale", "pop", "rock", "modal", "natural_minor", "tonicize", "pedal", "solo_melody",
                   "guitar_arpeggio", "orchestral", "waltz", "pad", "melody_bass"]
HELD_OUT_STYLES = ["blues", "electronic", "ballad"]
# Styles only the training draws on (added after the held-out set was fixed, which keeps its
# pieces): dominant-seventh shuffles and riffs, minor-seventh and Aeolian grooves, modal tunes
# over a drone.
EXTRA_TRAINING_STYLES = ["shuffle", "groove", "drone"]
# Pieces that leave their key for good: the whole file is labelled by the key heard longest, and
# crops across the change teach the key timeline's windows.
MODULATING_STYLES = ["modulate", "modulate_step"]
# Where a modulating piece goes, in semitones from its tonic and the new key's mode (None: the
# same mode): the keys a listener hears, and the ones a summary of both halves is mistaken for.
MODULATIONS = [(2, None), (-2, None), (1, None), (-1, None), (7, None), (5, None), (3, None), (4, None),
               (0, "other"), (9, "major_to_minor")]
# The changes whose two keys together read most like a third key (a whole tone: the fifth between
# them; a minor third: the minor key below the second, or the relative of the first).
STEP_MODULATIONS = [(2, None), (-2, None), (3, None), (-3, None)]

# Progressions as scale degrees (0 = tonic), per scale family.
MAJOR_PROGRESSIONS = [[0, 4, 5, 3], [0, 5, 3, 4], [0, 3, 4, 0], [5, 3, 0, 4], [0, 3, 0, 4], [1, 4, 0, 0],
                      [0, 2, 3, 4], [0, 5, 1, 4], [3, 4, 2, 5], [0, 4, 3, 4], [0, 3, 1, 4]]
MINOR_PROGRESSIONS = [[0, 5, 2, 6], [0, 3, 4, 0], [0, 6, 5, 6], [0, 5, 3, 4], [0, 3, 6, 2], [0, 6, 5, 4],
                      [1, 4, 0, 0], [0, 2, 5, 6], [0, 3, 0, 4]]
DORIAN_PROGRESSIONS = [[0, 3, 0, 3], [0, 3, 6, 0], [0, 1, 0, 3], [0, 6, 3, 0]]
MIXOLYDIAN_PROGRESSIONS = [[0, 6, 3, 0], [0, 6, 0, 3], [0, 4, 6, 3], [0, 3, 6, 0]]

PIANOS = [0, 1, 2, 4, 5]
ORGANS = [16, 17, 19]
GUITARS_CLEAN = [24, 25, 26, 27]
GUITARS_DRIVEN = [29, 30]
BASSES = [32, 33, 34, 35, 36]
SYNTH_BASSES = [38, 39, 87]
STRINGS = [48, 49, 50, 44]
BRASS = [56, 57, 58, 60, 61]
WINDS = [68, 70, 71, 73, 74]
LEADS = [40, 41, 56, 64, 65, 66, 68, 71, 73, 80, 81, 85]
PADS = [88, 89, 90, 91, 92, 94, 95, 52]

KICK, SNARE, RIM, CLAP, CLOSED_HAT, OPEN_HAT, RIDE, CRASH = 36, 38, 37, 39, 42, 46, 51, 49


def key_class(tonic, scale):
    """The label of a key: tonic 0-11, plus 12 for the minor-like scales."""
    return tonic % 12 + (12 if scale in MINOR_SCALES else 0)


def key_name(cls):
    return f"{NOTE_NAMES[cls % 12]} {'minor' if cls >= 12 else 'major'}"


def nearest_pitch(pitch_class, target):
    base = target - ((target - pitch_class) % 12)
    return base if target - base <= 6 else base + 12


class Chord:
    """A chord of a key: its root, pitch classes (root first), length in beats and local key."""

    def __init__(self, tonic, scale, degree, beats, seventh=False, quality=None):
        steps = SCALES[scale]
        self.tonic = tonic
        self.scale = scale
        self.degree = degree
        self.beats = float(beats)
        self.root = (tonic + steps[degree % 7]) % 12
        if quality == "dominant7":
            self.pcs = [self.root, (self.root + 4) % 12, (self.root + 7) % 12, (self.root + 10) % 12]
        elif quality == "power":
            self.pcs = [self.root, (self.root + 7) % 12]
        else:
            count = 4 if seventh else 3
            self.pcs = [(tonic + steps[(degree + 2 * i) % 7]) % 12 for i in range(count)]

    def scale_pcs(self):
        return [(self.tonic + s) % 12 for s in SCALES[self.scale]]


class Piece:
    """One generated piece. Notes are (start beat, length, pitch, velocity, channel)."""

    def __init__(self, tonic, minor, style, seed):
        self.rng = np.random.default_rng(seed)
        self.seed = int(seed)
        self.tonic = tonic
        self.minor = minor
        # Natural minor is a minor style; a major key takes the pop style in its place.
        self.style = "pop" if style == "natural_minor" and not minor else style
        self.tempo = int(self.rng.integers(64, 172))
        self.beats_per_bar = 4
        self.notes = []
        self.programs = {}
        self.chords = []
        self.drums = False
        self.shift = int(self.rng.integers(-5, 6))  # register of the whole piece
        getattr(self, "_style_" + self.style)()
        self.rng = None

    # ---- labels ----------------------------------------------------------------------------

    def key_class(self):
        return self.tonic + (12 if self.minor else 0)

    def beats(self):
        return max(start + length for start, length, _, _, _ in self.notes)

    def seconds(self):
        return self.beats() * 60.0 / self.tempo

    def key_spans(self):
        """(start s, end s, key class) of each stretch in one local key."""
        spans = []
        beat = 0.0
        for chord in self.chords:
            cls = key_class(chord.tonic, chord.scale)
            start, end = beat * 60.0 / self.tempo, (beat + chord.beats) * 60.0 / self.tempo
            if spans and spans[-1][2] == cls:
                spans[-1] = (spans[-1][0], end, cls)
            else:
                spans.append((start, end, cls))
            beat += chord.beats
        return spans

    def excerpt_label(self, start, length, share=0.8):
        """The local key that covers at least `share` of [start, start + length), or -1."""
        cover = {}
        for s, e, cls in self.key_spans():
            overlap = min(e, start + length) - max(s, start)
            if overlap > 0:
                cover[cls] = cover.get(cls, 0.0) + overlap
        if not cover:
            return -1
        cls, amount = max(cover.items(), key=lambda item: item[1])
        return cls if amount >= share * length else -1

    def modulates(self):
        return self.style in MODULATING_STYLES

    def whole_label(self):
        """The label of the whole file: the home key, or for a piece that modulates the key heard
        for more than half of it (-1 when neither key is)."""
        if not self.modulates():
            return self.key_class()
        return self.excerpt_label(0.0, self.seconds(), share=0.5 + 1e-6)

    def key_changes(self):
        """The times (s) where the local key changes."""
        return [start for start, _, _ in self.key_spans()[1:]]

    def label_problem(self):
        """Why the notes do not support the label, or None. Checks the home-key stretches: the
        label's scale (the piece's own mode for modal pieces, plus the leading tone and blue notes
        where the style takes them) holds most of the weighted note time, the tonic is among the
        most used pitch classes, and the piece ends on the tonic chord."""
        weights = np.zeros(12)
        beat = 0.0
        home = self.key_class()
        home_windows = []
        for chord in self.chords:
            if key_class(chord.tonic, chord.scale) == home:
                home_windows.append((beat, beat + chord.beats))
            beat += chord.beats
        for start, length, pitch, velocity, channel in self.notes:
            if channel == 9:
                continue
            for a, b in home_windows:
                overlap = min(b, start + length) - max(a, start)
                if overlap > 0:
                    weights[pitch % 12] += overlap * velocity
        if weights.sum() <= 0:
            return "no pitched notes"
        allowed = set()
        for chord in self.chords:
            if key_class(chord.tonic, chord.scale) == home:
                allowed |= set(chord.scale_pcs()) | set(chord.pcs)
        if self.style == "blues":
            allowed |= {(self.tonic + 3) % 12, (self.tonic + 10) % 12}
        if self.style == "shuffle":
            allowed |= {(self.tonic + 3) % 12}  # the minor third bent up to the major
        inside = sum(weights[pc] for pc in allowed) / weights.sum()
        if inside < 0.9:
            return f"only {inside:.2f} of the notes in the key's scale"
        rank = sorted(range(12), key=lambda pc: -weights[pc]).index(self.tonic)
        if rank > 3:
            return f"tonic is only the {rank + 1}th pitch class"
        last = self.chords[-1]
        if self.modulates():
            return None if key_class(last.tonic, last.scale) != home else "never leaves its key"
        if last.root != self.tonic or key_class(last.tonic, last.scale) != home:
            return "does not end on the tonic"
        return None

    def fingerprint(self):
        text = json.dumps([self.tonic, self.minor, self.style, self.tempo, sorted(self.notes)])
        return hashlib.sha256(text.encode()).hexdigest()

    # ---- writing -----------------------------------------------------------------------------

    def write_midi(self, path):
        ticks = 480
        midi = mido.MidiFile(type=1, ticks_per_beat=ticks)
        meta = mido.MidiTrack()
        meta.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(self.tempo), time=0))
        meta.append(mido.MetaMessage("time_signature", numerator=self.beats_per_bar, denominator=4, time=0))
        midi.tracks.append(meta)
        channels = sorted({n[4] for n in self.notes})
        for channel in channels:
            events = []
            for start, length, pitch, velocity, note_channel in self.notes:
                if note_channel != channel:
                    continue
                on = int(round(start * ticks))
                off = max(on + 1, int(round((start + length) * ticks)))
                events.append((on, 1, pitch, velocity))
                events.append((off, 0, pitch, 0))
            events.sort()
            track = mido.MidiTrack()
            if channel != 9:
                track.append(mido.Message("program_change", channel=channel, program=self.programs[channel], time=0))
            now = 0
            for tick, kind, pitch, velocity in events:
                name = "note_on" if kind == 1 else "note_off"
                track.append(mido.Message(name, channel=channel, note=pitch, velocity=velocity, time=tick - now))
                now = tick
            midi.tracks.append(track)
        midi.save(path)

    # ---- building blocks -----------------------------------------------------------------------

    def _choice(self, options):
        return options[int(self.rng.integers(len(options)))]

    def _add(self, channel, start, length, pitch, velocity):
        pitch = int(min(108, max(21, pitch)))
        self.notes.append((float(start), float(length), pitch, int(min(127, max(1, velocity))), int(channel)))

    def _program(self, channel, options):
        self.programs[channel] = int(self._choice(options))

    def _plan(self, scale, progressions, bars, beats_per_chord, tonic=None, cadence=True, seventh_share=0.0):
        """Chords from random progressions in one key, ending on a cadence to the tonic."""
        tonic = self.tonic if tonic is None else tonic
        degrees = []
        while len(degrees) * beats_per_chord < bars * self.beats_per_bar:
            degrees += self._choice(progressions)
        chords = []
        for degree in degrees:
            chord_scale = scale
            # Minor dominants mostly take the leading tone, as in common-practice minor.
            if scale == "minor" and degree == 4 and self.style != "natural_minor" and self.rng.random() < 0.8:
                chord_scale = "harmonic"
            chords.append(Chord(tonic, chord_scale, degree, beats_per_chord,
                                seventh=bool(self.rng.random() < seventh_share)))
        if cadence:
            if scale in ("major", "minor"):
                dominant_scale = scale
                if scale == "minor":
                    dominant_scale = "minor" if self.style == "natural_minor" else "harmonic"
                chords.append(Chord(tonic, dominant_scale, 4, beats_per_chord, seventh=bool(self.rng.random() < 0.5)))
            else:
                chords.append(Chord(tonic, scale, 6 if scale == "mixolydian" else 3, beats_per_chord))
            chords.append(Chord(tonic, scale, 0, 2 * beats_per_chord))
        return chords

    def _home_plan(self, bars, beats_per_chord, seventh_share=0.0):
        scale = "minor" if self.minor else "major"
        progressions = MINOR_PROGRESSIONS if self.minor else MAJOR_PROGRESSIONS
        return self._plan(scale, progressions, bars, beats_per_chord, seventh_share=seventh_share)

    def _walk(self):
        """Yields (start beat, chord) over the chord plan."""
        beat = 0.0
        for chord in self.chords:
            yield beat, chord
            beat += chord.beats

    def _total(self):
        return sum(chord.beats for chord in self.chords)

    def _block(self, channel, center, voices, hits, velocity=(55, 85), spread=4):
        for beat, chord in self._walk():
            pitches = sorted({nearest_pitch(chord.pcs[v % len(chord.pcs)], center + self.shift + spread * v)
                              for v in range(voices)})
            for offset, length in hits:
                if offset >= chord.beats:
                    continue
                v = int(self.rng.integers(*velocity))
                for pitch in pitches:
                    self._add(channel, beat + offset, min(length, chord.beats - offset), pitch, v)

    def _arpeggio(self, channel, center, step, pattern, length_factor=1.8):
        for beat, chord in self._walk():
            tones = sorted(nearest_pitch(pc, center + self.shift + 4 * i) for i, pc in enumerate(chord.pcs[:3]))
            tones.append(tones[0] + 12)
            t, position = 0.0, 0
            while t < chord.beats - 1e-9:
                pitch = tones[pattern[position % len(pattern)] % len(tones)]
                self._add(channel, beat + t, step * length_factor, pitch, int(self.rng.integers(60, 88)))
                t += step
                position += 1

    def _bass(self, channel, pattern, low=None):
        low = (int(self.rng.integers(34, 46)) if low is None else low) + min(self.shift, 0)
        for beat, chord in self._walk():
            root = nearest_pitch(chord.root, low)
            fifth = nearest_pitch(chord.pcs[min(2, len(chord.pcs) - 1)], low + 5)
            if pattern == "held":
                self._add(channel, beat, chord.beats * 0.95, root, 82)
            elif pattern == "eighths":
                for i in range(int(chord.beats * 2)):
                    self._add(channel, beat + 0.5 * i, 0.45, root, 78 if i % 2 else 92)
            elif pattern == "root_fifth":
                for i in range(int(chord.beats)):
                    self._add(channel, beat + i, 0.9, root if i % 2 == 0 else fifth, 84)
            elif pattern == "octaves":
                for i in range(int(chord.beats * 2)):
                    self._add(channel, beat + 0.5 * i, 0.4, root + (12 if i % 2 else 0), 86)
            elif pattern == "walking":
                scale = chord.scale_pcs()
                pitch = root
                for i in range(int(chord.beats)):
                    self._add(channel, beat + i, 0.9, pitch, 80)
                    pitch = nearest_pitch(self._choice(scale), pitch + int(self.rng.integers(-3, 4)))
            else:  # "downbeat"
                self._add(channel, beat, 1.0, root, 86)

    def _melody(self, channel, low, high, lengths, chord_tone_share=0.75, velocity=(70, 105), end_on_tonic=True):
        total = self._total()
        chords = list(self._walk())
        pitch = nearest_pitch(self.tonic, (low + high) // 2 + self.shift)
        beat = 0.0
        index = 0
        while beat < total - 1e-9:
            while index + 1 < len(chords) and chords[index + 1][0] <= beat:
                index += 1
            chord = chords[index][1]
            length = min(float(self._choice(lengths)), total - beat)
            strong = abs(beat - round(beat)) < 1e-9
            pool = chord.pcs if strong and self.rng.random() < chord_tone_share else chord.scale_pcs()
            candidates = [p for p in range(pitch - 5, pitch + 6) if p % 12 in pool and low <= p - self.shift <= high]
            if not candidates:
                candidates = [nearest_pitch(chord.root, pitch)]
            weights = np.array([1.0 / (1.0 + abs(p - pitch)) for p in candidates])
            pitch = int(candidates[int(self.rng.choice(len(candidates), p=weights / weights.sum()))])
            if end_on_tonic and beat >= total - self.chords[-1].beats:
                pitch = nearest_pitch(self.chords[-1].root, pitch)
            if self.rng.random() > 0.08 or beat == 0:  # a few rests
                self._add(channel, beat, length * 0.92, pitch, int(self.rng.integers(*velocity)))
            beat += length

    def _drums(self, kind=None):
        kind = kind or self._choice(["rock", "pop", "halftime", "shuffle", "four", "brush"])
        total = self._total()
        bar = float(self.beats_per_bar)
        t = 0.0
        while t < total - 1e-9:
            for i in range(int(bar * 2)):
                b = t + 0.5 * i
                if b >= total:
                    break
                beat_index = i // 2
                on_beat = i % 2 == 0
                if kind in ("rock", "pop"):
                    if on_beat and beat_index in (0, 2):
                        self._add(9, b, 0.3, KICK, 100)
                    if on_beat and beat_index in (1, 3):
                        self._add(9, b, 0.3, SNARE if kind == "rock" else CLAP, 95)
                    self._add(9, b, 0.2, CLOSED_HAT, 70 if on_beat else 55)
                elif kind == "halftime":
                    if on_beat and beat_index == 0:
                        self._add(9, b, 0.3, KICK, 100)
                    if on_beat and beat_index == 2:
                        self._add(9, b, 0.3, SNARE, 95)
                    self._add(9, b, 0.2, RIDE, 60)
                elif kind == "shuffle":
                    if on_beat:
                        self._add(9, b, 0.3, KICK if beat_index % 2 == 0 else SNARE, 90)
                        self._add(9, b, 0.2, RIDE, 70)
                    else:
                        self._add(9, b + 0.17, 0.2, RIDE, 50)
                elif kind == "four":
                    if on_beat:
                        self._add(9, b, 0.3, KICK, 110)
                        if beat_index in (1, 3):
                            self._add(9, b, 0.3, CLAP, 90)
                    else:
                        self._add(9, b, 0.2, OPEN_HAT, 70)
                else:  # "brush"
                    if on_beat:
                        self._add(9, b, 0.3, RIM if beat_index % 2 else KICK, 60)
                    self._add(9, b, 0.2, CLOSED_HAT, 40)
            if self.rng.random() < 0.15:
                self._add(9, t, 1.0, CRASH, 90)
            t += bar

    def _maybe_drums(self, share=0.5, kind=None):
        if self.rng.random() < share:
            self.drums = True
            self._drums(kind)

    # ---- styles ------------------------------------------------------------------------------

    def _style_chorale(self):
        self.tempo = int(self.rng.integers(56, 100))
        self.chords = self._home_plan(int(self.rng.integers(8, 16)), self._choice([2, 4]))
        self._program(0, [19, 20, 48, 52, 0, 49, 57])
        center = int(self.rng.integers(55, 62))
        for index, (beat, chord) in enumerate(self._walk()):
            length = chord.beats * 0.97
            self._add(0, beat, length, nearest_pitch(chord.root, center - 14 + self.shift), 80)
            for voice in range(3):
                self._add(0, beat, length, nearest_pitch(chord.pcs[(voice + index) % len(chord.pcs)],
                                                         center + 5 * voice + self.shift), 72)
        self._maybe_drums(0.15, "brush")

    def _style_pop(self):
        self.chords = self._home_plan(int(self.rng.integers(12, 24)), 4, seventh_share=0.15)
        self._program(0, PIANOS + GUITARS_CLEAN)
        self._program(1, BASSES)
        self._program(2, LEADS)
        hits = self._choice([[(0, 1.5), (1.5, 1.0), (2.5, 1.5)], [(0, 0.9), (1, 0.9), (2, 0.9), (3, 0.9)],
                             [(0, 3.8)], [(0.5, 0.4), (1.5, 0.4), (2.5, 0.4), (3.5, 0.4)]])
        self._block(0, int(self.rng.integers(56, 66)), 3, hits)
        self._bass(1, self._choice(["eighths", "root_fifth", "held"]))
        if self.rng.random() < 0.8:
            self._melody(2, 62, 84, [0.5, 0.5, 1.0, 1.0, 1.5, 2.0])
        self._maybe_drums(0.75, self._choice(["pop", "rock", "halftime"]))

    def _style_rock(self):
        self.tempo = int(self.rng.integers(96, 172))
        self.chords = self._home_plan(int(self.rng.integers(12, 24)), self._choice([2, 4]))
        self._program(0, GUITARS_DRIVEN)
        self._program(1, BASSES)
        self._program(2, LEADS + GUITARS_DRIVEN)
        low = int(self.rng.integers(40, 52)) + self.shift
        for beat, chord in self._walk():
            root = nearest_pitch(chord.root, low)
            for i in range(int(chord.beats * 2)):
                for pitch in (root, root + 7, root + 12):
                    self._add(0, beat + 0.5 * i, 0.45, pitch, 90)
        self._bass(1, "eighths")
        self._melody(2, 62, 86, [0.5, 1.0, 1.0, 2.0], chord_tone_share=0.85)
        self._maybe_drums(0.85, "rock")

    def _style_modal(self):
        scale = "dorian" if self.minor else "mixolydian"
        progressions = DORIAN_PROGRESSIONS if self.minor else MIXOLYDIAN_PROGRESSIONS
        self.chords = self._plan(scale, progressions, int(self.rng.integers(12, 24)), self._choice([2, 4]))
        self._program(0, PIANOS + ORGANS + GUITARS_CLEAN)
        self._program(1, BASSES)
        self._program(2, LEADS)
        self._block(0, int(self.rng.integers(56, 66)), 3, self._choice([[(0, 1.8)], [(0, 0.9), (2, 0.9)]]))
        self._bass(1, self._choice(["root_fifth", "held", "walking"]))
        self._melody(2, 62, 84, [0.5, 1.0, 1.0, 2.0])
        self._maybe_drums(0.6)

    def _style_natural_minor(self):
        self.chords = self._plan("minor", [[0, 6, 5, 6], [0, 5, 6, 0], [0, 3, 4, 0], [0, 6, 3, 4], [0, 2, 3, 4]],
                                 int(self.rng.integers(12, 24)), self._choice([2, 4]))
        self._program(0, PIANOS + STRINGS + PADS)
        self._program(1, BASSES)
        self._program(2, LEADS)
        self._block(0, int(self.rng.integers(55, 64)), 4, [(0, 3.8)])
        self._bass(1, self._choice(["held", "eighths"]))
        if self.rng.random() < 0.7:
            self._melody(2, 60, 84, [0.5, 1.0, 1.5, 2.0])
        self._maybe_drums(0.5)

    def _style_tonicize(self):
        """A piece that visits its dominant (major) or relative major (minor) and comes home."""
        beats = self._choice([2, 4])
        home = self._home_plan(int(self.rng.integers(6, 10)), beats)
        if self.minor:
            visit = self._plan("major", MAJOR_PROGRESSIONS, int(self.rng.integers(4, 7)), beats,
                               tonic=(self.tonic + 3) % 12)
        else:
            visit = self._plan("major", MAJOR_PROGRESSIONS, int(self.rng.integers(4, 7)), beats,
                               tonic=(self.tonic + 7) % 12)
        back = self._home_plan(int(self.rng.integers(6, 10)), beats)
        self.chords = home + visit + back
        self._program(0, PIANOS + STRINGS + ORGANS)
        self._program(1, BASSES)
        self._program(2, LEADS)
        self._block(0, int(self.rng.integers(56, 64)), 3, self._choice([[(0, beats * 0.95)], [(0, 0.9), (1, 0.9)]]))
        self._bass(1, self._choice(["held", "root_fifth"]))
        self._melody(2, 62, 84, [0.5, 1.0, 1.0, 2.0])
        self._maybe_drums(0.4)

    def _style_modulate_step(self):
        """A piece that moves up or down a whole tone or a minor third and stays there."""
        self._style_modulate(STEP_MODULATIONS)

    def _style_modulate(self, modulations=MODULATIONS):
        """A piece that leaves its key for another and stays there: up or down a step, a semitone,
        a fourth or fifth, a third, to the parallel or the relative mode; block chords or
        arpeggios, bass and a melody, drums or not."""
        beats = self._choice([2, 4])
        step, mode = modulations[int(self.rng.integers(len(modulations)))]
        minor = self.minor
        if mode == "other":
            minor = not minor
        elif mode == "major_to_minor":  # the relative: major to minor a sixth up, minor to major a third up
            step, minor = (9, True) if not self.minor else (3, False)
        scale = "minor" if minor else "major"
        home = self._home_plan(int(self.rng.integers(6, 14)), beats)
        away = self._plan(scale, MINOR_PROGRESSIONS if minor else MAJOR_PROGRESSIONS, int(self.rng.integers(6, 14)),
                          beats, tonic=(self.tonic + step) % 12)
        self.chords = home + away
        self._program(0, PIANOS + STRINGS + ORGANS + GUITARS_CLEAN)
        self._program(1, BASSES)
        self._program(2, LEADS)
        if self.rng.random() < 0.5:
            self._block(0, int(self.rng.integers(56, 64)), 3,
                        self._choice([[(0, beats * 0.95)], [(0, 0.9), (1, 0.9)], [(0, 0.45), (1, 0.45), (2, 0.9)]]))
        else:
            self._arpeggio(0, int(self.rng.integers(50, 60)), self._choice([0.5, 0.25]),
                           self._choice([[0, 1, 2, 3], [0, 2, 1, 2], [0, 1, 2, 1]]))
        self._bass(1, self._choice(["held", "root_fifth", "eighths", "walking"]))
        if self.rng.random() < 0.7:
            self._melody(2, 62, 84, [0.5, 1.0, 1.0, 2.0], end_on_tonic=False)
        self._maybe_drums(0.5)

    def _style_pedal(self):
        self.chords = self._home_plan(int(self.rng.integers(10, 18)), 4)
        self._program(0, STRINGS + PADS + ORGANS)
        self._program(1, [32, 33, 19, 42, 43])
        self._program(2, LEADS)
        self._block(0, int(self.rng.integers(58, 66)), 3, [(0, 3.9)])
        pedal = self.tonic if self.rng.random() < 0.7 else (self.tonic + 7) % 12
        low = nearest_pitch(pedal, 38 + self.shift)
        total = self._total()
        final = total - self.chords[-1].beats - self.chords[-2].beats
        beat = 0.0
        while beat < total - 1e-9:
            # The pedal resolves with the cadence.
            pitch = low if beat < final else nearest_pitch(self.tonic, 38 + self.shift)
            self._add(1, beat, 1.95, pitch, 85)
            beat += 2.0
        if self.rng.random() < 0.6:
            self._melody(2, 62, 84, [1.0, 1.0, 2.0])
        self._maybe_drums(0.3)

    def _style_solo_melody(self):
        self.tempo = int(self.rng.integers(60, 140))
        self.chords = self._home_plan(int(self.rng.integers(8, 16)), self._choice([2, 4]))
        self._program(0, LEADS + [0, 24, 46, 11])
        low = int(self.rng.integers(55, 67))
        self._melody(0, low, low + 19, [0.5, 0.5, 1.0, 1.0, 1.5, 2.0], chord_tone_share=0.85)
        self._maybe_drums(0.2, "brush")

    def _style_guitar_arpeggio(self):
        self.chords = self._home_plan(int(self.rng.integers(10, 18)), self._choice([2, 4]), seventh_share=0.1)
        self._program(0, GUITARS_CLEAN + [46, 6])
        self._program(1, BASSES)
        self._program(2, LEADS)
        patterns = [[0, 2, 1, 2, 3, 2, 1, 2], [0, 1, 2, 3, 2, 1], [0, 2, 3, 1], [0, 3, 1, 2]]
        self._arpeggio(0, int(self.rng.integers(50, 62)), self._choice([0.5, 0.25, 1.0 / 3.0]),
                       self._choice(patterns), length_factor=float(self.rng.uniform(1.2, 3.0)))
        if self.rng.random() < 0.6:
            self._bass(1, self._choice(["held", "root_fifth"]))
        if self.rng.random() < 0.4:
            self._melody(2, 64, 86, [1.0, 1.5, 2.0])
        self._maybe_drums(0.35)

    def _style_orchestral(self):
        self.tempo = int(self.rng.integers(60, 130))
        self.chords = self._home_plan(int(self.rng.integers(10, 18)), self._choice([2, 4]), seventh_share=0.1)
        self._program(0, STRINGS)
        self._program(1, BRASS)
        self._program(2, WINDS)
        self._program(3, [32, 42, 43, 58])
        self._program(4, [40, 48, 73, 56])
        self._block(0, int(self.rng.integers(48, 56)), 6, [(0, 3.9)], spread=5)
        self._block(1, int(self.rng.integers(52, 60)), 4, self._choice([[(0, 1.9)], [(0, 0.9), (2, 0.9)]]))
        self._block(2, int(self.rng.integers(66, 74)), 3, [(0, 1.9), (2, 1.9)])
        self._bass(3, self._choice(["held", "root_fifth", "octaves"]), low=int(self.rng.integers(30, 40)))
        self._melody(4, 64, 88, [0.5, 1.0, 1.0, 2.0])
        self._maybe_drums(0.2, "halftime")

    def _style_waltz(self):
        self.beats_per_bar = 3
        self.chords = self._home_plan(int(self.rng.integers(12, 24)), 3)
        self._program(0, [0, 21, 48, 4])
        self._program(1, LEADS)
        self._bass(0, "downbeat")
        self._block(0, int(self.rng.integers(58, 66)), 3, [(1.0, 0.8), (2.0, 0.8)])
        if self.rng.random() < 0.7:
            self._melody(1, 62, 84, [1.0, 1.0, 2.0, 0.5])

    def _style_pad(self):
        self.chords = self._home_plan(int(self.rng.integers(8, 16)), 4)
        self._program(0, PADS + STRINGS)
        self._program(1, BASSES + SYNTH_BASSES)
        self._program(2, LEADS)
        self._block(0, int(self.rng.integers(55, 64)), 4, [(0.0, 3.9)])
        self._bass(1, self._choice(["held", "root_fifth"]))
        if self.rng.random() < 0.5:
            self._melody(2, 62, 84, [1.0, 2.0, 2.0])
        self._maybe_drums(0.3)

    def _style_melody_bass(self):
        self.chords = self._home_plan(int(self.rng.integers(8, 16)), self._choice([2, 4]))
        self._program(0, LEADS)
        self._program(1, BASSES)
        self._melody(0, 62, 86, [0.5, 1.0, 1.0, 1.5, 2.0])
        self._bass(1, self._choice(["held", "root_fifth", "walking"]))
        self._maybe_drums(0.4)

    # Only in training, beside the styles above.

    def _style_shuffle(self):
        """Dominant-seventh harmony on the tonic (I7, IV7, V7 and the flat seventh's chord):
        boogie bass lines, two-note riffs, stabs and a melody that bends the minor third into the
        major one; labelled major. In a minor key: a minor shuffle of minor-seventh chords."""
        self.tempo = int(self.rng.integers(80, 176))
        if self.minor:
            forms = [[0, 0, 3, 0, 4, 3, 0, 0], [0, 3, 0, 0, 3, 3, 0, 4], [0, 5, 6, 0], [0, 3, 0, 4]]
            plan = self._choice(forms)
            chords = [Chord(self.tonic, "harmonic" if d == 4 else "minor", d, 4, seventh=True) for d in plan]
            chords += [Chord(self.tonic, "minor", 0, 8)]
        else:
            forms = [[0, 3, 0, 0, 4, 3, 0, 4], [0, 0, 3, 3, 0, 0, 4, 0], [0, 3, 0, 3], [0, 6, 3, 0],
                     [0, 0, 3, 0, 4, 4, 0, 0], [0, 3, 0, 0, 3, 3, 0, 0, 4, 4, 0, 0]]
            plan = self._choice(forms)
            chords = [Chord(self.tonic, "mixolydian", d, 4, quality="dominant7" if d in (0, 3, 4) else None)
                      for d in plan]
            chords += [Chord(self.tonic, "mixolydian", 4, 4, quality="dominant7"), Chord(self.tonic, "major", 0, 8)]
        self.chords = chords * int(self.rng.integers(1, 4))
        self._program(0, GUITARS_CLEAN + GUITARS_DRIVEN + ORGANS + PIANOS)
        self._program(1, BASSES)
        self._program(2, LEADS + [22, 65, 66, 29])
        low = int(self.rng.integers(36, 46)) + min(self.shift, 0)
        walk = self._choice([[0, 4, 7, 9, 10, 9, 7, 4], [0, 0, 7, 7, 9, 9, 7, 7], [0, 4, 7, 10, 12, 10, 7, 4]])
        if self.minor:
            walk = [{4: 3, 9: 7}.get(w, w) for w in walk]
        riff = self.rng.random() < 0.5
        for beat, chord in self._walk():
            root = nearest_pitch(chord.root, low)
            swing = 0.17 if self.rng.random() < 0.7 else 0.0
            for i in range(int(chord.beats * 2)):
                offset = 0.5 * i + (swing if i % 2 else 0.0)
                self._add(1, beat + offset, 0.4, root + walk[i % len(walk)], 84 if i % 2 else 96)
                if riff:  # the guitar's fifth-sixth (or flat seventh) shuffle
                    top = 7 if i % 4 < 2 else (10 if self.minor or i % 8 >= 4 else 9)
                    for pitch in (root + 12, root + 12 + top):
                        self._add(0, beat + offset, 0.4, pitch, 80)
            if not riff:
                tones = sorted(nearest_pitch(pc, 60 + self.shift + 3 * k) for k, pc in enumerate(chord.pcs))
                for hit in (1.0, 3.0) if chord.beats >= 4 else (1.0,):
                    for pitch in tones:
                        self._add(0, beat + hit, 0.5, pitch, 75)
        if self.rng.random() < 0.75:
            pentatonic = [0, 2, 4, 7, 9] if not self.minor else [0, 3, 5, 7, 10]
            pool = [(self.tonic + step) % 12 for step in pentatonic]
            center = 64 + self.shift
            for beat, chord in self._walk():
                t = 0.0
                while t < chord.beats - 1e-9:
                    if self.rng.random() < 0.65:
                        pc = self._choice(pool if self.rng.random() < 0.6 else chord.pcs[:3])
                        pitch = nearest_pitch(pc, center + int(self.rng.integers(-5, 8)))
                        if not self.minor and pc == (self.tonic + 4) % 12 and self.rng.random() < 0.4:
                            self._add(2, beat + t, 0.12, pitch - 1, 70)  # grace note from below
                            self._add(2, beat + t + 0.12, 0.8, pitch, 92)
                        else:
                            self._add(2, beat + t, 0.8, pitch, 90)
                    t += self._choice([0.5, 1.0, 1.0, 1.5])
        self._maybe_drums(0.75, self._choice(["shuffle", "rock", "halftime"]))

    def _style_groove(self):
        """Vamps on the tonic: minor-seventh and Dorian grooves or Aeolian rock in minor keys,
        Mixolydian rock (I, flat VII, IV) and sus-chord vamps in major ones; a syncopated bass
        riff, comping and a riff melody."""
        if self.minor:
            scale = self._choice(["dorian", "minor", "minor"])
            forms = {"dorian": [[0, 3], [0, 3, 0, 6], [0, 1, 2, 1], [0, 6, 3, 0]],
                     "minor": [[0, 6, 5, 6], [0, 5, 6, 0], [0, 3, 6, 0], [0, 6, 0, 5]]}[scale]
        else:
            scale = self._choice(["mixolydian", "major"])
            forms = {"mixolydian": [[0, 6, 3, 0], [0, 6, 3, 6], [0, 3, 6, 3]],
                     "major": [[0, 3], [0, 4, 3, 0], [0, 3, 0, 4], [0, 5, 3, 0]]}[scale]
        beats = self._choice([2, 4, 4])
        self.chords = self._plan(scale, forms, int(self.rng.integers(12, 28)), beats,
                                 seventh_share=0.6 if scale in ("dorian", "minor") else 0.2)
        self._program(0, PIANOS + ORGANS + GUITARS_CLEAN + [4, 5])
        self._program(1, BASSES + SYNTH_BASSES)
        self._program(2, LEADS)
        low = int(self.rng.integers(33, 45)) + min(self.shift, 0)
        rhythm = self._choice([[0, 0.75, 1.5, 2.5, 3.0], [0, 1.5, 2.0, 3.5], [0, 0.5, 1.75, 2.5, 3.25]])
        for beat, chord in self._walk():
            root = nearest_pitch(chord.root, low)
            tones = [root, root + 12, nearest_pitch(chord.pcs[2], root + 7), nearest_pitch(chord.pcs[1], root + 15), root]
            for k, offset in enumerate(rhythm):
                if offset < chord.beats:
                    self._add(1, beat + offset, 0.35, tones[k % len(tones)], 92)
        self._block(0, int(self.rng.integers(56, 66)), 4 if self.rng.random() < 0.5 else 3,
                    self._choice([[(0.5, 0.3), (1.5, 0.3), (2.5, 0.3), (3.5, 0.3)], [(0, 1.4), (1.5, 0.4), (2.5, 1.4)],
                                  [(0, 3.8)]]))
        if self.rng.random() < 0.7:
            self._melody(2, 60, 82, [0.5, 0.5, 1.0, 1.5], chord_tone_share=0.8)
        self._maybe_drums(0.8, self._choice(["rock", "pop", "halftime", "four"]))

    def _style_drone(self):
        """A tune over a drone on the tonic (and fifth), as bagpipes, a tanpura or a held organ
        play it: Dorian or Aeolian minor, Mixolydian or Ionian major, labelled by the tonic; often
        with no chords at all."""
        if self.minor:
            scale = self._choice(["dorian", "minor"])
        else:
            scale = self._choice(["mixolydian", "major"])
        self.tempo = int(self.rng.integers(60, 150))
        progressions = {"dorian": DORIAN_PROGRESSIONS, "mixolydian": MIXOLYDIAN_PROGRESSIONS,
                        "minor": MINOR_PROGRESSIONS, "major": MAJOR_PROGRESSIONS}[scale]
        self.chords = self._plan(scale, progressions, int(self.rng.integers(8, 20)), self._choice([2, 4]))
        self._program(0, [109, 16, 19, 20, 21, 48, 89, 104, 52])
        self._program(1, LEADS + [72, 75, 109, 110, 104, 105, 24, 46])
        self._program(2, PIANOS + GUITARS_CLEAN + STRINGS)
        low = nearest_pitch(self.tonic, int(self.rng.integers(38, 50)) + self.shift)
        fifth = self.rng.random() < 0.7
        total = self._total()
        beat = 0.0
        span = self._choice([4.0, 8.0])
        while beat < total - 1e-9:
            length = min(span, total - beat)
            self._add(0, beat, length * 0.99, low, 70)
            if fifth:
                self._add(0, beat, length * 0.99, low + 7, 62)
            beat += span
        if self.rng.random() < 0.35:  # light chords above the drone
            self._block(2, int(self.rng.integers(58, 66)), 3, [(0, 1.8)], velocity=(40, 60))
        top = int(self.rng.integers(60, 70))
        self._melody(1, top, top + 17, [0.25, 0.5, 0.5, 1.0, 1.0, 1.5, 2.0],
                     chord_tone_share=float(self.rng.uniform(0.4, 0.85)))
        self._maybe_drums(0.25, self._choice(["brush", "halftime"]))

    # Held out of training.

    def _style_blues(self):
        """Twelve-bar blues in dominant sevenths with a blue-note melody; labelled major."""
        if self.minor:  # minor blues: i iv v in natural minor with the raised dominant
            plan = [0, 0, 0, 0, 3, 3, 0, 0, 4, 3, 0, 4]
            self.chords = [Chord(self.tonic, "harmonic" if d == 4 else "minor", d, 4, seventh=True) for d in plan]
            self.chords += [Chord(self.tonic, "minor", 0, 8)]
        else:
            plan = [0, 0, 0, 0, 3, 3, 0, 0, 4, 3, 0, 4]
            self.chords = [Chord(self.tonic, "mixolydian", d, 4, quality="dominant7") for d in plan]
            self.chords += [Chord(self.tonic, "major", 0, 8)]
        self.chords = self.chords * int(self.rng.integers(1, 3))
        self._program(0, PIANOS + GUITARS_CLEAN + ORGANS)
        self._program(1, BASSES)
        self._program(2, [65, 66, 22, 56, 27, 29])
        self._block(0, int(self.rng.integers(55, 64)), 4, self._choice([[(0, 1.4), (1.67, 0.3), (2, 1.4), (3.67, 0.3)],
                                                                        [(0, 3.8)]]))
        self._bass(1, self._choice(["walking", "root_fifth"]))
        blue = [(self.tonic + s) % 12 for s in ([0, 3, 5, 6, 7, 10] if not self.minor else [0, 3, 5, 7, 10])]
        low = 60 + self.shift
        for beat, chord in self._walk():
            t = 0.0
            while t < chord.beats - 1e-9:
                if self.rng.random() < 0.7:
                    pc = self._choice(blue if self.rng.random() < 0.6 else chord.pcs)
                    self._add(2, beat + t, 0.6, nearest_pitch(pc, low + int(self.rng.integers(0, 12))), 90)
                t += self._choice([0.5, 1.0, 0.67])
        self._maybe_drums(0.7, "shuffle")

    def _style_electronic(self):
        """Bass-heavy loops: a sub bass riff, four-on-the-floor, short synth stabs, pads."""
        self.tempo = int(self.rng.integers(110, 140))
        if self.minor:
            plan = self._choice([[0, 5, 2, 6], [0, 0, 5, 6], [0, 3, 5, 4]])
            scale = "minor"
        else:
            plan = self._choice([[0, 4, 5, 3], [0, 3, 0, 4], [5, 3, 0, 4]])
            scale = "major"
        repeats = int(self.rng.integers(4, 9))
        self.chords = [Chord(self.tonic, scale, d, 4) for d in plan * repeats]
        self.chords += [Chord(self.tonic, "harmonic" if self.minor else "major", 4, 4), Chord(self.tonic, scale, 0, 8)]
        self._program(0, SYNTH_BASSES)
        self._program(1, [81, 80, 62, 63, 84])
        self._program(2, PADS)
        low = int(self.rng.integers(28, 38))
        for beat, chord in self._walk():
            root = nearest_pitch(chord.root, low)
            for i in range(int(chord.beats * 2)):
                if self.rng.random() < 0.85:
                    self._add(0, beat + 0.5 * i, 0.4, root + (12 if i % 4 == 3 else 0), 110)
        self._block(1, int(self.rng.integers(60, 70)), 3, [(0.5, 0.25), (1.5, 0.25), (2.5, 0.25), (3.5, 0.25)])
        if self.rng.random() < 0.6:
            self._block(2, int(self.rng.integers(55, 64)), 3, [(0, 3.9)], velocity=(40, 60))
        self._maybe_drums(0.9, "four")

    def _style_ballad(self):
        """Piano ballad with seventh chords, inversions and a sung-like line."""
        self.tempo = int(self.rng.integers(60, 92))
        self.chords = self._home_plan(int(self.rng.integers(10, 18)), self._choice([2, 4]), seventh_share=0.6)
        self._program(0, [0, 1, 4])
        self._program(1, [52, 53, 73, 71, 40, 65])
        self._program(2, [32, 33, 48])
        for beat, chord in self._walk():
            bass = nearest_pitch(chord.pcs[int(self.rng.integers(0, 2)) if len(chord.pcs) > 2 else 0], 43 + self.shift)
            self._add(0, beat, chord.beats * 0.95, bass, 70)
            tones = sorted(nearest_pitch(pc, 60 + self.shift + 3 * i) for i, pc in enumerate(chord.pcs))
            t = 0.0
            while t < chord.beats - 1e-9:
                for pitch in tones:
                    self._add(0, beat + t, 0.95, pitch, int(self.rng.integers(45, 70)))
                t += 1.0
        self._melody(1, 64, 84, [1.0, 1.0, 1.5, 2.0, 0.5], chord_tone_share=0.7)
        if self.rng.random() < 0.5:
            self._bass(2, "held")
        self._maybe_drums(0.35, "brush")


def generate(seed, per_key, styles):
    """per_key pieces in each of the 24 keys, styles taken in turn from a seeded shuffle; a piece
    whose notes do not support its label is replaced by the next seed (counted in `rejected`)."""
    rng = np.random.default_rng(seed)
    pieces = []
    rejected = []
    for round_index in range(per_key):
        order = list(rng.permutation(len(styles)))
        for key in range(24):
            style = styles[order[(key + round_index) % len(styles)]]
            for attempt in range(20):
                piece_seed = int(rng.integers(1 << 62))
                piece = Piece(key % 12, key >= 12, style, piece_seed)
                problem = piece.label_problem()
                if problem is None:
                    break
                rejected.append((style, key_name(key), problem))
            pieces.append(piece)
    return pieces, rejected
