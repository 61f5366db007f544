#include "console/input.h"

#include <cstdio>
#include <istream>
#include <ostream>
#include <string>

namespace {

using traits = std::char_traits<char>;
const int end_of_input = traits::eof();

bool is_space(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_control(int c)
{
    return c < 32 || c == 127;
}

// Prompts written without a line end must be on the screen before the wait.
void flush_tie(std::istream& in)
{
    if (std::ostream* out = in.tie()) {
        out->flush();
    }
}

// The first byte after any whitespace, left pending; end_of_input also sets the end state.
int skip_space(std::istream& in)
{
    std::streambuf* buffer = in.rdbuf();
    int c = buffer->sgetc();
    while (c != end_of_input && is_space(c)) {
        c = buffer->snextc();
    }
    if (c == end_of_input) {
        in.setstate(std::ios::eofbit);
    }
    return c;
}

}  // namespace

answer read_word(std::istream& in, char* field, std::size_t size)
{
    flush_tie(in);
    int c = skip_space(in);
    if (c == end_of_input) {
        field[0] = '\0';
        return answer::no_input;
    }
    std::streambuf* buffer = in.rdbuf();
    std::size_t length = 0;
    bool control = false;
    while (c != end_of_input && !is_space(c)) {
        if (length + 1 < size) {
            field[length] = static_cast<char>(c);
        }
        ++length;
        control = control || is_control(c);
        c = buffer->snextc();
    }
    if (c == end_of_input) {
        in.setstate(std::ios::eofbit);
    }
    field[length < size ? length : size - 1] = '\0';
    if (length >= size) {
        return answer::too_long;
    }
    return control ? answer::control_character : answer::ok;
}

answer read_number(std::istream& in, long long min, long long max, long long* value)
{
    flush_tie(in);
    if (skip_space(in) == end_of_input) {
        return answer::no_input;
    }
    in.clear();
    in.unsetf(std::ios::basefield);
    long long number = 0;
    in >> number;
    if (in.fail()) {
        // No digits leave 0; too many for long long leave its limit.
        return number == 0 ? answer::not_a_number : answer::out_of_range;
    }
    if (number < min || number > max) {
        return answer::out_of_range;
    }
    *value = number;
    return answer::ok;
}

void recover_input(std::istream& in)
{
    if (!in.eof()) {
        std::streambuf* buffer = in.rdbuf();
        int c = buffer->sgetc();
        while (c != end_of_input && c != '\n') {
            c = buffer->snextc();
        }
    }
    in.clear();
    std::clearerr(stdin);  // std::cin reads through C's stdin, which keeps its own end flag
}
