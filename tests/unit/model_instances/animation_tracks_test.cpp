// The track interpreter: starting track sets, the record kinds, loop points and the guards.

#include "tests/support/error_text.hpp"
#include "tests/unit/model_instances/animation_rig.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using mr::test::AnimationRig;
using mr::test::TrackSet;
namespace track = mr::test::track;

constexpr std::uint32_t kTimer0 = 176, kCurrent0 = 160, kOpcode0 = 144, kState0 = 184, kSteps0 = 168;

TEST(AnimationTracks, WaitOfThreeCompletesOnTheThirdTickAndTheNextRecordWaits) {
    AnimationRig rig;
    const std::uint32_t inst = rig.anim.instance({-1});
    const std::uint32_t block =
        rig.anim.tracks(inst, {TrackSet{{{0, track::program({track::wait(3), track::translation(1, 2, 3), track::end()})}}, {}}});
    rig.start();
    mr::Animator a = rig.animator();
    a.animate_sub_objects(inst, 0, 0);
    const std::uint32_t bone = rig.bone(inst, 0);
    EXPECT_EQ(rig.rf(bone + kTimer0), 1.0f);  // speed x delta
    // Ratios 1/3 and 2/3: the timer advances and the wait stays.
    for (const float timer : {2.0f, 3.0f}) {
        a.run_tracks(inst);
        EXPECT_EQ(rig.rf(bone + kTimer0), timer);
        EXPECT_EQ(rig.r32(bone + kCurrent0), block + rig.r32(block + 4) + 16);
        EXPECT_EQ(rig.r32(inst + 72), 1u);
        EXPECT_EQ(rig.r32(inst + 84), 1u);
    }
    // Ratio 1: timer 4 - 3, the translation record is current but not run yet.
    a.run_tracks(inst);
    EXPECT_EQ(rig.rf(bone + kTimer0), 1.0f);
    EXPECT_EQ(rig.r32(bone + kOpcode0), 5u);
    EXPECT_EQ(rig.r32(bone + kState0), 0u);
    EXPECT_EQ(rig.rf(bone + 128), 0.0f);
    a.run_tracks(inst);
    EXPECT_EQ(rig.rf(bone + 128), 1.0f);
    EXPECT_EQ(rig.rf(bone + 136), 3.0f);
    EXPECT_EQ(rig.r32(bone + kOpcode0), 0u);
}

// A wait whose ratio (timer / duration) is above 1 completes without advancing the timer and the
// next record runs in the same call; a duration of 0 gives the largest ratio for a timer that is
// not negative and completes the same way. At a ratio of exactly 1 the timer advances first and the
// next record waits for the next call; a negative timer over a duration of 0 keeps waiting.
TEST(AnimationTracks, WaitRatiosAboveOneAndTheZeroDuration) {
    struct Case {
        const char* name;
        std::int32_t duration;
        float timer, want_timer;
        bool next_ran;
    };
    const Case cases[] = {
        {"ratio 3", 1, 3.0f, 2.0f, true},
        {"ratio 1.5", 2, 3.0f, 1.0f, true},
        {"duration 0", 0, 1.0f, 1.0f, true},
        {"duration 0 at timer 0", 0, 0.0f, 0.0f, true},
        {"ratio 1", 2, 2.0f, 1.0f, false},
        {"duration 0 at a negative timer", 0, -1.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationRig rig;
        const std::uint32_t inst = rig.anim.instance({-1});
        rig.anim.tracks(inst, {TrackSet{{{0, track::program({track::wait(c.duration), track::translation(1, 2, 3),
                                                             track::end()})}},
                                        {}}});
        rig.start();
        mr::Animator a = rig.animator();
        a.animate_sub_objects(inst, 0, 0);
        const std::uint32_t bone = rig.bone(inst, 0);
        rig.mem->write_float(bone + kTimer0, c.timer);
        a.run_tracks(inst);
        EXPECT_EQ(rig.rf(bone + kTimer0), c.want_timer);
        EXPECT_EQ(rig.rf(bone + 136), c.next_ran ? 3.0f : 0.0f);
        EXPECT_EQ(rig.r32(bone + kOpcode0), c.next_ran ? 0u : (c.duration == 0 ? 2u : 5u));
    }
}

TEST(AnimationTracks, LerpOfTwoGivesSavedHalfAndTarget) {
    struct Case {
        bool rotation;
        std::uint32_t field;  // where the value lands: row 1 column 2, or translation y
    };
    for (const Case c : {Case{false, 128 + 4}, Case{true, 64 + 16 + 8}}) {
        SCOPED_TRACE(c.rotation);
        AnimationRig rig;
        const std::uint32_t inst = rig.anim.instance({-1});
        const mr::test::Rows target = {1, 0, 0, 0, 1, 10, 0, 0, 1};
        const auto program = c.rotation ? track::lerp_rotation(2, target) : track::lerp_translation(2, 0, 10, 0);
        rig.anim.tracks(inst, {TrackSet{{{0, track::program({program, track::end()})}}, {}}});
        rig.image.put_float(rig.anim.bone(inst, 0) + c.field, 4.0f);  // saved value
        rig.start();
        mr::Animator a = rig.animator();
        a.animate_sub_objects(inst, 0, 0);
        const std::uint32_t bone = rig.bone(inst, 0);
        rig.mem->write_float(bone + kTimer0, 0.0f);
        for (const float want : {4.0f, 7.0f, 10.0f}) {
            a.run_tracks(inst);
            EXPECT_EQ(rig.rf(bone + c.field), want);
        }
        EXPECT_EQ(rig.r32(bone + kOpcode0), 0u);
        EXPECT_EQ(rig.rf(bone + kTimer0), 1.0f);
        EXPECT_EQ(rig.hooks.counts["bone row w from an uninitialised stack word (asm 0x0015e024)"], c.rotation ? 9 : 3);
    }
}

// The record after a lerp (a rotation lerp is 44 bytes, a translation lerp 20) runs once the lerp
// has reached its target.
TEST(AnimationTracks, TheRecordAfterALerpRunsOnceItEnds) {
    for (const bool rotation : {false, true}) {
        SCOPED_TRACE(rotation);
        AnimationRig rig;
        const std::uint32_t inst = rig.anim.instance({-1});
        const mr::test::Rows target = {1, 0, 0, 0, 1, 10, 0, 0, 1};
        const auto lerp = rotation ? track::lerp_rotation(1, target) : track::lerp_translation(1, 1, 2, 3);
        rig.anim.tracks(inst, {TrackSet{{{0, track::program({lerp, track::translation(7, 8, 9), track::end()})}}, {}}});
        rig.start();
        mr::Animator a = rig.animator();
        a.animate_sub_objects(inst, 0, 0);
        const std::uint32_t bone = rig.bone(inst, 0);
        rig.mem->write_float(bone + kTimer0, 0.0f);
        for (int i = 0; i < 4 && rig.r32(bone + kOpcode0) != 0; ++i) a.run_tracks(inst);
        EXPECT_TRUE(rig.hooks.reports.empty());
        EXPECT_EQ(rig.r32(bone + kOpcode0), 0u);
        EXPECT_EQ(rig.rf(bone + 128), 7.0f);
        EXPECT_EQ(rig.rf(bone + 132), 8.0f);
        EXPECT_EQ(rig.rf(bone + 136), 9.0f);
    }
}

// A started channel's timer is the instance's speed times the frame step.
TEST(AnimationTracks, ANewTrackStartsAtSpeedTimesTheFrameStep) {
    struct Case {
        std::int32_t delta;
        float speed, timer;
    };
    for (const Case c : {Case{1, 1.0f, 1.0f}, Case{2, 1.0f, 2.0f}, Case{2, 1.5f, 3.0f}}) {
        SCOPED_TRACE(testing::Message() << c.delta << " " << c.speed);
        AnimationRig rig;
        const std::uint32_t inst = rig.anim.instance({-1});
        rig.anim.tracks(inst, {TrackSet{{{0, track::program({track::wait(10), track::end()})}}, {}}});
        rig.image.put_float(inst + 80, c.speed);
        rig.start();
        mr::Animator a(*rig.mem, rig.hooks, c.delta, static_cast<float>(c.delta));
        a.animate_sub_objects(inst, 0, 0);
        EXPECT_EQ(rig.rf(rig.bone(inst, 0) + kTimer0), c.timer);
    }
}

TEST(AnimationTracks, StepRotationAppliesEveryWholeTimeUnitAndGoesOn) {
    AnimationRig rig;
    const std::uint32_t inst = rig.anim.instance({-1});
    const mr::test::Rows quarter = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // a quarter turn about z
    rig.anim.tracks(inst, {TrackSet{{{0, track::program({track::step_rotation(2, quarter), track::translation(7, 8, 9),
                                                         track::end()})}},
                                    {}}});
    const std::uint32_t b0 = rig.anim.bone(inst, 0);
    rig.image.put_float(b0 + 64 + 12, 5.0f).put_float(b0 + 64 + 48, 6.0f);  // row 0 w, row 3 x
    rig.start();
    mr::Animator a = rig.animator();
    a.animate_sub_objects(inst, 0, 0);
    const std::uint32_t bone = rig.bone(inst, 0);
    rig.mem->write_float(bone + kTimer0, 2.5f);
    a.run_tracks(inst);
    const float half_turn[16] = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (std::uint32_t k = 0; k < 16; ++k) EXPECT_EQ(rig.rf(bone + 64 + 4 * k), half_turn[k]) << k;
    EXPECT_EQ(rig.rf(bone + kTimer0), 0.5f);
    EXPECT_EQ(rig.r32(bone + kSteps0), 0u);
    EXPECT_EQ(rig.rf(bone + 128 + 8), 9.0f);  // the next record ran in the same call
}

// A step rotation turns the bone's saved rows by the accumulated steps after them: saved x step
// (row vectors). With the saved rows a quarter turn about x and the step a quarter about z, one
// step gives rows (0, 1, 0), (0, 0, 1), (1, 0, 0). A timer of exactly 1 takes a step.
TEST(AnimationTracks, AStepRotationFollowsTheSavedRowsAndTakesATimerOfOne) {
    AnimationRig rig;
    const std::uint32_t inst = rig.anim.instance({-1});
    const mr::test::Rows quarter_z = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    rig.anim.tracks(inst, {TrackSet{{{0, track::program({track::step_rotation(2, quarter_z), track::end()})}}, {}}});
    const std::uint32_t b0 = rig.anim.bone(inst, 0);
    const float quarter_x[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    for (std::uint32_t r = 0; r < 3; ++r)
        for (std::uint32_t k = 0; k < 3; ++k) rig.image.put_float(b0 + 64 + 16 * r + 4 * k, quarter_x[3 * r + k]);
    rig.start();
    mr::Animator a = rig.animator();
    a.animate_sub_objects(inst, 0, 0);
    const std::uint32_t bone = rig.bone(inst, 0);
    EXPECT_EQ(rig.rf(bone + kTimer0), 1.0f);
    a.run_tracks(inst);
    const float once[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
    for (std::uint32_t r = 0; r < 3; ++r)
        for (std::uint32_t k = 0; k < 3; ++k) EXPECT_EQ(rig.rf(bone + 64 + 16 * r + 4 * k), once[3 * r + k]) << r << k;
    EXPECT_EQ(rig.r32(bone + kSteps0), 1u);
}

// What marks a bone busy: a record that sets its rotation does, as the others that write it.
// Bones 0..31 take their bit of +84, 32..63 of +88, and every bone from 64 on bit 31 of +88.
TEST(AnimationTracks, BusyBitsOfRotationRecordsAndOfHighBones) {
    const struct {
        int bone;
        std::uint32_t low, high;
    } cases[] = {{0, 1u, 0}, {33, 0, 2u}, {64, 0, 0x80000000u}, {70, 0, 0x80000000u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bone);
        AnimationRig rig;
        const std::uint32_t inst = rig.anim.instance(std::vector<int>(71, -1));
        const mr::test::Rows turn = {0, 1, 0, -1, 0, 0, 0, 0, 1};
        rig.anim.tracks(inst, {TrackSet{{{c.bone, track::program({track::rotation(turn), track::end()})}}, {}}});
        rig.start();
        mr::Animator a = rig.animator();
        a.animate_sub_objects(inst, 0, 0);
        a.run_tracks(inst);
        EXPECT_EQ(rig.r32(inst + 72), 1u);
        EXPECT_EQ(rig.r32(inst + 84), c.low);
        EXPECT_EQ(rig.r32(inst + 88), c.high);
        EXPECT_EQ(rig.rf(rig.bone(inst, c.bone) + 64 + 4), 1.0f) << "the rows were set";
    }
}

// A track set's mask names bones by their index modulo 64: bone 40 is held back by bit 40, not by
// bit 8.
TEST(AnimationTracks, TheMaskHoldsBackBonesAboveThirtyOneByTheirOwnBit) {
    for (const std::uint64_t mask : {std::uint64_t{1} << 40, std::uint64_t{1} << 8}) {
        SCOPED_TRACE(mask);
        AnimationRig rig;
        const std::uint32_t inst = rig.anim.instance(std::vector<int>(41, -1));
        rig.anim.tracks(inst, {TrackSet{{{40, track::program({track::translation(1, 1, 1), track::end()})}}, {}}});
        rig.start();
        rig.animator().animate_sub_objects(inst, 0, mask);
        EXPECT_EQ(rig.r32(rig.bone(inst, 40) + kOpcode0), mask == (std::uint64_t{1} << 40) ? 0u : 5u);
    }
}

TEST(AnimationTracks, LoopPointsAloneThrowAtTheThousandAndFirstRestart) {
    AnimationRig rig;
    const std::uint32_t inst = rig.anim.instance({-1, 0});
    // Every channel started: a restart reads each channel's start record.
    rig.anim.tracks(inst, {TrackSet{{{0, track::loop()}, {1, track::loop()}}, {{0, track::loop()}, {1, track::loop()}}}});
    rig.start();
    mr::Animator a = rig.animator();
    a.animate_sub_objects(inst, 0, 0);
    EXPECT_EQ(mr::test::error_text<std::runtime_error>([&] { a.run_tracks(inst); }),
              "animation tracks loop without progress");
    EXPECT_EQ(rig.r32(rig.bone(inst, 0) + kState0), 1u);  // restarted channels are in state 1
}

TEST(AnimationTracks, LoopPointRestartsOnceNothingIsBusy) {
    AnimationRig rig;
    const std::uint32_t inst = rig.anim.instance({-1});
    const std::uint32_t block =
        rig.anim.tracks(inst, {TrackSet{{{0, track::program({track::translation(1, 0, 0), track::loop()})}}, {{0, track::end()}}}});
    rig.start();
    mr::Animator a = rig.animator();
    a.animate_sub_objects(inst, 0, 0);
    const std::uint32_t bone = rig.bone(inst, 0);
    a.run_tracks(inst);  // busy with the translation: no restart
    EXPECT_EQ(rig.r32(bone + kOpcode0), 9u);
    EXPECT_EQ(rig.r32(inst + 72), 1u);
    rig.mem->write_float(bone + 128, 0.0f);
    a.run_tracks(inst);  // only the loop point: restart and run the translation again
    EXPECT_EQ(rig.rf(bone + 128), 1.0f);
    EXPECT_EQ(rig.r32(bone + kCurrent0), block + rig.r32(block + 4) + 24 + 16);  // on the loop point again
    EXPECT_EQ(rig.r32(inst + 72), 1u);
}

TEST(AnimationTracks, SpeedZeroOnlyClearsTheBusyWords) {
    AnimationRig rig;
    const std::uint32_t inst = rig.anim.instance({-1});
    rig.anim.tracks(inst, {TrackSet{{{0, track::program({track::translation(1, 2, 3), track::end()})}}, {}}});
    rig.start();
    mr::Animator a = rig.animator();
    a.animate_sub_objects(inst, 0, 0);
    rig.mem->write_float(inst + 80, 0.0f);
    for (const std::uint32_t f : {72u, 84u, 88u}) rig.mem->write32(inst + f, 0xFFu);
    a.run_tracks(inst);
    for (const std::uint32_t f : {72u, 84u, 88u}) EXPECT_EQ(rig.r32(inst + f), 0u) << f;
    EXPECT_EQ(rig.r32(rig.bone(inst, 0) + kOpcode0), 5u);
    EXPECT_EQ(rig.rf(rig.bone(inst, 0) + 128), 0.0f);
}

TEST(AnimationTracks, TrackSetStartsOnlyTheBonesItMayStart) {
    struct Case {
        bool packed;
        std::int32_t bone;
        std::uint64_t mask;
        int started;  // bone index started on channel 1, -1 none
    };
    const Case cases[] = {
        {true, 0x90, 0, -1},  // a negative bone byte
        {true, 2, 0, 2},      {false, 2, 0, 2},
        {false, 3, 0, -1},    // not below the bone count
        {false, -1, 0, -1},   {false, 2, 1u << 2, -1},
        {false, 2, 1u << 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.packed << " " << c.bone << " " << c.mask);
        AnimationRig rig;
        const std::uint32_t inst = rig.anim.instance({-1, 0, 0});
        const std::uint32_t block = rig.anim.tracks(
            inst, {TrackSet{}, TrackSet{{}, {{c.bone, track::program({track::translation(1, 1, 1), track::end()})}}}},
            c.packed);
        rig.start();
        rig.animator().animate_sub_objects(inst, 1, c.mask);
        for (int b = 0; b < 3; ++b) {
            const std::uint32_t bone = rig.bone(inst, b);
            EXPECT_EQ(rig.r32(bone + kOpcode0 + 4), b == c.started ? 5u : 0u) << b;
            EXPECT_EQ(rig.r32(bone + kCurrent0 + 4) != 0, b == c.started) << b;
            EXPECT_EQ(rig.r32(bone + kOpcode0), 0u) << b;
        }
        if (c.started >= 0) {
            const std::uint32_t bone = rig.bone(inst, c.started);
            // The program follows the two counts and the entry.
            EXPECT_EQ(rig.r32(bone + 152 + 4), block + rig.r32(block + 8) + (c.packed ? 12 : 16));
            EXPECT_EQ(rig.r32(bone + kCurrent0 + 4), rig.r32(bone + 152 + 4));
            EXPECT_EQ(rig.r32(bone + kState0 + 4), 0u);
            EXPECT_EQ(rig.rf(bone + kTimer0 + 4), 1.0f);
        }
    }
}

TEST(AnimationTracks, BadOpcodesAndStatesReportEveryTickAndStopTheCall) {
    struct Case {
        mr::test::TrackWords record;
        std::uint32_t state;  // written after the start
        std::string text;
    };
    const Case cases[] = {
        {track::raw({3}), 0, "animation track opcode 3 (original loops forever)"},
        {track::raw({0x80000000u}), 0, "animation track opcode 2147483648 (original loops forever)"},
        {track::wait(2), 2, "animation track wait in state > 1 (original loops forever)"},
        {track::lerp_translation(2, 1, 1, 1), 5, "animation track lerp in state > 1 (original loops forever)"},
        {track::step_rotation(2, {1, 0, 0, 0, 1, 0, 0, 0, 1}), 2,
         "animation track rotation step in state > 1 (original loops forever)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AnimationRig rig;
        const std::uint32_t inst = rig.anim.instance({-1, 0});
        rig.anim.tracks(inst, {TrackSet{{{0, c.record}, {1, track::program({track::translation(1, 1, 1), track::end()})}}, {}}});
        rig.start();
        mr::Animator a = rig.animator();
        a.animate_sub_objects(inst, 0, 0);
        rig.mem->write32(rig.bone(inst, 0) + kState0, c.state);
        a.run_tracks(inst);
        a.run_tracks(inst);
        ASSERT_EQ(rig.hooks.reports.size(), 2u);
        EXPECT_EQ(rig.hooks.reports[0], c.text);
        EXPECT_EQ(rig.hooks.reports[1], c.text);
        EXPECT_EQ(rig.rf(rig.bone(inst, 1) + 128), 0.0f);  // later bones are not advanced
    }
}

TEST(AnimationTracks, AChannelOfMoreThanAHundredThousandStepsThrows) {
    for (const std::uint32_t records : {100000u, 100001u}) {
        AnimationRig rig;
        const std::uint32_t inst = rig.anim.instance({-1});
        mr::test::TrackWords program;
        for (std::uint32_t i = 0; i < records; ++i) {
            const auto r = track::translation(static_cast<float>(i), 0, 0);
            program.insert(program.end(), r.begin(), r.end());
        }
        program.push_back(0);
        rig.anim.tracks(inst, {TrackSet{{{0, program}}, {}}});
        rig.start();
        mr::Animator a = rig.animator();
        a.animate_sub_objects(inst, 0, 0);
        EXPECT_EQ(mr::test::error_text<std::runtime_error>([&] { a.run_tracks(inst); }),
                  records == 100000u ? "<no error>" : "animation track does not yield");
    }
}

TEST(AnimationTracks, SubObjectBonesAreCountedOnStart) {
    AnimationRig rig;
    const std::uint32_t inst = rig.anim.instance({-1, 0, 0});
    rig.anim.tracks(inst, {TrackSet{}});
    rig.image.put32(rig.anim.bone(inst, 0) + 284, 0x40000000u).put32(rig.anim.bone(inst, 2) + 284, 0x40000040u);
    rig.start();
    rig.animator().animate_sub_objects(inst, 0, 0);
    EXPECT_EQ(rig.hooks.counts["FUN_00157840 bone sub-object animation"], 2);
}

}  // namespace
