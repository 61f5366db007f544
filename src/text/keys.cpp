/*
 * Turns a terminal's bytes into keys with a state machine that takes one byte a call. decode_byte
 * hands the byte to the step for the decoder's current stage, which either asks for more or gives
 * a key and leaves the decoder at its start. A byte that cannot belong to the key begun ends that
 * key without being taken, so the caller must feed the same byte again. If the bytes stop coming
 * in the middle of a key, decode_wait_ended gives what is held as the key.
 */
#include "text/keys.h"

#include "text/bytes.h"

namespace cars {

namespace {

key sequence_key(key_name name)
{
    return {key_kind::sequence, name, 0, {}, 0};
}

key held_key(const utf8_decoder& character, key_kind kind)
{
    key k{kind, key_name::none, character.length, {}, 0};
    for (std::size_t i = 0; i < character.length; ++i) {
        k.bytes[i] = character.held[i];
    }
    return k;
}

// The key must be built before this call, since the reset wipes the held bytes and parameters it
// is made from.
decoded finish(key_decoder& decoder, decode_status status, const key& k)
{
    decoder = key_decoder{};
    return {status, k};
}

decoded more()
{
    return {decode_status::more, {}};
}

// The keys of ESC O letter, and of ESC [ letter with no parameters.
key_name letter_key(unsigned char final)
{
    switch (final) {
    case 'A':
        return key_name::up;
    case 'B':
        return key_name::down;
    case 'C':
        return key_name::right;
    case 'D':
        return key_name::left;
    case 'H':
        return key_name::home;
    case 'F':
        return key_name::end;
    default:
        return key_name::other;
    }
}

// The keys of ESC [ number ~, as the VT220 and its successors send them.
key_name tilde_key(char number)
{
    switch (number) {
    case '1':
    case '7':
        return key_name::home;
    case '4':
    case '8':
        return key_name::end;
    case '3':
        return key_name::delete_forward;
    default:
        return key_name::other;
    }
}

// ESC [ 12 ; 40 R passes with column 40. A missing or zero column is refused, as columns count
// from 1.
bool is_cursor_report(const sequence_parameters& p, unsigned char final)
{
    return final == 'R' && p.digits_only && p.separators == 1 && p.numbers[1] > 0;
}

key control_sequence_key(const sequence_parameters& p, unsigned char final)
{
    // Tested first: the second bracket is not counted in bytes, so ESC [ [ A would otherwise pass
    // for the up arrow.
    if (p.after_bracket) {
        return sequence_key(key_name::other);
    }
    if (is_cursor_report(p, final)) {
        key report = sequence_key(key_name::cursor_report);
        report.reported_column = p.numbers[1];
        return report;
    }
    if (p.bytes == 0) {
        return sequence_key(letter_key(final));
    }
    // Exactly one byte, or ESC [ 1 5 ~ would be taken for Home by its first digit.
    if (p.bytes == 1 && final == '~') {
        return sequence_key(tilde_key(p.first));
    }
    return sequence_key(key_name::other);
}

// Growth stops once a number reaches this, which keeps int from overflowing; it is no cap on the
// value: 123456 stays at 12345.
inline constexpr int largest_reported_number = 9999;

void keep_parameter(sequence_parameters& p, unsigned char b)
{
    if (p.bytes++ == 0) {
        p.first = static_cast<char>(b);
    }
    if (b == ';') {
        // A digit after a second separator falls to the last branch, so numbers is never indexed
        // past its end.
        ++p.separators;
    } else if (b >= '0' && b <= '9' && p.separators < 2) {
        int& number = p.numbers[p.separators];
        number = number < largest_reported_number ? number * 10 + (b - '0') : number;
    } else {
        p.digits_only = false;
    }
}

decoded after_escape(key_decoder& decoder, unsigned char b)
{
    if (b == '[') {
        decoder.now = key_decoder::stage::bracket;
        return more();
    }
    if (b == 'O') {
        decoder.now = key_decoder::stage::application;
        return more();
    }
    if (is_printable_ascii(b)) {
        return finish(decoder, decode_status::key, sequence_key(key_name::other));
    }
    // ESC ESC gives one Esc key, and the second ESC then begins a key of its own.
    return finish(decoder, decode_status::key_then_again, byte_key(escape));
}

decoded in_parameters(key_decoder& decoder, unsigned char b)
{
    if (b >= 0x20 && b <= 0x3f) {
        keep_parameter(decoder.parameters, b);
        return more();
    }
    if (b >= 0x40 && b <= 0x7e) {
        return finish(decoder, decode_status::key, control_sequence_key(decoder.parameters, b));
    }
    return finish(decoder, decode_status::key_then_again, sequence_key(key_name::other));
}

decoded in_character(key_decoder& decoder, unsigned char b)
{
    switch (utf8_feed(decoder.character, b)) {
    case utf8_status::more:
        return more();
    case utf8_status::character:
        return finish(decoder, decode_status::key,
                      held_key(decoder.character, key_kind::character));
    case utf8_status::stray:  // not after a lead: the decoder began with one
    case utf8_status::broken:
        break;
    }
    // E2 82 followed by A gives one broken key of two bytes, then A as its own key.
    return finish(decoder, decode_status::key_then_again,
                  held_key(decoder.character, key_kind::broken));
}

decoded at_start(key_decoder& decoder, unsigned char b)
{
    if (b == escape) {
        decoder.now = key_decoder::stage::escape;
        return more();
    }
    if (utf8_feed(decoder.character, b) == utf8_status::more) {
        decoder.now = key_decoder::stage::utf8;
        return more();
    }
    // The feed may have left its mark on the decoder even though the byte is a whole key, so the
    // next character starts from a fresh one.
    decoder.character = utf8_decoder{};
    return {decode_status::key, byte_key(b)};
}

}  // namespace

// The cast keeps bytes from 0x80 up positive where char is signed. A typed NUL gives 0 as well,
// the same as a sequence.
int key_code(const key& k)
{
    return k.kind == key_kind::sequence ? code_without_character
                                        : static_cast<unsigned char>(k.bytes[0]);
}

key byte_key(unsigned char b)
{
    return {b < 0x80 ? key_kind::character : key_kind::broken,
            key_name::none,
            1,
            {static_cast<char>(b)},
            0};
}

decoded decode_byte(key_decoder& decoder, unsigned char b)
{
    switch (decoder.now) {
    case key_decoder::stage::start:
        return at_start(decoder, b);
    case key_decoder::stage::escape:
        return after_escape(decoder, b);
    case key_decoder::stage::bracket:
        // The stage moves on before the test, so a bracket is special only right after ESC [;
        // later it is a final byte.
        decoder.now = key_decoder::stage::parameters;
        if (b == '[') {
            decoder.parameters.after_bracket = true;
            return more();
        }
        return in_parameters(decoder, b);
    case key_decoder::stage::parameters:
        return in_parameters(decoder, b);
    case key_decoder::stage::application:
        if (is_printable_ascii(b)) {
            return finish(decoder, decode_status::key, sequence_key(letter_key(b)));
        }
        return finish(decoder, decode_status::key_then_again, sequence_key(key_name::other));
    case key_decoder::stage::utf8:
        return in_character(decoder, b);
    }
    return at_start(decoder, b);
}

// Call it only while decoder_holds is true: at the start stage it would give a key though no byte
// came.
key decode_wait_ended(key_decoder& decoder)
{
    key k = byte_key(escape);
    if (decoder.now == key_decoder::stage::utf8) {
        k = held_key(decoder.character, key_kind::broken);
    } else if (decoder.now != key_decoder::stage::escape) {
        k = sequence_key(key_name::other);
    }
    decoder = key_decoder{};
    return k;
}

bool decoder_holds(const key_decoder& decoder)
{
    return decoder.now != key_decoder::stage::start;
}

}  // namespace cars
