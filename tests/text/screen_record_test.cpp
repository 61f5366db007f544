// What the program wrote since the last clear, kept for the repaint.
#include <string>

#include <gtest/gtest.h>

#include "text/screen_record.h"

namespace {

using namespace cars;

std::string from(const screen_record& record, std::size_t at)
{
    record_run runs[2];
    const int count = record_runs(record, at, runs);
    std::string out;
    for (int i = 0; i < count; ++i) {
        out.append(runs[i].data, runs[i].size);
    }
    return out;
}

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
    write("first line\n");
    write(std::string(record_size - 5, 'x') + "\nlast");
    EXPECT_EQ(repaint(), "last") << "the line cut by the record's start is not shown";
    EXPECT_EQ(current_line(), "last");
}

TEST_F(ScreenRecord, WithNoLineEndKeptTheRepaintIsWhatIsKept)
{
    write("ab" + std::string(record_size, 'y'));
    EXPECT_EQ(repaint(), std::string(record_size, 'y'));
    EXPECT_EQ(current_line(), std::string(record_size, 'y'));
}

TEST_F(ScreenRecord, ARunAcrossTheRingsEndComesOutInOrder)
{
    write(std::string(record_size - 3, 'a') + "\n");
    write("bcdef");
    EXPECT_EQ(current_line(), "bcdef");
}

}  // namespace
