// Keys out of the Windows console's key events, with no console in sight: the caller reads the
// events and waits as the reader says. The same keys as on a POSIX terminal come out, so that the
// line editor and the menu see no difference:
//
//   a character          turned into UTF-8 and fed, byte by byte, to the key decoder of every
//                        system (text/keys.h), which makes it one key; a surrogate pair is one
//                        character, a lone surrogate is bytes that make none (its three bytes of
//                        the UTF-8 pattern, each a broken key, as such bytes are at a terminal).
//                        Ctrl and a letter is its control byte (Ctrl-W 0x17, Backspace 0x08);
//                        Esc is ESC, with or without the console's character for it, and what the
//                        decoder makes of ESC and the characters after it counts (a sequence
//                        typed or pasted as characters is the key it names).
//   Alt and a character  ESC and the character, as terminals send it: Alt and a printable ASCII
//                        key is some other key; AltGr (Ctrl and Alt together) types its
//                        character. A character the console gives on the release of Alt is the
//                        one typed on the keypad with Alt held; the keypad's keys typed for it
//                        make nothing.
//   a key with a name    Up, Down, Left, Right, Home, End and Delete, named as on every system;
//                        with Shift, Ctrl or Alt held (Ctrl-Left, ...), or any other key without
//                        a character (function keys, Insert, Page Up, a key the console could
//                        not name), some other key.
//   nothing              a release; Shift, Ctrl, Alt, the Windows and lock keys on their own.
//
// A key held until it repeats is one press for each repeat: the caller translates the event
// again for each.
#pragma once

#include <windows.h>

#include "text/keys.h"

namespace cars::windows {

struct key_reader {
    key_decoder decoder;
    wchar_t high_surrogate;  // the first half of a character beyond 16 bits; 0: none
};

// Every byte fed makes at most two keys (one that ended before it, then itself), and one press
// feeds at most eight: a lone surrogate's three, the ESC of Alt, a character's four.
inline constexpr int most_keys_per_press = 16;

struct press_keys {
    key keys[most_keys_per_press];
    int count;
};

// The keys one press of the event makes, in order; none while a key is not whole yet.
press_keys keys_of_press(key_reader& reader, const KEY_EVENT_RECORD& event);
// Whether the event makes a press at all, a key now or a part of one.
bool is_press(const KEY_EVENT_RECORD& event);
// True while the decoder holds a key begun and not whole: it is whole once key_wait_ms pass
// with nothing more.
bool reader_holds(const key_reader& reader);
key reader_wait_ended(key_reader& reader);

}  // namespace cars::windows
