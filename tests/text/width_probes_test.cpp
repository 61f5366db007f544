// The glyphs every system's terminal is asked to draw at the start, and what is taken of the
// widths it was seen to draw them at.
#include <set>

#include <gtest/gtest.h>

#include "text/width_probes.h"

namespace {

using namespace cars;

struct seen_case {
    int columns;  // as the terminal was seen to draw the probe
    int taken;    // the width kept; 0: not seen
};

class WidthSeen : public testing::TestWithParam<seen_case> {};

// Nothing drawn, no console to measure on (-1), or more than any glyph takes (a row wrapped, an
// answer that was no answer to the probe): not seen, and the glyph is shown by its code.
TEST_P(WidthSeen, IsTakenOnlyWhereItIsAGlyphsWidth)
{
    for (const width_probe& probe : width_probes) {
        measured_widths widths{};
        note_width_seen(widths, probe, GetParam().columns);
        EXPECT_EQ(widths.*probe.width, GetParam().taken) << probe.glyph;
    }
}

INSTANTIATE_TEST_SUITE_P(, WidthSeen,
                         testing::Values(seen_case{-1, 0}, seen_case{0, 0}, seen_case{1, 1},
                                         seen_case{2, 2}, seen_case{widest_glyph, widest_glyph},
                                         seen_case{widest_glyph + 1, 0}, seen_case{80, 0}));

// Each kind of glyph has a probe of its own: a kind with none would never be seen.
TEST(WidthProbes, MeasureEveryKindOnce)
{
    measured_widths widths{};
    for (int i = 0; i < width_probe_count; ++i) {
        note_width_seen(widths, width_probes[i], i + 1);
    }
    const std::set<int> noted{
        widths.ambiguous, widths.emoji_presentation, widths.emoji_modifier, widths.lone_modifier,
        widths.flag,      widths.regional_indicator, widths.syllable};
    EXPECT_EQ(noted.size(), static_cast<std::size_t>(width_probe_count));
    EXPECT_EQ(noted.count(0), 0U);
}

}  // namespace
