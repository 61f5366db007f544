#include "text/controls.h"

#include "text/bytes.h"
#include "text/characters.h"

namespace cars {

namespace {

// The bytes of a character that broke off count for themselves: its C1 bytes are controls.
void give_up_held(control_scan& scan)
{
    const utf8_decoder& decoder = scan.decoder;
    for (std::size_t i = 1; i < decoder.length; ++i) {
        scan.found += is_c1_byte(static_cast<unsigned char>(decoder.held[i])) ? 1 : 0;
    }
}

}  // namespace

void scan_byte(control_scan& scan, unsigned char b)
{
    switch (utf8_feed(scan.decoder, b)) {
    case utf8_status::more:
        break;
    case utf8_status::character:
        scan.found += is_control_character(scan.decoder.code) ? 1 : 0;
        break;
    case utf8_status::stray:
        scan.found += is_c1_byte(b) ? 1 : 0;
        break;
    case utf8_status::broken:
        give_up_held(scan);
        scan_byte(scan, b);  // the byte that broke it begins what follows
        break;
    }
}

void scan_end(control_scan& scan)
{
    if (utf8_holds(scan.decoder)) {
        give_up_held(scan);
        scan.decoder = utf8_decoder{};
    }
}

}  // namespace cars
