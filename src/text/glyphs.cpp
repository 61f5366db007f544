#include "text/glyphs.h"

#include "text/bytes.h"
#include "text/utf8.h"

namespace cars {

namespace {

void set_form(glyph& g, const char* form, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        g.form[i] = form[i];
    }
    g.form[length] = '\0';
    g.form_length = length;
    g.width = static_cast<int>(length);
    g.as_itself = false;
}

// <U+XXXX>, with four to six hexadecimal digits.
void set_code_point_form(glyph& g, char32_t code)
{
    char form[glyph_form_size] = "<U+";
    std::size_t length = 3;
    int digits = code > 0xfffff ? 6 : code > 0xffff ? 5 : 4;
    while (digits-- > 0) {
        form[length++] = "0123456789ABCDEF"[(code >> (4 * digits)) & 0xf];
    }
    form[length++] = '>';
    set_form(g, form, length);
}

// Terminals disagree on how wide the characters it joins are drawn (two columns for a joined
// emoji in one, four in another): shown by its code, it leaves no doubt.
constexpr char32_t zero_width_joiner = 0x200d;

int width_of(width_rule width, char32_t code)
{
    return width != nullptr ? width(code) : 1;
}

// The zero-width marks after a shown character belong to it: they are erased and stepped over
// with it.
std::size_t after_marks(const char* text, std::size_t size, std::size_t at, width_rule width)
{
    while (at < size && static_cast<unsigned char>(text[at]) >= 0x80) {
        const std::size_t length = utf8_length_at(text, size, at);
        if (length == 0) {
            break;
        }
        const char32_t code = utf8_decode(text + at, length);
        if (is_c1(code) || code == zero_width_joiner || width_of(width, code) != 0) {
            break;
        }
        at += length;
    }
    return at;
}

}  // namespace

glyph glyph_at(const char* text, std::size_t size, std::size_t at, width_rule width)
{
    glyph g{at + 1, 1, true, {}, 0};
    const auto b = static_cast<unsigned char>(text[at]);
    if (is_blank(b) && b != ' ') {
        set_form(g, " ", 1);
    } else if (is_ascii_control(b)) {
        const char form[] = {'^', static_cast<char>(b ^ 0x40)};
        set_form(g, form, 2);
    } else if (b < 0x80) {
        g.end = after_marks(text, size, at + 1, width);
    } else if (const std::size_t length = utf8_length_at(text, size, at); length == 0) {
        set_form(g, "?", 1);
    } else {
        const char32_t code = utf8_decode(text + at, length);
        const int columns = width_of(width, code);
        g.end = at + length;
        // A zero-width character with no character before it to join would join whatever stands
        // before the answer on the screen, where no erasure could reach it: shown by its code.
        if (is_c1(code) || columns <= 0) {
            set_code_point_form(g, code);
        } else {
            g.width = columns;
            g.end = after_marks(text, size, g.end, width);
        }
    }
    return g;
}

screen_position glyph_end(screen_position after, const glyph& g, int columns)
{
    screen_position at = after;
    const bool fits = at.column + g.width <= columns;
    if (at.column >= columns || (g.as_itself && !fits && at.column > 0)) {
        at = {at.row + 1, 0};
    }
    // A wide character wider than the whole row takes the row.
    at.column += g.as_itself && g.width > columns ? columns : g.width;
    while (at.column > columns) {
        at.column -= columns;
        ++at.row;
    }
    return at;
}

screen_position text_end(const char* text, std::size_t size, screen_position from, int columns,
                         width_rule width)
{
    screen_position at = from;
    for (std::size_t i = 0; i < size;) {
        const glyph g = glyph_at(text, size, i, width);
        at = glyph_end(at, g, columns);
        i = g.end;
    }
    return at;
}

}  // namespace cars
