// The console's editing of a typed answer, key by key: what the line holds, and what a screen of
// a given width shows after the echo, with and without cursor moves.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cases.h"
#include "screen_model.h"
#include "terminal/posix/posix_terminal.h"
#include "text/keys.h"
#include "text/line_editor.h"
#include "utf8_locale.h"

namespace {

using cases::operator<<;

using namespace cars;

const editing_keys usual_keys{127, 23, 21, 4};  // DEL, Ctrl-W, Ctrl-U, Ctrl-D

// The moves as xterm's terminfo entry gives them.
std::size_t ansi_up(int rows, char* out)
{
    return static_cast<std::size_t>(std::snprintf(out, sequence_room, "\x1b[%dA", rows));
}

std::size_t ansi_to_column(int column, char* out)
{
    if (column == 0) {
        return static_cast<std::size_t>(std::snprintf(out, sequence_room, "\r"));
    }
    return static_cast<std::size_t>(std::snprintf(out, sequence_room, "\r\x1b[%dC", column));
}

std::size_t ansi_clear_to_end(char* out)
{
    return static_cast<std::size_t>(std::snprintf(out, sequence_room, "\x1b[J"));
}

const cursor_moves xterm_moves{ansi_up, ansi_to_column, ansi_clear_to_end, true};
const cursor_moves early_wrap_moves{ansi_up, ansi_to_column, ansi_clear_to_end, false};

int width(char32_t c)
{
    return posix::character_width(c);
}

const width_rule locale_widths{width, {}};

void to_string(void* text, const char* bytes, std::size_t size)
{
    static_cast<std::string*>(text)->append(bytes, size);
}

// What a terminal of the tests is: its width and height, its moves, and how it draws.
struct terminal_shape {
    int columns;
    const cursor_moves* moves;
    int rows = 0;  // 0: a window that grows without end
    width_rule widths = locale_widths;
    screen_model::glyph_drawing drawing = screen_model::glyph_drawing::apart;
};

// What an answer shows as, by a rule of its own: its text and the bytes before the cursor.
using shown_by = std::string (*)(const std::string& text);

// One answer typed after a prompt on a terminal of the given shape; pasted: the keys of each
// call come at once, and the answer is drawn once they are all taken, as the console does.
class typing {
public:
    // above: rows the screen shows before the prompt's, each with its line end.
    typing(const std::string& prompt, const terminal_shape& shape, bool pasted = false,
           const std::string& above = "")
        : prompt_(prompt), shape_(shape), pasted_(pasted),
          screen_(shape.columns, shape.moves == nullptr || shape.moves->wraps_late, shape.rows,
                  shape.drawing)
    {
        posix::load_widths("C.UTF-8");
        screen_.feed(above + prompt);
        start_line(editor(), {usual_keys,
                              {echo_to, this},
                              shape.moves,
                              shape.widths,
                              shape.columns,
                              shape.rows,
                              start_column(prompt),
                              prompt_.data() + prompt_row(prompt),
                              prompt_.size() - prompt_row(prompt)});
        draw_line(editor());  // as the console does: a prompt that fills its row is left
    }

    typing(const std::string& prompt, int columns, const cursor_moves* moves, bool pasted = false)
        : typing(prompt, terminal_shape{columns, moves}, pasted)
    {
    }

    // Feeds the bytes as the keyboard gives them, each key decoded whole; a key left unfinished
    // ends as it would after the wait.
    line_state type(const std::string& bytes)
    {
        key_decoder decoder;
        for (std::size_t i = 0; i < bytes.size();) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            const decoded d = decode_byte(decoder, b);
            if (d.status != decode_status::key_then_again) {
                ++i;
            }
            const bool more_to_come = pasted_ && i < bytes.size();
            if (d.status != decode_status::more && press(d.pressed, more_to_come)) {
                return state_;
            }
        }
        if (decoder_holds(decoder)) {
            press(decode_wait_ended(decoder), false);
        } else if (pasted_) {
            draw_line(editor());
        }
        return state_;
    }

    // The terminal's width changed; told 0, the terminal could not tell it, and keeps its own.
    void resize(int columns)
    {
        if (columns > 0) {
            shape_.columns = columns;
            screen_.resize(columns);
        }
        resize_line(editor(), columns, shape_.rows);
    }

    // The window's height changed, and its width to `columns`; the screen model keeps its own
    // height, so that only the echo tells what follows.
    void resize_window(int columns, int rows)
    {
        shape_.columns = columns;
        shape_.rows = rows;
        resize_line(editor(), columns, rows);
    }

    // The screen shown again, a new prompt on the row below, and the answer drawn after it.
    void redraw(const std::string& prompt)
    {
        screen_.feed("\n" + prompt);
        prompt_ = prompt;
        redraw_line(editor(), shape_.columns, shape_.rows, start_column(prompt),
                    prompt_.data() + prompt_row(prompt), prompt_.size() - prompt_row(prompt));
    }

    // The same in a window of the given height.
    void redraw_in_window(const std::string& prompt, int rows)
    {
        shape_.rows = rows;
        screen_ = screen_model(shape_.columns, shape_.moves == nullptr || shape_.moves->wraps_late,
                               rows, shape_.drawing);
        screen_.feed(prompt);
        prompt_ = prompt;
        redraw_line(editor(), shape_.columns, rows, start_column(prompt),
                    prompt_.data() + prompt_row(prompt), prompt_.size() - prompt_row(prompt));
    }

    // The run begins again with no lines entered.
    static void forget_history() { editor().history = line_history{}; }

    // One key, drawn unless more are to come at once; true once the line is done.
    bool press(const key& k, bool more_to_come = false)
    {
        state_ = feed_key(editor(), k);
        const bool done = state_ != line_state::typing;
        if (done || !more_to_come) {
            draw_line(editor());
        }
        return done;
    }

    // What the program takes: the answer, with its line end once Enter took it.
    std::string line() const
    {
        return std::string(editor().text, editor().length) +
               (state_ == line_state::entered ? "\n" : "");
    }
    const screen_model& screen() const { return screen_; }
    // Every byte written since the prompt.
    const std::string& echo() const { return echo_; }
    line_state state() const { return state_; }
    static const line_editor& edited() { return editor(); }

    // What the screen must show: the prompt and the answer as it is shown, nothing else, with
    // the cursor where a screen would have it after the answer's first `cursor` bytes. In a
    // window smaller than the answer, rows of it that follow each other, the cursor's among them.
    // shown: how the answer shows, by a rule of the test's own; nullptr: by the editor's.
    void expect_shows_the_answer(const std::string& context, shown_by shown = nullptr) const
    {
        const line_editor& e = editor();
        const std::string text(e.text, e.length);
        // The cursor stands after the glyph it is inside, where a character typed before a mark
        // joined it: by the test's own rule marks take no room, by the editor's that glyph's
        // width may be its marks'.
        std::size_t cursor = e.cursor;
        for (std::size_t i = 0; shown == nullptr && i < e.cursor;) {
            i = glyph_at(e.text, e.length, i, shape_.widths).end;
            cursor = i > cursor ? i : cursor;
        }
        const std::string before = text.substr(0, cursor);
        const bool waits = shape_.moves == nullptr || shape_.moves->wraps_late;
        screen_model whole(shape_.columns, screen_.waiting() || waits, 0, shape_.drawing);
        whole.feed(prompt_ + (shown != nullptr ? shown(text) : shown_by_the_editor(e.length)));
        EXPECT_EQ(screen_.unknown(), "") << context;
        if (shape_.moves == nullptr) {
            EXPECT_EQ(screen_.text(), whole.text()) << context;
            return;  // without moves the cursor is at the end of what was written
        }
        screen_model at_cursor(shape_.columns, waits, 0, shape_.drawing);
        at_cursor.feed(prompt_ + (shown != nullptr ? shown(before) : shown_by_the_editor(cursor)));
        // After a full row the cursor stands at the start of the next, where the next glyph goes.
        const int cursor_row = at_cursor.cursor_row() + (at_cursor.waiting() ? 1 : 0);
        const int cursor_column = at_cursor.waiting() ? 0 : at_cursor.cursor_column();
        EXPECT_EQ(screen_.cursor_column(), cursor_column) << context;
        if (shape_.rows == 0) {
            EXPECT_EQ(screen_.text(), whole.text()) << context;
            EXPECT_EQ(screen_.cursor_row(), cursor_row) << context;
            return;
        }
        // The window's rows from the answer's first on are rows of the whole answer that follow
        // each other, the cursor's among them; the answer's first row may have lost what stood
        // before the answer. Rows above the answer's first show what they showed before it.
        const int answer_row =
            text_end(prompt_.data(), prompt_.size(), {0, 0}, shape_.columns, shape_.widths).row;
        const int offset = cursor_row - screen_.cursor_row();
        for (int r = 0; r < shape_.rows; ++r) {
            const int row = screen_.window_top() + r;
            const std::string seen = screen_.row(row);
            const int meant_row = row < answer_row ? row : row + offset;
            const std::string meant = meant_row >= 0 ? whole.row(meant_row) : "(above)";
            const std::size_t prompt = prompt_.size();  // the prompts of the tests are ASCII
            const bool prompt_lost =
                meant_row == answer_row &&
                seen == (meant.size() > prompt ? std::string(prompt, ' ') + meant.substr(prompt)
                                               : std::string());
            // Where a full row puts the cursor on the next at once, the window's last row is
            // kept for it, blank.
            const bool kept_for_the_cursor = !waits && r == shape_.rows - 1 && seen.empty();
            EXPECT_TRUE(seen == meant || prompt_lost || kept_for_the_cursor)
                << context << ": row " << r << " of the window shows \"" << seen
                << "\" where the answer's row " << meant_row << " is \"" << meant << "\"";
        }
    }

private:
    static void echo_to(void* self, const char* bytes, std::size_t size)
    {
        auto* t = static_cast<typing*>(self);
        t->echo_.append(bytes, size);
        t->screen_.feed(std::string(bytes, size));
    }

    static std::string shown_by_the_editor(std::size_t length)
    {
        std::string shown;
        line_editor prefix = editor();
        prefix.length = length;
        write_shown_line(prefix, {to_string, &shown});
        return shown;
    }

    // Where the prompt's last row begins, which the answer's first row shows before it.
    std::size_t prompt_row(const std::string& prompt) const
    {
        return last_row_start(prompt.data(), prompt.size(), shape_.columns, shape_.widths);
    }

    int start_column(const std::string& prompt) const
    {
        return text_end(prompt.data(), prompt.size(), {0, 0}, shape_.columns, shape_.widths).column;
    }

    static line_editor& editor()
    {
        static line_editor e;  // the history is kept from one answer to the next, as in the program
        return e;
    }

    std::string prompt_;
    terminal_shape shape_;
    bool pasted_;
    screen_model screen_;
    std::string echo_;
    line_state state_ = line_state::typing;
};

struct edit_case {
    const char* name;
    int columns;
    const cursor_moves* moves;
    std::string keys;  // typed after "ID : "
    line_state state;
    std::string line;    // what the program takes
    std::string screen;  // the screen's rows, joined by line ends
    int cursor_row;      // after the last key
    int cursor_column;
};

class LineEditor : public testing::TestWithParam<edit_case> {};

TEST_P(LineEditor, TakesTheLineTheScreenShows)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    const edit_case& c = GetParam();
    typing t("ID : ", c.columns, c.moves);
    EXPECT_EQ(t.type(c.keys), c.state);
    EXPECT_EQ(t.line(), c.line);
    EXPECT_EQ(t.screen().text(), c.screen);
    EXPECT_EQ(t.screen().cursor_row(), c.cursor_row);
    EXPECT_EQ(t.screen().cursor_column(), c.cursor_column);
}

const line_state typing_on = line_state::typing;
const line_state entered = line_state::entered;
const cursor_moves* const xterm = &xterm_moves;
const cursor_moves* const dumb = nullptr;

const std::string left = "\x1b[D";
const std::string right = "\x1b[C";
const std::string up = "\x1b[A";
const std::string down = "\x1b[B";
const std::string home = "\x1b[H";
const std::string end = "\x1b[F";
const std::string delete_key = "\x1b[3~";
const std::string kanji = "\xe6\xbc\xa2\xe5\xad\x97";  // two characters, two columns each
const std::string acute = "\xcc\x81";                  // U+0301, a combining mark

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditor,
    testing::Values(
        // Wide characters, marks and erasures.
        edit_case{"WordEraseAndKillOfWideCharacters", 80, xterm,
                  "A1 " + kanji + "\x17\x15" + "B2\r", entered, "B2\n", "ID : B2", 1, 0},
        edit_case{"EraseOfWideCharacters", 80, xterm, "A" + kanji + "\x7f\x7f" + "B", typing_on,
                  "AB", "ID : AB", 0, 7},
        edit_case{"EraseOfWideCharactersWithoutMoves", 80, dumb, "A" + kanji + "\x7f\x7f" + "B",
                  typing_on, "AB", "ID : AB", 0, 7},
        edit_case{"ACharacterAndItsMarkAreErasedAsOne", 80, xterm, "e" + acute + "x\x7f\x7fZ",
                  typing_on, "Z", "ID : Z", 0, 6},
        edit_case{"ACharacterAndItsMarkWithoutMoves", 80, dumb, "e" + acute + "x\x7f\x7fZ",
                  typing_on, "Z", "ID : Z", 0, 6},
        // A line wider than the screen.
        edit_case{"ErasingBackOverAWrap", 100, xterm,
                  std::string(100, 'k') + std::string(10, '\x7f'), typing_on, std::string(90, 'k'),
                  "ID : " + std::string(90, 'k'), 0, 95},
        edit_case{"KillOverAWrap", 100, xterm, std::string(100, 'k') + "\x15" + "B2", typing_on,
                  "B2", "ID : B2", 0, 7},
        edit_case{"AWideCharacterThatDoesNotFitGoesToTheNextRow", 10, xterm, "abcd" + kanji,
                  typing_on, "abcd" + kanji, "ID : abcd\n" + kanji, 1, 4},
        edit_case{"ARowFilledExactlyPutsTheCursorOnTheNextRow", 10, xterm, "abcde", typing_on,
                  "abcde", "ID : abcde", 1, 0},
        edit_case{"InsertingBeforeAFullRowPushesItOver", 10, xterm, "abcde" + home + "Z", typing_on,
                  "Zabcde", "ID : Zabcd\ne", 0, 6},
        edit_case{"EndAfterAFullRowStandsOnTheNextRow", 10, xterm, "abcde" + left + end, typing_on,
                  "abcde", "ID : abcde", 1, 0},
        edit_case{"EnterInsideAWrappedLine", 10, xterm, "abcdefgh" + home + "\r", entered,
                  "abcdefgh\n", "ID : abcde\nfgh", 2, 0},
        edit_case{"EnterAfterAFullRowOnATerminalThatWrapsAtOnce", 10, &early_wrap_moves, "abcde\r",
                  entered, "abcde\n", "ID : abcde", 1, 0},
        // Without cursor moves, an erasure that would go back over a wrap shows the answer anew
        // on a line of its own.
        edit_case{"WithoutMovesAnErasureOverAWrapShowsTheAnswerAnew", 10, dumb,
                  "abcdefgh\x7f\x7f\x7f\x7f", typing_on, "abcd", "ID : abcde\n\nabcd", 2, 4},
        edit_case{"WithoutMovesAFullRowIsNotErasedWithBackspaces", 10, dumb, "abcde\x7f", typing_on,
                  "abcd", "ID : abcde\nabcd", 1, 4},
        edit_case{"WithoutMovesTypingAfterAnErasureGoesOnFromWhereItEnds", 10, dumb,
                  "abcd\x7f"
                  "e\x7f",
                  typing_on, "abc", "ID : abc", 0, 8},
        // Shown anew, the answer begins at the row's start: further erasures are counted from
        // there, wiping within the row and showing it anew from a full one.
        edit_case{"WithoutMovesErasuresAfterTheAnswerIsShownAnew", 10, dumb,
                  "abcdefgh" + std::string(4, '\x7f') + "efghijk\x7f\x7f", typing_on, "abcdefghi",
                  "ID : abcde\n\nabcdefghij\n\nabcdefghi", 4, 9},
        edit_case{"WithoutMovesAnErasureBeforeTheRowsEndAfterTheAnswerIsShownAnew", 10, dumb,
                  "abcdefgh" + std::string(4, '\x7f') + "efghi\x7f", typing_on, "abcdefgh",
                  "ID : abcde\n\nabcdefgh", 2, 8},
        // Backspaces that wiped a row back to its start leave the cursor where the line end goes.
        edit_case{"WithoutMovesEnterAfterWipingARowBackToItsStart", 10, dumb, "abcdef\x7f\r",
                  entered, "abcde\n", "ID : abcde", 1, 0},
        // The keys of the line editors people know.
        edit_case{"LeftAndTypingInserts", 80, xterm, "AC" + left + "B\r", entered, "ABC\n",
                  "ID : ABC", 1, 0},
        edit_case{"CtrlBAndCtrlF", 80, xterm, "AC\x02\x02\x06" + std::string("B"), typing_on, "ABC",
                  "ID : ABC", 0, 7},
        edit_case{"HomeAndEndInEveryForm", 80, xterm,
                  "b" + home + "a" + end + "c" + "\x1bOH" + "0" + "\x1bOF" + "d" + "\x1b[1~" + "1" +
                      "\x1b[4~" + "e" + "\x1b[7~" + "2" + "\x1b[8~" + "f" + "\x01" + "3" + "\x05" +
                      "g",
                  typing_on, "3210abcdefg", "ID : 3210abcdefg", 0, 16},
        edit_case{"DeleteTakesTheGlyphUnderTheCursor", 80, xterm,
                  "A" + kanji + "B" + home + right + delete_key, typing_on,
                  "A\xe5\xad\x97"
                  "B",
                  "ID : A\xe5\xad\x97"
                  "B",
                  0, 6},
        edit_case{"DeleteAtTheEndDoesNothing", 10, xterm, "abcde" + left + end + delete_key,
                  typing_on, "abcde", "ID : abcde", 1, 0},
        edit_case{"DeleteAtTheStart", 80, xterm, "xA1" + home + delete_key + end, typing_on, "A1",
                  "ID : A1", 0, 7},
        edit_case{"WordEraseOfBlanksAlone", 80, xterm, "  \x17", typing_on, "", "ID :", 0, 5},
        edit_case{"CtrlKTakesTheRest", 80, xterm, "ABCD" + left + left + "\x0b", typing_on, "AB",
                  "ID : AB", 0, 7},
        edit_case{"CtrlWAndCtrlUTakeWhatIsBeforeTheCursor", 80, xterm,
                  "ab cd ef" + left + left + "\x17", typing_on, "ab ef", "ID : ab ef", 0, 8},
        edit_case{"OtherSequencesDoNothing", 80, xterm,
                  "A" + std::string("\x1b[15~\x1b[2~\x1b[5~\x1bOP\x1b[1;5C\x1bx") + "B", typing_on,
                  "AB", "ID : AB", 0, 7},
        edit_case{"ALoneEscStaysAControlOfTheAnswer", 80, xterm, "A\x1b", typing_on, "A\x1b",
                  "ID : A^[", 0, 8},
        // Without cursor moves the keys that need them do nothing.
        edit_case{"WithoutMovesTheCursorKeysDoNothing", 80, dumb,
                  "AB" + left + home + "\x01\x02" + delete_key + "\x0b" + "C", typing_on, "ABC",
                  "ID : ABC", 0, 8},
        // Controls are shown, never written as they are.
        edit_case{"C0ShownWithACaret", 80, xterm,
                  "A\x10"
                  "B",
                  typing_on,
                  "A\x10"
                  "B",
                  "ID : A^PB", 0, 9},
        edit_case{"C0ErasedWithItsTwoColumns", 80, dumb,
                  "A\x10\x7f"
                  "B",
                  typing_on, "AB", "ID : AB", 0, 7},
        edit_case{"C1ShownAsItsCodePoint", 80, xterm,
                  "A\xc2\x9b"
                  "B",
                  typing_on,
                  "A\xc2\x9b"
                  "B",
                  "ID : A<U+009B>B", 0, 15},
        edit_case{"AStrayByteShownAsAQuestionMark", 80, xterm,
                  "A\x9b"
                  "B",
                  typing_on,
                  "A\x9b"
                  "B",
                  "ID : A?B", 0, 8},
        edit_case{"ACharacterCutShortOverTheBytesOfOneErased", 80, xterm,
                  "\xe2\x82\xac\x7f\xe2\x82", typing_on, "\xe2\x82", "ID : ??", 0, 7},
        // Bytes typed apart, each no character, make one once an erasure brings them together:
        // U+205B, and U+031B, a mark that joins the character before it.
        edit_case{"BytesTypedApartMakeACharacter", 80, xterm,
                  "\xe2"
                  "x\x7f\x81\x9b",
                  typing_on, "\xe2\x81\x9b", "ID : \xe2\x81\x9b", 0, 6},
        edit_case{"BytesTypedApartMakeAMarkThatJoinsTheCharacterBefore", 80, xterm,
                  "a\xcc"
                  "x\x7f\x9b",
                  typing_on, "a\xcc\x9b", "ID : a\xcc\x9b", 0, 6},
        edit_case{"BytesTypedApartMakeACharacterWithoutMoves", 80, dumb,
                  "\xe2"
                  "x\x7f\x81\x9b",
                  typing_on, "\xe2\x81\x9b", "ID : \xe2\x81\x9b", 0, 6},
        edit_case{"BlanksShownAsSpaces", 80, xterm, "a\tb", typing_on, "a\tb", "ID : a b", 0, 8},
        // The end of an answer.
        edit_case{"EndKeyOnAnEmptyAnswerIsTheEndOfInput", 80, xterm, "\x04",
                  line_state::end_of_input, "", "ID :", 0, 5},
        edit_case{"EndKeyAfterTypingEndsTheLineWhereItIs", 80, xterm, "ab" + left + "\x04",
                  line_state::ended, "ab", "ID : ab", 0, 7},
        edit_case{"ALineHoldsAtMost4095Bytes", 5000, dumb, std::string(5000, 'a') + "\r", entered,
                  std::string(4095, 'a') + "\n", "ID : " + std::string(4095, 'a'), 1, 0},
        edit_case{"ACharacterThatDoesNotFitIsDroppedWhole", 5000, dumb,
                  std::string(4094, 'a') + "\xe2\x82\xac\r", entered, std::string(4094, 'a') + "\n",
                  "ID : " + std::string(4094, 'a'), 1, 0}),
    cases::case_name());

// Without cursor moves, what the echo writes is the edit itself, byte for byte: the character
// typed, a column wiped with BS SP BS, a control shown by its stand-in, a line end for Enter and
// none for the end key.
struct echo_case {
    const char* name;
    std::string keys;  // typed after "ID : ", one at a time
    std::string echo;
    std::string line;  // what the program takes
    int columns = 80;
};

class LineEditorEcho : public testing::TestWithParam<echo_case> {};

TEST_P(LineEditorEcho, WithoutMovesIsTheEditByteForByte)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    const echo_case& c = GetParam();
    typing t("ID : ", c.columns, dumb);
    t.type(c.keys);
    EXPECT_EQ(t.echo(), c.echo);
    EXPECT_EQ(t.line(), c.line);
}

std::string wiped(int columns)
{
    return repeat("\b \b", columns);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditorEcho,
    testing::Values(echo_case{"Delete",
                              "A2\x7f"
                              "1\r",
                              "A2" + wiped(1) + "1\n", "A1\n"},
                    echo_case{"Backspace", "A2\b1\r", "A2" + wiped(1) + "1\n", "A1\n"},
                    echo_case{"WordErase",
                              "B9 C\x17\x17"
                              "A1\r",
                              "B9 C" + wiped(4) + "A1\n", "A1\n"},
                    echo_case{"Kill",
                              "B9 C\x15"
                              "A1\r",
                              "B9 C" + wiped(4) + "A1\n", "A1\n"},
                    echo_case{"EraseOfAUtf8Character",
                              "A\xc3\xa9\x7f"
                              "1\r",
                              "A\xc3\xa9" + wiped(1) + "1\n", "A1\n"},
                    echo_case{"EraseOfAWideCharacter",
                              "A\xe6\xbc\xa2\x7f"
                              "1\r",
                              "A\xe6\xbc\xa2" + wiped(2) + "1\n", "A1\n"},
                    echo_case{"EraseOfAControlByte",
                              "A\x10\x7f"
                              "1\r",
                              "A^P" + wiped(2) + "1\n", "A1\n"},
                    echo_case{"ControlByteShownByACaret", "A\x10\r", "A^P\n", "A\x10\n"},
                    echo_case{"C1ShownByItsCode", "A\xc2\x9b\r", "A<U+009B>\n", "A\xc2\x9b\n"},
                    echo_case{"CursorKeysDoNothing", "A1" + left + home + "\x01\x02\r", "A1\n",
                              "A1\n"},
                    echo_case{"EndKeyAfterTypingEndsTheLineWithoutALineEnd", "A1\x04", "A1", "A1"},
                    echo_case{"EnterAloneIsALineEnd", "\r", "\n", "\n"},
                    // A kill that goes back over a wrap shows the empty answer on a line of its
                    // own, and Enter ends it there.
                    echo_case{"KillOverAWrapThenEnter", "abcdefgh\x15\r", "abcdefgh\n\n", "\n", 10},
                    // More than the editor's echo buffer holds at once.
                    echo_case{"KillOfALongAnswerWipesItAll",
                              std::string(2000, 'w') + "\x15"
                                                       "A1\r",
                              std::string(2000, 'w') + wiped(2000) + "A1\n", "A1\n", 4000}),
    cases::case_name());

// With cursor moves, the echo writes what changed and no more: the glyphs from the first one
// changed on, a clear only where something stood after it, and a move only where the cursor is
// not where it must go. Byte for byte, on xterm's moves, with one line entered before; the screen
// checked as well.
struct moves_echo_case {
    const char* name;
    terminal_shape shape;
    std::string keys;  // typed after "ID : "
    std::string echo;
    bool pasted = false;
};

class LineEditorMovesEcho : public testing::TestWithParam<moves_echo_case> {};

TEST_P(LineEditorMovesEcho, WritesOnlyWhatChanged)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    const moves_echo_case& c = GetParam();
    typing::forget_history();
    {
        typing earlier("ID : ", c.shape);
        ASSERT_EQ(earlier.type("A1\r"), entered);
    }
    typing t("ID : ", c.shape, c.pasted);
    // In a window of one row, where a full row puts the cursor on the next at once, the row's
    // last cell is left out, which the rule the screen is judged by does not know.
    const bool last_cell_left_out = c.shape.rows == 1 && !c.shape.moves->wraps_late;
    if (t.type(c.keys) == typing_on && !last_cell_left_out) {
        t.expect_shows_the_answer(c.name);
    }
    EXPECT_EQ(t.echo(), c.echo);
}

// The moves of the tests' xterm: to a column of the cursor's row, up, and the clear below.
std::string column(int n)
{
    return n == 0 ? "\r" : "\r\x1b[" + std::to_string(n) + "C";
}

std::string rows_up(int n)
{
    return "\x1b[" + std::to_string(n) + "A";
}

const std::string clear_below = "\x1b[J";

// The rows in view drawn anew after each key that types one more of `typed` after `first`, a
// row of the answer that fills the window's first row: the window redrawn from that row.
std::string redrawn_rows(const std::string& first, const std::string& typed)
{
    std::string echo;
    for (std::size_t n = 1; n <= typed.size(); ++n) {
        echo += rows_up(1) + column(0) + clear_below + first + typed.substr(0, n);
    }
    return echo;
}

// The same rows drawn anew after each of the keys that leave the cursor at these columns of the
// last row in view.
std::string redrawn_with_cursor(const std::string& rows, const std::vector<int>& columns)
{
    std::string echo;
    for (const int c : columns) {
        echo += rows_up(1) + column(0) + clear_below + rows + column(c);
    }
    return echo;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditorMovesEcho,
    testing::Values(
        moves_echo_case{"TypingAtTheEnd", {80, xterm}, "ab", "ab"},
        moves_echo_case{"InsertBeforeTheEnd",
                        {80, xterm},
                        "ab" + left + "X",
                        "ab" + column(6) + clear_below + "Xb" + column(7)},
        moves_echo_case{"EraseAtTheEnd", {80, xterm}, "ab\x7f", "ab" + column(6) + clear_below},
        moves_echo_case{"HomeAndEnd", {80, xterm}, "ab" + home + end, "ab" + column(5) + column(7)},
        moves_echo_case{"EnterAtTheEnd", {80, xterm}, "ab\r", "ab\n"},
        moves_echo_case{"EnterBeforeTheEnd",
                        {80, xterm},
                        "ab" + left + "\r",
                        "ab" + column(6) + column(7) + "\n"},
        moves_echo_case{"TypingOverAWrap", {10, xterm}, "abcdefg", "abcde\n\rfg"},
        moves_echo_case{
            "TypingOverAWrapWrappingAtOnce", {10, &early_wrap_moves}, "abcdefg", "abcdefg"},
        moves_echo_case{"EraseBackOverAWrap",
                        {10, xterm},
                        "abcdef\x7f\x7f",
                        "abcde\n\rf" + column(0) + clear_below + rows_up(1) + column(9) +
                            clear_below},
        moves_echo_case{"HomeAcrossAWrap",
                        {10, xterm},
                        "abcdefg" + home + end,
                        "abcde\n\rfg" + rows_up(1) + column(5) + "\n" + column(2)},
        moves_echo_case{"TypingAfterAMark",
                        {80, xterm},
                        "e" + acute + "x",
                        "e" + column(5) + clear_below + "e" + acute + "x"},
        moves_echo_case{"TypingAfterAWideCharacter", {80, xterm}, kanji + "x", kanji + "x"},
        moves_echo_case{"AMarkTypedAtTheEnd",
                        {80, xterm},
                        "ex" + acute,
                        "ex" + column(6) + clear_below + "x" + acute},
        moves_echo_case{"UpAndDown",
                        {80, xterm},
                        "ab" + up + down,
                        "ab" + column(5) + clear_below + "A1" + column(5) + clear_below + "ab"},
        moves_echo_case{"APasteAtTheEnd", {80, xterm}, "abc", "abc", true},
        moves_echo_case{"DeleteInTheMiddle",
                        {80, xterm},
                        "abc" + left + left + delete_key,
                        "abc" + column(7) + column(6) + clear_below + "c" + column(6)},
        moves_echo_case{
            "CtrlKAtTheStart", {80, xterm}, "abc" + home + "\x0b", "abc" + column(5) + clear_below},
        moves_echo_case{"EnterAfterAFullRow",
                        {10, xterm},
                        "abcde\r",
                        "abcde\n\r" + rows_up(1) + column(9) + "\n"},
        moves_echo_case{
            "TypingInAWindowTheAnswerFits", {10, xterm, 2}, "abcdefghijk", "abcde\n\rfghijk"},
        moves_echo_case{
            "EnterInAWindowTheAnswerFits", {10, xterm, 2}, "abcdefghij\r", "abcde\n\rfghij\n"},
        moves_echo_case{"EnterInAWindowAfterAFullRow",
                        {10, xterm, 2},
                        "abcdefghijklmno\r",
                        "abcde\n\rfghijklmn" + rows_up(1) + column(0) + clear_below +
                            "fghijklmno\n\r" + rows_up(1) + column(0) + clear_below +
                            "ID : abcdefghijklmno" + column(9) + "\n"},
        moves_echo_case{"TypingPastTheWindow",
                        {10, xterm, 2},
                        "abcdefghijklmnopqrstu",
                        "abcde\n\rfghijklmn" + rows_up(1) + column(0) + clear_below +
                            "fghijklmno\n\r" + redrawn_rows("fghijklmno", "pqrstu")},
        moves_echo_case{"HomeAndEndInAWindow",
                        {10, xterm, 2},
                        "abcdefghijklmnopqrstu" + home + end,
                        "abcde\n\rfghijklmn" + rows_up(1) + column(0) + clear_below +
                            "fghijklmno\n\r" + redrawn_rows("fghijklmno", "pqrstu") + rows_up(1) +
                            column(0) + clear_below + "ID : abcdefghijklmno" + rows_up(1) +
                            column(5) + column(0) + clear_below + "fghijklmnopqrstu"},
        moves_echo_case{"TypingPastTheWindowWrappingAtOnce",
                        {10, &early_wrap_moves, 3},
                        "abcdefghijklmnopqrstu",
                        "abcdefghijklmn" + rows_up(1) + column(0) + clear_below + "fghijklmno\n\r" +
                            rows_up(1) + column(0) + redrawn_rows("fghijklmno", "pqrstu")},
        moves_echo_case{"AWindowOfOneRowWrappingAtOnce",
                        {10, &early_wrap_moves, 1},
                        "abcdefghijklmno" + left,
                        "abcd" + column(0) + clear_below + clear_below + "f" + column(0) +
                            clear_below + "fg" + column(0) + clear_below + "fgh" + column(0) +
                            clear_below + "fghi" + column(0) + clear_below + "fghij" + column(0) +
                            clear_below + "fghijk" + column(0) + clear_below + "fghijkl" +
                            column(0) + clear_below + "fghijklm" + column(0) + clear_below +
                            "fghijklmn" + column(0) + clear_below + clear_below + "fghijklmn"},
        // A window of rows is drawn whole at every key, the cursor's moves within it too.
        moves_echo_case{"LeftWithinTheWindow",
                        {10, xterm, 2},
                        "abcdefghijklmnopqrstu" + repeat(left, 7),
                        "abcde\n\rfghijklmn" + rows_up(1) + column(0) + clear_below +
                            "fghijklmno\n\r" + redrawn_rows("fghijklmno", "pqrstu") +
                            redrawn_with_cursor("fghijklmnopqrstu", {5, 4, 3, 2, 1, 0}) +
                            rows_up(1) + column(0) + clear_below + "fghijklmnopqrstu" + rows_up(1) +
                            column(9)},
        moves_echo_case{"AStandInCutAtTheLastCellLeftOut",
                        {10, &early_wrap_moves, 1},
                        "\xc2\x9b" + home,
                        column(0) + clear_below + "9B>" + column(0) + clear_below + "ID : <U+0" +
                            column(5)},
        moves_echo_case{"AWindowOfOneRow",
                        {10, xterm, 1},
                        "abcdefg" + home,
                        "abcd" + column(0) + clear_below + clear_below + "f" + column(0) +
                            clear_below + "fg" + column(0) + clear_below + "ID : abcde" +
                            column(5)},
        moves_echo_case{"AWideCharacterThatDoesNotFitARowOfTwo",
                        {2, xterm},
                        kanji.substr(0, 3) + "a" + kanji.substr(0, 3),
                        "\n\r\xe6\xbc\xa2\n\ra\n\r\xe6\xbc\xa2\n\r"},
        moves_echo_case{"AWideCharacterWiderThanARowOfOne",
                        {1, xterm},
                        kanji.substr(0, 3) + "a" + kanji.substr(0, 3),
                        "\n\r\xe6\xbc\xa2\n\ra\n\r\xe6\xbc\xa2\n\r"},
        moves_echo_case{
            "HomeAndEndInAWindowOfThreeRows",
            {10, xterm, 3},
            "abcdefghijklmnopqrstuvwxyzABCDEF" + home + end + home,
            "abcde\n\rfghijklmno\n\rpqrstuvwx\x1B[2A\r\x1B[Jfghijklmnopqrstuvwxy\n\r\x1B[2A\r"
            "\x1B[Jfghijklmnopqrstuvwxyz\x1B[2A\r\x1B[JfghijklmnopqrstuvwxyzA\x1B[2A\r\x1B[Jf"
            "ghijklmnopqrstuvwxyzAB\x1B[2A\r\x1B[JfghijklmnopqrstuvwxyzABC\x1B[2A\r\x1B[Jfghi"
            "jklmnopqrstuvwxyzABCD\x1B[2A\r\x1B[JfghijklmnopqrstuvwxyzABCDE\x1B[2A\r\x1B[Jfgh"
            "ijklmnopqrstuvwxyzABCDEF\x1B[2A\r\x1B[JID : abcdefghijklmnopqrstuvwxy\x1B[2A\r"
            "\x1B[5C\r\x1B[JfghijklmnopqrstuvwxyzABCDEF\x1B[2A\r\x1B[JID : abcdefghijklmnopqr"
            "stuvwxy\x1B[2A\r\x1B[5C"},
        moves_echo_case{
            "CtrlKFromTheStartInAWindow",
            {10, xterm, 2},
            "abcdefghijklmnopqrstu" + home + "\x0b",
            "abcde\n\rfghijklmn\x1B[1A\r\x1B[Jfghijklmno\n\r\x1B[1A\r\x1B[Jfghijklmnop\x1B[1A"
            "\r\x1B[Jfghijklmnopq\x1B[1A\r\x1B[Jfghijklmnopqr\x1B[1A\r\x1B[Jfghijklmnopqrs"
            "\x1B[1A\r\x1B[Jfghijklmnopqrst\x1B[1A\r\x1B[Jfghijklmnopqrstu\x1B[1A\r\x1B[JID :"
            " abcdefghijklmno\x1B[1A\r\x1B[5C\x1B[J"},
        moves_echo_case{
            "KillInAWindow",
            {10, xterm, 2},
            std::string("abcdefghijklmnopqrstu\x15"),
            "abcde\n\rfghijklmn\x1B[1A\r\x1B[Jfghijklmno\n\r\x1B[1A\r\x1B[Jfghijklmnop\x1B[1A"
            "\r\x1B[Jfghijklmnopq\x1B[1A\r\x1B[Jfghijklmnopqr\x1B[1A\r\x1B[Jfghijklmnopqrs"
            "\x1B[1A\r\x1B[Jfghijklmnopqrst\x1B[1A\r\x1B[Jfghijklmnopqrstu\x1B[1A\r\x1B[JID :"
            " "},
        moves_echo_case{
            "CtrlKFromTheStartInAWindowWrappingAtOnce",
            {10, &early_wrap_moves, 3},
            "abcdefghijklmnopqrstuvwxyzABCDEF" + home + end + home + "\x0b",
            "abcdefghijklmn\x1B[1A\r\x1B[Jfghijklmno\n\r\x1B[1A\r\x1B[1A\r\x1B[Jfghijklmnop"
            "\x1B[1A\r\x1B[Jfghijklmnopq\x1B[1A\r\x1B[Jfghijklmnopqr\x1B[1A\r\x1B[Jfghijklmno"
            "pqrs\x1B[1A\r\x1B[Jfghijklmnopqrst\x1B[1A\r\x1B[Jfghijklmnopqrstu\x1B[1A\r\x1B[J"
            "fghijklmnopqrstuv\x1B[1A\r\x1B[Jfghijklmnopqrstuvw\x1B[1A\r\x1B[Jfghijklmnopqrst"
            "uvwx\x1B[1A\r\x1B[Jpqrstuvwxy\x1B[1A\r\x1B[Jpqrstuvwxyz\x1B[1A\r\x1B[Jpqrstuvwxy"
            "zA\x1B[1A\r\x1B[JpqrstuvwxyzAB\x1B[1A\r\x1B[JpqrstuvwxyzABC\x1B[1A\r\x1B[Jpqrstu"
            "vwxyzABCD\x1B[1A\r\x1B[JpqrstuvwxyzABCDE\x1B[1A\r\x1B[JpqrstuvwxyzABCDEF\x1B[1A"
            "\r\x1B[JID : abcdefghijklmno\x1B[2A\r\x1B[5C\r\x1B[JpqrstuvwxyzABCDEF\x1B[1A\r"
            "\x1B[JID : abcdefghijklmno\x1B[2A\r\x1B[5C\x1B[J"},
        moves_echo_case{
            "TypingAtTheStartInAWindowThenErasingAtTheEnd",
            {10, xterm, 2},
            "abcdefghijklmnopqrstu" + home + "Z" + end + "\x7f\x7f\x7f\x7f\x7f\x7f\x7f",
            "abcde\n\rfghijklmn\x1B[1A\r\x1B[Jfghijklmno\n\r\x1B[1A\r\x1B[Jfghijklmnop\x1B[1A"
            "\r\x1B[Jfghijklmnopq\x1B[1A\r\x1B[Jfghijklmnopqr\x1B[1A\r\x1B[Jfghijklmnopqrs"
            "\x1B[1A\r\x1B[Jfghijklmnopqrst\x1B[1A\r\x1B[Jfghijklmnopqrstu\x1B[1A\r\x1B[JID :"
            " abcdefghijklmno\x1B[1A\r\x1B[5C\x1B[JZabcdefghijklmn\x1B[1A\r\x1B[6C\r\x1B[Jefg"
            "hijklmnopqrstu\x1B[1A\r\x1B[Jefghijklmnopqrst\x1B[1A\r\x1B[Jefghijklmnopqrs\x1B["
            "1A\r\x1B[Jefghijklmnopqr\x1B[1A\r\x1B[Jefghijklmnopq\x1B[1A\r\x1B[Jefghijklmnop"
            "\x1B[1A\r\x1B[Jefghijklmno\x1B[1A\r\x1B[Jefghijklmn\n\r"},
        moves_echo_case{
            "KillInAWindowOfOneRow",
            {10, xterm, 1},
            "abcdefghijklmnopqrstu" + home + right + "\x15",
            "abcd\r\x1B[J\x1B[Jf\r\x1B[Jfg\r\x1B[Jfgh\r\x1B[Jfghi\r\x1B[Jfghij\r\x1B[Jfghijk"
            "\r\x1B[Jfghijkl\r\x1B[Jfghijklm\r\x1B[Jfghijklmn\r\x1B[J\x1B[Jp\r\x1B[Jpq\r\x1B["
            "Jpqr\r\x1B[Jpqrs\r\x1B[Jpqrst\r\x1B[Jpqrstu\r\x1B[JID : abcde\r\x1B[5C\x1B[Jabcd"
            "e\r\x1B[6C\r\x1B[5C\x1B[Jbcdef\r\x1B[5C"},
        moves_echo_case{"CtrlKInsideTheFirstRowInAWindow",
                        {10, xterm, 2},
                        "abcdefghijklmnopqrstu" + home + right + right + right + "\x0b",
                        "abcde\n\rfghijklmn" + rows_up(1) + column(0) + clear_below +
                            "fghijklmno\n\r" + redrawn_rows("fghijklmno", "pqrstu") + rows_up(1) +
                            column(0) + clear_below + "ID : abcdefghijklmno" + rows_up(1) +
                            column(5) + clear_below + "abcdefghijklmno" + rows_up(1) + column(6) +
                            column(5) + clear_below + "abcdefghijklmno" + rows_up(1) + column(7) +
                            column(5) + clear_below + "abcdefghijklmno" + rows_up(1) + column(8) +
                            column(5) + clear_below + "abc"},
        moves_echo_case{"KillInAWindowOfOneRowAfterAPromptThatFillsIt",
                        {5, xterm, 1},
                        "abcdefg" + std::string("\x15"),
                        column(0) + clear_below + clear_below + "a" + column(0) + clear_below +
                            "ab" + column(0) + clear_below + "abc" + column(0) + clear_below +
                            "abcd" + column(0) + clear_below + clear_below + "f" + column(0) +
                            clear_below + "fg" + column(0) + clear_below},
        moves_echo_case{"EnterInAWindowAfterAFullRowThatFits",
                        {10, xterm, 3},
                        "abcdefghijklmno\r",
                        "abcde\n\rfghijklmno\n\r" + rows_up(1) + column(9) + "\n"}),
    cases::case_name());

// Lines taken earlier come back with Up, newest first, and Down past the newest brings back the
// line being typed; the history is the run's, kept from one answer to the next.
TEST(LineEditorHistory, UpAndDownStepThroughTheLinesEntered)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    for (const char* line : {"first", "second", "second", "   ", "third"}) {
        typing t("ID : ", 80, xterm);
        ASSERT_EQ(t.type(std::string(line) + "\r"), entered);
    }
    typing t("ID : ", 80, xterm);
    t.type("draft" + up);
    EXPECT_EQ(t.line(), "third");
    t.type(up);
    EXPECT_EQ(t.line(), "second") << "a line entered twice in a row is kept once; a blank one not";
    t.type(up + up + up);
    EXPECT_EQ(t.line(), "first") << "Up past the oldest stays there";
    t.type(down + down + down);
    EXPECT_EQ(t.line(), "draft");
    EXPECT_EQ(t.screen().text(), "ID : draft");
    t.type(up + "X" + down + down);
    EXPECT_EQ(t.line(), "draft") << "an edit of a recalled line is not kept";
}

TEST(LineEditorHistory, KeepsTheNewestLinesOfARingOf32)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    for (int i = 0; i < 40; ++i) {
        typing t("ID : ", 80, xterm);
        ASSERT_EQ(t.type("line" + std::to_string(i) + "\r"), entered);
    }
    typing t("ID : ", 80, dumb);
    t.type(repeat(up, 32));
    EXPECT_EQ(t.line(), "line8");
    t.type(repeat(up, 5));
    EXPECT_EQ(t.line(), "line8") << "the oldest kept is the 32nd newest";
    EXPECT_EQ(t.screen().text(), "ID : line8") << "recalled without moves: erased with backspaces";
}

// Every line taken is kept, one of a single character and one ended by the end key as well; a
// line taken again right after itself is kept once.
TEST(LineEditorHistory, KeepsShortLinesAndLinesEndedWithoutALineEnd)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    typing::forget_history();
    for (const char* line : {"x\r", "x\r", "ended\x04"}) {
        typing t("ID : ", 80, xterm);
        ASSERT_NE(t.type(line), typing_on);
    }
    typing t("ID : ", 80, xterm);
    t.type("draft" + up);
    EXPECT_EQ(t.line(), "ended");
    t.type(up);
    EXPECT_EQ(t.line(), "x");
    t.type(up + up + down);
    EXPECT_EQ(t.line(), "ended") << "x entered twice in a row is kept once";
}

// A line that begins with a blank is a line like any other: kept, and recalled with its blank.
TEST(LineEditorHistory, KeepsALineThatBeginsWithABlank)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    typing::forget_history();
    {
        typing t("ID : ", 80, xterm);
        ASSERT_EQ(t.type(" lead\r"), entered);
    }
    typing t("ID : ", 80, xterm);
    t.type(up);
    EXPECT_EQ(t.line(), " lead");
    EXPECT_EQ(t.screen().text(), "ID :  lead");
}

// Without cursor moves a line recalled over an answer that wrapped cannot be wiped with
// backspaces: it is shown on a line of its own.
TEST(LineEditorHistory, WithoutMovesARecallOverAWrapIsShownOnALineOfItsOwn)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    {
        typing t("ID : ", 80, xterm);
        ASSERT_EQ(t.type("recalled\r"), entered);
    }
    typing t("ID : ", 10, dumb);
    t.type("abcdefgh" + up);
    EXPECT_EQ(t.line(), "recalled");
    EXPECT_EQ(t.screen().text(), "ID : abcde\nfgh\nrecalled");
    EXPECT_EQ(t.screen().cursor_row(), 2);
    EXPECT_EQ(t.screen().cursor_column(), 8);
}

// An answer taller than the window, shown as a window of its rows that holds the cursor.
struct window_case {
    const char* name;
    const cursor_moves* moves;
    int rows;          // of the window; the terminal is 10 columns wide
    std::string keys;  // typed after "ID : "
    bool pasted;
    std::string window;  // the window's rows, joined by line ends
    int cursor_row;      // in the window
    int cursor_column;
    std::string above = "";  // the rows the screen shows before the prompt's
};

std::ostream& operator<<(std::ostream& out, const window_case& c)
{
    return out << c.name;
}

class LineEditorWindow : public testing::TestWithParam<window_case> {};

TEST_P(LineEditorWindow, ShowsRowsOfTheAnswerWithTheCursor)
{
    if (!utf8_locale_available()) {
        GTEST_SKIP() << no_utf8_locale;
    }
    const window_case& c = GetParam();
    typing t("ID : ", terminal_shape{10, c.moves, c.rows}, c.pasted, c.above);
    t.type(c.keys);
    const screen_model& screen = t.screen();
    EXPECT_EQ(screen.window_text(), c.window);
    EXPECT_EQ(screen.cursor_row() - screen.window_top(), c.cursor_row);
    EXPECT_EQ(screen.cursor_column(), c.cursor_column);
    EXPECT_EQ(screen.unknown(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Windows, LineEditorWindow,
    testing::Values(
        // The prompt has scrolled away: the answer's first row drawn again shows it again.
        window_case{"TheFirstRowDrawnBelowThePromptsRow", xterm, 1, "abcdefgh" + home, false,
                    "ID : abcde", 0, 5},
        // Pasted, the answer changes from its first row, above the row in view.
        window_case{"AChangeAboveTheRowsInView", xterm, 1, "abcdefgh", true, "fgh", 0, 3},
        // Where the terminal wraps at once, filling the window's last row would scroll the
        // window: a row is kept under the rows in view, blank, for the cursor.
        window_case{"WrappingAtOnceARowIsKeptForTheCursor", &early_wrap_moves, 2, "abcdefgh" + home,
                    false, "ID : abcde", 0, 5},
        window_case{"WrappingAtOnceTheRowsInViewFollowTheCursor", &early_wrap_moves, 3,
                    "abcdefghijklmno" + home + end, false, "fghijklmno", 1, 0},
        // Drawn from the window's last row, the rows in view and the row kept under them scroll
        // away all that stood before the answer.
        // Enter from the answer's first row: the line end goes after the last glyph, whose row
        // is brought into view.
        window_case{"EnterEndsOnTheAnswersLastRow", xterm, 2, "abcdefghijklmnopqrstu" + home + "\r",
                    false, "pqrstu", 1, 0},
        window_case{"WrappingAtOnceInAWindowOfOneRow", &early_wrap_moves, 1,
                    "abcdefghijklmno" + left, false, "fghijklmn", 0, 9},
        window_case{"WrappingAtOnceInAWindowOfOneRowTheLastCellIsLeftOut", &early_wrap_moves, 1,
                    "abcdefghijklm" + home + "xy", false, "ID : xyab", 0, 7},
        window_case{"WrappingAtOnceInAWindowOfOneRowAWideCharacterThatWouldFillTheLastCell",
                    &early_wrap_moves, 1, "abcdefghijklm" + kanji.substr(0, 3) + left, false,
                    "fghijklm", 0, 8},
        window_case{"WrappingAtOnceTheRowKeptScrollsIntoView", &early_wrap_moves, 3,
                    "abcdefghijklmnopqrstuvwxyz", true, "pqrstuvwxy\nz", 1, 1, "menu\r\nsub\r\n"}),
    [](const testing::TestParamInfo<window_case>& info) { return std::string(info.param.name); });

// A paste inside a line draws the rest of it once, not once for every key pasted.
TEST(LineEditorPaste, InsideALineDrawsTheRestOnce)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    typing t("ID : ", 80, xterm, true);
    t.type(std::string(300, 'k') + home);
    const std::size_t before = t.screen().bytes_fed();
    t.type(std::string(100, 'p'));
    const std::size_t drawn = t.screen().bytes_fed() - before;
    EXPECT_EQ(t.line(), std::string(100, 'p') + std::string(300, 'k'));
    t.expect_shows_the_answer("pasted");
    EXPECT_LT(drawn, 600U) << "the rest of the line drawn more than once";
    t.type("\r");
}

// A line taken in the middle of a paste is drawn whole first, though more keys wait.
TEST(LineEditorPaste, TheLineTakenIsDrawnWhole)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    for (const std::string& end_key : {std::string("\r"), std::string("\x04")}) {
        for (const std::string& typed : {std::string("X"), std::string()}) {
            typing t("ID : ", 80, xterm, true);
            const std::string keys = "abc" + left + typed + end_key + "next";
            EXPECT_NE(t.type(keys), typing_on);
            EXPECT_EQ(t.screen().text(), "ID : ab" + typed + "c") << testing::PrintToString(keys);
            // Entered, the cursor starts the next row; ended, it stands after the answer.
            const bool entered = end_key == "\r";
            EXPECT_EQ(t.screen().cursor_row(), entered ? 1 : 0) << testing::PrintToString(keys);
            EXPECT_EQ(t.screen().cursor_column(), entered ? 0 : static_cast<int>(8 + typed.size()))
                << testing::PrintToString(keys);
        }
    }
}

// The same where the answer fills its last row: the line end starts the row after it.
TEST(LineEditorPaste, TheLineTakenAfterAFullRowEndsOnTheNextRow)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    typing t("ID : ", 10, xterm, true);
    EXPECT_EQ(t.type("abcde" + left + "\rnext"), entered);
    EXPECT_EQ(t.screen().text(), "ID : abcde");
    EXPECT_EQ(t.screen().cursor_row(), 1);
    EXPECT_EQ(t.screen().cursor_column(), 0);
}

// Without a width rule, as where the console has none, every character takes one column.
TEST(LineEditorWithoutWidths, EveryCharacterTakesOneColumn)
{
    static line_editor e;
    std::string echo;
    start_line(e, {usual_keys, {to_string, &echo}, nullptr, {nullptr, {}}, 80, 0, 5, nullptr, 0});
    for (const std::string& k : {std::string("a"), std::string("\xcc\x81"), std::string("b"),
                                 std::string("\xe6\xbc\xa2"), std::string("\x7f")}) {
        key pressed{key_kind::character, key_name::none, k.size(), {}, 0};
        k.copy(pressed.bytes, k.size());
        feed_key(e, pressed);
        draw_line(e);
    }
    EXPECT_EQ(std::string(e.text, e.length), "a\xcc\x81"
                                             "b");
    EXPECT_EQ(echo, "a\xcc\x81"
                    "b\xe6\xbc\xa2\b \b");
}

// Editing keys the terminal has switched off are typed as any other key: a NUL among them, the
// byte such a key stands for on many systems.
TEST(LineEditorKeys, SwitchedOffEditingKeysAreTyped)
{
    static line_editor e;
    std::string echo;
    const editing_keys off{no_editing_key, no_editing_key, no_editing_key, no_editing_key};
    start_line(e, {off, {to_string, &echo}, nullptr, locale_widths, 80, 0, 5, nullptr, 0});
    for (const char b : std::string("a\0", 2)) {
        EXPECT_EQ(feed_key(e, byte_key(static_cast<unsigned char>(b))), line_state::typing);
        draw_line(e);
    }
    EXPECT_EQ(std::string(e.text, e.length), std::string("a\0", 2));
    EXPECT_EQ(echo, "a^@");
}

// A new width: the answer drawn again at it, where the terminal keeps what it shows as it was.
struct resize_case {
    const char* name;
    const cursor_moves* moves;
    int columns;
    std::string keys;  // typed after "ID : "
    int new_columns;
    std::string then;    // typed after the change
    std::string screen;  // the screen's rows, joined by line ends
    int cursor_row;
    int cursor_column;
};

class LineEditorResize : public testing::TestWithParam<resize_case> {};

TEST_P(LineEditorResize, DrawsTheAnswerAtTheNewWidth)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    const resize_case& c = GetParam();
    typing t("ID : ", c.columns, c.moves);
    t.type(c.keys);
    t.resize(c.new_columns);
    t.type(c.then);
    EXPECT_EQ(t.screen().text(), c.screen);
    EXPECT_EQ(t.screen().cursor_row(), c.cursor_row);
    EXPECT_EQ(t.screen().cursor_column(), c.cursor_column);
    t.expect_shows_the_answer(c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, LineEditorResize,
    testing::Values(
        resize_case{"WiderTakesFewerRows", xterm, 10, "abcdefgh", 20, "", "ID : abcdefgh", 0, 13},
        resize_case{"NarrowerTakesMoreRows", xterm, 20, "abcdefgh", 10, "", "ID : abcde\nfgh", 1,
                    3},
        resize_case{"TheCursorStaysInTheAnswer", xterm, 10, "abcdefgh" + home + right, 20, "",
                    "ID : abcdefgh", 0, 6},
        resize_case{"TheKeysAfterTheChangeGoOnAtTheNewWidth", xterm, 10, "abcdefgh", 20, home + "Z",
                    "ID : Zabcdefgh", 0, 6},
        resize_case{"TheSameWidthChangesNothing", xterm, 10, "abcdefgh", 10, "Z",
                    "ID : abcde\nfghZ", 1, 4},
        resize_case{"TheSameWidthAfterAFullRowChangesNothing", xterm, 5, "", 5, "", "ID :", 1, 0},
        resize_case{"NoWidthIsNoChange", xterm, 10, "abcdefgh", 0, "Z" + home + "Y",
                    "ID : Yabcd\nefghZ", 0, 6},
        resize_case{"WithoutMovesTheNewWidthCountsForErasures", dumb, 10, "abc", 20,
                    "defghij" + std::string(6, '\x7f'), "ID : abcd", 0, 9}),
    cases::case_name());

// The answer is drawn again from its own first row, below a prompt that takes more than one.
TEST(LineEditorResize, TheRowsAboveTheAnswerStay)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    typing t("Enter the ID : ", 10, xterm);
    t.type("abcdefgh");
    t.resize(12);
    EXPECT_EQ(t.screen().text(), "Enter the\nID : abcdefg\nh");
    EXPECT_EQ(t.screen().cursor_row(), 2);
    EXPECT_EQ(t.screen().cursor_column(), 1);
}

// An answer seen through a window of its rows is drawn again from the row where its first row in
// view was, which now begins the answer's rows: the keys after go on from there.
TEST(LineEditorResize, AnAnswerTallerThanTheWindowIsDrawnAgainFromItsFirstRowInView)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    typing t("ID : ", terminal_shape{10, xterm, 2});
    t.type("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOP");
    t.resize(20);
    t.type("Z" + home);
    EXPECT_EQ(t.screen().window_text(), "abcdefghijklmnopqrst\nuvwxyz0123456789ABCD");
    EXPECT_EQ(t.screen().cursor_row() - t.screen().window_top(), 0);
    EXPECT_EQ(t.screen().cursor_column(), 0);
}

// A window made lower at the same width, or at a new one: the rows in view are those of the new
// height, the cursor's last among them, drawn where the cursor's row is.
TEST(LineEditorResize, AWindowMadeLowerShowsTheRowsOfTheNewHeight)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    for (const int columns : {10, 20}) {
        typing t("ID : ", terminal_shape{10, xterm, 3});
        t.type("abcdefghijklmnopqrstu");
        const std::size_t before = t.echo().size();
        t.resize_window(columns, columns == 10 ? 2 : 1);
        t.type("v");
        EXPECT_EQ(rows_shown_below_cursor(typing::edited()), 0) << columns;
        // At the same width the rows in view are drawn again from the row above the cursor's; at
        // the new one the answer is drawn again from where it began, its last row in view.
        EXPECT_EQ(t.echo().substr(before),
                  columns == 10 ? rows_up(1) + column(0) + clear_below + "fghijklmnopqrstuv"
                                : rows_up(2) + column(5) + clear_below + column(0) + clear_below +
                                      "pqrstu" + column(0) + clear_below + "pqrstuv")
            << columns;
        EXPECT_EQ(t.type("\r"), entered);
    }
    // The next answer begins on the row after, as the first one did.
    typing next("ID : ", terminal_shape{10, xterm, 2});
    next.type("x");
    EXPECT_EQ(next.echo(), "x");
}

// Drawn again after the screen is shown anew, the answer begins where it is told to, and the
// cursor moves are counted from there.
TEST(LineEditorRedraw, TheAnswerBeginsAtTheColumnGiven)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    typing t("ID : ", 20, xterm);
    t.type("abc");
    t.redraw("Your ID : ");
    t.type(home);
    EXPECT_EQ(t.screen().text(), "ID : abc\nYour ID : abc");
    EXPECT_EQ(t.screen().cursor_row(), 1);
    EXPECT_EQ(t.screen().cursor_column(), 10);
}

// An answer taller than the window: the window shows rows of it that follow each other, the
// cursor's among them, wherever the cursor goes.
TEST(LineEditorWindow, AnAnswerTallerThanTheWindowIsSeenThroughIt)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    typing t("ID : ", terminal_shape{20, xterm, 10});
    const std::string answer = "A1 Sedan 900 Red 96" + std::string(250, ' ');
    t.type(answer + "B");
    t.expect_shows_the_answer("typed");
    t.type(home);
    t.expect_shows_the_answer("Home");
    EXPECT_EQ(t.screen().row(t.screen().window_top()), "ID : A1 Sedan 900 Re")
        << "the answer's first row in view, the prompt written again before it";
    t.type("Z");
    t.expect_shows_the_answer("Z typed at the start");
    t.type(end);
    t.expect_shows_the_answer("End");
    t.type("\x7f");
    t.expect_shows_the_answer("erased");
    EXPECT_EQ(t.line(), "Z" + answer);
    t.type("\r");
    EXPECT_EQ(t.screen().cursor_column(), 0);
}

TEST(LineEditorWindow, APasteOfTheWholeLineIsSeenToItsEnd)
{
    typing t("ID : ", terminal_shape{80, xterm, 24}, true);
    t.type(std::string(10000, '7'));
    EXPECT_EQ(t.line(), std::string(4095, '7'));
    t.expect_shows_the_answer("pasted");
    t.type(home);
    t.expect_shows_the_answer("Home");
    EXPECT_EQ(t.screen().cursor_row() - t.screen().window_top(), 0) << "the start in view";
    t.type(end);
    t.expect_shows_the_answer("End");
}

// A new answer is drawn as if it were the first: nothing of how the answer before it was drawn
// (taller than its window, seen from its start or its end, in a window of no known height) is
// left to change its echo.
TEST(LineEditorWindow, TheEchoOfAnAnswerDoesNotDependOnTheAnswerBefore)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    const terminal_shape window{10, xterm, 2};
    const std::string keys = "abcdefghijklmnopqrstu" + home + end + "\x7f";
    const auto echo_after = [&](const terminal_shape& shape, const std::string& before,
                                bool pasted) {
        {
            typing earlier("ID : ", shape);
            EXPECT_NE(earlier.type(before), typing_on);
        }
        typing t("ID : ", window, pasted);
        t.type(pasted ? keys.substr(0, keys.find(end)) : keys);
        t.expect_shows_the_answer("after " + testing::PrintToString(before));
        return t.echo();
    };
    const std::string alone = echo_after(window, "x\r", false);
    const std::string pasted_alone = echo_after(window, "x\r", true);
    // Pasted, drawn from its first row, after the prompt that stands there (and drawn once more by
    // the test after the paste).
    const std::string drawn_from_the_prompt =
        clear_below + "abcdefghijklmno" + rows_up(1) + column(5);
    EXPECT_EQ(echo_after(window, std::string(30, 'y') + "\x04", true),
              drawn_from_the_prompt + drawn_from_the_prompt);
    const struct {
        terminal_shape shape;
        std::string keys;
    } earlier_answers[] = {
        {{10, xterm}, std::string(60, 'y') + "\r"},
        {{10, xterm, 2}, std::string(30, 'y') + home + "\x04"},
        {{10, xterm, 2}, std::string(30, 'y') + "\x04"},
        {{10, xterm, 1}, std::string(30, 'y') + home + "\r"},
        {{10, &early_wrap_moves, 3}, std::string(40, 'y') + "\x04"},
        {{5, xterm, 1}, std::string(12, 'y') + "\x04"},
    };
    for (const auto& earlier : earlier_answers) {
        for (const bool pasted : {false, true}) {
            EXPECT_EQ(echo_after(earlier.shape, earlier.keys, pasted),
                      pasted ? pasted_alone : alone)
                << testing::PrintToString(earlier.keys) << " in " << earlier.shape.columns << " by "
                << earlier.shape.rows << (pasted ? ", pasted" : "");
        }
    }
}

// The rows of the answer the screen shows below the cursor, which a stop goes down over: none at
// the end, the rows after the cursor's where it is inside, and in a window only those in view.
TEST(LineEditorWindow, RowsShownBelowTheCursor)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    const struct {
        terminal_shape shape;
        std::string keys;
        int rows;
    } cases[] = {
        {{80, xterm}, "ab", 0},
        {{10, xterm}, "abcdefgh", 0},
        {{10, xterm}, "abcdefgh" + home, 1},
        {{10, xterm}, "abcdefghijklmnopqrstu" + home, 2},
        {{10, xterm, 2}, "abcdefghijklmnopqrstu" + home, 1},
        {{10, xterm, 2}, "abcdefghijklmnopqrstu", 0},
        {{10, dumb}, "abcdefgh", 0},
    };
    for (const auto& c : cases) {
        typing t("ID : ", c.shape);
        t.type(c.keys);
        EXPECT_EQ(rows_shown_below_cursor(typing::edited()), c.rows)
            << testing::PrintToString(c.keys) << " in " << c.shape.columns << " by "
            << c.shape.rows;
    }
}

// Shown anew after another prompt, an answer taller than the window shows that prompt again
// before its first row.
TEST(LineEditorWindow, ThePromptWrittenAgainIsTheOneShownLast)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    typing t("ID : ", terminal_shape{20, xterm, 0});
    t.type(std::string(50, 'x'));
    t.redraw_in_window("Your new ID here : ", 2);
    t.type(home);
    EXPECT_EQ(t.screen().window_text(), "Your new ID here : x\nxxxxxxxxxxxxxxxxxxxx");
}

// A window that grows smaller than the answer: the rows in view follow the cursor from then on.
TEST(LineEditorWindow, AWindowMadeSmallerHoldsTheCursor)
{
    typing t("ID : ", terminal_shape{10, xterm, 0});
    t.type(std::string(60, 'x') + home);
    t.redraw_in_window("ID : ", 3);
    t.expect_shows_the_answer("redrawn in a window of 3 rows");
    t.type(end + "y");
    t.expect_shows_the_answer("End");
}

// Glyphs terminals draw each their own way: as the terminal was seen to draw them, or by their
// code; erased and stepped over as they are drawn.
struct measured_case {
    const char* name;
    width_rule widths;
    screen_model::glyph_drawing drawing;
    std::string keys;  // after "ID : "
    std::string line;
    std::string screen;
};

class LineEditorMeasured : public testing::TestWithParam<measured_case> {};

TEST_P(LineEditorMeasured, ShowsTheGlyphsAsTheTerminalDrawsThem)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    const measured_case& c = GetParam();
    typing t("ID : ", terminal_shape{20, xterm, 0, c.widths, c.drawing});
    t.type(c.keys);
    EXPECT_EQ(t.line(), c.line);
    EXPECT_EQ(t.screen().text(), c.screen);
    t.expect_shows_the_answer(c.name);
}

const width_rule drawn_apart{width, {1, 1, 4, 2, 2, 1, 2}};
const width_rule drawn_together{width, {1, 2, 2, 0, 2, 2, 4}};
const width_rule not_seen{width, {}};
const auto apart = screen_model::glyph_drawing::apart;
const auto together = screen_model::glyph_drawing::together;
const std::string thumb_with_tone = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";
const std::string flag = "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7";
const std::string heart_emoji = "\xe2\x9d\xa4\xef\xb8\x8f";

INSTANTIATE_TEST_SUITE_P(
    Glyphs, LineEditorMeasured,
    testing::Values(measured_case{"ASkinToneDrawnTogether", drawn_together, together,
                                  "A" + thumb_with_tone + "B" + left + "C",
                                  "A" + thumb_with_tone + "CB", "ID : A" + thumb_with_tone + "CB"},
                    measured_case{"ASkinToneDrawnApart", drawn_apart, apart,
                                  "A" + thumb_with_tone + "B" + left + "C",
                                  "A" + thumb_with_tone + "CB", "ID : A" + thumb_with_tone + "CB"},
                    measured_case{"ASkinToneNotSeen", not_seen, together,
                                  "A" + thumb_with_tone + "B" + left + "C",
                                  "A" + thumb_with_tone + "CB",
                                  "ID : A\xf0\x9f\x91\x8d<U+1F3FD>CB"},
                    measured_case{"AFlagErasedWholeWhereDrawnAsOne", drawn_together, together,
                                  "A" + flag + "\x7f" + "B", "AB", "ID : AB"},
                    measured_case{"AFlagErasedByTheLetterWhereDrawnApart", drawn_apart, apart,
                                  "A" + flag + "\x7f" + "B", "A\xf0\x9f\x87\xab" + std::string("B"),
                                  "ID : A\xf0\x9f\x87\xab" + std::string("B")},
                    measured_case{"AFlagAfterHomeAndEnd", drawn_together, together,
                                  "A" + flag + home + end + "B", "A" + flag + "B",
                                  "ID : A" + flag + "B"},
                    measured_case{"AnEmojiSelectorDrawnTogether", drawn_together, together,
                                  heart_emoji + "x" + left + left + "y", "y" + heart_emoji + "x",
                                  "ID : y" + heart_emoji + "x"},
                    measured_case{"ASoftHyphenShownByItsCode", drawn_together, together,
                                  "a\xc2\xad"
                                  "b" +
                                      home + end + "c",
                                  "a\xc2\xad"
                                  "bc",
                                  "ID : a<U+00AD>bc"},
                    measured_case{"ABidirectionalControlShownByItsCode", drawn_apart, apart,
                                  "ab\xe2\x80\xae"
                                  "cdef",
                                  "ab\xe2\x80\xae"
                                  "cdef",
                                  "ID : ab<U+202E>cdef"}),
    cases::case_name());

// The widths of the test's own, for the characters its keys type, as a terminal draws them.
int table_width(char32_t c)
{
    switch (c) {
    case 0x6f22:   // 漢
    case 0x1f697:  // 🚗
        return 2;
    case 0x301:  // a combining acute accent
        return 0;
    default:
        return 1;
    }
}

// How the test's own rule shows a text made of its keys: each character as itself, but a tab as
// a space, a C0 control by a caret, the C1 control by its code, a stray byte as ?, and the accent
// joined to a character shown as itself before it, or by its code.
std::string shown_by_table(const std::string& text)
{
    static const std::pair<std::string, std::string> forms[] = {
        {"\xe6\xbc\xa2", "\xe6\xbc\xa2"},
        {"\xf0\x9f\x9a\x97", "\xf0\x9f\x9a\x97"},
        {"\xc2\x9b", "<U+009B>"},
        {"\x9b", "?"},
        {"\t", " "},
        {"\x10", "^P"},
    };
    std::string shown;
    bool joins = false;  // the last character was shown as itself: an accent joins it
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "\xcc\x81") == 0) {
            shown += joins ? "\xcc\x81" : "<U+0301>";
            i += 2;
            continue;
        }
        std::string form = text.substr(i, 1);
        std::size_t length = 1;
        for (const auto& [bytes, as] : forms) {
            if (text.compare(i, bytes.size(), bytes) == 0) {
                form = as;
                length = bytes.size();
                break;
            }
        }
        joins = form == text.substr(i, length);
        shown += form;
        i += length;
    }
    return shown;
}

// Whatever keys come, the screen shows exactly the answer the program would take, with the
// cursor where the next glyph goes; in a paste, once its keys are taken; in a window smaller
// than the answer, rows of it that follow each other. What it shows is judged by the test's own
// rule of widths and stand-ins.
struct random_case {
    const char* name;
    int columns;
    const cursor_moves* moves;
    bool pasted;   // several keys come at once, the screen checked once they are all taken
    int rows = 0;  // of the window; 0: it grows without end
};

class LineEditorAnyKeys : public testing::TestWithParam<random_case> {};

TEST_P(LineEditorAnyKeys, TheScreenAlwaysShowsTheAnswer)
{
    SKIP_WITHOUT_UTF8_LOCALE();  // the screen model draws by the locale's widths
    const random_case& c = GetParam();
    const std::vector<std::string> keys = {"a",    "b",        " ",        kanji.substr(0, 3),
                                           acute,  "\xc2\x9b", "\x9b",     "\x01",
                                           "\t",   "\x10",     "\x7f",     "\x17",
                                           "\x15", "\x0b",     left,       right,
                                           home,   end,        delete_key, up,
                                           down,   "\x02",     "\x06",     "\xf0\x9f\x9a\x97",
                                           "e"};
    std::mt19937 random(static_cast<unsigned>(c.columns) * 7919U + static_cast<unsigned>(c.rows));
    const terminal_shape shape{c.columns, c.moves, c.rows, width_rule{table_width, {}}};
    for (int round = 0; round < 200; ++round) {
        typing t("Price : ", shape, c.pasted);
        std::string typed;
        for (int n = 0; n < 60; ++n) {
            std::string k = keys[random() % keys.size()];
            for (int more = c.pasted ? static_cast<int>(random() % 6) : 0; more > 0; --more) {
                k += keys[random() % keys.size()];
            }
            typed += testing::PrintToString(k) + " ";
            t.type(k);
            t.expect_shows_the_answer("round " + std::to_string(round) + " after " + typed,
                                      shown_by_table);
            if (testing::Test::HasFailure()) {
                return;
            }
        }
        t.type("\r");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, LineEditorAnyKeys,
    testing::Values(random_case{"Wide", 80, xterm, false}, random_case{"Narrow", 11, xterm, false},
                    random_case{"VeryNarrow", 4, xterm, false},
                    random_case{"NarrowWrappingAtOnce", 11, &early_wrap_moves, false},
                    random_case{"WithoutMoves", 1000, dumb, false},
                    random_case{"PastedNarrow", 11, xterm, true},
                    random_case{"PastedWrappingAtOnce", 7, &early_wrap_moves, true},
                    random_case{"InAWindowOfThreeRows", 11, xterm, false, 3},
                    random_case{"InAWindowOfOneRow", 9, xterm, false, 1},
                    random_case{"PastedInAWindowOfTwoRows", 7, &early_wrap_moves, true, 2}),
    cases::case_name());

// The same with the glyphs terminals draw each their own way, as the two kinds of terminal draw
// them, judged by the editor's own showing of them.
struct measured_random_case {
    const char* name;
    width_rule widths;
    screen_model::glyph_drawing drawing;
    int columns;
    int rows;
};

class LineEditorAnyGlyphs : public testing::TestWithParam<measured_random_case> {};

TEST_P(LineEditorAnyGlyphs, TheScreenAlwaysShowsTheAnswer)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    const measured_random_case& c = GetParam();
    const std::vector<std::string> keys = {"a",
                                           "\xe2\x9d\xa4",
                                           "\xef\xb8\x8f",
                                           "\xf0\x9f\x91\x8d",
                                           "\xf0\x9f\x8f\xbd",
                                           "\xf0\x9f\x87\xab",
                                           "\xf0\x9f\x87\xb7",
                                           "\xe1\x84\x80",
                                           "\xe1\x85\xa1",
                                           "\xc2\xa1",
                                           "\x7f",
                                           left,
                                           right,
                                           home,
                                           end,
                                           delete_key};
    std::mt19937 random(static_cast<unsigned>(c.columns) * 104729U);
    const terminal_shape shape{c.columns, xterm, c.rows, c.widths, c.drawing};
    for (int round = 0; round < 100; ++round) {
        typing t("ID : ", shape);
        std::string typed;
        for (int n = 0; n < 40; ++n) {
            const std::string& k = keys[random() % keys.size()];
            typed += testing::PrintToString(k) + " ";
            t.type(k);
            t.expect_shows_the_answer("round " + std::to_string(round) + " after " + typed);
            if (testing::Test::HasFailure()) {
                return;
            }
        }
        t.type("\r");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, LineEditorAnyGlyphs,
    testing::Values(measured_random_case{"DrawnTogether", drawn_together, together, 13, 0},
                    measured_random_case{"DrawnApart", drawn_apart, apart, 13, 0},
                    measured_random_case{"NotSeen", not_seen, apart, 17, 0},
                    measured_random_case{"DrawnTogetherInAWindow", drawn_together, together, 9, 3}),
    cases::case_name());

}  // namespace
