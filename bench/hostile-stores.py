#!/usr/bin/env python3
"""Every stored file the program reads at start-up, replaced in turn by a hostile one, on the real
program: the preferences, "playlists.plist", the subtitle associations, the key and tempo result
caches, a managed folder's two hidden files and the current shortcuts, each as an XML property
list nested 200,000 deep, a binary property list cut in half, an empty file, a FIFO, a folder and
a link to /dev/zero (the shortcuts also as JSON nested 150,000 deep); and the two lock files (the
data folder's and the runtime folder's) as a FIFO, a folder and a link to /dev/zero (a regular
file there is an old lock, which is taken over). Each run starts the program
(offscreen, null sound device, private folders) with a short WAV, waits 5 s, reads its resident
high-water mark and ends it with SIGTERM. A run is "ok" when the program was still running, ended
within 3 s with status 0 and the hostile file is still there byte for byte (set aside or in place).

    bench/hostile-stores.py [PROGRAM]     (default build/rel/morvane)

Exit status 1 when a run was not ok."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import wave
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from hostile_common import cut_binary, deep_xml, make_special, peak_then_terminate  # noqa: E402

PROGRAM = sys.argv[1] if len(sys.argv) > 1 else str(Path(__file__).resolve().parent.parent / "build" / "rel" / "morvane")


# Bytes, or the kind of special file made in the file's place.
HOSTILE = {
    "deep-xml": deep_xml(),
    "cut-binary": cut_binary(),
    "empty": b"",
    "deep-json": ('{"shortcuts": ' + "[" * 150000 + "]" * 150000 + "}").encode(),
    "fifo": "fifo",
    "folder": "folder",
    "devzero": "devzero",
}
STORES = {
    "preferences": "config/morvane/standard.plist",
    "playlists": "data/playlists.plist",
    "subtitles": "data/subtitle-associations.plist",
    "key-cache": "cache/KeyAnalysisCache.plist",
    "bpm-cache": "cache/BPMAnalysisCache.plist",
    "manifest": "managed/Mix/.morvane-playlist.plist",
    "origins": "managed/Mix/.morvane-track-origins.plist",
    "shortcuts": "shortcuts/Current.morvanekeys",
    "data-lock": "data/window.lock",
    "instance-lock": "runtime/morvane/instance.lock",
}
LOCKS = {"data-lock", "instance-lock"}


def write_wav(path):
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(8000)
        out.writeframes(b"\0\1" * 8000)


def entry_with_inode(folder, inode):
    for name in os.listdir(folder):
        if os.lstat(folder / name).st_ino == inode:
            return folder / name
    return None


def run(scratch, store, hostile):
    root = Path(tempfile.mkdtemp(dir=scratch))
    for name in ["config/morvane", "data", "cache", "runtime", "home", "shortcuts", "managed/Mix"]:
        (root / name).mkdir(parents=True, exist_ok=True)
    os.chmod(root / "runtime", 0o700)
    (root / "runtime" / "morvane").mkdir(mode=0o700)
    write_wav(root / "managed" / "Mix" / "a.wav")
    write_wav(root / "tone.wav")
    file = root / STORES[store]
    content = HOSTILE[hostile]
    if isinstance(content, bytes):
        file.write_bytes(content)
    else:
        make_special(file, content)
    inode = os.lstat(file).st_ino
    environment = dict(os.environ, HOME=str(root / "home"), XDG_RUNTIME_DIR=str(root / "runtime"),
                       XDG_CONFIG_HOME=str(root / "config"), XDG_DATA_HOME=str(root / "data"),
                       XDG_CACHE_HOME=str(root / "cache"), MORVANE_APP_SUPPORT_DIR=str(root / "data"),
                       MORVANE_CACHE_DIR=str(root / "cache"), MORVANE_SHORTCUT_PRESETS_DIR=str(root / "shortcuts"),
                       MORVANE_MANAGED_PLAYLISTS_DIR=str(root / "managed"), MORVANE_AUDIO_BACKEND="null",
                       QT_QPA_PLATFORM="offscreen")
    environment.pop("DBUS_SESSION_BUS_ADDRESS", None)
    program = subprocess.Popen([PROGRAM, str(root / "tone.wav")], env=environment, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    time.sleep(5)
    running = program.poll() is None
    peak, code, seconds = peak_then_terminate(program)
    kept = entry_with_inode(file.parent, inode)
    same = kept is not None and (not isinstance(content, bytes) or kept.read_bytes() == content)
    ok = running and code == 0 and seconds < 3 and same
    where = "LOST" if kept is None else ("in place" if kept == file else "set aside")
    print(f"{'ok ' if ok else 'BAD'} {store:12} {hostile:11} running={running} exit={code} "
          f"SIGTERM-to-exit={seconds:.2f}s peak={peak}MB {where}{'' if same else ', CHANGED'}", flush=True)
    shutil.rmtree(root, ignore_errors=True)
    return ok


def main():
    scratch = tempfile.mkdtemp(prefix="morvane-hostile-stores-")
    failed = 0
    try:
        for store in STORES:
            for hostile in HOSTILE:
                if hostile == "deep-json" and store != "shortcuts":
                    continue
                if store in LOCKS and isinstance(HOSTILE[hostile], bytes):
                    continue
                failed += 0 if run(scratch, store, hostile) else 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"{failed} runs not ok")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
