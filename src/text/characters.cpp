/*
 * Sorts code points by looking them up in constant tables of inclusive ranges, with one binary
 * search shared by both public tests. The search needs each table ascending by first and free of
 * overlaps; a range added out of order can make it miss characters.
 */
#include "text/characters.h"

#include <algorithm>
#include <iterator>

#include "text/east_asian_ambiguous.h"

namespace cars {

namespace {

// The format characters of Unicode 15.
constexpr code_point_range format_characters[] = {
    {0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},     {0x6DD, 0x6DD},
    {0x70F, 0x70F},     {0x890, 0x891},     {0x8E2, 0x8E2},     {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

template <std::size_t size>
bool in_ranges(const code_point_range (&ranges)[size], char32_t c)
{
    // Finds the first range that begins after c, so only the one before it can hold c. For 0x200C
    // that is 0x202A, and the range before ends at 0x200F: true; 0x2010 lands there too but lies
    // past its end: false. Below 0xAD in format_characters there is no range before, so begin is
    // tested ahead of std::prev.
    const auto after = std::upper_bound(
        std::begin(ranges), std::end(ranges), c,
        [](char32_t code, const code_point_range& range) { return code < range.first; });
    return after != std::begin(ranges) && c <= std::prev(after)->last;
}

}  // namespace

bool is_format_character(char32_t c)
{
    return in_ranges(format_characters, c);
}

bool is_east_asian_ambiguous(char32_t c)
{
    return in_ranges(east_asian_ambiguous, c);
}

}  // namespace cars
