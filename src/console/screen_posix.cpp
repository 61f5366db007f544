#include "console/screen.h"

#include <curses.h>
#include <term.h>

namespace {

bool loaded = false;
const char* clear_sequence = nullptr;  // the entry's clear, never E3: the scrollback stays

// The entry's clear, or nullptr where the entry or the capability is missing.
const char* find_clear(int fd)
{
    int found = 0;  // with somewhere to report to, setupterm neither prints nor exits
    if (setupterm(nullptr, fd, &found) != OK) {
        return nullptr;
    }
    const char* sequence = tigetstr("clear");
    // (char*)-1 is tigetstr's answer for a name that is no string capability
    const bool usable =
        sequence != nullptr && sequence != reinterpret_cast<char*>(-1) && sequence[0] != '\0';
    return usable ? sequence : nullptr;
}

}  // namespace

bool screen_load(int fd)
{
    if (!loaded) {
        loaded = true;
        clear_sequence = find_clear(fd);
    }
    return clear_sequence != nullptr;
}

void screen_clear(int (*put)(int))
{
    if (clear_sequence != nullptr) {
        tputs(clear_sequence, 1, put);
    }
}
