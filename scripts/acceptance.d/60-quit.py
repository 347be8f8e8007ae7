"""Quit as the desktop asks (MPRIS Quit): the program ends with status 0."""

NAME = "quit"


def run(h):
    code = h.quit_program(30)
    h.check(code == 0, f"the program ends after Quit (status {code})")
