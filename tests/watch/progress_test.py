#!/usr/bin/env python3
"""The progress line: on a terminal a long run shows one line that moves
(virtual time, target, speed) and is cleared at the end; with standard error
not a terminal nothing is printed there.

    progress_test.py PROGRAM WORK_DIR
"""
import os
import pty
import subprocess
import sys


def main():
    program, work = sys.argv[1], sys.argv[2]
    # Several wall seconds: every poll made, the run goes at about real time.
    cmd = [program, "--seconds", "4", "--exact-polling", "--out", work]
    quiet = subprocess.run(cmd, capture_output=True, text=True)
    failures = []
    if quiet.returncode != 0:
        sys.exit(f"run failed: {quiet.stderr}")
    if quiet.stderr:
        failures.append(f"stderr not a terminal, yet printed: {quiet.stderr!r}")
    master, slave = pty.openpty()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    seen = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    proc.wait()
    text = seen.decode(errors="replace")
    lines = [l for l in text.split("\r") if "s virtual" in l]
    if not lines:
        failures.append(f"no progress line on the terminal: {text!r}")
    elif "target 4.0 s" not in lines[-1] or "real time" not in lines[-1]:
        failures.append(f"progress line without target or speed: {lines[-1]!r}")
    if "\n" in text:
        failures.append("the progress line is not kept on one line")
    if not text.endswith("\r\x1b[K"):
        failures.append(f"the line is not cleared at the end: {text[-40:]!r}")
    for f in failures:
        print("FAIL:", f)
    print(f"{len(lines)} progress updates seen")
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
