#!/usr/bin/env python3
"""A logic-analyser tool decodes the colour panel's SPI2 link from the VCD:
panel frames (PB12 low) and a font-ROM read (PB12 high), both directions,
equal the frame trace of the same stretch of the run.

    spi_decode_test.py PROGRAM WORK_DIR
"""
import pathlib
import shutil
import subprocess
import sys


def run(cmd):
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(f"{cmd[0]} failed ({r.returncode}): {r.stderr}")
    return r.stdout


def decode(vcd, cs_polarity, ann):
    out = run(["sigrok-cli", "-I", "vcd", "-i", str(vcd), "-P",
               f"spi:clk=PB13:mosi=PB15:miso=PB14:cs=PB12:cpol=1:cpha=1:cs_polarity={cs_polarity}",
               "-A", f"spi={ann}"])
    return [int(l.split(":")[1], 16) for l in out.splitlines() if l.startswith("spi-1:")]


def main():
    program, work = sys.argv[1], pathlib.Path(sys.argv[2])
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    trace = work / "trace.txt"
    # The first ROM read comes within the first second of a pass (the
    # font ROM's identification); both runs stop after it.
    seconds = "1"
    run([program, "--seconds", seconds, "--out", str(work / "out"), "--trace", str(trace)])
    frames = []  # (t_ns, link, sent, received)
    for line in trace.read_text().splitlines():
        f = line.split()
        t, link = int(f[0]), f[1]
        if link == "rom":
            arrow = f.index(">")
            frames.append((t, link, [int(b, 16) for b in f[3:arrow]], [int(b, 16) for b in f[arrow + 1:]]))
        else:
            frames.append((t, link, [int(b, 16) for b in f[3:]], []))
    # The first real read of the ROM (command 03h) and the panel frames around it;
    # the window's edges sit 100 ns before a panel frame, where the link rests.
    first_read = next(i for i, fr in enumerate(frames) if fr[1] == "rom" and fr[2][0] == 0x03)
    lcd_before = [i for i in range(first_read - 6, first_read) if frames[i][1] == "lcd"]
    lcd_after = [i for i in range(first_read + 1, len(frames)) if frames[i][1] == "lcd"][:6]
    if not lcd_before or len(lcd_after) < 6:
        sys.exit("no panel frames around the first ROM read")
    lo, hi = lcd_before[0], lcd_after[-1]
    start_ns, end_ns = frames[lo][0] - 100, frames[hi][0] - 100
    inside = frames[lo:hi]
    vcd = work / "link.vcd"
    run([program, "--seconds", seconds, "--out", str(work / "out2"), "--vcd", str(vcd),
         "--vcd-window", f"{start_ns / 1e6:.6f}:{end_ns / 1e6:.6f}"])

    panel_sent = [b for fr in inside if fr[1] == "lcd" for b in fr[2]]
    rom_sent = [b for fr in inside if fr[1] == "rom" for b in fr[2]]
    rom_received = [b for fr in inside if fr[1] == "rom" for b in fr[3]]
    if not any(fr[1] == "rom" for fr in inside) or not panel_sent:
        sys.exit("window holds no ROM read or no panel frame")
    checks = [
        ("panel bytes on MOSI", decode(vcd, "active-low", "mosi-data"), panel_sent),
        ("panel MISO (nothing drives it)", decode(vcd, "active-low", "miso-data"), [0xFF] * len(panel_sent)),
        ("ROM command and address on MOSI", decode(vcd, "active-high", "mosi-data"), rom_sent),
        ("ROM answers on MISO", decode(vcd, "active-high", "miso-data"), rom_received),
    ]
    failed = 0
    for name, got, want in checks:
        ok = got == want
        failed += not ok
        print(f"{'ok' if ok else 'FAIL'}: {name}: {len(got)} bytes decoded, {len(want)} in the trace")
        if not ok:
            print("  decoded:", " ".join(f"{b:02x}" for b in got[:64]))
            print("  trace:  ", " ".join(f"{b:02x}" for b in want[:64]))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
