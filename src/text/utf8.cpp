#include "text/utf8.h"

namespace cars {

std::size_t utf8_length_at(const char* text, std::size_t size, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return 1;
    }
    const auto tail = static_cast<std::size_t>(utf8_tail_length(lead));
    if (tail == 0 || size - at <= tail) {
        return 0;
    }
    for (std::size_t i = 1; i <= tail; ++i) {
        if (!utf8_continues(lead, i, static_cast<unsigned char>(text[at + i]))) {
            return 0;
        }
    }
    return tail + 1;
}

char32_t utf8_decode(const char* character, std::size_t length)
{
    const auto lead = static_cast<unsigned char>(character[0]);
    if (length == 1) {
        return lead;
    }
    // The lead keeps 7 - length bits: 5 of 110xxxxx, 4 of 1110xxxx, 3 of 11110xxx.
    auto code = static_cast<char32_t>(lead & (0x7f >> length));
    for (std::size_t i = 1; i < length; ++i) {
        code = (code << 6) | (static_cast<unsigned char>(character[i]) & 0x3f);
    }
    return code;
}

}  // namespace cars
