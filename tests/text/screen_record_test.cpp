// What the program wrote since the last clear, kept for the repaint.
#include <string>

#include <gtest/gtest.h>

#include "text/screen_record.h"

namespace {

using namespace cars;

// The offset at must not pass the record's length; when the two are equal the result is empty.
std::string from(const screen_record& record, std::size_t at)
{
    return std::string(record.bytes + at, record.length - at);
}

// Each test gets a fixture of its own, so no bytes carry over from one test to the next.
class ScreenRecord : public testing::Test {
protected:
    void SetUp() override { record_clear(record_); }
    void write(const std::string& text) { record_append(record_, text.data(), text.size()); }
    std::string repaint() const { return from(record_, record_repaint_start(record_)); }
    std::string current_line() const { return from(record_, record_line_start(record_)); }

    screen_record record_{};
};

TEST_F(ScreenRecord, KeepsWhatWasWrittenSinceTheClear)
{
    write("menu\nPress Selection:");
    EXPECT_EQ(repaint(), "menu\nPress Selection:");
    EXPECT_EQ(current_line(), "Press Selection:");
    record_clear(record_);
    write("ok");
    EXPECT_EQ(repaint(), "ok");
    EXPECT_EQ(current_line(), "ok") << "the line end written before the clear is no more";
}

TEST_F(ScreenRecord, OnceItsStartIsLostTheRepaintBeginsAtAWholeLine)
{
    write("first line\nsecond");
    // This write is record_size bytes by itself (record_size - 5, then 5 for the line end and
    // "last"), so all 17 earlier bytes must go. The x's continue the line begun by "second", so
    // the repaint skips past their line end.
    write(std::string(record_size - 5, 'x') + "\nlast");
    EXPECT_EQ(repaint(), "last") << "the line cut by the record's start is not shown";
    EXPECT_EQ(current_line(), "last");
}

TEST_F(ScreenRecord, ALineWholeAfterTheDropIsShownWhole)
{
    write("first line\n");
    // The same full-size write, but the bytes dropped before it end in a line end, so the x's are
    // a whole line and must be shown.
    write(std::string(record_size - 5, 'x') + "\nlast");
    EXPECT_EQ(repaint(), std::string(record_size - 5, 'x') + "\nlast");
}

// Room is made up to a line end: what is kept begins a line, and the newest bytes are all kept.
TEST_F(ScreenRecord, RoomIsMadeUpToALineEnd)
{
    for (int i = 0; i < 1000; ++i) {
        write("line " + std::to_string(i) + " of the listing\n");
    }
    write("Press Selection:");
    const std::string shown = repaint();
    EXPECT_EQ(shown.substr(0, 5), "line ") << "the first line kept is whole";
    EXPECT_EQ(shown.substr(shown.size() - 40), "line 999 of the listing\nPress Selection:");
    EXPECT_LE(shown.size(), record_size);
    EXPECT_EQ(current_line(), "Press Selection:");
}

TEST_F(ScreenRecord, WithNoLineEndKeptTheRepaintIsWhatIsKept)
{
    // Two bytes too many: "ab" goes, and with no line end to skip to, the cut line is shown rather
    // than nothing.
    write("ab" + std::string(record_size, 'y'));
    EXPECT_EQ(repaint(), std::string(record_size, 'y'));
    EXPECT_EQ(current_line(), std::string(record_size, 'y'));
}

TEST_F(ScreenRecord, ALineCutByTheDropIsKeptFromWhereItIsCut)
{
    write(std::string(record_size - 3, 'a') + "\n");
    // The record held record_size - 2 bytes, so these five need room, and the line of a's gives
    // way.
    write("bcdef");
    EXPECT_EQ(current_line(), "bcdef");
    // With "bcdef" the line would be record_size + 3 bytes long; only this last write is expected
    // to remain.
    write(std::string(record_size - 2, 'c'));
    EXPECT_EQ(repaint(), std::string(record_size - 2, 'c'));
}

}  // namespace
