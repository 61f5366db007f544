// Ctrl-L in an answer: the screen shown anew, as after a stop, with the answer and its cursor as
// they were; where the screen cannot be cleared, the line being written on a line of its own.
#include <string>

#include <gtest/gtest.h>

#include "pty_session.h"
#include "screen_model.h"

namespace {

const std::string clear_screen = "\x1b[H\x1b[2J";
const std::string selection = "X) Exit\r\nPress Selection:";

bool waits_after(pty_session& s, const std::string& text)
{
    return s.expect(text) && reaches_state(s.pid(), 'S');
}

TEST(ConsoleRefresh, CtrlLShowsTheScreenAnewWithTheAnswerAndItsCursor)
{
    pty_session s;
    ASSERT_TRUE(waits_after(s, selection));
    s.send("1abZc V 1 R 2\rk");
    ASSERT_TRUE(s.expect("Car Added"));
    ASSERT_TRUE(waits_after(s, selection));
    s.send("3");
    ASSERT_TRUE(waits_after(s, "ID : "));
    s.type("abc\x1b[D");
    s.type("\x0c");
    ASSERT_TRUE(s.expect(clear_screen));
    ASSERT_TRUE(s.expect("Search a Car\r\nID : abc"));
    ASSERT_TRUE(reaches_state(s.pid(), 'S'));
    screen_model screen(80);
    screen.feed(s.seen().substr(s.seen().rfind(clear_screen)));
    EXPECT_EQ(screen.text(), "1) Add New Car\n2) Edit a Car\n3) Search a Car\n4) List of Cars\n"
                             "5) Reserve a Car\n6) Cancel a Car\nX) Exit\nPress Selection:3\n"
                             "Search a Car\nID : abc");
    EXPECT_EQ(screen.cursor_row(), 9);
    EXPECT_EQ(screen.cursor_column(), 7) << "the cursor where it was";
    s.type("Z\r");
    EXPECT_TRUE(s.expect("ID     : abZc")) << "the answer goes on as it was, without Ctrl-L in it";
}

TEST(ConsoleRefresh, WithoutAScreenToClearCtrlLShowsTheLineAnew)
{
    pty_session s(pty_start{.term = "dumb"});
    ASSERT_TRUE(waits_after(s, selection));
    s.send("3");
    ASSERT_TRUE(waits_after(s, "ID : "));
    s.type("abc");
    s.type("\x0c");
    EXPECT_TRUE(s.expect_next("abc\r\nID : abc"))
        << testing::PrintToString(s.seen().substr(s.seen().rfind("Search")));
    s.type("\r");
    EXPECT_TRUE(s.expect_next("\r\nCar ID not found."));
}

}  // namespace
