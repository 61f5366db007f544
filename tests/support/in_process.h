// Whole sessions in this process, and stream buffers that allocate nothing for them: a script
// read in place, and a screen that keeps only counts and its last bytes. Header-only, so that
// the fuzz target can use it without the rest of the test support.
#pragma once

#include <cstddef>
#include <iostream>
#include <streambuf>
#include <string>

#include "console/console.h"
#include "fleet/fleet.h"
#include "menu/menu.h"
#include "text/controls.h"

// Runs the menu loop on azh with in as standard input and out as standard output, scripted,
// as the program runs on a pipe; the standard streams are put back afterwards.
inline void run_session(std::streambuf& in, std::streambuf& out, cazhans& azh)
{
    std::streambuf* old_in = std::cin.rdbuf(&in);
    std::streambuf* old_out = std::cout.rdbuf(&out);
    std::cin.clear();
    cars::console = cars::console_state{};
    cars::menu_loop(azh);
    std::cin.rdbuf(old_in);
    std::cout.rdbuf(old_out);
    std::cin.clear();
    std::cout.clear();
}

class script_buffer : public std::streambuf {
public:
    script_buffer(const char* data, std::size_t size)
    {
        char* begin = const_cast<char*>(data);  // read only: no put area is ever set
        setg(begin, begin, begin + size);
    }
};

class screen_buffer : public std::streambuf {
public:
    std::size_t bytes() const { return bytes_; }
    // Control characters other than the line end, found as the program finds them in answers.
    std::size_t control_bytes() const
    {
        cars::control_scan end = controls_;
        cars::scan_end(end);
        return end.found - line_ends_;
    }
    // The last bytes written, oldest first.
    std::string tail() const
    {
        std::string t;
        const std::size_t n = bytes_ < sizeof last_ ? bytes_ : sizeof last_;
        for (std::size_t i = bytes_ - n; i < bytes_; ++i) {
            t += last_[i % sizeof last_];
        }
        return t;
    }

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            take(traits_type::to_char_type(c));
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        for (std::streamsize i = 0; i < n; ++i) {
            take(s[i]);
        }
        return n;
    }

private:
    void take(char c)
    {
        const auto byte = static_cast<unsigned char>(c);
        cars::scan_byte(controls_, byte);
        line_ends_ += byte == '\n' ? 1 : 0;
        last_[bytes_ % sizeof last_] = c;
        ++bytes_;
    }

    char last_[256] = {};
    std::size_t bytes_ = 0;
    cars::control_scan controls_;
    std::size_t line_ends_ = 0;
};
