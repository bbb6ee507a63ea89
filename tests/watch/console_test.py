#!/usr/bin/env python3
"""The live console with a running program, over a pseudo-terminal and
over TCP: a line typed by a client reaches the firmware's line receiver
(read through the debugger at the receive callback), bytes the USART sends
reach the client, a client that leaves does not end the run and the next
one is served, and over TCP a second client is turned away while one is
connected.

The board image runs under --gdb: the debugger holds virtual time still
whenever the test needs it to, so that nothing here depends on how fast
the machine runs the program.

    console_test.py PROGRAM ELF NM WORK_DIR
"""
import os
import pathlib
import re
import select
import shutil
import socket
import subprocess
import sys
import time
import tty

USART1_TDR = 0x40011028
TIMEOUT = 60  # s of wall time for any one step; a step normally takes milliseconds


class Gdb:
    """The few remote-protocol packets the test needs, acknowledged mode."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        self.buf = b""

    def _read_packet(self):
        while True:
            m = re.search(rb"\$([^#]*)#[0-9a-fA-F]{2}", self.buf)
            if m:
                self.buf = self.buf[m.end():]
                self.sock.sendall(b"+")
                return m.group(1).decode()
            data = self.sock.recv(4096)
            if not data:
                raise RuntimeError("gdb server closed the connection")
            self.buf += data

    def ask(self, payload):
        checksum = sum(payload.encode()) & 0xFF
        self.sock.sendall(f"${payload}#{checksum:02x}".encode())
        return self._read_packet()

    def read(self, addr, n):
        return bytes.fromhex(self.ask(f"m{addr:x},{n:x}"))


def symbols(nm, elf):
    out = subprocess.run([nm, elf], capture_output=True, text=True, check=True).stdout
    return {f[2]: int(f[0], 16) for f in (l.split() for l in out.splitlines()) if len(f) == 3}


def next_client(where):
    """A client the console keeps: one turned away as busy tries again."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        client = Client(where)
        if client.sock is None or not select.select([client.fd], [], [], 1.0)[0]:
            return client  # a pty, or nothing said within a second: taken
        said = client.sock.recv(4096)
        if not said.startswith(b"console: another client") or time.monotonic() > deadline:
            raise RuntimeError(f"the console said {said!r} to a new client")
        client.close()


class Client:
    """One side of the console: a TCP connection or the pseudo-terminal."""

    def __init__(self, where):
        if where.startswith("127.0.0.1:"):
            self.sock = socket.create_connection(("127.0.0.1", int(where.split(":")[1])), timeout=TIMEOUT)
            self.fd = self.sock.fileno()
        else:
            self.sock = None
            self.fd = os.open(where, os.O_RDWR | os.O_NOCTTY)
            tty.setraw(self.fd)

    def send(self, data):
        os.write(self.fd, data)

    def read_until(self, want):
        got, deadline = b"", time.monotonic() + TIMEOUT
        while want not in got and time.monotonic() < deadline:
            if select.select([self.fd], [], [], 0.5)[0]:
                chunk = os.read(self.fd, 4096)
                if not chunk:
                    break
                got += chunk
        return got

    def close(self):
        if self.sock:
            self.sock.close()
        else:
            os.close(self.fd)


def start(program, elf, mode, work):
    out = work / mode.replace(":", "-")
    shutil.rmtree(out, ignore_errors=True)
    # Long enough never to end on its own: the test kills it.
    proc = subprocess.Popen([program, "--elf", elf, "--gdb", "0", "--console", mode, "--seconds", "100000",
                             "--out", str(out), "--max-wall-seconds", "300"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    where = gdb_port = None
    deadline = time.monotonic() + TIMEOUT
    seen = ""
    while (where is None or gdb_port is None) and time.monotonic() < deadline:
        line = proc.stderr.readline()
        if not line:
            break
        seen += line
        if m := re.search(r"console on (\S+)", line):
            where = m.group(1)
        if m := re.search(r"gdb server listening on 127\.0\.0\.1:(\d+)", line):
            gdb_port = int(m.group(1))
    if where is None or gdb_port is None:
        proc.kill()
        sys.exit(f"{mode}: the program did not say where its console and gdb server are:\n{seen}")
    return proc, where, gdb_port


def check(failures, what, ok, detail):
    print(f"{'ok' if ok else 'FAIL'}: {what}" + ("" if ok else f": {detail}"))
    if not ok:
        failures.append(what)


def exercise(program, elf, syms, mode, work, failures):
    proc, where, gdb_port = start(program, elf, mode, work)
    if mode.startswith("tcp"):
        check(failures, f"{mode}: listens on loopback", where.startswith("127.0.0.1:"), where)
    else:
        check(failures, f"{mode}: a pseudo-terminal", where.startswith("/dev/pts/"), where)
    first = Client(where)
    first.send(b"hi\r\n")
    second = Client(where) if mode.startswith("tcp") else None
    gdb = Gdb(gdb_port)
    callback = syms["HAL_UART_RxCpltCallback"]
    state, line = syms["USART_RX_STA"], syms["USART_RX_BUF"]
    gdb.ask(f"Z0,{callback:x},2")
    # The callback's fourth call is for the line feed: the carriage return
    # has been taken and the two letters stored.
    for _ in range(4):
        stop = gdb.ask("c")
    sta = int.from_bytes(gdb.read(state, 2), "little")
    check(failures, f"{mode}: the line reached PA10 (CR seen, 'hi' stored)",
          sta == 0x4002 and gdb.read(line, 2) == b"hi", f"stop {stop}, USART_RX_STA {sta:#06x}")
    if second:
        refused = second.read_until(b"\n")
        check(failures, f"{mode}: a second client is turned away", b"another client is connected" in refused,
              repr(refused))
        second.close()
    # Two bytes into the transmitter (holding and shift register): they
    # leave on PA9 at the baud rate and reach the client.
    gdb.ask(f"M{USART1_TDR:x},1:6f")
    gdb.ask(f"M{USART1_TDR:x},1:6b")
    gdb.sock.sendall(b"$c#63")  # runs on; the reply comes at the next stop
    echoed = first.read_until(b"ok")
    check(failures, f"{mode}: the USART's bytes reach the client", echoed == b"ok", repr(echoed))
    first.close()
    # The run goes on without a client, and takes the next one: a client
    # that comes before the run has seen the first one leave is turned
    # away, and comes again.
    third = next_client(where)
    third.send(b"yo")
    stop = gdb._read_packet()  # the callback again, for 'y'
    sta = int.from_bytes(gdb.read(state, 2), "little")
    check(failures, f"{mode}: after a client left the run goes on and the next one is heard",
          stop.startswith("T05") and sta == 0x8002 and proc.poll() is None,
          f"stop {stop}, USART_RX_STA {sta:#06x}, exit {proc.poll()}")
    third.close()
    gdb.sock.sendall(b"$k#6b")
    try:
        out, err = proc.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
    m = re.search(r"console: .*", out)
    check(failures, f"{mode}: the summary counts the bytes both ways",
          m is not None and "6 bytes in, 2 bytes out" in m.group(0), out + err)
    console = (work / mode.replace(":", "-") / "console.txt").read_bytes()
    check(failures, f"{mode}: console.txt is still written", console == b"ok", repr(console))


def check_run_unchanged(program, work, failures):
    """A console nobody talks to changes nothing the run writes."""
    def run(name, *extra):
        out = work / name
        r = subprocess.run([program, "--seconds", "2", "--out", str(out), *extra], capture_output=True, text=True,
                           timeout=TIMEOUT, stdin=subprocess.DEVNULL)
        if r.returncode != 0:
            sys.exit(f"{name}: exit {r.returncode}: {r.stdout}{r.stderr}")
        return {p.relative_to(out): p.read_bytes() for p in out.rglob("*") if p.is_file() and p.name != ".vboard-files"}
    plain = run("plain")
    for mode in ("pty", "tcp:0", "stdio"):
        live = run(f"unused-{mode.replace(':', '-')}", "--console", mode)
        differing = sorted(str(n) for n in plain.keys() | live.keys() if plain.get(n) != live.get(n))
        check(failures, f"{mode}: a run with the console unused writes what one without it writes", not differing,
              differing)


def check_port_in_use(program, work, failures):
    """A port already taken is refused before the run, with the reason."""
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen(1)
        port = taken.getsockname()[1]
        r = subprocess.run([program, "--console", f"tcp:{port}", "--out", str(work / "taken")],
                           capture_output=True, text=True, timeout=TIMEOUT)
    check(failures, "a port in use is refused", r.returncode == 2 and "Address already in use" in r.stderr
          and not (work / "taken").exists(), f"exit {r.returncode}: {r.stderr}")


def main():
    program, elf, nm, work = sys.argv[1:5]
    work = pathlib.Path(work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    syms = symbols(nm, elf)
    failures = []
    for mode in ("pty", "tcp:0"):
        exercise(program, elf, syms, mode, work, failures)
    check_run_unchanged(program, work, failures)
    check_port_in_use(program, work, failures)
    print(f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
