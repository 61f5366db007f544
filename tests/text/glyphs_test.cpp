// How a typed text shows: its glyphs, their stand-ins and widths, and where they land on rows.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cases.h"
#include "terminal/posix/posix_terminal.h"
#include "text/glyphs.h"
#include "utf8_locale.h"

namespace {

using cases::operator<<;

using namespace cars;

int width(char32_t c)
{
    return posix::character_width(c);
}

// A terminal that can show no character past ASCII, so that every one of them is shown by its
// code.
int shows_only_ascii(char32_t c)
{
    return c < 0x80 ? width(c) : -1;
}

const width_rule locale_widths{width, {}};
const width_rule ascii_only{shows_only_ascii, {}};
const width_rule no_width_rule{nullptr, {}};
// The widths of the glyphs terminals disagree on, as two kinds of terminal were seen to draw them:
// each character apart at its own width (xterm, tmux, mlterm), and emoji, flags and syllables
// together (kitty); an ambiguous character two columns wide, as in a terminal set for CJK text.
const width_rule drawn_apart{width, {1, 1, 4, 2, 2, 1, 2}};
const width_rule drawn_together{width, {1, 2, 2, 0, 2, 2, 4}};
const width_rule ambiguous_wide{width, {2, 0, 0, 0, 0, 0, 0}};

const std::string heart = "\xe2\x9d\xa4";                             // U+2764, one column
const std::string selector = "\xef\xb8\x8f";                          // U+FE0F
const std::string thumb = "\xf0\x9f\x91\x8d";                         // U+1F44D, two columns
const std::string tone = "\xf0\x9f\x8f\xbd";                          // U+1F3FD
const std::string letter_f = "\xf0\x9f\x87\xab";                      // U+1F1EB
const std::string letter_r = "\xf0\x9f\x87\xb7";                      // U+1F1F7
const std::string syllable = "\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8";  // U+1100 U+1161 U+11A8

// Each glyph as what is shown and its width: "A:1 漢:2 ^A:2". The text is held in a buffer of
// exactly its size, so that a look past its end shows under the sanitizers.
std::string glyphs_of(const std::string& text, const width_rule& rule)
{
    posix::load_widths("C.UTF-8");
    const std::vector<char> exact(text.begin(), text.end());
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const glyph g = glyph_at(exact.data(), exact.size(), i, rule);
        const std::string shown =
            g.as_itself ? text.substr(i, g.end - i) : std::string(g.form, g.form_length);
        out += (out.empty() ? "" : " ") + shown + ":" + std::to_string(g.width);
        i = g.end;
    }
    return out;
}

struct glyph_case {
    const char* name;
    std::string text;
    std::string glyphs;
    width_rule rule = locale_widths;  // the locale's widths, unless a row says otherwise
};

class Glyphs : public testing::TestWithParam<glyph_case> {};

TEST_P(Glyphs, ShowEachCharacterOrItsStandIn)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    EXPECT_EQ(glyphs_of(GetParam().text, GetParam().rule), GetParam().glyphs);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Glyphs,
    testing::Values(
        glyph_case{"Ascii", "A1 ", "A:1 1:1  :1"}, glyph_case{"Blanks", "\t\v\f", " :1  :1  :1"},
        glyph_case{"C0AndDel", std::string("\x01\x1b\x7f\0", 4), "^A:2 ^[:2 ^?:2 ^@:2"},
        glyph_case{"WideCharacters", "\xe6\xbc\xa2\xf0\x9f\x9a\x97",
                   "\xe6\xbc\xa2:2 \xf0\x9f\x9a\x97:2"},
        glyph_case{"MarksJoinTheCharacterBefore", "e\xcc\x81\xcc\x82x", "e\xcc\x81\xcc\x82:1 x:1"},
        glyph_case{"MarksJoinAWideCharacterToo",
                   "\xe6\xbc\xa2\xcc\x81"
                   "x",
                   "\xe6\xbc\xa2\xcc\x81:2 x:1"},
        glyph_case{"ANulAfterACharacterIsNoMark", std::string("e\0", 2), "e:1 ^@:2"},
        glyph_case{"AStrayByteAfterACharacterIsNoMark", "e\x80", "e:1 ?:1"},
        glyph_case{"AMarkWithNothingToJoin",
                   "\xcc\x81"
                   "a",
                   "<U+0301>:8 a:1"},
        glyph_case{"AMarkAfterAStandIn", "\x01\xcc\x81", "^A:2 <U+0301>:8"},
        glyph_case{"C1", "\xc2\x80\xc2\x9b\xc2\x9f", "<U+0080>:8 <U+009B>:8 <U+009F>:8"},
        glyph_case{"TheZeroWidthJoinerJoinsNothing", "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb",
                   "\xf0\x9f\x91\xa9:2 <U+200D>:8 \xf0\x9f\x92\xbb:2"},
        glyph_case{"CharactersTheLocaleCannotShow", "\xef\xbf\xbe\xf4\x8f\xbf\xbf",
                   "<U+FFFE>:8 <U+10FFFF>:10"},
        glyph_case{"CodePointsOfFourToSixDigits",
                   "\xef\xbf\xbf\xf0\x90\x80\x80\xf3\xbf\xbf\xbf\xf4\x80\x80\x80",
                   "<U+FFFF>:8 <U+10000>:9 <U+FFFFF>:9 <U+100000>:10", ascii_only},
        glyph_case{"WithoutAWidthRuleEveryCharacterTakesOneColumn",
                   "\xe6\xbc\xa2"
                   "e\xcc\x81",
                   "\xe6\xbc\xa2:1 e:1 \xcc\x81:1", no_width_rule},
        glyph_case{"ACharacterBrokenAtItsSecondByte",
                   "\xe2"
                   "A\x82",
                   "?:1 A:1 ?:1"},
        glyph_case{"WithoutAWidthRuleC1IsShownByItsCode", "\xc2\x80\xc2\x9f\xc2\xa0",
                   "<U+0080>:8 <U+009F>:8 \xc2\xa0:1", no_width_rule},
        glyph_case{"BrokenBytes",
                   "\x80\xe2\x82"
                   "a\xff",
                   "?:1 ?:1 ?:1 a:1 ?:1"},
        // Controls and format characters: never written as they are.
        glyph_case{"BidirectionalControls",
                   "a\xe2\x80\xae"
                   "b\xd8\x9c\xe2\x81\xa6\xe2\x80\x8e",
                   "a:1 <U+202E>:8 b:1 <U+061C>:8 <U+2066>:8 <U+200E>:8"},
        glyph_case{"FormatCharactersJoinNothing",
                   "a\xc2\xad"
                   "b\xe2\x80\x8b\xef\xbb\xbf",
                   "a:1 <U+00AD>:8 b:1 <U+200B>:8 <U+FEFF>:8"},
        // Glyphs terminals draw their own way, where this one was not seen to draw them: what
        // is uncertain is shown by its code.
        glyph_case{"AnEmojiSelectorUnseen", heart + selector, heart + ":1 <U+FE0F>:8"},
        glyph_case{"ASkinToneUnseen", thumb + tone, thumb + ":2 <U+1F3FD>:9"},
        glyph_case{"AFlagUnseen", letter_f + letter_r, "<U+1F1EB>:9 <U+1F1F7>:9"},
        glyph_case{"ASyllableUnseen", syllable, "\xe1\x84\x80:2 <U+1161>:8 <U+11A8>:8"},
        glyph_case{"ALoneVowelJamoJoinsNothing", "a\xe1\x85\xa1", "a:1 <U+1161>:8", drawn_apart},
        // As a terminal drawing each character apart was seen to: the selector a mark, the
        // skin tone and the flag's letters glyphs of their own.
        glyph_case{"AnEmojiSelectorDrawnApart", heart + selector + "x", heart + selector + ":1 x:1",
                   drawn_apart},
        glyph_case{"ASkinToneDrawnApart", thumb + tone, thumb + ":2 " + tone + ":2", drawn_apart},
        glyph_case{"AFlagDrawnApart", letter_f + letter_r, letter_f + ":1 " + letter_r + ":1",
                   drawn_apart},
        glyph_case{"ASyllableDrawnAsOne", syllable + "x", syllable + ":2 x:1", drawn_apart},
        // As a terminal drawing them together was seen to.
        glyph_case{"AnEmojiSelectorDrawnTogether", heart + selector, heart + selector + ":2",
                   drawn_together},
        glyph_case{"AKeycapDrawnTogether", "1" + selector + "\xe2\x83\xa3",
                   "1" + selector + "\xe2\x83\xa3:2", drawn_together},
        glyph_case{"ASkinToneDrawnTogether", thumb + tone + "x", thumb + tone + ":2 x:1",
                   drawn_together},
        glyph_case{"ALoneSkinToneDrawnAsNothing", "a" + tone, "a:1 <U+1F3FD>:9", drawn_together},
        glyph_case{"FlagsPairedFromTheFirstLetter", letter_f + letter_r + letter_f,
                   letter_f + letter_r + ":2 " + letter_f + ":2", drawn_together},
        glyph_case{"ASyllableDrawnInParts", syllable, "\xe1\x84\x80:2 <U+1161>:8 <U+11A8>:8",
                   drawn_together},
        // Characters of ambiguous width at the width the terminal was seen to draw them.
        glyph_case{"AmbiguousCharactersAsDrawn",
                   "\xc2\xa1"
                   "e\xc3\xa9\xce\xa9\xcc\x81",
                   "\xc2\xa1:2 e:1 \xc3\xa9:2 \xce\xa9\xcc\x81:2", ambiguous_wide},
        glyph_case{"AmbiguousCharactersUnseenAreNarrow", "\xc3\xa9", "\xc3\xa9:1"}),
    cases::case_name());

struct place_case {
    const char* name;
    std::string text;
    int from_column;
    int columns;
    int row;
    int column;
};

class TextEnd : public testing::TestWithParam<place_case> {};

TEST_P(TextEnd, FollowsTheTerminalsWrap)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    const place_case& c = GetParam();
    posix::load_widths("C.UTF-8");
    const screen_position end =
        text_end(c.text.data(), c.text.size(), {0, c.from_column}, c.columns, locale_widths);
    EXPECT_EQ(end.row, c.row);
    EXPECT_EQ(end.column, c.column);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TextEnd,
    testing::Values(place_case{"WithinARow", "abc", 2, 10, 0, 5},
                    place_case{"AFullRowWaitsForTheNext", "abc", 7, 10, 0, 10},
                    place_case{"TheNextGlyphAfterAFullRow", "abcd", 7, 10, 1, 1},
                    place_case{"AWideCharacterGoesWholeToTheNextRow", "\xe6\xbc\xa2", 9, 10, 1, 2},
                    place_case{"AWideCharacterThatFitsExactly", "\xe6\xbc\xa2", 8, 10, 0, 10},
                    place_case{"AWideCharacterAfterOneColumnGoesToTheNextRow", "\xe6\xbc\xa2", 1, 2,
                               1, 2},
                    place_case{"AWideCharacterWiderThanTheRowTakesIt", "\xe6\xbc\xa2", 0, 1, 0, 1},
                    place_case{"AStandInRunsOverTheRowsEnd", "\xc2\x9b", 6, 10, 1, 4},
                    place_case{"ACaretFormRunsOverToo", "\x01", 9, 10, 1, 1},
                    place_case{"ManyRows", std::string(25, 'x'), 0, 10, 2, 5}),
    cases::case_name());

}  // namespace
