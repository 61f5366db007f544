// What makes a UTF-8 character, for the keys and the typed answers the console reads.
#pragma once

#include <cstddef>

inline constexpr bool is_utf8_continuation(unsigned char b)
{
    return b >= 0x80 && b <= 0xbf;
}

// Continuation bytes a lead byte announces, or 0 for a byte that leads nothing.
inline constexpr int utf8_tail_length(unsigned char lead)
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
inline constexpr bool utf8_continues(unsigned char lead, std::size_t at, unsigned char b)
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
