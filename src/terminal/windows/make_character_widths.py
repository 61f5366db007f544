#!/usr/bin/env python3
"""Writes character_widths.cpp beside this script: the widths of the C library's wcwidth under
C.UTF-8, as the POSIX program takes them, for the Windows program, whose C library has no
wcwidth. Run it on a glibc system, and again when its Unicode tables change:
python3 src/terminal/windows/make_character_widths.py"""
import ctypes
import ctypes.util
import os

libc = ctypes.CDLL(ctypes.util.find_library("c"))
libc.setlocale.restype = ctypes.c_char_p
LC_CTYPE = 0
if libc.setlocale(LC_CTYPE, b"C.UTF-8") is None:
    raise SystemExit("no C.UTF-8 locale")
libc.wcwidth.argtypes = [ctypes.c_uint32]
libc.gnu_get_libc_version.restype = ctypes.c_char_p
version = libc.gnu_get_libc_version().decode()

ranges = []  # (first, last, width) for every width but 1
start, current = 0, libc.wcwidth(0)
for code in range(1, 0x110001):
    width = libc.wcwidth(code) if code < 0x110000 else None
    if width != current:
        if current != 1:
            ranges.append((start, code - 1, current))
        start, current = code, width

entries = "\n".join(f"    {{0x{a:X}, 0x{b:X}, {w}}}," for a, b, w in ranges)
text = f"""// Made by make_character_widths.py from glibc {version}'s wcwidth under C.UTF-8: do not edit.
#include "terminal/windows/windows_terminal.h"

namespace cars::windows {{

namespace {{

struct width_range {{
    char32_t first;
    char32_t last;
    int width;
}};

// clang-format off
constexpr width_range ranges[] = {{
{entries}
}};
// clang-format on

}}  // namespace

int character_width(char32_t c)
{{
    std::size_t low = 0;
    std::size_t high = sizeof ranges / sizeof ranges[0];
    while (low < high) {{
        const std::size_t middle = low + (high - low) / 2;
        if (c < ranges[middle].first) {{
            high = middle;
        }} else if (c > ranges[middle].last) {{
            low = middle + 1;
        }} else {{
            return ranges[middle].width;
        }}
    }}
    return c <= 0x10FFFF ? 1 : -1;
}}

}}  // namespace cars::windows
"""
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "character_widths.cpp"), "w") as out:
    out.write(text)
print(f"{len(ranges)} ranges")
