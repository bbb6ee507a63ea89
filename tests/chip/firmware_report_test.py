#!/usr/bin/env python3
"""The firmware report on small images of known shape, linked like a program.

Builds report_fixture/program.cpp with the board's vector table, start-up and
linker script in three variants, then checks the report's figures and verdicts.
"""

import argparse
import os
import re
import subprocess
import sys
import unittest

ARGS = None
CPU = ["-mcpu=cortex-m7", "-mthumb", "-mfpu=fpv5-d16", "-mfloat-abi=hard", "--specs=picolibc.specs"]
FRAME = 26 * 4 + 4


def build(variant: str, defines: list[str]) -> tuple[str, str]:
    """Links one variant; returns (elf, build dir with its .ci files)."""
    out = os.path.join(ARGS.work_dir, variant)
    os.makedirs(out, exist_ok=True)
    src = ARGS.source_dir
    objects = []
    sources = [os.path.join(src, "tests/chip/report_fixture/program.cpp"),
               os.path.join(src, "firmware/chip/vectors.cpp"),
               os.path.join(src, "firmware/chip/board/startup.cpp")]
    for source in sources:
        obj = os.path.join(out, os.path.basename(source) + ".obj")
        subprocess.run([ARGS.cxx, *CPU, "-std=c++20", "-Os", "-fno-exceptions", "-fno-rtti", "-ffunction-sections",
                        "-fdata-sections", "-fcallgraph-info=su", "-DCHIP_BOARD=1", *defines,
                        "-I", os.path.join(src, "firmware/chip"),
                        "-I", os.path.join(src, "registers/include"), "-c", source, "-o", obj],
                       check=True, cwd=out)
        objects.append(obj)
    elf = os.path.join(out, "program.elf")
    subprocess.run([ARGS.cxx, *CPU, "-nostartfiles", "-Wl,--gc-sections",
                    "-T", os.path.join(src, "firmware/chip/board/stm32h743.ld"),
                    "-Wl,-Map=" + os.path.join(out, "program.map"), *objects, "-o", elf], check=True, cwd=out)
    return elf, out


def report(elf: str, out: str, *extra: str) -> tuple[int, str, str]:
    path = os.path.join(out, "program.report.txt")
    run = subprocess.run([sys.executable, os.path.join(ARGS.source_dir, "tools/firmware_report.py"),
                          "--elf", elf, "--name", "program", "--build-dir", out, "--out", path, *extra],
                         capture_output=True, text=True)
    with open(path, encoding="utf-8") as f:
        return run.returncode, f.read(), run.stdout + run.stderr


def frame_of(report_text: str, function: str) -> int:
    m = re.search(rf"^\s+(?:__indirect_call -> )?{re.escape(function)} \((\d+)\)$", report_text, re.M)
    if not m:
        raise AssertionError(f"{function} not on any listed path:\n{report_text}")
    return int(m.group(1))


class FirmwareReport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.plain = build("plain", [])

    def test_deepest_path_goes_through_the_pointer_call(self):
        code, text, _ = report(*self.plain, "--stack-limit", "4000")
        self.assertEqual(code, 0, text)
        self.assertIn("__indirect_call -> deeper_through_pointer", text)
        self.assertGreaterEqual(frame_of(text, "deeper_through_pointer"), 400)

    def test_total_is_thread_plus_each_nesting_level_with_its_frame(self):
        _, text, _ = report(*self.plain, "--stack-limit", "4000")
        total = int(re.search(r"worst-case stack depth: (\d+) bytes", text).group(1))
        thread = int(re.search(r"thread \(from Reset_Handler\): (\d+) bytes", text).group(1))
        levels = [int(d) for d in re.findall(rf"priority \d+: frame {FRAME} \+ (\d+) bytes", text)]
        self.assertEqual(len(levels), 3, text)  # SysTick, USART1, TIM3
        self.assertEqual(total, thread + sum(FRAME + d for d in levels))
        self.assertGreaterEqual(levels[1], 40)  # USART1's buffer
        self.assertEqual(thread, sum(int(f) for f in re.findall(
            r"^      (?:__indirect_call -> )?\S+ \((\d+)\)$",
            text.split("thread (from Reset_Handler)")[1].split("  + ")[0], re.M)))

    def test_limit_is_enforced(self):
        _, text, _ = report(*self.plain, "--stack-limit", "4000")
        total = int(re.search(r"worst-case stack depth: (\d+) bytes", text).group(1))
        self.assertEqual(report(*self.plain, "--stack-limit", str(total + 1))[0], 0)
        code, text, output = report(*self.plain, "--stack-limit", str(total))
        self.assertEqual(code, 1)
        self.assertIn("reaches the limit", output)

    def test_layout_and_sizes(self):
        _, text, _ = report(*self.plain, "--stack-limit", "4000")
        self.assertIn("166-word vector table at 0x08000000", text)
        self.assertIn("stack 1024 included", text)
        self.assertIn("heap: none", text)

    def test_an_allocator_fails_the_image(self):
        code, text, output = report(*build("sbrk", ["-DWITH_SBRK"]), "--stack-limit", "4000")
        self.assertEqual(code, 1)
        self.assertIn("heap functions linked: _sbrk", output)

    def test_recursion_has_no_bound(self):
        code, text, output = report(*build("recursion", ["-DWITH_RECURSION"]), "--stack-limit", "4000")
        self.assertEqual(code, 1)
        self.assertRegex(text, r"recursion: (ping -> pong -> ping|pong -> ping -> pong)")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--cxx", default="arm-none-eabi-g++")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
