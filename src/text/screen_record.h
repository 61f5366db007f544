// What the program wrote since the screen was last cleared, so that it can be shown again after
// a stop: when more was written than the record holds, its newest part, in one run of bytes.
#pragma once

#include <cstddef>

namespace cars {

inline constexpr std::size_t record_size = 16384;

struct screen_record {
    char bytes[record_size];
    std::size_t length;
    // Whether bytes[0] begins a line: since the clear, or where older bytes were dropped to make
    // room, when the drop ended at a line end.
    bool starts_a_line;
};

void record_clear(screen_record& record);
void record_append(screen_record& record, const char* data, std::size_t size);

// Where a repaint begins: the start, or once the start is lost, the first whole line kept.
std::size_t record_repaint_start(const screen_record& record);
// Where the line being written begins: after the last line end kept.
std::size_t record_line_start(const screen_record& record);

}  // namespace cars
