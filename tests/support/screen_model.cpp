#include "screen_model.h"

#include <clocale>
#include <cstdlib>
#include <cwchar>

#include "text/utf8.h"

namespace {

int width_of(const std::string& character)
{
    const char32_t code = cars::utf8_decode(character.data(), character.size());
    const int width = wcwidth(static_cast<wchar_t>(code));
    return width < 0 ? 1 : width;
}

}  // namespace

screen_model::screen_model(int columns, bool wraps_late)
    : columns_(columns), wraps_late_(wraps_late)
{
    std::setlocale(LC_CTYPE, "C.UTF-8");  // a terminal that shows UTF-8, as wcwidth measures it
    line(0);
}

std::vector<screen_model::cell>& screen_model::line(int r)
{
    while (static_cast<int>(rows_.size()) <= r) {
        rows_.emplace_back(static_cast<std::size_t>(columns_));
    }
    return rows_[static_cast<std::size_t>(r)];
}

void screen_model::wrap()
{
    waiting_ = false;
    column_ = 0;
    ++row_;
    line(row_);
}

void screen_model::put(const std::string& character, int width)
{
    if (width == 0) {
        if (waiting_ && !just_put_) {
            unknown_ += "a mark while waiting to wrap ";  // tmux puts it on the next row
        }
        // A mark joins the cell before the cursor, or the last one of a full row.
        int at = waiting_ ? column_ : column_ - 1;
        std::vector<cell>& cells = line(row_);
        while (at > 0 && cells[static_cast<std::size_t>(at)].wide_tail) {
            --at;
        }
        if (at >= 0) {
            cells[static_cast<std::size_t>(at)].text += character;
        }
        return;
    }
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
    for (int i = 1; i < width; ++i) {
        cells[static_cast<std::size_t>(column_ + i)] = {"", true};
    }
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

void screen_model::sequence(char final, int count)
{
    // Terminals disagree on where a cursor waiting to wrap stands: on the last column (xterm) or
    // past it (tmux). Clearing from there is told apart as something no echo may rely on.
    if (waiting_ && (final == 'J' || final == 'K')) {
        unknown_ += std::string("ESC[") + final + " while waiting to wrap ";
    }
    waiting_ = false;
    std::vector<cell>& cells = line(row_);
    switch (final) {
    case 'A':
        row_ = row_ - count < 0 ? 0 : row_ - count;
        break;
    case 'C':
        column_ = column_ + count >= columns_ ? columns_ - 1 : column_ + count;
        break;
    case 'G':
        column_ = count - 1 < columns_ ? count - 1 : columns_ - 1;
        break;
    case 'J':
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
        row_ = 0;
        column_ = 0;
        break;
    default:
        unknown_ += "ESC[" + std::to_string(count) + final;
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
            const std::string parameters = pending_.substr(2, pending_.size() - 3);
            int count = parameters.empty() ? 1 : std::atoi(parameters.c_str());
            if (last == 'J' && parameters == "2") {
                rows_.clear();  // ESC [ 2 J: the whole screen
                line(row_);
            } else {
                sequence(last, count == 0 && last != 'J' && last != 'K' ? 1 : count);
            }
            pending_.clear();
        } else if (lead == '\r') {
            waiting_ = false;
            column_ = 0;
            pending_.clear();
        } else if (lead == '\n') {
            column_ = 0;  // output processing makes it CR LF
            waiting_ = false;
            ++row_;
            line(row_);
            pending_.clear();
        } else if (lead == '\b') {
            if (!waiting_ && column_ > 0) {
                --column_;
            }
            waiting_ = false;
            pending_.clear();
        } else if (lead >= 0x20 && lead < 0x7f) {
            put(pending_, 1);
            pending_.clear();
        } else if (lead >= 0xc2 && lead <= 0xf4) {
            if (static_cast<int>(pending_.size()) == cars::utf8_tail_length(lead) + 1) {
                put(pending_, width_of(pending_));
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
    column_ = column_ < columns ? column_ : columns - 1;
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

std::string screen_model::text() const
{
    int last = static_cast<int>(rows_.size()) - 1;
    while (last > 0 && row(last).empty()) {
        --last;
    }
    std::string all;
    for (int r = 0; r <= last; ++r) {
        if (r > 0) {
            all += '\n';
        }
        all += row(r);
    }
    return all;
}
