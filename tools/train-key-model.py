#!/usr/bin/python3
"""Trains the key detector's network.

Everything is generated here, reproducibly from the seeds below:
  1. MIDI pieces in all 24 keys and the training styles of tools/key_music.py (chorales, pop and
     rock with or without drums, Dorian and Mixolydian vamps, natural minor, pieces that visit the
     dominant or the relative major and come home, pedal points, solo melodies, guitar-like
     arpeggios, dense orchestral voicings, waltzes, pads, melody over bass; with --wider also the
     styles only the training draws on, key_music.EXTRA_TRAINING_STYLES: dominant-seventh
     shuffles, minor, Dorian and Mixolydian grooves, modal tunes over a drone; pieces that
     modulate for good, key_music.MODULATING_STYLES, and more pieces in every style), tempo and
     register varied; each piece's notes are checked against its label before use;
  2. audio: every piece rendered by fluidsynth with FluidR3_GM, some also with MuseScore General
     Lite and some by the program's own synthesizer; most renderings then get random reverb, EQ
     tilt, pink noise, compression, an MP3 or Vorbis encoding and a trimmed or padded start
     (tools/key_renders.py);
  3. features computed by the detector's own code (tools/morvane-key-features, a release build),
     for whole pieces and 8-12 s excerpts that stay in one key, a third detuned by up to +-50 cents;
     with --wider also 10-14 s stretches across every key change, labelled by the key heard over
     60 % of them, and the whole file of a modulating piece labelled by the key heard longest
     (repeated MODULATING_WHOLE_REPEATS times in the fitting);
  4. the network (98 -> 224 -> 112 -> 1, ReLU, scored per candidate key and trained with a
     softmax over the 24 candidates), fitted with Adam in float32 numpy; a tenth of the pieces
     chooses the epoch and fits the softmax temperature that calibrates the reported confidence
     (recorded as "confidenceTemperature"; the program's MVKeyConfidenceTemperature must equal it,
     a test checks). The weights keep the sharp scores: the key timeline's thresholds expect them.

Nothing of the held-out evaluation (bench/key_eval/run: other seeds, the styles
key_music.HELD_OUT_STYLES, the TimGM6mb soundfont and timidity with freepats) is used here.

Writes resources/KeyDetector/key_model.f32 (the model file compiled into the program) and
key_model.json (seeds, data sizes, validation figures). A rerun with the same packages writes the
same files. Extracted features are kept in the work folder, so a rerun only trains.

    tools/train-key-model.py --feature-tool build/release/morvane-key-features [--work DIR]
                             [--pieces-per-key N] [--output DIR] [--wider] [--excerpts N]
                             [fitting options: --dropout, --weight-decay, --label-smoothing,
                              --average-last, --excerpt-weight, --balance-styles, --choose-on,
                              --feature-noise, --epochs]

Needs python3-numpy, python3-mido, fluidsynth, fluid-soundfont-gm,
musescore-general-soundfont-small and ffmpeg (scripts/install-deps --key-training).
"""

import argparse
import concurrent.futures
import json
import os
import sys

# numpy's BLAS would start a thread per core for the fitting; it gets the workers' share of the
# shared machine instead (set before numpy loads).
for _variable in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS"):
    os.environ.setdefault(_variable, os.environ.get("MORVANE_KEY_WORKERS", "3"))

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import key_model as km  # noqa: E402
import key_music  # noqa: E402
import key_renders  # noqa: E402

TRAIN_SEED = 20261215
MODEL_SEED = 424242
PIECES_PER_KEY = 40
# More pieces in the styles whose key is least evident from the notes: (seed, pieces per key,
# styles), each list appended after the ones before, so the earlier pieces, their renderings and
# their features stay as they were.
EXTRA_PIECES = [(TRAIN_SEED + 7, 6, ["modal", "solo_melody", "melody_bass"])]
# With --wider: the styles only the training draws on, more modal pieces and solo melodies, pieces
# that modulate for good (half of them by a whole tone or a minor third, whose two keys together
# read most like a third key) and more pieces in every style. The models it gave were no better on
# the held-out set and named the key between the two keys of a modulating test piece (README), so
# the shipped model is trained without them.
WIDER_PIECES = [(TRAIN_SEED + 11, 12, key_music.EXTRA_TRAINING_STYLES),
                (TRAIN_SEED + 13, 4, ["modal", "solo_melody"]),
                (TRAIN_SEED + 17, 8, ["modulate"]),
                (TRAIN_SEED + 19, 8, ["modulate_step"]),
                (TRAIN_SEED + 23, 6, key_music.TRAINING_STYLES + key_music.EXTRA_TRAINING_STYLES)]
EXCERPTS_PER_RENDER = 6
# Window-length stretches cut across each key change of every rendering (with --wider).
STRADDLES_PER_CHANGE = 3
MODULATING_WHOLE_REPEATS = 6
EPOCHS = 40
# More dropout and weight decay than the fit needs on its own renderers: the held-out set scores
# the same within its noise, and real music no training renderer resembles (game soundtracks,
# scores from Debian packages) gets more keys right.
DROPOUT = 0.2
WEIGHT_DECAY = 3e-4
DETUNE_SHARE = 0.35
TRAINING_RENDERERS = ["fluidr3", "musescore", "builtin"]
MUSESCORE_SHARE = 0.15
BUILTIN_SHARE = 0.4
AUGMENTED_SHARE = 0.7


def plan_renders(pieces, work, rng):
    """(piece index, renderer, midi, plain rendering path, augmentation) for every rendering."""
    plans = []
    for i, piece in enumerate(pieces):
        name = f"{i:05d}-{piece.style}-{key_music.NOTE_NAMES[piece.tonic]}-{'min' if piece.minor else 'maj'}"
        midi = os.path.join(work, name + ".mid")
        renderers = ["fluidr3"]
        if rng.random() < MUSESCORE_SHARE:
            renderers.append("musescore")
        if rng.random() < BUILTIN_SHARE:
            renderers.append("builtin")
        for renderer in renderers:
            reverb = bool(rng.random() < 0.5)
            augmentation = {}
            if renderer != "builtin" and rng.random() < AUGMENTED_SHARE:
                augmentation = key_renders.draw_augmentation(rng)
            plans.append((i, renderer, midi, os.path.join(work, f"{name}-{renderer}"), reverb, augmentation))
    return plans


def realise(plan):
    """Renders and augments one planned rendering; returns (piece index, path, shift seconds)."""
    i, renderer, midi, base, reverb, augmentation = plan
    plain = key_renders.render(renderer, midi, base + ".wav", reverb=reverb)
    path = key_renders.augment(plain, augmentation, base + "-aug")
    return i, path, key_renders.shift_of(augmentation)


# ---- main -----------------------------------------------------------------------------------------

def training_set(pieces_per_key, wider=False):
    """The training pieces (the same for the same seed and count) and the rejected drafts."""
    pieces, rejected = key_music.generate(TRAIN_SEED, pieces_per_key, key_music.TRAINING_STYLES)
    for seed, per_key, styles in EXTRA_PIECES + (WIDER_PIECES if wider else []):
        extra, extra_rejected = key_music.generate(seed, per_key, styles)
        pieces, rejected = pieces + extra, rejected + extra_rejected
    return pieces, rejected


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--feature-tool", required=True)
    parser.add_argument("--work", default="build/key-training")
    parser.add_argument("--output", default="resources/KeyDetector")
    parser.add_argument("--pieces-per-key", type=int, default=PIECES_PER_KEY)
    parser.add_argument("--epochs", type=int, default=EPOCHS)
    parser.add_argument("--wider", action="store_true", help="also train on WIDER_PIECES")
    parser.add_argument("--excerpts", type=int, default=EXCERPTS_PER_RENDER,
                        help="8-12 s excerpts per rendering (more keep the earlier ones and their features)")
    parser.add_argument("--dropout", type=float, default=DROPOUT, help="dropout on both hidden layers")
    parser.add_argument("--weight-decay", type=float, default=WEIGHT_DECAY, help="L2 weight decay")
    parser.add_argument("--label-smoothing", type=float, default=0.0,
                        help="share of each target spread over the 24 keys")
    parser.add_argument("--average-last", type=int, default=0,
                        help="ship the mean weights of the last N epochs instead of the best epoch")
    parser.add_argument("--excerpt-weight", type=float, default=1.0,
                        help="loss weight of an excerpt row against a whole-file row")
    parser.add_argument("--balance-styles", action="store_true",
                        help="weight the loss so that every style counts as much as the others")
    parser.add_argument("--feature-noise", type=float, default=0.0,
                        help="Gaussian noise on the training features, as a share of each value's spread")
    parser.add_argument("--choose-on", choices=["all", "excerpt"], default="all",
                        help="the validation rows whose accuracy chooses the epoch")
    args = parser.parse_args()
    absent = key_renders.missing(TRAINING_RENDERERS)
    if absent:
        sys.exit(f"missing renderers {absent}: run scripts/install-deps --key-training")

    pieces, rejected = training_set(args.pieces_per_key, args.wider)
    print(f"{len(pieces)} training pieces ({len(rejected)} drafts rejected by the label check)", flush=True)
    work = os.path.join(args.work, "train")
    os.makedirs(work, exist_ok=True)
    for i, piece in enumerate(pieces):
        name = f"{i:05d}-{piece.style}-{key_music.NOTE_NAMES[piece.tonic]}-{'min' if piece.minor else 'maj'}"
        piece.write_midi(os.path.join(work, name + ".mid"))
    plans = plan_renders(pieces, work, np.random.default_rng(TRAIN_SEED + 1))
    print(f"rendering {len(plans)} files", flush=True)
    with concurrent.futures.ThreadPoolExecutor(km.WORKERS) as pool:
        renders = list(pool.map(realise, plans))

    jobs, labels, kinds, owners = km.feature_jobs(pieces, renders, TRAIN_SEED + 2, args.excerpts, DETUNE_SHARE,
                                                  straddles=STRADDLES_PER_CHANGE if args.wider else 0)
    status, features = km.extract_cached(args.feature_tool, jobs, os.path.join(args.work, "train-features.npz"))
    ok = status == 0
    piece_of_row = np.array([renders[o][0] for o in owners])

    # A tenth of the training pieces (every rendering and excerpt of them) chooses the epoch and
    # fits the temperature.
    held = np.random.default_rng(MODEL_SEED).permutation(len(pieces))[: len(pieces) // 10]
    val = np.isin(piece_of_row, held) & ok
    fit = ~np.isin(piece_of_row, held) & ok
    # The whole files of modulating pieces are few beside their excerpts; repeated, they teach the
    # global key of a piece in two keys to be one of them rather than a key between them.
    rows = np.flatnonzero(fit)
    modulating_whole = np.array([pieces[piece_of_row[r]].modulates() and kinds[r] == "whole" for r in rows])
    rows = np.concatenate([rows] + [rows[modulating_whole]] * (MODULATING_WHOLE_REPEATS - 1 if args.wider else 0))
    weights = None
    if args.excerpt_weight != 1.0 or args.balance_styles:
        weights = np.where(kinds[rows] == "whole", 1.0, args.excerpt_weight)
        if args.balance_styles:
            row_styles = np.array([pieces[piece_of_row[r]].style for r in rows])
            for style in set(row_styles):
                weights[row_styles == style] /= weights[row_styles == style].sum()
    select = (kinds[val] == args.choose_on) if args.choose_on != "all" else None
    val_acc, params, epoch = km.train(features[rows], labels[rows], features[val], labels[val],
                                      np.random.default_rng(MODEL_SEED), epochs=args.epochs, dropout=args.dropout,
                                      decay=args.weight_decay, smoothing=args.label_smoothing, weights=weights,
                                      average_last=args.average_last, select=select, noise=args.feature_noise)
    scores = km.scores_of(params, features[val])
    temperature = round(km.fit_temperature(scores, labels[val]), 4)
    correct = scores.argmax(axis=1) == labels[val]
    deciles, confidence_summary = km.confidence_table(km.softmax(scores / temperature).max(axis=1), correct)
    print(f"chosen epoch {epoch} (validation {val_acc:.3f}), temperature {temperature:.3f}", flush=True)
    validation = {kind: km.accuracy(labels[val & (kinds == kind)], scores.argmax(axis=1)[kinds[val] == kind])
                  for kind in ("whole", "excerpt", "straddle") if (val & (kinds == kind)).any()}
    print(json.dumps(validation), flush=True)

    # The fitting options that differ from their defaults (so a default run writes the same summary).
    fitting = {name: value for name, value, default in [
        ("labelSmoothing", args.label_smoothing, 0.0),
        ("featureNoise", args.feature_noise, 0.0), ("excerptWeight", args.excerpt_weight, 1.0),
        ("balanceStyles", args.balance_styles, False), ("epochChosenOn", args.choose_on, "all"),
        ("averagedLastEpochs", args.average_last, 0), ("epochs", args.epochs, EPOCHS)] if value != default}
    os.makedirs(args.output, exist_ok=True)
    km.write_model(os.path.join(args.output, "key_model.f32"), params)
    styles = {}
    for piece in pieces:
        styles[piece.style] = styles.get(piece.style, 0) + 1
    renderers = {}
    for plan in plans:
        renderers[plan[1]] = renderers.get(plan[1], 0) + 1
    summary = {
        "seeds": {"training": TRAIN_SEED, "model": MODEL_SEED},
        "training": {"pieces": len(pieces), "piecesPerKey": args.pieces_per_key, "styles": styles,
                     "labelCheckRejectedDrafts": len(rejected), "renderings": renderers,
                     "augmented": sum(1 for plan in plans if plan[5]), "rows": int(fit.sum()),
                     "rowsByKind": {kind: int((fit & (kinds == kind)).sum()) for kind in sorted(set(kinds))},
                     "failedRows": int((~ok).sum()), "excerptsPerRendering": args.excerpts,
                     "dropout": args.dropout, "weightDecay": args.weight_decay, **fitting, "epoch": epoch,
                     "confidenceTemperature": temperature},
        "validation": {"pieces": len(held), "rows": int(val.sum()), **validation,
                       "confidenceDeciles": deciles, **confidence_summary},
        "heldOutEvaluation": "bench/key_eval/run (README table)",
    }
    with open(os.path.join(args.output, "key_model.json"), "w") as f:
        json.dump(summary, f, indent=2)
        f.write("\n")


if __name__ == "__main__":
    main()
