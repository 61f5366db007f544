// A small terminal, enough to show what an echo puts on a screen: characters by their width
// (wide ones wrap whole, marks join the cell before), automatic margins with the cursor waiting
// at the end of a full row (xterm's way) or wrapping at once, a window of a given height that
// scrolls, BS, CR, LF as CR LF (output processing), ESC [ n A, ESC [ n C, ESC [ n G, ESC [ J,
// ESC [ K, ESC [ H ESC [ 2 J, the cursor placed at a row and a column of the window
// (ESC [ row ; column H), and the cursor position report (ESC [ 6 n), answered by
// cursor_report(); modes (ESC [ ? ...) and colours (ESC [ ... m) are passed over.
#pragma once

#include <string>
#include <vector>

// The columns wcwidth gives a character under C.UTF-8 (-1 for a control), the locale taken only
// around the call: a terminal that shows UTF-8. Where there is no such locale, 1, as the program
// takes every character then.
int utf8_width(char32_t code);

class screen_model {
public:
    // How the terminal draws the glyphs terminals disagree on, as two real ones do.
    enum class glyph_drawing {
        // Every character at the width wcwidth gives it under C.UTF-8, a zero-width one joining
        // the cell before (xterm, tmux, mlterm).
        apart,
        // An emoji selector widens the character before it to two columns (moved whole to the
        // next row from a row's last column), a skin tone joins the emoji before it (or draws
        // nothing alone), a regional indicator takes two columns and the one after it joins it,
        // jamo vowels and finals take a column each (kitty).
        together,
    };

    // rows: the window's height, 0 for a window that grows without end.
    explicit screen_model(int columns, bool wraps_late = true, int rows = 0,
                          glyph_drawing drawing = glyph_drawing::apart);

    void feed(const std::string& bytes);
    // The terminal's width changed. What it shows stays where it is, cut at the new width, as
    // on a terminal that does not wrap its rows again.
    void resize(int columns);
    std::size_t bytes_fed() const { return fed_; }
    // The text of a row, without the blanks after its last character; rows above the window,
    // scrolled off it, count too.
    std::string row(int r) const;
    // Every row from the first to the last that holds anything, joined by line ends, those
    // scrolled off the window included.
    std::string text() const;
    // The same of the window's rows only.
    std::string window_text() const;
    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }
    int window_top() const { return top_; }  // the row at the top of the window
    // Rows written so far, scrolled off the window or not, those left empty below included.
    int rows_held() const { return static_cast<int>(rows_.size()); }
    // The row is full and the cursor waits on its last column for the next character.
    bool waiting() const { return waiting_; }
    // What the terminal answers a request for the cursor's place: ESC [ row ; column R.
    std::string cursor_report() const;
    // The answers to the requests for the cursor's place fed since the last call, in order.
    std::string take_reports();
    // Bytes the model did not know, and what terminals do differently (a clear, a backspace or a
    // mark while the cursor waits to wrap), so that a test can tell the echo relies on nothing
    // of that.
    const std::string& unknown() const { return unknown_; }

private:
    struct cell {
        std::string text;  // a character and its marks; empty where nothing was written
        bool wide_tail;    // the second half of a wide character
    };
    void put(const std::string& character, char32_t code);
    void put_cell(const std::string& character, int width);
    void join(const std::string& character);
    void widen_last();
    void move_on(int width);
    int width_of(char32_t code) const;
    void wrap();
    void down();
    void sequence(char final, const std::string& parameters);
    void place(int row, int column);
    std::vector<cell>& line(int r);
    int last_row() const;

    int columns_;
    bool wraps_late_;
    int rows_in_window_;
    glyph_drawing drawing_;
    std::vector<std::vector<cell>> rows_;
    int top_ = 0;
    int row_ = 0;
    int column_ = 0;
    bool waiting_ = false;    // the row is full: the next character goes to the next
    bool just_put_ = false;   // the last thing written was a character, which a mark may join
    char32_t last_code_ = 0;  // the last character written, and the width it took
    int last_width_ = 0;
    int last_row_ = 0;  // where it stands
    int last_column_ = 0;
    std::string pending_;  // bytes of a sequence or character not yet whole
    std::string unknown_;
    std::size_t fed_ = 0;
    std::string reports_;
};
