#include "screen_model.h"

#include <cstdlib>
#include <cwchar>

#include <locale.h>

#include "text/utf8.h"

namespace {

bool is_regional_indicator(char32_t c)
{
    return c >= 0x1f1e6 && c <= 0x1f1ff;
}

bool is_skin_tone(char32_t c)
{
    return c >= 0x1f3fb && c <= 0x1f3ff;
}

bool is_jamo_vowel_or_final(char32_t c)
{
    return (c >= 0x1160 && c <= 0x11ff) || (c >= 0xd7b0 && c <= 0xd7fb);
}

}  // namespace

int utf8_width(char32_t code)
{
    static const locale_t utf8 =
        newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 == static_cast<locale_t>(nullptr)) {
        return 1;
    }
    const locale_t before = uselocale(utf8);
    const int width = wcwidth(static_cast<wchar_t>(code));
    uselocale(before);
    return width;
}

screen_model::screen_model(int columns, bool wraps_late, int rows, glyph_drawing drawing)
    : columns_(columns), wraps_late_(wraps_late), rows_in_window_(rows), drawing_(drawing)
{
    line(0);
}

std::vector<screen_model::cell>& screen_model::line(int r)
{
    while (static_cast<int>(rows_.size()) <= r) {
        rows_.emplace_back(static_cast<std::size_t>(columns_));
    }
    return rows_[static_cast<std::size_t>(r)];
}

// The cursor a row down; past the window's last row, the window scrolls.
void screen_model::down()
{
    ++row_;
    line(row_);
    if (rows_in_window_ > 0 && row_ >= top_ + rows_in_window_) {
        top_ = row_ - rows_in_window_ + 1;
    }
}

void screen_model::wrap()
{
    waiting_ = false;
    column_ = 0;
    down();
}

int screen_model::width_of(char32_t code) const
{
    const int width = utf8_width(code);
    return width < 0 ? 1 : width;
}

// A mark joins the character just written, where the cursor has wrapped past it too; else the
// cell before the cursor, or the last one of a full row.
void screen_model::join(const std::string& character)
{
    if (waiting_ && !just_put_) {
        unknown_ += "a mark while waiting to wrap ";  // tmux puts it on the next row
    }
    if (just_put_) {
        line(last_row_)[static_cast<std::size_t>(last_column_)].text += character;
        return;
    }
    int at = waiting_ ? column_ : column_ - 1;
    std::vector<cell>& cells = line(row_);
    while (at > 0 && cells[static_cast<std::size_t>(at)].wide_tail) {
        --at;
    }
    if (at >= 0) {
        cells[static_cast<std::size_t>(at)].text += character;
    }
}

// The last character written made two columns wide; where it stood on a row's last column, it
// moves whole to the next row, as kitty moves it.
void screen_model::widen_last()
{
    if (last_width_ != 1) {
        return;
    }
    if (last_column_ == columns_ - 1) {
        if (columns_ < 2) {
            return;  // no row has room for it
        }
        const std::string character = line(last_row_)[static_cast<std::size_t>(last_column_)].text;
        line(last_row_)[static_cast<std::size_t>(last_column_)] = {"", false};
        if (waiting_) {
            wrap();
        }
        put_cell(character, 2);
        return;
    }
    if (waiting_ || column_ != last_column_ + 1) {
        return;
    }
    line(row_)[static_cast<std::size_t>(column_)] = {"", true};
    last_width_ = 2;
    move_on(1);
}

// The cursor on over the columns written; past the row's last, waiting to wrap or wrapped.
void screen_model::move_on(int width)
{
    column_ += width;
    if (column_ == columns_) {
        column_ = columns_ - 1;
        if (wraps_late_) {
            waiting_ = true;
        } else {
            wrap();
        }
    }
}

void screen_model::put(const std::string& character, char32_t code)
{
    int width = width_of(code);
    if (drawing_ == glyph_drawing::together && just_put_) {
        if (code == 0xfe0f && last_width_ == 1) {
            join(character);
            widen_last();
            return;
        }
        if ((is_skin_tone(code) && last_width_ == 2) ||
            (is_regional_indicator(code) && is_regional_indicator(last_code_))) {
            join(character);
            last_code_ = 0;  // a third regional indicator begins a flag of its own
            return;
        }
    }
    if (drawing_ == glyph_drawing::together) {
        if (is_regional_indicator(code)) {
            width = 2;
        } else if (is_skin_tone(code)) {
            width = 0;
        } else if (is_jamo_vowel_or_final(code)) {
            width = 1;
        }
    }
    if (width == 0) {
        join(character);
        return;
    }
    put_cell(character, width);
    last_code_ = code;
}

void screen_model::put_cell(const std::string& character, int given_width)
{
    // A character wider than a whole row takes the row (a wide one on a screen of one column).
    const int width = given_width < columns_ ? given_width : columns_;
    if (waiting_ || column_ + width > columns_) {
        wrap();
    }
    std::vector<cell>& cells = line(row_);
    // Writing over either half of a wide character wipes all of it.
    for (int c = column_; c < column_ + width; ++c) {
        if (cells[static_cast<std::size_t>(c)].wide_tail && c > 0) {
            cells[static_cast<std::size_t>(c - 1)] = {" ", false};
        }
    }
    if (column_ + width < columns_ && cells[static_cast<std::size_t>(column_ + width)].wide_tail) {
        cells[static_cast<std::size_t>(column_ + width)] = {" ", false};
    }
    cells[static_cast<std::size_t>(column_)] = {character, false};
    just_put_ = true;
    last_width_ = width;
    last_row_ = row_;
    last_column_ = column_;
    for (int i = 1; i < width; ++i) {
        cells[static_cast<std::size_t>(column_ + i)] = {"", true};
    }
    move_on(width);
}

// Rows and columns counted from 1, rows from the window's top.
void screen_model::place(int row, int column)
{
    waiting_ = false;
    row_ = top_ + (row > 1 ? row - 1 : 0);
    column_ = column < 1 ? 0 : column - 1 < columns_ ? column - 1 : columns_ - 1;
    line(row_);
}

void screen_model::sequence(char final, const std::string& parameters)
{
    if ((!parameters.empty() && parameters[0] == '?') || final == 'm') {
        return;  // modes (the cursor shown or hidden) and colours: nothing moves
    }
    if (const std::size_t semicolon = parameters.find(';');
        final == 'H' && semicolon != std::string::npos) {
        place(std::atoi(parameters.c_str()), std::atoi(parameters.c_str() + semicolon + 1));
        return;
    }
    const int number = parameters.empty() ? 1 : std::atoi(parameters.c_str());
    const int count = number == 0 && final != 'J' && final != 'K' ? 1 : number;
    // Terminals disagree on where a cursor waiting to wrap stands: on the last column (xterm) or
    // past it (tmux). Clearing from there is told apart as something no echo may rely on.
    if (waiting_ && (final == 'J' || final == 'K')) {
        unknown_ += std::string("ESC[") + final + " while waiting to wrap ";
    }
    if (final == 'n' && parameters == "6") {
        reports_ += cursor_report();
        return;
    }
    waiting_ = false;
    std::vector<cell>& cells = line(row_);
    switch (final) {
    case 'A':
        row_ = row_ - count < top_ ? top_ : row_ - count;
        break;
    case 'C':
        column_ = column_ + count >= columns_ ? columns_ - 1 : column_ + count;
        break;
    case 'G':
        column_ = count - 1 < columns_ ? count - 1 : columns_ - 1;
        break;
    case 'J':
        if (parameters == "2") {
            rows_.resize(static_cast<std::size_t>(top_));  // the whole window
            line(row_);
            break;
        }
        for (int c = column_; c < columns_; ++c) {
            cells[static_cast<std::size_t>(c)] = {" ", false};
        }
        rows_.resize(static_cast<std::size_t>(row_ + 1));
        break;
    case 'K':
        for (int c = column_; c < columns_; ++c) {
            cells[static_cast<std::size_t>(c)] = {" ", false};
        }
        break;
    case 'H':
        row_ = top_;
        column_ = 0;
        break;
    default:
        unknown_ += "ESC[" + parameters + final;
    }
}

void screen_model::feed(const std::string& bytes)
{
    fed_ += bytes.size();
    for (const char byte : bytes) {
        if (pending_.empty() && static_cast<unsigned char>(byte) < 0x80) {
            just_put_ = false;  // anything but a mark after its character ends the character
        }
        pending_ += byte;
        const auto lead = static_cast<unsigned char>(pending_[0]);
        if (lead == 0x1b) {
            if (pending_.size() < 2 || (pending_[1] == '[' && pending_.size() < 3)) {
                continue;
            }
            const char last = pending_.back();
            if (pending_[1] != '[' || !(last >= 0x40 && last <= 0x7e)) {
                if (pending_[1] != '[') {
                    unknown_ += pending_;
                    pending_.clear();
                }
                continue;
            }
            sequence(last, pending_.substr(2, pending_.size() - 3));
            pending_.clear();
        } else if (lead == '\r') {
            waiting_ = false;
            column_ = 0;
            pending_.clear();
        } else if (lead == '\n') {
            column_ = 0;  // output processing makes it CR LF
            waiting_ = false;
            down();
            pending_.clear();
        } else if (lead == '\b') {
            if (waiting_) {
                unknown_ += "BS while waiting to wrap ";  // xterm and tmux land on other columns
            } else if (column_ > 0) {
                --column_;
            }
            waiting_ = false;
            pending_.clear();
        } else if (lead >= 0x20 && lead < 0x7f) {
            put(pending_, lead);
            pending_.clear();
        } else if (lead >= 0xc2 && lead <= 0xf4) {
            char32_t code = 0;
            if (cars::utf8_character_at(pending_.data(), pending_.size(), 0, &code) > 0) {
                put(pending_, code);
                pending_.clear();
            } else if (static_cast<int>(pending_.size()) > cars::utf8_tail_length(lead)) {
                unknown_ += pending_;
                pending_.clear();
            }
        } else {
            unknown_ += pending_;
            pending_.clear();
        }
    }
}

void screen_model::resize(int columns)
{
    for (std::vector<cell>& cells : rows_) {
        const auto kept = static_cast<std::size_t>(columns);
        if (kept < cells.size() && cells[kept].wide_tail) {
            cells[kept - 1] = {" ", false};  // a wide character cut in half is gone
        }
        cells.resize(kept, cell{"", false});
    }
    columns_ = columns;
    waiting_ = false;
    just_put_ = false;
    column_ = column_ < columns ? column_ : columns - 1;
}

std::string screen_model::cursor_report() const
{
    const int column = waiting_ ? columns_ : column_ + 1;  // past the last, as tmux tells it
    return "\x1b[" + std::to_string(row_ - top_ + 1) + ";" + std::to_string(column) + "R";
}

std::string screen_model::take_reports()
{
    std::string reports;
    reports.swap(reports_);
    return reports;
}

std::string screen_model::row(int r) const
{
    if (r < 0 || r >= static_cast<int>(rows_.size())) {
        return "";
    }
    std::string text;
    std::string blanks;
    for (const cell& c : rows_[static_cast<std::size_t>(r)]) {
        if (c.wide_tail) {
            continue;
        }
        if (c.text.empty() || c.text == " ") {
            blanks += ' ';
        } else {
            text += blanks + c.text;
            blanks.clear();
        }
    }
    return text;
}

int screen_model::last_row() const
{
    int last = static_cast<int>(rows_.size()) - 1;
    while (last > 0 && row(last).empty()) {
        --last;
    }
    return last;
}

std::string screen_model::text() const
{
    std::string all;
    for (int r = 0; r <= last_row(); ++r) {
        if (r > 0) {
            all += '\n';
        }
        all += row(r);
    }
    return all;
}

std::string screen_model::window_text() const
{
    std::string all;
    for (int r = top_; r <= last_row(); ++r) {
        if (r > top_) {
            all += '\n';
        }
        all += row(r);
    }
    return all;
}
