#!/usr/bin/env python3
"""Measures the Release program beside bare floor programs, in one run on one machine, and
writes the figures as a Markdown table.

    bench/run.py            full run, writes bench/RESULTS.md
    bench/run.py --quick    fewer repetitions (CI), writes build-bench/RESULTS-quick.md

Needs valgrind and strace. Run by hand; it asserts nothing.
"""

import argparse
import datetime
import os
import platform
import pty
import re
import resource
import select
import statistics
import subprocess
import sys
import tempfile
import time
import tty

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")
CARS = os.path.join(BUILD, "cars")
FLOOR_MENU = os.path.join(BUILD, "bench", "floor_menu")
FLOOR_KEYS = os.path.join(BUILD, "bench", "floor_keys")
PEAK_RSS = os.path.join(BUILD, "bench", "peak_rss")


def build():
    subprocess.run(["cmake", "--preset", "bench"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "bench", "--parallel"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)


def session_script():
    """100 adds, 100 searches of the car in the last slot, 100 reserves, 100 cancels and a
    listing of all 100 with its 100 pause keys; each command's pause key is the line end."""
    script = "".join(f"1C{i} Van {1000 + i} Red {i}\n" for i in range(100))
    script += "3C99\n" * 100 + "".join(f"5C{i}\n" for i in range(100))
    script += "".join(f"6C{i}\n" for i in range(100))
    script += "4" + "k" * 100 + "k" + "x"
    return script.encode(), 401


def run_with_input(argv, data, prefix=()):
    with tempfile.TemporaryFile() as stdin:
        stdin.write(data)
        stdin.seek(0)
        return subprocess.run(list(prefix) + argv, stdin=stdin, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, check=True)


def instructions(argv, data):
    """Instructions executed, counted by callgrind: the same figure on a busy machine."""
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "callgrind.out")
        run = run_with_input(argv, data, ["valgrind", "--tool=callgrind",
                                          f"--callgrind-out-file={out}"])
        match = re.search(r"Collected : (\d+)", run.stderr.decode())
        return int(match.group(1))


def wall_ms(argv, data, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        run_with_input(argv, data)
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def write_calls(argv, data):
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "strace.out")
        run_with_input(argv, data, ["strace", "-f", "-c", "-e", "trace=write", "-o", out])
        with open(out) as f:
            for line in f:
                fields = line.split()
                if fields and fields[-1] == "write":
                    return int(fields[3])
    return 0


def heap_allocations(argv, data):
    run = run_with_input(argv, data, ["valgrind", "--tool=memcheck"])
    match = re.search(r"total heap usage: ([\d,]+) allocs", run.stderr.decode())
    return int(match.group(1).replace(",", ""))


def peak_rss_kb(argv, data):
    return int(run_with_input(argv, data, [PEAK_RSS]).stdout.decode().split()[-1])


def flush_points(transcript):
    """Where the program writes: each line end, and each text it then waits after: the named
    prompts, and the last text before a pause key (a listing's status line, a message)."""
    text = transcript.decode(errors="replace")
    prompts = len(re.findall(r"(?:Press Selection:|ID : |Kind : |Price : |Color : |Model : )", text))
    return text.count("\n"), prompts


class Pty:
    """The program at a pseudo-terminal that answers its requests for the cursor's place at once,
    as a terminal does (each glyph it measures taken for one column), or never."""

    def __init__(self, argv, env=None, answers=True):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execvpe(argv[0], argv, env if env is not None else os.environ)
        self.seen = b""
        self.answers = answers
        self.asked = 0

    def expect(self, text, timeout=5):
        while text not in self.seen:
            ready, _, _ = select.select([self.fd], [], [], timeout)
            if not ready:
                raise RuntimeError(f"no {text!r} within {timeout} s")
            self.seen += os.read(self.fd, 4096)
            requests = self.seen.count(b"\x1b[6n")
            if self.answers and requests > self.asked:
                os.write(self.fd, b"\x1b[1;2R" * (requests - self.asked))
            self.asked = requests
        self.seen = self.seen[self.seen.index(text) + len(text):]
        self.asked = self.seen.count(b"\x1b[6n")

    def close(self):
        os.write(self.fd, b"x")
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def menu_key_samples(argv):
    """Key 9 written at the menu until "Invalid Selection" is read back, in microseconds, one
    sample for each next()."""
    term = Pty(argv)
    try:
        while True:
            term.expect(b"Press Selection:")
            start = time.perf_counter()
            os.write(term.fd, b"9")
            term.expect(b"Invalid Selection")
            yield (time.perf_counter() - start) * 1e6
            os.write(term.fd, b"k")
    finally:
        os.write(term.fd, b"k")  # the pause after the last sample: then x at the menu
        term.expect(b"Press Selection:")
        term.close()


def answer_key_samples(argv, inside):
    """A character typed in an answer at Search, in microseconds until its echo is read back: at
    the end of the answer (its echo alone), or inside it (the rest drawn again, the cursor put
    back), at an xterm of 80 columns."""
    term = Pty(argv, terminal_env("xterm"))
    try:
        term.expect(b"Press Selection:")
        os.write(term.fd, b"3")
        term.expect(b"ID : ")
        typed = 0
        while True:
            if typed == 60:  # the answer kept within one row
                os.write(term.fd, b"\x15")
                term.expect(b"\x1b[J")
                typed = 0
            if inside and typed == 0:
                os.write(term.fd, b"b\x1b[H")
                term.expect(b"\r\x1b[5C")
            start = time.perf_counter()
            os.write(term.fd, b"a")
            typed += 1
            term.expect(b"\r\x1b[%dC" % (5 + typed) if inside else b"a")
            yield (time.perf_counter() - start) * 1e6
    finally:
        os.write(term.fd, b"\rk")
        term.expect(b"Press Selection:")
        term.close()


def in_turns(samplers, keys):
    """A sample of each sampler in turn, keys times, so that all see the same machine: for each,
    the median and the 99th percentile."""
    results = [[] for _ in samplers]
    for key in range(keys):
        order = list(zip(results, samplers))
        if key % 2:
            order.reverse()  # neither always first after the other's key
        for taken, sampler in order:
            taken.append(next(sampler))
    for sampler in samplers:
        sampler.close()
    figures = []
    for taken in results:
        taken.sort()
        figures.append((statistics.median(taken), taken[int(len(taken) * 0.99) - 1]))
    return figures


def mode_switches_per_key(argv, keys):
    """Terminal settings changed (TCSETS* ioctls, counted by strace) per key, less the two of
    start and exit."""
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "strace.out")
        term = Pty(["/usr/bin/strace", "-f", "-e", "trace=ioctl", "-o", out] + argv,
                   terminal_env("xterm"))
        for _ in range(keys):
            term.expect(b"Press Selection:")
            os.write(term.fd, b"9")
            term.expect(b"Invalid Selection")
            os.write(term.fd, b"k")
        term.close()
        with open(out) as f:
            switches = sum(1 for line in f if re.search(r"ioctl\(0, TCSETS", line))
    return max(switches - 2, 0) / (2 * keys)


def terminal_env(term):
    """The environment with TERM set to term, or with no TERM at all when term is None."""
    env = {k: v for k, v in os.environ.items() if k != "TERM"}
    if term is not None:
        env["TERM"] = term
    return env


def terminal_instructions(argv, term):
    """Instructions from start to exit at a pseudo-terminal: up to the first menu, then key x."""
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "callgrind.out")
        session = Pty(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                       f"--log-file={os.path.join(scratch, 'valgrind.log')}"] + argv,
                      terminal_env(term))
        session.expect(b"Press Selection:", 60)
        session.close()
        with open(out) as f:
            return int(re.search(r"^summary: (\d+)", f.read(), re.M).group(1))


def terminal_start_ms(argv, term, runs, answers=True):
    """Wall time from the start at a pseudo-terminal until the first menu is read back; with a
    terminal that answers the requests for the cursor's place at once, or one that never does."""
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        session = Pty(argv, terminal_env(term), answers)
        session.expect(b"Press Selection:")
        times.append((time.perf_counter() - start) * 1000)
        session.close()
    return statistics.median(times)


def read_calls(pid):
    """The read calls the process has made so far."""
    with open(f"/proc/{pid}/io") as f:
        return int(re.search(r"^syscr: (\d+)", f.read(), re.M).group(1))


def wait_until_idle(pid, reads):
    """Until the process has made `reads` read calls in all and sleeps waiting for its terminal
    again: then it has drawn what it read."""
    def waiting():
        with open(f"/proc/{pid}/wchan") as f:
            return "select" in f.read()

    deadline = time.monotonic() + 10
    while read_calls(pid) < reads or not waiting():
        if time.monotonic() > deadline:
            raise RuntimeError("the program did not take the keys within 10 s")
        time.sleep(0.001)


def word_erase_ms(argv, length):
    """Ctrl-W over a word of `length` bytes at Search, at an xterm of 80 columns and 24 rows: from
    the key until the answer's clear is read back, in milliseconds."""
    term = Pty(argv, terminal_env("xterm"))
    term.expect(b"Press Selection:")
    os.write(term.fd, b"3")
    term.expect(b"ID : ")
    before = read_calls(term.pid)
    os.write(term.fd, b"w" * length)
    wait_until_idle(term.pid, before + length)  # the paste drawn before the key is timed
    term.seen = b""
    start = time.perf_counter()
    os.write(term.fd, b"\x17")
    term.expect(b"\x1b[J")
    elapsed = (time.perf_counter() - start) * 1000
    os.write(term.fd, b"w\rk")  # an answer, then the pause
    term.expect(b"Press Selection:")
    term.close()
    return elapsed


def machine():
    cpu = platform.processor() or "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{platform.system()} {platform.release()}, {cpu}, {os.cpu_count()} cores"


def ratio(a, b):
    return a / b if b else float("inf")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true", help="fewer repetitions")
    parser.add_argument("--out", help="where to write the table")
    args = parser.parse_args()
    runs, keys = (5, 100) if args.quick else (21, 1000)
    out_path = args.out or (os.path.join(BUILD, "RESULTS-quick.md") if args.quick
                            else os.path.join(ROOT, "bench", "RESULTS.md"))

    build()
    exit_only = b"x"
    script, commands = session_script()
    transcript = run_with_input([CARS], script).stdout

    start_prog = instructions([CARS], exit_only)
    start_floor = instructions([FLOOR_MENU], exit_only)
    wall_prog = wall_ms([CARS], exit_only, runs)
    wall_floor = wall_ms([FLOOR_MENU], exit_only, runs)
    session_instr = instructions([CARS], script)
    writes = write_calls([CARS], script)
    line_ends, prompts = flush_points(transcript)
    pauses = commands - 1 + 100  # one after each command but X, and one after each listed car
    heap_start = heap_allocations([CARS], exit_only)
    heap_session = heap_allocations([CARS], script)
    heap_floor = heap_allocations([FLOOR_MENU], exit_only)
    key_prog, key_floor = in_turns([menu_key_samples([CARS]), menu_key_samples([FLOOR_KEYS])],
                                   keys)
    append_prog, append_floor = in_turns(
        [answer_key_samples([CARS], inside=False), menu_key_samples([FLOOR_KEYS])], keys)
    insert_prog, insert_floor = in_turns(
        [answer_key_samples([CARS], inside=True), menu_key_samples([FLOOR_KEYS])], keys)
    word_erase = word_erase_ms([CARS], 4095)
    switches = mode_switches_per_key([CARS], 50)
    rss_prog = peak_rss_kb([CARS], script)
    rss_floor = peak_rss_kb([FLOOR_MENU], exit_only)
    start_terminal = terminal_instructions([CARS], "xterm")
    menu_xterm = terminal_start_ms([CARS], "xterm", runs)
    menu_no_term = terminal_start_ms([CARS], None, runs)
    menu_unanswered = terminal_start_ms([CARS], "xterm", 3, answers=False)

    rows = [
        ("Start-up and exit, instructions (script \"x\")", f"{start_prog:,}", f"{start_floor:,}",
         "at most 1.10 x floor", f"{ratio(start_prog, start_floor):.3f} x"),
        ("Start-up and exit, wall time, median of %d" % runs, f"{wall_prog:.2f} ms",
         f"{wall_floor:.2f} ms", "(reported)", f"{ratio(wall_prog, wall_floor):.2f} x"),
        (f"Session of {commands} commands, instructions per command",
         f"{(session_instr - start_prog) / commands:,.0f}", "", "(reported)", ""),
        (f"Session, write calls ({writes / commands:.1f} per command)", f"{writes:,}", "",
         f"at most {line_ends:,} line ends + {prompts:,} prompts = {line_ends + prompts:,}; "
         f"+ {pauses} pauses = {line_ends + prompts + pauses:,}",
         "met" if writes <= line_ends + prompts else
         ("met, counting a pause as a prompt" if writes <= line_ends + prompts + pauses
          else "MISSED")),
        ("Heap allocations: script \"x\" / session", f"{heap_start} / {heap_session}",
         f"{heap_floor}", "none after start", "met" if heap_session == heap_start else "MISSED"),
        (f"Key response at a terminal, median of {keys} (taken in turns with the floor's)",
         f"{key_prog[0]:.0f} us", f"{key_floor[0]:.0f} us", "at most 1.0 x floor",
         f"{ratio(key_prog[0], key_floor[0]):.2f} x"),
        (f"Key response at a terminal, 99th percentile", f"{key_prog[1]:.0f} us",
         f"{key_floor[1]:.0f} us", "at most 1.2 x floor", f"{ratio(key_prog[1], key_floor[1]):.2f} x"),
        (f"Key response in an answer, a character typed at its end, median of {keys}",
         f"{append_prog[0]:.0f} us", f"{append_floor[0]:.0f} us", "at most 1.0 x floor",
         f"{ratio(append_prog[0], append_floor[0]):.2f} x"),
        (f"Key response in an answer, a character typed at its end, 99th percentile",
         f"{append_prog[1]:.0f} us", f"{append_floor[1]:.0f} us", "at most 1.2 x floor",
         f"{ratio(append_prog[1], append_floor[1]):.2f} x"),
        (f"Key response in an answer, a character typed inside it (the rest drawn again), "
         f"median / 99th percentile of {keys}", f"{insert_prog[0]:.0f} / {insert_prog[1]:.0f} us",
         f"{insert_floor[0]:.0f} / {insert_floor[1]:.0f} us", "(reported)",
         f"{ratio(insert_prog[0], insert_floor[0]):.2f} / "
         f"{ratio(insert_prog[1], insert_floor[1]):.2f} x"),
        ("Ctrl-W over a word of 4,095 bytes, until its erasure is read back",
         f"{word_erase:.2f} ms", "", "(reported)", ""),
        ("Terminal mode switches per key (100 keys)", f"{switches:g}", "0", "0",
         "met" if switches == 0 else "MISSED"),
        ("Start-up and exit at a terminal, TERM=xterm, instructions (beside: scripted \"x\")",
         f"{start_terminal:,}", f"{start_prog:,}", "(reported)",
         f"{ratio(start_terminal, start_prog):.3f} x"),
        (f"Start-up to the first menu at a terminal, wall time, median of {runs} "
         "(TERM=xterm, glyph widths measured; beside: no TERM)", f"{menu_xterm:.2f} ms",
         f"{menu_no_term:.2f} ms", "(reported)", f"{ratio(menu_xterm, menu_no_term):.2f} x"),
        ("Start-up to the first menu at a terminal that never answers the measuring, median of 3 "
         "(TERM=xterm; beside: answered at once)", f"{menu_unanswered:.2f} ms",
         f"{menu_xterm:.2f} ms", "(reported: the wait's deadline)",
         f"{ratio(menu_unanswered, menu_xterm):.0f} x"),
        ("Peak memory (max RSS; program over the session)", f"{rss_prog:,} KiB",
         f"{rss_floor:,} KiB", "at most 1.10 x floor", f"{ratio(rss_prog, rss_floor):.3f} x"),
    ]
    lines = [
        "# Benchmark results",
        "",
        f"Measured by `bench/run.py{' --quick' if args.quick else ''}` on "
        f"{datetime.date.today().isoformat()}, {machine()}; Release build with "
        f"{subprocess.run(['c++', '--version'], stdout=subprocess.PIPE, text=True).stdout.splitlines()[0]}.",
        "Floors: `bench/floor_menu.cpp` writes the same menu with iostreams and ends; "
        "`bench/floor_keys.cpp` stays in single-key mode and writes the same reply to a key. "
        "The start-up at a terminal, where the terminfo entry is loaded, stands beside the "
        "program's own start-up scripted or with no TERM.",
        "",
        "| figure | cars | floor | target | result |",
        "|---|---|---|---|---|",
    ]
    lines += [f"| {' | '.join(row)} |" for row in rows]
    os.makedirs(os.path.dirname(out_path), exist_ok=True)
    with open(out_path, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines))


if __name__ == "__main__":
    sys.exit(main())
