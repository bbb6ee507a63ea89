#!/usr/bin/env python3
"""Size, heap and stack report of one firmware image.

Run after each firmware link:
  firmware_report.py --elf build/firmware/ticktimer.elf --name ticktimer \
      --build-dir build/firmware --out build/firmware/ticktimer.report.txt

Writes the report file and prints a short summary. Fails (exit status 1) when
the image links an allocator (malloc, free, _sbrk, ...) or when the worst-case
stack depth reaches the limit (768 of the 1024-byte stack by default).

Stack depth: the call graph and frame sizes come from GCC's
-fcallgraph-info=su output (<object>.ci next to each object the map file names).
Functions without such a file (C library, compiler runtime) are measured from
their disassembly: the prologue's push, vpush and sp adjustment give the frame,
bl/b.w/blx give the calls. An indirect call may reach any function whose
address is stored somewhere in the image (outside the vector table). The
figure is the deepest path from the reset entry plus, for every interrupt
level that can nest (SysTick 15 < USART1 3 < TIM3 1), an exception frame with
the floating-point state (26 words) and its alignment word, plus the deepest
path of that handler.
"""

from __future__ import annotations

import argparse
import os
import re
import struct
import subprocess
import sys
from dataclasses import dataclass, field

FLASH1 = (0x08000000, 0x08100000)
FLASH2 = (0x08100000, 0x08200000)
AXI_SRAM = (0x24000000, 0x24080000)
ALLOCATOR_SYMBOLS = ("malloc", "free", "calloc", "realloc", "_sbrk", "sbrk", "_malloc_r", "_free_r")
# Handlers that can nest, lowest priority first: (vector entry, priority).
NESTING = (("SysTick_Handler", 15), ("USART1_IRQHandler", 3), ("TIM3_IRQHandler", 1))
EXCEPTION_FRAME = 26 * 4 + 4  # FP frame (R0-R3, R12, LR, PC, xPSR, S0-S15, FPSCR, reserved) + alignment
INDIRECT = "__indirect_call"


# ---- ELF -------------------------------------------------------------------------------

@dataclass
class Section:
    name: str
    type: int
    flags: int
    addr: int
    offset: int
    size: int


@dataclass
class Symbol:
    name: str
    value: int
    size: int
    kind: int  # STT_*
    bind: int  # STB_*
    shndx: int
    file: str  # the STT_FILE entry that precedes a local symbol


SHT_PROGBITS, SHT_SYMTAB, SHT_NOBITS = 1, 2, 8
SHF_ALLOC = 2
STT_FUNC, STT_FILE = 2, 4
STB_LOCAL = 0


class Elf:
    def __init__(self, path: str):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        if d[:4] != b"\x7fELF" or d[4] != 1 or d[5] != 1:
            raise SystemExit(f"{path}: not a 32-bit little-endian ELF file")
        (shoff,) = struct.unpack_from("<I", d, 0x20)
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", d, 0x2E)
        raw = [struct.unpack_from("<IIIIIIIIII", d, shoff + i * shentsize) for i in range(shnum)]
        names = raw[shstrndx]
        self.sections = [
            Section(self._str(names[4], r[0]), r[1], r[2], r[3], r[4], r[5]) for r in raw
        ]
        self.symbols: list[Symbol] = []
        for i, r in enumerate(raw):
            if r[1] != SHT_SYMTAB:
                continue
            strtab = raw[r[6]][4]
            current_file = ""
            for off in range(r[4], r[4] + r[5], 16):
                name_off, value, size, info, _, shndx = struct.unpack_from("<IIIBBH", d, off)
                name = self._str(strtab, name_off)
                kind, bind = info & 0xF, info >> 4
                if kind == STT_FILE:
                    current_file = os.path.basename(name)
                    continue
                self.symbols.append(Symbol(name, value, size, kind, bind, shndx, current_file))

    def _str(self, table_offset: int, index: int) -> str:
        end = self.data.index(b"\0", table_offset + index)
        return self.data[table_offset + index:end].decode("utf-8", "replace")

    def functions(self) -> list[Symbol]:
        return [s for s in self.symbols if s.kind == STT_FUNC and s.shndx != 0]

    def section_bytes(self, s: Section) -> bytes:
        return self.data[s.offset:s.offset + s.size] if s.type != SHT_NOBITS else b""


def in_range(addr: int, r: tuple[int, int]) -> bool:
    return r[0] <= addr < r[1]


def memory_sizes(elf: Elf) -> dict[str, int]:
    sizes = {"flash1": 0, "flash2": 0, "ram": 0, "stack": 0}
    bounds = {s.name: s.value for s in elf.symbols if s.name in ("_sstack", "_estack")}
    for s in elf.sections:
        if not s.flags & SHF_ALLOC or s.size == 0:
            continue
        if in_range(s.addr, FLASH1):
            sizes["flash1"] += s.size
        elif in_range(s.addr, FLASH2):
            sizes["flash2"] += s.size
        elif in_range(s.addr, AXI_SRAM):
            sizes["ram"] += s.size
            if s.type == SHT_PROGBITS:
                sizes["flash1"] += s.size  # the initial values are stored in bank 1
    if len(bounds) == 2:
        sizes["stack"] = bounds["_estack"] - bounds["_sstack"]
    return sizes


def layout_problems(elf: Elf) -> list[str]:
    """What every image must look like: the vector table at the start of bank 1
    with the stack top and the reset entry, static data in AXI SRAM."""
    problems = []
    table = next((s for s in elf.sections if s.name == ".isr_vector"), None)
    symbols = {s.name: s for s in elf.symbols if s.shndx != 0}
    if table is None or table.addr != FLASH1[0] or table.size != 166 * 4:
        return ["no vector table of 166 words at 0x08000000"]
    sp, reset = struct.unpack_from("<II", elf.section_bytes(table), 0)
    if "_estack" not in symbols or sp != symbols["_estack"].value:
        problems.append(f"initial stack pointer {sp:#010x} is not _estack")
    if "Reset_Handler" not in symbols or reset != (symbols["Reset_Handler"].value | 1):
        problems.append(f"reset vector {reset:#010x} is not Reset_Handler with the Thumb bit")
    for s in elf.sections:
        if s.name in (".data", ".bss", ".tdata", ".tbss", ".stack") and s.size and not in_range(s.addr, AXI_SRAM):
            problems.append(f"{s.name} at {s.addr:#010x} is outside AXI SRAM")
    return problems


# ---- call graph --------------------------------------------------------------------------

@dataclass
class Function:
    key: str
    frame: int
    dynamic: bool = False
    calls: set[str] = field(default_factory=set)
    source: str = "callgraph"


NODE = re.compile(r'node: \{ title: "([^"]+)" label: "([^"]*)"')
EDGE = re.compile(r'edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)"')
FRAME = re.compile(r"\\n(\d+) bytes \(([a-z,]+)\)")


def local_key(file: str, name: str) -> str:
    return f"{os.path.basename(file)}:{name}"


def ci_key(title: str) -> str:
    # Functions with internal linkage are titled "<source path>:<symbol>".
    if ":" in title and title != INDIRECT:
        path, _, name = title.rpartition(":")
        return local_key(path, name)
    return title


def objects_in_map(map_path: str, build_dir: str) -> list[str]:
    objects = []
    seen = set()
    with open(map_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            for m in re.finditer(r"(\S+\.(?:obj|o))\b", line):
                path = m.group(1)
                if path in seen:
                    continue
                seen.add(path)
                objects.append(path if os.path.isabs(path) else os.path.join(build_dir, path))
    return objects


def read_callgraphs(objects: list[str]) -> tuple[dict[str, Function], list[str]]:
    functions: dict[str, Function] = {}
    used = []
    for obj in objects:
        ci = os.path.splitext(obj)[0] + ".ci"
        if not os.path.exists(ci):
            continue
        used.append(ci)
        with open(ci, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for m in NODE.finditer(text):
            frame = FRAME.search(m.group(2))
            if frame is None:
                continue  # a declaration: defined elsewhere
            key = ci_key(m.group(1))
            fn = Function(key, int(frame.group(1)), dynamic="dynamic" in frame.group(2) and "bounded" not in frame.group(2))
            old = functions.get(key)
            if old is not None:
                fn.frame = max(fn.frame, old.frame)
                fn.calls |= old.calls
            functions[key] = fn
        for m in EDGE.finditer(text):
            src, dst = ci_key(m.group(1)), ci_key(m.group(2))
            if src in functions:
                functions[src].calls.add(dst)
    return functions, used


def disassembled_functions(elf_path: str, objdump: str, wanted: dict[str, int]) -> dict[str, Function]:
    """Frames and calls of functions that have no call-graph file, from the image itself."""
    out = subprocess.run([objdump, "-d", "--no-show-raw-insn", elf_path], check=True,
                         capture_output=True, text=True).stdout
    functions: dict[str, Function] = {}
    addresses: dict[int, Function] = {}
    current: Function | None = None
    in_prologue = False
    for line in out.splitlines():
        head = re.match(r"^([0-9a-f]+) <([^>]+)>:$", line)
        if head:
            name = head.group(2)
            current = Function(name, 0, source="disassembly")
            functions[name] = current
            addresses[int(head.group(1), 16)] = current
            in_prologue = True
            continue
        if current is None:
            continue
        m = re.match(r"^\s*[0-9a-f]+:\s+(\S+)\s*(.*)$", line)
        if not m:
            continue
        op, args = m.group(1), m.group(2)
        if in_prologue:
            if op.startswith(("push", "stmdb")) and ("sp!" in args or op.startswith("push")):
                current.frame += 4 * register_count(args)
                continue
            if op.startswith("vpush"):
                current.frame += 8 * register_count(args)
                continue
            sub = re.match(r"^(?:sp, )?sp, #(\d+)", args)
            if op.startswith(("sub", "subw")) and sub:
                current.frame += int(sub.group(1))
                continue
            if not op.startswith(("mov", "ldr", "add", "str")):
                in_prologue = False
        if op.startswith(("sub", "subw")) and args.startswith("sp, ") and "#" not in args:
            current.dynamic = True  # sp lowered by a register amount
        branch = re.search(r"<([^>+]+)(\+0x[0-9a-f]+)?>", args)
        is_branch = op.startswith("b") and not op.startswith(("bx", "bic", "bfi", "bfc", "bkpt"))
        if is_branch and branch and branch.group(1) != current.key and (op.startswith("bl") or not branch.group(2)):
            current.calls.add(branch.group(1))  # a call, or a tail call into another function
        if op.startswith("blx") and "<" not in args:
            current.calls.add(INDIRECT)
        if op == "bx" and args.strip() != "lr":
            current.calls.add(INDIRECT)
    # objdump labels an address with one of its names; the others are aliases.
    for name, address in wanted.items():
        if name not in functions and address in addresses:
            functions[name] = addresses[address]
    return functions


def register_count(args: str) -> int:
    regs = re.search(r"\{([^}]*)\}", args)
    if not regs:
        return 0
    count = 0
    for part in regs.group(1).split(","):
        part = part.strip()
        r = re.match(r"^([a-z]+)(\d+)-[a-z]+(\d+)$", part)
        count += int(r.group(3)) - int(r.group(2)) + 1 if r else 1
    return count


def address_taken(elf: Elf, starts: dict[int, str]) -> set[str]:
    """Functions whose address (with the Thumb bit) is stored as a word of the image."""
    taken = set()
    for s in elf.sections:
        if not s.flags & SHF_ALLOC or s.type != SHT_PROGBITS or s.name == ".isr_vector":
            continue
        data = elf.section_bytes(s)
        for off in range((-s.addr) % 4, len(data) - 3, 4):
            (word,) = struct.unpack_from("<I", data, off)
            if word & 1 and (word & ~1) in starts:
                taken.add(starts[word & ~1])
    return taken


class StackAnalysis:
    def __init__(self, functions: dict[str, Function], indirect_targets: set[str]):
        self.functions = functions
        self.indirect_targets = indirect_targets
        self.memo: dict[str, tuple[int, list[str]]] = {}
        self.problems: list[str] = []

    def depth(self, key: str, path: tuple[str, ...] = ()) -> tuple[int, list[str]]:
        """Deepest stack use from entering `key`, with the path that reaches it."""
        if key in self.memo:
            return self.memo[key]
        if key in path:
            self.problems.append("recursion: " + " -> ".join(path[path.index(key):] + (key,)))
            return 0, [key + " (recursive)"]
        if key == INDIRECT:
            best: tuple[int, list[str]] = (0, [INDIRECT + " (no candidates)"])
            for target in sorted(self.indirect_targets):
                d, p = self.depth(target, path + (key,))
                if d > best[0]:
                    best = (d, [INDIRECT + " -> " + p[0]] + p[1:])
            self.memo[key] = best
            return best
        fn = self.functions.get(key)
        if fn is None:
            self.problems.append(f"no stack information for {key}")
            return 0, [key + " (unknown)"]
        if fn.dynamic:
            self.problems.append(f"{key} has a stack frame of unbounded size")
        best_callee: tuple[int, list[str]] = (-1, [])
        for callee in sorted(fn.calls):
            d, p = self.depth(callee, path + (key,))
            if d > best_callee[0]:
                best_callee = (d, p)
        best_callee = (max(best_callee[0], 0), best_callee[1])
        result = (fn.frame + best_callee[0], [f"{key} ({fn.frame})"] + best_callee[1])
        self.memo[key] = result
        return result


def analyse_stack(elf: Elf, elf_path: str, map_path: str, build_dir: str, objdump: str):
    objects = objects_in_map(map_path, build_dir)
    functions, ci_files = read_callgraphs(objects)
    image_functions = elf.functions()
    starts: dict[int, str] = {}
    for s in image_functions:
        key = local_key(s.file, s.name) if s.bind == STB_LOCAL else s.name
        starts.setdefault(s.value & ~1, key)
    # Keys the graph needs that no call-graph file defines: take them from the image.
    needed = set()
    for fn in functions.values():
        needed |= {c for c in fn.calls if c not in functions and c != INDIRECT}
    by_plain_name = {s.name for s in image_functions}
    needed |= {n for n, _ in NESTING} | {"Reset_Handler"}
    missing = {n for n in needed if n not in functions}
    # Library functions may call further library functions: close over the image.
    disassembled: dict[str, Function] = {}
    if missing:
        everything = disassembled_functions(elf_path, objdump,
                                            {s.name: s.value & ~1 for s in image_functions})
        todo = [n for n in missing if n in everything]
        while todo:
            name = todo.pop()
            if name in disassembled:
                continue
            disassembled[name] = everything[name]
            todo.extend(c for c in everything[name].calls if c not in functions and c not in disassembled
                        and c in everything)
    functions.update(disassembled)

    # Local functions the image has kept under a file:name key; drop graph nodes
    # that did not make it into the image (collected away by the linker).
    # A call to a function the image does not contain cannot happen in it (GCC
    # lists builtins such as memcpy that it later expanded inline).
    present = set(starts.values()) | by_plain_name
    functions = {k: v for k, v in functions.items() if k in present}
    for fn in functions.values():
        fn.calls = {c for c in fn.calls if c in present or c == INDIRECT}
    taken = {t for t in address_taken(elf, starts) if t in functions}
    analysis = StackAnalysis(functions, taken)

    main_depth, main_path = analysis.depth("Reset_Handler")
    levels = []
    vector_targets = vector_handlers(elf)
    for handler, priority in NESTING:
        if handler not in vector_targets or handler not in functions:
            continue
        d, p = analysis.depth(handler)
        levels.append((handler, priority, d, p))
    total = main_depth + sum(EXCEPTION_FRAME + d for _, _, d, _ in levels)
    return {
        "total": total,
        "main": (main_depth, main_path),
        "levels": levels,
        "ci_files": ci_files,
        "disassembled": sorted(disassembled),
        "indirect_targets": sorted(taken),
        "problems": sorted(set(analysis.problems)),
    }


def vector_handlers(elf: Elf) -> set[str]:
    """Names of the functions the vector table points at (Default_Handler aside)."""
    table = next((s for s in elf.sections if s.name == ".isr_vector"), None)
    if table is None:
        return set()
    data = elf.section_bytes(table)
    by_addr: dict[int, list[str]] = {}
    for s in elf.functions():
        by_addr.setdefault(s.value & ~1, []).append(s.name)
    default = {s.value & ~1 for s in elf.functions() if s.name == "Default_Handler"}
    names = set()
    for off in range(4, len(data), 4):
        (word,) = struct.unpack_from("<I", data, off)
        if word and (word & ~1) not in default:
            names.update(by_addr.get(word & ~1, []))
    return names


# ---- report ---------------------------------------------------------------------------------

def main(argv: list[str]) -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--elf", required=True)
    ap.add_argument("--name", required=True)
    ap.add_argument("--build-dir", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--map", help="linker map (default: <build-dir>/<name>.map)")
    ap.add_argument("--stack-limit", type=int, default=768, help="fail when the depth reaches this many bytes")
    ap.add_argument("--objdump", default="arm-none-eabi-objdump")
    args = ap.parse_args(argv)

    elf = Elf(args.elf)
    sizes = memory_sizes(elf)
    allocators = sorted({s.name for s in elf.symbols if s.name in ALLOCATOR_SYMBOLS and s.shndx != 0})
    stack = analyse_stack(elf, args.elf, args.map or os.path.join(args.build_dir, args.name + ".map"),
                          args.build_dir, args.objdump)

    failures = layout_problems(elf)
    if allocators:
        failures.append("heap functions linked: " + ", ".join(allocators))
    if stack["total"] >= args.stack_limit:
        failures.append(f"worst-case stack {stack['total']} bytes reaches the limit of {args.stack_limit}")
    if stack["problems"]:
        failures.append("stack depth not bounded: " + "; ".join(stack["problems"]))

    lines = [
        f"firmware image {args.name}: {args.elf}",
        "",
        "memory",
        f"  flash bank 1 (0x08000000)  {sizes['flash1']:8d} bytes",
        f"  flash bank 2 (0x08100000)  {sizes['flash2']:8d} bytes",
        f"  AXI SRAM     (0x24000000)  {sizes['ram']:8d} bytes (stack {sizes['stack']} included)",
        "",
        "layout: " + ("; ".join(layout_problems(elf)) or
                      "166-word vector table at 0x08000000, SP = _estack, reset entry = Reset_Handler|1, "
                      "static data and stack in AXI SRAM"),
        "",
        "heap: " + ("LINKED: " + ", ".join(allocators) if allocators else "none (no malloc, free or _sbrk)"),
        "",
        f"worst-case stack depth: {stack['total']} bytes (limit {args.stack_limit} of {sizes['stack']})",
        f"  thread (from Reset_Handler): {stack['main'][0]} bytes",
    ]
    lines += [f"      {step}" for step in stack["main"][1]]
    for handler, priority, depth, path in stack["levels"]:
        lines.append(f"  + {handler} at priority {priority}: frame {EXCEPTION_FRAME} + {depth} bytes")
        lines += [f"      {step}" for step in path]
    lines.append(f"  call graphs read: {len(stack['ci_files'])} files")
    if stack["disassembled"]:
        lines.append("  measured from the disassembly: " + ", ".join(stack["disassembled"]))
    if stack["indirect_targets"]:
        lines.append("  indirect calls may reach: " + ", ".join(stack["indirect_targets"]))
    for p in stack["problems"]:
        lines.append("  problem: " + p)
    lines.append("")
    lines.append("result: " + ("FAILED: " + "; ".join(failures) if failures else "ok"))
    with open(args.out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")

    print(f"{args.name}: flash1 {sizes['flash1']} B, flash2 {sizes['flash2']} B, RAM {sizes['ram']} B, "
          f"stack {stack['total']}/{args.stack_limit} B, heap {'LINKED' if allocators else 'none'}")
    for f_ in failures:
        print(f"{args.name}: error: {f_}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
