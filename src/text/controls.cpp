#include "text/controls.h"

#include "text/bytes.h"
#include "text/utf8.h"

namespace cars {

namespace {

void begin_byte(control_scan& scan, unsigned char b)
{
    if (utf8_tail_length(b) > 0) {
        scan.lead = b;
        scan.held = 1;
        scan.stray_c1_bytes = 0;
    } else if (is_ascii_control(b) || is_c1_byte(b)) {
        ++scan.found;
    }
}

}  // namespace

void scan_byte(control_scan& scan, unsigned char b)
{
    if (scan.held == 0) {
        begin_byte(scan, b);
        return;
    }
    if (!utf8_continues(scan.lead, static_cast<std::size_t>(scan.held), b)) {
        scan_end(scan);  // a broken character: its bytes are bytes of their own
        begin_byte(scan, b);
        return;
    }
    const bool c1 = scan.lead == 0xc2 && scan.held == 1 && is_c1_byte(b);
    scan.stray_c1_bytes += is_c1_byte(b) ? 1 : 0;
    if (++scan.held == utf8_tail_length(scan.lead) + 1) {
        scan.found += c1 ? 1 : 0;  // whole: only a C1 character is a control
        scan.held = 0;
    }
}

void scan_end(control_scan& scan)
{
    if (scan.held > 0) {
        scan.found += static_cast<std::size_t>(scan.stray_c1_bytes);
        scan.held = 0;
    }
}

}  // namespace cars
