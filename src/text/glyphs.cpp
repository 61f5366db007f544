#include "text/glyphs.h"

#include "text/bytes.h"
#include "text/characters.h"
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

int width_of(const width_rule& rule, char32_t code)
{
    return rule.of != nullptr ? rule.of(code) : 1;
}

struct character {
    std::size_t length;  // 0: no well-formed character
    char32_t code;
};

character character_at(const char* text, std::size_t size, std::size_t at)
{
    character c{0, 0};
    c.length = at < size ? utf8_character_at(text, size, at, &c.code) : 0;
    return c;
}

// Whether a character may join the one before it as a mark: zero columns wide, and none of the
// invisible characters that terminals draw each their own way.
bool is_mark(const width_rule& rule, char32_t code)
{
    return !is_control_character(code) && !is_format_character(code) && !is_vowel_jamo(code) &&
           !is_trailing_jamo(code) && width_of(rule, code) == 0;
}

// Whether the terminal draws an emoji and its skin tone side by side: each a glyph of its own.
bool modifier_drawn_apart(const measured_widths& seen)
{
    return seen.lone_modifier > 0 && seen.emoji_modifier == 2 + seen.lone_modifier;
}

bool flag_drawn_apart(const measured_widths& seen)
{
    return seen.regional_indicator > 0 && seen.flag == 2 * seen.regional_indicator;
}

// The marks after a shown character belong to it: they are erased and stepped over with it. An
// emoji selector or a skin-tone modifier joins it only where this terminal was seen to draw the
// two together, and sets the glyph's width to what it drew; otherwise it is left to be a glyph
// of its own. base: the character's own width.
void take_marks(glyph& g, const char* text, std::size_t size, int base, const width_rule& rule)
{
    const measured_widths& seen = rule.measured;
    for (;;) {
        const character c = character_at(text, size, g.end);
        if (c.length == 0) {
            return;
        }
        if (c.code == emoji_presentation_selector && base == 1) {
            if (seen.emoji_presentation == 0) {
                return;
            }
            g.width = seen.emoji_presentation;
        } else if (is_emoji_modifier(c.code) && base == 2) {
            if (seen.emoji_modifier == 0 || modifier_drawn_apart(seen)) {
                return;
            }
            g.width = seen.emoji_modifier;
        } else if (!is_mark(rule, c.code)) {
            return;
        }
        g.end += c.length;
    }
}

// A leading jamo and the vowel after it, with a trailing consonant if one follows, as the one
// syllable of two columns the terminal was seen to draw; elsewhere the vowel and the trailing
// consonant are shown by their codes.
void take_syllable(glyph& g, const char* text, std::size_t size, const width_rule& rule)
{
    const character vowel = character_at(text, size, g.end);
    if (rule.measured.syllable != 2 || vowel.length == 0 || !is_vowel_jamo(vowel.code)) {
        return;
    }
    g.end += vowel.length;
    const character trailing = character_at(text, size, g.end);
    if (trailing.length > 0 && is_trailing_jamo(trailing.code)) {
        g.end += trailing.length;
    }
}

// A regional indicator: with the one after it, the flag the terminal was seen to draw together;
// alone, or where the terminal draws the two apart, the width it was seen to draw alone.
void set_regional_indicator(glyph& g, const char* text, std::size_t size, char32_t code,
                            const width_rule& rule)
{
    const measured_widths& seen = rule.measured;
    const character second = character_at(text, size, g.end);
    if (seen.flag > 0 && !flag_drawn_apart(seen) && second.length > 0 &&
        is_regional_indicator(second.code)) {
        g.end += second.length;
        g.width = seen.flag;
    } else if (seen.regional_indicator > 0) {
        g.width = seen.regional_indicator;
    } else {
        set_code_point_form(g, code);
    }
}

void set_character(glyph& g, const char* text, std::size_t size, char32_t code,
                   const width_rule& rule)
{
    const int columns = width_of(rule, code);
    // A zero-width character with no character before it to join would join whatever stands
    // before the answer on the screen, where no erasure could reach it: shown by its code.
    if (is_control_character(code) || is_format_character(code) || columns <= 0) {
        set_code_point_form(g, code);
        return;
    }
    if (is_regional_indicator(code)) {
        set_regional_indicator(g, text, size, code, rule);
        return;
    }
    if (is_emoji_modifier(code)) {
        // Not joined to an emoji before it: drawn as this terminal draws one alone.
        if (rule.measured.lone_modifier == 0) {
            set_code_point_form(g, code);
        } else {
            g.width = rule.measured.lone_modifier;
        }
        return;
    }
    g.width = columns;
    if (columns == 1 && rule.measured.ambiguous > 0 && is_east_asian_ambiguous(code)) {
        g.width = rule.measured.ambiguous;
    }
    if (is_leading_jamo(code)) {
        take_syllable(g, text, size, rule);
    }
    take_marks(g, text, size, columns, rule);
}

}  // namespace

glyph glyph_at(const char* text, std::size_t size, std::size_t at, const width_rule& rule)
{
    glyph g{at + 1, 1, true, {}, 0};
    const auto b = static_cast<unsigned char>(text[at]);
    if (is_blank(b) && b != ' ') {
        set_form(g, " ", 1);
    } else if (is_ascii_control(b)) {
        const char form[] = {'^', static_cast<char>(b ^ 0x40)};
        set_form(g, form, 2);
    } else if (b < 0x80) {
        take_marks(g, text, size, 1, rule);
    } else if (const character c = character_at(text, size, at); c.length == 0) {
        set_form(g, "?", 1);
    } else {
        g.end = at + c.length;
        set_character(g, text, size, c.code, rule);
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
                         const width_rule& rule)
{
    screen_position at = from;
    for (std::size_t i = 0; i < size;) {
        const glyph g = glyph_at(text, size, i, rule);
        at = glyph_end(at, g, columns);
        i = g.end;
    }
    return at;
}

std::size_t last_row_start(const char* text, std::size_t size, int columns, const width_rule& rule)
{
    std::size_t start = 0;
    int row = 0;  // the row `start` begins
    screen_position at{0, 0};
    for (std::size_t i = 0; i < size;) {
        const glyph g = glyph_at(text, size, i, rule);
        screen_position cell = at.column >= columns ? screen_position{at.row + 1, 0} : at;
        if (g.as_itself && cell.column > 0 && cell.column + g.width > columns) {
            cell = {cell.row + 1, 0};  // a wide character that does not fit goes whole to the next
        }
        if (cell.row > row) {
            start = i;
            row = cell.row;
        }
        at = glyph_end(at, g, columns);
        if (at.row > row) {
            start = size;  // a stand-in runs over the row's end: the next row begins inside it
            row = at.row;
        }
        i = g.end;
    }
    return start;
}

}  // namespace cars
