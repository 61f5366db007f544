// A small terminal, enough to show what an echo puts on a screen: characters by their width
// (wide ones wrap whole, marks join the cell before), automatic margins with the cursor waiting
// at the end of a full row (xterm's way) or wrapping at once, BS, CR, LF as CR LF (output
// processing), and ESC [ n A, ESC [ n C, ESC [ n G, ESC [ J, ESC [ K, ESC [ H ESC [ 2 J, and the
// cursor placed at a row and a column (ESC [ row ; column H, rows counted from the first);
// modes (ESC [ ? ...) and colours (ESC [ ... m) are passed over.
#pragma once

#include <string>
#include <vector>

class screen_model {
public:
    explicit screen_model(int columns, bool wraps_late = true);

    void feed(const std::string& bytes);
    // The terminal's width changed. What it shows stays where it is, cut at the new width, as
    // on a terminal that does not wrap its rows again.
    void resize(int columns);
    std::size_t bytes_fed() const { return fed_; }
    // The text of a row, without the blanks after its last character.
    std::string row(int r) const;
    // Every row from the first to the last that holds anything, joined by line ends.
    std::string text() const;
    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }
    // The row is full and the cursor waits on its last column for the next character.
    bool waiting() const { return waiting_; }
    // Bytes the model did not know, and what terminals do differently (a clear or a mark while the
    // cursor waits to wrap), so that a test can tell the echo relies on nothing of that.
    const std::string& unknown() const { return unknown_; }

private:
    struct cell {
        std::string text;  // a character and its marks; empty where nothing was written
        bool wide_tail;    // the second half of a wide character
    };
    void put(const std::string& character, int width);
    void wrap();
    void sequence(char final, int count);
    void place(int row, int column);
    std::vector<cell>& line(int r);

    int columns_;
    bool wraps_late_;
    std::vector<std::vector<cell>> rows_;
    int row_ = 0;
    int column_ = 0;
    bool waiting_ = false;   // the row is full: the next character goes to the next
    bool just_put_ = false;  // the last thing written was a character, which a mark may join
    std::string pending_;    // bytes of a sequence or character not yet whole
    std::string unknown_;
    std::size_t fed_ = 0;
};
