"""What the two hostile-file sweeps (bench/hostile-stores.py, bench/hostile-files.py) share: the
hostile contents and special files they put in a file's place, and the end of a run."""
import os
import plistlib
import signal
import subprocess
import time


def deep_xml():
    """An XML property list nested 200,000 deep."""
    return ('<?xml version="1.0"?><plist version="1.0">' + "<array>" * 200000 + "</array>" * 200000
            + "</plist>").encode()


def cut_binary():
    """A binary property list cut in half."""
    whole = plistlib.dumps({"id": "x", "entries": ["a", "b", "c"] * 50}, fmt=plistlib.FMT_BINARY)
    return whole[: len(whole) // 2]


def make_special(path, kind):
    """A special file at `path`: "fifo", "folder" (empty), "devzero" (a link to /dev/zero) or
    "loop" (a link to itself)."""
    if kind == "fifo":
        os.mkfifo(path)
    elif kind == "folder":
        path.mkdir()
    elif kind == "devzero":
        os.symlink("/dev/zero", path)
    elif kind == "loop":
        os.symlink(path.name, path)
    else:
        raise ValueError(kind)


def peak_then_terminate(program, patience=10):
    """The program's resident high-water mark (MB), then SIGTERM and the wait for its end:
    (peak, exit status or "killed", seconds from the signal to the end)."""
    peak = 0
    try:
        with open(f"/proc/{program.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    peak = int(line.split()[1]) // 1024
    except OSError:
        pass
    asked = time.monotonic()
    program.send_signal(signal.SIGTERM)
    try:
        code = program.wait(patience)
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()
        code = "killed"
    return peak, code, time.monotonic() - asked
