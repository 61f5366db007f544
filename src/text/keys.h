// Keys out of the bytes a terminal sends, one byte at a time, with no terminal in sight: the
// caller reads the bytes and waits as the decoder says.
//
// Read as one key:
//   ESC [ parameters final     cursor, Home, End, Insert, Delete, Page and function keys, with
//                              parameter and intermediate bytes of any number
//   ESC [ row ; column R       the terminal's report of where its cursor is (asked by the program)
//   ESC [ [ letter             function keys of the Linux console
//   ESC O letter               cursor and function keys in application mode
//   ESC printable              Alt and a key
//   ESC                        Esc itself, once nothing follows within key_wait_ms
//   a UTF-8 sequence           one character of two to four bytes; cut short, it is one broken
//                              key, and the byte that cut it begins the next
#pragma once

#include <cstddef>

#include "text/utf8.h"

namespace cars {

// Keys with no character of their own, the same on every system.
enum class key_name : unsigned char {
    none,  // a character, or a broken one
    up,
    down,
    right,
    left,
    home,
    end,
    delete_forward,
    cursor_report,  // where the terminal's cursor is, when the program asked
    other,          // any other sequence: function keys, Page Up, Insert, Alt and a key, ...
};

enum class key_kind : unsigned char {
    character,  // one byte below 0x80 (a control among them), or a whole UTF-8 character
    broken,     // bytes that make no character: a byte that leads nothing, or a character cut short
    sequence,   // a key with no character: name tells which
};

struct key {
    key_kind kind;
    key_name name;
    std::size_t length;  // bytes of a character or a broken one
    char bytes[utf8_max_length];
    int reported_column;  // of a cursor report: the cursor's column, the first being 1
};

// What a key with no character of its own gives where a key's code is asked for: the menu takes
// it, as any code outside its table, for an invalid selection.
inline constexpr int code_without_character = 0;

// The key's first byte (0 to 255), or code_without_character.
int key_code(const key& k);

// A key of one byte.
key byte_key(unsigned char b);

inline constexpr int key_wait_ms = 50;  // how long the rest of a key may take to come

enum class decode_status {
    more,            // the key is not whole yet: feed the next byte, or say the wait ended
    key,             // a key, which took the byte
    key_then_again,  // a key, which ended before the byte: feed the byte again
};

struct decoded {
    decode_status status;
    key pressed;
};

// What is kept of a control sequence's parameters: enough to name the keys that have names.
struct sequence_parameters {
    std::size_t bytes = 0;       // of any number
    char first = 0;              // ESC [ 3 ~ and its like have exactly one
    bool after_bracket = false;  // ESC [ [ letter: a key of the Linux console
    int numbers[2] = {};         // ESC [ row ; column R
    int separators = 0;          // the ';' among them
    bool digits_only = true;     // digits and separators, nothing else
};

struct key_decoder {
    enum class stage : unsigned char { start, escape, bracket, parameters, application, utf8 };
    stage now = stage::start;
    utf8_decoder character;          // while a UTF-8 character is begun
    sequence_parameters parameters;  // while a control sequence is begun
};

decoded decode_byte(key_decoder& decoder, unsigned char b);
// Nothing came within key_wait_ms: what the decoder holds is the key.
key decode_wait_ended(key_decoder& decoder);
// True while a key is begun and not whole.
bool decoder_holds(const key_decoder& decoder);

}  // namespace cars
