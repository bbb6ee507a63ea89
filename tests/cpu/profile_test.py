#!/usr/bin/env python3
"""The profiles of a ticktimer run on the emulated processor, read back by
callgrind_annotate and by a reader of the callgrind format of our own: every
instruction is in the start-up or in main; the timer's interrupt handler
and its calls hang under the code they interrupted; file and line come with
the functions; the folded stacks add up to the run's cycles. Then the
profile's paths: unusable ones refused before the run, a write that fails
at the end reported with no file left behind.

    profile_test.py PROGRAM IMAGE WORK_DIR
"""
import collections
import os
import re
import resource
import shutil
import signal
import subprocess
import sys


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=120, **kw)


def read_callgrind(path):
    """Self costs and calls per function: {fn: [ir, cycles]}, [(caller, callee, calls, ir, cycles)]."""
    names = {}

    def name(kind, text):
        m = re.match(r"\((\d+)\)(?: (.*))?$", text)
        if not m:
            return text
        if m.group(2) is not None:
            names[(kind, m.group(1))] = m.group(2)
        return names[(kind, m.group(1))]

    self_cost = collections.defaultdict(lambda: [0, 0])
    calls = []
    fn = callee = None
    pending_call = None
    totals = None
    for line in open(path):
        line = line.rstrip("\n")
        if line.startswith("fn="):
            fn = name("fn", line[3:])
        elif line.startswith("cfn="):
            callee = name("fn", line[4:])
        elif line.startswith("calls="):
            pending_call = int(line[6:].split()[0])
        elif line.startswith("totals:"):
            totals = [int(v) for v in line.split()[1:]]
        elif line and line[0].isdigit():
            _, ir, cyc = (int(v) for v in line.split())
            if pending_call is not None:
                calls.append((fn, callee, pending_call, ir, cyc))
                pending_call = None
            else:
                self_cost[fn][0] += ir
                self_cost[fn][1] += cyc
    return self_cost, calls, totals


def check_profiles(program, image, work):
    profile, folded = os.path.join(work, "run.callgrind"), os.path.join(work, "run.folded")
    r = run([program, "--elf", image, "--seconds", "1.2", "--out", os.path.join(work, "out"),
             "--profile", profile, "--profile-folded", folded])
    assert r.returncode == 0, r.stdout + r.stderr

    self_cost, calls, totals = read_callgrind(profile)
    ir_total, cyc_total = totals
    assert [sum(c[0] for c in self_cost.values()), sum(c[1] for c in self_cost.values())] == totals
    assert cyc_total >= ir_total > 1_000_000, totals
    # The summary's instruction count is the profile's.
    m = re.search(r"arm: .*; ([\d.]+) M instructions", r.stdout)
    assert m and abs(float(m.group(1)) * 1e6 - ir_total) <= 0.05e6, (m and m.group(0), ir_total)

    annotate = run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", profile])
    assert annotate.returncode == 0 and "WARNING" not in annotate.stdout + annotate.stderr, annotate.stderr
    inclusive = {}
    for line in annotate.stdout.splitlines():
        m = re.match(r"\s*([\d,]+) \([ \d.]+%\)\s+([\d,]+) \([ \d.]+%\)\s+(\S+?):(.+)$", line)
        if m:
            inclusive[m.group(4)] = (int(m.group(1).replace(",", "")), int(m.group(2).replace(",", "")), m.group(3))
    m = re.search(r"([\d,]+) \(100.0%\)\s+([\d,]+) \(100.0%\)\s+PROGRAM TOTALS", annotate.stdout)
    assert m and [int(v.replace(",", "")) for v in m.groups()] == totals, annotate.stdout[:2000]

    # The reset handler is the root; main holds everything but the start-up before it.
    assert inclusive["Reset_Handler"][:2] == tuple(totals), inclusive["Reset_Handler"]
    start_up = [sum(v) for v in zip(self_cost["Reset_Handler"],
                                    *[(ir, cyc) for caller, callee, _, ir, cyc in calls
                                      if caller == "Reset_Handler" and callee != "main"])]
    assert inclusive["main"][:2] == (ir_total - start_up[0], cyc_total - start_up[1]), (inclusive["main"], start_up)
    assert inclusive["main"][2] == "firmware/programs/ticktimer.cpp", inclusive["main"]
    assert start_up[0] < 10_000, start_up

    # TIM3's interrupts (one at the start, one every 500 ms) are called by
    # what they interrupted, and their own calls are in the graph.
    tim3 = [c for c in calls if c[1] == "TIM3_IRQHandler"]
    assert sum(c[2] for c in tim3) == 3, tim3
    assert any(c[0] == "TIM3_IRQHandler" and c[1] == "HAL_TIM_IRQHandler" for c in calls), calls
    toggle = inclusive["HAL_TIM_PeriodElapsedCallback"]
    assert toggle[0] > 0 and toggle[2].startswith("firmware/"), toggle

    stacks = {}
    for line in open(folded):
        stack, count = line.rsplit(" ", 1)
        stacks[stack] = int(count)
    assert sum(stacks.values()) == cyc_total, (sum(stacks.values()), cyc_total)
    assert any(re.match(r"Reset_Handler;main;.*TIM3_IRQHandler;HAL_TIM_IRQHandler", s) for s in stacks), stacks


def check_paths(program, image, work):
    out = os.path.join(work, "paths")
    os.makedirs(out, exist_ok=True)
    keep = os.path.join(out, "keep.txt")
    for bad, reason in [("/dev/full", "not a regular file"),
                        (os.path.join(work, "no-such-folder", "p.out"), "no directory"),
                        (work, "is a directory")]:
        with open(keep, "w") as f:
            f.write("from before\n")
        r = run([program, "--elf", image, "--seconds", "0.1", "--out", out, "--profile", bad])
        assert r.returncode == 2 and reason in r.stderr and len(r.stderr.splitlines()) == 1, (bad, r.stderr)
        assert open(keep).read() == "from before\n", "the run touched its folder"

    # A write that fails at the end (the file-size limit standing in for a
    # full disk): exit 1 with the reason, the old profile untouched, no
    # temporary file left.
    profile = os.path.join(out, "old.callgrind")
    with open(profile, "w") as f:
        f.write("the last run's profile\n")

    def small_files():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (6000, 6000))

    r = run([program, "--elf", image, "--seconds", "0.1", "--out", os.path.join(out, "run"),
             "--profile", profile], preexec_fn=small_files)
    assert r.returncode == 1 and re.search(r"--profile .*old.callgrind: write failed: ", r.stderr), r.stderr
    assert open(profile).read() == "the last run's profile\n"
    assert not [n for n in os.listdir(out) if n.startswith(".old.callgrind")], os.listdir(out)


def main():
    program, image, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    check_profiles(program, image, work)
    check_paths(program, image, work)
    print("profiles ok")


if __name__ == "__main__":
    main()
