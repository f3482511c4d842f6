// The motion script interpreter: records that start track sets, wait, branch and end, the guard,
// and the rotation slots.

#include "game/machine/ee_math.hpp"
#include "tests/support/error_text.hpp"
#include "tests/unit/model_instances/animation_rig.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using mr::test::AnimationRig;
using mr::test::TrackSet;
namespace track = mr::test::track;

// An instance of three bones, track set 0 setting each bone's translation x to 1 + its index, and
// one motion with the given script.
struct MotionRig : AnimationRig {
    std::uint32_t inst = 0;
    explicit MotionRig(const std::vector<std::uint16_t>& script) {
        inst = anim.instance({-1, 0, 0});
        TrackSet set;
        for (int b = 0; b < 3; ++b)
            set.channel0.push_back({b, track::program({track::translation(1.0f + static_cast<float>(b), 0, 0), track::end()})});
        anim.tracks(inst, {set});
        anim.motions(inst, {script});
        image.put32(inst + 104, anim.script(1));
    }
    std::uint32_t at(std::uint32_t offset) const { return anim.script(1) + offset; }
    float x_of(int b) { return rf(bone(inst, b) + 128); }
};

TEST(MotionScript, AJumpToItselfDoesNotYield) {
    MotionRig rig({3, 0});
    rig.start();
    EXPECT_EQ(mr::test::error_text<std::runtime_error>([&] { rig.animator().run_motion_script(rig.inst, false); }),
              "motion script does not yield");
}

TEST(MotionScript, StartRecordsSetTheSpeedAndHonourTheTrackMasksOrNot) {
    struct Case {
        std::uint16_t op;
        bool bone0_started;
    };
    for (const Case c : {Case{1, false}, Case{7, true}}) {
        MotionRig rig({c.op, 0, 24, 0, 0});
        rig.image.put32(rig.inst + 112, 1);  // bone 0 inside the track mask
        rig.start();
        rig.animator().run_motion_script(rig.inst, false);
        EXPECT_EQ(rig.rf(rig.inst + 80), 1.5f) << c.op;
        EXPECT_EQ(rig.r32(rig.inst + 104), rig.at(6)) << c.op;  // yielded on the next record
        // The tracks ran in the same call.
        EXPECT_EQ(rig.x_of(0), c.bone0_started ? 1.0f : 0.0f) << c.op;
        EXPECT_EQ(rig.x_of(2), 3.0f) << c.op;
    }
}

TEST(MotionScript, FlagWaitBranchAndEndRecords) {
    struct Case {
        std::vector<std::uint16_t> script;
        std::uint16_t flags;
        std::uint32_t busy;           // tracks-busy word before the call (the tracks clear it after)
        std::int32_t where;           // the script's record offset after the call, -1: ended (0)
        std::uint16_t flags_after;
        std::uint16_t status;
    };
    // Opcode 11 is unknown: the script stops on it.
    const Case cases[] = {
        {{4, 0x00F0, 0x0003, 11}, 0x0F35, 0, 6, 0x0033, 0},        // flags := (flags & e) | m, go on
        {{5, 0x000F, 0x0005, 11}, 0x0015, 0, 6, 0x0015, 0},        // the masked flags match: go on
        {{5, 0x000F, 0x0005, 11}, 0x0014, 0, 0, 0x0014, 0},        // wait here
        {{6, 0x00FF, 0x0012, 10, 11, 11}, 0x0112, 0, 10, 0x0112, 0},  // branch taken
        {{6, 0x00FF, 0x0012, 10, 11, 11}, 0x0113, 0, 8, 0x0113, 0},   // not taken
        {{9, 8, 11, 11, 11}, 0, 1, 8, 0, 0},                       // tracks busy: branch
        {{9, 8, 11, 11, 11}, 0, 0, 4, 0, 0},
        {{2, 11}, 0, 0, 2, 0, 1},  // tracks done: go on, status bit 0
        {{2, 11}, 0, 1, 0, 0, 0},  // busy: wait
        {{3, 4, 11}, 0, 0, 4, 0, 0},
        {{0xFFFF, 0}, 0, 0, 0, 0, 0},
        {{0, 11}, 0, 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.script[0] << " flags " << c.flags << " busy " << c.busy);
        MotionRig rig(c.script);
        rig.image.put16(rig.inst + 108, c.flags).put32(rig.inst + 72, c.busy).put16(rig.inst + 110, 0x80);
        rig.start();
        rig.animator().run_motion_script(rig.inst, false);
        EXPECT_EQ(rig.r32(rig.inst + 104), c.where < 0 ? 0u : rig.at(static_cast<std::uint32_t>(c.where)));
        EXPECT_EQ(rig.mem->read16(rig.inst + 108), c.flags_after);
        EXPECT_EQ(rig.mem->read16(rig.inst + 110), c.status);
    }
}

TEST(MotionScript, RandomWaitDrawsEveryTick) {
    struct Case {
        std::int16_t threshold;
        std::uint32_t draw;
        bool passes;
    };
    for (const Case c : {Case{0, 0, false}, Case{5, 4, true}, Case{5, 5, false}, Case{-1, 0, false}}) {
        MotionRig rig({8, static_cast<std::uint16_t>(c.threshold), 6, 11});
        rig.start();
        rig.hooks.answer = c.draw;
        rig.animator().run_motion_script(rig.inst, false);
        EXPECT_EQ(rig.hooks.draws, 1);
        EXPECT_EQ(rig.hooks.ranges, (std::vector<std::uint16_t>{6}));  // drawn over the range m
        EXPECT_EQ(rig.r32(rig.inst + 104), rig.at(c.passes ? 6 : 0)) << c.threshold << " " << c.draw;
    }
}

TEST(MotionScript, WithoutMotionsNothingRunsNotEvenTheTracks) {
    MotionRig rig({7, 0, 16});
    rig.image.put32(rig.inst + 92, 0).put16(rig.inst + 110, 1).put32(rig.inst + 72, 1);
    rig.start();
    rig.animator().animate_sub_objects(rig.inst, 0, 0);
    rig.animator().run_motion_script(rig.inst, true);
    EXPECT_EQ(rig.mem->read16(rig.inst + 110), 1u);
    EXPECT_EQ(rig.r32(rig.inst + 72), 1u);
    EXPECT_EQ(rig.x_of(0), 0.0f);
}

// Rotation slots: slot c's bone, angles x, y, z.
void put_slot(AnimationRig& rig, std::uint32_t inst, std::uint32_t c, std::int32_t bone, float x, float y, float z) {
    rig.image.put32(inst + 120 + 4 * c, static_cast<std::uint32_t>(bone));
    rig.image.put_float(inst + 160 + 4 * c, x).put_float(inst + 200 + 4 * c, y).put_float(inst + 240 + 4 * c, z);
}

TEST(MotionScript, RotationSlotsWrapTheirAnglesAndWriteTheBoneMatrix) {
    constexpr float kPi = std::bit_cast<float>(0x40490FDBu);
    MotionRig rig({0});
    put_slot(rig, rig.inst, 0, 2, 7.0f, kPi, 0.0f);
    put_slot(rig, rig.inst, 1, -1, 7.0f, 7.0f, 7.0f);
    rig.start();
    rig.animator().run_motion_script(rig.inst, true);
    EXPECT_EQ(rig.rf(rig.inst + 160), 0.7168145f);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(rig.rf(rig.inst + 200)), 0xC0490FDBu);  // -pi
    EXPECT_EQ(rig.rf(rig.inst + 164), 7.0f);  // a free slot is skipped
    float want[16];
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float rx[16];
    mr::mat4_rotate_x(rx, identity, 0.7168145f);
    mr::mat4_rotate_y(want, rx, -kPi);
    const std::uint32_t local = rig.bone(rig.inst, 2) + 64;
    for (std::uint32_t k = 0; k < 16; ++k) EXPECT_EQ(rig.rf(local + 4 * k), want[k]) << k;
    // Rotation about y by -pi turns x around: element (0, 0) is -1.
    EXPECT_NEAR(rig.rf(local), -1.0f, 1e-6f);
    // Without the flag the slots are left alone.
    MotionRig off({0});
    put_slot(off, off.inst, 0, 2, 7.0f, 0.0f, 0.0f);
    off.start();
    off.animator().run_motion_script(off.inst, false);
    EXPECT_EQ(off.rf(off.inst + 160), 7.0f);
    EXPECT_EQ(off.rf(off.bone(off.inst, 2) + 64), 1.0f);
}

TEST(MotionScript, RotationSlotAngleLoopsEndOnInfinitiesAndHugeAngles) {
    MotionRig rig({0});
    put_slot(rig, rig.inst, 0, 1, std::numeric_limits<float>::infinity(), 1e30f, -1e20f);
    rig.start();
    rig.animator().run_motion_script(rig.inst, true);
    EXPECT_TRUE(std::isnan(rig.rf(rig.inst + 160)));
    for (const std::uint32_t f : {200u, 240u}) {
        const float a = rig.rf(rig.inst + f);
        EXPECT_GE(a, -3.1415927f) << f;
        EXPECT_LT(a, 3.1415927f) << f;
    }
}

TEST(MotionScript, RotationSlotOutsideTheInstanceIsReportedAndWritesNothing) {
    MotionRig rig({0});
    put_slot(rig, rig.inst, 3, 40, 7.0f, 0.0f, 0.0f);
    put_slot(rig, rig.inst, 4, 3, 7.0f, 0.0f, 0.0f);
    rig.start();
    const std::uint32_t after = rig.bone(rig.inst, 3) + 64;  // just past the bone array
    const std::uint32_t before = rig.r32(after);
    rig.animator().run_motion_script(rig.inst, true);
    ASSERT_EQ(rig.hooks.reports.size(), 2u);
    EXPECT_EQ(rig.hooks.reports[0], "rotation slot bone outside the instance");
    EXPECT_EQ(rig.rf(rig.inst + 160 + 12), 7.0f);
    EXPECT_EQ(rig.r32(after), before);
    EXPECT_EQ(rig.r32(rig.bone(rig.inst, 40) + 64), rig.image.get32(rig.anim.bone(rig.inst, 40) + 64));
}

}  // namespace
