#include "text/keys.h"

#include "text/bytes.h"

namespace cars {

namespace {

key sequence_key(key_name name)
{
    return {key_kind::sequence, name, 0, {}};
}

key held_key(key_decoder& decoder, key_kind kind)
{
    key k{kind, key_name::none, decoder.held_length, {}};
    for (std::size_t i = 0; i < decoder.held_length; ++i) {
        k.bytes[i] = decoder.held[i];
    }
    return k;
}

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

key_name control_sequence_key(const key_decoder& decoder, unsigned char final)
{
    if (decoder.unnamed) {
        return key_name::other;
    }
    if (decoder.held_length == 0) {
        return letter_key(final);
    }
    if (decoder.held_length == 1 && final == '~') {
        return tilde_key(decoder.held[0]);
    }
    return key_name::other;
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
    return finish(decoder, decode_status::key_then_again, byte_key(escape));
}

decoded in_parameters(key_decoder& decoder, unsigned char b)
{
    if (b >= 0x20 && b <= 0x3f) {
        // Past the room kept, the parameters only count the sequence as some other key.
        if (decoder.held_length < max_parameters) {
            decoder.held[decoder.held_length++] = static_cast<char>(b);
        } else {
            decoder.unnamed = true;
        }
        return more();
    }
    if (b >= 0x40 && b <= 0x7e) {
        return finish(decoder, decode_status::key, sequence_key(control_sequence_key(decoder, b)));
    }
    return finish(decoder, decode_status::key_then_again, sequence_key(key_name::other));
}

decoded in_character(key_decoder& decoder, unsigned char b)
{
    const auto lead = static_cast<unsigned char>(decoder.held[0]);
    if (!utf8_continues(lead, decoder.held_length, b)) {
        return finish(decoder, decode_status::key_then_again, held_key(decoder, key_kind::broken));
    }
    decoder.held[decoder.held_length++] = static_cast<char>(b);
    if (decoder.held_length == static_cast<std::size_t>(utf8_tail_length(lead)) + 1) {
        return finish(decoder, decode_status::key, held_key(decoder, key_kind::character));
    }
    return more();
}

decoded at_start(key_decoder& decoder, unsigned char b)
{
    if (b == escape) {
        decoder.now = key_decoder::stage::escape;
        return more();
    }
    if (utf8_tail_length(b) > 0) {
        decoder.now = key_decoder::stage::utf8;
        decoder.held[0] = static_cast<char>(b);
        decoder.held_length = 1;
        return more();
    }
    return {decode_status::key, byte_key(b)};
}

}  // namespace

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
            {static_cast<char>(b)}};
}

decoded decode_byte(key_decoder& decoder, unsigned char b)
{
    switch (decoder.now) {
    case key_decoder::stage::start:
        return at_start(decoder, b);
    case key_decoder::stage::escape:
        return after_escape(decoder, b);
    case key_decoder::stage::bracket:
        if (b == '[' && !decoder.unnamed) {
            decoder.unnamed = true;
            return more();
        }
        decoder.now = key_decoder::stage::parameters;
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

key decode_wait_ended(key_decoder& decoder)
{
    key k = byte_key(escape);
    if (decoder.now == key_decoder::stage::utf8) {
        k = held_key(decoder, key_kind::broken);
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
