#!/usr/bin/env python3
"""The live window under a virtual X display: what it shows of the glass at
a known virtual time equals the runner's screen of that time at the
window's scale, and a run with the window writes what a run without it
writes.

    window_test.py WORK_DIR PROGRAM SCALE [PROGRAM SCALE ...]
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from PIL import Image


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        display = f.readline().strip()
    if not display:
        xvfb.kill()
        sys.exit("Xvfb did not start")
    return xvfb, ":" + display


def run(cmd, env=None):
    r = subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=300)
    if r.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed ({r.returncode}): {r.stdout}{r.stderr}")
    return r.stdout


def screens(out):
    """(ms, path) of the 1:1 screens of a run, in order."""
    found = []
    for p in sorted((out / "screens").glob("*ms.png")):
        m = re.fullmatch(r"\d+-(\d+)ms\.png", p.name)
        if m:
            found.append((int(m.group(1)), p))
    return found


def same_outputs(a, b):
    """Names of the files that differ between two output folders."""
    names = {p.relative_to(a) for p in a.rglob("*") if p.is_file()} | {p.relative_to(b) for p in b.rglob("*") if p.is_file()}
    return [str(n) for n in sorted(names) if not n.name.startswith("window-")
            and (not (a / n).exists() or not (b / n).exists() or (a / n).read_bytes() != (b / n).read_bytes())]


# The start of a pass has screens enough to pick one from; both runs stop
# there, so that their outputs compare.
SECONDS = "2"


def check(program, scale, work, env):
    name = pathlib.Path(program).name
    plain, watched = work / f"{name}-plain", work / f"{name}-window"
    run([program, "--seconds", SECONDS, "--out", str(plain)])
    shots = screens(plain)
    # A screen with something on it, shot 25 ms before its capture: the
    # glass has been still for 50 ms then.
    pick = next(((ms, p) for i, (ms, p) in enumerate(shots)
                 if i > 0 and ms - 25 > shots[i - 1][0] and len(Image.open(p).convert("RGB").getcolors(1 << 16)) > 1),
                None)
    if pick is None:
        return [f"{name}: no screen with content to compare"]
    ms, screen = pick
    at = ms - 25
    summary = run([program, "--seconds", SECONDS, "--out", str(watched), "--window", "--speed", "0",
                   "--window-save-at", str(at)], env)
    saved = watched / f"window-{at}ms.png"
    failures = []
    if not saved.exists():
        return [f"{name}: the window saved nothing ({summary})"]
    want = Image.open(screen).convert("RGB")
    want = want.resize((want.width * scale, want.height * scale), Image.NEAREST)
    got = Image.open(saved).convert("RGB")
    if got.size != want.size or got.tobytes() != want.tobytes():
        failures.append(f"{name}: window at {at} ms ({got.size}) differs from {screen.name} at {scale}x ({want.size})")
    differing = same_outputs(plain, watched)
    if differing:
        failures.append(f"{name}: the window changed what the run wrote: {differing}")
    print(f"{name}: window at {at} ms vs {screen.name} at {scale}x: {'equal' if not failures else 'DIFFERENT'}")
    return failures


def main():
    work = pathlib.Path(sys.argv[1])
    pairs = list(zip(sys.argv[2::2], sys.argv[3::2]))
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    xvfb, display = start_xvfb()
    try:
        # The X11 and D-Bus libraries SDL loads keep allocations until exit
        # (some in modules unloaded by then, out of reach of suppressions):
        # in a sanitized build only memory errors count for the window's run.
        asan = ":".join(o for o in (os.environ.get("ASAN_OPTIONS"), "detect_leaks=0") if o)
        env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11", ASAN_OPTIONS=asan)
        failures = [f for program, scale in pairs for f in check(program, int(scale), work, env)]
    finally:
        xvfb.terminate()
        xvfb.wait()
    for f in failures:
        print("FAIL:", f)
    print(f"{len(pairs) - len({f.split(':')[0] for f in failures})} passed, {len({f.split(':')[0] for f in failures})} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
