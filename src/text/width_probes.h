// The glyphs a terminal is asked to draw once at the start, one of each kind that terminals draw
// at widths of their own (measured_widths), and how the width it was seen to draw one at is
// taken. Each system measures them its own way: the measuring itself is the terminal's.
#pragma once

#include "text/glyphs.h"

namespace cars {

struct width_probe {
    const char* glyph;  // UTF-8
    int measured_widths::*width;
};

inline constexpr width_probe width_probes[] = {
    {"\xc2\xa1", &measured_widths::ambiguous},                               // U+00A1
    {"\xe2\x9d\xa4\xef\xb8\x8f", &measured_widths::emoji_presentation},      // U+2764 U+FE0F
    {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", &measured_widths::emoji_modifier},  // U+1F44D U+1F3FD
    {"\xf0\x9f\x8f\xbd", &measured_widths::lone_modifier},                   // U+1F3FD
    {"\xf0\x9f\x87\xab\xf0\x9f\x87\xb7", &measured_widths::flag},            // U+1F1EB U+1F1F7
    {"\xf0\x9f\x87\xab", &measured_widths::regional_indicator},              // U+1F1EB
    {"\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8", &measured_widths::syllable},    // U+1100 U+1161 U+11A8
};
inline constexpr int width_probe_count = sizeof width_probes / sizeof width_probes[0];

// A width past this is no glyph's: what was seen is taken for something else.
inline constexpr int widest_glyph = 8;

// The probe was seen to take `columns`: kept where that is a glyph's width; otherwise (nothing
// drawn, a row wrapped, an answer that was no answer to it) the glyph stays not seen.
constexpr void note_width_seen(measured_widths& widths, const width_probe& probe, int columns)
{
    if (columns >= 1 && columns <= widest_glyph) {
        widths.*probe.width = columns;
    }
}

}  // namespace cars
