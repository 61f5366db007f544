#include "text/screen_record.h"

namespace cars {

namespace {

char byte_at(const screen_record& record, std::size_t at)
{
    return record.bytes[at % record_size];
}

}  // namespace

void record_clear(screen_record& record)
{
    record.written = 0;
}

void record_append(screen_record& record, const char* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        record.bytes[(record.written + i) % record_size] = data[i];
    }
    record.written += size;
}

std::size_t record_oldest(const screen_record& record)
{
    return record.written > record_size ? record.written - record_size : 0;
}

std::size_t record_repaint_start(const screen_record& record)
{
    const std::size_t oldest = record_oldest(record);
    if (oldest == 0) {
        return 0;
    }
    for (std::size_t at = oldest; at < record.written; ++at) {
        if (byte_at(record, at) == '\n') {
            return at + 1;
        }
    }
    return oldest;
}

std::size_t record_line_start(const screen_record& record)
{
    const std::size_t oldest = record_oldest(record);
    for (std::size_t at = record.written; at > oldest; --at) {
        if (byte_at(record, at - 1) == '\n') {
            return at;
        }
    }
    return oldest;
}

int record_runs(const screen_record& record, std::size_t from, record_run runs[2])
{
    int count = 0;
    while (from < record.written) {
        const std::size_t at = from % record_size;
        const std::size_t left = record.written - from;
        const std::size_t run = left < record_size - at ? left : record_size - at;
        runs[count++] = {record.bytes + at, run};
        from += run;
    }
    return count;
}

}  // namespace cars
