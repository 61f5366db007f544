#include "menu/answers.h"

#include <climits>
#include <istream>
#include <string>

#include "console/console.h"
#include "text/bytes.h"
#include "text/controls.h"

namespace cars {

namespace {

using traits = std::char_traits<char>;
const int end_of_input = traits::eof();

// Where a typed line ended without a line end (the end key after some typing), its end ends the
// word or the number in hand too, rather than a word going on into the next line typed.
constexpr int line_cut = -2;

// Whether the bytes of the line in hand are used up, and it was ended without a line end.
bool at_line_cut(const answer_input& in)
{
    return in.line_has_no_end != nullptr && *in.line_has_no_end &&
           in.stream.rdbuf()->in_avail() == 0;
}

// The byte after the one in hand: line_cut at the end of such a line, which waits for nothing.
int next_byte(const answer_input& in)
{
    in.stream.rdbuf()->sbumpc();
    return at_line_cut(in) ? line_cut : in.stream.rdbuf()->sgetc();
}

// A byte from the stream buffer that ends a word (end_of_input does not).
bool ends_word(int c)
{
    return c == line_cut || (c != end_of_input && is_space(static_cast<unsigned char>(c)));
}

// The first byte after any whitespace, left pending; end_of_input also sets the end state.
int skip_space(const answer_input& in)
{
    std::streambuf* buffer = in.stream.rdbuf();
    int c = buffer->sgetc();
    while (ends_word(c)) {
        c = buffer->snextc();
    }
    if (c == end_of_input) {
        in.stream.setstate(std::ios::eofbit);
    }
    return c;
}

// The digit's value in base, or -1 where c is no digit of it.
int digit_value(int c, int base)
{
    int digit = base;
    if (c >= '0' && c <= '9') {
        digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
    }
    return digit < base ? digit : -1;
}

struct scanned {
    bool negative = false;
    bool digits = false;   // at least one digit where the syntax wants one
    bool too_big = false;  // more than an unsigned long long holds: the magnitude stopped
    bool ended = false;    // the input ended where the number did
    unsigned long long magnitude = 0;
};

// An optional sign, then 0x and hexadecimal digits, 0 and octal digits, or decimal digits, from
// c, the first pending byte. The first byte that is no digit of the base stays pending.
scanned scan_number(const answer_input& in, int c)
{
    scanned number;
    if (c == '-' || c == '+') {
        number.negative = c == '-';
        c = next_byte(in);
    }
    int base = 10;
    if (c == '0') {
        c = next_byte(in);
        if (c == 'x' || c == 'X') {
            base = 16;
            c = next_byte(in);
        } else {
            base = 8;
            number.digits = true;  // the 0 itself, whatever follows
        }
    }
    const auto wide_base = static_cast<unsigned long long>(base);
    for (int digit = digit_value(c, base); digit >= 0; digit = digit_value(c, base)) {
        const auto wide_digit = static_cast<unsigned long long>(digit);
        number.digits = true;
        number.too_big = number.too_big || number.magnitude > (ULLONG_MAX - wide_digit) / wide_base;
        if (!number.too_big) {
            number.magnitude = number.magnitude * wide_base + wide_digit;
        }
        c = next_byte(in);
    }
    number.ended = c == end_of_input;
    return number;
}

// The number with its sign, if it lies from min to max.
bool in_range(const scanned& number, long long min, long long max, long long* value)
{
    // The magnitudes a long long holds: up to 2^63 below zero, 2^63 - 1 above.
    const unsigned long long largest =
        number.negative ? 1ULL << 63 : static_cast<unsigned long long>(LLONG_MAX);
    if (number.too_big || number.magnitude > largest) {
        return false;
    }
    // -(m - 1) - 1 is -m without overflow, 0 for 0 too.
    const long long signed_value = number.negative
                                       ? -static_cast<long long>(number.magnitude - 1) - 1
                                       : static_cast<long long>(number.magnitude);
    if (signed_value < min || signed_value > max) {
        return false;
    }
    *value = signed_value;
    return true;
}

}  // namespace

answer read_word(const answer_input& in, char* field, std::size_t size)
{
    int c = skip_space(in);
    if (c == end_of_input) {
        field[0] = '\0';
        return answer::no_input;
    }
    std::size_t length = 0;
    control_scan controls;
    while (c != end_of_input && !ends_word(c)) {
        if (length + 1 < size) {
            field[length] = static_cast<char>(c);
        }
        ++length;
        scan_byte(controls, static_cast<unsigned char>(c));
        c = next_byte(in);
    }
    scan_end(controls);
    if (c == end_of_input) {
        in.stream.setstate(std::ios::eofbit);
    }
    field[length < size ? length : size - 1] = '\0';
    if (length >= size) {
        return answer::too_long;
    }
    return controls.found > 0 ? answer::control_character : answer::ok;
}

answer read_number(const answer_input& in, long long min, long long max, long long* value)
{
    int c = skip_space(in);
    if (c == end_of_input) {
        return answer::no_input;
    }
    const scanned number = scan_number(in, c);
    if (number.ended) {
        in.stream.setstate(std::ios::eofbit);
    }
    if (!number.digits) {
        return answer::not_a_number;
    }
    long long within = 0;
    if (!in_range(number, min, max, &within)) {
        return answer::out_of_range;
    }
    *value = within;
    return answer::ok;
}

void drop_rest_of_line(const answer_input& in)
{
    if (!in.stream.eof()) {
        std::streambuf* buffer = in.stream.rdbuf();
        int c = buffer->sgetc();
        while (c != end_of_input && c != '\n') {
            buffer->sbumpc();
            if (at_line_cut(in)) {
                break;  // a typed line ended without its line end (Ctrl-D) is all dropped
            }
            c = buffer->sgetc();
        }
    }
    in.stream.clear();
}

}  // namespace cars
