// What makes a UTF-8 character: the one decoder that the keys, the controls of an answer and the
// glyphs on the screen are all read by, so that they never disagree on what is well-formed.
#pragma once

#include <cstddef>

namespace cars {

inline constexpr int utf8_max_length = 4;

constexpr bool is_utf8_continuation(unsigned char b)
{
    return b >= 0x80 && b <= 0xbf;
}

// Continuation bytes a lead byte announces, or 0 for a byte that leads nothing.
constexpr int utf8_tail_length(unsigned char lead)
{
    if (lead >= 0xc2 && lead <= 0xdf) {
        return 1;
    }
    if (lead >= 0xe0 && lead <= 0xef) {
        return 2;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        return 3;
    }
    return 0;
}

// Whether b may stand at place `at` (1 to 3) of a character led by lead; the second byte's range
// keeps out overlong forms, surrogates and code points past U+10FFFF.
constexpr bool utf8_continues(unsigned char lead, std::size_t at, unsigned char b)
{
    if (at == 1) {
        switch (lead) {
        case 0xe0:
            return b >= 0xa0 && b <= 0xbf;
        case 0xed:
            return b >= 0x80 && b <= 0x9f;
        case 0xf0:
            return b >= 0x90 && b <= 0xbf;
        case 0xf4:
            return b >= 0x80 && b <= 0x8f;
        default:
            break;
        }
    }
    return is_utf8_continuation(b);
}

// Bytes in, one at a time.
enum class utf8_status {
    more,       // a character is begun: feed the next byte
    character,  // the byte ended a whole character: code and length tell it
    stray,      // the byte is no part of any character (a continuation or a lead of nothing)
    broken,     // the byte cannot go on the character begun: the bytes held are no character,
                // and the byte itself is to be fed again, as the start of what follows
};

// After each byte, held and length are the bytes it speaks of: the character so far, the whole
// character, the stray byte, or the bytes that broke off; code is the character's code point.
struct utf8_decoder {
    char held[utf8_max_length] = {};
    std::size_t length = 0;
    std::size_t whole = 0;  // the length of the character begun; 0 while none is
    char32_t code = 0;
};

utf8_status utf8_feed(utf8_decoder& decoder, unsigned char b);

// Whether a character is begun and not yet whole.
constexpr bool utf8_holds(const utf8_decoder& decoder)
{
    return decoder.whole > 0;
}

// The length of the whole character that begins at text[at], or 0 where no well-formed
// character begins there (a byte below 0x80 is a character of one byte); its code point in *code.
std::size_t utf8_character_at(const char* text, std::size_t size, std::size_t at, char32_t* code);

}  // namespace cars
