#!/usr/bin/python3
"""Times the tempo and key analyses against the free references on the same files.

    bench/reference-speed.py [--build DIR] [--generated DIR] [--generated-files 10]
                             [--recordings-files 12] [--core N] [--rounds 3] [--only tempo|key]
                             [--work DIR] [--json OUT]

Pairs, each run as a user runs it, both sides pinned to the same one core (taskset -c N):
  tempo: `morvane-analyze --tempo FILE`  against  `aubio tempo -i FILE`
  key:   `morvane-analyze --key FILE`    against  `ffmpeg -i FILE -f f32le -ac 1 -ar 44100 - |
                                                   qm-key-reference` (bench/key_eval/qm_key_reference.cpp,
                                                   built here with c++ -O2 as bench/key_eval/run builds it;
                                                   the decoder and the reference share the core)
The runs are interleaved: in every round each file runs ours and the reference back to back, the
order swapped from one round to the next, so that a change in the machine's load hits both sides.
Timed per run: the wall clock and the CPU time (user + system of the process and everything it
started). Per file the median over the rounds; printed per set and pair: the median of the
per-file ratios (ours / reference) and the ratio of the summed medians, for CPU and wall time.

The files: --generated-files pieces spread evenly over (by name) bench/tempo_eval/generate.py's set,
from --generated DIR (DIR/set, as generate.py writes it; generated into the work folder when
absent), and up to --recordings-files recordings of 30 to 700 s from the Debian music packages
of RECORDINGS that are installed. Needs aubio-tools, libqm-dsp-dev, g++ and ffmpeg, and for the
generated set what generate.py needs (scripts/install-deps --tempo-eval --tempo-real --bench).
Build in Release: cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_BENCH=ON.
"""

import argparse
import glob
import json
import os
import resource
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
# (package, files): songs and game soundtracks, taken in this order.
RECORDINGS = [
    ("fretsonfire-songs-muldjord", "/usr/share/games/fretsonfire/data/songs/muldjord/*/song.ogg"),
    ("fretsonfire-songs-sectoid", "/usr/share/games/fretsonfire/data/songs/sectoid/*/song.ogg"),
    ("planetblupi-music-ogg", "/usr/share/planetblupi/music/*.ogg"),
]
MIN_RECORDING_SECONDS = 30.0
# Longer files (some soundtrack files run for 25 minutes) would make one round take many minutes.
MAX_RECORDING_SECONDS = 700.0
AUDIO_SUFFIXES = (".wav", ".flac", ".mp3", ".ogg")


def duration_of(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path],
                         capture_output=True, text=True).stdout
    try:
        return float(out.strip())
    except ValueError:
        return None


def generated_files(folder, count, work):
    if folder is None:
        folder = os.path.join(work, "generated")
        if not os.path.isdir(os.path.join(folder, "set")):
            print("generating the set (bench/tempo_eval/generate.py)", flush=True)
            subprocess.run([sys.executable, os.path.join(HERE, "tempo_eval", "generate.py"), folder], check=True,
                           stdout=subprocess.DEVNULL)
    names = sorted(n for n in os.listdir(os.path.join(folder, "set")) if n.endswith(AUDIO_SUFFIXES))
    step = max(1, len(names) // max(1, count))  # spread over the set's meters, styles and formats
    return [os.path.join(folder, "set", n) for n in names[::step][:count]]


def recording_files(count):
    files = []
    for _, pattern in RECORDINGS:
        for path in sorted(glob.glob(pattern)):
            seconds = duration_of(path)
            if seconds is not None and MIN_RECORDING_SECONDS <= seconds <= MAX_RECORDING_SECONDS:
                files.append(path)
    return files[:count]


def qm_tool(work):
    tool = os.path.join(work, "qm-key-reference")
    source = os.path.join(HERE, "key_eval", "qm_key_reference.cpp")
    if not os.path.exists(tool) or os.path.getmtime(tool) < os.path.getmtime(source):
        subprocess.run(["c++", "-O2", "-std=c++17", "-I/usr/include/qm-dsp", source, "-lqm-dsp", "-o", tool],
                       check=True)
    return tool


def timed(command):
    """(wall seconds, CPU seconds, standard output) of one run, the CPU time of every process it started."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    done = subprocess.run(command, capture_output=True, text=True)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit(f"failed ({done.returncode}): {' '.join(command)}\n{done.stderr}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, done.stdout


def commands(pair, path, analyze, qm, core):
    pin = ["taskset", "-c", str(core)]
    if pair == "tempo":
        return pin + [analyze, "--tempo", path], pin + ["aubio", "tempo", "-i", path]
    reference = f"ffmpeg -v error -nostdin -i \"$1\" -f f32le -ac 1 -ar 44100 - | \"$2\""
    return pin + [analyze, "--key", path], pin + ["sh", "-c", reference, "sh", path, qm]


def measure(pair, sets, analyze, qm, core, rounds):
    results = {}
    for round_index in range(rounds):
        for set_name, files in sets:
            for path in files:
                ours, reference = commands(pair, path, analyze, qm, core)
                order = [("ours", ours), ("reference", reference)]
                if round_index % 2:
                    order.reverse()
                entry = results.setdefault((set_name, path), {"ours": [], "reference": []})
                for side, command in order:
                    wall, cpu, _ = timed(command)
                    entry[side].append((wall, cpu))
        print(f"  {pair}: round {round_index + 1} of {rounds} done", flush=True)
    return results


def report(pair, sets, results):
    summary = {}
    reference_name = "aubio tempo" if pair == "tempo" else "ffmpeg | qm-key-reference"
    print(f"\n{pair}: morvane-analyze --{pair} against {reference_name} (medians over the rounds, seconds)")
    print(f"{'set':<11} {'file':<34} {'ours cpu':>9} {'ref cpu':>9} {'ratio':>6} {'ours wall':>9} {'ref wall':>9} "
          f"{'ratio':>6}")
    for set_name, files in sets:
        rows = []
        for path in files:
            entry = results[(set_name, path)]
            row = {side: [statistics.median(run[k] for run in entry[side]) for k in (0, 1)]
                   for side in ("ours", "reference")}
            rows.append(row)
            label = os.path.relpath(path, "/usr/share") if path.startswith("/usr/share") else os.path.basename(path)
            print(f"{set_name:<11} {label[-34:]:<34} {row['ours'][1]:9.3f} {row['reference'][1]:9.3f} "
                  f"{row['ours'][1] / row['reference'][1]:6.2f} {row['ours'][0]:9.3f} {row['reference'][0]:9.3f} "
                  f"{row['ours'][0] / row['reference'][0]:6.2f}")
        if not rows:
            continue
        figures = {}
        for k, clock in ((1, "cpu"), (0, "wall")):
            ratios = [r["ours"][k] / r["reference"][k] for r in rows]
            figures[clock] = {"medianRatio": round(statistics.median(ratios), 3),
                              "minRatio": round(min(ratios), 3), "maxRatio": round(max(ratios), 3),
                              "totalRatio": round(sum(r["ours"][k] for r in rows)
                                                  / sum(r["reference"][k] for r in rows), 3)}
        summary[set_name] = dict(files=len(rows), **figures)
        print(f"{pair} {set_name} ({len(rows)} files): CPU ratio median {figures['cpu']['medianRatio']:.2f} "
              f"(range {figures['cpu']['minRatio']:.2f}-{figures['cpu']['maxRatio']:.2f}, totals "
              f"{figures['cpu']['totalRatio']:.2f}); wall ratio median {figures['wall']['medianRatio']:.2f} "
              f"(totals {figures['wall']['totalRatio']:.2f})")
    return summary


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "rel"))
    parser.add_argument("--generated", help="a folder generate.py wrote (its set/ is used)")
    parser.add_argument("--generated-files", type=int, default=10)
    parser.add_argument("--recordings-files", type=int, default=12)
    parser.add_argument("--core", type=int, default=max(os.sched_getaffinity(0)))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--only", choices=["tempo", "key"])
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "reference-speed"))
    parser.add_argument("--json")
    args = parser.parse_args()
    analyze = os.path.join(os.path.abspath(args.build), "morvane-analyze")
    if not os.access(analyze, os.X_OK):
        sys.exit(f"no {analyze}: build morvane-analyze in Release first")
    os.makedirs(args.work, exist_ok=True)
    sets = [("generated", generated_files(args.generated, args.generated_files, args.work)),
            ("recordings", recording_files(args.recordings_files))]
    sets = [(name, files) for name, files in sets if files]
    print(f"core {args.core}, {args.rounds} rounds; " + ", ".join(f"{len(f)} {n}" for n, f in sets), flush=True)
    qm = qm_tool(args.work)
    summary = {"core": args.core, "rounds": args.rounds, "files": {n: f for n, f in sets}}
    for pair in ("tempo", "key"):
        if args.only in (None, pair):
            summary[pair] = report(pair, sets, measure(pair, sets, analyze, qm, args.core, args.rounds))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(summary, f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
