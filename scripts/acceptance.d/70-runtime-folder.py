"""A runtime folder left open (mode 0755) by another program: the program makes it private again
and a second launch still hands its files over; never two windows on one data folder. Without a
usable folder a second launch is refused with a message a user sees."""

import os
import subprocess
import stat
import time
from pathlib import Path

NAME = "runtime-folder"


def morvane_processes(h):
    count = 0
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                if os.readlink(entry / "exe") == str(h.binary):
                    count += 1
            except OSError:
                pass
    return count


def run(h):
    folder = Path(h.environment["XDG_RUNTIME_DIR"]) / "morvane"
    folder.mkdir(exist_ok=True)
    folder.chmod(0o755)
    h.start_program()
    mode = stat.S_IMODE(folder.stat().st_mode)
    h.check(mode == 0o700, f"the program made its runtime folder private (mode {mode:o})")
    code, seconds, output = h.launch(h.fixtures / "short.wav")
    h.check(code == 0, f"a second launch hands its file over and ends (status {code}, {seconds:.2f} s)")
    time.sleep(0.5)
    h.check(morvane_processes(h) == 1, f"one program runs ({morvane_processes(h)})")

    # No usable runtime folder (a link in its place): the socket cannot be used, the data
    # folder's lock still refuses a second window, in a message box.
    aside = folder.with_name("morvane-aside")
    folder.rename(aside)
    folder.symlink_to(aside)
    try:
        started = time.monotonic()

        second = subprocess.Popen([str(h.binary), str(h.fixtures / "mono.wav")], env=h.environment,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        boxes = h.wait_until(lambda: h.x_windows_named("Morvane") if len(h.x_windows_named("Morvane")) >= 2 else None,
                             20)
        h.check(second.poll() is None and bool(boxes), "the refused launch shows a message")
        refusal = h.wait_until(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                                       str(second.pid)], env=h.environment, capture_output=True,
                                                      text=True).stdout.split(), 10)
        for window in refusal or []:
            h.key(window, "Return")
        try:
            code = second.wait(10)
        except subprocess.TimeoutExpired:
            second.kill()
            code = None
        said = second.stdout.read().decode(errors="replace").strip()
        h.check(code == 1, f"the refused launch ends with status 1 after the message ({time.monotonic() - started:.1f} s): {said}")
        h.check(morvane_processes(h) == 1, "still one program")
    finally:
        folder.unlink()
        aside.rename(folder)
    code = h.quit_program(30)
    h.check(code == 0, f"the program ends after Quit (status {code})")
