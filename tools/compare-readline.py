#!/usr/bin/env python3
"""Compares the program's editing of an answer with GNU readline's, key for key, in tmux.

    python3 tools/compare-readline.py [--program PATH] [-j WORKERS] [--only TEXT ...]
                                      [--report FILE] [--list]

Each case is a run of keys typed at the prompt "ID : " and ended by Enter, in a window of a
given size. It is typed twice, each time in a window of its own tmux server: to a small program
linked with libreadline that calls readline("ID : ") (built here from the C source below), and
to the program at Search. After every key both screens are read (tmux capture-pane, the history
included, and the cursor) and compared; after the Enter, the rows of the answer and where the
next output begins. Where they differ, each screen is held to the rule both mean to keep: it
shows a true part of the answer as it is laid out at the window's width, with the cursor where
the next character goes (what the answer is, after each key, is worked out here from the
editing table of the README). The program must also take the line: its Search finds the car
whose identifier is the line's first word, or says "Car ID not found." where no car has it.
tools/README.md says more.
"""
import argparse
import concurrent.futures
import datetime
import fcntl
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unicodedata

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROMPT = 'ID : '

# ---------------------------------------------------------------- the readline side

# History lines on the command line, oldest first; the line taken goes to the file named first.
# Then it waits for a key, as the program does after Search, so that both sides end waiting.
READLINE_SIDE = r'''
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <readline/readline.h>
#include <readline/history.h>

static const char preamble[] =
    "\033[H\033[J"
    "1) Add New Car\n2) Edit a Car\n3) Search a Car\n4) List of Cars\n"
    "5) Reserve a Car\n6) Cancel a Car\nX) Exit\nPress Selection:3\nSearch a Car\n";

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("%s\n", rl_library_version);
        return 0;
    }
    if (argc < 2) {
        return 2;
    }
    setlocale(LC_ALL, "");
    rl_initialize();
    /* The forms of Home, End and Delete that terminals send, whatever TERM's entry names:
       Debian's /etc/inputrc binds the same (the rxvt forms only where TERM is rxvt). */
    rl_bind_keyseq("\033[1~", rl_beg_of_line);
    rl_bind_keyseq("\033[7~", rl_beg_of_line);
    rl_bind_keyseq("\033[4~", rl_end_of_line);
    rl_bind_keyseq("\033[8~", rl_end_of_line);
    rl_bind_keyseq("\033[3~", rl_delete);
    for (int i = 2; i < argc; ++i) {
        add_history(argv[i]);
    }
    fputs(preamble, stdout);
    fflush(stdout);
    char *line = readline("ID : ");
    FILE *out = fopen(argv[1], "wb");
    if (out == NULL) {
        return 1;
    }
    fputs(line != NULL ? line : "<end of input>", out);
    fclose(out);
    char key;
    return read(0, &key, 1) < 0;
}
'''

# ---------------------------------------------------------------- keys

LEFT, RIGHT, UP, DOWN = b'\x1b[D', b'\x1b[C', b'\x1b[A', b'\x1b[B'
APP_LEFT, APP_RIGHT = b'\x1bOD', b'\x1bOC'
HOMES = [b'\x1b[H', b'\x1bOH', b'\x1b[1~', b'\x1b[7~', b'\x01']
ENDS = [b'\x1b[F', b'\x1bOF', b'\x1b[4~', b'\x1b[8~', b'\x05']
HOME, END = HOMES[0], ENDS[0]
DELETE, ERASE, BACKSPACE = b'\x1b[3~', b'\x7f', b'\x08'
CTRL_B, CTRL_F, CTRL_W, CTRL_U, CTRL_K = b'\x02', b'\x06', b'\x17', b'\x15', b'\x0b'
ENTER = b'\r'

KEY_NAMES = {
    LEFT: 'Left', RIGHT: 'Right', UP: 'Up', DOWN: 'Down', APP_LEFT: 'Left (ESC O D)',
    APP_RIGHT: 'Right (ESC O C)', b'\x1b[H': 'Home (ESC [ H)', b'\x1bOH': 'Home (ESC O H)',
    b'\x1b[1~': 'Home (ESC [ 1 ~)', b'\x1b[7~': 'Home (ESC [ 7 ~)', b'\x01': 'Ctrl-A',
    b'\x1b[F': 'End (ESC [ F)', b'\x1bOF': 'End (ESC O F)', b'\x1b[4~': 'End (ESC [ 4 ~)',
    b'\x1b[8~': 'End (ESC [ 8 ~)', b'\x05': 'Ctrl-E', DELETE: 'Delete', ERASE: 'erase (DEL)',
    BACKSPACE: 'Backspace (Ctrl-H)', CTRL_B: 'Ctrl-B', CTRL_F: 'Ctrl-F', CTRL_W: 'Ctrl-W',
    CTRL_U: 'Ctrl-U', CTRL_K: 'Ctrl-K', ENTER: 'Enter',
}

KANJI = '\u6f22\u5b57'  # 漢字
E_ACUTE = 'e\u0301'  # e and a combining acute accent
WORDS = ('alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike '
         'november oscar papa quebec romeo sierra tango uniform victor whiskey xray yankee zulu ')


class Paste(bytes):
    """Characters that come in one write, as a paste does: one step."""


def words(n):
    """n characters of words parted by blanks, the first word no car's identifier."""
    return (WORDS * (n // len(WORDS) + 1))[:n]


def expand(keys):
    """One key per item: a str is typed one character at a time, bytes are one key."""
    out = []
    for item in keys:
        if isinstance(item, str):
            out.extend(c.encode() for c in item)
        else:
            out.append(item)
    return out


def describe_keys(keys):
    parts, typed = [], ''
    for key in keys:
        if key in KEY_NAMES or isinstance(key, Paste):
            if typed:
                parts.append(quote_typed(typed))
                typed = ''
            parts.append(KEY_NAMES[key] if key in KEY_NAMES else
                         f'a paste of {quote_typed(key.decode())}')
        else:
            typed += key.decode()
    if typed:
        parts.append(quote_typed(typed))
    counted = []
    for part in parts:  # a key pressed again and again is shown once, with its count
        if counted and counted[-1][0] == part:
            counted[-1][1] += 1
        else:
            counted.append([part, 1])
    return ', '.join(p if n == 1 else f'{p} ×{n}' for p, n in counted)


def quote_typed(text):
    shown = ''.join(c if c.isprintable() and not unicodedata.combining(c) else
                    f'U+{ord(c):04X}' for c in text)
    shown = re.sub(r'(.)\1{7,}', lambda m: f'{m.group(1)}×{len(m.group(0))}', shown)
    if len(shown) > 40:
        shown = f'{shown[:24]}… ({len(text)} characters)'
    return f'`{shown}`'


# ---------------------------------------------------------------- what the answer is

HISTORY = ['A1 Sedan 900 Red 96', 'B2 Van 1200 Blue 97', 'C3 Coupe 700 Green 98']


def is_mark(c):
    return unicodedata.category(c) in ('Mn', 'Me')


def is_control(c):
    o = ord(c)
    return o < 0x20 or 0x7f <= o <= 0x9f or o == 0x61c or o in (0x200e, 0x200f) or \
        0x202a <= o <= 0x202e or 0x2066 <= o <= 0x2069


def glyph_starts(text):
    """Where each glyph begins: a character and the zero-width marks after it are one."""
    return [i for i, c in enumerate(text) if i == 0 or not is_mark(c) or is_control(text[i - 1])]


def shown_as(glyph):
    """The glyph as the program draws it, and its width."""
    c = glyph[0]
    if ord(c) < 0x20 or c == '\x7f':
        return '^' + chr(ord(c) ^ 0x40), 2
    if is_control(c) or (is_mark(c) and len(glyph) == 1):
        stand_in = f'<U+{ord(c):04X}>'
        return stand_in, len(stand_in)
    return glyph, 2 if unicodedata.east_asian_width(c) in 'WF' else 1


class Answer:
    """The answer and its cursor as the README's editing table has them, key by key."""

    def __init__(self, history):
        self.text, self.cursor = '', 0
        self.history = history  # oldest first
        self.recalled = -1  # the history line shown, newest 0; -1: the line being typed
        self.typed = ''

    def press(self, key):
        starts = glyph_starts(self.text) + [len(self.text)]
        before = max([i for i in starts if i < self.cursor], default=0)
        after = min([i for i in starts if i > self.cursor], default=len(self.text))
        t, c = self.text, self.cursor
        if isinstance(key, Paste) or key not in KEY_NAMES:
            chars = key.decode()
            self.text, self.cursor = t[:c] + chars + t[c:], c + len(chars)
        elif key in (LEFT, APP_LEFT, CTRL_B):
            self.cursor = before
        elif key in (RIGHT, APP_RIGHT, CTRL_F):
            self.cursor = after
        elif key in HOMES:
            self.cursor = 0
        elif key in ENDS:
            self.cursor = len(t)
        elif key == DELETE:
            self.text = t[:c] + t[after:]
        elif key in (ERASE, BACKSPACE):
            self.text, self.cursor = t[:before] + t[c:], before
        elif key == CTRL_W:
            i = c
            while i > 0 and t[i - 1] == ' ':
                i -= 1
            while i > 0 and t[i - 1] != ' ':
                i -= 1
            self.text, self.cursor = t[:i] + t[c:], i
        elif key == CTRL_U:
            self.text, self.cursor = t[c:], 0
        elif key == CTRL_K:
            self.text = t[:c]
        elif key == UP and self.recalled + 1 < len(self.history):
            if self.recalled == -1:
                self.typed = t
            self.recalled += 1
            self.recall()
        elif key == DOWN and self.recalled >= 0:
            self.recalled -= 1
            self.recall()

    def recall(self):
        """An edit of a recalled line is dropped when the cursor moves away from it."""
        line = self.typed if self.recalled < 0 else self.history[-1 - self.recalled]
        self.text, self.cursor = line, len(line)

    def layout(self, width, anew=False):
        """The rows the answer takes after the prompt (trailing blanks dropped), or from the
        start of a row of its own (anew), and the cursor: a glyph that does not fit on a row
        goes whole to the next, and after a row filled exactly the cursor is at the start of
        the next. A stand-in is a run of characters, parted where the row ends."""
        rows, x, cursor = ['' if anew else PROMPT], 0 if anew else len(PROMPT), None
        starts = glyph_starts(self.text) + [len(self.text)]
        for first, end in zip(starts, starts[1:]):
            drawn, w = shown_as(self.text[first:end])
            if w > 2:  # a stand-in
                for c in drawn:
                    if x >= width:
                        rows.append('')
                        x = 0
                    if first == self.cursor and cursor is None:
                        cursor = (x, len(rows) - 1)
                    rows[-1] += c
                    x += 1
                continue
            if x + w > width:
                rows.append('')
                x = 0
            if first == self.cursor:
                cursor = (x, len(rows) - 1)
            rows[-1] += drawn
            x += w
        typed_rows = len(rows)
        if cursor is None:
            if x >= width:
                rows.append('')
                x = 0
            cursor = (x, len(rows) - 1)
        return [r.rstrip(' ') for r in rows], cursor, typed_rows


# ---------------------------------------------------------------- the cases

class Case:
    def __init__(self, name, width, height, keys, deliberate=None):
        self.name = f'{name}, {width}x{height}'
        self.width, self.height = width, height
        self.keys = expand(keys)
        self.deliberate = deliberate  # why the program differs from readline here on purpose
        assert self.keys[-1] == ENTER
        self.recalls = UP in self.keys or DOWN in self.keys


RECALLED_EDIT = ('an edit of a recalled line is dropped when the cursor moves away from the line '
                 '(readline keeps it until the line is taken)')
STAND_IN = 'a control character is shown by its stand-in (readline writes it as it is)'


def all_cases():
    cases = []
    for width in (80, 20, 10):
        height = 24

        def add(name, keys, deliberate=None):
            cases.append(Case(name, width, height, keys, deliberate))

        add('typing at the end', ['abc', ENTER])
        add('Left, typing inside', ['abcd', LEFT, LEFT, 'XY', ENTER])
        add('Right, typing inside', ['abcd', HOME, RIGHT, 'X', ENTER])
        add('Ctrl-B and Ctrl-F', ['abcd', CTRL_B, CTRL_B, CTRL_B, 'X', CTRL_F, 'Y', ENTER])
        add('Left and Right as ESC O', ['abcd', APP_LEFT, APP_LEFT, 'X', APP_RIGHT, 'Y', ENTER])
        add('Left at the start', ['ab', HOME, LEFT, 'X', ENTER])
        add('Right at the end', ['ab', RIGHT, 'X', ENTER])
        for home, end in zip(HOMES, ENDS):
            add(f'{KEY_NAMES[home]} and {KEY_NAMES[end]}', ['abc def', home, 'X', end, 'Y', ENTER])
        add('Delete', ['abcd', HOME, DELETE, RIGHT, DELETE, ENTER])
        add('Delete at the end', ['ab', DELETE, 'c', ENTER])
        add('Delete on an empty answer', [DELETE, 'a', ENTER])
        add('erase', ['abc', ERASE, 'd', ENTER])
        add('Backspace inside', ['abcd', LEFT, BACKSPACE, BACKSPACE, ENTER])
        add('erase at the start', ['ab', HOME, ERASE, 'X', ENTER])
        add('Ctrl-W at the end', ['foo bar', CTRL_W, ENTER])
        add('Ctrl-W over blanks', ['foo bar  ', CTRL_W, 'X', ENTER])
        add('Ctrl-W inside a word', ['foo bar', LEFT, LEFT, CTRL_W, ENTER])
        add('Ctrl-W twice', ['one two three', CTRL_W, CTRL_W, ENTER])
        add('Ctrl-W at the start', ['ab', HOME, CTRL_W, 'X', ENTER])
        add('Ctrl-U at the end', ['abc def', CTRL_U, 'Z', ENTER])
        add('Ctrl-U inside', ['abc def', LEFT, LEFT, LEFT, CTRL_U, ENTER])
        add('Ctrl-U at the start', ['abc', HOME, CTRL_U, ENTER])
        add('Ctrl-K inside', ['abc def', LEFT, LEFT, LEFT, CTRL_K, ENTER])
        add('Ctrl-K at the start', ['abc', HOME, CTRL_K, 'Z', ENTER])
        add('Ctrl-K at the end', ['abc', CTRL_K, ENTER])

        add('Up', [UP, ENTER])
        add('Up twice', [UP, UP, ENTER])
        add('Up past the oldest', [UP, UP, UP, UP, UP, ENTER])
        add('Up, Up, Down', [UP, UP, DOWN, ENTER])
        add('Down past the newest brings back the typed line', ['xy', UP, UP, DOWN, DOWN, ENTER])
        add('Down with nothing recalled', ['xy', DOWN, 'z', ENTER])
        add('Up, then typing at the start', [UP, HOMES[4], 'Q', ENTER])
        add('Up, then Enter inside', [UP, LEFT, LEFT, LEFT, ENTER])
        add('Up from a long typed line, Down', [words(30), UP, DOWN, ENTER])
        add('an edited recalled line, Up and Down', [UP, ERASE, ERASE, UP, DOWN, ENTER],
            RECALLED_EDIT)

        add('wide characters, Left, typing', [KANJI, LEFT, 'x', ENTER])
        add('wide characters, Delete, erase', ['a' + KANJI + 'b', HOME, RIGHT, DELETE, END, ERASE,
                                               ERASE, ENTER])
        add('wide characters erased', [KANJI, ERASE, 'b', ENTER])
        add('a combining mark, Left over it', [E_ACUTE + 'a', LEFT, LEFT, 'X', ENTER])
        add('a combining mark erased', ['a' + E_ACUTE, ERASE, 'b', ENTER])
        add('a combining mark, Delete', [E_ACUTE + 'c', HOME, DELETE, ENTER])
        add('a combining mark typed inside', ['ab', LEFT, '\u0301', ENTER])
        add('a C1 control', ['a\u009bb', ENTER], STAND_IN)

        # Three rows: the prompt and 2 * width + 3 characters.
        long = words(2 * width + 3)
        add('a long line', [long, ENTER])
        add('a long line, Home, End', [long, HOME, 'X', END, 'Y', ENTER])
        add('a long line, Left across the wrap', [long] + [LEFT] * width + ['X', ENTER])
        add('a long line, erase back over a wrap', [long] + [ERASE] * (width + 5) + [ENTER])
        add('a long line, Ctrl-W back over a wrap',
            [long] + [LEFT] * (width - 3) + [CTRL_W, CTRL_W, ENTER])
        add('a long line, Ctrl-U inside', [long] + [LEFT] * width + [CTRL_U, ENTER])
        add('a long line, Ctrl-K inside', [long, HOME] + [RIGHT] * width + [CTRL_K, ENTER])
        add('a long line, typing inside pushes it on', [long, HOME, RIGHT, RIGHT, 'XYZ', ENTER])
        add('a long line, Delete inside pulls it back', [long, HOME, DELETE, DELETE, ENTER])
        add('a long line, Enter inside', [long, HOME, RIGHT, RIGHT, RIGHT, ENTER])
        add('a long line, Enter at the start', [long, HOME, ENTER])
        add('a long line, Up and Down', [long, UP, DOWN, ENTER])
        add('a long line pasted', [Paste(long.encode()), LEFT, 'X', ENTER])
        edge = 'a' * (width - 6)  # the last column of the first row left free
        add('a wide character past the row\'s end', [edge + KANJI, ENTER])
        add('a wide character past the row\'s end, erased', [edge + KANJI, ERASE, ERASE, ENTER])
        add('a wide character pushed past the row\'s end', [edge + 'b' + KANJI, HOME, 'X', ENTER])
        add('a combining mark in the last column', [edge + E_ACUTE + 'b', ENTER])
        add('a combining mark in the last column, erased', [edge + E_ACUTE, ERASE, 'c', ENTER])

        full = 'a' * (width - 5)  # fills the prompt's row exactly
        add('a row filled exactly', [full, ENTER])
        add('a row filled exactly, then typing', [full, 'b', ENTER])
        add('a row filled exactly, then erase', [full, ERASE, ENTER])
        add('a row filled exactly, Left', [full, LEFT, ENTER])
        add('a row filled exactly, Home, End', [full, HOME, END, 'b', ENTER])
        add('a row filled exactly, Enter at the start', [full, HOME, ENTER])
        add('a row filled exactly by erasing', [full + 'bc', ERASE, ERASE, ENTER])
        add('a row filled exactly by Ctrl-K', [full + 'bcd', LEFT, LEFT, LEFT, CTRL_K, ENTER])
        add('a row filled exactly by typing inside', [full[1:], HOME, 'X', ENTER])
        add('a row filled exactly by Delete', [full + 'b', HOME, DELETE, ENTER])
        add('a row filled exactly by a wide character', ['a' * (width - 7) + KANJI[0], ENTER])
        add('a row filled exactly by a wide character, erased',
            ['a' * (width - 7) + KANJI[0], ERASE, 'c', ENTER])
        add('a row filled exactly, pasted', [Paste(full.encode()), ENTER])
        two_full = 'b' * (2 * width - 5)
        add('two rows filled exactly', [two_full, ENTER])
        add('two rows filled exactly, erase, typing', [two_full, ERASE, 'c', ENTER])
        add('two rows filled exactly, Enter at the start', [two_full, HOME, ENTER])
        add('two rows filled exactly, Left, Right', [two_full, LEFT, RIGHT, 'c', ENTER])

    # A window smaller than the answer: the prompt and more rows than the window has.
    for width, height in ((20, 5), (10, 4), (80, 3)):
        long = words(width * (height + 2) - 5 + width // 2)

        def add(name, keys, deliberate=None):
            cases.append(Case(name, width, height, keys, deliberate))

        add('taller than the window', [long, ENTER])
        one_more = 'x' * (width * height - 4)  # one row more than the window has
        add('one row taller than the window, Home', [one_more, HOME, ENTER])
        add('one row taller than the window, pasted', [Paste(one_more.encode()), ENTER])
        add('taller than the window, Home', [long, HOME, 'Z', ENTER])
        add('taller than the window, Home, typing, End, erase', [long, HOME, 'Z', END, ERASE,
                                                                  ENTER])
        add('taller than the window, Enter at the start', [long, HOME, ENTER])
        add('taller than the window, Left over two rows', [long] + [LEFT] * (2 * width) +
            ['X', ENTER])
        add('taller than the window, Ctrl-U', [long, CTRL_U, 'Z', ENTER])
        add('taller than the window, erase over three rows', [long] + [ERASE] * (3 * width) +
            [ENTER])
        add('taller than the window, Ctrl-K from the second row',
            [long, HOME] + [RIGHT] * width + [CTRL_K, ENTER])
        add('taller than the window, Up', [long, UP, ENTER])
        add('taller than the window, filled exactly', ['c' * (width * (height + 1) - 5), ENTER])
        add('taller than the window, pasted', [Paste(long.encode()), HOME, 'Z', ENTER])
    return cases


# ---------------------------------------------------------------- tmux and the processes

WAIT_LIMIT = 20.0  # seconds a side may take to settle before the case is given up as broken
POLL = 0.002  # how often the state is looked at while waiting for it


class Stuck(Exception):
    pass


class Tmux:
    """A tmux server of the tool's own, its socket in the tool's folder (tmux leaves it behind
    when the server ends)."""

    def __init__(self, socket):
        self.base = ['tmux', '-S', socket, '-f', '/dev/null']

    def run(self, *args, check=True):
        done = subprocess.run(self.base + list(args), capture_output=True, text=True,
                              encoding='utf-8', errors='surrogateescape')
        if check and done.returncode != 0:
            raise RuntimeError(f'tmux {" ".join(args)}: {done.stderr.strip()}')
        return done.stdout

    def kill(self):
        self.run('kill-server', check=False)


class Snapshot:
    """What a side's window shows: every row since the answer began (the history of rows
    scrolled off the top first), and the cursor in the window."""

    def __init__(self, rows, x, y, history):
        self.rows, self.x, self.y, self.history = rows, x, y, history

    def key(self):
        return (tuple(self.rows), self.x, self.y, self.history)


class Side:
    """One process in a window of its own. After each key the tool waits until the process
    has read it, sleeps waiting for the next with no deadline, and tmux has taken everything it
    wrote: tmux copies what it takes to a file (pipe-pane), and the process's own count of the
    bytes it wrote (/proc/PID/io) must match."""

    def __init__(self, tmux, name, command, exe, width, height, folder, other_writes=None):
        self.tmux, self.name = tmux, name
        self.exe = exe  # the process is ready once it runs this
        self.other_writes = other_writes or (lambda: 0)  # bytes it writes to files
        self.width, self.height = width, height
        gate = os.path.join(folder, f'{name}.gate')
        self.stream_path = os.path.join(folder, f'{name}.stream')
        os.mkfifo(gate)
        open(self.stream_path, 'wb').close()
        # The process waits at the gate until tmux's copy of its output is set up.
        tmux.run('new-session', '-d', '-s', name, '-x', str(width), '-y', str(height),
                 f'read go < {shlex.quote(gate)}; exec {command}')
        # A clear from the window's first cell is no scrolling: tmux's own default would put the
        # rows it clears into the history, where they would read as rows the answer was drawn on.
        tmux.run('set-option', '-w', '-t', name, 'scroll-on-clear', 'off')
        info = tmux.run('display', '-p', '-t', name, '#{pane_pid} #{pane_tty}').split()
        self.pid, tty = int(info[0]), info[1]
        self.tty = os.open(tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        tmux.run('pipe-pane', '-O', '-t', name, f'cat >> {shlex.quote(self.stream_path)}')
        self.stream = open(self.stream_path, 'rb')
        self.streamed = 0  # bytes tmux took from the process, less the line ends' CRs
        _, _, self.wchar_base = self.io()
        self.rchar = 0
        with open(gate, 'w') as g:
            g.write('go\n')
        self.settle(0)

    def close(self):
        os.close(self.tty)
        self.stream.close()

    def io(self):
        with open(f'/proc/{self.pid}/io') as f:
            fields = dict(line.split(': ') for line in f.read().splitlines())
        with open(f'/proc/{self.pid}/syscall') as f:
            call = f.read().split()
        return call, int(fields['rchar']), int(fields['wchar'])

    @staticmethod
    def waiting(call):
        """Asleep until a key comes, with no deadline: in read on standard input, or in a
        select or poll with no timeout."""
        if not call or call[0] == 'running':
            return False
        number = int(call[0])
        if number == 0:  # read: the first argument is the descriptor
            return int(call[1], 16) == 0
        if number in (23, 270):  # select, pselect6: the fifth is the timeout
            return int(call[5], 16) == 0
        if number == 7:  # poll: the third
            return int(call[3], 16) & 0xffffffff == 0xffffffff
        if number == 271:  # ppoll: the third
            return int(call[3], 16) == 0
        return False

    def running_exe(self):
        try:
            return os.readlink(f'/proc/{self.pid}/exe') == self.exe
        except OSError:
            return False

    def pending_input(self):
        return struct.unpack('i', fcntl.ioctl(self.tty, termios.FIONREAD, b'\0' * 4))[0]

    def take_stream(self):
        """What tmux has passed on since the last look. The terminal writes each line end as CR
        LF (onlcr), one byte more than the process wrote."""
        chunk = self.stream.read()
        self.streamed += len(chunk) - chunk.count(b'\n')

    def settle(self, rchar_at_least):
        deadline = time.monotonic() + WAIT_LIMIT
        while True:
            call, rchar, wchar = self.io()
            if self.running_exe() and self.waiting(call) and rchar >= rchar_at_least and \
                    self.pending_input() == 0:
                self.take_stream()
                written = wchar - self.wchar_base - self.other_writes()
                if self.streamed == written and self.io() == (call, rchar, wchar):
                    self.rchar = rchar
                    return
            if time.monotonic() > deadline:
                raise Stuck(f'{self.name}: not settled (call {call}, read {rchar} of '
                            f'{rchar_at_least}, wrote {wchar - self.wchar_base}, tmux took '
                            f'{self.streamed})')
            time.sleep(POLL)

    def press(self, key):
        self.tmux.run('send-keys', '-t', self.name, '-H', *(f'{b:02x}' for b in key))
        self.settle(self.rchar + len(key))

    def snapshot(self):
        out = self.tmux.run('capture-pane', '-p', '-t', self.name, '-S', '-', '-E', '-', ';',
                            'display', '-p', '-t', self.name,
                            '#{cursor_x} #{cursor_y} #{history_size}')
        lines = out.split('\n')
        x, y, history = (int(v) for v in lines[-2].split())
        rows = lines[:-2]
        assert len(rows) == history + self.height, (len(rows), history, self.height)
        return Snapshot(rows, x, y, history)

    def forget_history(self):
        self.tmux.run('clear-history', '-t', self.name)


def run_readline_side(case, tmux, folder, helper):
    result = os.path.join(folder, 'taken')
    command = ' '.join(['env', 'INPUTRC=/dev/null', 'LC_ALL=C.UTF-8', shlex.quote(helper),
                        shlex.quote(result)] + [shlex.quote(h) for h in HISTORY])
    side = Side(tmux, 'readline', command, helper, case.width, case.height, folder,
                lambda: os.path.getsize(result) if os.path.exists(result) else 0)
    try:
        snaps = run_keys(side, case)
        with open(result, encoding='utf-8', errors='surrogateescape') as f:
            return snaps, f.read()
    finally:
        side.close()


def run_program_side(case, tmux, folder, program, extra_car):
    side = Side(tmux, 'program', f'env LC_ALL=C.UTF-8 {shlex.quote(program)}',
                os.path.realpath(program), case.width, case.height, folder)
    try:
        lines = ([f'{extra_car} Van 100 Red 1'] if extra_car else []) + HISTORY
        for line in lines:  # the history, and the cars it adds
            side.press(b'1')
            side.press(line.encode() + ENTER)
            side.press(b'k')
        side.press(b'3')
        return run_keys(side, case)
    finally:
        side.close()


def run_keys(side, case):
    side.forget_history()
    snaps = [side.snapshot()]
    for key in case.keys:
        side.press(key)
        snaps.append(side.snapshot())
    return snaps


# ---------------------------------------------------------------- judging one case

def first_word(line):
    return next((p for p in line.replace('\t', ' ').split(' ') if p), '')


def usable_id(word):
    return 0 < len(word.encode()) <= 19 and not any(is_control(c) for c in word)


def squeezed(text):
    return re.sub(r'\s', '', text)


def outcome_row(snap, first, text):
    """The first row from first on where the text begins, however the window wraps it."""
    want = squeezed(text)
    return next((r for r in range(first, len(snap.rows)) if snap.rows[r].strip() and
                 squeezed(''.join(snap.rows[r:])).startswith(want)), None)


def untrue(rows, x, y, in_view, layouts, prompt_row, preamble, height):
    """Why the rows do not show a true part of the answer with the cursor where it belongs, or
    None. rows holds every row since the answer began; those from in_view on are in the window.
    The answer is laid out after the prompt, or, where its first row is not the prompt's, on a
    row of its own (layouts holds both)."""
    at_prompt, anew = layouts
    why = untrue_as(rows, x, y, in_view, at_prompt, prompt_row, preamble, height, False)
    if why and y - anew[1][1] != prompt_row and \
            untrue_as(rows, x, y, in_view, anew, prompt_row, preamble, height, True) is None:
        return None
    return why


def untrue_as(rows, x, y, in_view, layout, prompt_row, preamble, height, anew):
    lines, (cx, cy) = layout
    if x != cx:
        return f'the cursor is in column {x}, not {cx}'
    first = y - cy  # where the answer's first row is
    # An answer taller than the window may be drawn from the prompt's row with its first rows
    # above it, out of view, once the prompt's row is the window's top.
    over_the_prompt = first < prompt_row and in_view == prompt_row
    if prompt_row >= in_view and first != prompt_row and not over_the_prompt:
        return f'the prompt\'s row is in view, but the answer is drawn from {first - prompt_row} ' \
               'rows below it'
    if len(lines) <= height and first < in_view:
        return 'the answer fits the window, but its first row is out of view'
    for r in range(in_view, len(rows)):
        k = r - first
        if 0 <= k < len(lines):
            # The prompt need not be drawn again where the answer is drawn on another row.
            blank = ' ' * len(PROMPT) + lines[k][len(PROMPT):]
            if rows[r] != lines[k] and not (k == 0 and not anew and first != prompt_row and
                                            rows[r] == blank.rstrip(' ')):
                return f'row {k} of the answer shows `{rows[r]}`, not `{lines[k]}`'
        elif k >= len(lines):
            if rows[r]:
                return f'`{rows[r]}` under the answer'
        elif r < prompt_row:
            if rows[r] != preamble[r]:
                return f'the row above the prompt shows `{rows[r]}`'
        elif rows[r]:
            return f'`{rows[r]}` above the answer\'s first row in view'
    return None


class Step:
    """One key's screens, the answer after it, and what was wrong with each screen."""

    def __init__(self, index, readline, program, layout, differs):
        self.index, self.readline, self.program, self.layout = index, readline, program, layout
        self.differs = differs
        self.readline_untrue = self.program_untrue = None


class Outcome:
    def __init__(self, case):
        self.case = case
        self.taken = None  # readline's line
        self.answer = None  # the README's
        self.steps = []
        self.line_fault = None  # what the program did not take as it should
        self.error = None

    def differing(self):
        return [s for s in self.steps if s.differs]

    def verdict(self):
        if self.error:
            return 'error'
        if self.line_fault or any(s.program_untrue for s in self.steps):
            return 'program'
        if self.case.deliberate and (self.differing() or self.taken != self.answer):
            return 'deliberate'
        if self.taken != self.answer:
            return 'line'
        if not self.differing():
            return 'agrees'
        if all(s.readline_untrue for s in self.differing()):
            return 'readline'
        return 'other'


def view_of(snap, prompt_row):
    """The rows from the prompt's down to the last that is not empty, and the cursor counted
    from the prompt's row."""
    rows = snap.rows[prompt_row:]
    while rows and not rows[-1]:
        rows.pop()
    return {'rows': rows, 'cursor': (snap.x, snap.history + snap.y - prompt_row),
            'top': snap.history - prompt_row}


def echo_of(snap, prompt_row, next_row, x):
    """After the Enter: the answer's rows as left on the screen, and where what follows it
    begins."""
    rows = snap.rows[prompt_row:next_row]
    while rows and not rows[-1]:
        rows.pop()
    return {'rows': rows, 'cursor': (x, next_row - prompt_row), 'next output': True,
            'above': tuple(snap.rows[:prompt_row])}


def compare(case, tmux, folder, helper, program):
    outcome = Outcome(case)
    answer = Answer(HISTORY)
    layouts = [(answer.layout(case.width), answer.layout(case.width, anew=True))]
    for key in case.keys[:-1]:
        answer.press(key)
        layouts.append((answer.layout(case.width), answer.layout(case.width, anew=True)))
    outcome.answer = answer.text
    word = first_word(answer.text)
    ids = {first_word(h) for h in HISTORY}
    extra = word if usable_id(word) and not case.recalls and word not in ids else None
    found = usable_id(word) and (word in ids or extra is not None)
    try:
        rl_snaps, outcome.taken = run_readline_side(case, tmux, folder, helper)
        pg_snaps = run_program_side(case, tmux, folder, program, extra)
    except (Stuck, RuntimeError, OSError) as stuck:
        outcome.error = str(stuck)
        return outcome
    prompt_row = rl_snaps[0].y
    preamble = rl_snaps[0].rows
    for i, (rl, pg) in enumerate(zip(rl_snaps[:-1], pg_snaps[:-1])):
        both = tuple(layout[:2] for layout in layouts[i])
        step = Step(i, view_of(rl, prompt_row), view_of(pg, prompt_row), both,
                    rl.key() != pg.key())
        for side, snap in (('readline', rl), ('program', pg)):
            setattr(step, f'{side}_untrue',
                    untrue(snap.rows, snap.x, snap.history + snap.y, snap.history, both,
                           prompt_row, preamble, case.height))
        outcome.steps.append(step)

    # After the Enter: the answer's rows, ended where what follows begins.
    rl, pg = rl_snaps[-1], pg_snaps[-1]
    echo = tuple((lines[:typed], (0, typed)) for lines, _, typed in layouts[-1])
    kind = 'Van' if extra else next((h.split()[1] for h in HISTORY if first_word(h) == word), '')
    expected = f'ID     : {word}\nKind   : {kind}' if found else 'Car ID not found.'
    pg_next = outcome_row(pg, prompt_row + 1, expected)
    if pg_next is None:
        other = 'Car ID not found.' if found else 'ID     : '
        pg_next = outcome_row(pg, prompt_row + 1, other)
        seen = 'neither that nor the other outcome' if pg_next is None else \
            '"Car ID not found."' if found else 'the car'
        outcome.line_fault = (f'the answer is `{show(answer.text)}`, so Search should show '
                              f'"{expected.splitlines()[0]}" after it; it shows {seen}')
        if pg_next is None:
            pg_next = pg.history + pg.y
    rl_next = rl.history + rl.y
    rl_echo = echo_of(rl, prompt_row, rl_next, rl.x)
    pg_echo = echo_of(pg, prompt_row, pg_next, 0)
    step = Step(len(case.keys) - 1, rl_echo, pg_echo, echo, rl_echo != pg_echo)
    for side, snap, nxt, x, before in (('readline', rl, rl_next, rl.x, rl_snaps[-2]),
                                       ('program', pg, pg_next, 0, pg_snaps[-2])):
        setattr(step, f'{side}_untrue', untrue(snap.rows[:nxt], x, nxt, before.history, echo,
                                               prompt_row, preamble, case.height))
    outcome.steps.append(step)
    return outcome


def show(text):
    return ''.join(c if c.isprintable() else f'<U+{ord(c):04X}>' for c in text)


# ---------------------------------------------------------------- the run

def build_helper(folder):
    source = os.path.join(folder, 'readline-side.c')
    helper = os.path.join(folder, 'readline-side')
    with open(source, 'w') as f:
        f.write(READLINE_SIDE)
    subprocess.run(['cc', '-O', '-o', helper, source, '-lreadline'], check=True)
    return helper


def run_all(cases, program, workers):
    root = tempfile.mkdtemp(prefix='compare-readline-')
    helper = build_helper(root)
    version = subprocess.run([helper, '--version'], capture_output=True, text=True).stdout.strip()
    outcomes = [None] * len(cases)
    lock = threading.Lock()
    servers = []

    def work(index):
        folder = tempfile.mkdtemp(dir=root)
        tmux = Tmux(os.path.join(folder, 'tmux'))
        with lock:
            servers.append(tmux)
        try:
            outcome = compare(cases[index], tmux, folder, helper, program)
        finally:
            tmux.kill()
            shutil.rmtree(folder, ignore_errors=True)
        outcomes[index] = outcome
        print(f'{index + 1:4}/{len(cases)} {VERDICTS[outcome.verdict()][0]:24} '
              f'{cases[index].name}', file=sys.stderr, flush=True)

    try:
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            for future in [pool.submit(work, i) for i in range(len(cases))]:
                future.result()
    finally:
        for tmux in servers:
            tmux.kill()
        shutil.rmtree(root, ignore_errors=True)
    return outcomes, version


# ---------------------------------------------------------------- the report

VERDICTS = {
    'agrees': ('agrees', None),
    'program': ('differs: the program\'s fault',
                'The program\'s screen does not show a true part of the answer with the cursor '
                'where the next character goes, or it did not take the line. Each is a fault '
                'to mend.'),
    'deliberate': ('differs on purpose', 'The program means to differ from readline here.'),
    'readline': ('differs: readline\'s fault',
                 'Where these differ, readline\'s screen does not show the answer it takes, or '
                 'its cursor is not where its next character goes, and the program\'s is right.'),
    'other': ('differs otherwise',
              'Both screens show a true part of the answer with the cursor where it belongs, '
              'but not the same part, or not the same rows around it.'),
    'line': ('readline took another line',
             'readline took another line than the README\'s table gives for these keys, with '
             'the program agreeing with the table.'),
    'error': ('could not be run', None),
}


def fence(v):
    lines = v['rows'] or ['(nothing)']
    where = 'next output at' if v.get('next output') else 'cursor at'
    x, y = v['cursor']
    top = f'; the window\'s top row is row {v["top"]}' if v.get('top', 0) > 0 else ''
    return '```\n' + '\n'.join(lines) + f'\n```\n{where} column {x}, row {y}{top}\n'


def report(outcomes, version, program, elapsed):
    commit = subprocess.run(['git', '-C', ROOT, 'rev-parse', '--short', 'HEAD'],
                            capture_output=True, text=True).stdout.strip()
    dirty = subprocess.run(['git', '-C', ROOT, 'status', '--porcelain', '--', 'src'],
                           capture_output=True, text=True).stdout.strip()
    tmux_version = subprocess.run(['tmux', '-V'], capture_output=True, text=True).stdout.strip()
    with tempfile.TemporaryDirectory() as folder:
        probe = Tmux(os.path.join(folder, 'tmux'))
        term = probe.run('start-server', ';', 'show', '-gv', 'default-terminal').strip()
        probe.kill()
    by = {v: [o for o in outcomes if o.verdict() == v] for v in VERDICTS}
    counts = ', '.join(f'{VERDICTS[v][0]}: {len(by[v])}' for v in VERDICTS
                       if v != 'agrees' and by[v])
    out = ['# The program\'s editing of an answer and GNU readline\'s, key for key', '',
           'Written by `tools/compare-readline.py` (tools/README.md says how it compares); '
           'not by hand.', '',
           f'- tree: {commit}{" with changes in src/" if dirty else ""}; program: '
           f'`{os.path.relpath(program, ROOT)}`',
           f'- GNU readline {version}, {tmux_version}, TERM={term} (tmux\'s own), LC_ALL=C.UTF-8',
           f'- {datetime.date.today().isoformat()}, {elapsed / 60:.1f} minutes', '',
           f'**{len(outcomes)} case{"s" if len(outcomes) != 1 else ""} run, '
           f'{len(by["agrees"])} agree**'
           + (f'; {counts}' if counts else '') + '.', '',
           f'{sum(len(o.steps) for o in outcomes)} screens compared: before the first key and '
           'after every key of every case.', '',
           'Each side waits at the prompt "ID : " after the same rows (the menu and "Search a '
           'Car"), with the same three lines in its history (`' + '`, `'.join(HISTORY) + '`), '
           'the terminal\'s erase, kill and word-erase keys as tmux sets them (DEL, Ctrl-U, '
           'Ctrl-W), and no inputrc. Not compared: readline\'s own bindings that the program '
           'does not have (Ctrl-T, Ctrl-Y, Alt and a key, Tab completion, Ctrl-V, ...), and '
           'Ctrl-D.', '']
    for v in ('program', 'line', 'other', 'deliberate', 'readline', 'error'):
        if by[v]:
            out += [f'## {VERDICTS[v][0].capitalize()}: {len(by[v])} '
                    f'case{"s" if len(by[v]) > 1 else ""}', '']
            if VERDICTS[v][1]:
                out += [VERDICTS[v][1] + ' The cases with the fewest keys come first.', '']
            out += [difference(o) for o in sorted(by[v], key=lambda o: len(o.case.keys))]
    out += ['## Every case', '', '| case | keys | readline took | result |', '|---|---|---|---|']
    for o in outcomes:
        taken = quote_typed(o.taken) if o.taken is not None else ''
        out.append(f'| {o.case.name} | {describe_keys(o.case.keys)} | {taken} | '
                   f'{VERDICTS[o.verdict()][0]} |')
    return '\n'.join(out) + '\n'


def difference(o):
    text = [f'### {o.case.name}', '', f'Keys: {describe_keys(o.case.keys)}.', '']
    if o.error:
        return '\n'.join(text + [o.error, ''])
    if o.case.deliberate:
        text += [f'On purpose: {o.case.deliberate}.', '']
    if o.taken != o.answer:
        text += [f'readline took `{show(o.taken)}`; the README\'s table gives '
                 f'`{show(o.answer)}`.', '']
    if o.line_fault:
        text += [f'Line taken: {o.line_fault}.', '']
    faulty = next((s for s in o.steps if s.program_untrue), None)
    step = faulty or next(iter(o.differing()), None)
    if step is None:
        return '\n'.join(text)
    before = o.case.keys[:step.index]
    after = f'after {describe_keys(before)}' if before else 'before any key'
    enter = ', then Enter' if step.readline.get('next output') else ''
    (lines, (cx, cy)), (anew, (ax, ay)) = step.layout
    text += [f'{"Fault" if faulty else "First difference"} {after}{enter}.', '']
    if faulty:
        text += [f'The program: {step.program_untrue}. The answer\'s rows should be:', '',
                 fence({'rows': lines, 'cursor': (cx, cy),
                        'next output': step.readline.get('next output')}),
                 'or, drawn anew on a row of its own below the prompt\'s once that is out of '
                 'view:', '',
                 fence({'rows': anew, 'cursor': (ax, ay),
                        'next output': step.readline.get('next output')})]
    text += ['The program shows (rows from the prompt\'s):', '', fence(step.program)]
    if step.differs:
        why = f' ({step.readline_untrue})' if step.readline_untrue else ''
        text += [f'readline shows{why}:', '', fence(step.readline)]
        scrolled = step.program.get('top', 0) - step.readline.get('top', 0)
        if not faulty and not step.readline_untrue and scrolled:
            text += [f'The program\'s window has scrolled {abs(scrolled)} '
                     f'row{"s" if abs(scrolled) > 1 else ""} {"more" if scrolled > 0 else "less"} '
                     'than readline\'s.', '']
    else:
        text += ['readline shows the same.', '']
    return '\n'.join(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--program', default=os.path.join(ROOT, 'build', 'cars'))
    parser.add_argument('-j', '--workers', type=int, default=4)
    parser.add_argument('--only', nargs='*', default=[],
                        help='only the cases whose name holds one of these texts; the report '
                        'then goes to standard output')
    parser.add_argument('--report', default=os.path.join(ROOT, 'tools', 'readline-comparison.md'))
    parser.add_argument('--list', action='store_true', help='list the cases and stop')
    args = parser.parse_args()
    cases = [c for c in all_cases() if not args.only or any(t in c.name for t in args.only)]
    if args.list:
        for c in cases:
            print(f'{c.name}: {describe_keys(c.keys)}')
        return 0
    for tool in ('tmux', 'cc'):
        if shutil.which(tool) is None:
            sys.exit(f'{tool} is needed (apt-get install tmux gcc libreadline-dev)')
    if not os.access(args.program, os.X_OK):
        sys.exit(f'{args.program}: no program (build it first)')
    started = time.monotonic()
    outcomes, version = run_all(cases, os.path.abspath(args.program), args.workers)
    text = report(outcomes, version, os.path.abspath(args.program), time.monotonic() - started)
    if args.only:
        sys.stdout.write(text)
    else:
        with open(args.report, 'w', encoding='utf-8') as f:
            f.write(text)
    faults = [o for o in outcomes if o.verdict() in ('program', 'line', 'other', 'error')]
    print(f'{len(outcomes)} cases, {sum(o.verdict() == "agrees" for o in outcomes)} agree, '
          f'{len(faults)} to look at', file=sys.stderr)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
