// Reading the operator's answers, words and numbers, from an input stream, and why an answer is
// refused.
#pragma once

#include <cstddef>

#include "console/console.h"

namespace cars {

enum class answer {
    ok,
    no_input,  // end of input before the answer began
    not_a_number,
    out_of_range,
    too_long,           // the word does not fit its field
    control_character,  // C0, DEL or C1 inside the word, as a character or a stray byte
};

// One word, whitespace-delimited and taken whole, however long; the field gets at most
// size - 1 bytes and its terminating zero. The whitespace after the word stays pending.
answer read_word(const answer_input& in, char* field, std::size_t size);

// One integer with no base set (0x1F is 31, 010 is 8, 08 is 0 with the 8 left pending),
// accepted only from min to max; scanned here, not by the standard library, so that every
// library takes the same bytes. What follows its digits stays pending.
answer read_number(const answer_input& in, long long min, long long max, long long* value);

// After a bad answer: drops the rest of the line but leaves its line end pending (of CR LF, the
// LF), as after a good answer; a typed line that has no line end is dropped whole, and nothing is
// waited for once the input has ended. Then forgets the failed and ended states.
void drop_rest_of_line(const answer_input& in);

}  // namespace cars
