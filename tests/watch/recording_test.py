#!/usr/bin/env python3
"""A pass's recording, decoded by an independent WebP reader: one frame per
screen, each lasting until the next screen's time (the last until the end of
the run), each equal to its screen at the glass's readable scale.

    recording_test.py PROGRAM WORK_DIR
"""
import pathlib
import re
import shutil
import subprocess
import sys

from PIL import Image


def main():
    program, work = sys.argv[1], pathlib.Path(sys.argv[2])
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    rec = work / "pass.webp"
    r = subprocess.run([program, "--out", str(work / "out"), "--record", str(rec)], capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(f"run failed: {r.stdout}{r.stderr}")
    end_ms = float(re.search(r"([\d.]+) s virtual", r.stdout).group(1)) * 1000
    screens = []
    for p in sorted((work / "out" / "screens").glob("*ms.png")):
        m = re.fullmatch(r"\d+-(\d+)ms\.png", p.name)
        if m:
            scaled = sorted(p.parent.glob(p.stem + "@*x.png"))
            screens.append((int(m.group(1)), scaled[0] if scaled else p))
    anim = Image.open(rec)
    frames = []
    for i in range(anim.n_frames):
        anim.seek(i)
        anim.load()
        frames.append((anim.info["duration"], anim.convert("RGB").tobytes(), anim.size))
    failures = []
    if len(frames) != len(screens):
        failures.append(f"{len(frames)} frames for {len(screens)} screens")
    for i, ((duration, pixels, size), (ms, path)) in enumerate(zip(frames, screens)):
        want_duration = screens[i + 1][0] - ms if i + 1 < len(screens) else end_ms - ms
        if abs(duration - want_duration) > (1 if i + 1 == len(screens) else 0):
            failures.append(f"frame {i}: {duration} ms, screen {path.name} held {want_duration} ms")
        want = Image.open(path).convert("RGB")
        if size != want.size or pixels != want.tobytes():
            failures.append(f"frame {i} differs from {path.name}")
    for f in failures:
        print("FAIL:", f)
    print(f"{len(frames)} frames, {sum(d for d, _, _ in frames)} ms; {len(screens)} screens up to {end_ms:.0f} ms")
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
