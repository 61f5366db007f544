// Runs one whole session on the fuzzer's bytes as the scripted input, then checks what must
// hold after any input at all.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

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

// One value of the listing: the text after label up to the line end at or after from.
std::string value_after(const std::string& listing, const char* label, std::size_t* from)
{
    const std::size_t at = listing.find(label, *from);
    if (at == std::string::npos) {
        broken("a car of the listing lacks a line");
    }
    const std::size_t start = at + std::strlen(label);
    const std::size_t end = listing.find('\n', start);
    *from = end;
    return listing.substr(start, end - start);
}

void check_word(const std::string& word, std::size_t size)
{
    if (word.size() >= size) {
        broken("a text field runs past its width");
    }
    if (!clean_word(word.c_str())) {
        broken("a stored word is empty or holds white space or a control character");
    }
}

// The register as the operator sees it: its listing, a key for every pause.
void check_register(const cazhans& azh)
{
    std::string keys(cars::fleet_capacity + 1, 'k');
    script_buffer pauses(keys.data(), keys.size());
    std::ostringstream shown;
    std::streambuf* old_in = std::cin.rdbuf(&pauses);
    std::streambuf* old_out = std::cout.rdbuf(shown.rdbuf());
    azh.list_car();
    std::cin.rdbuf(old_in);
    std::cout.rdbuf(old_out);
    const std::string listing = shown.str();
    int cars_listed = 0;
    const std::string separator = "-------------------------\n";
    for (std::size_t at = listing.find(separator); at != std::string::npos;
         at = listing.find(separator, at + 1)) {
        if (at > 0 && listing[at - 1] != '\n') {
            continue;  // a word of hyphens, inside a car's line
        }
        ++cars_listed;
        std::size_t from = at;
        check_word(value_after(listing, "ID     : ", &from), cars::id_size);
        check_word(value_after(listing, "Kind   : ", &from), cars::kind_size);
        (void)value_after(listing, "Price  : ", &from);
        check_word(value_after(listing, "Color  : ", &from), cars::color_size);
        (void)value_after(listing, "Model  : ", &from);
        const std::string status = value_after(listing, "Status : ", &from);
        if (status != "FREE" && status != "Reserved") {
            broken("a status is neither FREE nor Reserved");
        }
    }
    if (cars_listed > cars::fleet_capacity) {
        broken("more than 100 cars listed");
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
