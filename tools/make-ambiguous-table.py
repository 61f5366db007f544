#!/usr/bin/env python3
"""Writes src/text/east_asian_ambiguous.h from the Unicode Character Database's
EastAsianWidth.txt (Debian's unicode-data package puts it in /usr/share/unicode):
the ranges of code points whose width is ambiguous, which terminals draw one column wide or two.

    python3 tools/make-ambiguous-table.py [/usr/share/unicode/EastAsianWidth.txt]
"""
import os
import sys

source = sys.argv[1] if len(sys.argv) > 1 else '/usr/share/unicode/EastAsianWidth.txt'
version = ''
ranges = []
with open(source, encoding='utf-8') as data:
    for line in data:
        if not version and line.startswith('# EastAsianWidth-'):
            version = line[len('# EastAsianWidth-'):].split('.txt')[0]
        fields = line.split('#')[0].strip()
        if not fields:
            continue
        points, width = (f.strip() for f in fields.split(';'))
        if width != 'A':
            continue
        first, _, last = points.partition('..')
        ranges.append((int(first, 16), int(last or first, 16)))
ranges.sort()
merged = []
for first, last in ranges:
    if merged and first <= merged[-1][1] + 1:
        merged[-1] = (merged[-1][0], max(last, merged[-1][1]))
    else:
        merged.append((first, last))

target = os.path.join(os.path.dirname(__file__), '..', 'src', 'text', 'east_asian_ambiguous.h')
with open(target, 'w', encoding='utf-8') as out:
    out.write('// The characters of ambiguous East Asian width (Unicode %s), which terminals draw one\n'
              '// column wide or two as they are set. Written by tools/make-ambiguous-table.py.\n'
              '#pragma once\n\n'
              'namespace cars {\n\n'
              'struct code_point_range {\n    char32_t first;\n    char32_t last;\n};\n\n'
              'inline constexpr code_point_range east_asian_ambiguous[] = {\n' % version)
    row = '   '
    for first, last in merged:
        item = ' {0x%X, 0x%X},' % (first, last)
        if len(row) + len(item) > 100:
            out.write(row + '\n')
            row = '   '
        row += item
    out.write(row + '\n};\n\n}  // namespace cars\n')
