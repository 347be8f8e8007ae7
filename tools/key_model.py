"""The key detector's network in numpy: the candidate inputs, scores, training, the model file,
and the scores the key model is judged by. Shared by tools/train-key-model.py and
bench/key_eval/run.
"""

import concurrent.futures
import json
import os
import struct
import subprocess
import sys

import numpy as np

# Worker processes for rendering and feature extraction (the machine is shared).
WORKERS = int(os.environ.get("MORVANE_KEY_WORKERS", "3"))
# Feature jobs extracted between two saves of the feature cache.
CACHE_BATCH = 2000

def extract(tool, jobs, detect=False):
    """Runs the feature tool on (path, detune, start, length) jobs; returns rows in job order
    (with the whole detection's key and segment count at the end of each row with `detect`)."""
    # Contiguous chunks, so that each worker loads a file once for all of its stretches.
    bounds = [len(jobs) * i // WORKERS for i in range(WORKERS + 1)]
    chunks = [jobs[bounds[i]:bounds[i + 1]] for i in range(WORKERS)]

    def run(chunk):
        text = "".join(f"{p}\t{d!r}\t{s!r}\t{l!r}\n" for p, d, s, l in chunk)
        command = ["nice", "-n", "19", tool] + (["--detect"] if detect else [])
        out = subprocess.run(command, input=text, capture_output=True, text=True, check=True).stdout
        return out.splitlines()

    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        outputs = list(pool.map(run, chunks))
    rows = [line.split("\t") for lines in outputs for line in lines]
    assert len(rows) == len(jobs)
    return rows


def feature_jobs(pieces, renders, rng, excerpts, detune_share, max_cents=50.0, straddles=0):
    """Feature jobs for renderings: the whole file and `excerpts` random 8-12 s stretches of each.

    renders: (piece index, path, shift seconds) where shift says how much later the audio starts
    than the piece. Returns jobs (path, detune, start, length) and, per job, its label, its kind
    ("whole" or "excerpt") and its render index. An excerpt that does not stay in one key is left
    out. `rng` is one generator for all renders, or a seed: then every render draws from its own
    generator, so more excerpts per render keep the earlier ones (and their cached features).

    With a seed, `straddles` more stretches of about the key timeline's window length (10-14 s)
    are cut across every key change of a piece, kind "straddle", labelled by the key heard over at
    least 60 % of the stretch (left out otherwise): the timeline classifies such windows, and
    their summary of two keys must not read as a third key between them. The whole file of a piece
    that modulates is labelled by the key heard longest."""
    jobs, labels, kinds, owners = [], [], [], []
    seed = rng if isinstance(rng, int) else None
    for index, (piece_index, path, shift) in enumerate(renders):
        if seed is not None:
            rng = np.random.default_rng([seed, index])
        piece = pieces[piece_index]
        length = piece.seconds() + shift
        for excerpt in range(excerpts + 1):
            detune = float(np.round(rng.uniform(-max_cents, max_cents), 1)) if rng.random() < detune_share else 0.0
            if excerpt == 0:
                job, label, kind = (path, detune, 0.0, 0.0), piece.key_class(), "whole"
            else:
                span = float(np.round(rng.uniform(8.0, 12.0), 2))
                # A piece shorter than its padding and the excerpt has no room: the excerpt runs
                # past the end, and the label check below leaves it out.
                low = max(0.0, shift)
                start = float(np.round(rng.uniform(low, max(low, length - span)), 2))
                job, label, kind = (path, detune, start, span), piece.excerpt_label(start - shift, span), "excerpt"
                if label < 0:
                    continue
            if kind == "whole":
                label = piece.whole_label()
                if label < 0:
                    continue
            jobs.append(job)
            labels.append(label)
            kinds.append(kind)
            owners.append(index)
        if seed is None or not straddles:
            continue
        crops = np.random.default_rng([seed, index, 1])
        for change in piece.key_changes():
            for _ in range(straddles):
                detune = float(np.round(crops.uniform(-max_cents, max_cents), 1)) if crops.random() < detune_share else 0.0
                span = float(np.round(crops.uniform(10.0, 14.0), 2))
                start = float(np.round(change + shift - crops.uniform(0.1, 0.9) * span, 2))
                if start < max(0.0, shift) or start + span > length:
                    continue
                label = piece.excerpt_label(start - shift, span, share=0.6)
                if label < 0:
                    continue
                jobs.append((path, detune, start, span))
                labels.append(label)
                kinds.append("straddle")
                owners.append(index)
    return jobs, np.array(labels), np.array(kinds), np.array(owners)


def extract_cached(tool, jobs, cache_path):
    """(status, features) of the jobs, computing only those not yet in the cache file."""
    known = {}
    if os.path.exists(cache_path):
        stored = np.load(cache_path)
        for key, status, feature in zip(stored["keys"], stored["status"], stored["features"]):
            known[str(key)] = (int(status), feature)
    keys = [repr(job) for job in jobs]
    todo = [job for job, key in zip(jobs, keys) if key not in known]
    if todo:
        print(f"extracting {len(todo)} features", flush=True)
    # In batches, each saved as it is done: a run stopped part way keeps what it extracted.
    for first in range(0, len(todo), CACHE_BATCH):
        batch = todo[first:first + CACHE_BATCH]
        status, features, _ = features_from_rows(extract(tool, batch))
        for job, st, feature in zip(batch, status, features):
            known[repr(job)] = (int(st), feature)
        all_keys = sorted(known)
        np.savez(cache_path + ".tmp.npz", keys=np.array(all_keys), status=np.array([known[k][0] for k in all_keys]),
                 features=np.array([known[k][1] for k in all_keys]))
        os.replace(cache_path + ".tmp.npz", cache_path)
        print(f"  {min(first + CACHE_BATCH, len(todo))} of {len(todo)}", flush=True)
    return np.array([known[k][0] for k in keys]), np.array([known[k][1] for k in keys])


def features_from_rows(rows):
    """(status, features, detected class or -1) per row."""
    status = np.array([int(r[4]) for r in rows])
    features = np.array([[float(v) for v in r[6:102]] for r in rows], dtype=np.float64)
    detected = np.array([int(r[102]) if len(r) > 102 and int(r[4]) == 0 else -1 for r in rows])
    return status, features, detected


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


def train(features, labels, val_features, val_labels, rng, epochs=45, batch=48, lr=1.5e-3, decay=1e-4, dropout=0.0,
          smoothing=0.0, weights=None, average_last=0, select=None, noise=0.0):
    """Adam on the softmax over the 24 candidates, with inverted dropout on both hidden layers;
    returns (best validation accuracy, its parameters, its epoch).

    smoothing: the share of each target spread evenly over the 24 keys (label smoothing).
    weights: a loss weight per training row (scaled to a mean of 1, so the step size stays).
    average_last: with N > 0, the result is the mean of the weights at the end of the last N
    epochs (the same shape; the late cosine steps wander around a minimum the mean sits closer to)
    and its epoch the last one. select: a mask over the validation rows that alone choose the epoch
    (all of them by default). noise: each training feature value gets Gaussian noise of this
    share of its column's spread, drawn afresh every batch (a stand-in for the way other
    renderers and mixes move the summaries)."""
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
    if weights is not None:
        weights = (np.asarray(weights, np.float64) / np.mean(weights)).astype(np.float32)
    chosen = np.ones(len(val_labels), bool) if select is None else np.asarray(select, bool)
    averaged = [np.zeros_like(p, dtype=np.float64) for p in params]
    spread = features.std(axis=0) * noise
    for epoch in range(epochs):
        order = rng.permutation(n)
        rate = lr * (0.5 * (1 + np.cos(np.pi * epoch / epochs)))
        for start in range(0, n, batch):
            idx = order[start:start + batch]
            b = len(idx)
            rows = features[idx]
            if noise:
                rows = np.maximum(rows + rng.standard_normal(rows.shape) * spread, 0.0)
            x = candidate_inputs(rows).reshape(-1, 98)
            w1, b1, w2, b2, w3, b3 = params
            z1 = x @ w1 + b1
            keep1 = (rng.random(z1.shape) >= dropout).astype(np.float32) / np.float32(1 - dropout)
            h1 = np.maximum(z1, 0) * keep1
            z2 = h1 @ w2 + b2
            keep2 = (rng.random(z2.shape) >= dropout).astype(np.float32) / np.float32(1 - dropout)
            h2 = np.maximum(z2, 0) * keep2
            s = h2 @ w3 + b3
            p = softmax(s.reshape(b, 24))
            if smoothing:
                p -= smoothing / 24
                p[np.arange(b), labels[idx]] -= 1.0 - smoothing
            else:
                p[np.arange(b), labels[idx]] -= 1.0
            if weights is not None:
                p *= weights[idx][:, None]
            ds = (p / b).reshape(-1).astype(np.float32)
            g_w3 = h2.T @ ds
            g_b3 = np.array([ds.sum()], np.float32)
            dh2 = np.outer(ds, w3) * (z2 > 0) * keep2
            g_w2 = h1.T @ dh2
            g_b2 = dh2.sum(axis=0)
            dh1 = (dh2 @ w2.T) * (z1 > 0) * keep1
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
        right = scores_of(params, val_features).argmax(axis=1) == val_labels
        val = float(right[chosen].mean())
        train_acc = float((scores_of(params, features[:2000]).argmax(axis=1) == labels[:2000]).mean())
        print(f"epoch {epoch + 1:2d}: train {train_acc:.3f}  validation {float(right.mean()):.3f}"
              + (f"  choosing {val:.3f}" if select is not None else ""), flush=True)
        if average_last > 0:
            if epoch >= epochs - average_last:
                for i, p in enumerate(params):
                    averaged[i] += p
        elif val >= best[0]:
            best = (val, [p.copy() for p in params], epoch + 1)
    if average_last > 0:
        mean = [(a / min(average_last, epochs)).astype(np.float32) for a in averaged]
        right = scores_of(mean, val_features).argmax(axis=1) == val_labels
        print(f"mean of the last {average_last} epochs: validation {float(right.mean()):.3f}", flush=True)
        return float(right[chosen].mean()), mean, epochs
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



# ---- confidence -----------------------------------------------------------------------------------

def fit_temperature(scores, labels):
    """The softmax temperature that minimises the negative log-likelihood of the labels. Dividing
    the output layer by it changes every confidence but no ranking."""
    best = (np.inf, 1.0)
    for t in np.geomspace(0.25, 16.0, 241):
        p = softmax(scores / t)
        nll = float(-np.log(p[np.arange(len(labels)), labels] + 1e-12).mean())
        if nll < best[0]:
            best = (nll, float(t))
    return best[1]


def confidence_temperature(model_path):
    """The temperature the program divides this model's scores by for the confidence it reports:
    "confidenceTemperature" of the summary written beside the model file (1 when there is none)."""
    summary_path = os.path.splitext(model_path)[0] + ".json"
    if not os.path.exists(summary_path):
        return 1.0
    with open(summary_path) as f:
        return float(json.load(f).get("training", {}).get("confidenceTemperature", 1.0))


def confidence_table(confidences, correct):
    """Per confidence decile: rows, share correct. The last decile includes 1.0."""
    table = []
    for d in range(10):
        low, high = d / 10, (d + 1) / 10
        mask = (confidences >= low) & ((confidences < high) if d < 9 else (confidences <= 1.0))
        n = int(mask.sum())
        table.append({"decile": f"{low:.1f}-{high:.1f}", "count": n,
                      "correct": round(float(correct[mask].mean()), 4) if n else None})
    wrong = ~correct
    table_summary = {"wrongAtOrAbove0.9": int((wrong & (confidences >= 0.9)).sum()), "wrong": int(wrong.sum())}
    return table, table_summary
