"""Quit as the desktop asks (MPRIS Quit): the program ends with status 0. A Quit sent as soon as
the bus name appears, before the window's launch work is done, is carried out too, never
answered and ignored."""

import subprocess
import time

NAME = "quit"

MPRIS_NAME = "org.mpris.MediaPlayer2.morvane"


def run(h):
    code = h.quit_program(30)
    h.check(code == 0, f"the program ends after Quit (status {code})")

    h.program = subprocess.Popen([str(h.binary)], env=h.environment, cwd=h.fixtures, stdout=h.program_log,
                                 stderr=subprocess.STDOUT)
    started = time.monotonic()
    named = h.wait_until(lambda: h.mpris_property("Identity", "org.mpris.MediaPlayer2") == "Morvane", 60, 0.02)
    h.require(bool(named), "the program takes its bus name")
    appeared = time.monotonic() - started
    reply = h.mpris_call("Quit")
    h.check(not reply.startswith("error"), f"Quit sent {appeared:.2f} s after the launch is answered ({reply})")
    try:
        code = h.program.wait(30)
    except subprocess.TimeoutExpired:
        code = None
    h.check(code == 0, f"the program ends after an early Quit (status {code})")
    if code is None:
        h.program.kill()
        h.program.wait()
