// The classes of byte that every part of the program sorts its input and output by: what ends a
// word, what separates the words of an answer, and what a terminal would take as a control.
#pragma once

namespace cars {

inline constexpr unsigned char backspace = 0x08;
inline constexpr unsigned char escape = 0x1b;
inline constexpr unsigned char del = 0x7f;

// NUL to US: the ASCII controls, Tab and the line ends among them.
constexpr bool is_c0(unsigned char b)
{
    return b < 0x20;
}

// C0 and DEL: a control in any character set.
constexpr bool is_ascii_control(unsigned char b)
{
    return is_c0(b) || b == del;
}

// The bytes of the C1 controls, which a terminal with an 8-bit character set obeys as they are.
constexpr bool is_c1_byte(unsigned char b)
{
    return b >= 0x80 && b <= 0x9f;
}

// What separates two words of an answer on one line.
constexpr bool is_blank(unsigned char b)
{
    return b == ' ' || b == '\t' || b == '\v' || b == '\f';
}

constexpr bool is_line_end(unsigned char b)
{
    return b == '\n' || b == '\r';
}

// What ends a word: a blank or a line end.
constexpr bool is_space(unsigned char b)
{
    return is_blank(b) || is_line_end(b);
}

// ASCII letters, digits, punctuation and the space.
constexpr bool is_printable_ascii(unsigned char b)
{
    return b >= 0x20 && b <= 0x7e;
}

// Ctrl and a letter: the byte the key gives.
constexpr unsigned char ctrl(char letter)
{
    return static_cast<unsigned char>(letter) & 0x1f;
}

}  // namespace cars
