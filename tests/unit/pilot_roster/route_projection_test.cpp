// The route view's camera matrices, map point projection and triangles under the console's float
// behaviour, the deployment scene's route view, and the release of the route view's blocks.
#include "tests/unit/pilot_roster/roster_rig.hpp"

#include "game/frontend/gs_packets.hpp"
#include "game/frontend/route_view.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/frame_words.hpp"
#include "game/mission/boot/stage_setup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace mr {
namespace {

namespace rv = route_view_ee;

// x, y and w from the point as they are, z as depth: a point is its own projection.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr char kReleaseNote[] = "FUN_001f6c78(1): FUN_00158498 (model system release) not translated";

// A Game with the camera's period constants and the screen globals the camera copies: screen
// distance 512, scales 1 and 0.5, depth range 16 .. 65000, and the far distance word 2500.0.
struct ProjectionRig {
    std::unique_ptr<test::RosterRig> rig;

    ProjectionRig() {
        test::FrontEndData data = test::roster_data();
        test::put_camera_periods(data);
        data.put_float(rv::kProjection0, 512.0f)
            .put_float(0x3A8004, 1.0f)
            .put_float(0x3A8008, 0.5f)
            .put_float(rv::kDepthNear, 16.0f)
            .put_float(0x3A8000, 65000.0f)
            .put_float(rv::kListWordG, 2500.0f);
        rig = std::make_unique<test::RosterRig>(data);
    }
    FrontEnd fe() const { return rig->fe(); }
    EeView ee() const { return rig->ee(); }
    BootImage& boot() const { return rig->boot(); }
    // A matrix block whose world-to-screen matrix is m (row-major).
    std::uint32_t block_with(const float m[16]) const {
        const std::uint32_t block = boot().alloc_zeroed(576, 16, 7);
        for (std::uint32_t i = 0; i < 16; ++i) ee().write_float(block + rv::kMatWorldToScreen + 4 * i, m[i]);
        return block;
    }
    void read(std::uint32_t address, float m[16]) const {
        for (std::uint32_t i = 0; i < 16; ++i) m[i] = ee().read_float(address + 4 * i);
    }
    std::size_t note_count(const std::string& text) const {
        const auto& notes = rig->game().notes();
        return static_cast<std::size_t>(std::count(notes.begin(), notes.end(), text));
    }
};

void expect_same_bits(const float got[16], const float want[16], const char* what) {
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(eefp::bits(got[i]), eefp::bits(want[i])) << what << " element " << i << ": " << got[i]
                                                           << " vs " << want[i];
}

TEST(RouteProjection, CameraMatricesAndCentreOfTheScreen) {
    ProjectionRig r;
    const FrontEnd fe = r.fe();
    const std::uint32_t cam = fe.route_camera_create();
    const std::uint32_t block = r.boot().alloc_zeroed(576, 16, 7);
    ASSERT_EQ(r.ee().read_float(cam + rv::kCamEye + 8), -100.0f);
    ASSERT_EQ(r.ee().read_float(cam + rv::kCamDirection + 8), 100.0f);
    fe.route_view_matrices(block, cam);

    // The camera took the screen globals.
    EXPECT_EQ(r.ee().read_float(cam + rv::kCamScreen), 512.0f);
    EXPECT_EQ(r.ee().read_float(cam + rv::kCamScaleY), 0.5f);
    EXPECT_EQ(r.ee().read_float(cam + rv::kCamDepthMin), 16.0f);
    EXPECT_EQ(r.ee().read_float(cam + rv::kCamDepthMax), 65000.0f);

    float want_vs[16], want_v[16], want_w[16], got[16];
    {
        const EeFpuScope fpu;
        // n = 1, f = 65536: d = 65535, az = n f (zmax - zmin) / d, cz = (f zmin - zmax n) / d.
        const float az = ee_div(eefp::mulss(65536.0f, 64984.0f), 65535.0f);
        const float cz = ee_div(ee_add(-65000.0f, eefp::mulss(65536.0f, 16.0f)), 65535.0f);
        const float a[16] = {512, 0, 0, 0, 0, 512, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0};
        const float b[16] = {1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, az, 0, 2048, 2048, cz, 1};
        mat4_mul(want_vs, a, b);
        const float eye[3] = {0, 0, -100}, forward[3] = {0, 0, 100};
        const float up[3] = {r.ee().read_float(cam + rv::kCamUp), r.ee().read_float(cam + rv::kCamUp + 4),
                             r.ee().read_float(cam + rv::kCamUp + 8)};
        mat4_look_at(want_v, eye, forward, up);
        mat4_mul(want_w, want_v, want_vs);
    }
    r.read(block + rv::kMatWorldToView, got);
    expect_same_bits(got, want_v, "world to view");
    r.read(block + rv::kMatViewToScreen, got);
    expect_same_bits(got, want_vs, "view to screen");
    r.read(block + rv::kMatWorldToScreen, got);
    expect_same_bits(got, want_w, "world to screen");

    // Behind the camera: w below 1.
    ProjectedPoint p;
    EXPECT_TRUE(fe.project_map_point({0, 0, -150}, p, block));

    // From 64 units away every product is exact: the point the camera looks at is the centre of
    // the screen, and one 10 units to the side lies 512 * 10 / 64 = 80 pixels off it (40 in y,
    // whose scale is 0.5).
    fe.camera_set_eye(cam, 0, 0, eefp::bits(-64.0f));
    r.ee().write_float(cam + rv::kCamDirection + 8, 64.0f);
    fe.route_view_matrices(block, cam);
    EXPECT_FALSE(fe.project_map_point({0, 0, 0}, p, block));
    EXPECT_EQ(p.x, 32768);
    EXPECT_EQ(p.y, 32768);
    EXPECT_EQ(p.w, 64);
    EXPECT_FALSE(fe.project_map_point({10, 0, 0}, p, block));
    EXPECT_EQ(std::abs(p.x - 32768), 1280);
    EXPECT_EQ(p.y, 32768);
    EXPECT_FALSE(fe.project_map_point({0, 10, 0}, p, block));
    EXPECT_EQ(p.x, 32768);
    EXPECT_EQ(std::abs(p.y - 32768), 640);

    // Screen scales changed after the camera was made reach it on the next refresh: the same
    // points lie twice as far off the centre.
    r.ee().write_float(0x3A8004, 2.0f);
    r.ee().write_float(0x3A8008, 1.0f);
    fe.route_view_matrices(block, cam);
    EXPECT_FALSE(fe.project_map_point({10, 0, 0}, p, block));
    EXPECT_EQ(std::abs(p.x - 32768), 2560);
    EXPECT_FALSE(fe.project_map_point({0, 10, 0}, p, block));
    EXPECT_EQ(std::abs(p.y - 32768), 1280);
}

TEST(RouteProjection, InsideAndOutsideTheScreen) {
    ProjectionRig r;
    const FrontEnd fe = r.fe();
    const std::uint32_t block = r.block_with(kIdentity);
    struct Case {
        float x, y;
        bool outside;
        std::int32_t px, py;
    };
    const Case cases[] = {
        {4096.0f, 100.0f, true, 65536, 1600},     {4095.9375f, 100.0f, false, 65535, 1600},
        {100.0f, 4096.0f, true, 1600, 65536},     {100.0f, 4095.9375f, false, 1600, 65535},
        {0.0625f, 0.0625f, false, 1, 1},          {0.0f, 100.0f, true, 0, 1600},
        {100.0f, 0.0f, true, 1600, 0},            {-5.0f, 100.0f, true, -80, 1600},
        {0.06249f, 100.0f, true, 0, 1600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        ProjectedPoint p;
        EXPECT_EQ(fe.project_map_point({c.x, c.y, 0.0f}, p, block), c.outside);
        EXPECT_EQ(p.x, c.px);
        EXPECT_EQ(p.y, c.py);
        EXPECT_EQ(p.w, 1);
    }
}

TEST(RouteProjection, WOfZeroUsesTheLargestFloatOfItsSign) {
    ProjectionRig r;
    const FrontEnd fe = r.fe();
    // v = (1, 1, 1, w) with w = x + y + z (+ -0): the point's zeros keep their signs through the sums.
    const float m[16] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, -0.0f};
    const std::uint32_t block = r.block_with(m);
    ProjectedPoint p;
    EXPECT_TRUE(fe.project_map_point({0.0f, 0.0f, 0.0f}, p, block));
    EXPECT_EQ(p.x, 2147483647);
    EXPECT_EQ(p.y, 2147483647);
    EXPECT_EQ(p.z, 2147483647);
    EXPECT_EQ(p.w, 0);
    EXPECT_TRUE(fe.project_map_point({-0.0f, -0.0f, -0.0f}, p, block));
    EXPECT_EQ(p.x, -2147483647 - 1);
    EXPECT_EQ(p.z, -2147483647 - 1);
    EXPECT_EQ(p.w, 0);
    // w of 0.5 truncates to 0 and is outside too; 1 is the least w drawn.
    EXPECT_TRUE(fe.project_map_point({0.5f, 0.0f, 0.0f}, p, block));
    EXPECT_FALSE(fe.project_map_point({1.0f, 0.0f, 0.0f}, p, block));
    EXPECT_EQ(p.x, 16);
}

TEST(RouteProjection, ProjectionRoundsTowardZero) {
    ProjectionRig r;
    const FrontEnd fe = r.fe();
    // w = 100: 1/100 rounds (to nearest) just below 0.01, so 300 * (1/100) is 2.99999993, which
    // the chopped product keeps below 3 (47 sixteenths) where a rounded one would give 3.0 (48).
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 100};
    const std::uint32_t block = r.block_with(m);
    ProjectedPoint p;
    EXPECT_FALSE(fe.project_map_point({300.0f, 1600.0f, 0.0f}, p, block));
    EXPECT_EQ(p.x, 47);
    EXPECT_EQ(p.y, 255);  // 16 * 1599.9999 / 100 chopped
    EXPECT_EQ(p.w, 100);
}

TEST(RouteProjection, TriangleIsAppendedOnlyWhenAllCornersAreInside) {
    ProjectionRig r;
    const FrontEnd fe = r.fe();
    const std::uint32_t block = r.block_with(kIdentity);
    const std::uint32_t packet = packet_alloc(r.boot(), 256);
    const std::uint32_t start = r.ee().read32(packet + kPacketWrite);
    const MapPoint a{10, 20, 3}, b{30, 40, 4}, c{50, 60, 5}, off{5000, 60, 5};

    for (const MapPoint* outside_corner : {&a, &b, &c}) {
        const MapPoint p0 = outside_corner == &a ? off : a;
        const MapPoint p1 = outside_corner == &b ? off : b;
        const MapPoint p2 = outside_corner == &c ? off : c;
        fe.map_triangle(packet, p0, p1, p2, 1, 2, 3, 4, block);
        EXPECT_EQ(r.ee().read32(packet + kPacketWrite), start);
    }

    fe.map_triangle(packet, a, b, c, 0x11, 0x22, 0x33, 0x80, block);
    EXPECT_EQ(r.ee().read32(packet + kPacketWrite), start + 32);
    EXPECT_EQ(r.ee().read64(start), 0x3F80000080332211ull);
    EXPECT_EQ(r.ee().read64(start + 8), (3ull << 32) | (320u << 16) | 160u);
    EXPECT_EQ(r.ee().read64(start + 16), (4ull << 32) | (640u << 16) | 480u);
    EXPECT_EQ(r.ee().read64(start + 24), (5ull << 32) | (960u << 16) | 800u);
}

TEST(RouteProjection, ReleaseFreesTheSixBlocksAndNotesOnce) {
    ProjectionRig r;
    const FrontEnd fe = r.fe();
    const std::uint32_t before = r.boot().heap.free_bytes();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        fe.route_view_setup(0);
        std::uint32_t blocks[6];
        const std::uint32_t words[6] = {rv::kCamera, rv::kVectors, rv::kMatrices, rv::kFog, rv::kList, rv::kListEntry};
        for (int i = 0; i < 6; ++i) {
            blocks[i] = r.ee().read32(words[i]);
            ASSERT_NE(blocks[i], 0u) << i;
        }
        EXPECT_LT(r.boot().heap.free_bytes(), before);
        fe.route_view_release(true);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(r.ee().read32(words[i]), blocks[i]);
        for (int i = 3; i < 6; ++i) EXPECT_EQ(r.ee().read32(words[i]), 0u);
        EXPECT_EQ(r.boot().heap.free_bytes(), before);
        EXPECT_EQ(r.note_count(kReleaseNote), 1u);
    }
    // Without the note flag nothing is noted.
    ProjectionRig quiet;
    quiet.fe().route_view_setup(0);
    quiet.fe().route_view_release(false);
    EXPECT_EQ(quiet.note_count(kReleaseNote), 0u);
}

TEST(RouteProjection, DeploymentViewRunsAtThirtyFramesWithItsFogRange) {
    ProjectionRig r;
    r.ee().write32(kEeFrameStep, 1);
    r.fe().deployment_view_setup();
    EXPECT_EQ(r.ee().read32(kEeFrameStep), 2u);
    const std::uint32_t fog = r.ee().read32(rv::kFog);
    ASSERT_NE(fog, 0u);
    EXPECT_EQ(r.ee().read_float(fog + rv::kFogNear), 4000.0f);
    EXPECT_EQ(r.ee().read_float(fog + rv::kFogFar), 2500.0f);
    EXPECT_EQ(r.ee().read_float(fog + 8), 255.0f);
    EXPECT_NE(r.ee().read32(rv::kCamera), 0u);
    EXPECT_NE(r.ee().read32(rv::kMatrices), 0u);
    // The deployment scene's route view also stores the draw-buffer constants.
    EXPECT_EQ(r.ee().read32(stage_ee::kDrawBufferWords), 336u);
    EXPECT_EQ(r.ee().read_float(stage_ee::kDrawBufferScales), 1.0f);
}

}  // namespace
}  // namespace mr
