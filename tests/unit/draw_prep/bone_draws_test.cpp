// Bone draw records: the screen test and its guard band, the matrices and GS words written into a
// bone's draw area, fog modes, point lights, the flat colour matrix, the draw-distance override,
// and the whole call through posing.
#include "game/machine/ee_float.hpp"
#include "game/mission/effects/bone_draws.hpp"
#include "game/mission/effects/fx_state.hpp"
#include "tests/support/bone_draw_rig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace mr {
namespace {

using test::as_float;
using test::BoneRig;

// Hands made-up poses straight to bone_draw_records, so these tests cover the record step without
// the posing before it. It reads rig.sim, so rig.start() has to come first.
std::vector<BoneDrawRecord> records_of(BoneRig& rig, const std::vector<PosedBone>& posed) {
    return bone_draw_records(*rig.sim, rig.instance, posed);
}

// Follows one bone through every output at once: the returned record, the words in the bone
// itself, and the matrices and GS words in its draw area. The later tests each vary one of these
// inputs.
TEST(BoneDraws, ADrawnBoneGetsItsAreaMatricesGsWordsAndRecord) {
    BoneRig rig;
    rig.start();
    const auto records = records_of(rig, {BoneRig::posed(1, 100, 50, 10)});
    ASSERT_EQ(records.size(), 1u);
    const BoneDrawRecord& r = records[0];
    const std::uint32_t d = rig.area(1);
    EXPECT_EQ(r.bone, 1);
    EXPECT_EQ(r.address, d);
    // The bone keeps the address of its draw area at +12; the tests of undrawn bones expect this
    // word to stay 0.
    EXPECT_EQ(rig.r32(rig.bone(1) + 12), d);
    EXPECT_EQ(r.draw_value, 16);  // w = 1 in 12.4
    EXPECT_EQ(r.patch, 0);
    EXPECT_EQ(r.patch_offset, 0);
    EXPECT_EQ(r.patch_values, (std::array<std::uint32_t, 3>{}));
    // Projected origin: pixel (100, 50) plus the offsets, depth 10.
    EXPECT_EQ(static_cast<std::int32_t>(rig.r32(rig.bone(1) + 32)), 16 * 2148);
    // Screen positions are 12.4 fixed point with 2048 added to the pixel: y = 50 gives 50 + 2048 =
    // 2098, stored as 16 * 2098 = 33568.
    EXPECT_EQ(static_cast<std::int32_t>(rig.r32(rig.bone(1) + 36)), 16 * 2098);
    // Depth is scaled by 16 too but gets no 2048 offset, so 10 becomes 160.
    EXPECT_EQ(static_cast<std::int32_t>(rig.r32(rig.bone(1) + 40)), 160);
    // Screen matrix: the bone's placement times the view-projection.
    const auto sm = rig.matrix(d + BoneRig::kScreenAt);
    // The translation sits in elements 12 to 14, and the 2048 offset is already part of it, which
    // is why 100 appears as 2148.
    EXPECT_EQ(sm[0], 1.0f);
    EXPECT_EQ(sm[12], 2148.0f);
    EXPECT_EQ(sm[13], 2098.0f);
    EXPECT_EQ(sm[14], 10.0f);
    EXPECT_EQ(sm[15], 1.0f);
    // Light matrix: the reversed unit directions as columns (identity bone rotation).
    const auto lb = rig.matrix(d + BoneRig::kLightAt);
    // The index is 4 * component + light. Light 0 points along (0, -1, 0); reversed it is (0, 1,
    // 0), so its y entry in column 0 is +1.
    EXPECT_EQ(lb[4 * 1 + 0], 1.0f);   // light 0 points down: -y
    EXPECT_EQ(lb[4 * 0 + 1], -1.0f);  // light 1 along +x
    EXPECT_EQ(lb[4 * 2 + 2], -1.0f);  // light 2 along +z
    EXPECT_EQ(lb[15], 1.0f);
    // Colour matrix: the three colours and the ambient, w 0.
    const auto c = rig.matrix(d + BoneRig::kColourAt);
    // Here the rows are the lights, the other way round from the light matrix: the index is 4 *
    // light + component, and row 3 is the ambient. So c[9] is the green of light 2 and c[13] the
    // ambient green.
    EXPECT_EQ(c[0], 0.25f);
    EXPECT_EQ(c[2], 0.75f);
    EXPECT_EQ(c[4], 0.125f);
    EXPECT_EQ(c[9], 0.0625f);
    EXPECT_EQ(c[13], 0.2f);
    EXPECT_EQ(c[3], 0.0f);
    EXPECT_EQ(c[15], 0.0f);
    // GS words in their places, the global scales times 500.
    const std::uint32_t gs = d + BoneRig::kGsAt;
    // The low digits of these words give their place, so 0xAB000003 belongs at +12. Some slots
    // hold computed floats instead, such as the scaled value at +28 and the fog pair at +44 and
    // +60.
    EXPECT_EQ(rig.r32(gs + 0), 0xAB000000u);
    EXPECT_EQ(rig.r32(gs + 4), 0xAB000001u);
    EXPECT_EQ(rig.r32(gs + 12), 0xAB000003u);
    EXPECT_EQ(rig.r32(gs + 16), 0xAB000004u);
    EXPECT_EQ(rig.r32(gs + 20), 0xAB000005u);
    EXPECT_EQ(rig.rf(gs + 28), 1000.0f);
    EXPECT_EQ(rig.rf(gs + 48), 500.0f);
    EXPECT_EQ(rig.rf(gs + 52), 1000.0f);
    // The two fog terms are written to globals as well as to the draw area, and both copies must
    // agree. The fog tests read +44 as U and +60 as S.
    EXPECT_EQ(rig.r32(gs + 44), rig.r32(0x3A863C));
    EXPECT_EQ(rig.r32(gs + 60), rig.r32(0x3A8640));
}

// The frame word is 3, an odd value, so the area must come from the array whose address the
// instance holds at +60. Bone 0 is used because its area is the start of that array, with no
// per-bone offset to add.
TEST(BoneDraws, TheSecondDrawWordArrayServesOddFrames) {
    BoneRig rig;
    rig.image.put32(0x3A8214, 3);
    rig.start();
    const auto records = records_of(rig, {BoneRig::posed(0, 100, 50)});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].address, rig.image.get32(rig.instance + 60));
}

// The screen test, one row per case: the bone's radius and half extents, its place, the widening
// k, and whether it is drawn.
struct ScreenCase {
    const char* name;
    // The rows with radius 0 exercise the guard band on the origin alone; those with radius 1 also
    // bring in the eight corners built from the half extents.
    float radius;
    std::array<float, 3> extent;
    float x, y;
    // Widening applies to both sides: k = 107 makes the width 640 + 2 * 107 = 854, with the edges
    // at -107 and 747. With the 810 pixel band the limits are -917 and 1557.
    std::int32_t k;
    bool drawn;
    // The comparison uses the raw fixed-point word, not the depth it stands for. A word of 16
    // against a near depth of 16.0 is rejected, and against 15.5 it passes.
    float near = 0.5f;  // the near depth, against the depth words (16 here: w 1 in 12.4)
};

// A bone is dropped only when all eight corners lie beyond the same edge. With x = 320 and a half
// extent of 400 the corners fall at -80 and 720, four off each side, and the bone is still drawn.
// Corners exactly on an edge count as outside: 650 - 10 = 640 and -10 + 10 = 0 are both rejected.
// Vertically the guard is (4096 - 448) / 4 = 912 pixels.
TEST(BoneDraws, TheScreenTestKeepsTheGuardBandAndCountsCorners) {
    // Guard band (4096 - 640) / 4 = 864 pixels; widened by 107: (4096 - 854) / 4 = 810 pixels
    // beyond an edge that lies 107 pixels further out.
    const ScreenCase cases[] = {
        {"origin on screen", 0, {}, 320, 200, 0, true},
        {"origin just inside the left guard", 0, {}, -863, 200, 0, true},
        {"origin at the left guard", 0, {}, -864, 200, 0, false},
        {"origin just inside the right guard", 0, {}, 1503, 200, 0, true},
        {"origin at the right guard", 0, {}, 1504, 200, 0, false},
        {"origin inside the widened left guard", 0, {}, -916, 200, 107, true},
        {"origin at the widened left guard", 0, {}, -917, 200, 107, false},
        {"origin inside the widened right guard", 0, {}, 1556, 200, 107, true},
        {"origin at the widened right guard", 0, {}, 1557, 200, 107, false},
        {"origin below the bottom guard", 0, {}, 320, 448 + 912, 0, false},
        {"origin inside the bottom guard", 0, {}, 320, 448 + 911, 0, true},
        {"eight corners left of the screen", 1, {10, 10, 10}, -50, 200, 0, false},
        {"four corners left, four right", 1, {400, 10, 10}, 320, 200, 0, true},
        {"eight corners below the screen", 1, {10, 10, 10}, 320, 500, 0, false},
        {"eight corners just off the left edge, k keeps them", 1, {10, 10, 10}, -20, 200, 107, true},
        {"eight corners right of the screen, four on its edge", 1, {10, 10, 10}, 650, 200, 0, false},
        {"eight corners left of the screen, four on its edge", 1, {10, 10, 10}, -10, 200, 0, false},
        {"eight corners at the near depth", 1, {10, 10, 10}, 320, 200, 0, false, 16.0f},
        {"eight corners just beyond the near depth", 1, {10, 10, 10}, 320, 200, 0, true, 15.5f},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh rig, so a draw area address left at +12 by an earlier row cannot
        // upset the check for 0.
        BoneRig rig;
        // Bone data goes into the image before start(), while the view widening is a field of the
        // simulation and can only be set after it.
        rig.image.put_float(rig.bone(0) + 60, c.radius);
        rig.image.put_float(0x3A7FFC, c.near);
        for (std::uint32_t i = 0; i < 3; ++i) rig.image.put_float(rig.bone(0) + 48 + 4 * i, c.extent[i]);
        rig.start();
        rig.sim->extra_view_width = c.k;
        const auto records = records_of(rig, {BoneRig::posed(0, c.x, c.y)});
        EXPECT_EQ(records.size(), c.drawn ? 1u : 0u);
        // The projected origin is written either way; the draw area only for a drawn bone.
        EXPECT_EQ(static_cast<std::int32_t>(rig.r32(rig.bone(0) + 32)),
                  static_cast<std::int32_t>(std::lround(16 * (c.x + 2048))));
        // The fourth word is w itself in 12.4, so w = 1 reads 16 whether or not the bone is drawn.
        EXPECT_EQ(static_cast<std::int32_t>(rig.r32(rig.bone(0) + 44)), 16);
        EXPECT_EQ(rig.r32(rig.bone(0) + 12), c.drawn ? rig.area(0) : 0u);
    }
}

// Separates two ways of not being drawn: a bone whose word at +4 is 0 is skipped before
// projection, while one stopped by the near depth has already had its position written.
TEST(BoneDraws, ABoneNotDrawnOrBehindTheNearDepthWritesNothingOrOnlyItsPosition) {
    BoneRig rig;
    rig.image.put32(rig.bone(0) + 4, 0);
    rig.image.put_float(0x3A7FFC, 2.0f);  // the depth word 16 (w = 1) is not beyond 2.0 ...
    rig.start();
    // The old value is kept so that the check below shows the word was left alone, whatever it
    // held.
    const std::uint32_t before = rig.r32(rig.bone(0) + 32);
    EXPECT_TRUE(records_of(rig, {BoneRig::posed(0, 100, 50)}).empty());
    EXPECT_EQ(rig.r32(rig.bone(0) + 32), before);  // +4 of 0: nothing at all
    EXPECT_EQ(rig.r32(rig.bone(0) + 12), 0u);
    // ... and 16 <= 2.0 is false, so the other bone, in the middle of the screen, is drawn;
    // with the near depth at 16 it is not, though its position is written.
    EXPECT_EQ(records_of(rig, {BoneRig::posed(1, 100, 50)}).size(), 1u);
    // The simulation is running by now, so the change goes through its memory and not through the
    // image.
    rig.mem().write_float(0x3A7FFC, 16.0f);
    // The draw just above left an area address here. Without this reset the final check for 0
    // could not tell a new write from the old one.
    rig.mem().write32(rig.bone(1) + 12, 0);
    // The y moves from 50 to 60 so that a fresh write can be recognised: the expected 60 + 2048 =
    // 2108 differs from the 2098 left by the previous call.
    EXPECT_TRUE(records_of(rig, {BoneRig::posed(1, 100, 60)}).empty());
    EXPECT_EQ(static_cast<std::int32_t>(rig.r32(rig.bone(1) + 36)), 16 * 2108);
    EXPECT_EQ(rig.r32(rig.bone(1) + 12), 0u);
}

// U + S / z is G at the near distance and E at the far one.
float fog_at(float u, float s, float z) { return u + s / z; }

// Runs each mode on two bones with the same flags, then reads the fog words of the second, so the
// result must hold beyond the first bone of a call.
TEST(BoneDraws, FogModesFromTheFlagsAndTheStaleNearValueOfModeTwo) {
    struct Case {
        const char* name;
        // A bone's own flags count whether or not units are being drawn. With 0x300 both mode bits
        // are set and mode 2 wins over mode 1.
        std::uint32_t bone_flags;
        // These flags count only while unit_drawing is set; the fourth row sets 0x100 without it
        // and stays in mode 0.
        std::uint32_t fog_flags;
        bool unit_drawing;
        int mode;
    };
    const Case cases[] = {
        {"mode 0", 0, 0, false, 0},
        {"mode 1 by the bone", 0x100, 0, false, 1},
        {"mode 1 by the model stage's flags", 0, 0x100, true, 1},
        {"the model stage's flags ignored outside unit drawing", 0, 0x100, false, 0},
        {"mode 2 by the bone", 0x300, 0, false, 2},
        {"mode 2 by the model stage's flags", 0, 0x200, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoneRig rig;
        rig.image.put32(rig.bone(0) + 284, c.bone_flags).put32(rig.bone(1) + 284, c.bone_flags);
        rig.start();
        rig.sim->unit_drawing = c.unit_drawing ? 1 : 0;
        rig.sim->draw_fog_flags = c.fog_flags;
        const auto records = records_of(rig, {BoneRig::posed(0, 100, 50), BoneRig::posed(1, 200, 50)});
        ASSERT_EQ(records.size(), 2u);
        const std::uint32_t gs = rig.area(1) + BoneRig::kGsAt;
        const float u = rig.rf(gs + 44), s = rig.rf(gs + 60);
        const auto& hits = rig.sim->hit_counters();
        const auto it = hits.find("FUN_0015c6d8 fog mode 2 (stale near value)");
        if (c.mode == 2) {
            // With S = 0 the formula gives 255 + 0 / z, the same fog value at every distance.
            EXPECT_EQ(u, 255.0f);
            EXPECT_EQ(s, 0.0f);
            // In mode 2 this word is not the 1000.0 that the other modes put at +28.
            EXPECT_EQ(rig.r32(gs + 28), 0x55555555u);
            ASSERT_NE(it, hits.end());
            EXPECT_EQ(it->second, 2u);  // once per drawn bone
            // The near and far checks below solve for distances, which a constant fog value does
            // not have.
            continue;
        }
        EXPECT_EQ(it, hits.end());
        EXPECT_EQ(rig.rf(gs + 28), 1000.0f);
        // Near 10, far 110, G 255, E 0; mode 1 moves near to 10 + 100 * 7 / 14 = 60.
        const float near = c.mode == 1 ? 60.0f : 10.0f;
        // Two equations fix U and S. In mode 0, S * (1/10 - 1/110) = 255 gives S = 2805 and U =
        // -25.5, so z = 10 yields -25.5 + 280.5 = 255. In mode 1, with near at 60, S = 33660 and U
        // = -306. The tolerance absorbs float rounding.
        EXPECT_NEAR(fog_at(u, s, near), 255.0f, 0.01f);
        EXPECT_NEAR(fog_at(u, s, 110.0f), 0.0f, 0.01f);
        EXPECT_EQ(rig.rf(0x3A863C), u);
        EXPECT_EQ(rig.rf(0x3A8640), s);
    }
}

// The fog block has to be named by draw_fog_block and unit_drawing has to be set; the test sets
// both after start().
TEST(BoneDraws, TheFocusFogBlockServesWhileUnitsAreDrawn) {
    BoneRig rig;
    // The four floats are near, far, G and E in that order. For 20, 220, 100 and 50 this gives S =
    // 50 * 22 = 1100 and U = 45, and 45 + 1100 / 20 = 100.
    for (std::uint32_t k = 0; k < 4; ++k) rig.image.put_float(0x334998 + 4 * k, std::array<float, 4>{20, 220, 100, 50}[k]);
    rig.start();
    rig.sim->unit_drawing = 1;
    rig.sim->draw_fog_block = 0x334998;
    ASSERT_EQ(records_of(rig, {BoneRig::posed(0, 100, 50)}).size(), 1u);
    const std::uint32_t gs = rig.area(0) + BoneRig::kGsAt;
    EXPECT_NEAR(fog_at(rig.rf(gs + 44), rig.rf(gs + 60), 20.0f), 100.0f, 0.01f);
    EXPECT_NEAR(fog_at(rig.rf(gs + 44), rig.rf(gs + 60), 220.0f), 50.0f, 0.01f);
}

// The scaled values travel in the record's patch fields, while the words in the draw area stay as
// they are without an override.
TEST(BoneDraws, TheDrawDistanceOverrideAndExtendedFog) {
    struct Case {
        const char* name;
        float factor;
        // Without extended fog the factor changes only the first patch value and the fog keeps its
        // distances 10 and 110. With it, both distances are multiplied by the factor.
        bool extended;
        float near, far;  // the distances the override's fog puts G and E at
    };
    const Case cases[] = {
        {"factor 2", 2.0f, false, 10.0f, 110.0f},
        {"factor 2, extended fog", 2.0f, true, 20.0f, 220.0f},
        {"factor 8, extended fog", 8.0f, true, 80.0f, 880.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoneRig rig;
        rig.start();
        rig.sim->draw_distance_factor = c.factor;
        rig.sim->extended_fog = c.extended ? 1 : 0;
        const auto records = records_of(rig, {BoneRig::posed(0, 100, 50)});
        ASSERT_EQ(records.size(), 1u);
        const BoneDrawRecord& r = records[0];
        // The first test sets no factor and expects 0 here, with offset and values 0 as well.
        EXPECT_EQ(r.patch, 1);
        EXPECT_EQ(r.patch_offset, static_cast<std::int32_t>(BoneRig::kGsAt));
        // The patch values are float bit patterns held in integers, so they are turned back before
        // comparing.
        EXPECT_EQ(as_float(r.patch_values[0]), 1000.0f * c.factor);
        const float u = as_float(r.patch_values[1]), s = as_float(r.patch_values[2]);
        // Scaling both distances by the factor scales S and leaves U alone: for factor 2 with
        // extended fog S goes from 2805 to 5610 and U stays -25.5, and -25.5 + 5610 / 20 = 255.
        EXPECT_NEAR(fog_at(u, s, c.near), 255.0f, 0.05f);
        EXPECT_NEAR(fog_at(u, s, c.far), 0.0f, 0.05f);
        // EE memory keeps the unscaled words.
        const std::uint32_t gs = rig.area(0) + BoneRig::kGsAt;
        EXPECT_EQ(rig.rf(gs + 28), 1000.0f);
        EXPECT_NEAR(fog_at(rig.rf(gs + 44), rig.rf(gs + 60), 10.0f), 255.0f, 0.01f);
    }
}

// A point light must be nearer than the larger of d1 and d2, takes over that light, and leaves its
// own distance there for the next comparison. With 50 and 50, a light 10 away takes light 1; the
// next, 5 away, then faces 10 and 50 and takes light 2.
TEST(BoneDraws, PointLightsReplaceTheLightWithTheLargerRemainingDistance) {
    struct Light {
        std::uint32_t slot;
        std::array<float, 3> position;
        std::array<float, 3> colour;
        // Multiplies the measured distance, so a value of 2 makes a light 10 away count as 20
        // away.
        float range_scale = 1.0f;
    };
    struct Case {
        const char* name;
        float d1, d2;
        std::vector<Light> lights;
        std::uint32_t bone_flags;
        std::array<float, 3> colour1, colour2;  // rows 1 and 2 of the colour matrix
        float distance_scale = 1.0f;
    };
    // The bone lies at (100, 50, 10); distance scale 1, range 100, threshold 60, bright colour 90.
    const std::array<float, 3> base1 = {0.125f, 0, 0}, base2 = {0, 0.0625f, 0};
    // Each colour component loses the scaled distance and stops at 0: {30, 40, 5} at distance 10
    // gives {20, 30, 0}, and at 20 gives {10, 20, 0}. A result above the threshold 60 is replaced
    // by the bright colour: 80 - 5 = 75 becomes 90, while 6 - 5 = 1 stays.
    const Case cases[] = {
        {"d1 >= d2: light 1", 50, 50, {{3, {100, 50, 20}, {30, 40, 5}}}, 0, {20, 30, 0}, base2},
        {"d1 < d2: light 2", 40, 50, {{3, {100, 50, 20}, {30, 40, 5}}}, 0, base1, {20, 30, 0}},
        {"a second closer light takes the other slot", 50, 50,
         {{3, {100, 50, 20}, {30, 40, 5}}, {5, {100, 45, 10}, {80, 6, 0}}}, 0, {20, 30, 0}, {90, 1, 0}},
        {"beyond the range", 50, 50, {{3, {100, 50, 300}, {30, 40, 5}}}, 0, base1, base2},
        {"not closer than the start distances", 5, 5, {{3, {100, 50, 20}, {30, 40, 5}}}, 0, base1, base2},
        {"bone flag 0x40 keeps the light block's lights", 50, 50, {{3, {100, 50, 20}, {30, 40, 5}}}, 0x40, base1,
         base2},
        // A distance of 10 scaled to 20 by the slot's range scale or by the distance scale.
        {"the slot's range scale", 50, 50, {{3, {100, 50, 20}, {30, 40, 5}, 2.0f}}, 0, {10, 20, 0}, base2},
        {"the distance scale", 50, 50, {{3, {100, 50, 20}, {30, 40, 5}}}, 0, {10, 20, 0}, base2, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoneRig rig;
        rig.image.put_float(0x3A8708, c.d1).put_float(0x3A870C, c.d2);
        rig.image.put_float(0x3A7290, c.distance_scale).put_float(0x3A7294, 100.0f).put_float(0x3A728C, 60.0f);
        // The three bright components are 90, 91 and 92, so taking the wrong one for red would
        // show up as a value other than 90.
        for (std::uint32_t i = 0; i < 3; ++i) rig.image.put_float(0x3A7298 + 4 * i, 90.0f + static_cast<float>(i));
        rig.image.put32(rig.bone(0) + 284, c.bone_flags);
        rig.start();
        fx::State& fx = rig.sim->effects_state();
        for (const Light& l : c.lights) {
            // The slot number has to be listed as used as well as filled in. The order of this
            // list is the order in which the two-light case expects the lights to be weighed.
            fx.used_slots.push_back(l.slot);
            fx::EffectSlot& s = fx.slots[l.slot];
            for (std::size_t i = 0; i < 3; ++i) {
                s.light_position[i] = l.position[i];
                s.light_colour[i] = l.colour[i];
            }
            // The range scale is read from the slot's light_age field.
            s.light_age = l.range_scale;
        }
        ASSERT_EQ(records_of(rig, {BoneRig::posed(0, 100, 50, 10)}).size(), 1u);
        const auto m = rig.matrix(rig.area(0) + BoneRig::kColourAt);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(m[4 + i], c.colour1[i]) << "light 1 component " << i;
            EXPECT_EQ(m[8 + i], c.colour2[i]) << "light 2 component " << i;
        }
    }
}

// Both start distances are 50, so the tie goes to light 1 and its direction is found in column 1
// of the light matrix.
TEST(BoneDraws, APointLightAlsoTurnsTheLightDirection) {
    BoneRig rig;
    rig.image.put_float(0x3A8708, 50).put_float(0x3A870C, 50);
    rig.image.put_float(0x3A7290, 1.0f).put_float(0x3A7294, 100.0f).put_float(0x3A728C, 60.0f);
    rig.start();
    fx::State& fx = rig.sim->effects_state();
    fx.used_slots.push_back(7);
    fx.slots[7].light_position = {100, 50, 30};  // 20 behind the bone along z
    fx.slots[7].light_colour = {30, 30, 30};
    fx.slots[7].light_age = 1.0f;
    ASSERT_EQ(records_of(rig, {BoneRig::posed(0, 100, 50, 10)}).size(), 1u);
    const auto lb = rig.matrix(rig.area(0) + BoneRig::kLightAt);
    // The direction from the light to the bone is -z; its reversed unit vector is +z in column 1.
    EXPECT_EQ(lb[4 * 2 + 1], 1.0f);
    // Light 1 of the light block has -1 in this place, as the first test shows. A 0 means the
    // whole direction was replaced and not only its z component.
    EXPECT_EQ(lb[4 * 0 + 1], 0.0f);
}

// Bone flag 0x20 selects this matrix. Each component is the ambient plus half the sum of the
// positive colours: for reds 1 and 0.5 that is 0.1 + 1.5 / 2 = 0.85. Zero and negative colours add
// nothing.
TEST(BoneDraws, TheFlatColourMatrixAveragesTheAmbientWithHalfThePositiveColours) {
    struct Case {
        const char* name;
        std::array<std::array<float, 3>, 3> colours;
        // The w values match a product of 1 / (n + 1) over the three components, n being the
        // number of positive colours in each: two reds give 1/3, and one in each component gives
        // 1/2 * 1/2 * 1/2 = 0.125.
        std::array<float, 4> row3;
    };
    // Ambient (0.1, 0.2, 0.3).
    const Case cases[] = {
        {"no positive colour", {{{0, -1, 0}, {0, 0, -0.5f}, {-2, 0, 0}}}, {0.1f, 0.2f, 0.3f, 1.0f}},
        {"two positive reds", {{{1, 0, 0}, {0.5f, 0, 0}, {0, 0, 0}}}, {0.85f, 0.2f, 0.3f, 1.0f / 3.0f}},
        {"one colour in each component", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0.6f, 0.7f, 0.8f, 0.125f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoneRig rig;
        for (int k = 0; k < 3; ++k) rig.light(k, {0, -1, 0}, c.colours[static_cast<std::size_t>(k)]);
        rig.image.put32(rig.bone(0) + 284, 0x20);
        rig.start();
        ASSERT_EQ(records_of(rig, {BoneRig::posed(0, 100, 50)}).size(), 1u);
        const auto m = rig.matrix(rig.area(0) + BoneRig::kColourAt);
        // With the three light rows at zero, light directions cannot affect the result and only
        // row 3 is left.
        for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(m[i], 0.0f) << i;
        for (std::size_t j = 0; j < 4; ++j) EXPECT_NEAR(m[12 + j], c.row3[j], 1e-6f) << j;
    }
}

// The special bone comes first in the list, so the record for bone 1 also proves that processing
// goes on after the report.
TEST(BoneDraws, ASpecialBoneIsReportedAndGetsNoRecord) {
    BoneRig rig;
    rig.image.put32(rig.bone(0) + 284, 0x40000000);
    rig.start();
    const auto records = records_of(rig, {BoneRig::posed(0, 100, 50), BoneRig::posed(1, 120, 50)});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].bone, 1);
    EXPECT_EQ(rig.sim->not_ported_by_text().at("FUN_00156b58 special bone draw"), 1u);
    // The report is filed under unit -1, since no unit is tied to it.
    EXPECT_EQ(rig.sim->not_ported_by_unit().at(-1), 1u);
}

// An offset goes in full to light 0 and by a third to the ambient: 0.25 + 0.75 = 1.0 and 0.1 +
// 0.25 = 0.35. This needs unit_drawing set and offsets_applied clear; adding them when they are
// already in the light block would count them twice.
TEST(BoneDraws, TheModelStageOffsetsAreAddedOnlyWhenNotInTheLightBlock) {
    struct Case {
        const char* name;
        bool unit_drawing, applied;
        float offset;
        float colour0_red, ambient_red;
    };
    // Light 0 red 0.25, ambient red 0.1; offset 0.75 (a third is 0.25).
    const Case cases[] = {
        {"drawing units, offsets not applied", true, false, 0.75f, 1.0f, 0.35f},
        {"offsets already in the light block", false, true, 0.75f, 0.25f, 0.1f},
        {"not drawing units", false, false, 0.75f, 0.25f, 0.1f},
        {"drawing units with zero offsets", true, false, 0.0f, 0.25f, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoneRig rig;
        rig.start();
        rig.sim->unit_drawing = c.unit_drawing ? 1 : 0;
        rig.sim->offsets_applied = c.applied ? 1 : 0;
        rig.sim->light_offsets = {c.offset, 0, 0};
        ASSERT_EQ(records_of(rig, {BoneRig::posed(0, 100, 50)}).size(), 1u);
        const auto m = rig.matrix(rig.area(0) + BoneRig::kColourAt);
        EXPECT_FLOAT_EQ(m[0], c.colour0_red);
        EXPECT_FLOAT_EQ(m[12], c.ambient_red);
    }
}

TEST(BoneDraws, ProjectPointDividesByWAndAZeroWByTheLargestFloat) {
    // This test calls the projection directly with no rig, so it sets up the EE float scope
    // itself.
    EeFpuScope fpu;
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2};
    const auto p = project_point(m, 4, -8, 2, 1);  // w = 2
    // x, y and z are divided by w and then scaled by 16, so 4 / 2 * 16 = 32 and -8 / 2 * 16 = -64.
    // The last element is w itself times 16, not divided.
    EXPECT_EQ(p, (std::array<std::int32_t, 4>{32, -64, 16, 32}));
    const float flat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    const auto z = project_point(flat, 1, -1, 0, 1);  // w = +0
    // Multiplying by the largest float goes far past the integer range, so the conversion
    // saturates: 1 ends at the largest integer and -1 at the smallest.
    EXPECT_EQ(z[0], 0x7FFFFFFF);
    EXPECT_EQ(z[1], static_cast<std::int32_t>(0x80000000u));
    EXPECT_EQ(z[3], 0);
}

// Unlike the other tests, this one lets the simulation work out the poses from the instance
// position and the bone tree.
TEST(BoneDraws, DrawBonesPosesTheInstanceAndDrawsEveryVisibleBone) {
    BoneRig rig(3);
    // Bone 1 hangs 30 to the right of the root at (100, 50, 10) relative to the camera.
    rig.image.put32(rig.bone(1), rig.bone(0));
    // The bone's own x offset at +128 is relative to its parent, which the word at +0 names.
    rig.image.put_float(rig.bone(1) + 128, 30.0f);
    // Clearing +4 hides bone 2, so three bones give two records.
    rig.image.put32(rig.bone(2) + 4, 0);
    rig.image.put_float(rig.instance + 0, 100.0f).put_float(rig.instance + 4, 50.0f).put_float(rig.instance + 8, 10.0f);
    rig.start();
    const auto records = rig.sim->draw_bones(rig.instance, 1);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].bone, 0);
    EXPECT_EQ(records[1].bone, 1);
    EXPECT_EQ(static_cast<std::int32_t>(rig.r32(rig.bone(0) + 32)), 16 * 2148);
    // The parent's place is carried down to the child: 100 + 30 + 2048 = 2178.
    EXPECT_EQ(static_cast<std::int32_t>(rig.r32(rig.bone(1) + 32)), 16 * 2178);
    EXPECT_TRUE(rig.sim->not_ported_by_text().empty());
}

}  // namespace
}  // namespace mr
