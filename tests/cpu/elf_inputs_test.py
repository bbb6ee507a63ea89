#!/usr/bin/env python3
"""Board images a careless user or an attacker could hand to --elf.

One table of images that must be refused: each gives exit status 2 and one
line that says why, before anything is touched (the previous run's outputs,
an existing trace file and every input stay as they were). Then the images
that claim much and must still run in bounded memory, and the boot of an
image whose reset vector lacks the Thumb bit.

    elf_inputs_test.py PROGRAM FIRMWARE_DIR WORK_DIR MAX_RSS_MB   (0: not checked)
"""
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import time

PROGRAM, FIRMWARE, WORK, MAX_RSS_MB = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
PT_LOAD, PF_X, PF_R = 1, 1, 4
failures = []


def elf(segments, symbols=(), machine=40, kind=2, elf_class=1, sparse_to=0, phnum=None):
    """A little-endian ELF image. segments: (paddr, bytes or size, flags); a
    size stands for bytes the file holds but the writer never wrote (a hole)."""
    header_size, ph_size = 52, 32
    offset = header_size + ph_size * len(segments)
    phdrs, body = b"", b""
    for paddr, data, flags in segments:
        size = data if isinstance(data, int) else len(data)
        phdrs += struct.pack("<8I", PT_LOAD, offset, paddr, paddr, size, size, flags, 4)
        if not isinstance(data, int):
            body += data
        offset += size
    shoff, sections = 0, b""
    if symbols:
        names = b"\0" + b"".join(n.encode() + b"\0" for n, _ in symbols)
        table = b"\0" * 16
        at = 1
        for name, value in symbols:
            table += struct.pack("<IIIBBH", at, value, 0, 0, 0, 0xFFF1)  # absolute, no type
            at += len(name) + 1
        strtab_at = offset + len(table)
        shoff = strtab_at + len(names)
        body += table + names
        sections = (b"\0" * 40 + struct.pack("<10I", 0, 2, 0, 0, offset, len(table), 2, 1, 4, 16) +
                    struct.pack("<10I", 0, 3, 0, 0, strtab_at, len(names), 0, 0, 1, 0))
    ident = b"\x7fELF" + bytes([elf_class, 1, 1]) + b"\0" * 9
    header = ident + struct.pack("<HHIIIIIHHHHHH", kind, machine, 1, 0x08000009, header_size if segments else 0,
                                 shoff, 0, header_size, ph_size,
                                 len(segments) if phnum is None else phnum, 40, 3 if symbols else 0, 0)
    return header + phdrs + body + sections, sparse_to


def write(name, image):
    path = os.path.join(WORK, "inputs", name)
    data, sparse_to = image
    with open(path, "wb") as f:
        f.write(data)
        if sparse_to:
            f.truncate(sparse_to)
    return path


def run(args, timeout=60):
    """Exit status, stdout, stderr and peak RSS in MB of one run."""
    with open(os.path.join(WORK, "run.out"), "w+b") as out, open(os.path.join(WORK, "run.err"), "w+b") as err:
        p = subprocess.Popen([PROGRAM] + args, stdout=out, stderr=err, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + timeout
        while True:
            pid, status, usage = os.wait4(p.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > deadline:
                p.kill()
                pid, status, usage = os.wait4(p.pid, 0)
                return None, "", "timed out", usage.ru_maxrss / 1024
            time.sleep(0.01)
        out.seek(0)
        err.seek(0)
        return (os.waitstatus_to_exitcode(status), out.read().decode(errors="replace"),
                err.read().decode(errors="replace"), usage.ru_maxrss / 1024)


def snapshot(*paths):
    """Every file at or under paths with its bytes' hash and modification time."""
    files = []
    for path in paths:
        if os.path.isdir(path):
            files += [os.path.join(d, f) for d, _, names in os.walk(path) for f in names]
        else:
            files.append(path)
    state = {}
    for p in files:
        st = os.lstat(p)
        digest = "not a file"
        if os.path.isfile(p) and st.st_size <= 64 << 20:
            digest = hashlib.sha256(open(p, "rb").read()).hexdigest()
        state[p] = (digest, st.st_size, st.st_mtime_ns)  # the sparse giants by size and time: this process stays small
    return state


def check(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else ": " + detail))
    if not ok:
        failures.append(name)


def check_rss(name, rss):
    if MAX_RSS_MB:
        check(name + " memory (%.0f MB)" % rss, rss <= MAX_RSS_MB, "peak RSS %.0f MB > %d MB" % (rss, MAX_RSS_MB))


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(os.path.join(WORK, "inputs"))
ticktimer = open(os.path.join(FIRMWARE, "ticktimer.elf"), "rb").read()
vectors = struct.pack("<II", 0x24010000, 0x08000009) + b"\xfe\xe7"  # SP, reset; b .
one_mb = 1 << 20
inputs = os.path.join(WORK, "inputs")
fifo = os.path.join(inputs, "fifo.elf")
os.mkfifo(fifo)
os.mkdir(os.path.join(inputs, "folder.elf"))
open(os.path.join(inputs, "empty.elf"), "wb").close()
open(os.path.join(inputs, "text.elf"), "w").write("not an image\n")

# name, --elf argument, exit status, the line's pattern
refused = [
    ("missing", os.path.join(inputs, "missing.elf"), r"cannot open: No such file or directory"),
    ("empty", os.path.join(inputs, "empty.elf"), r"an empty file"),
    ("folder", os.path.join(inputs, "folder.elf"), r"is a directory"),
    ("fifo", fifo, r"not a regular file"),
    ("empty name", "", r"--elf '': an empty value"),
    ("text", os.path.join(inputs, "text.elf"), r"not an ELF file"),
    ("x86-64", write("x86.elf", elf([(0x08000000, vectors, PF_R | PF_X)], machine=62)), r"not a 32-bit little-endian ARM"),
    ("64-bit", write("class64.elf", elf([(0x08000000, vectors, PF_R | PF_X)], elf_class=2)), r"not a 32-bit"),
    ("relocatable", os.path.join(FIRMWARE, "main.o"), r"a relocatable object, not an executable image"),
    ("no segments", write("none.elf", elf([])), r"no loadable segment"),
    ("external memory", write("fmc.elf", elf([(0x08000000, vectors, PF_R | PF_X), (0x60000000, b"\1" * 16, PF_R)])),
     r"segment 1 \(0x60000000\.\.0x60000010, 16 bytes\) lies outside the chip's memories"),
    ("across the end of flash", write("flash_end.elf", elf([(0x081FFFF0, b"\1" * 32, PF_R)])),
     r"segment 0 \(0x081FFFF0\.\.0x08200010, 32 bytes\) lies outside"),
    ("at the top of the address space", write("top.elf", elf([(0xFFFFFFF0, b"\1" * 32, PF_R)])),
     r"\(0xFFFFFFF0\.\.0x100000010, 32 bytes\) lies outside"),
    ("on GPIOB", write("gpiob.elf", elf([(0x08000000, vectors, PF_R | PF_X), (0x58020414, b"\xff" * 4, PF_R)])),
     r"\(0x58020414\.\.0x58020418, 4 bytes\) lies outside the chip's memories"),
    ("on AIRCR", write("aircr.elf", elf([(0x08000000, vectors, PF_R | PF_X),
                                          (0xE000ED0C, struct.pack("<I", 0x05FA0004), PF_R)])),
     r"\(0xE000ED0C\.\.0xE000ED10, 4 bytes\) lies outside"),
    ("2 GB segment", write("huge_segment.elf", elf([(0x08000000, 1 << 31, PF_R | PF_X)], sparse_to=(1 << 31) + 4096)),
     r"\(0x08000000\.\.0x88000000, 2147483648 bytes\) lies outside"),
    ("beyond the end of the file", write("short.elf", (elf([(0x24000000, 4096, PF_R)])[0], 0)),
     r"runs beyond the end of the file"),
    ("overlapping megabytes", write("overlaps.elf", elf([(0x08000000, one_mb, PF_R)] * 4, sparse_to=8 * one_mb)),
     r"the segments hold more bytes than the chip's memories"),
    ("too many program headers", write("phnum.elf", elf([(0x08000000, vectors, PF_R | PF_X)], phnum=4000)),
     r"4000 program headers"),
]

# The inputs and outputs a refused run must leave alone: a previous run's
# outputs in --out, an existing --trace file, every image.
out = os.path.join(WORK, "out")
rc, _, err, _ = run(["--seconds", "0.01", "--out", out])
check("previous run", rc == 0, err)
trace = os.path.join(WORK, "trace.txt")
open(trace, "w").write("an earlier trace\n")
before = snapshot(inputs, out, trace)
for name, image, pattern in refused:
    rc, stdout, stderr, rss = run(["--elf", image, "--seconds", "0.1", "--out", out, "--trace", trace], timeout=20)
    lines = stderr.splitlines()
    check(name, rc == 2 and stdout == "" and len(lines) == 1 and re.search(pattern, lines[0]) is not None,
          "exit %s, stdout %r, stderr %r" % (rc, stdout[:200], stderr[:400]))
    check_rss(name, rss)
after = snapshot(inputs, out, trace)
changed = sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))
check("nothing touched", not changed, "changed: %s" % changed)

# Images that claim much and run: memory stays bounded by the chip.
big = write("sparse_2gb.elf", (ticktimer, 1 << 31))
rc, stdout, stderr, rss = run(["--elf", big, "--seconds", "0.2", "--out", os.path.join(WORK, "sparse")])
check("2 GB sparse image runs", rc == 0 and "0.200 s virtual" in stdout, "exit %s: %s" % (rc, stderr))
check_rss("2 GB sparse image", rss)

stack = write("stack_symbols.elf", elf([(0x08000000, vectors, PF_R | PF_X)],
                                       symbols=[("_sstack", 0x10), ("_estack", 0xFFFFFF00)]))
rc, stdout, stderr, rss = run(["--elf", stack, "--seconds", "0.05", "--out", os.path.join(WORK, "stack")])
check("stack symbols beyond the memories", rc == 0, "exit %s: %s %s" % (rc, stdout, stderr))
check_rss("stack symbols beyond the memories", rss)

banks = write("across_banks.elf", elf([(0x08000000, vectors, PF_R | PF_X), (0x080FFFF0, b"\1" * 32, PF_R)]))
rc, stdout, stderr, _ = run(["--elf", banks, "--seconds", "0.01", "--out", os.path.join(WORK, "banks")])
check("a segment from one flash bank into the next", rc == 0, "exit %s: %s" % (rc, stderr))

scribble = os.path.join(FIRMWARE, "fault_test_6.elf")
rc, stdout, stderr, rss = run(["--elf", scribble, "--seconds", "5", "--out", os.path.join(WORK, "scribble")], timeout=120)
console = open(os.path.join(WORK, "scribble", "console.txt"), "rb").read() if rc is not None else b""
# A word every 64 bytes from 0x40100000 to 0x50000000; the first 64 units
# (16 words each) keep theirs, and every other write is counted.
dropped = (0x50000000 - 0x40100000) // 64 - 64 * 16
check("stores all over the peripheral space", rc == 0 and b"scribbled" in console and
      "writes to more than 64 units without a model; those to others are dropped (%dx)" % dropped in stdout and
      stdout.count("a unit without a model") == 64, "exit %s, console %r: %s" % (rc, console, stdout[-2000:]))
check_rss("stores all over the peripheral space", rss)

# A reset vector without the Thumb bit: the first fetch takes a UsageFault
# (INVSTATE), escalated to HardFault, whose handler is found through VTOR at
# its reset value, the boot address in flash.
image = bytearray(ticktimer)
e_phoff, = struct.unpack_from("<I", image, 28)
e_phnum, = struct.unpack_from("<H", image, 44)
for i in range(e_phnum):
    p_type, p_offset, _, p_paddr = struct.unpack_from("<4I", image, e_phoff + 32 * i)
    if p_type == PT_LOAD and p_paddr == 0x08000000:
        reset, = struct.unpack_from("<I", image, p_offset + 4)
        struct.pack_into("<I", image, p_offset + 4, reset & ~1)
arm_state = write("arm_state.elf", (bytes(image), 0))
rc, stdout, stderr, _ = run(["--elf", arm_state, "--seconds", "1", "--out", os.path.join(WORK, "arm_state")])
check("reset vector without the Thumb bit", rc == 1 and re.search(r"exception 3, Reset_Handler.*INVSTATE, HFSR 0x40000000 FORCED", stdout)
      is not None and "stopped in an endless loop in HardFault_Handler" in stdout + stderr,
      "exit %s: %s %s" % (rc, stdout[-1500:], stderr))

print("all passed" if not failures else "failed: " + ", ".join(failures))
sys.exit(1 if failures else 0)
