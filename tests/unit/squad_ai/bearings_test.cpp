// Bearings between members and points, the field-of-view test and the line of sight.
#include "game/machine/ee_float.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "tests/unit/squad_ai/squad_rig.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace mr {
namespace {

using namespace squad_member;
using test::SquadRig;

constexpr std::uint32_t kFovTable = 0x308B60;
constexpr std::uint32_t kPi = 0x40490FDB;  // 3.14159274f

test::MissionImageBuilder bearing_image() {
    test::MissionImageBuilder b = test::squad_image(4);
    b.put32(0x3A7280, kPi).put32(0x3A7284, kPi).put16(kFovTable + 2 * 3, 30);
    return b;
}

void place(SquadRig& r, int g, int k, std::int32_t x, std::int32_t z) {
    r.member(g, k).put32(kX, x);
    r.member(g, k).put32(kZ, z);
}

TEST(Bearings, MemberAndPointBearings) {
    SquadRig r(bearing_image());
    const struct {
        std::int32_t dx, dz;
        std::int16_t want;
    } cases[] = {
        {0, 5, 0}, {0, -5, 180}, {7, 0, 90}, {-7, 0, -90}, {1, 2, 26}, {-1, -2, -154}, {2, -1, 117}, {-589, 1000, -30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dz);
        place(r, 0, 0, 100, -40);
        place(r, 2, 1, 100 + c.dx, -40 + c.dz);
        EXPECT_EQ(squad_member_bearing(r.sim, 0, 0, 2, 1), c.want);
        EXPECT_EQ(squad_point_bearing(r.sim, 100, -40, 100 + c.dx, -40 + c.dz), c.want);
    }
}

TEST(Bearings, EqualPositions) {
    SquadRig r(bearing_image());
    place(r, 0, 0, 10, 10);
    place(r, 1, 2, 10, 10);
    const struct {
        std::int8_t steps;
        std::int16_t want;
    } cases[] = {{3, 67}, {-3, -67}, {0, 0}, {8, 180}};
    for (const auto& c : cases) {
        r.member(0, 0).put8(kHeading16B, c.steps);
        EXPECT_EQ(squad_member_bearing(r.sim, 0, 0, 1, 2), c.want) << int(c.steps);
    }
    EXPECT_EQ(squad_point_bearing(r.sim, 3, 4, 3, 4), 0);
}

// Each bearing divides by its own angle constant: with pi for members and 2 pi for points, the
// diagonal (1, 1) is 44 degrees between members and 22 between points (45 and 22.5, a hair under
// each, truncated).
TEST(Bearings, EachBearingHasItsOwnAngleDivisor) {
    test::MissionImageBuilder b = bearing_image();
    b.put32(0x3A7284, 0x40C90FDB);  // 6.28318548f
    SquadRig r(b);
    place(r, 0, 0, 10, 10);
    place(r, 1, 0, 11, 11);
    EXPECT_EQ(squad_member_bearing(r.sim, 0, 0, 1, 0), 44);
    EXPECT_EQ(squad_point_bearing(r.sim, 10, 10, 11, 11), 22);
}

TEST(Bearings, FieldOfView) {
    SquadRig r(bearing_image());
    r.member(0, 0).put8(kFovType, 3);  // half-angle 30
    place(r, 0, 0, 0, 0);
    const struct {
        std::int16_t heading;
        std::int32_t dx, dz;  // the target's bearing in the comment
        bool inside;
    } cases[] = {
        {170, 589, -1000, true},    // 150
        {170, 0, -1000, true},      // 180
        {170, -185, -1000, true},   // -170
        {170, -589, -1000, false},  // -150
        {0, -589, 1000, true},      // -30
        {0, 589, 1000, true},       // 30
        {0, 613, 1000, false},      // 31
        {-170, -589, -1000, true},  // -150: the arc -200..-140 wraps to 160..-140
        {-170, 0, -1000, true},     // 180
        {-170, 589, -1000, false},  // 150
    };
    EeFpuScope fpu;
    MissionSystems ms(r.sim);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.heading << ": " << c.dx << ", " << c.dz);
        r.member(0, 0).put16(kHeadingB, c.heading);
        place(r, 3, 0, c.dx, c.dz);
        EXPECT_EQ(ms.detection_fov_test(0, 0, 3, 0), c.inside);
    }
}

struct SightRig {
    SightRig() : r(image()) {}
    static test::MissionImageBuilder image() {
        test::MissionImageBuilder b = bearing_image();
        // Layer 1 of the 4 x 3 tile map (rows of 40 cells), every cell 255; heights -120..850.
        const std::uint32_t cells = b.layer_address(1) + 16;
        for (std::uint32_t i = 0; i < 40 * 30; ++i) b.put8(cells + i, 255);
        return b;
    }
    void cell(std::int32_t x, std::int32_t z, std::uint8_t v) {
        // The layer is read from the mission's read-only image: each look builds its own mission.
        const std::uint32_t base = r.ram.read32(r.world.terrain.map_header_address + world_ee::kMapLayers + 4) + 16;
        patches.push_back({base + static_cast<std::uint32_t>(x / 10 + (z / 10) * 40), v});
    }
    bool sight(std::int32_t x1, std::int32_t y1, std::int32_t z1, std::int32_t x2, std::int32_t y2, std::int32_t z2) {
        test::MissionImageBuilder b = image();
        for (const auto& p : patches) b.put8(p.first, p.second);
        SquadRig rig(b);
        EeFpuScope fpu;
        return MissionSystems(rig.sim).detection_line_of_sight(1, x1, y1, z1, x2, y2, z2);
    }
    SquadRig r;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> patches;
};

TEST(Bearings, LineOfSight) {
    SightRig s;
    // Byte 255 gives height 850, ground value -850: below every ray here.
    EXPECT_TRUE(s.sight(5, 100, 5, 35, 100, 5));
    EXPECT_TRUE(s.sight(5, -900, 5, 5, -900, 5));  // equal major coordinates: no sample
    // Byte 0 gives height -120: ground value 120 blocks a ray at 100 but not one at 200.
    s.cell(5, 5, 0);  // the viewer's own cell, the first sample
    EXPECT_FALSE(s.sight(5, 100, 5, 35, 100, 5));
    EXPECT_TRUE(s.sight(5, 200, 5, 35, 200, 5));
    EXPECT_FALSE(s.sight(5, 120, 5, 35, 120, 5));  // level with the ground value: blocked
    EXPECT_TRUE(s.sight(5, 121, 5, 35, 121, 5));
    EXPECT_TRUE(s.sight(15, 100, 5, 35, 100, 5));  // starting past that cell
    // Walking back, x 9..6 lie in cell 0; the target's own point is never sampled.
    EXPECT_FALSE(s.sight(35, 100, 5, 5, 100, 5));
    EXPECT_FALSE(s.sight(35, 100, 5, 8, 100, 5));
    EXPECT_TRUE(s.sight(35, 100, 5, 9, 100, 5));
    {
        // A rising ray (100 to 300 over x 5..35) passes over a blocking cell at x 20..29, where it
        // is already at 200.
        SightRig r;
        r.cell(25, 5, 0);
        EXPECT_TRUE(r.sight(5, 100, 5, 35, 300, 5));
        EXPECT_FALSE(r.sight(5, 100, 5, 35, 100, 5));
        // A slanted ray (z 5 to 25 over x 5..35) crosses into row 1 (z 10..19) by x 20 and meets
        // the blocking cell there; the same ray along row 0 is clear.
        SightRig slant;
        slant.cell(25, 15, 0);
        EXPECT_FALSE(slant.sight(5, 100, 5, 35, 100, 25));
        EXPECT_TRUE(slant.sight(5, 100, 5, 35, 100, 5));
    }
    // z as the major axis, the ray rising over a blocking cell.
    s.cell(5, 25, 0);
    EXPECT_FALSE(s.sight(5, 100, 15, 5, 100, 35));
    EXPECT_TRUE(s.sight(5, 130, 15, 5, 130, 35));
}

}  // namespace
}  // namespace mr
