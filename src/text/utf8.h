// What makes a UTF-8 character: the rules the keys, the answers and the screen are read by.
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

// The length of the whole character that begins at text[at], or 0 where no well-formed
// character begins there (a byte below 0x80 is a character of one byte).
std::size_t utf8_length_at(const char* text, std::size_t size, std::size_t at);

// The code point of a well-formed character of the given length.
char32_t utf8_decode(const char* character, std::size_t length);

// U+0080 to U+009F: the C1 controls, as characters.
constexpr bool is_c1(char32_t c)
{
    return c >= 0x80 && c <= 0x9f;
}

}  // namespace cars
