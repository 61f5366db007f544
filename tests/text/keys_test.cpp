// Keys out of the bytes a terminal sends, without a terminal: each row's bytes and the keys they
// make, a key left unfinished at the end ending as it does when nothing more comes in time.
#include <string>

#include <gtest/gtest.h>

#include "text/keys.h"

namespace {

using namespace cars;

// Writes two lower-case hex digits a byte after the letter, so the character "\xc3\xa9" becomes
// "cc3a9": the kind c, then c3 and a9.
std::string hex_word(char letter, const char* bytes, std::size_t length)
{
    static const char digits[] = "0123456789abcdef";
    // Parentheses matter here: with braces this would be a string of two characters, the byte 1
    // and the letter.
    std::string out(1, letter);
    for (std::size_t i = 0; i < length; ++i) {
        // Where char is signed, a byte from 0x80 up would be negative, and the shift below would
        // then index before the table.
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 0xf];
    }
    return out;
}

// Characters and broken ones are told by their bytes, sequences by their name, so a test sees at
// once which of the three kinds came out.
std::string describe(const key& k)
{
    // Indexed by the numeric value of key_name, so the entries must keep the order of its
    // enumerators; a name added there needs its word at the same place here. The "report" entry
    // holds its place in the table, as a cursor report returns earlier with its column.
    static const char* const names[] = {"none", "up",  "down",   "right",  "left",
                                        "home", "end", "delete", "report", "other"};
    switch (k.kind) {
    case key_kind::character:
        return hex_word('c', k.bytes, k.length);
    case key_kind::broken:
        return hex_word('b', k.bytes, k.length);
    case key_kind::sequence:
        break;
    }
    if (k.name == key_name::cursor_report) {
        return "report" + std::to_string(k.reported_column);
    }
    return names[static_cast<int>(k.name)];
}

// The keys the bytes make, one word each: c and the bytes of a character, b and those of a broken
// one, or the name of a key with no character.
std::string keys_of(const std::string& bytes)
{
    // One decoder for the whole text: it keeps the unfinished key between calls.
    key_decoder decoder;
    std::string keys;
    const auto add = [&keys](const key& k) {
        if (!keys.empty()) {
            keys += ' ';
        }
        keys += describe(k);
    };
    for (std::size_t i = 0; i < bytes.size();) {
        const decoded d = decode_byte(decoder, static_cast<unsigned char>(bytes[i]));
        // With key_then_again the byte ended the key before it without being part of it, so the
        // index stays and the same byte is decoded anew. For "\xc3" followed by "4", the 4 first
        // yields bc3, then comes round again and yields c34.
        if (d.status != decode_status::key_then_again) {
            ++i;
        }
        // The status more means the byte was taken but no key is complete yet, so pressed is not
        // looked at.
        if (d.status != decode_status::more) {
            add(d.pressed);
        }
    }
    // Stands in for the time running out after the last byte. A lone ESC becomes c1b here,
    // "\x1b[1" becomes other, and "\xe2\x82" becomes be282. Without this step such a key would be
    // missing from the result.
    if (decoder_holds(decoder)) {
        add(decode_wait_ended(decoder));
    }
    return keys;
}

struct key_case {
    const char* name;
    std::string bytes;
    const char* keys;
};

// GoogleTest prints a parameter through this operator; without it a failing row would be shown as
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const key_case& c)
{
    return out << c.name;
}

class KeyDecoder : public testing::TestWithParam<key_case> {};

TEST_P(KeyDecoder, MakesTheKeys)
{
    EXPECT_EQ(keys_of(GetParam().bytes), GetParam().keys);
}

// An odd byte inside a sequence ends it as other and is then a key of its own: "\x1b[\x7f" gives
// other c7f. ESC before a printable byte makes one key with it, but before a control it is a key
// itself, so "\x1b\x01" gives c1b c01. A second bracket straight after the first takes one more
// byte, as in "\x1b[[A", whereas after a parameter it ends the sequence and the x behind it is a
// separate key.
INSTANTIATE_TEST_SUITE_P(
    Sequences, KeyDecoder,
    testing::Values(
        key_case{"ArrowsWithBracket", "\x1b[A\x1b[B\x1b[C\x1b[D", "up down right left"},
        key_case{"ArrowsInApplicationMode", "\x1bOA\x1bOB\x1bOC\x1bOD", "up down right left"},
        key_case{"HomeAndEndInEveryForm", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
                 "home end home end home end home end"},
        key_case{"Delete", "\x1b[3~", "delete"},
        key_case{"FunctionKeys", "\x1b[15~\x1b[15;2~\x1bOP\x1b[2~\x1b[6~",
                 "other other other other other"},
        key_case{"ModifiedArrowsAreOtherKeys", "\x1b[1;5C\x1b[1;2A", "other other"},
        key_case{"F1OfTheLinuxConsole", "\x1b[[A", "other"},
        key_case{"SpaceAsIntermediate", "\x1b[2 q", "other"},
        key_case{"PrivateParameter", "\x1b[?25h", "other"},
        key_case{"FirstAndLastFinals", "\x1b[@\x1b[~", "other other"},
        key_case{"TheFirstFinalEndsTheSequence", "\x1b[@x", "other c78"},
        key_case{"ABracketAfterAParameterEndsTheSequence", "\x1b[1[x", "other c78"},
        key_case{"ASequenceBrokenByTheLastC0", "\x1b[1\x1fx", "other c1f c78"},
        key_case{"LongestNamedSequenceIsItsParameters", "\x1b[" + std::string(32, '1') + "~",
                 "other"},
        key_case{"ASequenceOfAnyLengthIsOneKey", "\x1b[" + std::string(200, '1') + "~", "other"},
        key_case{"ALongSequenceBrokenByAnOddByte", "\x1b[" + std::string(40, '1') + "\x7f",
                 "other c7f"},
        key_case{"ASequenceBrokenByAnOddByte",
                 "\x1b[\x7f"
                 "9",
                 "other c7f c39"},
        key_case{"ApplicationModeBrokenByAnOddByte", "\x1bO\x7f", "other c7f"},
        key_case{"AltAndAKey", "\x1bx", "other"},
        key_case{"AltAndTheFirstAndLastPrintable", "\x1b \x1b~", "other other"},
        key_case{"EscBeforeTheLastC0IsEscItself", "\x1b\x1f", "c1b c1f"},
        key_case{"ApplicationModeTakesTheFirstPrintable", "\x1bO ", "other"},
        key_case{"ApplicationModeBrokenByTheLastC0", "\x1bO\x1f", "other c1f"},
        key_case{"LoneEsc", "\x1b", "c1b"}, key_case{"TwoEscapesAreTwoKeys", "\x1b\x1b", "c1b c1b"},
        key_case{"EscBeforeANonPrintableIsEscItself", "\x1b\x01", "c1b c01"},
        key_case{"ASequenceCutShort", "\x1b[1", "other"},
        key_case{"EscBracketAlone", "\x1b[", "other"}),
    [](const testing::TestParamInfo<key_case>& info) { return std::string(info.param.name); });

// Bytes that could still have become a character stay together when it is cut: "\xe2\x82" before a
// 4 is the single key be282. A second byte outside its lead's range breaks the lead off alone, so
// "\xe0\x9f\x80" gives be0 b9f b80, the last two being continuations that follow no lead.
INSTANTIATE_TEST_SUITE_P(
    Characters, KeyDecoder,
    testing::Values(
        key_case{"AsciiAndControls", std::string("a\x01\x7f\0", 4), "c61 c01 c7f c00"},
        key_case{"TwoBytes", "\xc3\xa9", "cc3a9"},
        key_case{"ThreeBytes", "\xe2\x82\xac", "ce282ac"},
        key_case{"FourBytes", "\xf0\x9f\x9a\x97", "cf09f9a97"},
        key_case{"FirstAndLastOfEachLength",
                 "\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
                 "cc280 cdfbf ce0a080 cefbfbf cf0908080 cf48fbfbf"},
        key_case{"AByteThatLeadsNothing", "\x80\xc0\xc1\xf5\xff", "b80 bc0 bc1 bf5 bff"},
        key_case{"BytesThatLeadNothingBeforeContinuations", "\xc1\x81\xf5\x80\x80\x80",
                 "bc1 b81 bf5 b80 b80 b80"},
        key_case{"TheFirstByteAfterTheContinuationsCutsACharacter", "\xc3\xc0", "bc3 bc0"},
        // The leads whose second byte has a narrower range: its first and last byte, then the
        // bytes just below and just above it.
        key_case{"TheSecondByteAfterE0", "\xe0\xa0\x80\xe0\xbf\xbf\xe0\x9f\x80\xe0\xc0\x80",
                 "ce0a080 ce0bfbf be0 b9f b80 be0 bc0 b80"},
        key_case{"TheSecondByteAfterED", "\xed\x80\x80\xed\x9f\xbf\xed\x7f\x80\xed\xa0\x80",
                 "ced8080 ced9fbf bed c7f b80 bed ba0 b80"},
        key_case{"TheSecondByteAfterF0",
                 "\xf0\x90\x80\x80\xf0\xbf\xbf\xbf\xf0\x8f\x80\x80\xf0\xc0\x80\x80",
                 "cf0908080 cf0bfbfbf bf0 b8f b80 b80 bf0 bc0 b80 b80"},
        key_case{"TheSecondByteAfterF4",
                 "\xf4\x80\x80\x80\xf4\x8f\xbf\xbf\xf4\x7f\x80\x80\xf4\x90\x80\x80",
                 "cf4808080 cf48fbfbf bf4 c7f b80 b80 bf4 b90 b80 b80"},
        key_case{"TwoBytesCutAtOnce",
                 "\xc3"
                 "4",
                 "bc3 c34"},
        key_case{"ThreeBytesCutLate",
                 "\xe2\x82"
                 "4",
                 "be282 c34"},
        key_case{"FourBytesCutLate",
                 "\xf0\x9f\x9a"
                 "4",
                 "bf09f9a c34"},
        key_case{"OverlongThreeBytes", "\xe0\x80", "be0 b80"},
        key_case{"OverlongFourBytes", "\xf0\x8f", "bf0 b8f"},
        key_case{"Surrogate", "\xed\xa0", "bed ba0"},
        key_case{"PastU10FFFF", "\xf4\x90", "bf4 b90"},
        key_case{"DelAfterALead", "\xc3\x7f", "bc3 c7f"},
        key_case{"NulAfterALead", std::string("\xc3\0", 2), "bc3 c00"},
        key_case{"EscAfterALead", "\xc3\x1b[A", "bc3 up"},
        key_case{"ALeadAfterALead", "\xc3\xc3\xa9", "bc3 cc3a9"},
        key_case{"ACharacterCutByTheEnd", "\xe2\x82", "be282"}),
    [](const testing::TestParamInfo<key_case>& info) { return std::string(info.param.name); });

TEST(KeyCode, IsTheFirstByteOrNoCharacter)
{
    key_decoder decoder;
    EXPECT_EQ(key_code(decode_byte(decoder, 'x').pressed), 'x');
    // The code of a high byte must come out as 0xe9 itself, not as the negative number a signed
    // char would make of it.
    EXPECT_EQ(key_code(byte_key(0xe9)), 0xe9);
    // The results of these two calls are dropped because ESC and the bracket only begin the
    // sequence; the A completes it as the up key, which has no character to give a code.
    decode_byte(decoder, 0x1b);
    decode_byte(decoder, '[');
    EXPECT_EQ(key_code(decode_byte(decoder, 'A').pressed), code_without_character);
}

}  // namespace
