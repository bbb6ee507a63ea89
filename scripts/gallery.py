#!/usr/bin/env python3
"""The gallery: one static page with every program's show.

    scripts/gallery.py BUILD_DIR OUT_DIR

Runs every program for one pass (its recording, the frame trace of its
first 2 s and a VCD of the link's pins over 1 ms from where the link first
gets busy beside
the usual outputs in OUT_DIR/<program>/), then
writes OUT_DIR/gallery/index.html with a copy of everything it shows, so
that the folder can be opened or moved without the rest of the tree and
viewed with no network.
"""
import html
import pathlib
import shutil
import subprocess
import sys

TRACE_WINDOW = "0:2000"  # ms: the start of the show; whole traces run to tens of MB
VCD_SPAN_MS = 1.0        # of the link's pins, from where it first gets busy
CSS = """
body { background: #1e1e22; color: #ddd; font: 15px/1.4 sans-serif; margin: 0 24px 40px; }
h1 { font-size: 22px; margin: 20px 0 4px; }
nav a { color: #9cf; margin-right: 14px; }
section.program { border-top: 8px solid #3a7bd5; margin-top: 28px; padding-top: 8px; }
section.program h2 { font-size: 19px; margin: 4px 0 10px; }
.row { display: flex; flex-wrap: wrap; gap: 24px; align-items: flex-start; }
figure { margin: 0; }
figcaption { color: #999; font-size: 13px; margin-top: 4px; }
img { display: block; max-width: none; image-rendering: pixelated; }
pre { background: #121214; padding: 8px 10px; font-size: 12px; overflow-x: auto; max-width: 1500px; }
a { color: #9cf; }
.broken { outline: 4px solid #f33; }
#status { color: #999; font-size: 13px; }
"""
# Marks pictures that do not decode, says how many did, and notes where each
# program's pictures lie on the page (for checking a screenshot of it).
SCRIPT = """
window.addEventListener('load', async () => {
  const pictures = Array.from(document.images);
  let decoded = 0;
  for (const img of pictures) {
    try {
      const bitmap = await createImageBitmap(img);
      if (bitmap.width === img.naturalWidth && bitmap.width > 0) { decoded++; continue; }
    } catch (e) {}
    img.classList.add('broken');
  }
  document.getElementById('status').textContent = decoded + ' of ' + pictures.length + ' pictures decoded';
  const boxes = {};
  for (const img of pictures) {
    const r = img.getBoundingClientRect();
    boxes[img.getAttribute('src')] = [r.left + window.scrollX, r.top + window.scrollY, r.width, r.height];
  }
  document.body.dataset.boxes = JSON.stringify(boxes);
  document.body.dataset.height = String(document.documentElement.scrollHeight);
  document.body.dataset.decoded = decoded + '/' + pictures.length;
});
"""


def run_program(build, out, prog):
    d = out / prog
    d.mkdir(parents=True, exist_ok=True)
    for f in ("trace.txt", "waves.vcd", "recording.webp"):
        (d / f).unlink(missing_ok=True)
    cmd = [str(build / prog), "--out", str(d), "--record", str(d / "recording.webp"),
           "--trace", str(d / "trace.txt"), "--trace-window", TRACE_WINDOW]
    r = subprocess.run(cmd, capture_output=True, text=True)
    (d / "summary.txt").write_text(r.stdout + r.stderr)
    if r.returncode != 0:
        sys.exit(f"{prog} failed ({r.returncode}):\n{r.stdout}{r.stderr}")
    trace = d / "trace.txt"
    if not trace.exists() or trace.stat().st_size == 0:
        trace.unlink(missing_ok=True)  # no display link: nothing to trace or to draw
        return
    # Where the link first gets busy: 16 bytes within half a millisecond.
    byte_times = []
    for line in trace.read_text().splitlines():
        f = line.split()
        byte_times += [int(f[0])] * (len(f) - 3)
    busy = next((t for i, t in enumerate(byte_times[:-15]) if byte_times[i + 15] - t < 500_000), byte_times[0])
    first_ms = busy / 1e6
    window = f"{max(0.0, first_ms - 0.01):.6f}:{first_ms + VCD_SPAN_MS:.6f}"
    scratch = d / "vcd-run"
    # The run stops a millisecond after the window: the dump is the same.
    seconds = f"{(first_ms + VCD_SPAN_MS + 1) / 1000:.6f}"
    r = subprocess.run([str(build / prog), "--out", str(scratch), "--vcd", str(d / "waves.vcd"), "--vcd-window", window,
                        "--seconds", seconds], capture_output=True, text=True)
    shutil.rmtree(scratch, ignore_errors=True)
    if r.returncode != 0:
        sys.exit(f"{prog} (VCD run) failed ({r.returncode}):\n{r.stdout}{r.stderr}")


def section(gallery, out, prog):
    src, dst = out / prog, gallery / prog
    dst.mkdir(parents=True, exist_ok=True)
    parts = []
    figures = [("recording.webp", "recording of one pass (each screen for the virtual time it was shown)", "recording"),
               ("storyboard.png", "storyboard: every screen with the virtual time the link went quiet", "storyboard"),
               ("led.png", "status LED (PA1) over the run", "led")]
    for name, caption, cls in figures:
        if (src / name).exists():
            shutil.copy2(src / name, dst / name)
            parts.append(f'<figure class="{cls}"><img src="{prog}/{name}" alt="{prog} {cls}">'
                         f"<figcaption>{html.escape(caption)}</figcaption></figure>")
    links = []
    for name, label in (("trace.txt", f"frame trace, {TRACE_WINDOW} ms"),
                        ("waves.vcd", f"VCD of the link's pins, {VCD_SPAN_MS:g} ms where it first gets busy"),
                        ("console.txt", "console output"), ("led.csv", "LED changes (CSV)")):
        if (src / name).exists():
            shutil.copy2(src / name, dst / name)
            links.append(f'<a href="{prog}/{name}">{html.escape(label)}</a>')
    summary = (src / "summary.txt").read_text()
    shutil.copy2(src / "summary.txt", dst / "summary.txt")
    return (f'<section class="program" id="{prog}"><h2>{prog}</h2>'
            f'<div class="row">{"".join(parts)}</div>'
            f'<p>{" · ".join(links)}</p><pre>{html.escape(summary)}</pre></section>')


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    build, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    gallery = out / "gallery"
    # Every path is looked at before the shows run, which takes a while.
    for path, what in ((out, "OUT_DIR"), (gallery, "the gallery folder")):
        if path.exists() and not path.is_dir():
            sys.exit(f"gallery: {what} {path} exists and is not a folder")
    if not (build / "programs.txt").is_file():
        sys.exit(f"gallery: {build} holds no programs.txt: not a host build folder")
    programs = [p for p in (build / "programs.txt").read_text().split() if p]
    for prog in programs:
        print(f"== {prog}", flush=True)
        run_program(build, out, prog)
    shutil.rmtree(gallery, ignore_errors=True)
    gallery.mkdir(parents=True)
    nav = " ".join(f'<a href="#{p}">{p}</a>' for p in programs)
    body = "".join(section(gallery, out, p) for p in programs)
    page = (f'<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8">'
            f"<title>The shows on the virtual board</title><style>{CSS}</style></head>"
            f"<body><h1>The shows on the virtual board</h1><nav>{nav}</nav><p id=\"status\"></p>{body}"
            f"<script>{SCRIPT}</script></body></html>\n")
    (gallery / "index.html").write_text(page)
    print(f"gallery: {gallery / 'index.html'}")


if __name__ == "__main__":
    main()
