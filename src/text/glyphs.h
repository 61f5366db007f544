// How a typed text shows on the screen: glyph by glyph, each a character with the zero-width
// marks that follow it, or the visible stand-in of something that must not reach the screen as
// it is; and where each glyph lands on rows of a given width.
#pragma once

#include <cstddef>

namespace cars {

// Columns a character takes, as the C library's wcwidth gives it under the operator's locale:
// 0 for a mark that joins the character before it, -1 for one that cannot be shown.
using character_width = int (*)(char32_t);

// The glyphs that terminals draw each at widths of their own, whatever a width table says: as
// this terminal was seen to draw them, in columns, or 0 where it was not seen (or drew nothing).
// Parts drawn side by side are glyphs of their own; parts drawn together are one glyph of the
// width seen. A glyph whose width was not seen is never drawn from a guess: its uncertain part is
// shown by its code.
struct measured_widths {
    int ambiguous;           // a character of ambiguous East Asian width (unseen: one column)
    int emoji_presentation;  // a one-column character and U+FE0F, which makes it an emoji
    int emoji_modifier;      // a two-column emoji and a skin-tone modifier
    int lone_modifier;       // a skin-tone modifier with no emoji before it
    int flag;                // two regional indicators
    int regional_indicator;  // one, with no other to pair with
    int syllable;            // conjoining jamo: a leading consonant, a vowel, a trailing consonant
};

struct width_rule {
    character_width of;  // nullptr: every character takes one column
    measured_widths measured;
};

inline constexpr std::size_t glyph_form_size = 12;  // "<U+10FFFF>" and its zero

struct glyph {
    std::size_t end;  // where the next glyph begins
    int width;        // columns
    bool as_itself;   // shown as its own bytes; otherwise as form
    char form[glyph_form_size];
    std::size_t form_length;
};

// The glyph that begins at text[at] (at < size). Shown as themselves: printable ASCII, and whole
// UTF-8 characters that the width rule can show, each with the zero-width marks after it, and
// the emoji, flags and syllables whose widths the terminal was seen to draw. Shown otherwise: a
// blank (tab, vertical tab, form feed) as the space it stands for; C0 and DEL as ^ and a letter
// (^A, ^?); a C1 or bidirectional control, a format character (the zero-width joiner, the soft
// hyphen, ...), a character that cannot be shown, a zero-width one with no shown character
// before it to join, and what terminals draw at widths not seen, as its code point (<U+009B>);
// a byte that is no part of a well-formed character as ?.
glyph glyph_at(const char* text, std::size_t size, std::size_t at, const width_rule& rule);

// A place on the screen counted from where a text begins. column == columns: the row is full,
// and the next glyph that takes room goes to the start of the next row.
struct screen_position {
    int row;
    int column;
};

// Where a glyph ends that is drawn after one that ended at `after`. A wide character that does
// not fit on the row goes whole to the next, as terminals wrap it; a stand-in is characters of
// one column each, and runs on over the row's end.
screen_position glyph_end(screen_position after, const glyph& g, int columns);

// Where the last row of text[0, size) begins when drawn from the start of a row: the byte of its
// first glyph; size where it begins inside a stand-in that runs over a row's end.
std::size_t last_row_start(const char* text, std::size_t size, int columns, const width_rule& rule);

// Where text[0, size) ends when drawn from `from`.
screen_position text_end(const char* text, std::size_t size, screen_position from, int columns,
                         const width_rule& rule);

}  // namespace cars
