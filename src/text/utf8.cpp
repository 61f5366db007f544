/*
 * Decodes UTF-8 byte by byte, with whole as the state between calls: 0 when the next byte starts
 * afresh, otherwise the length awaited. utf8_character_at runs the same decoder, from a fresh
 * state, over text in memory.
 */
#include "text/utf8.h"

namespace cars {

namespace {

utf8_status begin(utf8_decoder& decoder, unsigned char b)
{
    decoder.held[0] = static_cast<char>(b);
    decoder.length = 1;
    decoder.code = b;
    if (b < 0x80) {
        return utf8_status::character;
    }
    const int tail = utf8_tail_length(b);
    if (tail == 0) {
        return utf8_status::stray;
    }
    // The lead keeps 6 - tail bits: 5 of 110xxxxx, 4 of 1110xxxx, 3 of 11110xxx.
    decoder.code = b & (0x3fU >> tail);
    // Set for a valid lead alone, so a one-byte character or a stray byte leaves the decoder ready
    // for a new start.
    decoder.whole = static_cast<std::size_t>(tail) + 1;
    return utf8_status::more;
}

}  // namespace

utf8_status utf8_feed(utf8_decoder& decoder, unsigned char b)
{
    if (decoder.whole == 0) {
        return begin(decoder, b);
    }
    if (!utf8_continues(static_cast<unsigned char>(decoder.held[0]), decoder.length, b)) {
        // held and length stay as they were, for the caller to read: after E2 82, the byte 41
        // gives broken with length 2.
        decoder.whole = 0;
        return utf8_status::broken;
    }
    decoder.held[decoder.length++] = static_cast<char>(b);
    // For C3 A9, 3 shifted by 6 is C0, and with 29 that makes E9.
    decoder.code = (decoder.code << 6) | (b & 0x3fU);
    if (decoder.length < decoder.whole) {
        return utf8_status::more;
    }
    decoder.whole = 0;
    return utf8_status::character;
}

std::size_t utf8_character_at(const char* text, std::size_t size, std::size_t at, char32_t* code)
{
    utf8_decoder decoder;
    for (std::size_t i = at; i < size; ++i) {
        switch (utf8_feed(decoder, static_cast<unsigned char>(text[i]))) {
        case utf8_status::more:
            continue;
        case utf8_status::character:
            *code = decoder.code;
            return decoder.length;
        case utf8_status::stray:
        case utf8_status::broken:
            return 0;
        }
    }
    return 0;  // cut short by the end
}

}  // namespace cars
