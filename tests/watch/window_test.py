#!/usr/bin/env python3
"""The live window under a virtual X display: what it shows of the glass at
a known virtual time equals the runner's screen of that time at the
window's scale, and a run with the window writes what a run without it
writes. Then a user at the keys (through the X server's test extension):
the title says the virtual time, the speed and "paused"; space pauses and
virtual time stands still; `n` runs on to the next screen and pauses
there; `+` and `-` change the speed; a larger window shows the glass at a
larger whole scale; `q` ends the run as a normal end.

    window_test.py WORK_DIR PROGRAM SCALE [PROGRAM SCALE ...]
"""
import ctypes
import time
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys

from PIL import Image


def die_with_the_test():
    """In a child before it starts: killed when the test ends however it ends
    (a run of 600 s and the X server would otherwise hold its output open)."""
    ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stderr=subprocess.DEVNULL, preexec_fn=die_with_the_test)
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


X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class Window:
    """A top-level window: the start of its title, and its id as last seen."""

    def __init__(self, name, id):
        self.name, self.id = name, id


class XUser:
    """Keys and window sizes on the X server, as a user would give them."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.x11.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
        self.x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # Xlib's own handler ends the process on an error, past every
        # `finally`, and leaves the run and Xvfb behind holding the test's
        # output open: a focus on a window not yet mapped, or just replaced,
        # is counted here and tried again instead.
        self.errors = 0

        def on_error(dpy, event):
            self.errors += 1
            return 0

        self.on_error = X_ERROR_HANDLER(on_error)  # kept: Xlib holds only the pointer
        self.x11.XSetErrorHandler.argtypes = [X_ERROR_HANDLER]
        self.x11.XSetErrorHandler(self.on_error)
        self.display = display
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            sys.exit(f"cannot open {display}")

    def close(self):
        self.x11.XCloseDisplay(self.dpy)

    def find(self, name, timeout=60):
        """The top-level window whose title starts with name."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            win = self.lookup(name)
            if win is not None:
                return Window(name, win)
            time.sleep(0.05)
        return None

    def lookup(self, name):
        tree = subprocess.run(["xwininfo", "-root", "-children", "-display", self.display],
                              capture_output=True, text=True).stdout
        m = re.search(r"(0x[0-9a-f]+) \"" + re.escape(name), tree)
        return int(m.group(1), 16) if m else None

    def follow(self, win):
        """The window's id again, should the one found stop answering (on a
        loaded machine the id first found has gone while the run went on:
        the title read empty and the focus failed), so that a replaced
        window is followed rather than the test failing or hanging on it."""
        win.id = self.lookup(win.name) or win.id

    def title(self, win):
        for _ in range(2):
            r = subprocess.run(["xwininfo", "-id", hex(win.id), "-display", self.display],
                               capture_output=True, text=True)
            if r.returncode == 0:
                break
            self.follow(win)
        m = re.search(r'Window id: 0x[0-9a-f]+ "(.*)"', r.stdout)
        return m.group(1) if m else ""

    def wait_title(self, win, pattern, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            m = re.search(pattern, self.title(win))
            if m:
                return m
            time.sleep(0.02)
        return None

    def key(self, win, name):
        deadline = time.monotonic() + 10
        while True:
            errors = self.errors
            self.x11.XSetInputFocus(self.dpy, win.id, 2, 0)  # RevertToParent, CurrentTime
            self.x11.XSync(self.dpy, 0)
            if self.errors == errors or time.monotonic() > deadline:
                break
            time.sleep(0.05)
            self.follow(win)
        code = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(name.encode()))
        for down in (1, 0):
            self.xtst.XTestFakeKeyEvent(self.dpy, code, down, 0)
        self.x11.XFlush(self.dpy)

    def resize(self, win, w, h):
        self.x11.XResizeWindow(self.dpy, win.id, w, h)
        self.x11.XFlush(self.dpy)


STATUS = r" - (\d+\.\d{3}) s - ([0-9.]+x|as fast as it runs)( - paused)?$"


def check_controls(program, work, env, display):
    """The keys, the title and a resize, on one long run ended with q."""
    name = pathlib.Path(program).name
    out = work / f"{name}-keys"
    proc = subprocess.Popen([program, "--seconds", "600", "--out", str(out), "--window", "--scale", "2"],
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            preexec_fn=die_with_the_test)
    user = XUser(display)
    failures = []
    try:
        win = user.find(f"{name} (virtual board)")
        if win is None:
            return [f"{name}: no window appeared"]
        if not user.wait_title(win, STATUS):
            failures.append(f"{name}: the title says no time and speed: {user.title(win)!r}")
        user.key(win, "space")
        paused = user.wait_title(win, STATUS.replace("( - paused)?", " - paused"))
        if not paused:
            return failures + [f"{name}: space did not pause: {user.title(win)!r}"]
        time.sleep(0.3)
        if user.title(win) != paused.string:
            failures.append(f"{name}: virtual time moved while paused: {paused.string!r}, {user.title(win)!r}")
        # n: on to the next screen, paused again there.
        before = float(paused.group(1))
        user.key(win, "n")
        stepped = None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            m = user.wait_title(win, STATUS.replace("( - paused)?", " - paused"), timeout=1)
            if m and float(m.group(1)) > before:
                stepped = float(m.group(1))
                break
        if stepped is None:
            failures.append(f"{name}: n did not stop at a later screen: {user.title(win)!r}")
        for keys, want in ((["plus", "plus"], "4x"), (["minus"], "2x")):
            for k in keys:
                user.key(win, k)
            if not user.wait_title(win, rf" - {want} - paused$"):
                failures.append(f"{name}: after {keys} the speed is not {want}: {user.title(win)!r}")
        # A window made larger shows the glass at the largest whole scale that fits.
        user.resize(win, 1000, 700)
        time.sleep(0.2)
        user.key(win, "s")
        deadline = time.monotonic() + 60
        while not list(out.glob("window-*ms.png")) and time.monotonic() < deadline:
            time.sleep(0.05)
        user.key(win, "q")
        proc.wait(timeout=60)
        if proc.returncode != 0:
            failures.append(f"{name}: q ended the run with {proc.returncode}: {proc.stdout.read()}")
        saved = sorted(out.glob("window-*ms.png"))
        glass = Image.open(screens(out)[0][1]).size
        # 1000 x 700 around a layout of 16 + g*s + 16 + 40 + 16 by 16 + g*s + 16.
        scale = min((1000 - 88) // glass[0], (700 - 32) // glass[1])
        if not saved or Image.open(saved[0]).size != (glass[0] * scale, glass[1] * scale):
            failures.append(f"{name}: after the resize the glass is {[Image.open(p).size for p in saved]}, "
                            f"not {scale}x {glass}")
        if stepped is not None:
            times = [ms for ms, _ in screens(out)]
            if not any(abs(ms / 1000 - stepped) <= 0.0015 for ms in times):
                failures.append(f"{name}: n paused at {stepped} s, no screen then ({times[:12]}...)")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        user.close()
    print(f"{name}: title, pause, step, speed, resize and q: {'ok' if not failures else 'FAILED'}")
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
        failures += check_controls(pairs[0][0], work, env, display)
    finally:
        xvfb.terminate()
        xvfb.wait()
    for f in failures:
        print("FAIL:", f)
    print(f"{len(pairs) - len({f.split(':')[0] for f in failures})} passed, {len({f.split(':')[0] for f in failures})} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
