// The program's UTF-8 output as the console is asked to show it: UTF-16 text, whole characters
// only, and the line editor's moves carried out by position in the order they were written.
#include "terminal/windows/console_output.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/line_editor.h"

namespace {

using cars::windows::console_calls;
using cars::windows::console_writer;

// What the console was asked, as one string: text as it is, the calls in braces.
struct console_log {
    // The four callbacks below append to this before they ask take() for their result, so a call
    // that is made to fail still leaves its own entry here, and it is the last one if the writer
    // stops there.
    std::wstring asked;
    int calls_left = -1;  // the calls that succeed; -1: all

    // Counts one call against the allowance and tells whether it succeeds. With calls_left at 2
    // the results are true, true, false, and false from then on, since 0 is never left again.
    bool take()
    {
        if (calls_left == 0) {
            return false;
        }
        // Only a positive count goes down; the -1 that means no limit is kept as it is.
        calls_left = calls_left > 0 ? calls_left - 1 : -1;
        return true;
    }
};

// The context has to be the address of a console_log, as both places that fill a console_calls
// here pass it; the cast cannot check that.
console_log& log_of(void* context)
{
    return *static_cast<console_log*>(context);
}

// The units come with a count and are appended by it, so the text needs no terminator.
bool text(void* context, const wchar_t* units, std::size_t count)
{
    log_of(context).asked.append(units, count);
    return log_of(context).take();
}

bool up(void* context, int rows)
{
    log_of(context).asked += L"{up " + std::to_wstring(rows) + L"}";
    return log_of(context).take();
}

bool to_column(void* context, int column)
{
    log_of(context).asked += L"{column " + std::to_wstring(column) + L"}";
    return log_of(context).take();
}

bool clear_to_end(void* context)
{
    log_of(context).asked += L"{clear}";
    return log_of(context).take();
}

// The writes, one after another through one writer.
std::wstring shown(const std::vector<std::string>& writes)
{
    console_log log;
    const console_calls calls{text, up, to_column, clear_to_end, &log};
    console_writer writer{};
    for (const std::string& write : writes) {
        EXPECT_TRUE(cars::windows::write_console(writer, write.data(), write.size(), calls));
    }
    return log.asked;
}

// The cursor moves as the line editor writes them.
std::string up_by(int rows)
{
    char out[cars::sequence_room];
    // The string is built from the length the call returns, so nothing here relies on a
    // terminating NUL in the buffer.
    return {out, cars::windows::console_up(rows, out)};
}

std::string column(int n)
{
    char out[cars::sequence_room];
    return {out, cars::windows::console_to_column(n, out)};
}

std::string clear()
{
    char out[cars::sequence_room];
    return {out, cars::windows::console_clear_to_end(out)};
}

struct output_case {
    const char* name;
    std::vector<std::string> writes;
    std::wstring shown;
};

class ConsoleOutput : public testing::TestWithParam<output_case> {};

TEST_P(ConsoleOutput, IsShownAsWritten)
{
    EXPECT_EQ(shown(GetParam().writes), GetParam().shown);
}

// Literals are split where a hex digit follows an escape, which would otherwise swallow it.
// Columns in the sequences count from 1 and those asked of the console from 0, so "\x1b[12G" is
// {column 11}; a missing number counts as 1, so "\x1b[G" is {column 0}.
const output_case output_cases[] = {
    {"Ascii", {"Press Selection:"}, L"Press Selection:"},
    {"LineEnds", {"a\nb\r\n"}, L"a\nb\r\n"},
    {"Utf8AsUtf16",
     {"\xc3\xa9"
      "1 Cr\xc3\xa8me Gr\xc3\xbcn \xc3\x9f \xce\xa9 \xe6\xbc\xa2\xe5\xad\x97"},
     L"\u00e91 Cr\u00e8me Gr\u00fcn \u00df \u03a9 \u6f22\u5b57"},
    {"BeyondSixteenBitsAsASurrogatePair", {"\xf0\x9f\x98\x80"}, L"\xd83d\xde00"},
    {"CharacterCutBetweenTwoWrites",
     {"a\xc3", "\xa9"
               "b"},
     L"a\u00e9b"},
    {"CharacterCutOverThreeWrites", {"\xf0\x9f", "\x98", "\x80"}, L"\xd83d\xde00"},
    {"BytesThatMakeNoCharacter",
     {"\xff\x80"
      "a\xc3"
      "b\xed\xa0\x80"},
     L"\xfffd\xfffd"
     L"a\xfffd"
     L"b\xfffd\xfffd\xfffd"},
    {"EscBreaksOffACharacterBegun", {"a\xc3", "\x1b[A"}, L"a\xfffd{up 1}"},
    {"Moves", {up_by(2) + column(0) + column(12) + clear()}, L"{up 2}{column 0}{column 12}{clear}"},
    {"TextBeforeAMoveIsShownBeforeIt",
     {"ab" + column(5) + "cd" + clear() + "e" + up_by(1)},
     L"ab{column 5}cd{clear}e{up 1}"},
    {"MoveCutBetweenWrites",
     {"x\x1b", "[1",
      "2G"
      "y"},
     L"x{column 11}y"},
    {"MoveWithoutANumber", {"\x1b[A\x1b[G\x1b[0J"}, L"{up 1}{column 0}{clear}"},
    {"EscThatBeginsNoMove", {"\x1b[5m\x1bx\x1b[2J"}, L"\x1b[5m\x1bx\x1b[2J"},
    {"MoveWithTooManyDigits", {"\x1b[1234567A"}, L"\x1b[1234567A"},
    {"EscAtTheEndOfAWriteWaits",
     {"a\x1b", "b"},
     L"a\x1b"
     L"b"},
};

INSTANTIATE_TEST_SUITE_P(, ConsoleOutput, testing::ValuesIn(output_cases),
                         [](const testing::TestParamInfo<output_case>& info) {
                             return std::string(info.param.name);
                         });

// A console call that fails fails the write, and nothing after it is asked for.
TEST(ConsoleWriter, StopsAtTheFirstCallThatFails)
{
    for (int succeeding = 0; succeeding < 3; ++succeeding) {
        console_log log;
        log.calls_left = succeeding;
        const console_calls calls{text, up, to_column, clear_to_end, &log};
        console_writer writer{};
        const std::string write = "ab" + column(3) + "cd" + up_by(1) + "ef";
        EXPECT_FALSE(cars::windows::write_console(writer, write.data(), write.size(), calls));
        const std::wstring all = L"ab{column 3}cd{up 1}ef";
        // The length of what was asked up to and including the failing call: "ab" is 2, "{column
        // 3}" adds 10 to make 12, and "cd" makes 14.
        const std::wstring::size_type parts[] = {2, 12, 14};
        EXPECT_EQ(log.asked, all.substr(0, parts[succeeding])) << succeeding;
    }
}

}  // namespace
