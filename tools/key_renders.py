"""Audio renderings of generated MIDI pieces for the key model's training and evaluation.

Renderers: fluidsynth with Debian's General MIDI soundfonts FluidR3_GM, MuseScore General Lite
and TimGM6mb, timidity with freepats, and the program's own synthesizer, which needs no rendering:
the detector's reader plays MIDI files itself, so its "rendering" is the MIDI file.

Augmentation, drawn from a seeded generator: a detuning (evaluation only; the training detunes
through the feature tool), reverb, an EQ tilt, pink noise, compression, an MP3 or Vorbis encoding,
and a trimmed or padded start. Every rendering is a pure function of its inputs, so a rerun with
the same packages writes the same files.
"""

import os
import subprocess

SOUNDFONTS = {
    "fluidr3": "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "musescore": "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3",
    "timgm6mb": "/usr/share/sounds/sf2/TimGM6mb.sf2",
}
RENDERERS = ["fluidr3", "musescore", "timgm6mb", "freepats", "builtin"]
PACKAGES = {
    "fluidr3": "fluidsynth fluid-soundfont-gm",
    "musescore": "fluidsynth musescore-general-soundfont-small",
    "timgm6mb": "fluidsynth timgm6mb-soundfont",
    "freepats": "timidity freepats",
    "builtin": "(the detector's own reader)",
}
RATE = 22050


def missing(renderers):
    """Renderers whose soundfont or program is absent."""
    out = []
    for name in renderers:
        if name in SOUNDFONTS and not os.path.exists(SOUNDFONTS[name]):
            out.append(name)
        if name == "freepats" and not os.path.exists("/usr/share/midi/freepats"):
            out.append(name)
    return out


def _run(command, **kwargs):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)


def render(renderer, midi_path, wav_path, reverb=False):
    """Writes the MIDI file rendered by one renderer as a WAV at 22,050 Hz; returns the path of the
    rendering (the MIDI file itself for the built-in synthesizer)."""
    if renderer == "builtin":
        return midi_path
    if os.path.exists(wav_path):
        return wav_path
    temporary = wav_path + ".tmp.wav"
    if renderer in SOUNDFONTS:
        _run(["fluidsynth", "-ni", "-q", "-g", "0.5", "-r", str(RATE), "-R", "1" if reverb else "0", "-C",
              "1" if reverb else "0", "-o", "synth.dynamic-sample-loading=1", "-T", "wav", "-F", temporary,
              SOUNDFONTS[renderer], midi_path])
    elif renderer == "freepats":
        _run(["timidity", "-c", "/etc/timidity/freepats.cfg", "-Ow", "-s", str(RATE), "-o", temporary, midi_path])
    else:
        raise ValueError(renderer)
    os.replace(temporary, wav_path)
    return wav_path


def draw_augmentation(rng):
    """A random augmentation: a dict of the effects chosen (empty for none)."""
    a = {}
    if rng.random() < 0.4:
        a["reverb"] = [round(float(rng.uniform(20, 90)), 1), round(float(rng.uniform(0.2, 0.5)), 2)]
    if rng.random() < 0.5:
        a["tilt"] = round(float(rng.uniform(-9, 9)), 1)
    if rng.random() < 0.35:
        a["noise"] = round(float(rng.uniform(0.003, 0.03)), 4)
    if rng.random() < 0.35:
        a["compress"] = round(float(rng.uniform(2, 8)), 1)
    if rng.random() < 0.3:
        a["pad"] = round(float(rng.uniform(0.2, 3.0)), 2)
    elif rng.random() < 0.3:
        a["trim"] = round(float(rng.uniform(0.2, 4.0)), 2)
    codec = rng.random()
    if codec < 0.25:
        a["codec"] = ["mp3", int(rng.choice([64, 96, 128, 192]))]
    elif codec < 0.45:
        a["codec"] = ["vorbis", int(rng.integers(1, 6))]
    return a


def shift_of(augmentation):
    """How many seconds the augmented audio starts later than the piece (negative when trimmed)."""
    return augmentation.get("pad", 0.0) - augmentation.get("trim", 0.0)


def augment(wav_path, augmentation, out_base):
    """Writes the augmented rendering; returns its path (the input itself when nothing applies)."""
    if not augmentation:
        return wav_path
    codec = augmentation.get("codec")
    out_path = out_base + {None: ".wav", "mp3": ".mp3", "vorbis": ".ogg"}[codec[0] if codec else None]
    if os.path.exists(out_path):
        return out_path
    filters = []
    if "detune" in augmentation:
        factor = 2.0 ** (augmentation["detune"] / 1200.0)
        filters.append(f"asetrate={RATE * factor:.3f},aresample={RATE}")
    if "trim" in augmentation:
        filters.append(f"atrim=start={augmentation['trim']},asetpts=PTS-STARTPTS")
    if "reverb" in augmentation:
        delay, decay = augmentation["reverb"]
        filters.append(f"aecho=0.8:0.8:{delay}|{delay * 1.7:.1f}|{delay * 2.9:.1f}:{decay}|{decay * 0.6:.2f}|"
                       f"{decay * 0.35:.2f}")
    if "tilt" in augmentation:
        g = augmentation["tilt"]
        filters.append(f"bass=g={g}:f=200,treble=g={-g}:f=3000")
    if "compress" in augmentation:
        filters.append(f"acompressor=threshold=0.08:ratio={augmentation['compress']}:attack=5:release=120:makeup=2")
    if "pad" in augmentation:
        filters.append(f"adelay={int(augmentation['pad'] * 1000)}:all=1")
    chain = ",".join(filters) if filters else "anull"
    if "noise" in augmentation:
        graph = (f"[0:a]{chain}[music];anoisesrc=color=pink:sample_rate={RATE}:amplitude={augmentation['noise']}:"
                 f"seed=7[noise];[music][noise]amix=inputs=2:duration=first:normalize=0[out]")
    else:
        graph = f"[0:a]{chain}[out]"
    command = ["ffmpeg", "-v", "error", "-y", "-i", wav_path, "-filter_complex", graph, "-map", "[out]",
               "-ar", str(RATE)]
    if codec and codec[0] == "mp3":
        command += ["-c:a", "libmp3lame", "-b:a", f"{codec[1]}k"]
    elif codec and codec[0] == "vorbis":
        command += ["-c:a", "libvorbis", "-q:a", str(codec[1])]
    else:
        command += ["-c:a", "pcm_s16le"]
    temporary = out_path + ".tmp" + os.path.splitext(out_path)[1]
    _run(command + [temporary])
    os.replace(temporary, out_path)
    return out_path
