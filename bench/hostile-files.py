#!/usr/bin/env python3
"""The files the running program reads on its own after start-up, each replaced in turn by a
hostile one, on the real program as a user drives it (the stores read at start-up are
bench/hostile-stores.py's): the track itself at launch and handed to the running window (a FIFO,
a folder or a link loop named like a track, a link to /dev/zero, an empty file, 3 GB of zeros;
with a known extension, none, an unknown one, ".mid", ".mp4"), a track whose container names a
FIFO, a link to /dev/zero, a folder or itself beside it (a concatenation script: FFmpeg takes it
for a container whatever its name), a stored playlist's track that became one of these, a track
cut short, emptied, grown or replaced by a FIFO while it plays; the subtitle or lyrics file
beside a playing track and one handed over; a managed playlist folder holding a FIFO, a link
loop, links to itself and its parent, a folder named like a track, an unreadable subfolder, a
link to /dev/zero or 3 GB of zeros; the loudness result cache when a loudness analysis runs, the
waveform and the tempo analysis's decoded-audio cache (BEATWRIGHT_ENABLE_DECODE_CACHE=1), their
entries when they are read back and their folders; the appearance and shortcut preset folders and
$XDG_CONFIG_HOME/mimeapps.list when the settings window opens.

Each run starts the program under Xvfb with openbox and a private session bus (null sound device,
private folders, MORVANE_DEBUG_BUS=1), does what a user does (hands a file over, presses the
analysis shortcut, opens the settings), asks the window's debug object what it shows every half
second for a few seconds (each answer within 3 s: the interface thread is free), reads the
resident high-water mark and ends it with SIGTERM. A run is "ok" when every question was answered,
the program was still running, ended within 3 s with status 0 and every hostile thing is still
there (set aside or in place), a regular file byte for byte (a damaged cache entry may be
rebuilt), and a stored track is still listed. A run not ok keeps its folder (printed).

    bench/hostile-files.py [PROGRAM] [--only NAME-PART]...   (default build/rel/morvane)

Exit status 1 when a run was not ok, 77 when a tool it needs is missing."""
import json
import os
import plistlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import wave
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from hostile_common import cut_binary, deep_xml, make_special, peak_then_terminate  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent
TOOLS = ["Xvfb", "xvfb-run", "openbox", "dbus-run-session", "dbus-send", "xdotool", "xprop"]
DEBUG = ["--dest=org.mpris.MediaPlayer2.morvane", "/com/morvane/Morvane/Debug"]
ENGLISH = 1


def write_wav(path, seconds=2.0, rate=8000):
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        frames = int(seconds * rate)
        # A tone with beats, so that every analysis has something to measure.
        out.writeframes(bytes((i * 37 + (i // 400) * 91) & 0xFF for i in range(frames * 2)))


def make(path, kind):
    """A hostile thing at `path`: bytes for a regular file, else the special file named."""
    path.parent.mkdir(parents=True, exist_ok=True)
    if isinstance(kind, bytes):
        path.write_bytes(kind)
    elif kind == "sparse":
        with open(path, "wb") as out:
            out.truncate(int(os.environ.get("HOSTILE_SPARSE_GB", "3")) << 30)
    else:
        make_special(path, kind)
        if kind == "folder":
            (path / "inside.txt").write_text("x")


def deep_json():
    return ('{"format": "morvane.appearance", "preset": ' + "[" * 150000 + "]" * 150000 + "}").encode()


SPECIAL = ["fifo", "folder", "devzero", "loop", b""]
STORE = ["fifo", "folder", "devzero", b"", deep_xml(), cut_binary()]


def kind_name(kind):
    if not isinstance(kind, bytes):
        return kind
    if not kind:
        return "empty"
    return {deep_xml(): "deep-xml", cut_binary(): "cut-binary", deep_json(): "deep-json"}.get(kind, "bytes")


class Run:
    def __init__(self, scratch, program, environment):
        self.root = Path(tempfile.mkdtemp(dir=scratch))
        for name in ["config/morvane", "data", "cache", "runtime", "home", "shortcuts", "themes", "managed"]:
            (self.root / name).mkdir(parents=True, exist_ok=True)
        os.chmod(self.root / "runtime", 0o700)
        with open(self.root / "config" / "morvane" / "standard.plist", "wb") as out:
            plistlib.dump({"appLanguage": ENGLISH}, out, fmt=plistlib.FMT_BINARY)
        self.program_path = program
        self.environment = dict(environment, HOME=str(self.root / "home"),
                                XDG_RUNTIME_DIR=str(self.root / "runtime"),
                                XDG_CONFIG_HOME=str(self.root / "config"), XDG_DATA_HOME=str(self.root / "data"),
                                XDG_CACHE_HOME=str(self.root / "cache"),
                                MORVANE_APP_SUPPORT_DIR=str(self.root / "data"),
                                MORVANE_CACHE_DIR=str(self.root / "cache"),
                                MORVANE_SHORTCUT_PRESETS_DIR=str(self.root / "shortcuts"),
                                MORVANE_APPEARANCE_PRESETS_DIR=str(self.root / "themes"),
                                MORVANE_MANAGED_PLAYLISTS_DIR=str(self.root / "managed"),
                                MORVANE_AUDIO_BACKEND="null", MORVANE_DEBUG_BUS="1", QT_QPA_PLATFORM="xcb",
                                ASAN_OPTIONS="detect_leaks=0:strict_string_checks=0")
        self.program = None
        self.kept = []  # (path, bytes) of hostile regular files that must stay as they were
        self.unanswered = 0
        self.slowest = 0.0
        self.notes = []
        self.last_state = ""
        self.checks = []  # called after the program ended: a problem's text, or None

    def keep(self, path, may_go=False):
        """Something hostile that must still be there after the run, set aside or in place, with
        its bytes when it is a regular file (`may_go`: a cache entry, which may be deleted)."""
        info = os.lstat(path)
        content = None
        if path.is_file() and not path.is_symlink():
            # A large file of zeros is kept by its size (reading it whole would take its size).
            content = path.read_bytes() if info.st_size < (64 << 20) else info.st_size
        self.kept.append((path, info.st_ino, content, may_go))

    def outcome_of_kept(self):
        """What became of each hostile thing: the changed or lost ones, and where each went."""
        changed, places = [], []
        for path, inode, content, may_go in self.kept:
            if may_go:
                # A cache entry that fails its checks is deleted and written again; its inode
                # number may come back for the new one, so identity says nothing here.
                continue
            found = None
            for name in os.listdir(path.parent) if path.parent.is_dir() else []:
                if os.lstat(path.parent / name).st_ino == inode:
                    found = path.parent / name
            name = str(path.relative_to(self.root))
            if found is None:
                places.append(f"{name}: removed")
                if not may_go:
                    changed.append(name + " LOST")
                continue
            places.append(f"{name}: {'in place' if found == path else 'set aside as ' + found.name}")
            if content is not None:
                now = os.lstat(found).st_size if isinstance(content, int) else found.read_bytes()
                if now != content:
                    changed.append(name + " CHANGED")
        return changed, places

    def start(self, *files, extra=None):
        environment = dict(self.environment, **(extra or {}))
        self.log = open(self.root / "program.log", "ab")
        self.program = subprocess.Popen([self.program_path, *map(str, files)], env=environment, cwd=self.root,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        answered = self.wait_for(lambda: self.ask("WindowState", 3) is not None, 60)
        if not answered:
            self.unanswered += 1
            self.notes.append("the window never answered")
        return answered

    def shown(self):
        """The status line and title the window showed last."""
        try:
            state = json.loads(self.last_state)
        except ValueError:
            return "?"
        return f"\"{state.get('status', '')}\" \"{state.get('title', '')}\""

    def ask(self, method, timeout=3):
        started = time.monotonic()
        done = subprocess.run(["dbus-send", "--session", "--print-reply=literal",
                               f"--reply-timeout={int(timeout * 1000)}", *DEBUG,
                               f"com.morvane.Morvane.Debug.{method}"], env=self.environment, capture_output=True,
                              timeout=timeout + 5)
        if done.returncode != 0:
            return None
        self.slowest = max(self.slowest, time.monotonic() - started)
        return done.stdout.decode(errors="replace")

    @staticmethod
    def wait_for(condition, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if condition():
                return True
            time.sleep(0.25)
        return False

    def answers_for(self, seconds):
        """Asks every half second for `seconds`; counts the questions left unanswered."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.program.poll() is not None:
                return
            answer = self.ask("WindowState", 3)
            if answer is None:
                self.unanswered += 1
            else:
                self.last_state = answer
            time.sleep(0.5)

    def press(self, keys):
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.program.pid)],
                                env=self.environment, capture_output=True, text=True).stdout.split()
        if window:
            subprocess.run(["xdotool", "windowactivate", "--sync", window[0]], env=self.environment,
                           capture_output=True, timeout=5)
        subprocess.run(["xdotool", "key", "--clearmodifiers", keys], env=self.environment, capture_output=True,
                       timeout=5)

    def second_launch(self, *files):
        """`morvane FILE` while the window runs: its exit status, or None when it did not end in 15 s."""
        try:
            return subprocess.run([self.program_path, *map(str, files)], env=self.environment, cwd=self.root,
                                  capture_output=True, timeout=15).returncode
        except subprocess.TimeoutExpired:
            return None

    def start_and_press(self, track, keys=None, extra=None):
        """Starts with `track`, presses `keys` (when given) once the window is up, then watches
        the window answer for 8 s."""
        if not self.start(track, extra=extra):
            return
        if keys:
            self.answers_for(2)
            self.press(keys)
        self.answers_for(8)

    def hand_over(self, *files):
        """A second launch with `files`; one that fails or does not end counts as unanswered."""
        status = self.second_launch(*files)
        if status != 0:
            self.notes.append(f"second launch: {status}")
            self.unanswered += 1

    def finish(self):
        running = self.program.poll() is None
        peak, code, seconds = peak_then_terminate(self.program)
        changed, self.places = self.outcome_of_kept()
        changed += [problem for check in self.checks for problem in [check()] if problem]
        self.log.close()
        return running, code, seconds, peak, changed

    def quit_quietly(self):
        if self.program and self.program.poll() is None:
            self.program.send_signal(signal.SIGTERM)
            try:
                self.program.wait(15)
            except subprocess.TimeoutExpired:
                self.program.kill()
                self.program.wait()
        if self.program:
            self.log.close()


# ---- the cases: each prepares its files, starts the program and does what a user does ----

def track_at_launch(kind, suffix=".wav"):
    def case(run):
        track = run.root / ("hostile" + suffix)
        make(track, kind)
        run.keep(track)
        if not run.start(track):
            return
        run.answers_for(5)
    return case


def track_handed_over(kind, suffix=".wav"):
    def case(run):
        write_wav(run.root / "tone.wav")
        if not run.start(run.root / "tone.wav"):
            return
        track = run.root / ("hostile" + suffix)
        make(track, kind)
        run.keep(track)
        run.hand_over(track)
        run.answers_for(5)
    return case


def concat_script(target):
    """A concatenation script that names `target` (a file beside it), named like a track."""
    return f"ffconcat version 1.0\nfile {target}\n".encode()


def track_naming_another(kind, handed_over, suffix=".mp3"):
    """A track whose container names another file beside it, which is hostile."""
    def case(run):
        beside = run.root / ("beside" + suffix)
        make(beside, kind)
        track = run.root / ("names-another" + suffix)
        track.write_bytes(concat_script(beside.name))
        run.keep(track)
        write_wav(run.root / "tone.wav")
        if not run.start(run.root / ("tone.wav" if handed_over else track)):
            return
        if handed_over:
            run.hand_over(track)
        run.answers_for(6)
    return case


def track_naming_itself(handed_over):
    def case(run):
        track = run.root / "itself.mp3"
        track.write_bytes(concat_script(track.name))
        run.keep(track)
        write_wav(run.root / "tone.wav")
        if not run.start(run.root / ("tone.wav" if handed_over else track)):
            return
        if handed_over and run.second_launch(track) != 0:
            run.unanswered += 1
        run.answers_for(6)
    return case


def stored_track(kind):
    """A track of a stored playlist that became hostile since it was saved: the program reads
    the stored tracks again on its own at launch."""
    def case(run):
        track = run.root / "stored.mp3"
        if kind == "names-a-fifo":
            os.mkfifo(run.root / "pipe.wav")
            track.write_bytes(concat_script("pipe.wav"))
        else:
            make(track, kind)
        run.keep(track)
        item = {"path": str(track), "originalPath": str(track), "title": "stored", "duration": 2.0,
                "playable": True, "errorMessage": ""}
        with open(run.root / "data" / "playlists.plist", "wb") as out:
            plistlib.dump([{"id": "KEEP", "name": "Kept", "playbackMode": 0, "items": [item]}], out,
                          fmt=plistlib.FMT_BINARY)
        def still_listed():
            try:
                with open(run.root / "data" / "playlists.plist", "rb") as stored:
                    playlists = plistlib.load(stored)
                kept = [p for p in playlists if p.get("id") == "KEEP"]
                return None if kept and len(kept[0].get("items", [])) == 1 else "the stored track was dropped"
            except Exception as error:
                return f"playlists.plist unreadable ({error})"
        run.checks.append(still_listed)
        if not run.start():
            return
        run.answers_for(6)
    return case


def track_changed_while_playing(change):
    def case(run):
        track = run.root / "long.wav"
        write_wav(track, seconds=60, rate=22050)
        if not run.start(track):
            return
        run.wait_for(lambda: '"presentedAsPlaying":true' in (run.ask("WindowState") or "").replace(" ", ""), 10)
        time.sleep(1)
        if change == "cut":
            os.truncate(track, 1000)
        elif change == "emptied":
            os.truncate(track, 0)
        elif change == "grown":
            with open(track, "ab") as out:
                for _ in range(8):
                    out.write(b"\x11" * (4 << 20))
                    out.flush()
                    time.sleep(0.25)
        elif change == "replaced-by-fifo":
            track.unlink()
            os.mkfifo(track)
        run.answers_for(4)
        # Played again from the start, as a user would after the change.
        run.second_launch(track)
        run.answers_for(4)
    return case


def subtitle_file(extension, kind, handed_over=False):
    """A subtitle file beside the track when it opens ("song.<extension>", found on its own), or
    handed to the window while the track plays ("other.<extension>", bound to the track)."""
    def case(run):
        track = run.root / "song.wav"
        write_wav(track, seconds=20)
        side = run.root / (("other." if handed_over else "song.") + extension)
        if not handed_over:
            make(side, kind)
            run.keep(side)
        if not run.start(track):
            return
        if handed_over:
            run.answers_for(1)
            make(side, kind)
            run.keep(side)
            run.hand_over(side)
        run.answers_for(5 if handed_over else 6)
    return case


def managed_folder(entry):
    def case(run):
        mix = run.root / "managed" / "Mix"
        mix.mkdir(parents=True)
        write_wav(mix / "a.wav")
        if entry == "fifo":
            os.mkfifo(mix / "b.wav")
        elif entry == "loop":
            os.symlink("c.wav", mix / "c.wav")
        elif entry == "folder-loop":
            os.symlink(".", mix / "again")
            os.symlink("..", mix / "up.wav")
        elif entry == "devzero":
            os.symlink("/dev/zero", mix / "zero.wav")
        elif entry == "folder-named-track":
            (mix / "d.wav").mkdir()
        elif entry == "unreadable":
            (mix / "sub").mkdir()
            write_wav(mix / "sub" / "e.wav")
            os.chmod(mix / "sub", 0)
        elif entry == "playlist-link-loop":
            os.symlink("Loop", run.root / "managed" / "Loop")
        elif entry == "playlist-fifo":
            os.mkfifo(run.root / "managed" / "Pipe")
        elif entry == "sparse-zeros":
            make(mix / "zeros.mp3", "sparse")
        elif entry == "track-naming-a-fifo":
            os.mkfifo(mix / "pipe.wav")
            (mix / "names-another.mp3").write_bytes(concat_script("pipe.wav"))
        elif entry == "track-naming-devzero":
            os.symlink("/dev/zero", mix / "zero.mp3")
            (mix / "names-another.mp3").write_bytes(concat_script("zero.mp3"))
        if not run.start(run.root / "tone-missing.wav"):
            return
        run.answers_for(5)
        # A file arriving later makes the folder be read again.
        write_wav(mix / "later.wav")
        run.answers_for(4)
        if entry == "unreadable":
            os.chmod(mix / "sub", 0o755)
    return case


def analysis_cache(kind, keys, file):
    """The result cache a shortcut's analysis reads, hostile; the analysis run on the played track."""
    def case(run):
        track = run.root / "beat.wav"
        write_wav(track, seconds=20, rate=22050)
        store = run.root / "cache" / file
        make(store, kind)
        run.keep(store)
        if not run.start(track):
            return
        run.answers_for(2)
        run.press(keys)
        run.answers_for(8)
    return case


def read_back_cache(folder, kind, keys=None, extra=None):
    """A first launch fills the cache folder; every entry is then made hostile and a second launch
    reads them back (the result caches removed so that the analysis runs again)."""
    def case(run):
        track = run.root / "beat.wav"
        write_wav(track, seconds=20, rate=22050)
        if not run.start(track, extra=extra):
            return
        if keys:
            run.answers_for(2)
            run.press(keys)
        entries = run.root / "cache" / folder
        run.wait_for(lambda: entries.is_dir() and any(p.is_file() for p in entries.iterdir()), 30)
        time.sleep(2)
        run.quit_quietly()
        found = [p for p in entries.iterdir() if p.is_file()] if entries.is_dir() else []
        if not found:
            run.notes.append(f"nothing cached in {folder}")
        for entry in found:
            entry.unlink()
            make(entry, kind)
            run.keep(entry, may_go=True)
        for name in ["BPMAnalysisCache.plist", "KeyAnalysisCache.plist", "LoudnessAnalysisCache.plist"]:
            (run.root / "cache" / name).unlink(missing_ok=True)
        run.start_and_press(track, keys, extra)
    return case


def cache_folder(folder, kind, keys=None, extra=None):
    """A cache folder made only when it is first needed, hostile before that."""
    def case(run):
        track = run.root / "beat.wav"
        write_wav(track, seconds=20, rate=22050)
        place = run.root / folder
        make(place, kind)
        run.keep(place)
        run.start_and_press(track, keys, extra)
    return case


def read_by_settings(place, kind):
    """A hostile file at `place` (under the run's folder) that the settings window reads when it
    opens: a preset in the appearance or shortcut presets folder, or mimeapps.list."""
    def case(run):
        target = run.root / place
        make(target, kind)
        run.keep(target)
        write_wav(run.root / "tone.wav")
        if not run.start(run.root / "tone.wav"):
            return
        run.answers_for(2)
        run.press("ctrl+comma")
        run.answers_for(5)
    return case


def cases():
    table = []
    for kind in SPECIAL + ["sparse"]:
        table.append((f"track at launch {kind_name(kind)}", track_at_launch(kind)))
    table.append(("track at launch devzero .mp3", track_at_launch("devzero", ".mp3")))
    table.append(("track at launch sparse .mp3", track_at_launch("sparse", ".mp3")))
    # Without a known extension the file's content decides whether it is audio.
    for suffix in ["", ".xyz", ".mid", ".mp4"]:
        for kind in ["fifo", "devzero", "sparse"]:
            table.append((f"track at launch {kind} '{suffix}'", track_at_launch(kind, suffix)))
            table.append((f"track handed over {kind} '{suffix}'", track_handed_over(kind, suffix)))
    for kind in SPECIAL:
        table.append((f"track handed over {kind_name(kind)}", track_handed_over(kind)))
    table.append(("track handed over sparse .flac", track_handed_over("sparse", ".flac")))
    for kind in ["fifo", "devzero", "folder", "self"]:
        for handed_over in [False, True]:
            target = kind if kind != "self" else None
            table.append((f"track naming a {kind} beside it{' handed over' if handed_over else ''}",
                          track_naming_another(kind, handed_over) if target else track_naming_itself(handed_over)))
    for kind in ["fifo", "folder", "devzero", "loop", "names-a-fifo"]:
        table.append((f"stored track {kind}", stored_track(kind)))
    for change in ["cut", "emptied", "grown", "replaced-by-fifo"]:
        table.append((f"track {change} while playing", track_changed_while_playing(change)))
    for extension in ["srt", "lrc", "ass"]:
        for kind in SPECIAL + ["sparse"]:
            table.append((f"sidecar .{extension} {kind_name(kind)}", subtitle_file(extension, kind)))
    for kind in ["fifo", "devzero", "sparse"]:
        table.append((f"subtitle handed over .srt {kind_name(kind)}", subtitle_file("srt", kind, handed_over=True)))
    for entry in ["fifo", "loop", "folder-loop", "devzero", "folder-named-track", "unreadable",
                  "playlist-link-loop", "playlist-fifo", "sparse-zeros", "track-naming-a-fifo",
                  "track-naming-devzero"]:
        table.append((f"managed folder {entry}", managed_folder(entry)))
    for kind in STORE:
        table.append((f"loudness cache {kind_name(kind)}",
                      analysis_cache(kind, "ctrl+shift+u", "LoudnessAnalysisCache.plist")))
    for kind in ["fifo", "folder", "devzero", b"", b"\x00" * 100]:
        table.append((f"waveform cache entries {kind_name(kind)}", read_back_cache("WaveformCache", kind)))
        table.append((f"decoded-audio cache entries {kind_name(kind)}",
                      read_back_cache("Beatwright/decoded", kind, "ctrl+shift+b",
                                      {"BEATWRIGHT_ENABLE_DECODE_CACHE": "1"})))
    for kind in ["fifo", "devzero", b"", "loop"]:
        table.append((f"waveform cache folder {kind_name(kind)}", cache_folder("cache/WaveformCache", kind)))
        table.append((f"old waveform cache folder {kind_name(kind)}", cache_folder("data/WaveformCache", kind)))
        table.append((f"decoded-audio cache folder {kind_name(kind)}",
                      cache_folder("cache/Beatwright/decoded", kind, "ctrl+shift+b",
                                   {"BEATWRIGHT_ENABLE_DECODE_CACHE": "1"})))
    for kind in ["fifo", "folder", "devzero", b"", deep_json()]:
        table.append((f"appearance preset {kind_name(kind)}", read_by_settings("themes/x.morvanetheme", kind)))
        table.append((f"shortcut preset {kind_name(kind)}", read_by_settings("shortcuts/x.morvanekeys", kind)))
    for kind in ["fifo", "folder", "devzero", b"", b"[Default Applications]\n" + b"x" * (64 << 20)]:
        table.append((f"mimeapps.list {kind_name(kind)}", read_by_settings("config/mimeapps.list", kind)))
    return table


def inside(program, only):
    environment = dict(os.environ)
    openbox = subprocess.Popen(["openbox"], env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    Run.wait_for(lambda: "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                       capture_output=True, text=True).stdout, 10)
    scratch = tempfile.mkdtemp(prefix="morvane-hostile-files-")
    failed = 0
    try:
        for name, case in cases():
            if only and not any(part in name for part in only):
                continue
            run = Run(scratch, program, environment)
            try:
                case(run)
                if run.program is None:
                    raise RuntimeError("not started")
                running, code, seconds, peak, changed = run.finish()
            except Exception as error:  # a harness failure is a run not ok
                run.quit_quietly()
                print(f"BAD {name:42} harness: {error!r}\n    kept {run.root}", flush=True)
                failed += 1
                continue
            ok = running and code == 0 and seconds < 3 and not changed and run.unanswered == 0
            print(f"{'ok ' if ok else 'BAD'} {name:42} running={running} exit={code} "
                  f"SIGTERM-to-exit={seconds:.2f}s unanswered={run.unanswered} slowest-answer={run.slowest:.2f}s "
                  f"peak={peak}MB shown={run.shown()}{' ' + ', '.join(changed) if changed else ''}"
                  f"{' ' + '; '.join(run.notes) if run.notes else ''}"
                  f"{' [' + '; '.join(run.places) + ']' if run.places else ''}", flush=True)
            failed += 0 if ok else 1
            if ok:
                subprocess.run(["chmod", "-R", "u+rwx", str(run.root)], capture_output=True)
                shutil.rmtree(run.root, ignore_errors=True)
            else:
                print(f"    kept {run.root}", flush=True)
    finally:
        openbox.terminate()
        openbox.wait()
        # The scratch folder goes unless a run that was not ok left its folder there.
        try:
            os.rmdir(scratch)
        except OSError:
            pass
    print(f"{failed} runs not ok")
    return 1 if failed else 0


def main():
    arguments = sys.argv[1:]
    only = []
    while "--only" in arguments:
        at = arguments.index("--only")
        only.append(arguments[at + 1])
        del arguments[at:at + 2]
    program = arguments[0] if arguments else str(ROOT / "build" / "rel" / "morvane")
    if os.environ.get("MORVANE_HOSTILE_FILES_INSIDE") == "1":
        return inside(str(Path(program).resolve()), only)
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        print("missing: " + ", ".join(missing))
        return 77
    environment = dict(os.environ, MORVANE_HOSTILE_FILES_INSIDE="1")
    return subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", "dbus-run-session", "--",
                           sys.executable, __file__, program, *sum((["--only", o] for o in only), [])],
                          env=environment).returncode


if __name__ == "__main__":
    sys.exit(main())
