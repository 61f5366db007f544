/*
 * Runs read_word, read_number and recover_input over in-memory streams. For the two readers it
 * checks the returned answer, what was stored and what stays unread, since the next read starts at
 * the leftover. Two tables of cases drive the readers, with separate tests for input a C string
 * literal cannot carry or that is too long to list. The last tests chain the calls as a caller
 * would: a failed read, then recover_input, then in one of them a second read.
 */
#include "console/input.h"

#include <climits>
#include <cstring>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string rest_of(std::istream& in)
{
    // A read that reached the end leaves its state bits set, and getline would then extract
    // nothing and make any leftover look empty.
    in.clear();
    std::string rest;
    // With NUL as the delimiter, line ends count as part of the rest; a leftover holding a NUL
    // would be cut there.
    std::getline(in, rest, '\0');
    return rest;
}

struct word_case {
    const char* input;
    // The width given to read_word, terminator included. It must stay below the 32 bytes of the
    // test's buffer, because the byte just past it is checked too.
    std::size_t size;
    answer expected;
    const char* field;  // what the field holds when the word fits
    const char* rest;   // what stays pending
};

std::ostream& operator<<(std::ostream& out, const word_case& c)
{
    return out << testing::PrintToString(std::string(c.input)) << " into " << c.size;
}

class ReadWord : public testing::TestWithParam<word_case> {};

TEST_P(ReadWord, TakesOneWholeWordAndChecksIt)
{
    const word_case& c = GetParam();
    std::istringstream in(c.input);
    char field[32];
    // The filler makes a missing terminator and a write past the width both visible.
    std::memset(field, '#', sizeof field);
    EXPECT_EQ(read_word(in, field, c.size), c.expected);
    // After a refused word the content is not compared, only that the field is terminated within
    // its width.
    if (c.expected == answer::ok) {
        EXPECT_STREQ(field, c.field);
    }
    EXPECT_NE(std::memchr(field, '\0', c.size), nullptr) << "field not terminated within its width";
    EXPECT_EQ(field[c.size], '#') << "written beyond the field";
    EXPECT_EQ(rest_of(in), c.rest);
}

// Width 20 holds 19 characters and the NUL: A to S fits, A to T is too_long. A refused word is
// still consumed to its end, so " x" is left and not the tail of the word. The literal after \x01
// is split because the b would otherwise be read as another hex digit.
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
                    word_case{"  \n\n ", 20, answer::no_input, "", ""}));

TEST(ReadWordTest, NulInsideAWordIsAControlCharacter)
{
    // The explicit length 5 carries the NUL into the string; without it the text would end after
    // the a.
    std::istringstream in(std::string("a\0b c", 5));
    char field[20];
    EXPECT_EQ(read_word(in, field, sizeof field), answer::control_character);
    EXPECT_EQ(rest_of(in), " c");
}

TEST(ReadWordTest, AHugeWordIsTakenWholeAndNothingOverflows)
{
    std::istringstream in(std::string(100000, 'w') + " next");
    char field[30];
    EXPECT_EQ(read_word(in, field, sizeof field), answer::too_long);
    EXPECT_EQ(rest_of(in), " next");
}

struct number_case {
    const char* input;
    long long min;
    long long max;
    answer expected;
    long long value;
    const char* rest;
};

std::ostream& operator<<(std::ostream& out, const number_case& c)
{
    return out << testing::PrintToString(std::string(c.input)) << " in " << c.min << ".." << c.max;
}

class ReadNumber : public testing::TestWithParam<number_case> {};

TEST_P(ReadNumber, ReadsWithNoBaseSetAndChecksTheRange)
{
    const number_case& c = GetParam();
    std::istringstream in(c.input);
    // A marker value: any answer but ok must leave the caller's number as it was.
    long long value = 4242;
    EXPECT_EQ(read_number(in, c.min, c.max, &value), c.expected);
    EXPECT_EQ(value, c.expected == answer::ok ? c.value : 4242);
    EXPECT_EQ(rest_of(in), c.rest);
}

constexpr long long i32_min = INT32_MIN;
constexpr long long i32_max = INT32_MAX;
constexpr long long i16_min = INT16_MIN;
constexpr long long i16_max = INT16_MAX;

// The streams keep their default decimal setting, so reading 010 as 8 and 0x1F as 31 is up to
// read_number. In 08 the octal number ends before the 8, giving 0 with "8" left. A number out of
// range is consumed whole, while a failed one loses only what could have begun a number: "abc"
// stays, "- 5" loses its sign and "0x" both characters.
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
        number_case{" \n ", i32_min, i32_max, answer::no_input, 0, ""}));

TEST(RecoverInputTest, DropsTheRestOfTheLineButNotItsLineEnd)
{
    std::istringstream in("abc def\nnext");
    long long value = 0;
    ASSERT_EQ(read_number(in, 0, 10, &value), answer::not_a_number);
    recover_input(in);
    EXPECT_TRUE(in.good());
    EXPECT_EQ(rest_of(in), "\nnext");
}

TEST(RecoverInputTest, AtTheEndKeepsNothingButForgetsTheEndState)
{
    // Only blanks, so read_word runs into the end of the stream; recover_input has nothing to drop
    // but must still clear that state.
    std::istringstream in("   ");
    char field[20];
    ASSERT_EQ(read_word(in, field, sizeof field), answer::no_input);
    recover_input(in);
    EXPECT_TRUE(in.good());
}

TEST(RecoverInputTest, ANumberReadsAgainAfterAFailedOne)
{
    // Recovery drops the x and leaves the line end, which the second read skips as a leading blank
    // before it finds 42.
    std::istringstream in("x\n42");
    long long value = 0;
    ASSERT_EQ(read_number(in, 0, 100, &value), answer::not_a_number);
    recover_input(in);
    EXPECT_EQ(read_number(in, 0, 100, &value), answer::ok);
    EXPECT_EQ(value, 42);
}

}  // namespace
