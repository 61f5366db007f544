// The console's key events into keys: the same keys as a POSIX terminal's bytes give, for the
// events real consoles send and for those wine's console sends at a Unix terminal (characters
// typed with no virtual-key code, Esc with no character, an unnamed key with neither).
#include "terminal/windows/console_keys.h"

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using cars::key;
using cars::key_kind;
using cars::key_name;
using cars::windows::key_reader;

constexpr DWORD ctrl = LEFT_CTRL_PRESSED;
constexpr DWORD alt = LEFT_ALT_PRESSED;
constexpr DWORD alt_gr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;

KEY_EVENT_RECORD press(wchar_t unit, WORD virtual_key = 0, DWORD held = 0)
{
    KEY_EVENT_RECORD event{};
    event.bKeyDown = TRUE;
    event.wRepeatCount = 1;
    event.wVirtualKeyCode = virtual_key;
    event.uChar.UnicodeChar = unit;
    event.dwControlKeyState = held;
    return event;
}

KEY_EVENT_RECORD release(wchar_t unit, WORD virtual_key = 0, DWORD held = 0)
{
    KEY_EVENT_RECORD event = press(unit, virtual_key, held);
    event.bKeyDown = FALSE;
    return event;
}

KEY_EVENT_RECORD named(WORD virtual_key, DWORD held = 0)
{
    return press(0, virtual_key, held);
}

std::string name_of(key_name name)
{
    switch (name) {
    case key_name::up:
        return "{up}";
    case key_name::down:
        return "{down}";
    case key_name::right:
        return "{right}";
    case key_name::left:
        return "{left}";
    case key_name::home:
        return "{home}";
    case key_name::end:
        return "{end}";
    case key_name::delete_forward:
        return "{delete}";
    case key_name::other:
        return "{other}";
    case key_name::cursor_report:
        return "{report}";
    case key_name::none:
        break;
    }
    return "{none}";
}

// A character key as its bytes, a broken one as {broken} and its bytes, a named one by its name;
// keys apart by |.
std::string described(const key& k)
{
    const std::string bytes(k.bytes, k.length);
    switch (k.kind) {
    case key_kind::character:
        return bytes;
    case key_kind::broken:
        return std::string("{broken}").append(bytes);
    case key_kind::sequence:
        return name_of(k.name);
    }
    return "{?}";
}

std::string keys_of(key_reader& reader, const std::vector<KEY_EVENT_RECORD>& events)
{
    std::string all;
    for (const KEY_EVENT_RECORD& event : events) {
        const cars::windows::press_keys made = cars::windows::keys_of_press(reader, event);
        for (int i = 0; i < made.count; ++i) {
            if (!all.empty()) {
                all += '|';
            }
            all += described(made.keys[i]);
        }
    }
    return all;
}

struct key_case {
    const char* name;
    std::vector<KEY_EVENT_RECORD> events;
    std::string keys;
};

class KeyEvents : public testing::TestWithParam<key_case> {};

TEST_P(KeyEvents, MakeTheKeysOfAPosixTerminal)
{
    key_reader reader{};
    EXPECT_EQ(keys_of(reader, GetParam().events), GetParam().keys);
    EXPECT_FALSE(cars::windows::reader_holds(reader));
}

const key_case key_cases[] = {
    {"Letter", {press(L'a', 'A')}, "a"},
    {"DigitAtTheMenu", {press(L'1', '1')}, "1"},
    {"AccentedLetterWithoutAKeyCode", {press(L'\u00e9')}, "\xc3\xa9"},
    {"SharpS", {press(L'\u00df')}, "\xc3\x9f"},
    {"Omega", {press(L'\u03a9')}, "\xce\xa9"},
    {"Kanji", {press(L'\u6f22'), press(L'\u5b57')}, "\xe6\xbc\xa2|\xe5\xad\x97"},
    {"SurrogatePairIsOneKey", {press(0xd83d), press(0xde00)}, "\xf0\x9f\x98\x80"},
    // The three bytes of a lone surrogate's pattern are no character, as at a terminal.
    {"LoneHighSurrogateBeforeALetter",
     {press(0xd83d), press(L'a', 'A')},
     "{broken}\xed|{broken}\xa0|{broken}\xbd|a"},
    {"LoneLowSurrogate", {press(0xde00)}, "{broken}\xed|{broken}\xb8|{broken}\x80"},
    {"HighSurrogateBeforeANamedKey",
     {press(0xd83d), named(VK_LEFT)},
     "{broken}\xed|{broken}\xa0|{broken}\xbd|{left}"},
    {"Releases", {release(L'a', 'A'), release(0, VK_LEFT)}, ""},
    {"ModifiersAlone",
     {named(VK_SHIFT, SHIFT_PRESSED), named(VK_CONTROL, ctrl), named(VK_MENU, alt),
      named(VK_CAPITAL), named(VK_LWIN)},
     ""},
    {"Enter", {press(L'\r', VK_RETURN)}, "\r"},
    {"Backspace", {press(L'\b', VK_BACK)}, "\b"},
    {"Tab", {press(L'\t', VK_TAB)}, "\t"},
    {"CtrlLetters",
     {press(0x17, 'W', ctrl), press(0x15, 'U', ctrl), press(0x01, 'A', ctrl),
      press(0x05, 'E', ctrl), press(0x02, 'B', ctrl), press(0x06, 'F', ctrl),
      press(0x0b, 'K', ctrl)},
     "\x17|\x15|\x01|\x05|\x02|\x06|\x0b"},
    {"CtrlZ", {press(0x1a, 'Z', ctrl)}, "\x1a"},
    {"NamedKeys",
     {named(VK_UP), named(VK_DOWN), named(VK_LEFT), named(VK_RIGHT), named(VK_HOME), named(VK_END),
      named(VK_DELETE)},
     "{up}|{down}|{left}|{right}|{home}|{end}|{delete}"},
    {"NamedKeysOfTheKeypadAndEnhanced",
     {named(VK_HOME, ENHANCED_KEY | NUMLOCK_ON), named(VK_END, CAPSLOCK_ON)},
     "{home}|{end}"},
    {"NamedKeysWithAModifier",
     {named(VK_LEFT, ctrl), named(VK_HOME, SHIFT_PRESSED), named(VK_RIGHT, alt | ENHANCED_KEY)},
     "{other}|{other}|{other}"},
    {"KeysWithoutACharacter",
     {named(VK_F1), named(VK_INSERT), named(VK_PRIOR)},
     "{other}|{other}|{other}"},
    // wine's console at a Unix terminal: a sequence it cannot name (ESC [ 1 ~) is neither.
    {"KeyWithNeitherCodeNorCharacter", {named(0)}, "{other}"},
    {"AltAndALetterIsSomeOtherKey", {press(L'x', 'X', alt)}, "{other}"},
    {"AltAndANonAsciiCharacterIsEscThenIt", {press(L'\u00e9', 0, alt)}, "\x1b|\xc3\xa9"},
    {"AltGrTypesItsCharacter",
     {press(L'@', 'Q', alt_gr), press(L'\u20ac', 'E', alt_gr)},
     "@|\xe2\x82\xac"},
    {"AltAndTheKeypad",
     {named(VK_MENU, alt), named(VK_NUMPAD2, alt), release(0, VK_NUMPAD2, alt),
      named(VK_INSERT, alt), named(VK_END, alt), release(L'\u00e9', VK_MENU)},
     "\xc3\xa9"},
    {"EscAndASequenceTypedAsCharacters",
     {press(0x1b, VK_ESCAPE), press(L'[', VK_OEM_4), press(L'A', 'A', SHIFT_PRESSED)},
     "{up}"},
    {"EscWithoutACharacterAndASequence", {named(VK_ESCAPE), press(L'O'), press(L'F')}, "{end}"},
    {"EscBeforeANamedKey", {named(VK_ESCAPE), named(VK_UP)}, "\x1b|{up}"},
    {"EscBeforeANonAsciiCharacter", {press(0x1b, VK_ESCAPE), press(L'\u00df')}, "\x1b|\xc3\x9f"},
};

INSTANTIATE_TEST_SUITE_P(, KeyEvents, testing::ValuesIn(key_cases),
                         [](const testing::TestParamInfo<key_case>& info) {
                             return std::string(info.param.name);
                         });

// Esc alone is a key once nothing follows it within the wait, with or without a character.
TEST(KeyReader, EscAloneIsAKeyOnceTheWaitEnds)
{
    for (const KEY_EVENT_RECORD& esc : {press(0x1b, VK_ESCAPE), named(VK_ESCAPE)}) {
        key_reader reader{};
        EXPECT_EQ(keys_of(reader, {esc}), "");
        ASSERT_TRUE(cars::windows::reader_holds(reader));
        EXPECT_EQ(described(cars::windows::reader_wait_ended(reader)), "\x1b");
        EXPECT_FALSE(cars::windows::reader_holds(reader));
        EXPECT_EQ(keys_of(reader, {press(L'[', VK_OEM_4)}), "[");
    }
}

// A high surrogate waits for its second half: no key yet, and no wait that would end it.
TEST(KeyReader, HighSurrogateWaitsForItsSecondHalf)
{
    key_reader reader{};
    EXPECT_EQ(keys_of(reader, {press(0xd83d)}), "");
    EXPECT_FALSE(cars::windows::reader_holds(reader));
    EXPECT_EQ(keys_of(reader, {press(0xde00)}), "\xf0\x9f\x98\x80");
}

// What makes a press is what a key waiting is told by.
TEST(KeyReader, PressesAreWhatMakesKeys)
{
    EXPECT_TRUE(cars::windows::is_press(press(L'a', 'A')));
    EXPECT_TRUE(cars::windows::is_press(named(VK_ESCAPE)));
    EXPECT_TRUE(cars::windows::is_press(named(0)));
    EXPECT_TRUE(cars::windows::is_press(release(L'\u00e9', VK_MENU)));
    EXPECT_FALSE(cars::windows::is_press(release(L'a', 'A')));
    EXPECT_FALSE(cars::windows::is_press(named(VK_SHIFT, SHIFT_PRESSED)));
    EXPECT_FALSE(cars::windows::is_press(named(VK_NUMPAD5, alt)));
}

}  // namespace
