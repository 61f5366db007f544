/*
 * Checks how words and numbers are read from a stream: the result code, the value stored, and
 * exactly which bytes stay pending for the next answer. Tables of cases drive most of it, and each
 * case is named from its own input bytes so that a failure points at its row. Numbers are read
 * twice, from a string stream and from a buffer that yields one byte at a time, to show that the
 * reader does not depend on buffered look-ahead. The remaining tests cover dropping the rest of a
 * refused line, and typed lines that end without a line end, where the reader must stop without
 * asking the stream for more.
 */
#include "console/console.h"
#include "menu/answers.h"

#include <climits>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace cars;

// A script's input: every line has its line end.
answer_input script(std::istream& in)
{
    // No flag is passed here, so the reader may look past the last byte and meet the end of input;
    // LineWithoutItsEnd passes a flag instead.
    return {in, nullptr};
}

std::string rest_of(std::istream& in)
{
    // Reading up to the end may have set the end state, and getline would then extract nothing. It
    // splits at NUL rather than LF, so line ends are part of the result.
    in.clear();
    std::string rest;
    std::getline(in, rest, '\0');
    return rest;
}

// Hands out one byte per refill and cannot put back: a reader that relies on more than
// sgetc and snextc from its stream buffer fails here.
class trickle_buffer : public std::streambuf {
public:
    explicit trickle_buffer(std::string text) : text_(std::move(text)) {}
    // The byte in hand, if any, and those not yet handed out.
    std::string rest() const { return std::string(gptr(), egptr()) + text_.substr(next_); }

protected:
    int_type underflow() override
    {
        // At the end the get area stays used up, so a further refill reports the end again.
        if (next_ == text_.size()) {
            return traits_type::eof();
        }
        // Points into text_ itself, which therefore must not change while the buffer is being
        // read. The area begins at the new byte, so after a refill there is nothing before it to
        // go back to.
        char* byte = &text_[next_++];
        setg(byte, byte, byte + 1);
        // Converts by way of unsigned char, so a byte such as 0xE9 becomes 233 and cannot be
        // mistaken for the end marker.
        return traits_type::to_int_type(*byte);
    }

private:
    std::string text_;
    std::size_t next_ = 0;
};

// A name for a case from the bytes it reads: letters and digits as they are, other bytes by
// name, a long run of one byte by its count.
std::string spelled(const std::string& bytes)
{
    // The test framework takes just letters, digits and underscores in a case name, and wants
    // names unique within a suite. "-0x10" becomes Minus_0x10, and "0x1@" becomes 0x1_At.
    static const std::pair<char, const char*> names[] = {
        {' ', "Space"}, {'\t', "Tab"},  {'\n', "Lf"},  {'\r', "Cr"},     {'\v', "Vt"},
        {'\f', "Ff"},   {'\0', "Nul"},  {'+', "Plus"}, {'-', "Minus"},   {'.', "Dot"},
        {',', "Comma"}, {'/', "Slash"}, {'@', "At"},   {'`', "Backtick"}};
    const char* hex = "0123456789ABCDEF";
    std::string name;
    bool glued = false;  // the last piece was a letter or digit of its own
    for (std::size_t i = 0; i < bytes.size();) {
        // Unsigned, so that bytes from 0x80 up give valid indexes into the hex digits: 0xE9 gives
        // 14 and 9, hence xE9.
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const bool alnum = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= 'a' && byte <= 'z');
        std::string piece =
            alnum ? std::string(1, bytes[i]) : std::string{'x', hex[byte / 16], hex[byte % 16]};
        for (const auto& [b, n] : names) {
            if (b == bytes[i]) {
                piece = n;
            }
        }
        std::size_t run = 1;
        while (i + run < bytes.size() && bytes[i + run] == bytes[i]) {
            ++run;
        }
        // A run of 24 zeros becomes 0Times24; one of 23 is still written out byte by byte.
        if (run >= 24) {
            piece += "Times" + std::to_string(run);
        } else {
            // Without this reset the loop would step over the whole short run after writing just
            // its first byte.
            run = 1;
        }
        // Two pieces join without an underscore just when both are single letters or digits. This
        // keeps a named byte apart from its neighbours: 0x1A followed by 5 gives x1A_5.
        if (!name.empty() && !(glued && alnum && run == 1)) {
            name += '_';
        }
        name += piece;
        glued = alnum && run == 1;
        i += run;
    }
    // An empty input would otherwise leave the case name without a first part.
    return name.empty() ? "Nothing" : name;
}

// The input is a std::string rather than a C string, so that a case can hold a NUL byte. The size
// counts the terminator: 20 leaves room for 19 bytes of text.
struct word_case {
    std::string input;
    std::size_t size;
    answer expected;
    const char* field;  // what the field holds when the word fits
    const char* rest;   // what stays pending
};

std::string name_of(const word_case& c)
{
    return spelled(c.input) + "_Into" + std::to_string(c.size);
}

// The framework prints a failing parameter through this, instead of dumping its raw bytes.
std::ostream& operator<<(std::ostream& out, const word_case& c)
{
    return out << name_of(c);
}

class ReadWord : public testing::TestWithParam<word_case> {};

TEST_P(ReadWord, TakesOneWholeWordAndChecksIt)
{
    const word_case& c = GetParam();
    std::istringstream in(c.input);
    // Wider than the size used by the cases, so the byte just past the field can be inspected
    // without leaving the array.
    char field[32];
    std::memset(field, '#', sizeof field);
    EXPECT_EQ(read_word(script(in), field, c.size), c.expected);
    // For a refused word the contents of the field are not compared; the checks below still demand
    // a terminator inside its width.
    if (c.expected == answer::ok || c.expected == answer::no_input) {
        EXPECT_STREQ(field, c.field);  // and empty where nothing came
    }
    EXPECT_NE(std::memchr(field, '\0', c.size), nullptr) << "field not terminated within its width";
    // The fill byte set above must survive at the first position past the field. A terminator
    // written one too far would show here.
    EXPECT_EQ(field[c.size], '#') << "written beyond the field";
    EXPECT_EQ(rest_of(in), c.rest);
}

// The rows sit on the limits: 19 letters fit a field of 20, while 20 letters are too long. Refused
// words are still consumed up to the next blank, so the next answer starts clean of them. Bytes
// above 0x7F pass, but 0x01, 0x7F and NUL count as control characters. The literal after \x01 is
// split because the hex escape would otherwise swallow the b.
INSTANTIATE_TEST_SUITE_P(
    Words, ReadWord,
    testing::Values(word_case{"A1 Sedan", 20, answer::ok, "A1", " Sedan"},
                    word_case{" \t\n\r\v\fA1\n", 20, answer::ok, "A1", "\n"},
                    word_case{"ABCDEFGHIJKLMNOPQRS x", 20, answer::ok, "ABCDEFGHIJKLMNOPQRS", " x"},
                    word_case{"ABCDEFGHIJKLMNOPQRST x", 20, answer::too_long, "", " x"},
                    word_case{"a\x01"
                              "b next",
                              20, answer::control_character, "", " next"},
                    word_case{"a\x7f", 20, answer::control_character, "", ""},
                    word_case{"\xc3\xa9t\xc3\xa9", 20, answer::ok, "\xc3\xa9t\xc3\xa9", ""},
                    word_case{"last", 20, answer::ok, "last", ""},
                    word_case{"", 20, answer::no_input, "", ""},
                    word_case{"  \n\n ", 20, answer::no_input, "", ""},
                    word_case{std::string("a\0b c", 5), 20, answer::control_character, "", " c"}),
    [](const testing::TestParamInfo<word_case>& info) { return name_of(info.param); });

TEST(ReadWordTest, AHugeWordIsTakenWholeAndNothingOverflows)
{
    // The excess has to be read and thrown away, not left pending, or the following answers would
    // be made of pieces of this word.
    std::istringstream in(std::string(100000, 'w') + " next");
    char field[30];
    EXPECT_EQ(read_word(script(in), field, sizeof field), answer::too_long);
    EXPECT_EQ(rest_of(in), " next");
}

// The value counts just where the expected result is ok; other rows carry 0 there, and the tests
// look for an untouched variable instead.
struct number_case {
    const char* input;
    long long min;
    long long max;
    answer expected;
    long long value;
    const char* rest;
};

std::string range_name(long long min, long long max)
{
    // The range is part of the name because the same text occurs with different ranges: "-0" is
    // read both as Int32 and as From0To10.
    if (min == INT16_MIN && max == INT16_MAX) {
        return "Int16";
    }
    if (min == INT32_MIN && max == INT32_MAX) {
        return "Int32";
    }
    if (min == LLONG_MIN && max == LLONG_MAX) {
        return "Int64";
    }
    // A minus sign is not allowed in a case name, so -5 is written Minus5.
    const auto bound = [](long long b) {
        const std::string digits = std::to_string(b);
        return b < 0 ? "Minus" + digits.substr(1) : digits;
    };
    return "From" + bound(min) + "To" + bound(max);
}

std::string name_of(const number_case& c)
{
    return spelled(c.input) + "_" + range_name(c.min, c.max);
}

std::ostream& operator<<(std::ostream& out, const number_case& c)
{
    return out << name_of(c);
}

std::string number_case_name(const testing::TestParamInfo<number_case>& info)
{
    return name_of(info.param);
}

class ReadNumber : public testing::TestWithParam<number_case> {};

// The input ends where the number does exactly when nothing is left pending.
TEST_P(ReadNumber, ReadsWithNoBaseSetAndChecksTheRange)
{
    const number_case& c = GetParam();
    std::istringstream in(c.input);
    // An arbitrary start value that no case expects as its result: finding it again after a
    // refusal proves that nothing was stored.
    long long value = 4242;
    EXPECT_EQ(read_number(script(in), c.min, c.max, &value), c.expected);
    EXPECT_EQ(value, c.expected == answer::ok ? c.value : 4242);
    // Has to come before rest_of, which clears the end state.
    EXPECT_EQ(in.eof(), std::string(c.rest).empty()) << "end state";
    EXPECT_EQ(rest_of(in), c.rest);
}

TEST_P(ReadNumber, ReadsTheSameFromAnyStreamBuffer)
{
    const number_case& c = GetParam();
    // Same cases and same expectations as above; the pending bytes are asked of the buffer itself,
    // so they include what the reader looked at but did not take.
    trickle_buffer buffer(c.input);
    std::istream in(&buffer);
    long long value = 4242;
    EXPECT_EQ(read_number(script(in), c.min, c.max, &value), c.expected);
    EXPECT_EQ(value, c.expected == answer::ok ? c.value : 4242);
    EXPECT_EQ(buffer.rest(), c.rest);
}

constexpr long long i32_min = INT32_MIN;
constexpr long long i32_max = INT32_MAX;
constexpr long long i16_min = INT16_MIN;
constexpr long long i16_max = INT16_MAX;

// The prefix picks the base: "010" is octal 8 and "0x1F" is 31. In "08" the 8 is no octal digit,
// so the number is 0 and the 8 stays pending. A number out of range is consumed to its last digit,
// "abc" loses nothing, and "0x" is taken although no number comes of it. Blanks are skipped before
// a sign but not after it, hence "- 5" leaves " 5".
INSTANTIATE_TEST_SUITE_P(
    Numbers, ReadNumber,
    testing::Values(
        number_case{"900", i32_min, i32_max, answer::ok, 900, ""},
        number_case{"  -5 x", i32_min, i32_max, answer::ok, -5, " x"},
        number_case{"+7", i32_min, i32_max, answer::ok, 7, ""},
        number_case{"010", i32_min, i32_max, answer::ok, 8, ""},
        number_case{"0x1F", i32_min, i32_max, answer::ok, 31, ""},
        number_case{"0X1f", i32_min, i32_max, answer::ok, 31, ""},
        number_case{"-0x10", i32_min, i32_max, answer::ok, -16, ""},
        number_case{"08", i32_min, i32_max, answer::ok, 0, "8"},
        number_case{"12abc", i32_min, i32_max, answer::ok, 12, "abc"},
        number_case{"2147483647", i32_min, i32_max, answer::ok, i32_max, ""},
        number_case{"-2147483648", i32_min, i32_max, answer::ok, i32_min, ""},
        number_case{"2147483648", i32_min, i32_max, answer::out_of_range, 0, ""},
        number_case{"-2147483649", i32_min, i32_max, answer::out_of_range, 0, ""},
        number_case{"0x80000000", i32_min, i32_max, answer::out_of_range, 0, ""},
        number_case{"99999999999999999999 z", i32_min, i32_max, answer::out_of_range, 0, " z"},
        number_case{"-99999999999999999999", i32_min, i32_max, answer::out_of_range, 0, ""},
        number_case{"32767", i16_min, i16_max, answer::ok, i16_max, ""},
        number_case{"-32768", i16_min, i16_max, answer::ok, i16_min, ""},
        number_case{"32768", i16_min, i16_max, answer::out_of_range, 0, ""},
        number_case{"abc", i32_min, i32_max, answer::not_a_number, 0, "abc"},
        number_case{"- 5", i32_min, i32_max, answer::not_a_number, 0, " 5"},
        number_case{"0x", i32_min, i32_max, answer::not_a_number, 0, ""},
        number_case{"-", i32_min, i32_max, answer::not_a_number, 0, ""},
        number_case{"", i32_min, i32_max, answer::no_input, 0, ""},
        number_case{" \n ", i32_min, i32_max, answer::no_input, 0, ""}),
    number_case_name);

// The lowest long long has a magnitude one above the highest, so building a positive value and
// negating it afterwards would overflow on a valid input. The rows around 18446744073709551616,
// which is 2 to the 64th, catch arithmetic that wraps: in 64 unsigned bits that number would come
// out as 0.
constexpr long long i64_min = LLONG_MIN;
constexpr long long i64_max = LLONG_MAX;

// Where the digits of the base end, and what a sign, a base prefix or a huge number leave.
INSTANTIATE_TEST_SUITE_P(
    Edges, ReadNumber,
    testing::Values(
        // The first byte that is no digit of the base stays pending.
        number_case{"09", i32_min, i32_max, answer::ok, 0, "9"},
        number_case{"019", i32_min, i32_max, answer::ok, 1, "9"},
        number_case{"017a", i32_min, i32_max, answer::ok, 15, "a"},
        number_case{"00x1", i32_min, i32_max, answer::ok, 0, "x1"},
        number_case{"0x0x1", i32_min, i32_max, answer::ok, 0, "x1"},
        number_case{"0x1g", i32_min, i32_max, answer::ok, 1, "g"},
        // The bytes just below the digits and letters of each base are none of its digits.
        number_case{"0x1@", i32_min, i32_max, answer::ok, 1, "@"},
        number_case{"0x1`", i32_min, i32_max, answer::ok, 1, "`"},
        number_case{"12/", i32_min, i32_max, answer::ok, 12, "/"},
        number_case{"12@", i32_min, i32_max, answer::ok, 12, "@"},
        number_case{"0xabcdefg", i32_min, i32_max, answer::ok, 0xabcdef, "g"},
        number_case{"0XABCDEFG", i32_min, i32_max, answer::ok, 0xabcdef, "G"},
        number_case{"0x00001", i32_min, i32_max, answer::ok, 1, ""},
        number_case{"1e5", i32_min, i32_max, answer::ok, 1, "e5"},
        number_case{"0e1", i32_min, i32_max, answer::ok, 0, "e1"},
        number_case{"0b1", i32_min, i32_max, answer::ok, 0, "b1"},
        number_case{"1.5", i32_min, i32_max, answer::ok, 1, ".5"},
        number_case{"1,000", i32_min, i32_max, answer::ok, 1, ",000"},
        number_case{"0x1p3", i32_min, i32_max, answer::ok, 1, "p3"},
        number_case{"5+3", i32_min, i32_max, answer::ok, 5, "+3"},
        number_case{"0-1", i32_min, i32_max, answer::ok, 0, "-1"},
        number_case{"5\r\n", i32_min, i32_max, answer::ok, 5, "\r\n"},
        number_case{"5\x1a", i32_min, i32_max, answer::ok, 5, "\x1a"},
        number_case{"0\xe9", i32_min, i32_max, answer::ok, 0, "\xe9"},
        number_case{"-0", i32_min, i32_max, answer::ok, 0, ""},
        number_case{"+0", 0, 10, answer::ok, 0, ""}, number_case{"-0", 0, 10, answer::ok, 0, ""},
        number_case{"-1", 0, 10, answer::out_of_range, 0, ""},
        number_case{"\v\f\r5", i32_min, i32_max, answer::ok, 5, ""},
        // No digit where one must stand: what was taken up to there stays taken.
        number_case{"0X", i32_min, i32_max, answer::not_a_number, 0, ""},
        number_case{"0x ", i32_min, i32_max, answer::not_a_number, 0, " "},
        number_case{"0x\r\n", i32_min, i32_max, answer::not_a_number, 0, "\r\n"},
        number_case{"0xg", i32_min, i32_max, answer::not_a_number, 0, "g"},
        number_case{"0xx", i32_min, i32_max, answer::not_a_number, 0, "x"},
        number_case{"0x-1", i32_min, i32_max, answer::not_a_number, 0, "-1"},
        number_case{"-0x", i32_min, i32_max, answer::not_a_number, 0, ""},
        number_case{"+", i32_min, i32_max, answer::not_a_number, 0, ""},
        number_case{"-\n", i32_min, i32_max, answer::not_a_number, 0, "\n"},
        number_case{"+ 5", i32_min, i32_max, answer::not_a_number, 0, " 5"},
        number_case{"+-1", i32_min, i32_max, answer::not_a_number, 0, "-1"},
        number_case{"--1", i32_min, i32_max, answer::not_a_number, 0, "-1"},
        number_case{"-x", i32_min, i32_max, answer::not_a_number, 0, "x"},
        number_case{".5", i32_min, i32_max, answer::not_a_number, 0, ".5"},
        number_case{"inf", i32_min, i32_max, answer::not_a_number, 0, "inf"},
        number_case{"\x1a"
                    "5",
                    i32_min, i32_max, answer::not_a_number, 0,
                    "\x1a"
                    "5"},
        // The bounds of the field, in each base, and of long long itself.
        number_case{"0x7fffffff", i32_min, i32_max, answer::ok, i32_max, ""},
        number_case{"-0x80000000", i32_min, i32_max, answer::ok, i32_min, ""},
        number_case{"-0x80000001", i32_min, i32_max, answer::out_of_range, 0, ""},
        number_case{"017777777777", i32_min, i32_max, answer::ok, i32_max, ""},
        number_case{"020000000000", i32_min, i32_max, answer::out_of_range, 0, ""},
        number_case{"-020000000000", i32_min, i32_max, answer::ok, i32_min, ""},
        number_case{"-32769", i16_min, i16_max, answer::out_of_range, 0, ""},
        number_case{"0x7fff", i16_min, i16_max, answer::ok, i16_max, ""},
        number_case{"9223372036854775807", i64_min, i64_max, answer::ok, i64_max, ""},
        number_case{"-9223372036854775808", i64_min, i64_max, answer::ok, i64_min, ""},
        number_case{"9223372036854775808", i64_min, i64_max, answer::out_of_range, 0, ""},
        number_case{"-9223372036854775809", i64_min, i64_max, answer::out_of_range, 0, ""},
        number_case{"18446744073709551615", i64_min, i64_max, answer::out_of_range, 0, ""},
        number_case{"18446744073709551616", i64_min, i64_max, answer::out_of_range, 0, ""},
        number_case{"-18446744073709551616", i64_min, i64_max, answer::out_of_range, 0, ""},
        number_case{"0x10000000000000000", i64_min, i64_max, answer::out_of_range, 0, ""},
        number_case{"02000000000000000000000", i64_min, i64_max, answer::out_of_range, 0, ""},
        // Any number of digits: every one taken, nothing overflows.
        number_case{"99999999999999999999abc", i32_min, i32_max, answer::out_of_range, 0, "abc"},
        number_case{"00000000000000000000000000000000000000000000000000000000000000000000000000009",
                    i32_min, i32_max, answer::ok, 0, "9"},
        number_case{"0x000000000000000000000000000000000000000000000000000000000000000000000001F",
                    i32_min, i32_max, answer::ok, 31, ""},
        number_case{"00000000000000000000000000000000000000005abc", i32_min, i32_max, answer::ok, 5,
                    "abc"}),
    number_case_name);

TEST(ReadNumberTest, AHundredThousandDigitsAreTakenWhole)
{
    // The result is settled after some twenty digits, yet the rest must still be consumed for "
    // next" to be what remains.
    std::istringstream in("1" + std::string(100000, '0') + " next");
    long long value = 4242;
    EXPECT_EQ(read_number(script(in), i64_min, i64_max, &value), answer::out_of_range);
    EXPECT_EQ(rest_of(in), " next");
    // The leading 0 makes this octal, and 7 is an octal digit. With an 8 at the end the value
    // would be 0 and the 8 would stay pending.
    std::istringstream zeros(std::string(100000, '0') + "7 next");
    EXPECT_EQ(read_number(script(zeros), i64_min, i64_max, &value), answer::ok);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(rest_of(zeros), " next");
}

struct recover_case {
    const char* input;
    const char* rest;  // what the next answer begins with
};

std::ostream& operator<<(std::ostream& out, const recover_case& c)
{
    return out << spelled(c.input);
}

class RecoverInput : public testing::TestWithParam<recover_case> {};

// The line end stays pending (as one LF, which the pause then takes, CR LF or not); a CR on
// its own is a byte of the line like any other.
TEST_P(RecoverInput, DropsTheRefusedLineUpToItsLineEnd)
{
    std::istringstream in(GetParam().input);
    long long value = 0;
    // Sets up the refusal: "abc" is left wholly pending, whereas in "-\r\n" the sign is already
    // gone when the line is dropped.
    ASSERT_EQ(read_number(script(in), 0, 10, &value), answer::not_a_number);
    drop_rest_of_line(script(in));
    // Looked at before rest_of, which would clear the state and hide a failure. It also holds for
    // "abc\r", where dropping runs into the end of input.
    EXPECT_TRUE(in.good());
    EXPECT_EQ(rest_of(in), GetParam().rest);
}

// Dropping stops at the first line end and leaves later lines alone: of "abc\r\n\r\nnext" it
// removes "abc\r" and keeps "\n\r\nnext". In "abc\r\rnext\n" neither CR is followed by LF, so
// everything up to the final LF goes.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, RecoverInput,
    testing::Values(recover_case{"abc def\nnext", "\nnext"},
                    recover_case{"abc def\r\nnext", "\nnext"},
                    recover_case{"abc\r\n\r\nnext", "\n\r\nnext"},
                    recover_case{"abc\rdef\nnext", "\nnext"}, recover_case{"abc\r\rnext\n", "\n"},
                    recover_case{"-\r\nnext", "\nnext"}, recover_case{"abc\r", ""}),
    [](const testing::TestParamInfo<recover_case>& info) { return spelled(info.param.input); });

TEST(RecoverInputTest, AtTheEndKeepsNothingButForgetsTheEndState)
{
    std::istringstream in("   ");
    char field[20];
    // Skipping the blanks runs into the end and finds no word, so there is nothing left to drop;
    // just the stream state has to recover.
    ASSERT_EQ(read_word(script(in), field, sizeof field), answer::no_input);
    drop_rest_of_line(script(in));
    EXPECT_TRUE(in.good());
}

TEST(RecoverInputTest, ANumberReadsAgainAfterAFailedOne)
{
    std::istringstream in("x\n42");
    long long value = 0;
    ASSERT_EQ(read_number(script(in), 0, 100, &value), answer::not_a_number);
    drop_rest_of_line(script(in));
    // The LF that dropping left behind is skipped as a leading blank, so the second read reaches
    // 42 without further help.
    EXPECT_EQ(read_number(script(in), 0, 100, &value), answer::ok);
    EXPECT_EQ(value, 42);
}

}  // namespace

namespace {

// A typed line ended by the end key (Ctrl-D) has no line end: its end ends the word or number in
// hand, which goes on into no other line.
class LineWithoutItsEnd : public testing::Test {
protected:
    // Hands out the address of a member, so the result must not be used after the fixture is gone.
    cars::answer_input typed(std::istream& in) const { return {in, &no_end_}; }

private:
    // Stays true throughout these tests: no line here is taken to have a line end.
    bool no_end_ = true;
};

TEST_F(LineWithoutItsEnd, EndsTheWordInHand)
{
    std::istringstream in("Sedan");
    char field[30];
    EXPECT_EQ(cars::read_word(typed(in), field, sizeof field), cars::answer::ok);
    EXPECT_STREQ(field, "Sedan");
    // Looking for a byte after the last one would set the end state, so this shows that the reader
    // stopped at the last byte in hand.
    EXPECT_FALSE(in.eof()) << "the end of the line is no end of input";
}

TEST_F(LineWithoutItsEnd, EndsTheNumberInHand)
{
    std::istringstream in("90");
    long long value = 0;
    EXPECT_EQ(cars::read_number(typed(in), 0, 1000, &value), cars::answer::ok);
    EXPECT_EQ(value, 90);
    // The same kind of input read through script() does end in the end state, as the "900" case
    // expects; the flag makes the difference.
    EXPECT_FALSE(in.eof());
}

// Lines as a terminal hands them out, one per refill: a reader that goes on past the end of the
// line in hand takes the next line typed.
class typed_lines : public std::streambuf {
public:
    explicit typed_lines(std::vector<std::string> lines) : lines_(std::move(lines)) {}

protected:
    int_type underflow() override
    {
        if (next_ == lines_.size()) {
            return traits_type::eof();
        }
        // A reference, not a copy, because the get area points into the stored line after this
        // function returns.
        std::string& line = lines_[next_++];
        setg(line.data(), line.data(), line.data() + line.size());
        // Every line must hold at least one byte, since at(0) throws on an empty one.
        return traits_type::to_int_type(line.at(0));
    }

private:
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
};

TEST_F(LineWithoutItsEnd, EndsASignWithNoDigitAfterIt)
{
    // - and the end key, then 5 and Enter: the sign alone is no number, and the 5 no digit of it.
    typed_lines lines({"-", "5\n"});
    std::istream in(&lines);
    long long value = 0;
    // The range admits -5 on purpose: a reader that asked for more after the sign would get the
    // second line and report ok with -5. The correct reader leaves that line for the next call,
    // which reads 5.
    EXPECT_EQ(cars::read_number(typed(in), -10, 10, &value), cars::answer::not_a_number);
    EXPECT_EQ(cars::read_number(typed(in), -10, 10, &value), cars::answer::ok);
    EXPECT_EQ(value, 5);
}

}  // namespace
