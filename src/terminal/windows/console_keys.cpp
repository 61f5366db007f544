#include "terminal/windows/console_keys.h"

#include "text/bytes.h"

namespace cars::windows {

namespace {

constexpr DWORD alt_held = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD ctrl_held = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
constexpr DWORD modifiers_held = alt_held | ctrl_held | SHIFT_PRESSED;

// Keys that change what other keys type rather than being keys themselves.
bool is_modifier(WORD virtual_key)
{
    switch (virtual_key) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
        return true;
    default:
        return false;
    }
}

key_name name_of(WORD virtual_key)
{
    switch (virtual_key) {
    case VK_UP:
        return key_name::up;
    case VK_DOWN:
        return key_name::down;
    case VK_LEFT:
        return key_name::left;
    case VK_RIGHT:
        return key_name::right;
    case VK_HOME:
        return key_name::home;
    case VK_END:
        return key_name::end;
    case VK_DELETE:
        return key_name::delete_forward;
    default:
        return key_name::other;
    }
}

// The character of a press, 0 for none. Some consoles give Esc no character (wine's).
wchar_t unit_of(const KEY_EVENT_RECORD& event)
{
    const wchar_t unit = event.uChar.UnicodeChar;
    return unit == 0 && event.wVirtualKeyCode == VK_ESCAPE ? static_cast<wchar_t>(escape) : unit;
}

// Alt with a character typed on the keypad: the character comes with the release of Alt.
bool is_keypad_character(const KEY_EVENT_RECORD& event)
{
    return event.bKeyDown == 0 && event.wVirtualKeyCode == VK_MENU && event.uChar.UnicodeChar != 0;
}

// A digit of that character, typed with Alt held: Num Lock on or off, a key of the keypad.
bool is_keypad_digit(const KEY_EVENT_RECORD& event)
{
    const DWORD held = event.dwControlKeyState;
    if ((held & alt_held) == 0 || (held & ctrl_held) != 0 || (held & ENHANCED_KEY) != 0 ||
        event.uChar.UnicodeChar != 0) {
        return false;
    }
    const WORD k = event.wVirtualKeyCode;
    return (k >= VK_NUMPAD0 && k <= VK_NUMPAD9) || k == VK_INSERT || k == VK_END || k == VK_DOWN ||
           k == VK_NEXT || k == VK_LEFT || k == VK_CLEAR || k == VK_RIGHT || k == VK_HOME ||
           k == VK_UP || k == VK_PRIOR;
}

void add(press_keys& out, const key& k)
{
    if (out.count < most_keys_per_press) {
        out.keys[out.count++] = k;
    }
}

void feed(key_reader& reader, press_keys& out, const unsigned char* bytes, int length)
{
    for (int i = 0; i < length;) {
        const decoded result = decode_byte(reader.decoder, bytes[i]);
        if (result.status != decode_status::more) {
            add(out, result.pressed);
        }
        if (result.status != decode_status::key_then_again) {
            ++i;
        }
    }
}

// The UTF-8 pattern of a code point; for a lone surrogate, bytes that make no character.
int utf8_bytes(char32_t code, unsigned char* out)
{
    if (code < 0x80) {
        out[0] = static_cast<unsigned char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<unsigned char>(0xc0 | (code >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (code & 0x3f));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<unsigned char>(0xe0 | (code >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3f));
        out[2] = static_cast<unsigned char>(0x80 | (code & 0x3f));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xf0 | (code >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3f));
    out[2] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3f));
    out[3] = static_cast<unsigned char>(0x80 | (code & 0x3f));
    return 4;
}

void feed_code(key_reader& reader, press_keys& out, char32_t code)
{
    unsigned char bytes[utf8_max_length];
    feed(reader, out, bytes, utf8_bytes(code, bytes));
}

// A first half that no second half followed is no character.
void drop_high_surrogate(key_reader& reader, press_keys& out)
{
    if (reader.high_surrogate != 0) {
        feed_code(reader, out, reader.high_surrogate);
        reader.high_surrogate = 0;
    }
}

void feed_unit(key_reader& reader, press_keys& out, wchar_t unit, bool with_alt)
{
    if (IS_LOW_SURROGATE(unit) && reader.high_surrogate != 0) {
        const char32_t code = 0x10000 +
                              ((static_cast<char32_t>(reader.high_surrogate) - 0xd800) << 10) +
                              (static_cast<char32_t>(unit) - 0xdc00);
        reader.high_surrogate = 0;
        feed_code(reader, out, code);
        return;
    }
    drop_high_surrogate(reader, out);
    if (with_alt) {
        feed_code(reader, out, escape);
    }
    if (IS_HIGH_SURROGATE(unit)) {
        reader.high_surrogate = unit;  // the ESC of Alt is fed: the second half completes it
        return;
    }
    feed_code(reader, out, unit);
}

// A key with no character ends whatever was begun before it.
void add_named(key_reader& reader, press_keys& out, const KEY_EVENT_RECORD& event)
{
    drop_high_surrogate(reader, out);
    if (decoder_holds(reader.decoder)) {
        add(out, decode_wait_ended(reader.decoder));
    }
    const key_name name = (event.dwControlKeyState & modifiers_held) != 0
                              ? key_name::other
                              : name_of(event.wVirtualKeyCode);
    add(out, {key_kind::sequence, name, 0, {}, 0});
}

}  // namespace

bool is_press(const KEY_EVENT_RECORD& event)
{
    if (is_keypad_character(event)) {
        return true;
    }
    return event.bKeyDown != 0 && !is_keypad_digit(event) &&
           (unit_of(event) != 0 || !is_modifier(event.wVirtualKeyCode));
}

press_keys keys_of_press(key_reader& reader, const KEY_EVENT_RECORD& event)
{
    press_keys out{};
    if (!is_press(event)) {
        return out;
    }
    const wchar_t unit = unit_of(event);
    if (unit == 0) {
        add_named(reader, out, event);
        return out;
    }
    // Alt alone with a character, not AltGr, and not the keypad's character on Alt's release.
    const DWORD held = event.dwControlKeyState;
    const bool with_alt = event.bKeyDown != 0 && (held & alt_held) != 0 && (held & ctrl_held) == 0;
    feed_unit(reader, out, unit, with_alt);
    return out;
}

bool reader_holds(const key_reader& reader)
{
    return decoder_holds(reader.decoder);
}

key reader_wait_ended(key_reader& reader)
{
    return decode_wait_ended(reader.decoder);
}

}  // namespace cars::windows
