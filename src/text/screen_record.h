// What the program wrote since the screen was last cleared, so that it can be shown again after
// a stop: when more was written than the record holds, its newest part.
#pragma once

#include <cstddef>

namespace cars {

inline constexpr std::size_t record_size = 16384;

struct screen_record {
    char bytes[record_size];
    std::size_t written;  // since the clear; the last record_size of them are kept
};

void record_clear(screen_record& record);
void record_append(screen_record& record, const char* data, std::size_t size);

// The oldest byte kept, counted since the clear.
std::size_t record_oldest(const screen_record& record);
// Where a repaint begins: the start, or once the start is lost, the first whole line kept.
std::size_t record_repaint_start(const screen_record& record);
// Where the line being written begins (after the last line end kept).
std::size_t record_line_start(const screen_record& record);

// The bytes from `from` (counted since the clear, at least record_oldest) to the newest, as at
// most two runs; returns how many.
struct record_run {
    const char* data;
    std::size_t size;
};
int record_runs(const screen_record& record, std::size_t from, record_run runs[2]);

}  // namespace cars
