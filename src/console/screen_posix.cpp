#include "console/screen.h"

#include <dlfcn.h>

#include <curses.h>
#include <term.h>

namespace {

// The terminfo library is opened here, at a terminal, and not linked: loaded at every start, it
// alone would make a scripted start-up an eighth dearer.
using setupterm_function = decltype(&setupterm);
using tigetstr_function = decltype(&tigetstr);
using tputs_function = decltype(&tputs);

bool loaded = false;
tputs_function write_sequence = nullptr;
const char* clear_sequence = nullptr;  // the entry's clear, never E3: the scrollback stays

template <typename Function>
Function library_function(void* library, const char* name)
{
    return reinterpret_cast<Function>(dlsym(library, name));
}

// The entry's clear, or nullptr where the library, the entry or the capability is missing.
const char* find_clear(int fd)
{
    void* library = dlopen(CARS_TERMINFO_SONAME, RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        return nullptr;
    }
    const auto setup = library_function<setupterm_function>(library, "setupterm");
    const auto find_string = library_function<tigetstr_function>(library, "tigetstr");
    write_sequence = library_function<tputs_function>(library, "tputs");
    int found = 0;  // with somewhere to report to, setupterm neither prints nor exits
    if (setup == nullptr || find_string == nullptr || write_sequence == nullptr ||
        setup(nullptr, fd, &found) != OK) {
        return nullptr;
    }
    const char* sequence = find_string("clear");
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
        write_sequence(clear_sequence, 1, put);
    }
}
