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
import json
import pathlib
import re
import shutil
import subprocess
import sys

TRACE_WINDOW = "0:2000"  # ms: the start of the show; whole traces run to tens of MB
VCD_SPAN_MS = 1.0        # of the link's pins, from where it first gets busy
CSS = """
* { box-sizing: border-box; }
body { background: #1e1e22; color: #ddd; font: 15px/1.45 sans-serif; margin: 0 auto; padding: 0 24px 40px;
       max-width: 1280px; }
h1 { font-size: 22px; margin: 20px 0 4px; }
nav a { color: #9cf; margin-right: 14px; }
section.program { border-top: 6px solid #3a7bd5; margin-top: 28px; padding-top: 8px; }
section.program h2 { font-size: 19px; margin: 4px 0 10px; }
.row { display: flex; flex-wrap: wrap; gap: 24px; align-items: flex-start; }
figure { margin: 0; min-width: 0; }
figure.storyboard { flex: 1 1 360px; }
figure.led { margin-top: 16px; }
figcaption { color: #999; font-size: 13px; margin-top: 4px; }
img { display: block; max-width: 100%; height: auto; }
img.glass { image-rendering: pixelated; }
a.thumb { display: block; cursor: zoom-in; }
.controls { display: flex; gap: 6px; align-items: center; margin-top: 6px; }
.controls button { background: #2d2d33; color: #ddd; border: 1px solid #555; border-radius: 4px; padding: 3px 10px;
                   font: inherit; cursor: pointer; }
.controls .at { color: #999; font-size: 13px; margin-left: 6px; font-variant-numeric: tabular-nums; }
pre { background: #121214; padding: 8px 10px; font-size: 12px; white-space: pre-wrap; overflow-wrap: anywhere; }
a { color: #9cf; }
#viewer { position: fixed; inset: 0; background: rgba(10, 10, 12, 0.94); overflow: auto; z-index: 10; cursor: zoom-out; }
#viewer[hidden] { display: none; }
#viewer img { max-width: none; margin: 24px auto; image-rendering: pixelated; }
#viewer p { text-align: center; color: #999; margin: 12px 0 0; }
"""
# The recording player (the screens of a pass, each for the virtual time it
# was shown: play/pause, a frame back and forward) and the full-size view of
# a thumbnail.
SCRIPT = """
for (const player of document.querySelectorAll('figure.player')) {
  const frames = JSON.parse(player.dataset.frames);
  const img = player.querySelector('img');
  const at = player.querySelector('.at');
  const play = player.querySelector('button.play');
  let i = 0, timer = null;
  const show = n => {
    i = (n + frames.length) % frames.length;
    img.src = frames[i].src;
    at.textContent = 'screen ' + (i + 1) + ' of ' + frames.length + ' \u00b7 ' + frames[i].t + ' ms';
  };
  const stop = () => { clearTimeout(timer); timer = null; play.textContent = '\u25b6 play'; };
  const run = () => { timer = setTimeout(() => { show(i + 1); run(); }, frames[i].d); };
  play.addEventListener('click', () => {
    if (timer) { stop(); return; }
    play.textContent = '\u275a\u275a pause';
    run();
  });
  for (const b of player.querySelectorAll('button[data-step]'))
    b.addEventListener('click', () => { stop(); show(i + Number(b.dataset.step)); });
  show(0);
}
const viewer = document.getElementById('viewer');
const full = viewer.querySelector('img');
for (const a of document.querySelectorAll('a.thumb'))
  a.addEventListener('click', e => {
    e.preventDefault();
    full.src = a.getAttribute('href');
    full.alt = a.querySelector('img').alt;
    viewer.hidden = false;
    viewer.scrollTo(0, 0);
  });
viewer.addEventListener('click', () => { viewer.hidden = true; });
document.addEventListener('keydown', e => { if (e.key === 'Escape') viewer.hidden = true; });
"""


def run_program(build, out, prog):
    d = out / prog
    d.mkdir(parents=True, exist_ok=True)
    for f in ("trace.txt", "waves.vcd", "recording.webp"):
        (d / f).unlink(missing_ok=True)
    # Run inside the program's folder, so that its summary names its files
    # as the page's folder holds them.
    exe = str((build / prog).resolve())
    cmd = [exe, "--out", ".", "--record", "recording.webp", "--trace", "trace.txt", "--trace-window", TRACE_WINDOW]
    r = subprocess.run(cmd, capture_output=True, text=True, cwd=d)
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
    r = subprocess.run([exe, "--out", str(scratch), "--vcd", str(d / "waves.vcd"), "--vcd-window", window,
                        "--seconds", seconds], capture_output=True, text=True)
    shutil.rmtree(scratch, ignore_errors=True)
    if r.returncode != 0:
        sys.exit(f"{prog} (VCD run) failed ({r.returncode}):\n{r.stdout}{r.stderr}")


def frames_of(src, prog):
    """The screens of the pass at their readable scale, with their times."""
    frames = []
    for p in sorted((src / "screens").glob("*ms.png")):
        m = re.fullmatch(r"(\d+)-(\d+)ms\.png", p.name)
        if not m:
            continue
        scaled = sorted((src / "screens").glob(f"{p.stem}@*x.png"))
        frames.append((int(m.group(2)), scaled[0] if scaled else p))
    return frames


def run_end_ms(summary):
    m = re.search(r"([0-9.]+) s virtual", summary)
    return round(float(m.group(1)) * 1000) if m else None


def section(gallery, out, prog):
    src, dst = out / prog, gallery / prog
    dst.mkdir(parents=True, exist_ok=True)
    summary = (src / "summary.txt").read_text()
    shutil.copy2(src / "summary.txt", dst / "summary.txt")
    row = []
    frames = frames_of(src, prog)
    if frames:
        (dst / "frames").mkdir()
        end = run_end_ms(summary) or frames[-1][0] + 1000
        listed = []
        for n, (t, path) in enumerate(frames):
            shutil.copy2(path, dst / "frames" / path.name)
            following = frames[n + 1][0] if n + 1 < len(frames) else max(end, t + 1)
            listed.append({"src": f"{prog}/frames/{path.name}", "t": t, "d": following - t})
        first = picture_size(dst / "frames" / frames[0][1].name)
        webp = ""
        if (src / "recording.webp").exists():
            shutil.copy2(src / "recording.webp", dst / "recording.webp")
            webp = f' · <a href="{prog}/recording.webp">as an animated WebP</a>'
        row.append(f'<figure class="player" data-frames="{html.escape(json.dumps(listed))}">'
                   f'<img class="glass" src="{listed[0]["src"]}" width="{first[0]}" height="{first[1]}" '
                   f'alt="{prog}: the glass during one pass">'
                   '<div class="controls"><button data-step="-1" title="previous screen">\u25c0</button>'
                   '<button class="play">\u25b6 play</button>'
                   '<button data-step="1" title="next screen">\u25b6\u2759</button><span class="at"></span></div>'
                   f"<figcaption>one pass, each screen for the virtual time it was shown{webp}</figcaption></figure>")
    sheets = sorted(src.glob("storyboard*.png"), key=lambda p: (len(p.name), p.name))
    for sheet in sheets:
        shutil.copy2(sheet, dst / sheet.name)
        w, h = picture_size(sheet)
        row.append(f'<figure class="storyboard"><a class="thumb" href="{prog}/{sheet.name}">'
                   f'<img class="glass" src="{prog}/{sheet.name}" width="{w}" height="{h}" '
                   f'alt="{prog}: {sheet.stem}"></a>'
                   f"<figcaption>{sheet.stem.replace('-', ' ')}: every screen with the virtual time the link "
                   f"went quiet ({w} x {h}; click for full size)</figcaption></figure>")
    parts = [f'<div class="row">{"".join(row)}</div>'] if row else []
    if (src / "led.png").exists():
        shutil.copy2(src / "led.png", dst / "led.png")
        w, h = picture_size(src / "led.png")
        parts.append(f'<figure class="led"><img src="{prog}/led.png" width="{w}" height="{h}" alt="{prog}: LED">'
                     "<figcaption>status LED (PA1) over the run</figcaption></figure>")
    links = []
    for name, label in (("trace.txt", f"frame trace, {TRACE_WINDOW} ms"),
                        ("waves.vcd", f"VCD of the link's pins, {VCD_SPAN_MS:g} ms where it first gets busy"),
                        ("console.txt", "console output"), ("led.csv", "LED changes (CSV)")):
        if (src / name).exists():
            shutil.copy2(src / name, dst / name)
            links.append(f'<a href="{prog}/{name}">{html.escape(label)}</a>')
    return (f'<section class="program" id="{prog}"><h2>{prog}</h2>{"".join(parts)}'
            f'<p>{" · ".join(links)}</p><pre>{html.escape(summary)}</pre></section>')


def picture_size(path):
    """Width and height of a PNG or WebP file, from its header."""
    data = path.read_bytes()[:64]
    if data[:8] == b"\x89PNG\r\n\x1a\n":
        return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")
    raise ValueError(f"{path}: not a PNG")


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
            f'<meta name="viewport" content="width=device-width">'
            f"<title>The shows on the virtual board</title><style>{CSS}</style></head>"
            f"<body><h1>The shows on the virtual board</h1><nav>{nav}</nav>{body}"
            '<div id="viewer" hidden><p>click or Esc to close</p><img alt=""></div>'
            f"<script>{SCRIPT}</script></body></html>\n")
    (gallery / "index.html").write_text(page)
    print(f"gallery: {gallery / 'index.html'}")


if __name__ == "__main__":
    main()
