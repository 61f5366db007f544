#!/usr/bin/env python3
"""Mutation testing of src/ against the project's own ctest.

Each mutant is one small change to one line of a file under src/ (the Windows layer, files
ending in _windows.cpp, is left out): a comparison's boundary moved or an equality flipped,
&& for || and back, an if or while condition negated, an integer constant moved by one, or a
simple statement dropped. Comments, string and character literals, preprocessor lines and
static_assert are never touched.

The checkout itself is only read. Every worker copies the tree (without .git and build
directories) to a temporary folder and builds it once with the project's default CMake
configuration; then, for each mutant it takes, it writes the changed line, rebuilds
incrementally, runs ctest, and writes the line back, whatever happened. A mutant is killed
when it builds and ctest fails or times out, did not build when the build fails, and survived
when ctest passes. Survivors are matched against tools/equivalent-mutants.txt, whose entries
are keyed by content (file, change, original line), not by line number. The Markdown report
lists totals, then each file's survivors; the exit status is 1 while any survivor is
unexplained or any entry is stale.

Mutants are enumerated in file, line, column order, so the same tree gives the same mutants
in the same order, and the report lists them in that order however the workers interleave.

    python3 tools/mutate.py                     # every file under src/
    python3 tools/mutate.py src/fleet src/menu/menu.cpp:40-80 --list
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
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PACKAGES = ["cmake", "g++", "libgtest-dev", "libgmock-dev"]  # what the tests are built from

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


def source_files(tree):
    files = sorted(p for p in (tree / "src").rglob("*")
                   if p.suffix in (".cpp", ".h", ".hpp", ".cc")
                   and not p.name.endswith("_windows.cpp") and p.is_file())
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


def read_equivalents(path):
    """Entries 'FILE | CHANGE | ORIGINAL LINE | REASON'; the original line may itself hold
    ' | ', so FILE and CHANGE are cut from the left and REASON from the right."""
    entries = []
    if not path.exists():
        return entries
    for number, raw in enumerate(path.read_text(encoding="utf-8").split("\n"), 1):
        if not raw.strip() or raw.lstrip().startswith("#"):
            continue
        head = raw.split(" | ", 2)
        if len(head) < 3 or " | " not in head[2]:
            sys.exit(f"{path}:{number}: expected FILE | CHANGE | ORIGINAL LINE | REASON")
        original, reason = head[2].rsplit(" | ", 1)
        entries.append({"key": (head[0].strip(), head[1].strip(), original.strip()),
                        "reason": reason.strip(), "where": number})
    return entries


# ---------------------------------------------------------------- workers


class Stopped(Exception):
    pass


STOP = threading.Event()
LOCK = threading.Lock()


class Worker:
    def __init__(self, number, base, args):
        self.dir = base / f"w{number}"
        self.log = base / f"w{number}.log"
        self.args = args
        self.proc = None

    def run(self, cmd, timeout):
        """(status, output); status None when the time ran out."""
        with LOCK:
            if STOP.is_set():
                raise Stopped
            with open(self.log, "wb") as log:
                # A session of its own: Ctrl-C reaches only this script, which then ends the
                # children itself, after putting the line back.
                self.proc = subprocess.Popen(cmd, cwd=self.dir, stdout=log, stderr=log,
                                             stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            status = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            status = None
        finally:
            self.end_children()
            self.proc.wait()
            self.proc = None
        if STOP.is_set():
            raise Stopped
        return status, self.log.read_text(errors="replace")

    def end_children(self):
        """Kills the process group, and any program of this copy that left it (a session on
        a pseudo-terminal does): a mutant that loops must not outlive its test."""
        proc = self.proc
        if proc is not None:
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        mine = str(self.dir) + "/"
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    if os.readlink(f"/proc/{entry}/exe").startswith(mine):
                        os.kill(int(entry), signal.SIGKILL)
                except OSError:
                    pass

    def build(self):
        status, out = self.run(["cmake", "--build", "build", "--parallel",
                                str(self.args.build_jobs)], timeout=self.args.build_timeout)
        return status == 0, out

    def test(self):
        limit = self.args.timeout
        status, out = self.run(["ctest", "--test-dir", "build", "-j", str(self.args.ctest_jobs),
                                "--timeout", str(limit), "--stop-on-failure",
                                "--no-tests=error"], timeout=limit * 10 + 60)
        timed_out = status is None or "***Timeout" in out
        return status == 0, timed_out, out

    def set_up(self):
        shutil.copytree(ROOT, self.dir, ignore=ignore_build_dirs, symlinks=True)
        status, out = self.run(["cmake", "-S", ".", "-B", "build"], timeout=600)
        if status != 0:
            raise RuntimeError("cmake configure failed in the copy:\n" + out[-3000:])
        built, out = self.build()
        if not built:
            raise RuntimeError("the unchanged tree does not build:\n" + out[-3000:])
        start = time.monotonic()
        passed, _, out = self.test()
        if not passed:
            raise RuntimeError("ctest fails on the unchanged tree:\n" + out[-3000:])
        return time.monotonic() - start

    def try_mutant(self, mutant):
        path = self.dir / mutant.file
        saved = path.read_bytes()
        lines = saved.decode("utf-8", "surrogateescape").split("\n")
        assert lines[mutant.line - 1] == mutant.original, "the copy differs from the checkout"
        lines[mutant.line - 1] = mutant.mutated
        try:
            path.write_bytes("\n".join(lines).encode("utf-8", "surrogateescape"))
            built, _ = self.build()
            if not built:
                return "did not build", False
            passed, timed_out, _ = self.test()
            return ("survived" if passed else "killed"), timed_out and not passed
        finally:
            path.write_bytes(saved)

    def check_restored(self):
        """After the last mutant: the copy's sources equal the checkout's, and still pass."""
        for p, rel in source_files(ROOT):
            if (self.dir / rel).read_bytes() != p.read_bytes():
                return f"{rel} differs from the checkout"
        built, _ = self.build()
        passed = built and self.test()[0]
        return None if passed else "the restored copy no longer passes its tests"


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
            baseline = worker.set_up()
            with LOCK:
                print(f"copy {worker.dir.name} built and passing, {time.monotonic() - start:.0f} s",
                      file=sys.stderr, flush=True)
            if baseline > args.timeout / 2:
                print(f"warning: the unchanged tests take {baseline:.1f} s, close to --timeout",
                      file=sys.stderr)
            while True:
                with LOCK:
                    index = next_index[0]
                    next_index[0] += 1
                if index >= len(mutants):
                    break
                m = mutants[index]
                results[index] = worker.try_mutant(m)
                with LOCK:
                    done[0] += 1
                    outcome = results[index][0] + (" (timeout)" if results[index][1] else "")
                    print(f"[{done[0]}/{len(mutants)}] {outcome:18} {m.file}:{m.line}: "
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


# ---------------------------------------------------------------- the report


def code(text):
    text = text.strip()
    return "`` " + text + " ``" if "`" in text else "`" + text + "`"


def write_report(path, mutants, results, entries, scopes, seconds, args):
    reasons = {}
    for e in entries:
        reasons.setdefault(e["key"], e)
    used, killed_keys, mutant_keys = set(), set(), set()
    files = {}
    for m, (outcome, timed_out) in zip(mutants, results):
        f = files.setdefault(m.file, {"killed": 0, "timeout": 0, "did not build": 0,
                                      "survived": 0, "equivalent": 0, "survivors": [],
                                      "equivalents": [], "unbuilt": []})
        mutant_keys.add(m.key())
        f[outcome] += 1
        f["timeout"] += timed_out
        if outcome == "survived" and m.key() in reasons:
            f["equivalent"] += 1
            f["equivalents"].append((m, reasons[m.key()]["reason"]))
            used.add(m.key())
        elif outcome == "survived":
            f["survivors"].append(m)
        elif outcome == "killed":
            killed_keys.add(m.key())
        else:
            f["unbuilt"].append(m)
    # A file left out of the run, or only partly tried, cannot show an entry to be stale.
    stale = [e for e in entries if e["key"] not in used and fully_covered(e["key"][0], scopes)]

    total = {k: sum(f[k] for f in files.values())
             for k in ("killed", "timeout", "did not build", "survived", "equivalent")}
    unexplained = total["survived"] - total["equivalent"]
    head = subprocess.run(["git", "-C", str(ROOT), "describe", "--always", "--dirty"],
                          capture_output=True, text=True).stdout.strip() or "unknown"
    out = ["# Mutation report", "",
           f"Tree `{head}`; {len(mutants)} mutants"
           + (f" in {' '.join(args.scope)}" if scopes else " in src/ (not *_windows.cpp)")
           + f"; {args.workers} workers, {seconds / 60:.1f} minutes.", "",
           "Written by `python3 tools/mutate.py`. A mutant is *killed* when it builds and ctest "
           "fails or times out, *did not build* when the build fails, and *survived* when ctest "
           "passes; an *equivalent* survivor is explained in "
           f"`{display(args.equivalents)}`.", "",
           "## Totals", "",
           f"- mutants: {len(mutants)}",
           f"- killed: {total['killed']} (by a timeout: {total['timeout']})",
           f"- did not build: {total['did not build']}",
           f"- survived: {total['survived']}, of which equivalent: {total['equivalent']}, "
           f"unexplained: {unexplained}",
           f"- stale explanations: {len(stale)}", "",
           "| file | mutants | killed | did not build | survived | equivalent | unexplained |",
           "| --- | ---: | ---: | ---: | ---: | ---: | ---: |"]
    for name, f in files.items():
        n = f["killed"] + f["did not build"] + f["survived"]
        out.append(f"| {name} | {n} | {f['killed']} | {f['did not build']} | {f['survived']} "
                   f"| {f['equivalent']} | {f['survived'] - f['equivalent']} |")
    out += ["", "## Survivors by file", ""]
    for name, f in files.items():
        out.append(f"### {name}")
        out.append("")
        out.append(f"killed {f['killed']}, did not build {f['did not build']}, "
                   f"survived {f['survived']} ({f['equivalent']} equivalent)")
        out.append("")
        for m in f["survivors"]:
            out.append(f"- line {m.line}: {code(m.original)} — {code(m.change)}")
        if f["survivors"]:
            out.append("")
        if f["unbuilt"]:
            out.append("Did not build: " + ", ".join(f"line {m.line} {code(m.change)}"
                                                     for m in f["unbuilt"]))
            out.append("")
    out += ["## Equivalent survivors", ""]
    any_equivalent = False
    for name, f in files.items():
        for m, reason in f["equivalents"]:
            any_equivalent = True
            out.append(f"- {name} line {m.line}: {code(m.original)} — {code(m.change)}: "
                       f"equivalent: {reason}")
    out += ([] if any_equivalent else ["None."]) + ["", "## Stale explanations", ""]
    for e in stale:
        why = "now killed by the tests" if e["key"] in killed_keys else (
            "no longer a survivor" if e["key"] in mutant_keys else "matches no mutant")
        out.append(f"- {display(args.equivalents)} line {e['where']}: {e['key'][0]} "
                   f"{code(e['key'][2])} — {code(e['key'][1])}: {why}")
    out += ([] if stale else ["None."]) + [""]
    # Identical lines share a key: one entry then explains them all, which a reader should see.
    lines_of = {}
    for f in files.values():
        for m, _ in f["equivalents"]:
            lines_of.setdefault(m.key(), []).append(m.line)
    shared = {k: v for k, v in lines_of.items() if len(v) > 1}
    if shared:
        out += ["## Explanations that cover more than one line", ""]
        for k, v in shared.items():
            out.append(f"- {k[0]} {code(k[2])} — {code(k[1])}: lines "
                       + ", ".join(map(str, v)))
        out.append("")
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("\n".join(out), encoding="utf-8")
    return unexplained, len(stale), total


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
    p.add_argument("--report", type=Path, default=ROOT / "tools" / "mutation-report.md",
                   help="Markdown report to write (default tools/mutation-report.md)")
    p.add_argument("--equivalents", type=Path, default=ROOT / "tools" / "equivalent-mutants.txt",
                   help="explanations of equivalent survivors (default "
                        "tools/equivalent-mutants.txt)")
    args = p.parse_args()
    args.workers = max(1, args.workers)
    args.build_jobs = args.build_jobs or max(2, cpus // args.workers)

    scopes = [parse_scope(s) for s in args.scope]
    mutants = [m for f, rel in source_files(ROOT) for m in file_mutants(f, rel)
               if in_scope(m, scopes)]
    entries = read_equivalents(args.equivalents)

    if args.list:
        for m in mutants:
            print(f"{m.file}:{m.line}: {m.change}: {m.original.strip()}  =>  "
                  f"{m.mutated.strip() or '(nothing)'}")
        print(f"{len(mutants)} mutants", file=sys.stderr)
        return 0
    if not mutants:
        sys.exit("no mutants in that scope")

    ensure_tools()
    # Ctrl-C and a kill both end the run the same way: lines back, copies removed.
    signal.signal(signal.SIGTERM, interrupt)
    args.workers = min(args.workers, len(mutants))
    start = time.monotonic()
    try:
        results = run_all(mutants, args)
    except KeyboardInterrupt:
        return 130
    seconds = time.monotonic() - start
    unexplained, stale, total = write_report(args.report, mutants, results, entries, scopes,
                                             seconds, args)
    print(f"{len(mutants)} mutants: {total['killed']} killed, {total['did not build']} did not "
          f"build, {total['survived']} survived ({total['equivalent']} equivalent, "
          f"{unexplained} unexplained), {stale} stale explanations; {seconds:.0f} s; "
          f"report in {display(args.report)}", file=sys.stderr)
    return 1 if unexplained or stale else 0


if __name__ == "__main__":
    sys.exit(main())
