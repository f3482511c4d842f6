// The effect stage: its opening state block, the camera shift, followers, view records, the depth
// range, and the projection of points.
#include "game/mission/effects/effect_stages.hpp"
#include "game/mission/effects/effect_systems.hpp"
#include "tests/support/effect_rig.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace mr {
namespace {

using test::EffectRig;
using test::MissionImageBuilder;

// Steps the effect object pool and projects points over a small memory image that a case fills
// through its rig, then compares what the state, the packets and the outputs hold. Cases set pool
// records directly in the state from effects_state() and then run effects_stage, or objects_step,
// which can take a callback that sees an object during its own update. State lives in the
// simulation, so a fresh EffectSystems per tick continues where the last one stopped. Projection
// cases share a fixture that has already run one step.
fx::Mat4 filled(float v) {
    fx::Mat4 m;
    m.fill(v);
    return m;
}

// Camera ground positions: earlier (x, z) minus previous (x, z) is the shift (3, -4).
void camera(MissionImageBuilder& b) {
    b.put_float(fx::ee::kCameraEarlierX, 10.0f).put_float(fx::ee::kCameraPreviousX, 7.0f);
    b.put_float(fx::ee::kCameraEarlierZ, 1.0f).put_float(fx::ee::kCameraPreviousZ, 5.0f);
}

TEST(EffectStage, ATickWithoutObjectsWritesOnlyTheDepthBufferBlock) {
    EffectRig rig;
    effects_stage(*rig.sim);
    const std::vector<std::array<std::uint64_t, 2>> expected = {{0x1000000000000001ULL, 0xE},
                                                                {0x000000010200008CULL, 0x4E}};
    EXPECT_EQ(rig.sim->effect_packets(), expected);
    EXPECT_EQ(rig.sim->effects->live_objects, 0u);
    // A stale count must be overwritten: the stage counts from zero, so 9 becomes 0 and does not
    // carry over.
    rig.sim->effects->live_objects = 9;
    effects_stage(*rig.sim);  // the vector is emptied each tick
    EXPECT_EQ(rig.sim->effect_packets(), expected);
    EXPECT_EQ(rig.sim->effects->live_objects, 0u);
}

TEST(EffectStage, ANonFollowingObjectMovesWithTheCameraFromItsSecondTick) {
    EffectRig rig(camera);
    fx::State& s = rig.sim->effects_state();
    s.objects[7].active = 1;
    s.objects[7].position = {1, 2, 3, 1};
    std::vector<fx::Vec4> seen;
    // The callback copies the position as the update sees it, which shows whether the shift came
    // before or after it.
    const auto probe = [&](EffectSystems&, fx::EffectObject& o) { seen.push_back(o.position); };
    EffectSystems(*rig.sim).objects_step(probe);
    // The first step stores the shift but does not apply it, so the first position seen is still
    // (1, 2, 3).
    EXPECT_EQ(s.objects[7].age, 2);
    EXPECT_EQ(s.objects[7].shift_x, 3.0f);
    EXPECT_EQ(s.objects[7].shift_z, -4.0f);
    EffectSystems(*rig.sim).objects_step(probe);
    EffectSystems(*rig.sim).objects_step(probe);
    // Each later step adds the shift before the callback: x goes 1, 4, 7 and z goes 3, -1, -5,
    // while y stays 2.
    const std::vector<fx::Vec4> expected = {{1, 2, 3, 1}, {4, 2, -1, 1}, {7, 2, -5, 1}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(s.live_objects, 1u);
}

TEST(EffectStage, FollowersTakeTheirSourceAndIgnoreSourcesOutOfRange) {
    struct Case {
        std::uint8_t source_kind;
        std::int32_t index;
        float expected_x;
    };
    // Source kind 1 indexes slots, kind 3 indexes model_effects, kind 2 reads the two EE addresses
    // and kind 0 takes nothing. Indices 144 for slots and 32 for model_effects are one past the
    // accepted range, and -1 is below it. A refused source leaves the object's own value, 1.
    for (const Case c : {Case{1, 3, 30}, Case{1, 144, 1}, Case{1, -1, 1}, Case{3, 31, 31}, Case{3, 32, 1},
                         Case{2, 0, 42}, Case{0, 3, 1}}) {
        SCOPED_TRACE(testing::Message() << int(c.source_kind) << " " << c.index);
        std::uint32_t vector = 0, matrix = 0;
        EffectRig rig([&](MissionImageBuilder& b) {
            camera(b);
            // Both addresses are set inside the rig's image callback and captured by reference, so
            // they hold their values by the time the object below stores them.
            vector = 0x1C10000;
            matrix = 0x1C10040;
            b.put_float(vector, 42);
            b.put_float(matrix, 42);
        });
        fx::State& s = rig.sim->effects_state();
        s.slots[3].position = {30, 0, 0, 1};
        s.slots[3].matrix = filled(30);
        s.model_effects[31].position = {31, 0, 0, 1};
        s.model_effects[31].matrix = filled(31);
        fx::EffectObject& o = s.objects[0];
        o.active = 1;
        o.follow = 1;
        o.age = 4;  // a follower is never shifted
        o.source_kind = c.source_kind;
        o.source_index = c.index;
        o.source_position = vector;
        o.source_matrix = matrix;
        o.position = {1, 0, 0, 1};
        o.matrix = filled(1);
        EffectSystems(*rig.sim).objects_step([](EffectSystems&, fx::EffectObject&) {});
        // Position and matrix carry the same number in each source, so taking one without the
        // other shows up here.
        EXPECT_EQ(o.position[0], c.expected_x);
        EXPECT_EQ(o.matrix[0], c.expected_x);
    }
}

TEST(EffectStage, AnObjectOfAnotherViewRecordSeesItsMatricesOnlyInItsOwnUpdate) {
    std::uint32_t record = 0;
    EffectRig rig([&](MissionImageBuilder& b) {
        EffectRig::matrix(b, fx::ee::kViewMatrix, filled(1));
        EffectRig::matrix(b, fx::ee::kScreenMatrix, filled(2));
        record = 0x1C20000;
        // A view record keeps its view matrix at +0x40 and its screen matrix at +0x100.
        EffectRig::matrix(b, record + 0x40, filled(3));
        EffectRig::matrix(b, record + 0x100, filled(4));
    });
    fx::State& s = rig.sim->effects_state();
    for (const int n : {0, 1, 2}) s.objects[static_cast<std::size_t>(n)].active = 1;
    // The object with its own record sits between two without one, so the third shows that the
    // shared matrices are back before the next update.
    s.objects[1].view_record = record;
    std::vector<std::pair<float, float>> seen;
    // From here fx is a variable, yet fx::EffectObject still names the namespace, because lookup
    // before :: ignores variables.
    EffectSystems fx(*rig.sim);
    fx.objects_step([&](EffectSystems& sys, fx::EffectObject&) {
        // Filled matrices hold one value throughout, so a single element identifies which matrix
        // is loaded.
        seen.emplace_back(sys.view_matrix[5], sys.screen_matrix[15]);
    });
    const std::vector<std::pair<float, float>> expected = {{1, 2}, {3, 4}, {1, 2}};
    EXPECT_EQ(seen, expected);
    // The shared matrices must also be in place after the walk, for code that uses the system
    // later.
    EXPECT_EQ(fx.view_matrix, filled(1));
    EXPECT_EQ(fx.screen_matrix, filled(2));
}

TEST(EffectStage, TheFarDepthGrowsWithTheDrawDistanceFactor) {
    for (const auto& [factor, far] : {std::pair{1.0f, 100.0f}, std::pair{2.0f, 200.0f}, std::pair{4.0f, 400.0f},
                                     std::pair{8.0f, 800.0f}}) {
        EffectRig rig([](MissionImageBuilder& b) {
            b.put_float(fx::ee::kNearDepth, 5.0f).put_float(fx::ee::kFarDepth, 100.0f);
        });
        rig.sim->draw_distance_factor = factor;
        rig.sim->effects_state();
        EffectSystems fx(*rig.sim);
        fx.objects_step();
        // The factor scales the far depth alone: 100 times 8 gives 800, while the near depth stays
        // 5.
        EXPECT_EQ(fx.near_depth, 5.0f);
        EXPECT_EQ(fx.far_depth, far);
    }
}

TEST(EffectStage, AnUpdateThatEndsItsObjectStillAgesItButItIsNotLive) {
    EffectRig rig;
    fx::State& s = rig.sim->effects_state();
    s.objects[2].active = 1;
    // Three ways to end in one tick: no emitter, particle states that cancel, and a kind without
    // an update.
    s.objects[2].kind = 1;  // a spray without particles ends
    s.objects[4].active = 1;
    s.objects[4].kind = 1;
    s.objects[4].spray = std::make_unique<fx::SprayEmitter>();
    s.objects[4].spray->particles.resize(2);
    // The test for an end is on the sum, so 3 and -3 count as finished although neither particle
    // is at 0.
    s.objects[4].spray->particles[0].state = 3;  // the states sum to 0: ends too
    s.objects[4].spray->particles[1].state = -3;
    s.objects[5].active = 1;
    s.objects[5].kind = 6;  // a kind the system does not have cannot live
    // The full stage is used here, without a callback, so the real per-kind updates decide who
    // ends.
    effects_stage(*rig.sim);
    for (const int n : {2, 4, 5}) {
        EXPECT_EQ(s.objects[static_cast<std::size_t>(n)].active, 0) << n;
        EXPECT_EQ(s.objects[static_cast<std::size_t>(n)].age, 2) << n;
    }
    // Ending an object also releases its emitter, so the record can be taken again without old
    // particles.
    EXPECT_EQ(s.objects[4].spray, nullptr);
    EXPECT_EQ(s.live_objects, 0u);
}

// Identity view, the far depth 1000, the near depth 1.
struct Projection {
    EffectRig rig{[](MissionImageBuilder& b) {
        b.put_float(fx::ee::kNearDepth, 1.0f).put_float(fx::ee::kFarDepth, 1000.0f);
    }};
    // The comma expression makes the state first and then yields the simulation, so the system is
    // built with a state in place. The rig must stay declared above this member, since members are
    // initialised in declaration order.
    EffectSystems fx{(rig.sim->effects_state(), *rig.sim)};
    Projection() { fx.objects_step(); }
    // With this matrix x', y', z' and w' before the divide are the point's own values.
    static fx::Mat4 identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
};

TEST(EffectProjection, PointsBecomeTwelveFourFixedPointAndFlagTheScreenAndTheDepth) {
    Projection p;
    struct Case {
        fx::Vec4 point;
        std::uint8_t far_third;
        Projected out;
        std::uint8_t flags;
    };
    // Outputs are x/w, y/w, z/w and w, each times 16: 200 / 2 * 16 = 1600 and 2 * 16 = 32. Bit 1
    // flags the depth and 0xC0 the screen, whose limits 0 and 4096 count as outside. With
    // far_third set the limit is 1000 / 3, about 333, so w = 512 is flagged there but not against
    // 1000. Dividing by -2 turns x = -200 into 100.
    const Case cases[] = {
        {{200, 100, 50, 2}, 0, {1600, 800, 400, 32}, 0},
        {{200, 100, 50, 0.5f}, 0, {6400, 3200, 1600, 8}, 1},           // nearer than the near depth
        {{10000, 100, 50, 2}, 0, {80000, 800, 400, 32}, 0xC0},         // x' beyond 4096
        {{-2, 100, 50, 2}, 0, {-16, 800, 400, 32}, 0xC0},              // x' below 0
        {{0, 100, 50, 2}, 0, {0, 800, 400, 32}, 0xC0},                 // x' on 0
        {{8192, 100, 50, 2}, 0, {65536, 800, 400, 32}, 0xC0},          // x' on 4096
        {{8190, 8190, 50, 2}, 0, {65520, 65520, 400, 32}, 0},          // just inside both
        {{200, 8192, 50, 2}, 0, {1600, 65536, 400, 32}, 0xC0},         // y' on 4096
        {{4096, 4096, 0, 512}, 0, {128, 128, 0, 8192}, 0},
        {{4096, 4096, 0, 512}, 1, {128, 128, 0, 8192}, 1},             // beyond a third of the far depth
        {{-200, 100, 50, -2}, 0, {1600, -800, -400, -32}, 0xC1},      // w' <= 0
    };
    for (const Case& c : cases) {
        const std::array<fx::Vec4, 1> in = {c.point};
        std::array<Projected, 1> out{};
        EXPECT_EQ(p.fx.project_points(Projection::identity(), in, out, c.far_third), c.flags) << c.point[0];
        EXPECT_EQ(out[0], c.out) << c.point[0];
    }
}

TEST(EffectProjection, AZeroWSaturatesTheOutputsAndFlagsTheScreen) {
    Projection p;
    const std::array<fx::Vec4, 1> in = {fx::Vec4{100, -100, 0, 0}};
    std::array<Projected, 1> out{};
    // The mask keeps the check to the screen bits and leaves the depth bit open.
    EXPECT_EQ(p.fx.project_points(Projection::identity(), in, out, 0) & 0xC0, 0xC0);
    // 100 / 0 saturates to the largest int32 and -100 / 0 to the smallest, while 0 / 0 must give
    // 0.
    EXPECT_EQ(out[0], (Projected{0x7FFFFFFF, std::int32_t(0x80000000), 0, 0}));
}

TEST(EffectProjection, FlagsOfAllPointsAreJoinedAndEveryPointIsWritten) {
    Projection p;
    const std::array<fx::Vec4, 3> in = {fx::Vec4{200, 100, 50, 2}, fx::Vec4{200, 100, 50, 0.5f},
                                        fx::Vec4{-2, 100, 50, 2}};
    std::array<Projected, 3> out{};
    // The three points alone give 0, 1 and 0xC0, which join to 0xC1. A flagged point does not stop
    // the ones after it.
    EXPECT_EQ(p.fx.project_points(Projection::identity(), in, out, 0), 0xC1);
    EXPECT_EQ(out[2], (Projected{-16, 800, 400, 32}));
}

TEST(EffectProjection, EachSumIsTheLastProductPlusTheFirstThree) {
    Projection p;
    // (x*m0 + y*m4 + z*m8) + w*m12 with a cancelling pair: (1e8 + 1) - 1e8 = 0, then + 2 = 2; a
    // sum that took the w product first would lose it: ((2 + 1e8) + 1) - 1e8 = 0.
    fx::Mat4 m = Projection::identity();
    // Floats near 1e8 are 8 apart, so adding 1 to it is lost. That makes the order of the
    // additions visible in the result.
    m[0] = 1e8f;
    m[4] = 1.0f;
    m[8] = -1e8f;
    m[12] = 2.0f;
    // w' stays 1, so the divide leaves the sum as it is.
    m[15] = 1.0f;
    const std::array<fx::Vec4, 1> in = {fx::Vec4{1, 1, 1, 1}};
    std::array<Projected, 1> out{};
    p.fx.project_points(m, in, out, 0);
    EXPECT_EQ(out[0][0], 32);  // (0 from the first three) + 2, times 16
}

}  // namespace
}  // namespace mr
