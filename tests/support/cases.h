// What the tables of cases share: a case's name, for its test's name and for failure messages,
// and the program's texts the tests expect over and over.
#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace cases {

// Any case with a name prints as its name. A test file takes it with `using cases::operator<<;`
// in the namespace of its cases, where GoogleTest's printer looks.
template <typename Case>
requires requires(const Case& c)
{
    std::string(c.name);
}
std::ostream& operator<<(std::ostream& out, const Case& c)
{
    return out << c.name;
}

// The name of a parameterized test's case: the last argument of INSTANTIATE_TEST_SUITE_P.
struct case_name {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return std::string(info.param.name);
    }
};

}  // namespace cases

// Text as a terminal with output processing shows it: each line end a CR LF.
inline std::string at_terminal(const std::string& text)
{
    std::string shown;
    for (const char c : text) {
        shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return shown;
}

// The menu as the program writes it before each selection key.
inline const std::string menu_text = "1) Add New Car\n2) Edit a Car\n3) Search a Car\n"
                                     "4) List of Cars\n5) Reserve a Car\n6) Cancel a Car\n"
                                     "X) Exit\nPress Selection:";
// Its last line and the one before, which end every menu.
inline const std::string menu_end = "X) Exit\nPress Selection:";
// What an xterm's terminfo entry clears the screen with.
inline const std::string xterm_clear = "\x1b[H\x1b[2J";
