// The console's editing of a typed answer, key by key: what the line holds and what is shown.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "console/line_editor.h"

namespace {

// The order is erase, word erase, kill, end of input.
const editing_keys usual_keys{127, 23, 21, 4};  // DEL, Ctrl-W, Ctrl-U, Ctrl-D

struct edited {
    // Stays typing when the keys run out before one that finishes the line.
    line_state state = line_state::typing;
    std::string line;
    std::string echo;
};

// Feeds the keys until the line is done (or the keys run out).
edited edit(const std::string& keys, const editing_keys& with = usual_keys)
{
    // One editor serves every call, so start_line has to clear whatever the previous line left
    // behind, or cases would depend on their order.
    static line_editor line;
    start_line(line, with);
    std::ostringstream echo;
    edited result;
    for (const char key : keys) {
        // Bytes from 0x80 up are negative where char is signed; the cast hands them over as 128 to
        // 255.
        result.state = feed_line(line, static_cast<unsigned char>(key), echo);
        // Keys after the finishing one are never fed: "a\rb" gives "a\n" and the b is ignored.
        if (result.state != line_state::typing) {
            break;
        }
    }
    // Copied by length, so a NUL typed into the line does not cut it short.
    result.line.assign(line.text, line.length);
    result.echo = echo.str();
    return result;
}

// What wiping this many columns sends: step back, overwrite with a space, step back again. It
// counts columns and not bytes: a two-byte é needs one, a control byte shown as ^B needs two.
std::string erased(int columns)
{
    std::string out;
    for (int i = 0; i < columns; ++i) {
        out += "\b \b";
    }
    return out;
}

struct editing_case {
    const char* name;
    std::string keys;
    line_state state;
    std::string line;
    // Everything sent to the screen in order, so text erased later is still in it, followed by the
    // wiping.
    std::string echo;
};

std::ostream& operator<<(std::ostream& out, const editing_case& c)
{
    // GoogleTest then names a failing case instead of dumping the bytes of the object.
    return out << c.name;
}

class LineEditor : public testing::TestWithParam<editing_case> {};

TEST_P(LineEditor, GivesTheLineAndTheEcho)
{
    const editing_case& c = GetParam();
    const edited got = edit(c.keys);
    EXPECT_EQ(got.state, c.state);
    EXPECT_EQ(got.line, c.line);
    EXPECT_EQ(got.echo, c.echo);
}

const line_state entered = line_state::entered;

INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditor,
    testing::Values(
        editing_case{"EnterEndsTheLine", "ab c\r", entered, "ab c\n", "ab c\n"},
        editing_case{"NewlineEndsItToo", "ab\n", entered, "ab\n", "ab\n"},
        editing_case{"EnterAlone", "\r", entered, "\n", "\n"},
        editing_case{"OnlyTheFirstLineIsTaken", "a\rb", entered, "a\n", "a\n"},
        editing_case{"DeleteErasesOneCharacter", "ab\x7f\r", entered, "a\n",
                     "ab" + erased(1) + "\n"},
        editing_case{"BackspaceErasesToo", "ab\b\r", entered, "a\n", "ab" + erased(1) + "\n"},
        editing_case{"EraseOnAnEmptyLineDoesNothing",
                     "\x7f\x7f"
                     "a\r",
                     entered, "a\n", "a\n"},
        editing_case{"EraseTakesAWholeUtf8Character", "a\xc3\xa9\x7f\r", entered, "a\n",
                     "a\xc3\xa9" + erased(1) + "\n"},
        editing_case{"EraseTakesAFourByteCharacter", "\xf0\x9f\x9a\x97\x7f\r", entered, "\n",
                     "\xf0\x9f\x9a\x97" + erased(1) + "\n"},
        editing_case{"EraseOfAControlByteWipesItsTwoColumns", "a\x02\x7f\r", entered, "a\n",
                     "a^B" + erased(2) + "\n"},
        editing_case{"BlanksShowAsTheSpacesBetweenWordsTheyAre", "a\tb\vc\fd\x7f\x7f\r", entered,
                     "a\tb\vc\n", "a b c d" + erased(2) + "\n"},
        editing_case{"EraseOfAHalfTypedCharacterWipesNothing", "a\xe2\x82\x7f\r", entered, "a\n",
                     "a\n"},
        editing_case{"WordEraseTakesTheLastWord", "ab cd\x17\r", entered, "ab \n",
                     "ab cd" + erased(2) + "\n"},
        editing_case{"WordEraseTakesTheBlanksAfterItToo", "ab cd \t\x17\r", entered, "ab \n",
                     "ab cd  " + erased(4) + "\n"},
        editing_case{"WordEraseTakesUtf8Characters", "a \xc3\xa9\xc3\xa9\x17\r", entered, "a \n",
                     "a \xc3\xa9\xc3\xa9" + erased(2) + "\n"},
        editing_case{"KillTakesTheWholeAnswer", "ab cd\x15x\r", entered, "x\n",
                     "ab cd" + erased(5) + "x\n"},
        editing_case{"ControlBytesShowAsCaretAndStay", "a\x01\x1b\r", entered, "a\x01\x1b\n",
                     "a^A^[\n"},
        editing_case{"EndKeyOnAnEmptyLineIsTheEndOfInput", "\x04", line_state::end_of_input, "",
                     ""},
        editing_case{"EndKeyAfterEraseToEmptyIsTheEndOfInput", "a\x7f\x04",
                     line_state::end_of_input, "", "a" + erased(1)},
        editing_case{"EndKeyAfterTypingEndsWithoutALineEnd", "ab\x04", line_state::ended, "ab",
                     "ab"},
        editing_case{"ABrokenCharacterShowsAsQuestionMarks",
                     "\xe2\x82"
                     "A\r",
                     entered,
                     "\xe2\x82"
                     "A\n",
                     "??A\n"},
        editing_case{"AnEraseAfterABrokenCharacterTakesOneByte",
                     "\xe2\x82"
                     "A\x7f\x7f\r",
                     entered, "\xe2\n", "??A" + erased(2) + "\n"},
        editing_case{"ALeadByteCutShortByEnterShowsAsQuestionMark", "\xc3\r", entered, "\xc3\n",
                     "?\n"},
        editing_case{"ALeadByteCutShortByTheEndKey", "a\xc3\x04", line_state::ended, "a\xc3", "a?"},
        editing_case{"OverlongFormsAreNoCharacters", "\xc0\x80\xe0\x80\x80\r", entered,
                     "\xc0\x80\xe0\x80\x80\n", "?????\n"},
        editing_case{"SurrogatesAreNoCharacters", "\xed\xa0\x80\r", entered, "\xed\xa0\x80\n",
                     "???\n"},
        editing_case{"NothingPastU10FFFF", "\xf4\x90\x80\x80\r", entered, "\xf4\x90\x80\x80\n",
                     "????\n"},
        editing_case{"AStrayContinuationByte", "\x80\x7f\r", entered, "\n", "?" + erased(1) + "\n"},
        editing_case{"AByteAfterAnErasedHalfCharacterIsOnItsOwn", "a\xe2\x82\x7f\x80\r", entered,
                     "a\x80\n", "a?\n"},
        editing_case{"EraseOfABrokenCharacterTakesOneByte", "\xe0\x80\x80\x7f\r", entered,
                     "\xe0\x80\n", "???" + erased(1) + "\n"},
        editing_case{"WordEraseStopsAtALeadingBlank", " ab\x17\r", entered, " \n",
                     " ab" + erased(2) + "\n"},
        editing_case{"TheEdgesOfThePrintableBytes", " !~\x1f\r", entered, " !~\x1f\n", " !~^_\n"}),
    [](const testing::TestParamInfo<editing_case>& info) { return std::string(info.param.name); });

// The first and last character of each UTF-8 length: shown whole, erased whole.
class LineEditorUtf8Boundary : public testing::TestWithParam<std::string> {};

// Two to four bytes take one column here, so a single erase must remove all the bytes yet wipe
// once. The leading a shows that the erase stops at the character before.
TEST_P(LineEditorUtf8Boundary, IsShownAndErasedAsOneCharacter)
{
    const std::string& character = GetParam();
    EXPECT_EQ(edit("a" + character + "\r").echo, "a" + character + "\n");
    const edited erase = edit("a" + character + "\x7f\r");
    EXPECT_EQ(erase.line, "a\n");
    EXPECT_EQ(erase.echo, "a" + character + erased(1) + "\n");
}

// From U+0080 as \xc2\x80 up to U+10FFFF as \xf4\x8f\xbf\xbf; one step outside these limits lie
// the forms refused further down.
INSTANTIATE_TEST_SUITE_P(FirstAndLast, LineEditorUtf8Boundary,
                         testing::Values("\xc2\x80", "\xdf\xbf", "\xe0\xa0\x80", "\xef\xbf\xbf",
                                         "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf"));

// Each side of every range a lead byte sets for the byte after it.
INSTANTIATE_TEST_SUITE_P(SecondByteRanges, LineEditorUtf8Boundary,
                         testing::Values("\xe0\xbf\xbf", "\xe1\x80\x80", "\xec\xbf\xbf",
                                         "\xed\x80\x80", "\xed\x9f\xbf", "\xee\x80\x80",
                                         "\xf0\xbf\xbf\xbf", "\xf1\x80\x80\x80", "\xf3\xbf\xbf\xbf",
                                         "\xf4\x80\x80\x80"));

// Just outside those ranges: no character, each byte shown as ? (and a control byte as such).
class LineEditorNotUtf8 : public testing::TestWithParam<std::string> {};

// The Enter at the end also forces out bytes still held back as a possible character. One mark is
// due for each byte: "\xe1\x80\xc0" looks valid until its third byte and must still give three.
TEST_P(LineEditorNotUtf8, ShowsEachByteAsAQuestionMark)
{
    const std::string& bytes = GetParam();
    EXPECT_EQ(edit(bytes + "\r").echo, std::string(bytes.size(), '?') + "\n");
}

// Some fail at the lead byte, as \xc1, \xf5 and \xff start no character. Others fail at the second
// byte, which has a narrower range after certain leads: \xe0 needs at least \xa0, \xed at most
// \x9f, \xf0 at least \x90 and \xf4 at most \x8f. The rest have \xc0 where a continuation byte,
// \x80 to \xbf, is due.
INSTANTIATE_TEST_SUITE_P(Neighbours, LineEditorNotUtf8,
                         testing::Values("\xc1\xbf", "\xf5\x80\x80\x80", "\xff", "\xe0\x9f\xbf",
                                         "\xe0\xc0\x80", "\xed\xa0\x80", "\xed\xbf\xbf",
                                         "\xf0\x8f\xbf\xbf", "\xf0\xc0\x80\x80", "\xf4\x90\x80\x80",
                                         "\xf4\xbf\xbf\xbf", "\xc3\xc0", "\xe1\xc0\x80",
                                         "\xe1\x80\xc0", "\xf1\x80\x80\xc0"));

TEST(LineEditorKeys, TheTerminalsOwnKeysAreUsed)
{
    // Here # erases and @ kills, so neither reaches the line, and word erase is switched off.
    const editing_keys old_style{'#', no_editing_key, '@', 4};
    EXPECT_EQ(edit("ab#c\r", old_style).line, "ac\n");
    EXPECT_EQ(edit("ab@c\r", old_style).line, "c\n");
    EXPECT_EQ(edit("ab\x17\r", old_style).line, "ab\x17\n") << "a switched-off key is a byte";
    // The length 4 keeps the NUL and the Enter after it in the keys; a plain literal would end at
    // "ab".
    EXPECT_EQ(edit(std::string("ab\0\r", 4), old_style).line, std::string("ab\0\n", 4))
        << "a switched-off key is no NUL";
    EXPECT_EQ(edit("ab\x7f\r", old_style).line, "a\n") << "DEL erases whatever the erase key";
}

TEST(LineEditorLimit, ACharacterCutByTheLimitShowsAsBroken)
{
    // One byte of room is left for a three-byte character: \xe2 is stored, \x82 and \xac are
    // dropped. The lone lead byte can no longer be completed, so Enter shows it as a single
    // question mark.
    const edited cut = edit(std::string(line_limit - 1, 'a') + "\xe2\x82\xac\r");
    EXPECT_EQ(cut.line, std::string(line_limit - 1, 'a') + "\xe2\n");
    EXPECT_EQ(cut.echo, std::string(line_limit - 1, 'a') + "?\n");
}

TEST(LineEditorLimit, HoldsAtMost4095BytesAndDropsTheRestUntilEnter)
{
    // The 5000 keys must exceed line_limit for this to test anything. Keys past the limit are
    // neither stored nor echoed, but Enter is still accepted, and its line end comes on top of the
    // limit: the text buffer needs room for at least line_limit + 1 bytes.
    const edited full = edit(std::string(5000, 'a') + "\r");
    EXPECT_EQ(full.line, std::string(line_limit, 'a') + "\n");
    EXPECT_EQ(full.echo, std::string(line_limit, 'a') + "\n");
    // Dropped keys leave no trace, so a single erase removes the last stored a and frees one
    // place, which the b then takes. If the surplus were counted, the erase would be spent on it
    // and the b would be lost.
    const edited erased_one = edit(std::string(5000, 'a') + "\x7f" + "b\r");
    EXPECT_EQ(erased_one.line, std::string(line_limit - 1, 'a') + "b\n");
}

}  // namespace
