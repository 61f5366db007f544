// The man page's tables of every text the program writes (its OUTPUT section), read from the
// page's source, against what the built program writes over sessions that reach every outcome:
// each text of the tables is written in some session, and each session's output is made of
// texts of the tables from its first byte to its last. So a text changed, added or dropped on
// either side, or a table row that no session writes, fails here. The README's copy of the
// tables holds the same texts.
#include <cstddef>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"

namespace {

// A value in a text, as the page shows it in italics.
enum class value { none, word, number, key };

struct part {
    std::string literal;  // bytes, when kind is none
    value kind = value::none;
};

struct table_text {
    std::string where;   // the command and the outcome, for the messages
    std::string source;  // as the page writes it
    std::vector<part> parts;
};

std::string read_file(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    EXPECT_TRUE(file.good()) << "cannot read " << path;
    return bytes.str();
}

value value_named(const std::string& name)
{
    if (name == "id" || name == "kind" || name == "color") {
        return value::word;
    }
    if (name == "price" || name == "model") {
        return value::number;
    }
    if (name == "key") {
        return value::key;
    }
    ADD_FAILURE() << "the page names a value the test does not know: " << name;
    return value::word;
}

// The bytes between the quotes, from the page's escapes: \en a line end, \- a hyphen-minus,
// \fI...\fR a value. Any other escape would be a byte the test cannot be sure of.
std::vector<part> decode(const std::string& text)
{
    std::vector<part> parts(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            parts.back().literal += text[i];
        } else if (text.compare(i, 3, "\\en") == 0) {
            parts.back().literal += '\n';
            i += 2;
        } else if (text.compare(i, 2, "\\-") == 0) {
            parts.back().literal += '-';
            i += 1;
        } else if (text.compare(i, 3, "\\fI") == 0) {
            const std::size_t end = text.find("\\fR", i);
            if (end == std::string::npos) {
                ADD_FAILURE() << "an italic value with no end in " << text;
                break;
            }
            parts.push_back({"", value_named(text.substr(i + 3, end - i - 3))});
            parts.emplace_back();
            i = end + 2;
        } else {
            ADD_FAILURE() << "an escape the test does not read at " << text.substr(i);
        }
    }
    return parts;
}

std::vector<std::string> cells_of(const std::string& line)
{
    std::vector<std::string> cells;
    std::istringstream row(line);
    for (std::string cell; std::getline(row, cell, '\t');) {
        cells.push_back(cell);
    }
    return cells;
}

// The part of a document from the line heading to the next line that begins with next; empty,
// and a failure, where it has no such part.
std::string section_of(const std::string& document, const std::string& heading,
                       const std::string& next)
{
    const std::size_t start = document.find("\n" + heading + "\n");
    const std::size_t end =
        start == std::string::npos ? start : document.find("\n" + next, start + 1);
    if (end == std::string::npos) {
        ADD_FAILURE() << "no section \"" << heading << "\"";
        return "";
    }
    return document.substr(start, end - start);
}

// The rows of every table in the OUTPUT section. A row of one cell names the command of the rows
// after it; in a row of several, the last cell is a text in quotes, or words that are no text
// ("the car", a column's heading); an empty cell before it stands for the one above.
std::vector<table_text> output_texts(const std::string& page)
{
    std::vector<table_text> texts;
    std::istringstream section(section_of(page, ".SH OUTPUT", ".SH "));
    bool in_table = false;
    bool in_format = false;
    std::string command;
    std::vector<std::string> labels;  // the cells before the text, as the row stands
    const std::string open = "\\(lq";
    const std::string close = "\\(rq";
    for (std::string line; std::getline(section, line);) {
        if (line == ".TS") {
            command.clear();
            labels.clear();
        }
        if (line == ".TS" || line == ".T&") {
            in_table = in_format = true;
        } else if (line == ".TE") {
            in_table = false;
        } else if (in_format) {
            in_format = line.empty() || line.back() != '.';
        } else if (in_table) {
            const std::vector<std::string> cells = cells_of(line);
            if (cells.size() == 1) {
                command = cells[0];
                continue;
            }
            labels.resize(cells.size() - 1);
            for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
                if (!cells[i].empty()) {
                    labels[i] = cells[i];
                }
            }
            const std::string& text = cells.back();
            if (text.compare(0, open.size(), open) != 0) {
                EXPECT_EQ(text.find(open), std::string::npos) << "a quote inside: " << line;
                continue;
            }
            const bool closed = text.size() >= open.size() + close.size() &&
                                text.compare(text.size() - close.size(), close.size(), close) == 0;
            EXPECT_TRUE(closed) << "a text that does not end at its closing quote: " << line;
            const std::string inner =
                text.substr(open.size(), text.size() - open.size() - (closed ? close.size() : 0));
            EXPECT_FALSE(inner.empty()) << line;
            std::string where = command;
            for (const std::string& label : labels) {
                where += (where.empty() ? "" : ", ") + label;
            }
            texts.push_back({where, inner, decode(inner)});
        }
    }
    return texts;
}

// The README's tables ("What the program writes"): a text is a cell that is one code span, in
// which \n is a line end and <id> a value; other cells are words that are no text.
std::vector<table_text> readme_texts(const std::string& readme)
{
    std::vector<table_text> texts;
    std::istringstream section(section_of(readme, "### What the program writes", "#"));
    for (std::string line; std::getline(section, line);) {
        if (line.size() < 2 || line.front() != '|' || line.back() != '|') {
            continue;
        }
        const std::size_t before = line.rfind('|', line.size() - 2);
        if (before == 0 || line.size() - before < 4) {
            continue;  // one cell only, or an empty one
        }
        const std::string cell = line.substr(before + 2, line.size() - before - 4);  // no blanks
        if (cell.size() < 2 || cell.front() != '`' || cell.back() != '`') {
            EXPECT_EQ(cell.find('`'), std::string::npos) << "a code span inside: " << line;
            continue;
        }
        table_text text{line, cell, {part{}}};
        for (std::size_t i = 1; i + 1 < cell.size(); ++i) {
            if (cell.compare(i, 2, "\\n") == 0) {
                text.parts.back().literal += '\n';
                ++i;
            } else if (cell[i] == '<' && cell.find('>', i) != std::string::npos) {
                const std::size_t close = cell.find('>', i);
                text.parts.push_back({"", value_named(cell.substr(i + 1, close - i - 1))});
                text.parts.emplace_back();
                i = close;
            } else {
                text.parts.back().literal += cell[i];
            }
        }
        texts.push_back(text);
    }
    return texts;
}

// A text's bytes with its values named, the same whichever page it was read from.
std::string canonical(const table_text& text)
{
    std::string bytes;
    for (const part& p : text.parts) {
        bytes += p.kind == value::none     ? p.literal
                 : p.kind == value::word   ? "<word>"
                 : p.kind == value::number ? "<number>"
                                           : "<key>";
    }
    return bytes;
}

bool is_blank(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Where the value of kind that starts at from can end: a word is one or more bytes with no blank
// or control among them; a number an optional minus sign and digits; a key's echo a printable
// ASCII byte or nothing.
std::vector<std::size_t> value_ends(value kind, const std::string& out, std::size_t from)
{
    std::vector<std::size_t> ends;
    std::size_t at = from;
    switch (kind) {
    case value::word:
        while (at < out.size() && !is_blank(static_cast<unsigned char>(out[at])) &&
               static_cast<unsigned char>(out[at]) > 0x20 && out[at] != '\x7f') {
            ends.push_back(++at);
        }
        break;
    case value::number:
        if (at < out.size() && out[at] == '-') {
            ++at;
        }
        while (at < out.size() && out[at] >= '0' && out[at] <= '9') {
            ends.push_back(++at);
        }
        break;
    case value::key:
        ends.push_back(from);
        if (from < out.size() && out[from] > ' ' && out[from] < '\x7f') {
            ends.push_back(from + 1);
        }
        break;
    case value::none:
        break;
    }
    return ends;
}

// Every position at which text, begun at from, can end in out.
void text_ends(const table_text& text, std::size_t part_index, const std::string& out,
               std::size_t from, std::vector<std::size_t>& ends)
{
    if (part_index == text.parts.size()) {
        ends.push_back(from);
        return;
    }
    const part& p = text.parts[part_index];
    if (p.kind == value::none) {
        if (out.compare(from, p.literal.size(), p.literal) == 0) {
            text_ends(text, part_index + 1, out, from + p.literal.size(), ends);
        }
        return;
    }
    for (const std::size_t end : value_ends(p.kind, out, from)) {
        text_ends(text, part_index + 1, out, end, ends);
    }
}

bool written_in(const table_text& text, const std::string& out)
{
    for (std::size_t from = 0; from < out.size(); ++from) {
        std::vector<std::size_t> ends;
        text_ends(text, 0, out, from, ends);
        for (const std::size_t end : ends) {
            if (end > from) {
                return true;
            }
        }
    }
    return false;
}

// How far out is made of texts of the tables, one after another from its first byte: its size
// when all of it is.
std::size_t covered_by(const std::vector<table_text>& texts, const std::string& out)
{
    std::vector<bool> reached(out.size() + 1, false);
    reached[0] = true;
    std::size_t furthest = 0;
    for (std::size_t from = 0; from < out.size(); ++from) {
        if (!reached[from]) {
            continue;
        }
        furthest = from;
        for (const table_text& text : texts) {
            std::vector<std::size_t> ends;
            text_ends(text, 0, out, from, ends);
            for (const std::size_t end : ends) {
                reached[end] = reached[end] || end > from;
            }
        }
    }
    return reached[out.size()] ? out.size() : furthest;
}

std::string shown(const std::string& bytes)
{
    std::string visible;
    for (const char c : bytes) {
        if (c == '\n') {
            visible += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') {
            visible += "\\x" + std::string(1, "0123456789abcdef"[(c >> 4) & 0xf]) +
                       "0123456789abcdef"[c & 0xf];
        } else {
            visible += c;
        }
    }
    return visible;
}

// Sessions that between them reach every outcome of every command, each refusal's reason and
// the end of input at each place it can come.
std::vector<std::string> sessions()
{
    const std::vector<std::string> every_outcome = {
        "9k",  // an invalid key and its pause
        "1A1 Sedan 900 Red 96\n",
        "1ABCDEFGHIJKLMNOPQRST V 1 R 2\n",
        "1A\x01 V 1 R 2\n",
        "1B " + std::string(30, 'k') + " 1 R 2\n",
        "1B V\x1b 1 R 2\n",
        "1B V cheap R 2\n",
        "1B V 2147483648 R 2\n",
        "1B V 1 " + std::string(30, 'c') + " 2\n",
        "1B V 1 R\x7f 2\n",
        "1B V 1 R -\n",
        "1B V 1 R 32768\n",
        "2Z9\n",
        "2A1\nA1 Coupe 1000 Blue -5\n",
        "2A1\nA1 Coupe x\n",
        "3A1\n",
        "3Z9\n",
        "4\n\n",  // the key after the one car, and the pause
        "5A1\n",
        "5A1\n",
        "5Z9\n",
        "3A1\n",
        "6A1\n",
        "6A1\n",
        "6Z9\n",
        "x",
    };
    std::string one_session;
    for (const std::string& line : every_outcome) {
        one_session += line;
    }
    std::string full;
    for (int i = 0; i <= 100; ++i) {
        full += "1C" + std::to_string(i) + " Van 1 Red 2\n";
    }
    // Then the end of input at the menu, at a pause and at each first answer.
    return {one_session, full + "x", "", "9", "1A1", "2", "3", "5", "6"};
}

class OutputTable : public testing::Test {
protected:
    void SetUp() override
    {
        texts = output_texts(read_file(CARS_MAN_PAGE_SOURCE));
        ASSERT_FALSE(texts.empty()) << "no text found in the OUTPUT section's tables";
        for (const std::string& script : sessions()) {
            const program_run run = run_program(script);
            ASSERT_TRUE(exited_with(run, 0)) << shown(script);
            outputs.push_back(run.out);
        }
    }

    std::vector<table_text> texts;
    std::vector<std::string> outputs;
};

TEST_F(OutputTable, EveryTextOfTheTablesIsWritten)
{
    for (const table_text& text : texts) {
        bool written = false;
        for (const std::string& out : outputs) {
            written = written || written_in(text, out);
        }
        EXPECT_TRUE(written) << "the page's text \"" << text.source << "\" (" << text.where
                             << ") is written in no session";
    }
}

TEST(OutputTables, TheReadmeHasTheSameTextsAsTheManPage)
{
    std::set<std::string> page;
    for (const table_text& text : output_texts(read_file(CARS_MAN_PAGE_SOURCE))) {
        page.insert(canonical(text));
    }
    std::set<std::string> readme;
    for (const table_text& text : readme_texts(read_file(CARS_README))) {
        readme.insert(canonical(text));
        EXPECT_EQ(page.count(canonical(text)), 1U)
            << "the README's text " << text.source << " is not in the man page's tables";
    }
    for (const std::string& text : page) {
        EXPECT_EQ(readme.count(text), 1U)
            << "the man page's text \"" << text << "\" is not in the README's tables";
    }
}

TEST_F(OutputTable, EveryTextWrittenIsInTheTables)
{
    const std::vector<std::string> scripts = sessions();
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::size_t covered = covered_by(texts, outputs[i]);
        EXPECT_EQ(covered, outputs[i].size())
            << "the session \"" << shown(scripts[i].substr(0, 60)) << "\" writes, at byte "
            << covered << ", what no text of the tables begins: \""
            << shown(outputs[i].substr(covered, 80)) << "\"";
    }
}

}  // namespace
