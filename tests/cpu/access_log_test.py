#!/usr/bin/env python3
"""The peripheral access log of short ticktimer runs, on the host build and
on the board image: TIM3's set-up writes in the order the firmware makes
them (TIM3_Init(4999, 19999)), each line with its time, register, direction,
value, changed bits and where it was made; the window; and a run that logs
everything moving nothing it watches.

    access_log_test.py PROGRAM IMAGE WORK_DIR
"""
import os
import re
import shutil
import subprocess
import sys

LINE = re.compile(r"(\d+) ([A-Za-z0-9]+)\.?(\w+(?:\+\d)?|\+0x[0-9A-F]+) ([RW])(8|16|32) 0x([0-9A-F]+)(?: changed 0x([0-9A-F]+))?(?: (.+))?$")


def run(program, args, out):
    r = subprocess.run([program, "--out", out] + args, capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stdout + r.stderr
    return r.stdout


def read_log(out):
    lines = open(os.path.join(out, "access.txt")).read().splitlines()
    assert lines[0].startswith("# t_ns register access value"), lines[0]
    entries = []
    for line in lines[1:]:
        m = LINE.match(line)
        assert m, line
        t, unit, reg, kind, bits, value, changed, where = m.groups()
        assert (changed is not None) == (kind == "W"), line
        entries.append((int(t), unit, reg, kind, int(value, 16), changed and int(changed, 16), where or ""))
    return entries


def check_backend(program, backend, work):
    name = "elf" if backend else "host"
    out = os.path.join(work, name)
    run(program, backend + ["--seconds", "0.6", "--log-access", "tim3"], out)
    log = read_log(out)
    assert {e[1] for e in log} == {"TIM3"}, {e[1] for e in log}
    times = [e[0] for e in log]
    assert times == sorted(times), times

    setup = [(e[2], e[4]) for e in log if e[3] == "W" and e[2] != "SR"]
    assert setup == [("CR1", 0), ("ARR", 4999), ("PSC", 19999), ("EGR", 1), ("DIER", 1), ("CR1", 1)], setup
    # The update flag set by the set-up's EGR is cleared by the handler at the
    # start and again 500 ms later; the written 1s leave the other flags.
    clears = [e for e in log if e[3] == "W" and e[2] == "SR"]
    assert [(e[4], e[5]) for e in clears] == [(0xFFFE, 1)] * 2, clears
    assert 499_000_000 < clears[1][0] - clears[0][0] < 501_000_000, clears
    # Every read says what it read: the flag, then the enable.
    assert [(e[2], e[4]) for e in log if e[3] == "R" and e[0] > 400_000_000] == [("SR", 1), ("DIER", 1)], log

    arr = next(e for e in log if e[2] == "ARR")
    if backend:
        # The function and its line, then the calls that led there.
        assert re.fullmatch(r"pc 0x080[0-9A-F]{5} HAL_TIM_Base_Init\+0x[0-9a-f]+ firmware/chip/tim\.cpp:\d+.*"
                            r" < TIM3_Init firmware/system/timer\.cpp:\d+ < main firmware/programs/ticktimer\.cpp:15"
                            r" < Reset_Handler firmware/chip/board/startup\.cpp:\d+", arr[6]), arr
        assert all(e[6].startswith("pc 0x08") for e in log), log
    else:
        assert arr[6] == "host HAL_TIM_Base_Init", arr
    irq = clears[1][6]
    if backend:
        assert re.search(r" HAL_TIM_IRQHandler\+0x.* < TIM3_IRQHandler \S+ < delay_us \S+ \(interrupted\) < delay_ms ", irq), irq
    else:
        assert irq == "host HAL_TIM_IRQHandler", irq

    # A window keeps only what starts inside it: the second interrupt.
    run(program, backend + ["--seconds", "0.6", "--log-access", "TIM3", "--log-access-window", "400:600"], out)
    assert [(e[2], e[3]) for e in read_log(out)] == [("SR", "R"), ("DIER", "R"), ("SR", "W")]


def check_unmoved(program, backend, work):
    """Logging every unit changes no time and no byte of the run."""
    outputs = []
    for extra in ([], ["--log-access", "all", "--log-access-window", "0:30"]):
        out = os.path.join(work, "unmoved" + str(len(outputs)))
        stdout = run(program, backend + ["--seconds", "0.6"] + extra, out)
        board = re.search(r"^  board: .*$", stdout, re.M).group(0)
        virtual = re.search(r"^\w+: ([\d.]+) s virtual", stdout).group(1)
        outputs.append((virtual, board, open(os.path.join(out, "led.csv")).read()))
    assert outputs[0] == outputs[1], outputs
    log = read_log(os.path.join(work, "unmoved1"))
    assert {"RCC", "GPIOA", "SysTick", "TIM3", "NVIC"} <= {e[1] for e in log}, {e[1] for e in log}


def check_unmoved_link(panel, work):
    """A colour panel's SPI2 exchanges and pin edges logged: the wire's
    frames keep their times (an exchange is worked out in one step either
    way), and the log has the exchange's data register accesses."""
    traces = []
    for extra in ([], ["--log-access", "SPI2,GPIOB"]):
        out = os.path.join(work, "link" + str(len(traces)))
        run(panel, ["--seconds", "0.2", "--trace", out + ".trace"] + extra, out)
        traces.append(open(out + ".trace").read())
    assert traces[0] == traces[1], "logging moved the panel's frames"
    regs = {(e[1], e[2], e[3]) for e in read_log(os.path.join(work, "link1"))}
    assert {("SPI2", "TXDR", "W"), ("SPI2", "RXDR", "R"), ("GPIOB", "BSRR", "W")} <= regs, regs


def main():
    program, image, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for backend in ([], ["--elf", image]):
        check_backend(program, backend, work)
        check_unmoved(program, backend, work)
    if len(sys.argv) > 4:
        check_unmoved_link(sys.argv[4], work)
    print("access log ok")


if __name__ == "__main__":
    main()
