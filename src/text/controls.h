// Finding the control characters in a stream of bytes, the same way for a typed word, a script
// and the screen, whatever the locale: C0 and DEL; the C1 controls and the bidirectional controls
// written in UTF-8; and any byte 0x80 to 0x9F that is no part of a well-formed UTF-8 character,
// since a terminal with an 8-bit character set obeys such a byte as a C1 control.
#pragma once

#include <cstddef>

#include "text/utf8.h"

namespace cars {

struct control_scan {
    utf8_decoder decoder;
    std::size_t found = 0;  // control characters and bytes found so far
};

void scan_byte(control_scan& scan, unsigned char b);
// The end of the stream: a character left unfinished gives up its bytes.
void scan_end(control_scan& scan);

}  // namespace cars
