#!/usr/bin/env python3
"""Mutation testing of src/ against the project's own ctest, in the default and sanitizer builds.

Each mutant is one small change to one line of a file under src/, in whatever folder it lies
(the Windows layer, files ending in _windows.cpp or in a folder named windows, is left out): a
comparison's boundary moved or an equality flipped, && for || and back, an if or while
condition negated, an integer constant moved by one, or a simple statement dropped. Comments,
string and character literals, preprocessor lines and static_assert are never touched.

The checkout itself is only read. Every worker copies the tree (without .git and build
directories) to a temporary folder and builds it with the CMake presets `default` and `asan`
(AddressSanitizer and UBSan); then, for each mutant it takes, it writes the changed line,
rebuilds the default build incrementally and runs its ctest, and only if no test failed there
does the same in the sanitizer build; then it writes the line back, whatever happened. A
mutant is killed when a test fails in either build (the report says which), killed by a
timeout when its only failures are tests that ran out of time (counted apart, not as killed),
did not build when the default build fails, and survived otherwise. Survivors are matched
against tools/equivalent-mutants.txt (no difference any user could see) and
tools/race-only-mutants.txt (a difference only in a race no test can time), whose entries are
keyed by content (file, change, original line), not by line number; a survivor in neither is
missed. The Markdown report, header and figures alike, is written from the run alone (or
from its log); the exit status is 1 while any mutant is missed or any entry is stale, and the
run is refused while an entry has no reason.

Mutants are enumerated in file, line, column order, so the same tree gives the same mutants
in the same order, and the report lists them in that order however the workers interleave.

Every run's standard error is its progress log: a run line, then one line per mutant. Kept,
it lets the report be written again without building anything (--judge), once survivors are
explained, or with a later log of the mutants tried again after tests were added.

    python3 tools/mutate.py 2> mutation.log     # every file under src/
    python3 tools/mutate.py src/fleet -j 6      # one folder
    python3 tools/mutate.py src/menu/menu.cpp:40-80 --no-sanitizer --list
    python3 tools/mutate.py --judge mutation.log retried.log
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass
from datetime import datetime, timezone
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# What the program and its tests are built from.
PACKAGES = ["cmake", "g++", "libncurses-dev", "libgtest-dev", "libgmock-dev"]

# ---------------------------------------------------------------- reading the source


def blank(text):
    """The text with comments blanked and literal contents blanked, offsets and line ends kept,
    so that the searches below see only code."""
    out = list(text)
    i, n = 0, len(text)

    def wipe(a, b):
        for k in range(a, b):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            wipe(i, j)
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            wipe(i, j)
            i = j
        elif c == '"' and re.search(r'(^|[^\w])(u8|u|U|L)?R$', text[max(0, i - 3):i]):
            m = re.compile(r'"([^ ()\\\n]{0,16})\(').match(text, i)
            end = text.find(")" + m.group(1) + '"', m.end()) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 1
            wipe(i + 1, j)
            i = j + 1
        elif c in "\"'":
            word = re.search(r"\w*$", text[max(0, i - 32):i]).group()
            if c == "'" and word[:1].isdigit():  # a digit separator, as in 1'000
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            wipe(i + 1, min(j, n))
            i = j + 1
        else:
            i += 1
    return "".join(out)


def matching_paren(code, open_at):
    depth = 0
    for k in range(open_at, len(code)):
        if code[k] == "(":
            depth += 1
        elif code[k] == ")":
            depth -= 1
            if depth == 0:
                return k
    return -1


DECLARATION = re.compile(
    r"^(?:[A-Za-z_][\w:<>,]*(?:\s*[*&]+\s*|\s+))+[A-Za-z_]\w*\s*(?:=|\{|\(|\[|;|:)")
NOT_A_TYPE = {"return", "throw", "delete", "goto", "case", "else", "co_return", "co_yield",
              "new", "sizeof"}
STATEMENT_KEYWORDS = {"if", "for", "while", "switch", "else", "do", "case", "default", "try",
                      "catch"}


def is_declaration(code):
    code = code.strip()
    first = re.match(r"\w*", code).group()
    return first not in NOT_A_TYPE and DECLARATION.match(code) is not None


def skipped_lines(code_lines):
    """Indexes of preprocessor lines (with their continuations) and of lines inside
    static_assert: changing those tells nothing about the tests."""
    skip, going_on = set(), False
    for k, line in enumerate(code_lines):
        if going_on or line.lstrip().startswith("#"):
            skip.add(k)
            going_on = line.rstrip().endswith("\\")
    code = "\n".join(code_lines)
    for m in re.finditer(r"\bstatic_assert\s*\(", code):
        end = matching_paren(code, m.end() - 1)
        end = len(code) if end < 0 else end
        skip.update(range(code.count("\n", 0, m.start()), code.count("\n", 0, end) + 1))
    return skip


def body_lines(code_lines, skip):
    """Indexes of the lines that begin inside a function body: only there is a line ending in ;
    a statement that can go."""
    inside, stack, header = set(), [], ""
    for k, line in enumerate(code_lines):
        if k in skip:
            continue
        if line.strip() and stack and stack[-1]:
            inside.add(k)
        for c in line:
            if c == "{":
                h = header.strip()
                scope = bool(stack and stack[-1]) or not (
                    re.search(r"\b(namespace|class|struct|union|enum)\b", h) and "(" not in h
                    or re.fullmatch(r'extern\s*"\s*"', h))
                stack.append(scope)
                header = ""
            elif c == "}":
                if stack:
                    stack.pop()
                header = ""
            elif c == ";":
                header = ""
            else:
                header += c
        header += " "
    return inside


# ---------------------------------------------------------------- the mutants


@dataclass
class Mutant:
    file: str      # relative to the tree, with /
    line: int      # 1-based
    original: str  # the whole line, without its line end
    mutated: str
    change: str    # what changed, unique within the line: "< -> <=", "negate if #2", ...

    def key(self):
        return (self.file, self.change, self.original.strip())


SWAPS = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "==",
         "&&": "||", "||": "&&"}
# Binary operators are written with spaces around them, which keeps template brackets,
# shifts and arrows out.
OPERATOR = re.compile(r"(?<!\S)(<=|>=|==|!=|&&|\|\||<|>)(?=\s|$)")
CONSTANT = re.compile(r"(?<![\w.])(0[xX][0-9a-fA-F]+|\d+)([uUlL]*)(?![\w.])")
CONDITION = re.compile(r"\b(if|while)(\s+constexpr)?\s*\(")


def line_mutants(text, code, prev_code, in_body):
    """(start, end, replacement, change) for every mutant of one line."""
    found = []
    for m in OPERATOR.finditer(code):
        op = m.group(1)
        found.append((m.start(), m.end(), SWAPS[op], f"{op} -> {SWAPS[op]}"))
    for m in CONDITION.finditer(code):
        close = matching_paren(code, m.end() - 1)
        cond = code[m.end():close]
        if close < 0 or ";" in cond or is_declaration(cond):
            continue  # conditions over several lines, and those that declare, stay
        found.append((m.end(), close, "!(" + text[m.end():close] + ")", f"negate {m.group(1)}"))
    for m in CONSTANT.finditer(code):
        digits, suffix, start = m.group(1), m.group(2), m.start()
        value = int(digits, 8) if re.fullmatch(r"0\d+", digits) else int(digits, 0)
        # A unary minus belongs to the constant: -1 moves to 0 and -2, not to -0.
        if re.search(r"(^|[=(,\[{?:<>!&|+*/%]|\breturn)\s*-$", code[:start]):
            start = code.rindex("-", 0, start)
            value = -value
        for moved in (value + 1, value - 1):
            sign = "-" if moved < 0 else ""
            new = sign + (digits[:2] + format(abs(moved), "x") if digits[:2] in ("0x", "0X")
                          else str(abs(moved)))
            was = text[start:m.start()] + digits
            found.append((start, m.end(), new + suffix, f"{was}{suffix} -> {new}{suffix}"))
    stripped = code.strip()
    first = re.match(r"\w*", stripped).group()
    if (in_body and stripped.endswith(";") and not re.search(r"[{}]", stripped)
            and prev_code.rstrip()[-1:] in (";", "{", "}", ":")
            and first not in STATEMENT_KEYWORDS and not is_declaration(stripped)):
        found.append((0, len(text), "", "drop statement"))
    return found


def file_mutants(path, rel):
    text = path.read_text(encoding="utf-8", errors="surrogateescape")
    lines = text.split("\n")
    code_lines = blank(text).split("\n")
    skip = skipped_lines(code_lines)
    inside = body_lines(code_lines, skip)
    mutants, prev = [], ""
    for k, (line, code) in enumerate(zip(lines, code_lines)):
        if k in skip:
            continue
        seen = {}
        for start, end, new, change in sorted(line_mutants(line, code, prev, k in inside),
                                              key=lambda f: (f[0], f[1])):
            seen[change] = seen.get(change, 0) + 1
            if seen[change] > 1:
                change += f" #{seen[change]}"
            mutants.append(Mutant(rel, k + 1, line, line[:start] + new + line[end:], change))
        if code.strip():
            prev = code
    return mutants


def windows_layer(rel):
    """The Windows layer is built only by the cross build, which has no tests to run."""
    parts = Path(rel).parts
    return parts[-1].endswith("_windows.cpp") or "windows" in parts[:-1]


def source_files(tree):
    """Every source file under src/, in whatever folders it lies, but the Windows layer."""
    files = sorted(p for p in (tree / "src").rglob("*")
                   if p.suffix in (".cpp", ".h", ".hpp", ".cc") and p.is_file()
                   and not windows_layer(p.relative_to(tree / "src").as_posix()))
    return [(p, p.relative_to(tree).as_posix()) for p in files]


def parse_scope(scope):
    """PATH or PATH:N or PATH:N-M; PATH is a file or a directory, relative to the tree."""
    m = re.fullmatch(r"(.*?)(?::(\d+)(?:-(\d+))?)?", scope)
    path = Path(m.group(1))
    if not (ROOT / path).exists():
        sys.exit(f"no such file or folder in the tree: {m.group(1)}")
    path = (ROOT / path).resolve().relative_to(ROOT).as_posix()
    low = int(m.group(2)) if m.group(2) else 1
    high = int(m.group(3)) if m.group(3) else (low if m.group(2) else 10**9)
    return path, low, high


def in_scope(mutant, scopes):
    if not scopes:
        return True
    return any((mutant.file == p or mutant.file.startswith(p + "/")) and lo <= mutant.line <= hi
               for p, lo, hi in scopes)


def fully_covered(file, scopes):
    return not scopes or any((file == p or file.startswith(p + "/")) and lo <= 1 and hi >= 10**9
                             for p, lo, hi in scopes)


# ---------------------------------------------------------------- explanations

KINDS = ("equivalent", "race-only")  # the two kinds of explained survivor, one file each


def read_explanations(path, kind, problems):
    """Entries 'FILE | CHANGE | ORIGINAL LINE | REASON' of one file; the original line may
    itself hold ' | ', so FILE and CHANGE are cut from the left and REASON from the right.
    What is wrong with an entry goes to problems: an entry without a reason explains
    nothing, and the run refuses it rather than count its mutant as explained."""
    entries = []
    if not path.exists():
        return entries
    seen = {}
    for number, raw in enumerate(path.read_text(encoding="utf-8").split("\n"), 1):
        if not raw.strip() or raw.lstrip().startswith("#"):
            continue
        where = f"{display(path)}:{number}"
        line = raw.rstrip()
        if line.endswith(" |"):  # the separator before an empty reason, its space trimmed
            line += " "
        head = line.split(" | ", 2)
        if len(head) < 3 or " | " not in head[2]:
            problems.append(f"{where}: expected FILE | CHANGE | ORIGINAL LINE | REASON")
            continue
        original, reason = head[2].rsplit(" | ", 1)
        key = (head[0].strip(), head[1].strip(), original.strip())
        if not all(key):
            problems.append(f"{where}: FILE, CHANGE and ORIGINAL LINE must all be given")
            continue
        if not reason.strip():
            problems.append(f"{where}: no reason given: an entry says why its mutant is "
                            f"{kind}, or it does not belong in the file")
            continue
        if key in seen:
            problems.append(f"{where}: the same mutant as line {seen[key]}")
            continue
        seen[key] = number
        entries.append({"key": key, "reason": reason.strip(), "where": where, "kind": kind})
    return entries


def explanation_problems(entries):
    """A mutant explained in both files is both and neither: refused."""
    first = {}
    problems = []
    for e in entries:
        other = first.setdefault(e["key"], e)
        if other is not e and other["kind"] != e["kind"]:
            problems.append(f"{e['where']}: the same mutant is explained as {other['kind']} "
                            f"at {other['where']}")
    return problems


# ---------------------------------------------------------------- workers

# The builds each mutant may be tried in, by CMake preset, in the order they are tried: the
# default build is the quicker, and the sanitizer build only sees the mutants it let through.
BUILDS = {"default": "the default build (preset `default`)",
          "asan": "the sanitizer build (preset `asan`: AddressSanitizer and "
                  "UndefinedBehaviorSanitizer)"}


class Stopped(Exception):
    pass


STOP = threading.Event()
LOCK = threading.Lock()


@dataclass
class Result:
    outcome: str            # "killed", "timeout", "did not build" or "survived"
    build: str = ""         # the preset whose build or tests gave the outcome
    tests: tuple = ()       # the tests that failed or ran out of time
    unbuilt_in: tuple = ()  # later builds that could not build a mutant the first one built


class Worker:
    def __init__(self, number, base, args):
        self.dir = base / f"w{number}"
        self.log = base / f"w{number}.log"
        self.args = args
        self.proc = None

    def run(self, cmd, timeout):
        """(status, output); status None when the time ran out, below 0 for a signal."""
        with LOCK:
            if STOP.is_set():
                raise Stopped
            with open(self.log, "wb") as log:
                # A session of its own: Ctrl-C reaches only this script, which then ends the
                # children itself, after putting the line back.
                self.proc = subprocess.Popen(cmd, cwd=self.dir, stdout=log, stderr=log,
                                             stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            found = self.wait_unreaped(timeout)
        finally:
            # The leader is not reaped yet, so its group id cannot have been taken by another
            # process by the time the group is killed.
            with LOCK:
                self.end_children()
                self.proc.wait()
                self.proc = None
        if STOP.is_set():
            raise Stopped
        status = None
        if found is not None:
            status = found.si_status if found.si_code == os.CLD_EXITED else -found.si_status
        return status, self.log.read_text(errors="replace")

    def wait_unreaped(self, timeout):
        """Waits for the child to end without reaping it; None when the time ran out."""
        deadline = time.monotonic() + timeout
        pause = 0.001
        while True:
            found = os.waitid(os.P_PID, self.proc.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
            if found is not None and found.si_pid == self.proc.pid:
                return found
            if time.monotonic() >= deadline:
                return None
            time.sleep(pause)
            pause = min(pause * 2, 0.05)

    def end_children(self):
        """Kills the process group, and any program of this copy that left it (a session on
        a pseudo-terminal does): a mutant that loops must not outlive its test. Called with
        LOCK held, so that a stop and the end of a command do not both reach for the pid."""
        proc = self.proc
        if proc is not None and proc.pid > 0 and proc.returncode is None:
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        mine = str(self.dir) + "/"
        me = os.getpid()
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                pid = int(entry)
                if pid <= 0 or pid == me:
                    continue
                try:
                    if os.readlink(f"/proc/{entry}/exe").startswith(mine):
                        os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass

    def configure(self, preset):
        status, out = self.run(["cmake", "--preset", preset], timeout=600)
        if status != 0:
            raise RuntimeError(f"cmake --preset {preset} failed in the copy:\n" + out[-3000:])

    def build(self, preset):
        status, out = self.run(["cmake", "--build", "--preset", preset, "--parallel",
                                str(self.args.build_jobs)], timeout=self.args.build_timeout)
        return status == 0, out

    def test(self, preset):
        """(passed, timed_out, tests, output): timed_out when every test that failed ran out
        of time (or ctest itself did), tests the names of those that failed."""
        limit = self.args.timeout
        # The unit tests first: they take seconds, kill most mutants of the pure rules, and
        # would otherwise wait behind the terminal tests, which ctest starts first as the
        # slowest.
        for selection in (["-L", "^unit$"], ["-LE", "^unit$"]):
            status, out = self.run(["ctest", "--preset", preset, "-j", str(self.args.ctest_jobs),
                                    "--timeout", str(limit), "--stop-on-failure", *selection],
                                   timeout=limit * 10 + 60)
            if status != 0:
                break
        if status == 0:
            return True, False, (), out
        if status is None:
            return False, True, ("(ctest itself ran out of time)",), out
        failed = failed_tests(out)
        if not failed:
            return False, False, (f"(ctest ended with status {status})",), out
        timed_out = all(state == "Timeout" for _, state in failed)
        return False, timed_out, tuple(name for name, _ in failed), out

    def set_up(self):
        """Copies the tree and builds it in every build; the time its tests take in each."""
        shutil.copytree(ROOT, self.dir, ignore=ignore_build_dirs, symlinks=True)
        times = {}
        for preset in self.args.builds:
            self.configure(preset)
            built, out = self.build(preset)
            if not built:
                raise RuntimeError(f"the unchanged tree does not build ({preset}):\n"
                                   + out[-3000:])
            start = time.monotonic()
            passed, _, _, out = self.test(preset)
            if not passed:
                raise RuntimeError(f"ctest fails on the unchanged tree ({preset}):\n"
                                   + out[-3000:])
            times[preset] = time.monotonic() - start
        return times

    def try_mutant(self, mutant):
        path = self.dir / mutant.file
        saved = path.read_bytes()
        lines = saved.decode("utf-8", "surrogateescape").split("\n")
        assert lines[mutant.line - 1] == mutant.original, "the copy differs from the checkout"
        lines[mutant.line - 1] = mutant.mutated
        timeout, unbuilt = None, []
        try:
            path.write_bytes("\n".join(lines).encode("utf-8", "surrogateescape"))
            for preset in self.args.builds:
                built, _ = self.build(preset)
                if not built:
                    if preset == self.args.builds[0]:
                        return Result("did not build", preset)
                    # No evidence either way: the mutant keeps what the first build found.
                    unbuilt.append(preset)
                    continue
                passed, timed_out, tests, _ = self.test(preset)
                if passed:
                    continue
                if not timed_out:
                    return Result("killed", preset, tests, tuple(unbuilt))
                # A test that ran out of time is no failing test: the next build may still
                # fail one for real.
                if timeout:
                    timeout.build += ", " + preset
                else:
                    timeout = Result("timeout", preset, tests)
            if timeout:
                timeout.unbuilt_in = tuple(unbuilt)
                return timeout
            return Result("survived", "", (), tuple(unbuilt))
        finally:
            path.write_bytes(saved)

    def check_restored(self):
        """After the last mutant: the copy's sources equal the checkout's, and still pass."""
        for p, rel in source_files(ROOT):
            if (self.dir / rel).read_bytes() != p.read_bytes():
                return f"{rel} differs from the checkout"
        for preset in self.args.builds:
            built, _ = self.build(preset)
            if not (built and self.test(preset)[0]):
                return f"the restored copy no longer passes its tests ({preset})"
        return None


def failed_tests(out):
    """(name, state) of each test in ctest's closing list of failures."""
    at = out.rfind("The following tests FAILED:")
    if at < 0:
        return []
    found = []
    for line in out[at:].split("\n")[1:]:
        m = re.match(r"\s*\d+ - (.*) \(([^()]*)\)\s*$", line)
        if not m:
            if line.strip():
                break
            continue
        found.append((m.group(1), m.group(2).strip()))
    return found


def ignore_build_dirs(folder, names):
    here = Path(folder)
    return [n for n in names
            if n == ".git" or (here == ROOT and n.startswith("build"))
            or (here / n / "CMakeCache.txt").exists()]


# ---------------------------------------------------------------- the run


def ensure_tools():
    missing = [t for t in ("cmake", "ctest", "c++") if shutil.which(t) is None]
    if shutil.which("dpkg"):
        missing += [p for p in PACKAGES if subprocess.run(
            ["dpkg", "-s", p], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode]
    if not missing:
        return
    if shutil.which("apt-get") and os.geteuid() == 0:
        print(f"installing {' '.join(PACKAGES)}", file=sys.stderr)
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        subprocess.run(["apt-get", "update"], check=True, env=env)
        subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", *PACKAGES],
                       check=True, env=env)
    else:
        sys.exit(f"missing {' '.join(missing)}: install {' '.join(PACKAGES)} first")


def run_all(mutants, args):
    results = [None] * len(mutants)
    next_index = [0]
    problems = []
    done = [0]
    base = Path(tempfile.mkdtemp(prefix="cars-mutate-"))
    workers = [Worker(n + 1, base, args) for n in range(args.workers)]
    start = time.monotonic()

    def work(worker):
        try:
            times = worker.set_up()
            with LOCK:
                print(f"copy {worker.dir.name} built and passing ({', '.join(args.builds)}), "
                      f"{time.monotonic() - start:.0f} s", file=sys.stderr, flush=True)
            for preset, seconds in times.items():
                if seconds > args.timeout / 2:
                    print(f"warning: the unchanged tests of {preset} take {seconds:.1f} s, "
                          f"close to --timeout", file=sys.stderr)
            while True:
                with LOCK:
                    index = next_index[0]
                    next_index[0] += 1
                if index >= len(mutants):
                    break
                m = mutants[index]
                results[index] = r = worker.try_mutant(m)
                with LOCK:
                    done[0] += 1
                    outcome = r.outcome + (f" ({r.build})" if r.build else "")
                    print(f"[{done[0]}/{len(mutants)}] {outcome:24} {m.file}:{m.line}: "
                          f"{m.change}", file=sys.stderr, flush=True)
            trouble = worker.check_restored()
            if trouble:
                problems.append(trouble)
        except Stopped:
            pass
        except Exception as error:  # one broken copy stops the whole run: figures would lie
            problems.append(str(error))
            stop()

    def stop():
        with LOCK:
            STOP.set()
            for w in workers:
                if w.proc is not None:
                    w.end_children()

    threads = [threading.Thread(target=work, args=(w,)) for w in workers]
    try:
        for t in threads:
            t.start()
        for t in threads:
            while t.is_alive():
                t.join(0.2)
    except KeyboardInterrupt:
        print("\nstopping: putting lines back and removing the copies", file=sys.stderr)
        stop()
        for t in threads:
            t.join()
        raise
    finally:
        shutil.rmtree(base, ignore_errors=True)
    if problems:
        sys.exit("mutation run failed: " + problems[0])
    return results


# ---------------------------------------------------------------- judging a run again

RUN_LINE = re.compile(r"run: tree (?P<tree>.+?); (?P<date>\d{4}-\d\d-\d\d \d\d:\d\d UTC); "
                      r"(?P<workers>\d+) workers; builds (?P<builds>[a-z, ]+?)"
                      r"(?:; scope (?P<scope>.+))?$")
PROGRESS_LINE = re.compile(r"\[\d+/\d+\] (?P<outcome>killed|timeout|did not build|survived)"
                           r"(?: \((?P<build>[a-z, ]+)\))? +(?P<file>\S+):(?P<line>\d+): "
                           r"(?P<change>.+)$")
END_LINE = re.compile(r"\d+ mutants: .*; (?P<seconds>\d+) s; report in ")


def read_log(path):
    """What one run's progress log (the tool's standard error) records: its run line, each
    mutant's outcome by (file, line, change), and the seconds it took."""
    run, outcomes = None, {}
    for raw in Path(path).read_text(encoding="utf-8").split("\n"):
        if m := RUN_LINE.match(raw):
            run = m.groupdict() | {"seconds": 0.0}
        elif m := PROGRESS_LINE.match(raw):
            outcomes[(m["file"], int(m["line"]), m["change"])] = Result(
                m["outcome"], m["build"] or "", ("(not in the log)",)
                if m["outcome"] == "timeout" else ())
        elif (m := END_LINE.match(raw)) and run:
            run["seconds"] = float(m["seconds"])
    if run is None:
        sys.exit(f"{path}: no run line: not a progress log of this tool")
    # A run stopped before its end still tells the outcomes it reached; only its time is lost.
    run["stopped"] = not run["seconds"]
    return run, outcomes


def judge(logs, mutants, args):
    """The results of earlier runs for these mutants, a later log's outcome taking the place
    of an earlier one's (a re-try after tests were added). Every mutant of the tree must have
    an outcome and every outcome a mutant of the tree: otherwise the sources differ from
    those that were tried, and the logs tell nothing about them."""
    runs, outcomes, source = [], {}, {}
    for number, path in enumerate(logs):
        run, found = read_log(path)
        runs.append((run, Path(path).name))
        # What a later run tried replaces all that earlier runs found on those lines, mutants
        # that an edit of the line has removed included: a file tried in full on a later tree
        # keeps only that run's mutants.
        tried = [parse_scope(x) for x in (run["scope"] or "").split()]
        if tried:
            outcomes = {k: r for k, r in outcomes.items()
                        if not in_scope(Mutant(k[0], k[1], "", "", k[2]), tried)}
        outcomes.update(found)
        source.update((k, number) for k in found)
    wanted = {(m.file, m.line, m.change): m for m in mutants}
    unknown = [k for k in outcomes if k not in wanted and in_scope(
        Mutant(k[0], k[1], "", "", k[2]), args.scopes)]
    untried = [k for k in wanted if k not in outcomes]
    if unknown or untried:
        first = (unknown or untried)[0]
        sys.exit(f"the logs do not match the tree: {len(unknown)} outcomes for no mutant of "
                 f"the tree, {len(untried)} mutants without an outcome (first: "
                 f"{first[0]}:{first[1]}: {first[2]})")
    # The header tells, run by run, how many of the report's outcomes each gave and on which
    # tree: a run whose outcomes were all replaced, or lie outside the scope judged, gave none
    # of the report and is not named, nor its time counted. Each file's row names its trees.
    used = [0] * len(runs)
    trees = {}
    for m in mutants:
        number = source[(m.file, m.line, m.change)]
        used[number] += 1
        trees.setdefault(m.file, [])
        if runs[number][0]["tree"] not in trees[m.file]:
            trees[m.file].append(runs[number][0]["tree"])
    given = [(run, name, count) for (run, name), count in zip(runs, used) if count]
    tree = "; ".join(f"{count} mutants tried on tree {run['tree']} on {run['date']} "
                     f"({name}, {run['workers']} workers)" for run, name, count in given)
    first = given[0][0]
    args.workers = int(first["workers"])
    args.builds = [b.strip() for b in first["builds"].split(",")]
    info = {"source": "from the progress logs of its runs (`--judge "
                      + " ".join(Path(p).name for p in logs) + "`)",
            "tree": tree, "date": "judged " + datetime.now(timezone.utc).strftime(
                "%Y-%m-%d %H:%M UTC"),
            "seconds": sum(run["seconds"] for run, _, _ in given),
            "stopped": sum(run["stopped"] for run, _, _ in given),
            "trees": trees, "per_run": True}
    return info, [outcomes[(m.file, m.line, m.change)] for m in mutants]


# ---------------------------------------------------------------- the report


def tree_state(report):
    """The commit of the checkout, and whether anything in it differs from that commit; the
    report this run writes is left out, since an earlier run's report is no change to the
    tree that is tried."""
    git = ["git", "-C", str(ROOT)]
    head = subprocess.run(git + ["rev-parse", "HEAD"], capture_output=True,
                          text=True).stdout.strip() or "unknown"
    pathspec = ["--", "."]
    try:
        pathspec.append(":(exclude)" + Path(report).resolve().relative_to(ROOT).as_posix())
    except ValueError:
        pass
    changes = subprocess.run(git + ["status", "--porcelain"] + pathspec, capture_output=True,
                             text=True).stdout.strip()
    return f"`{head}`" + (" with local changes" if changes else "")


def code(text):
    text = text.strip()
    return "`` " + text + " ``" if "`" in text else "`" + text + "`"


def mutant_line(m, file=False):
    where = f"{m.file} line {m.line}" if file else f"line {m.line}"
    return f"{where}: {code(m.change)} — {code(m.original)}"


COLUMNS = ("killed", "sanitizer only", "timeout", "did not build", "equivalent", "race-only",
           "missed")


def classify(mutants, results, entries, scopes):
    """Each file's mutants by class, and the stale entries with why they are stale."""
    reasons = {}
    for e in entries:
        reasons.setdefault(e["key"], e)
    used, fate = set(), {}
    files = {}
    for m, r in zip(mutants, results):
        f = files.setdefault(m.file, {c: [] for c in COLUMNS} | {"all": []})
        f["all"].append(m)
        fate.setdefault(m.key(), r)
        if r.outcome == "survived" and m.key() in reasons:
            e = reasons[m.key()]
            f[e["kind"]].append((m, e))
            used.add(m.key())
        elif r.outcome == "survived":
            f["missed"].append((m, r))
        elif r.outcome == "killed":
            f["killed"].append((m, r))
            if r.build != "default":
                f["sanitizer only"].append((m, r))
        else:
            f[r.outcome].append((m, r))
    # A file left out of the run, or only partly tried, cannot show an entry to be stale.
    stale = []
    for e in entries:
        if e["key"] in used or not fully_covered(e["key"][0], scopes):
            continue
        r = fate.get(e["key"])
        if r is None:
            why = "matches no mutant"
        elif r.outcome == "killed":
            why = f"now killed in preset {r.build} ({', '.join(r.tests)})"
        elif r.outcome == "timeout":
            why = f"now stopped by a timeout in preset {r.build}"
        else:
            why = "the mutant no longer builds"
        stale.append((e, why))
    return files, stale


def write_report(path, mutants, results, entries, scopes, run, args):
    files, stale = classify(mutants, results, entries, scopes)
    total = {c: sum(len(f[c]) for f in files.values()) for c in COLUMNS}
    survived = total["equivalent"] + total["race-only"] + total["missed"]
    builds = args.builds
    if len(builds) > 1:
        how = (f"builds: {BUILDS[builds[0]]}, then "
               + ", then ".join(BUILDS[b] for b in builds[1:])
               + " for each mutant the default build did not kill")
    else:
        how = f"build: {BUILDS[builds[0]]} only; survivors were not tried under the sanitizers"
    scope = " ".join(args.scope) if scopes else "src/ (all but the Windows layer)"
    trees = run.get("trees")  # judged from logs: the trees each file's outcomes come from
    out = ["# Mutation report", "",
           (f"{len(mutants)} mutants in {scope}: {run['tree']}; {run['date']}; "
            f"{run['seconds'] / 60:.1f} minutes" if run.get("per_run") else
            f"Tree {run['tree']}; {run['date']}; {len(mutants)} mutants in {scope}; "
            f"{args.workers} workers; {run['seconds'] / 60:.1f} minutes")
           + (f" (and the time of {run['stopped']} run{'s' if run['stopped'] > 1 else ''} that "
              "did not reach the end line, which the log does not record)"
              if run.get("stopped") else "") + f"; {how}.", "",
           f"Written by `python3 tools/mutate.py` {run.get('source', 'from the run alone')}. "
           "A mutant is *killed* when "
           "a test of some build fails, *killed by a timeout* when its only failures are tests "
           f"that ran past {args.timeout} s (not counted as killed), *did not build* when the "
           "default build fails; a survivor is *equivalent* when no user could ever see the "
           f"difference (explained in `{display(args.equivalents)}`), *race-only* when it "
           "differs only in a timing no test can set up (explained in "
           f"`{display(args.race_only)}`), and *missed* otherwise: a fault the tests do not "
           "catch.", "",
           "## Totals", "",
           f"- mutants: {len(mutants)}",
           f"- killed by a failing test: {total['killed']} (by the default build: "
           f"{total['killed'] - total['sanitizer only']}, by the sanitizer build only: "
           f"{total['sanitizer only']})",
           f"- killed by a timeout (not counted as killed): {total['timeout']}",
           f"- did not build: {total['did not build']}",
           f"- survived: {survived}: equivalent {total['equivalent']}, race-only "
           f"{total['race-only']}, missed {total['missed']}",
           f"- stale explanations: {len(stale)}", "",
           "| file | mutants | killed | of which sanitizer only | timeout | did not build "
           "| equivalent | race-only | missed |" + (" tried on tree |" if trees else ""),
           "| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |"
           + (" --- |" if trees else "")]
    for name, f in files.items():
        out.append(f"| {name} | {len(f['all'])} | "
                   + " | ".join(str(len(f[c])) for c in COLUMNS) + " |"
                   + (" " + ", ".join(trees[name]) + " |" if trees else ""))
    out += ["", "## Missed mutants", ""]
    if not total["missed"]:
        out += ["None.", ""]
    for name, f in files.items():
        if f["missed"]:
            out += [f"### {name}", ""]
            out += [f"- {mutant_line(m)}" for m, _ in f["missed"]] + [""]

    def listing(title, column, text):
        rows = [f"- {mutant_line(m, True)}: {text(x)}" for f in files.values()
                for m, x in f[column]]
        return [f"## {title}", ""] + (rows or ["None."]) + [""]

    if len(builds) > 1:
        out += listing("Killed only by the sanitizer build", "sanitizer only",
                       lambda r: ", ".join(r.tests))
    out += listing("Killed by a timeout", "timeout",
                   lambda r: f"in {r.build}: {', '.join(r.tests)}")
    out += ["## Did not build", ""]
    rows = [f"- {name}: " + ", ".join(f"line {m.line} {code(m.change)}"
                                      for m, _ in f["did not build"])
            for name, f in files.items() if f["did not build"]]
    out += (rows or ["None."]) + [""]
    unbuilt = [(m, r) for m, r in zip(mutants, results) if r.unbuilt_in]
    if unbuilt:
        out += ["## Built by the default build only", "",
                "These count as the builds that did build them found.", ""]
        out += [f"- {mutant_line(m, True)}: not built in {', '.join(r.unbuilt_in)}"
                for m, r in unbuilt] + [""]
    out += listing("Equivalent survivors", "equivalent", lambda e: e["reason"])
    out += listing("Race-only survivors", "race-only", lambda e: e["reason"])
    out += ["## Stale explanations", ""]
    out += [f"- {e['where']}: {e['key'][0]} {code(e['key'][1])} — {code(e['key'][2])}: {why}"
            for e, why in stale] or ["None."]
    out += [""]
    # Identical lines share a key: one entry then explains them all, which a reader should see.
    lines_of = {}
    for f in files.values():
        for kind in KINDS:
            for m, _ in f[kind]:
                lines_of.setdefault(m.key(), []).append(m.line)
    shared = {k: v for k, v in lines_of.items() if len(v) > 1}
    if shared:
        out += ["## Explanations that cover more than one line", ""]
        for k, v in shared.items():
            out.append(f"- {k[0]} {code(k[1])} — {code(k[2])}: lines " + ", ".join(map(str, v)))
        out.append("")
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("\n".join(out), encoding="utf-8")
    return total, survived, len(stale)


def display(path):
    try:
        return Path(path).resolve().relative_to(ROOT).as_posix()
    except ValueError:
        return str(path)


def interrupt(signum, frame):
    raise KeyboardInterrupt


def main():
    cpus = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("scope", nargs="*", metavar="PATH[:N[-M]]",
                   help="limit to files or folders under src/, or to lines N to M of them")
    p.add_argument("--list", action="store_true", help="list the mutants; build nothing")
    p.add_argument("-j", "--workers", type=int, default=cpus,
                   help=f"copies built and tried in parallel (default: nproc, {cpus})")
    p.add_argument("--timeout", type=int, default=20,
                   help="seconds any one test of a mutant may take (default 20)")
    p.add_argument("--ctest-jobs", type=int, default=4,
                   help="tests each worker runs at once (default 4)")
    p.add_argument("--build-jobs", type=int, default=0,
                   help="compile jobs per worker (default: nproc / workers, at least 2)")
    p.add_argument("--build-timeout", type=int, default=900, help=argparse.SUPPRESS)
    p.add_argument("--judge", nargs="+", type=Path, metavar="LOG",
                   help="build nothing: write the report from the progress logs of earlier "
                        "runs (their standard error) and the explanation files as they are "
                        "now; a later log's outcomes replace an earlier one's")
    p.add_argument("--no-sanitizer", action="store_true",
                   help="try the default build only, for a quick run (survivors are not tried "
                        "under AddressSanitizer and UBSan)")
    p.add_argument("--report", type=Path, default=ROOT / "tools" / "mutation-report.md",
                   help="Markdown report to write (default tools/mutation-report.md)")
    p.add_argument("--equivalents", type=Path, default=ROOT / "tools" / "equivalent-mutants.txt",
                   help="explanations of equivalent survivors (default "
                        "tools/equivalent-mutants.txt)")
    p.add_argument("--race-only", type=Path, default=ROOT / "tools" / "race-only-mutants.txt",
                   help="explanations of survivors that differ only in a race no test can "
                        "time (default tools/race-only-mutants.txt)")
    args = p.parse_args()
    args.workers = max(1, args.workers)
    args.build_jobs = args.build_jobs or max(2, cpus // args.workers)
    args.builds = ["default"] if args.no_sanitizer else list(BUILDS)

    scopes = [parse_scope(s) for s in args.scope]
    mutants = [m for f, rel in source_files(ROOT) for m in file_mutants(f, rel)
               if in_scope(m, scopes)]

    if args.list:
        for m in mutants:
            print(f"{m.file}:{m.line}: {m.change}: {m.original.strip()}  =>  "
                  f"{m.mutated.strip() or '(nothing)'}")
        print(f"{len(mutants)} mutants", file=sys.stderr)
        return 0
    if not mutants:
        sys.exit("no mutants in that scope")

    problems = []
    entries = (read_explanations(args.equivalents, "equivalent", problems)
               + read_explanations(args.race_only, "race-only", problems))
    problems += explanation_problems(entries)
    if problems:
        for problem in problems:
            print(problem, file=sys.stderr)
        print("no run: mend the explanations first", file=sys.stderr)
        return 1

    args.scopes = scopes
    if args.judge:
        run, results = judge(args.judge, mutants, args)
    else:
        ensure_tools()
        # Ctrl-C and a kill both end the run the same way: lines back, copies removed.
        signal.signal(signal.SIGTERM, interrupt)
        args.workers = min(args.workers, len(mutants))
        run = {"tree": tree_state(args.report),
               "date": datetime.now(timezone.utc).strftime("%Y-%m-%d %H:%M UTC")}
        # The first line of the log: what --judge needs to write the report again later.
        print(f"run: tree {run['tree']}; {run['date']}; {args.workers} workers; builds "
              f"{', '.join(args.builds)}" + (f"; scope {' '.join(args.scope)}" if scopes else ""),
              file=sys.stderr, flush=True)
        start = time.monotonic()
        try:
            results = run_all(mutants, args)
        except KeyboardInterrupt:
            return 130
        run["seconds"] = time.monotonic() - start
    total, survived, stale = write_report(args.report, mutants, results, entries, scopes, run,
                                          args)
    print(f"{len(mutants)} mutants: {total['killed']} killed "
          f"({total['sanitizer only']} by the sanitizer build only), {total['timeout']} killed "
          f"by a timeout, {total['did not build']} did not build, {survived} survived "
          f"({total['equivalent']} equivalent, {total['race-only']} race-only, "
          f"{total['missed']} missed), {stale} stale explanations; {run['seconds']:.0f} s; "
          f"report in {display(args.report)}", file=sys.stderr)
    return 1 if total["missed"] or stale else 0


if __name__ == "__main__":
    sys.exit(main())
