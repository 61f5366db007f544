#include "console/console.h"

#include <iostream>
#include <string>

#include "console/terminal.h"

namespace {

bool keys_from_terminal = false;
bool screen_is_terminal = false;
bool screen_started = false;

// A script is the operator's keys and lines in the order typed: keys are its next bytes, but
// CR LF is the one key LF, so that a script with either line end runs the same.
int script_key(bool echo)
{
    std::cout.flush();
    std::streambuf* script = std::cin.rdbuf();
    int key = script->sbumpc();
    if (key == std::char_traits<char>::eof()) {
        return key_end;
    }
    if (key == '\r' && script->sgetc() == '\n') {
        key = script->sbumpc();
    }
    if (echo && is_printable_key(key)) {
        std::cout.put(static_cast<char>(key));
    }
    return key;
}

int read_key(bool echo)
{
    return keys_from_terminal ? terminal_key(echo) : script_key(echo);
}

}  // namespace

void console_open()
{
    const terminal_kind found = open_terminal();
    keys_from_terminal = found.keys;
    screen_is_terminal = found.screen;
    screen_started = false;
}

void console_open_script()
{
    keys_from_terminal = false;
    screen_is_terminal = false;
    screen_started = false;
}

// Without a screen to clear, a line end keeps every menu on a line of its own.
void clrscr()
{
    if (screen_is_terminal) {
        clear_terminal_screen();
    } else if (screen_started) {
        std::cout << '\n';
    }
    screen_started = true;
}

int getch()
{
    return read_key(false);
}

int getche()
{
    return read_key(true);
}
