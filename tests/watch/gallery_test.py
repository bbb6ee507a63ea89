#!/usr/bin/env python3
"""The gallery page in a real browser (headless Chromium driven over its
DevTools pipe, no network) in a window 1,280 px wide: the page loads with
no console message and no sideways scrolling, every picture of the folder
decodes, a storyboard thumbnail opens at full size on a click, the
recording player steps through the screens and plays, and every program's
section is there. The screenshot of the page's top it takes is
docs/gallery.png (with --docs FILE it is written there).

Every wait is for something the page does, with a generous bound, never a
fixed pause: the test does not depend on the machine's speed.

    gallery_test.py SOURCE_DIR BUILD_DIR WORK_DIR [--docs FILE]
"""
import base64
import fcntl
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time

from PIL import Image

WIDTH, HEIGHT = 1280, 900
SHOT_HEIGHT = 1400
TIMEOUT = 120  # s for any one step


class Browser:
    """Headless Chromium on a fresh profile, spoken to over --remote-debugging-pipe."""

    def __init__(self, work):
        self.profile = work / "profile"
        shutil.rmtree(self.profile, ignore_errors=True)
        # The browser reads commands on its fd 3 and answers on fd 4; the
        # pipes' ends are first moved above them, so that neither is clobbered.
        r, self.to_browser = os.pipe()
        self.from_browser, w = os.pipe()
        r_high, w_high = (fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10) for fd in (r, w))
        os.close(r)
        os.close(w)
        cmd = ["chromium", "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               f"--user-data-dir={self.profile}", "--force-device-scale-factor=1", "--force-color-profile=srgb",
               "--hide-scrollbars", "--remote-debugging-pipe", "about:blank"]
        if os.geteuid() == 0:
            cmd.insert(2, "--no-sandbox")  # Chromium refuses to run as root with its sandbox
        self.log = open(work / "chromium.log", "w")
        self.proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
                                     pass_fds=(3, 4), preexec_fn=lambda: (os.dup2(r_high, 3), os.dup2(w_high, 4)))
        os.close(r_high)
        os.close(w_high)
        self.buf = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def _read_message(self, deadline):
        while b"\0" not in self.buf:
            if time.monotonic() > deadline:
                raise TimeoutError("no answer from the browser")
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError(f"the browser ended: see {self.log.name}")
            self.buf += chunk
        raw, self.buf = self.buf.split(b"\0", 1)
        return json.loads(raw)

    def call(self, method, session=True, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + TIMEOUT
        while True:
            m = self._read_message(deadline)
            if m.get("id") == self.next_id:
                if "error" in m:
                    raise RuntimeError(f"{method}: {m['error']}")
                return m["result"]
            self.events.append(m)

    def wait_event(self, method):
        deadline = time.monotonic() + TIMEOUT
        while True:
            for i, m in enumerate(self.events):
                if m.get("method") == method:
                    return self.events.pop(i)
            self.events.append(self._read_message(deadline))

    def evaluate(self, expression):
        """The value of an expression (awaited when it is a promise)."""
        r = self.call("Runtime.evaluate", expression=expression, awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in r:
            raise RuntimeError(f"in the page: {r['exceptionDetails']}")
        return r["result"].get("value")

    def until(self, expression, what):
        """Polls the page until the expression is true (the page's own timing, bounded)."""
        deadline = time.monotonic() + TIMEOUT / 4
        while not self.evaluate(expression):
            if time.monotonic() > deadline:
                raise TimeoutError(f"the page never showed {what}")
            self.evaluate("new Promise(r => requestAnimationFrame(() => r(0)))")

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def close(self):
        try:
            self.call("Browser.close", session=False)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


def check_refuses_a_file_as_its_folder(source, build, work):
    """The script looks at its folders before it runs the shows."""
    out = work / "refused"
    out.mkdir()
    (out / "gallery").write_text("a user's file\n")
    start = time.monotonic()
    r = subprocess.run([sys.executable, str(source / "scripts" / "gallery.py"), str(build), str(out)],
                       capture_output=True, text=True)
    problems = []
    if r.returncode == 0 or "Traceback" in r.stderr or "not a folder" not in r.stderr:
        problems.append(f"OUT/gallery a file: exit {r.returncode}, said {r.stderr!r}")
    if sorted(p.name for p in out.iterdir()) != ["gallery"] or (out / "gallery").read_text() != "a user's file\n":
        problems.append(f"OUT/gallery a file: the folder changed: {sorted(p.name for p in out.iterdir())}")
    print(f"gallery.py with OUT/gallery a file: refused in {time.monotonic() - start:.2f} s")
    return problems


def main():
    args = sys.argv[1:]
    docs = None
    if "--docs" in args:
        i = args.index("--docs")
        docs = pathlib.Path(args[i + 1])
        del args[i:i + 2]
    source, build, work = (pathlib.Path(a) for a in args[:3])
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    failures = check_refuses_a_file_as_its_folder(source, build, work)

    r = subprocess.run([sys.executable, str(source / "scripts" / "gallery.py"), str(build), str(work / "out")],
                       capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(f"gallery.py failed: {r.stdout}{r.stderr}")
    gallery = work / "out" / "gallery"
    programs = (build / "programs.txt").read_text().split()
    pictures = sorted(str(p.relative_to(gallery)) for p in gallery.rglob("*") if p.suffix in (".png", ".webp"))
    # Every picture decodes in full here too, each frame of a recording included.
    for rel in pictures:
        with Image.open(gallery / rel) as im:
            for i in range(getattr(im, "n_frames", 1)):
                im.seek(i)
                im.load()

    shot_file = work / "gallery.png"
    browser = Browser(work)
    try:
        browser.call("Target.setDiscoverTargets", session=False, discover=True)
        target = browser.call("Target.createTarget", session=False, url="about:blank")["targetId"]
        browser.session = browser.call("Target.attachToTarget", session=False, targetId=target,
                                       flatten=True)["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            browser.call(f"{domain}.enable")
        browser.call("Emulation.setDeviceMetricsOverride", width=WIDTH, height=HEIGHT, deviceScaleFactor=1,
                     mobile=False)
        browser.call("Page.navigate", url=(gallery / "index.html").resolve().as_uri())
        browser.wait_event("Page.loadEventFired")

        layout = browser.evaluate("({scroll: document.documentElement.scrollWidth,"
                                  " client: document.documentElement.clientWidth,"
                                  " height: document.documentElement.scrollHeight,"
                                  " sections: [...document.querySelectorAll('section.program')].map(s => s.id),"
                                  " text: document.body.innerText})")
        if layout["scroll"] > layout["client"] or layout["client"] != WIDTH:
            failures.append(f"sideways scrolling at {WIDTH} px: the page is {layout['scroll']} px wide")
        if layout["sections"] != programs:
            failures.append(f"sections {layout['sections']}, programs {programs}")
        # The page is about the shows, not about checking itself.
        for word in ("decoded", "test", "tests", "check"):
            if re.search(rf"\b{word}\b", layout["text"], re.IGNORECASE):
                failures.append(f"the page says '{word}'")
        print(f"page: {layout['client']} px wide, {layout['scroll']} px of content, {layout['height']} px tall")

        # Every picture of the folder decodes in the browser, at its own size.
        listed = json.dumps(pictures)
        decoded = browser.evaluate(f"""Promise.all({listed}.map(async src => {{
            const img = new Image(); img.src = src;
            try {{ await img.decode(); return [src, img.naturalWidth, img.naturalHeight]; }}
            catch (e) {{ return [src, 0, 0]; }} }}))""")
        for src, w, h in decoded:
            with Image.open(gallery / src) as im:
                if (w, h) != im.size:
                    failures.append(f"{src}: decoded as {w}x{h}, is {im.size[0]}x{im.size[1]}")
        shown = browser.evaluate("[...document.images].filter(i => !i.closest('#viewer'))"
                                 ".map(i => [i.getAttribute('src'), i.complete && i.naturalWidth > 0])")
        failures += [f"{src}: not shown" for src, ok in shown if not ok]
        print(f"pictures: {len(decoded)} in the folder decode, {len(shown)} on the page")

        # The page's top as docs/gallery.png, before anything is clicked.
        shot = browser.call("Page.captureScreenshot", format="png", captureBeyondViewport=True,
                            clip={"x": 0, "y": 0, "width": WIDTH, "height": SHOT_HEIGHT, "scale": 1})
        shot_file.write_bytes(base64.b64decode(shot["data"]))
        if Image.open(shot_file).size != (WIDTH, SHOT_HEIGHT):
            failures.append(f"screenshot is {Image.open(shot_file).size}")

        # A thumbnail opens at full size, and closes again.
        thumb = browser.evaluate("""(() => { const a = document.querySelector('a.thumb');
            a.scrollIntoView(); const r = a.querySelector('img').getBoundingClientRect();
            return {href: a.getAttribute('href'), x: r.x + r.width / 2, y: r.y + r.height / 2, w: r.width}; })()""")
        browser.click(thumb["x"], thumb["y"])
        browser.until("!document.getElementById('viewer').hidden && document.querySelector('#viewer img').complete",
                      "the full-size view")
        opened = browser.evaluate("""(() => { const i = document.querySelector('#viewer img');
            return {src: i.getAttribute('src'), w: i.getBoundingClientRect().width, natural: i.naturalWidth,
                    scroll: document.documentElement.scrollWidth}; })()""")
        with Image.open(gallery / thumb["href"]) as im:
            full_width = im.size[0]
        if opened["src"] != thumb["href"] or opened["natural"] != full_width or round(opened["w"]) != full_width:
            failures.append(f"thumbnail {thumb['href']} ({thumb['w']:.0f} px) opened as {opened}")
        if opened["scroll"] > WIDTH:
            failures.append(f"the full-size view scrolls the page sideways ({opened['scroll']} px)")
        browser.click(10, 10)
        browser.until("document.getElementById('viewer').hidden", "the full-size view closed")
        print(f"thumbnail {thumb['href']}: {thumb['w']:.0f} px on the page, opens at {opened['w']:.0f} px")

        # The player: a step forward and back shows the next and the first
        # screen; play moves on by itself, pause stops it.
        player = "document.querySelector('figure.player')"
        frames = browser.evaluate(f"JSON.parse({player}.dataset.frames).map(f => f.src)")
        frame = f"{player}.querySelector('img').getAttribute('src')"
        browser.evaluate(f"{player}.querySelector('button[data-step=\"1\"]').click()")
        after_next = browser.evaluate(frame)
        browser.evaluate(f"{player}.querySelector('button[data-step=\"-1\"]').click()")
        after_back = browser.evaluate(frame)
        if (after_next, after_back) != (frames[1], frames[0]):
            failures.append(f"stepping shows {after_next}, {after_back}; frames {frames[:2]}")
        browser.evaluate(f"{player}.querySelector('button.play').click()")
        browser.until(f"{frame} !== {json.dumps(frames[0])}", "the recording playing")
        browser.evaluate(f"{player}.querySelector('button.play').click()")
        paused_at = browser.evaluate(frame)
        browser.evaluate(f"new Promise(r => setTimeout(r, {max(1, 2 * 1000)}))")
        if browser.evaluate(frame) != paused_at:
            failures.append("the player goes on after pause")
        print(f"player: {len(frames)} screens; steps, plays and pauses")

    except (TimeoutError, RuntimeError) as e:
        failures.append(f"stopped: {e}")
    finally:
        browser.close()
    messages = [e for e in browser.events
                if e.get("method") in ("Log.entryAdded", "Runtime.consoleAPICalled", "Runtime.exceptionThrown")]
    failures += [f"console: {json.dumps(m['params'])[:300]}" for m in messages]

    if docs and not failures:
        shutil.copy2(shot_file, docs)
        print(f"wrote {docs}")
    for f in failures:
        print("FAIL:", f)
    print(f"screenshot: {shot_file}")
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
