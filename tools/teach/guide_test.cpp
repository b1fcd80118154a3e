// Start lines on every shipped course: the field keeps its grid order across the track,
// on the track, spread out where the start funnel ends, and back on the centreline once the
// start rows are over.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "guide.h"

namespace {

// Sides of every start place, left to right, as the grid stands.
std::vector<float> grid_sides(const Course &c) {
    std::vector<float> sides;
    for (int i = 0; i < c.gate_count; i++)
        sides.push_back((float(i) - 0.5f * float(c.gate_count - 1)) * c.gate_spacing);
    return sides;
}

// Arc length past the gate where the start funnel has narrowed to the lap's width.
float funnel_end(const Course &c) {
    float lane = course_at(c, c.gate_s + 500).width;
    float past = 0;
    while (course_at(c, c.gate_s + past).width > lane + 1)
        past += 1;
    return past;
}

}  // namespace

TEST(TeachGuide, StartPlacesKeepTheirOrderOnTheTrackUntilTheStartRowsEnd) {
    const float spread_s = 450;
    for (int index = 0; index < course_count(); index++) {
        Course c;
        course_build(index, &c);
        std::vector<float> sides = grid_sides(c);
        for (float past = 0; past <= spread_s - 150; past += 5) {
            float room = 0.5f * course_at(c, c.gate_s + past).width;
            float before = -1e9f;
            for (size_t i = 0; i < sides.size(); i++) {
                float side = sides[i];
                float off = guide_side(c, side, past, spread_s);
                // Apart where a field of 20 stands; the outermost places may close up.
                bool middle = std::fabs(float(i) - 0.5f * float(sides.size() - 1)) < 10;
                EXPECT_GT(off, before + (middle ? 0.2f : 0.0f))
                    << c.name << " side " << side << " at " << past;
                EXPECT_LE(std::fabs(off), room - 4) << c.name << " side " << side << " at " << past;
                before = off;
            }
        }
        for (float side : sides)
            EXPECT_EQ(guide_side(c, side, spread_s + 1, spread_s), 0.0f) << c.name << " " << side;
    }
}

TEST(TeachGuide, TwentyRobotFieldSpreadsAcrossTheLaneWhereTheFunnelEnds) {
    for (int index = 0; index < course_count(); index++) {
        Course c;
        course_build(index, &c);
        // A field of 20 takes the middle 20 places of the grid.
        std::vector<float> sides = grid_sides(c);
        size_t first = (sides.size() - 20) / 2;
        float past = funnel_end(c);
        float left = guide_side(c, sides[first], past, 1000);
        float right = guide_side(c, sides[first + 19], past, 1000);
        float width = course_at(c, c.gate_s + past).width;
        EXPECT_GT(right - left, 0.45f * width) << c.name << " funnel ends " << past << " ft on";
    }
}
