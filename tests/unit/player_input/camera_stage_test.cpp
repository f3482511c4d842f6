// The camera stage: cut and blend, the height approach, the rumble distance, the listener block
// and the matrices it leaves in EE for the renderers.
#include "game/machine/ee_float.hpp"
#include "game/audio/voice_engine.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/machine/ee_math.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/squads/squad_stages.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/unit/player_input/input_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <vector>

namespace mr {
namespace {

using namespace camera_ee;
using test::InputRig;

constexpr float kScreenZ = 512.0f;
constexpr float kNear = 1.0f;
constexpr float kFar = 1000.0f;
constexpr float kAbove = 5.0f;

// The image's camera constants: projection scales 0.5 and 0.25, near 1 and far 1000, the up vector
// (0, 1, 0, 0), the target 5 above the unit, a blend that heads for 0.8 while the yaw turns.
void stage_image(test::MissionImageBuilder& b) {
    b.put_float(kGlobalScaleX, 0.5f);
    b.put_float(kGlobalScaleY, 0.25f);
    b.put_float(kDepthNear, kNear);
    b.put_float(kRectDepth, kFar);
    b.put_float(kUpVector + 4, 1.0f);
    b.put_float(kTargetAbove, kAbove);
    b.put_float(kHeightAccelerationStep, 0.01f);
    b.put_float(kUnfinishedWeight, 0.8f);
    b.put_float(kRumbleDistance, 0.5f);
    b.put_float(kRumbleStep2, 0.25f);
    b.put_float(kRumbleDecay, 0.125f);
}

// Unit 0 focused, the screen distance set, no rumble source.
struct StageRig : InputRig {
    StageRig() : InputRig(stage_image) {
        sim.world().focused_unit = 0;
        put_float(kView + 92, kScreenZ);
        put16(kRumbleUnit, 0xFFFF);
    }
};

void place_unit(InputRig& r, int unit, float x, float y, float z) {
    UnitRecord& u = r.rig.unit(unit);
    u.set<float>(unit_field::kX, x);
    u.set<float>(unit_field::kY, y);
    u.set<float>(unit_field::kZ, z);
}

std::array<float, 16> read_mat(const InputRig& r, std::uint32_t a) {
    std::array<float, 16> m{};
    for (std::uint32_t i = 0; i < 16; ++i) m[i] = r.f32(a + 4 * i);
    return m;
}

std::array<std::uint32_t, 16> bits_of(const std::array<float, 16>& m) {
    std::array<std::uint32_t, 16> b{};
    for (std::size_t i = 0; i < 16; ++i) b[i] = std::bit_cast<std::uint32_t>(m[i]);
    return b;
}

TEST(CameraStage, ACutTakesTheWantedAnglesAtOnce) {
    StageRig r;
    place_unit(r, 0, 100.0f, 0.0f, 100.0f);
    r.put16(kCameraMode, 3);
    r.put_float(kCameraBlend, 1.0f);
    r.put_float(kPitch, -0.25f);
    r.put_float(kYaw, 1.0f);
    r.put_float(kRoll, 0.125f);
    r.put_float(kDistance, 27.0f);
    r.put_float(SceneRenderer::kCameraOriginX, -500.0f);  // the last position must not be mixed in
    camera_stage(r.sim);
    EXPECT_EQ(r.f32(kView + 76), -0.25f);
    EXPECT_EQ(r.f32(kView + 80), 1.0f);
    EXPECT_EQ(r.f32(kView + 84), 0.0f);  // placed modes keep no roll
    const EeFpuScope fpu;
    const float f = ee_add(eefp::mulss(ee_sinf(-0.25f), 27.0f), r.f32(kTargetHeight));
    const float v = ee_add(eefp::mulss(ee_cosf(-0.25f), 27.0f), eefp::mulss(ee_tanf(-0.25f), f));
    float c = 0.0f;
    float n = 0.0f;
    ee_sincos(1.0f, 1.0f, c, n);
    EXPECT_EQ(r.f32(SceneRenderer::kCameraOriginX), ee_sub(100.0f, eefp::mulss(v, n)));
    EXPECT_EQ(r.f32(SceneRenderer::kCameraOriginZ), ee_sub(100.0f, eefp::mulss(v, c)));
    EXPECT_EQ(r.f32(kCameraBlend), 1.0f);
    // The eye stands on the slant of the pitch; both copies of the horizontal distance follow it.
    EXPECT_EQ(r.f32(kView + view::kY), ee_div(f, ee_cosf(-0.25f)));
    EXPECT_EQ(r.f32(kHorizontal), eefp::mulss(ee_cosf(-0.25f), 27.0f));
    EXPECT_EQ(r.f32(kHorizontalCopy), eefp::mulss(ee_cosf(-0.25f), 27.0f));
}

// After a blend starts, the yaw turns over several ticks, never more than pi per 60 Hz field. The
// weight comes to 1.0 in the yaw step only in the tick that angle_compare finds the yaw arrived;
// when the progress ran out first, the position blend brings the weight to 1.0 and the next tick
// takes the wanted yaw.
TEST(CameraStage, ABlendTurnsTheYawUntilItArrives) {
    const struct {
        std::int32_t step;
        float rate, wanted, from;
    } cases[] = {{2, 0.05f, 3.0f, -0.5f}, {1, 0.02f, -2.0f, 2.5f}, {1, 0.125f, 1.0f, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        StageRig r;
        r.sim.world().frame_delta = static_cast<std::uint32_t>(c.step);
        place_unit(r, 0, 100.0f, 0.0f, 100.0f);
        r.put16(kCameraMode, 3);
        r.put_float(kCameraBlend, 0.0f);
        r.put_float(kBlendRate, c.rate);
        r.put_float(kYaw, c.wanted);
        r.put_float(kView + 80, c.from);
        r.put_float(kDistance, 27.0f);
        float last = c.from;
        int settled = -1;
        for (int tick = 0; tick < 400 && settled < 0; ++tick) {
            const float progress = r.f32(kYawProgress);
            const float weight = r.f32(kCameraBlend);
            camera_stage(r.sim);
            const float yaw = r.f32(kView + 80);
            EXPECT_LE(std::fabs(wrap_angle(yaw - last)), static_cast<float>(c.step) * 3.1415927f) << tick;
            last = yaw;
            if (r.f32(kCameraBlend) != 1.0f) continue;
            settled = tick;
            if (weight >= 0.5f && progress < 1.0f) {
                EXPECT_EQ(angle_compare(c.wanted, yaw), 0) << tick;
            } else {
                camera_stage(r.sim);
                EXPECT_EQ(r.f32(kView + 80), c.wanted);
            }
        }
        EXPECT_GT(settled, 3);
        EXPECT_EQ(r.f32(kYawProgress), 1.0f);
    }
}

// A blend in camera mode 0 at a frame step of 2, unit 0 at (100, 0, 100): its weight, the yaw's
// progress and the blend rate.
void blending(StageRig& r, float weight, float progress, float rate) {
    r.sim.world().frame_delta = 2;
    place_unit(r, 0, 100.0f, 0.0f, 100.0f);
    r.put16(kCameraMode, 0);
    r.put_float(kCameraBlend, weight);
    r.put_float(kYawProgress, progress);
    r.put_float(kBlendRate, rate);
}

// One tick of a blend below half weight (mode 0, which does not place the camera; frame step 2,
// rate 0.1): pitch, roll, the view height and the height offset mix old and new by the weight; the
// view yaw waits; a wanted yaw past pi is stored wrapped; the weight heads for 0.8 while the yaw's
// progress is short of 1. A weight of 0 starts the yaw's progress again.
TEST(CameraStage, ABlendTickMixesByTheWeight) {
    const struct {
        float w, progress_before, progress, pitch, roll, view_y, offset, w_after;
    } cases[] = {
        {0.25f, 0.7f, 0.7f, 0.75f, 0.25f, 15.0f, 5.0f, 0.45f},
        {0.0f, 0.7f, 0.0f, 0.5f, 0.0f, 10.0f, 4.0f, 0.2f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        StageRig r;
        blending(r, c.w, c.progress_before, 0.1f);
        r.put_float(kView + view::kPitch, 0.5f);
        r.put_float(kPitch, 1.5f);
        r.put_float(kView + view::kRoll, 0.0f);
        r.put_float(kRoll, 1.0f);
        r.put_float(kView + view::kYaw, 0.3f);
        r.put_float(kYaw, 3.5f);
        r.put_float(kView + view::kY, 10.0f);
        r.put_float(kTargetHeight, 30.0f);
        r.put_float(kHeightOffset, 4.0f);
        r.put_float(kWantedHeightOffset, 8.0f);
        r.put_float(SceneRenderer::kCameraOriginX, 7.0f);
        camera_stage(r.sim);
        EXPECT_EQ(r.f32(kYawProgress), c.progress);
        EXPECT_EQ(r.f32(kView + view::kPitch), c.pitch);
        EXPECT_EQ(r.f32(kView + view::kRoll), c.roll);
        EXPECT_EQ(r.f32(kView + view::kYaw), 0.3f);
        EXPECT_EQ(r.f32(kView + view::kY), c.view_y);
        EXPECT_EQ(r.f32(kHeightOffset), c.offset);
        EXPECT_EQ(r.f32(SceneRenderer::kCameraOriginX), 7.0f);
        EXPECT_FLOAT_EQ(r.f32(kCameraBlend), c.w_after);
        const EeFpuScope fpu;
        EXPECT_EQ(r.f32(kYaw), ee_sub(3.5f, 6.2831855f));
    }
}

// From half weight the yaw turns by its progress (frame step 2, rate 0.25): from 0 toward 2 with
// progress 0.25 the view yaw becomes 0.5, the progress 0.75, and the weight heads for 0.8; a yaw
// already where it is wanted settles the blend at once, and the height offset takes the wanted one.
TEST(CameraStage, FromHalfWeightTheYawTurnsByItsProgress) {
    const struct {
        float from, wanted, yaw, progress, w_after, offset;
    } cases[] = {{0.0f, 2.0f, 0.5f, 0.75f, 0.8f, 6.0f}, {0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 8.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        StageRig r;
        blending(r, 0.5f, 0.25f, 0.25f);
        r.put_float(kView + view::kYaw, c.from);
        r.put_float(kYaw, c.wanted);
        r.put_float(kHeightOffset, 4.0f);
        r.put_float(kWantedHeightOffset, 8.0f);
        camera_stage(r.sim);
        EXPECT_EQ(r.f32(kView + view::kYaw), c.yaw);
        EXPECT_EQ(r.f32(kYawProgress), c.progress);
        EXPECT_EQ(r.f32(kCameraBlend), c.w_after);
        EXPECT_EQ(r.f32(kHeightOffset), c.offset);
    }
}

// Which modes approach the unit's height (here 5 above it, a target 95 too high pulled to 7 above
// at once) and which place the camera behind the unit (its ground position moves off -500); the
// others show the view at the target height.
TEST(CameraStage, HeightStepAndPlacementByMode) {
    for (std::int16_t mode = 0; mode <= 11; ++mode) {
        SCOPED_TRACE(mode);
        const bool height = (mode >= 2 && mode <= 6) || mode == 8;
        const bool placed = mode >= 1 && mode <= 10;
        StageRig r;
        place_unit(r, 0, 100.0f, 0.0f, 100.0f);
        r.put16(kCameraMode, static_cast<std::uint16_t>(mode));
        r.put_float(kCameraBlend, 1.0f);
        r.put_float(kTargetHeight, 100.0f);
        r.put_float(kDistance, 27.0f);
        r.put_float(SceneRenderer::kCameraOriginX, -500.0f);
        camera_stage(r.sim);
        EXPECT_EQ(r.f32(kTargetHeight), height ? kAbove + 7.0f : 100.0f);
        EXPECT_EQ(r.f32(SceneRenderer::kCameraOriginX) != -500.0f, placed);
        if (!placed) {
            EXPECT_EQ(r.f32(kView + view::kY), 100.0f);
        }
    }
}

// Without an envelope, a vibration request of either pad is counted as the console's pad vibration.
TEST(CameraStage, EitherPadsVibrationRequestIsCounted) {
    const struct {
        std::uint32_t pad0, pad1;
        std::uint64_t hits;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}};
    for (const auto& c : cases) {
        StageRig r;
        r.put16(kCameraMode, 0);
        r.put_float(kCameraBlend, 1.0f);
        r.put32(kVibration0, c.pad0);
        r.put32(kVibration1, c.pad1);
        camera_stage(r.sim);
        EXPECT_EQ(r.hits("FUN_001102b0 pad vibration"), c.hits) << c.pad0 << c.pad1;
    }
}

TEST(CameraStage, AHeightFarFromItsTargetIsPulledToSevenAtOnce) {
    const struct {
        float start, want;
    } cases[] = {{kAbove + 10.0f, kAbove + 7.0f}, {kAbove - 10.0f, kAbove - 7.0f}};
    for (const auto& c : cases) {
        StageRig r;
        place_unit(r, 0, 0.0f, 0.0f, 0.0f);
        r.put16(kCameraMode, 3);
        r.put_float(kCameraBlend, 1.0f);
        r.put_float(kTargetHeight, c.start);
        r.put_float(kHeightSpeed, 2.0f);
        r.put_float(kHeightAcceleration, 1.0f);
        camera_stage(r.sim);
        EXPECT_EQ(r.f32(kTargetHeight), c.want);
        EXPECT_EQ(r.f32(kHeightSpeed), 0.0f);
        EXPECT_EQ(r.f32(kHeightAcceleration), 0.0f);
    }
}

TEST(CameraStage, RumbleFromAFarUnitStartsNoEnvelope) {
    const struct {
        int source;
        float distance;
        std::int16_t effect;
    } cases[] = {{2, 601.0f, 0}, {2, 599.0f, 3}, {0, 601.0f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        StageRig r;
        r.sim.mission_mode = 5;
        r.put16(kCameraMode, 0);  // no placement: the camera stays at the origin
        r.put_float(kCameraBlend, 1.0f);
        place_unit(r, c.source, c.distance, 0.0f, 0.0f);
        r.put16(kRumbleUnit, static_cast<std::uint16_t>(c.source));
        r.put16(kEffect, 2);
        camera_stage(r.sim);
        EXPECT_EQ(r.s16(kEffect), c.effect) << c.distance;
        if (c.effect == 3) {
            EXPECT_EQ(r.f32(kRumbleStep), 0.25f);
            EXPECT_EQ(r.f32(kRumblePhase), 0.25f);
        }
    }
}

// The envelope's amplitude is 1/o with o = max(0.5, e) x 0.5 + 1 for a source e hundred units from
// the camera (o = 1 without a source); the first tick takes the decay of 0.125 off at once. Kind 4
// starts at 0.5 with its own phase step and no decay in that tick.
TEST(CameraStage, RumbleStrengthFallsWithTheSourcesDistance) {
    const struct {
        const char* what;
        std::int16_t effect;
        float distance;  // negative: no source unit
        float amplitude, step, phase;
    } cases[] = {
        {"no source: full strength", 2, -1.0f, 0.875f, 0.25f, 0.25f},
        {"200 away: o = 2", 2, 200.0f, 0.375f, 0.25f, 0.25f},
        {"40 away counts as 50: o = 1.25", 2, 40.0f, 0.8f - 0.125f, 0.25f, 0.25f},
        {"next to the camera: o = 1.25", 2, 0.0f, 0.8f - 0.125f, 0.25f, 0.25f},
        {"kind 4 starts at half", 4, 200.0f, 0.5f, 0.0625f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StageRig r;
        r.put_float(kRumbleStep4, 0.0625f);
        r.put16(kCameraMode, 0);  // no placement: the camera stays at the origin
        r.put_float(kCameraBlend, 1.0f);
        r.put_float(kRumblePhase, 7.0f);
        if (c.distance >= 0.0f) {
            place_unit(r, 2, 0.0f, 0.0f, c.distance);
            r.put16(kRumbleUnit, 2);
        }
        r.put16(kEffect, static_cast<std::uint16_t>(c.effect));
        camera_stage(r.sim);
        EXPECT_EQ(r.s16(kEffect), 3);
        EXPECT_EQ(r.f32(kRumbleAmplitude), c.amplitude);
        EXPECT_EQ(r.f32(kRumbleStep), c.step);
        EXPECT_EQ(r.f32(kRumblePhase), c.phase);
    }
}

// A running envelope stops when the mission leaves the play modes 5..8 and 15..17 or a story scene
// takes the focus; otherwise it decays and goes on.
TEST(CameraStage, RumbleEnvelopeStopsOutsidePlayAndUnderAStory) {
    const struct {
        std::uint8_t mode;
        bool story;
        std::int16_t effect;
    } cases[] = {{4, false, 0},  {5, false, 3},  {8, false, 3}, {9, false, 0}, {14, false, 0},
                 {15, false, 3}, {17, false, 3}, {18, false, 0}, {5, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << (c.story ? " with a story focus" : ""));
        StageRig r;
        r.sim.mission_mode = c.mode;
        if (c.story) r.put16(world_ee::kFocusB, 4);
        r.put16(kCameraMode, 0);
        r.put_float(kCameraBlend, 1.0f);
        r.put16(kEffect, 3);
        r.put_float(kRumbleAmplitude, 1.0f);
        r.put_float(kRumbleStep, 0.5f);
        camera_stage(r.sim);
        EXPECT_EQ(r.s16(kEffect), c.effect);
        EXPECT_EQ(r.f32(kRumbleAmplitude), 0.875f);  // the decay runs in the tick it stops too
        EXPECT_EQ(r.f32(kRumblePhase), 0.5f);
    }
}

// The target height 3 above where it should be, with the weight at 1.0: it moves toward its place
// by speed x s first, then the acceleration grows by 0.25 x s and is held within [0.25 s, 100 s],
// and the speed grows by it.
TEST(CameraStage, HeightApproachAcceleratesWithinItsLimits) {
    const struct {
        std::int32_t step;
        float speed, accel;
        float target, want_accel, want_speed;
    } cases[] = {
        {1, 0.0f, 50.0f, kAbove + 3.0f, 50.25f, 50.25f},
        {1, 0.0f, 150.0f, kAbove + 3.0f, 100.0f, 100.0f},
        {2, 0.0f, 150.0f, kAbove + 3.0f, 150.5f, 150.5f},
        {2, 0.0f, 250.0f, kAbove + 3.0f, 200.0f, 200.0f},
        {1, 0.0f, -5.0f, kAbove + 3.0f, 0.25f, 0.25f},
        {2, 1.0f, 0.0f, kAbove + 1.0f, 0.5f, 1.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " speed " << c.speed << " accel " << c.accel);
        StageRig r;
        r.sim.world().frame_delta = static_cast<std::uint32_t>(c.step);
        r.put_float(kHeightAccelerationStep, 0.25f);
        place_unit(r, 0, 0.0f, 0.0f, 0.0f);
        r.put16(kCameraMode, 3);
        r.put_float(kCameraBlend, 1.0f);
        r.put_float(kTargetHeight, kAbove + 3.0f);
        r.put_float(kHeightSpeed, c.speed);
        r.put_float(kHeightAcceleration, c.accel);
        camera_stage(r.sim);
        EXPECT_EQ(r.f32(kTargetHeight), c.target);
        EXPECT_EQ(r.f32(kHeightAcceleration), c.want_accel);
        EXPECT_EQ(r.f32(kHeightSpeed), c.want_speed);
    }
}

TEST(CameraStage, AWantedYawOutsideATurnIsStoredWrapped) {
    StageRig r;
    r.put16(kCameraMode, 0);
    r.put_float(kCameraBlend, 1.0f);
    r.put_float(kYaw, 3.5f);
    camera_stage(r.sim);
    const EeFpuScope fpu;
    EXPECT_EQ(r.f32(kYaw), ee_sub(3.5f, 6.2831855f));
    EXPECT_EQ(r.f32(kView + 80), ee_sub(3.5f, 6.2831855f));
}

TEST(CameraStage, ListenerBlockFollowsTheCamera) {
    StageRig r;
    r.put16(kCameraMode, 0);
    r.put_float(kCameraBlend, 1.0f);
    r.put_float(SceneRenderer::kCameraOriginX, 4.0f);
    r.put_float(SceneRenderer::kCameraOriginZ, -6.0f);
    r.put_float(kTargetHeight, 10.0f);
    r.put_float(kView + 68, 3.0f);  // last tick's view y
    r.put_float(kPitch, 0.5f);
    r.put_float(kYaw, 0.25f);
    camera_stage(r.sim);
    const float want[12] = {4.0f, 10.0f, -6.0f, 1.0f, 0.5f, 0.25f, 0.0f, 1.0f, 0.0f, 7.0f, 0.0f, 1.0f};
    for (std::uint32_t i = 0; i < 12; ++i) EXPECT_EQ(r.f32(audio::VoiceEngine::kListenerPosition + 4 * i), want[i]) << i;
    EXPECT_EQ(r.f32(kPreviousY), 3.0f);
}

// Where the tick's view-projection matrix puts a world point: GS x and y (2048 the picture's
// centre). The matrices are relative to the camera's ground position, as the renderers use them.
std::array<float, 2> screen_of(const InputRig& r, float x, float y, float z) {
    const std::array<float, 16> m = read_mat(r, kEeViewProjection);
    const float p[4] = {x - r.f32(SceneRenderer::kCameraOriginX), y, z - r.f32(SceneRenderer::kCameraOriginZ), 1.0f};
    float c[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 4; ++i) c[k] += p[i] * m[static_cast<std::size_t>(4 * i + k)];
    return {c[0] / c[3], c[1] / c[3]};
}

// The world is x east, y down, z north, and the camera (placed behind the focused unit at its yaw,
// looking a little down at it) shows it as a person stands in it: with the image's up vector
// (0, 1, 0), a point east of the camera's target shows right of the picture's centre when the
// camera looks north, left when it looks south; north shows left when it looks east; a point over
// the target (lower y) shows above it.
TEST(CameraStage, TheViewShowsEastToTheRightOfNorthAndUpAtTheTop) {
    constexpr float kPi = 3.1415927f;
    const struct {
        float yaw;
        float dx, dz;  // from the target
        int side;      // +1 right of the centre, -1 left
    } cases[] = {{0.0f, 10.0f, 0.0f, 1},          {0.0f, -10.0f, 0.0f, -1}, {kPi - 0.001f, 10.0f, 0.0f, -1},
                 {kPi / 2.0f, 0.0f, 10.0f, -1},   {kPi / 2.0f, 0.0f, -10.0f, 1},
                 {-kPi / 2.0f, 0.0f, 10.0f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << ", (" << c.dx << ", " << c.dz << ")");
        StageRig r;
        place_unit(r, 0, 100.0f, 0.0f, 100.0f);
        r.put16(kCameraMode, 3);
        r.put_float(kCameraBlend, 1.0f);
        r.put_float(kPitch, -0.25f);
        r.put_float(kYaw, c.yaw);
        r.put_float(kDistance, 27.0f);
        camera_stage(r.sim);
        const float target_y = r.f32(kTargetHeight);
        const std::array<float, 2> centre = screen_of(r, 100.0f, target_y, 100.0f);
        EXPECT_NEAR(centre[0], 2048.0f, 1.0f);
        const std::array<float, 2> point = screen_of(r, 100.0f + c.dx, target_y, 100.0f + c.dz);
        EXPECT_GT(static_cast<float>(c.side) * (point[0] - centre[0]), 20.0f) << point[0];
        const std::array<float, 2> over = screen_of(r, 100.0f, target_y - 10.0f, 100.0f);
        EXPECT_LT(over[1], centre[1] - 20.0f);
        EXPECT_NEAR(over[0], centre[0], 1.0f);
    }
}

// A focus past the units changes nothing of the camera; the matrices are still rebuilt from the
// record as it stands (here a rotation matrix of view mode 1). The test builds V from the rows the
// view takes for an identity rotation, P from the projection rows, and compares V x P bit for bit.
TEST(CameraStage, MatricesFromTheViewRecordAndTheBlocksTheyLeave) {
    StageRig r;
    r.sim.world().focused_unit = static_cast<std::uint16_t>(r.sim.world().unit_count);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (std::uint32_t i = 0; i < 16; ++i) r.put_float(kView + 4 * i, identity[i]);
    r.put_float(kView + 64, 1.0f);
    r.put_float(kView + 68, 2.0f);
    r.put_float(kView + 72, 3.0f);
    r.put_float(kDistance, 10.0f);
    r.put16(kView + 96, 1);
    std::vector<std::uint32_t> previous(kMatrixBlockSize / 4);
    for (std::uint32_t i = 0; i < previous.size(); ++i) {
        previous[i] = 0x1000 + i;
        r.put32(kMatrixBlock + 4 * i, previous[i]);
    }
    camera_stage(r.sim);
    EXPECT_EQ(r.reported("camera focus outside the unit array"), 1u);

    std::array<float, 16> vp{};
    {
        const EeFpuScope fpu;
        // With the identity rotation: up (0, 1, 0), forward (0, 0, 10), eye (1, 2, 3). side = up x
        // forward = (10, 0, 0) and forward, each times 1 / sqrtf(100); up = forward x side.
        const float k = eefp::divss(1.0f, eefp::sqrtss(100.0f));
        const float sx = eefp::mulss(10.0f, k);
        const float fz = eefp::mulss(10.0f, k);
        const float uy = eefp::mulss(sx, fz);
        const float v[16] = {sx, 0, 0, 0, 0, uy, 0, 0, 0, 0, fz, 0,
                             -eefp::mulss(1.0f, sx), -eefp::mulss(2.0f, uy), -eefp::mulss(3.0f, fz), 1};
        const float d = ee_add(-1.0f, 65536.0f);
        const float a = ee_div(eefp::mulss(65536.0f, ee_add(-kNear, kFar)), d);
        const float c = ee_div(ee_add(-kFar, eefp::mulss(kNear, 65536.0f)), d);
        const float p[16] = {kScreenZ * 0.5f, 0, 0, 0, 0, kScreenZ * 0.25f, 0, 0, 2048, 2048, c, 1, 0, 0, a, 0};
        mat4_mul(vp.data(), v, p);
        std::array<float, 16> view{};
        std::copy(std::begin(v), std::end(v), view.begin());
        EXPECT_EQ(bits_of(read_mat(r, kViewMatrix)), bits_of(view));
    }
    EXPECT_EQ(bits_of(read_mat(r, kEeViewProjection)), bits_of(vp));
    EXPECT_EQ(bits_of(read_mat(r, kViewProjectionCopy)), bits_of(vp));
    for (std::uint32_t i = 0; i < previous.size(); ++i) ASSERT_EQ(r.u32(kPreviousBlock + 4 * i), previous[i]) << i;
}

// In view mode 0 the rotation comes from the angles: the camera looks along
// (sin yaw cos pitch, -sin pitch, cos yaw cos pitch), which the view matrix turns into +z, and its
// right-hand side (cos yaw, 0, -sin yaw) into +x. The eye stands at the origin of the view.
TEST(CameraStage, ViewMatrixLooksAlongTheYawAndPitch) {
    const struct {
        float yaw, pitch;
    } cases[] = {{0.5f, 0.0f}, {-1.2f, 0.0f}, {0.0f, 0.3f}, {2.0f, -0.4f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch);
        StageRig r;
        r.put16(kView + 96, 0);
        r.put_float(kView + 76, c.pitch);
        r.put_float(kView + 80, c.yaw);
        r.put_float(kView + 84, 0.0f);
        r.put_float(kDistance, 10.0f);
        float v[16];
        {
            const EeFpuScope fpu;
            MissionSystems(r.sim).camera_view_matrix(v, kView);
        }
        const double cy = std::cos(c.yaw), sy = std::sin(c.yaw), cp = std::cos(c.pitch), sp = std::sin(c.pitch);
        const double forward[3] = {sy * cp, -sp, cy * cp};
        const double right[3] = {cy, 0.0, -sy};
        for (int j = 0; j < 3; ++j) {
            const double f = forward[0] * v[j] + forward[1] * v[4 + j] + forward[2] * v[8 + j];
            const double s = right[0] * v[j] + right[1] * v[4 + j] + right[2] * v[8 + j];
            EXPECT_NEAR(f, j == 2 ? 1.0 : 0.0, 1e-5) << "forward, column " << j;
            EXPECT_NEAR(s, j == 0 ? 1.0 : 0.0, 1e-5) << "right, column " << j;
            EXPECT_EQ(v[12 + j], 0.0f) << j;
        }
    }
}

// View mode 2 has no rotation of its own: it is reported and the identity is used, which gives the
// same matrix as mode 1 with an identity rotation.
// View mode 1 takes the record's rotation as it stands. Given the rotation of one angle alone, as
// the rows of its axis (about x: (1,0,0), (0,c,n), (0,-n,c); about y: (c,0,-n), (0,1,0), (n,0,c);
// about z: (c,n,0), (-n,c,0), (0,0,1)), it gives the view that mode 0 builds from that angle, bit for
// bit; the roll turns the picture about the line of sight.
TEST(CameraStage, MatrixModeTakesTheRotationModeZeroBuildsFromItsAngles) {
    for (int axis = 0; axis < 3; ++axis) {
        for (const float angle : {0.75f, -1.25f}) {
            SCOPED_TRACE(testing::Message() << "axis " << axis << " angle " << angle);
            StageRig r;
            r.put_float(kDistance, 10.0f);
            r.put_float(kView + view::kX, 1.0f);
            r.put_float(kView + view::kY, -2.0f);
            r.put_float(kView + view::kZ, 3.0f);
            for (int i = 0; i < 3; ++i) r.put_float(kView + view::kPitch + 4 * static_cast<std::uint32_t>(i), i == axis ? angle : 0.0f);
            float c = 0.0f, n = 0.0f;
            std::array<float, 16> rot{};
            float by_angles[16], by_matrix[16];
            {
                const EeFpuScope fpu;
                ee_sincos(angle, 1.0f, c, n);
                const std::array<float, 16> rows[3] = {{1, 0, 0, 0, 0, c, n, 0, 0, -n, c, 0, 0, 0, 0, 1},
                                                       {c, 0, -n, 0, 0, 1, 0, 0, n, 0, c, 0, 0, 0, 0, 1},
                                                       {c, n, 0, 0, -n, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
                rot = rows[axis];
                r.put16(kView + view::kMode, 0);
                MissionSystems(r.sim).camera_view_matrix(by_angles, kView);
                for (std::uint32_t i = 0; i < 16; ++i) r.put_float(kView + view::kMatrix + 4 * i, rot[i]);
                r.put16(kView + view::kMode, 1);
                MissionSystems(r.sim).camera_view_matrix(by_matrix, kView);
            }
            std::array<float, 16> a{}, m{};
            std::copy(by_angles, by_angles + 16, a.begin());
            std::copy(by_matrix, by_matrix + 16, m.begin());
            EXPECT_EQ(bits_of(m), bits_of(a));
        }
    }
}

// A view angle out of range is wrapped for the matrix and written back wrapped.
TEST(CameraStage, AViewAngleOutOfRangeIsWrittenBackWrapped) {
    StageRig r;
    r.put16(kCameraMode, 0);
    r.put_float(kCameraBlend, 1.0f);
    r.put_float(kPitch, 4.0f);
    r.put_float(kRoll, -4.0f);
    camera_stage(r.sim);
    const EeFpuScope fpu;
    EXPECT_EQ(r.f32(kView + view::kPitch), ee_sub(4.0f, 6.2831855f));
    EXPECT_EQ(r.f32(kView + view::kRoll), ee_add(-4.0f, 6.2831855f));
}

TEST(CameraStage, ViewModeTwoIsReportedAndUsesTheIdentity) {
    StageRig r;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (std::uint32_t i = 0; i < 16; ++i) r.put_float(kView + 4 * i, identity[i]);
    r.put_float(kView + 64, 5.0f);
    r.put_float(kView + 76, 0.75f);  // angles are not used outside mode 0
    r.put_float(kDistance, 10.0f);
    const EeFpuScope fpu;
    float with_identity[16];
    float mode_two[16];
    r.put16(kView + 96, 1);
    MissionSystems(r.sim).camera_view_matrix(with_identity, kView);
    r.put16(kView + 96, 2);
    MissionSystems(r.sim).camera_view_matrix(mode_two, kView);
    EXPECT_EQ(r.reported("view record mode > 1 (rotation from an uninitialised stack matrix)"), 1u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(mode_two[i], with_identity[i]) << i;
}

}  // namespace
}  // namespace mr
