#!/usr/bin/env python3
"""The gallery page in a real browser (headless Chromium, no network): it
loads with no console message, every picture and recording decodes, and a
screenshot of the page shows each program's section, checked by pixels.

    gallery_test.py SOURCE_DIR BUILD_DIR WORK_DIR
"""
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys

from PIL import Image, ImageChops

WIDTH = 1700


def chromium(work, url, *extra):
    """Runs headless Chromium on a fresh profile; returns (stdout, stderr)."""
    profile = work / f"profile-{len(list(work.glob('profile-*')))}"
    # The page's clock is Chromium's virtual time, which stands still while
    # anything loads: the page's check finishes however slow the machine is
    # (a wall-clock time-out cut it short on a loaded one).
    cmd = ["chromium", "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync",
           f"--user-data-dir={profile}", "--force-device-scale-factor=1", "--force-color-profile=srgb",
           "--hide-scrollbars", "--enable-logging=stderr", "--v=0", "--virtual-time-budget=5000", *extra, url]
    if os.geteuid() == 0:
        cmd.insert(2, "--no-sandbox")  # Chromium refuses to run as root with its sandbox
    r = subprocess.run(cmd, capture_output=True, text=True, timeout=120)
    shutil.rmtree(profile, ignore_errors=True)
    if r.returncode != 0:
        sys.exit(f"chromium failed ({r.returncode}): {r.stderr[-2000:]}")
    return r.stdout, r.stderr


def main():
    source, build, work = (pathlib.Path(a) for a in sys.argv[1:4])
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    r = subprocess.run([sys.executable, str(source / "scripts" / "gallery.py"), str(build), str(work / "out")],
                       capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(f"gallery.py failed: {r.stdout}{r.stderr}")
    gallery = work / "out" / "gallery"
    url = (gallery / "index.html").resolve().as_uri()
    programs = (build / "programs.txt").read_text().split()
    failures = []

    dom, log = chromium(work, url, f"--window-size={WIDTH},1000", "--dump-dom")
    console = [l for l in log.splitlines() if ":CONSOLE" in l]
    if console:
        failures.append(f"console messages: {console}")
    body = re.search(r"<body([^>]*)>", dom).group(1)
    attr = lambda name: re.search(f'data-{name}="([^"]*)"', body)
    if not attr("decoded"):
        sys.exit(f"the page's check did not finish: {body}")
    decoded, total = (int(n) for n in attr("decoded").group(1).split("/"))
    expected = sum(len(list((gallery / p).glob("*.png")) + list((gallery / p).glob("*.webp"))) for p in programs)
    if decoded != total or total != expected:
        failures.append(f"{decoded} of {total} pictures decoded, {expected} expected")
    boxes = json.loads(attr("boxes").group(1).replace("&quot;", '"'))
    height = int(attr("height").group(1))

    shot = work / "gallery.png"
    chromium(work, url, f"--window-size={WIDTH},{height}", f"--screenshot={shot}")
    page = Image.open(shot).convert("RGB")
    for prog in programs:
        # Each section shows its storyboard (the LED picture for a program
        # without a glass) pixel for pixel where the page put it.
        name = "storyboard.png" if (gallery / prog / "storyboard.png").exists() else "led.png"
        src = f"{prog}/{name}"
        if src not in boxes:
            failures.append(f"{prog}: no {name} on the page")
            continue
        x, y, w, h = (round(v) for v in boxes[src])
        want = Image.open(gallery / src).convert("RGB")
        got = page.crop((x, y, x + w, y + h))
        if (w, h) != want.size:
            failures.append(f"{prog}: {name} shown at {w}x{h}, is {want.size}")
        elif ImageChops.difference(got, want).getbbox() is not None:
            failures.append(f"{prog}: the screenshot at {x},{y} does not show {name}")
        # The recording plays: where it sits, the screenshot shows one of its frames.
        if (gallery / prog / "recording.webp").exists():
            rx, ry, rw, rh = (round(v) for v in boxes[f"{prog}/recording.webp"])
            shown = page.crop((rx, ry, rx + rw, ry + rh)).tobytes()
            anim = Image.open(gallery / prog / "recording.webp")
            frames = []
            for i in range(anim.n_frames):
                anim.seek(i)
                frames.append(anim.convert("RGB").tobytes())
            if shown not in frames:
                failures.append(f"{prog}: the screenshot shows no frame of the recording")
        print(f"{prog}: section at y={y}: {'ok' if not any(f.startswith(prog) for f in failures) else 'FAIL'}")
    for f in failures:
        print("FAIL:", f)
    print(f"screenshot: {shot} ({page.width}x{page.height})")
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
