#!/usr/bin/env python3
"""Every program's board image with the backend's fast blocks against the
emulator alone (VBOARD_ARM_EMULATOR_ONLY=1): the summary (less wall time),
the trace of the display link, the screens, the LED and the console must be
the same to the byte.

    fast_blocks_test.py PROGRAM_DIR FIRMWARE_DIR WORK_DIR SECONDS PROGRAM...
"""
import concurrent.futures
import filecmp
import os
import re
import shutil
import subprocess
import sys


def run(program_dir, firmware_dir, work, seconds, program, emulator_only):
    out = os.path.join(work, program + ("-emulator" if emulator_only else "-fast"))
    shutil.rmtree(out, ignore_errors=True)
    env = dict(os.environ)
    env.pop("VBOARD_ARM_EMULATOR_ONLY", None)
    if emulator_only:
        env["VBOARD_ARM_EMULATOR_ONLY"] = "1"
    trace = out + ".trace"
    cmd = [os.path.join(program_dir, program), "--elf", os.path.join(firmware_dir, program + ".elf"),
           "--seconds", seconds, "--out", out, "--trace", trace]
    p = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=600)
    if p.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)}: exit {p.returncode}\n{p.stdout}{p.stderr}")
    # Wall time and what follows from it differ; the paths name the variant.
    summary = re.sub(r"in [0-9.]+ s wall \([0-9.]+x real time\)", "", p.stdout)
    summary = re.sub(r"[0-9.]+ emulated MIPS", "", summary)
    summary = summary.replace(out, "OUT").replace(trace, "TRACE")
    return out, trace, summary


def files_under(root):
    return sorted(os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(root) for f in fs)


def main():
    program_dir, firmware_dir, work, seconds = sys.argv[1:5]
    programs = sys.argv[5:]
    os.makedirs(work, exist_ok=True)
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        runs = {(p, e): pool.submit(run, program_dir, firmware_dir, work, seconds, p, e)
                for p in programs for e in (False, True)}
        for p in programs:
            fast_out, fast_trace, fast_summary = runs[(p, False)].result()
            ref_out, ref_trace, ref_summary = runs[(p, True)].result()
            if fast_summary != ref_summary:
                failures.append(f"{p}: summaries differ\n--- fast\n{fast_summary}--- emulator\n{ref_summary}")
            if not filecmp.cmp(fast_trace, ref_trace, shallow=False):
                failures.append(f"{p}: traces differ ({fast_trace}, {ref_trace})")
            if os.path.getsize(ref_trace) == 0 and p != "ticktimer":
                failures.append(f"{p}: the link carried nothing in {seconds} s")
            names = files_under(ref_out)
            if names != files_under(fast_out):
                failures.append(f"{p}: the outputs are other files")
            for name in names:
                if os.path.exists(os.path.join(fast_out, name)) and not filecmp.cmp(
                        os.path.join(fast_out, name), os.path.join(ref_out, name), shallow=False):
                    failures.append(f"{p}: {name} differs")
            print(f"{p}: {len(names)} outputs and the trace compared")
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
