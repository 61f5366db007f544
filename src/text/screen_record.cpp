/*
 * Keeps the newest output in one flat buffer, sliding what is kept to the front when an append
 * would not fit. Each append that drops bytes settles starts_a_line anew for the new bytes[0], and
 * record_repaint_start relies on it to skip a line whose beginning is lost.
 */
#include "text/screen_record.h"

#include <cstring>

namespace cars {

namespace {

// Room is made half a record at a time, so that bytes are moved once for every half written,
// and up to a line end where there is one, so that what is kept begins a line.
void drop_oldest(screen_record& record, std::size_t at_least)
{
    std::size_t drop = at_least > record_size / 2 ? at_least : record_size / 2;
    // A short record goes whole: with 100 bytes held and 16300 coming, at_least is 16 and half a
    // record 8192, so drop is 100.
    drop = drop < record.length ? drop : record.length;
    // The search begins at the last byte dropped, since a line end there already makes the cut a
    // clean one.
    const void* line_end = std::memchr(record.bytes + drop - 1, '\n', record.length - drop + 1);
    bool whole = drop > 0 && record.bytes[drop - 1] == '\n';
    if (!whole && line_end != nullptr) {
        drop = static_cast<std::size_t>(static_cast<const char*>(line_end) - record.bytes) + 1;
        whole = true;
    }
    std::memmove(record.bytes, record.bytes + drop, record.length - drop);
    record.length -= drop;
    record.starts_a_line = whole;
}

}  // namespace

void record_clear(screen_record& record)
{
    record.length = 0;
    record.starts_a_line = true;
}

void record_append(screen_record& record, const char* data, std::size_t size)
{
    if (size >= record_size) {
        // Read before the copy overwrites the old bytes: when size is exactly record_size, only
        // they tell whether data begins a line.
        const bool whole =
            record.length == 0 ? record.starts_a_line : record.bytes[record.length - 1] == '\n';
        const std::size_t skipped = size - record_size;
        std::memcpy(record.bytes, data + skipped, record_size);
        record.length = record_size;
        record.starts_a_line = skipped == 0 ? whole : data[skipped - 1] == '\n';
        return;
    }
    if (record.length + size > record_size) {
        drop_oldest(record, record.length + size - record_size);
    }
    std::memcpy(record.bytes + record.length, data, size);
    record.length += size;
}

std::size_t record_repaint_start(const screen_record& record)
{
    if (record.starts_a_line) {
        return 0;
    }
    const void* line_end = std::memchr(record.bytes, '\n', record.length);
    return line_end == nullptr
               ? 0
               : static_cast<std::size_t>(static_cast<const char*>(line_end) - record.bytes) + 1;
}

std::size_t record_line_start(const screen_record& record)
{
    // A record that ends in a line end gives its length: the line being written is still empty.
    for (std::size_t at = record.length; at > 0; --at) {
        if (record.bytes[at - 1] == '\n') {
            return at;
        }
    }
    return 0;
}

}  // namespace cars
