// The control characters of a stream of bytes, found the same for a word, a script and the
// screen, whatever the locale.
#include <string>

#include <gtest/gtest.h>

#include "cases.h"
#include "text/controls.h"

namespace {

using cases::operator<<;

using namespace cars;

// Feeds the bytes one at a time through a single scan, so that what a byte counts for can depend
// on those before it, and returns the total.
std::size_t controls_in(const std::string& bytes)
{
    control_scan scan;
    for (const char b : bytes) {
        // Where char is signed, a byte such as 0x9b would be negative without the cast.
        scan_byte(scan, static_cast<unsigned char>(b));
    }
    // A character still unfinished is settled here. "\xf0\x9f\x9a" counts 2, for 0x9f and 0x9a,
    // yet the same bytes followed by \x97 count 0, so only the end can tell.
    scan_end(scan);
    return scan.found;
}

struct control_case {
    const char* name;
    std::string bytes;
    // Controls, not bytes: "\xc2\x80" is two bytes and counts once.
    std::size_t found;
};

class ControlScan : public testing::TestWithParam<control_case> {};

TEST_P(ControlScan, FindsEveryControl)
{
    EXPECT_EQ(controls_in(GetParam().bytes), GetParam().found);
}

// Bytes 0x80 to 0x9f count when they stand outside a well-formed character and not when they are
// part of one. "\xe2\x82\xac" therefore gives 0, while "\xe2\x82" cut by "a" gives 1 for its 0x82.
// In "\xf0\x9f\xa0" only 0x9f counts, as 0xa0 lies above that range. The row with a NUL passes its
// length, since the string would otherwise end at once, and literals are split where a hex digit
// follows an escape.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ControlScan,
    testing::Values(control_case{"PrintableAscii", " !~AZaz09", 0},
                    control_case{"EveryC0", std::string("\0\x01\x09\x0a\x1b\x1f", 6), 6},
                    control_case{"Del", "a\x7f", 1},
                    control_case{"C1AsUtf8",
                                 "\xc2\x80"
                                 "a\xc2\x9b"
                                 "b\xc2\x9f",
                                 3},
                    control_case{"TheCharacterAfterC1", "\xc2\xa0", 0},
                    control_case{"StrayC1Bytes", "\x80\x9b\x9f", 3},
                    control_case{"StrayBytesThatAreNoC1", "\xa0\xbf\xff", 0},
                    control_case{"C1BytesInsideWellFormedCharacters",
                                 "\xe2\x82\xac\xc5\x91\xf0\x9f\x9a\x97", 0},
                    control_case{"ACharacterCutShortGivesUpItsC1Bytes",
                                 "\xe2\x82"
                                 "a",
                                 1},
                    control_case{"ACharacterCutByTheEnd", "\xf0\x9f\x9a", 2},
                    control_case{"ASurrogateIsNoCharacter", "\xed\xa0\x80", 1},
                    control_case{"AnOverlongFormIsNoCharacter", "\xc0\x80", 1},
                    control_case{"ALeadAloneIsNoControl",
                                 "\xc3"
                                 "a\xe9",
                                 0},
                    control_case{"ALeadCutByAControl", "\xc3\x01", 1},
                    control_case{"ACharacterCutByALeadGivesUpItsC1Bytes", "\xe2\x82\xc3\xa9", 1},
                    control_case{"ACharacterCutShortGivesUpOnlyItsC1Bytes", "\xf0\x9f\xa0", 1},
                    control_case{"AWholeCharacterLeavesNoC1BytesBehind", "\xe2\x82\xac\xe2\x82", 1},
                    control_case{"AStrayC1ByteAfterAWholeCharacter", "\xc3\xa9\x9b", 1},
                    control_case{"AStrayC1ByteAfterALeadCutByAControl", "\xc3\x01\x9b", 2},
                    control_case{"BidirectionalControls",
                                 "\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x80\xae"
                                 "\xe2\x81\xa6\xe2\x81\xa9",
                                 7},
                    control_case{"TheCharactersBesideTheBidirectionalControls",
                                 "\xd8\x9b\xe2\x80\x8d\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5"
                                 "\xe2\x81\xaa\xc2\xad",
                                 0}),
    cases::case_name());

}  // namespace
