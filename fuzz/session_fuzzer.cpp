// Runs one whole session on the fuzzer's bytes as the scripted input, then checks what must
// hold after any input at all.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "fleet/fleet.h"
#include "in_process.h"
#include "text/bytes.h"
#include "text/controls.h"

namespace {

using cars::fleet_capacity;

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

bool ends_within(const char* field, std::size_t size)
{
    return std::memchr(field, '\0', size) != nullptr;
}

// A stored word is what a dialogue accepted: no white space, no control character.
bool clean_word(const char* word)
{
    cars::control_scan controls;
    for (const char* p = word; *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (cars::is_space(byte)) {
            return false;
        }
        cars::scan_byte(controls, byte);
    }
    cars::scan_end(controls);
    return *word != '\0' && controls.found == 0;
}

void check_register(const cazhans& azh)
{
    if (azh.count() < 0 || azh.count() > fleet_capacity) {
        broken("register count outside 0 to 100");
    }
    for (int i = 0; i < azh.count(); ++i) {
        car_type car{};
        if (azh.car_at(i, &car) != 1) {
            broken("a slot in use cannot be read");
        }
        if (!ends_within(car.id, sizeof car.id) || !ends_within(car.kind, sizeof car.kind) ||
            !ends_within(car.color, sizeof car.color)) {
            broken("a text field runs past its width");
        }
        if (!clean_word(car.id) || !clean_word(car.kind) || !clean_word(car.color)) {
            broken("a stored word is empty or holds white space or a control byte");
        }
        if (car.reserved != 0 && car.reserved != 1) {
            broken("reserved is neither 0 nor 1");
        }
    }
}

bool ends_with(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    script_buffer script(reinterpret_cast<const char*>(data), size);
    screen_buffer screen;
    cazhans azh;
    run_session(script, screen, azh);  // returning at all is the session ending by itself

    check_register(azh);
    if (screen.control_bytes() != 0) {
        broken("a control byte reached the screen");
    }
    const std::string last = screen.tail();
    if (!ends_with(last, "Press Selection:\n") && !ends_with(last, "Press Selection:x\n") &&
        !ends_with(last, "Press Selection:X\n")) {
        broken("the session did not end at the menu, by X or the end of input");
    }
    return 0;
}
