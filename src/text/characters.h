// What a character is, by its code point, for every part of the program alike: which are
// controls (refused in answers, never written to the terminal as they are), which are format
// characters (invisible, shown by their code), and which make the glyphs that terminals draw at
// widths of their own.
#pragma once

namespace cars {

// U+0080 to U+009F: the C1 controls, as characters.
constexpr bool is_c1(char32_t c)
{
    return c >= 0x80 && c <= 0x9f;
}

// The bidirectional controls, which reorder what the terminal shows after them: the Arabic letter
// mark, the left-to-right and right-to-left marks, the embeddings, overrides and isolates.
constexpr bool is_bidi_control(char32_t c)
{
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

// A control character, which an answer may not hold: C0, DEL, C1 and the bidirectional controls.
constexpr bool is_control_character(char32_t c)
{
    return c < 0x20 || c == 0x7f || is_c1(c) || is_bidi_control(c);
}

// The format characters (Unicode's Cf): invisible, and drawn by terminals at no width or one.
bool is_format_character(char32_t c);

inline constexpr char32_t zero_width_joiner = 0x200d;
inline constexpr char32_t emoji_presentation_selector = 0xfe0f;

// The skin-tone modifiers that follow an emoji.
constexpr bool is_emoji_modifier(char32_t c)
{
    return c >= 0x1f3fb && c <= 0x1f3ff;
}

// Two of them make a flag.
constexpr bool is_regional_indicator(char32_t c)
{
    return c >= 0x1f1e6 && c <= 0x1f1ff;
}

// Conjoining Hangul jamo: a leading consonant, then a vowel, then a trailing consonant, make one
// syllable.
constexpr bool is_leading_jamo(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115f) || (c >= 0xa960 && c <= 0xa97c);
}

constexpr bool is_vowel_jamo(char32_t c)
{
    return (c >= 0x1160 && c <= 0x11a7) || (c >= 0xd7b0 && c <= 0xd7c6);
}

constexpr bool is_trailing_jamo(char32_t c)
{
    return (c >= 0x11a8 && c <= 0x11ff) || (c >= 0xd7cb && c <= 0xd7fb);
}

// Of ambiguous East Asian width: one column in most terminals, two in those set for CJK text.
bool is_east_asian_ambiguous(char32_t c);

}  // namespace cars
