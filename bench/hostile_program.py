"""What the hostile-file sweeps ask of a running program at the end of a run."""
import signal
import subprocess
import time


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
