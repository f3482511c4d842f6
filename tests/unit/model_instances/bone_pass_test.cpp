// The bone pass: world positions and rotations parents first, parts hung on posed bones, the
// root angles and the guard on damaged parent chains.

#include "game/machine/ee_math.hpp"
#include "tests/support/error_text.hpp"
#include "tests/unit/model_instances/animation_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using mr::test::AnimationRig;

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void put_translation(AnimationRig& rig, std::uint32_t inst, int b, float x, float y, float z) {
    const std::uint32_t bone = rig.anim.bone(inst, b);
    rig.image.put_float(bone + 128, x).put_float(bone + 132, y).put_float(bone + 136, z);
}

std::vector<float> world_position(AnimationRig& rig, std::uint32_t inst, int b) {
    const std::uint32_t at = rig.r32(rig.bone(inst, b) + 28);
    EXPECT_EQ(at, rig.r32(inst + 40) + 16 * static_cast<std::uint32_t>(b));
    return {rig.rf(at), rig.rf(at + 4), rig.rf(at + 8), rig.rf(at + 12)};
}

TEST(BonePass, PartOnAPosedBodyBoneTakesThatBonesWorld) {
    AnimationRig rig;
    const std::uint32_t body = rig.anim.instance({-1});
    rig.image.put_float(body, 5.0f);
    const std::uint32_t part = rig.anim.instance({-1, 0});
    // The part's own position and angles are ignored once its root hangs on the body.
    rig.image.put_float(part, 100.0f).put_float(part + 16, 1.0f);
    put_translation(rig, part, 0, 1, 2, 3);
    const std::uint32_t root = rig.anim.bone(part, 0);
    rig.image.put_float(root + 64, 0.0f).put_float(root + 64 + 4, 1.0f).put_float(root + 64 + 16, -1.0f);
    rig.image.put_float(root + 64 + 20, 0.0f).put_float(root + 64 + 12, 9.0f).put_float(root + 64 + 48, 4.0f);
    rig.image.put32(root, rig.anim.bone(body, 0));
    rig.start();
    mr::Animator a = rig.animator();
    a.pose_bones(body, 1, nullptr);
    a.pose_bones(part, 0, nullptr);
    EXPECT_EQ(world_position(rig, part, 0), (std::vector<float>{6, 2, 3, 0}));
    const std::uint32_t m = rig.r32(rig.bone(part, 0) + 24);
    EXPECT_EQ(m, rig.r32(part + 36));
    // The local matrix, stored with the rows' fourth floats 0 and row 3 (0, 0, 0, 1).
    const float want[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (std::uint32_t k = 0; k < 16; ++k) EXPECT_EQ(rig.rf(m + 4 * k), want[k]) << k;
    // Bone 1 follows its posed parent in the same instance.
    EXPECT_EQ(world_position(rig, part, 1), (std::vector<float>{6, 2, 3, 0}));
}

TEST(BonePass, RootYawTurnsTheChildrenAndThePositionIsAdded) {
    constexpr float kHalfPi = std::bit_cast<float>(0x3FC90FDBu);
    AnimationRig rig;
    const std::uint32_t inst = rig.anim.instance({1, -1});  // bone 1 is the root
    rig.image.put_float(inst, 10.0f).put_float(inst + 8, 20.0f).put_float(inst + 16, kHalfPi);
    put_translation(rig, inst, 0, 2, 0, 0);
    rig.start();
    std::vector<mr::PosedBone> posed;
    rig.animator().pose_bones(inst, 1, &posed);
    ASSERT_EQ(posed.size(), 2u);
    EXPECT_EQ(posed[0].bone, 1);
    EXPECT_EQ(posed[1].bone, 0);
    float r[16];
    mr::matrix_rotate_euler(r, kIdentity, 0, kHalfPi, 0, 1);
    // (2, 0, 0) x Ry(pi/2) + (10, 0, 20).
    const std::vector<float> p = world_position(rig, inst, 0);
    EXPECT_EQ(p[0], 2 * r[0] + 10.0f);
    EXPECT_EQ(p[2], 2 * r[2] + 20.0f);
    EXPECT_NEAR(p[2], 18.0f, 1e-5f);
    EXPECT_EQ(posed[1].x, p[0]);
    for (std::uint32_t k = 0; k < 16; ++k) EXPECT_EQ(posed[1].matrix[k], r[k]) << k;
}

// A child's world rotation is its local matrix times its posed parent's: with a quarter turn about x
// under a root turned a quarter about y, the two orders differ.
TEST(BonePass, AChildsRotationIsItsLocalTimesItsParentsWorld) {
    constexpr float kHalfPi = std::bit_cast<float>(0x3FC90FDBu);
    AnimationRig rig;
    const std::uint32_t inst = rig.anim.instance({-1, 0});
    rig.image.put_float(inst + 16, kHalfPi);
    const float local[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};  // a quarter turn about x
    const std::uint32_t child = rig.anim.bone(inst, 1);
    for (std::uint32_t k = 0; k < 16; ++k) rig.image.put_float(child + 64 + 4 * k, local[k]);
    rig.start();
    std::vector<mr::PosedBone> posed;
    rig.animator().pose_bones(inst, 1, &posed);
    ASSERT_EQ(posed.size(), 2u);
    ASSERT_EQ(posed[1].bone, 1);
    float parent[16], want[16], other[16];
    mr::matrix_rotate_euler(parent, kIdentity, 0, kHalfPi, 0, 1);
    for (std::uint32_t k = 0; k < 16; ++k) EXPECT_EQ(posed[0].matrix[k], parent[k]) << k;
    mr::mat4_mul(want, local, parent);
    mr::mat4_mul(other, parent, local);
    float apart = 0;
    for (std::uint32_t k = 0; k < 16; ++k) apart = std::max(apart, std::fabs(want[k] - other[k]));
    EXPECT_GT(apart, 0.5f);
    for (std::uint32_t k = 0; k < 16; ++k) EXPECT_EQ(posed[1].matrix[k], want[k]) << k;
}

// A part whose root hangs on a host bone that was not posed walks through the host's local matrix
// and translation, all four components: with the host bone a quarter turn about z with translation
// (10, 0, 0, 3) and the part's root a quarter about x with translation (1, 0, 0): position
// (1, 0, 0) x Hz + (10, 0, 0, 3) = (10, 1, 0) with w 3 (stored as 0, handed on to the next bone),
// rotation Px x Hz, rows (0, 1, 0), (0, 0, 1), (1, 0, 0).
TEST(BonePass, APartOnAnUnposedHostWalksThroughItsLocalsAndCarriesW) {
    AnimationRig rig;
    const std::uint32_t host = rig.anim.instance({-1});
    const std::uint32_t h0 = rig.anim.bone(host, 0);
    const float quarter_z[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float quarter_x[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    for (std::uint32_t k = 0; k < 16; ++k) rig.image.put_float(h0 + 64 + 4 * k, quarter_z[k]);
    put_translation(rig, host, 0, 10, 0, 0);
    rig.image.put_float(h0 + 140, 3.0f);
    const std::uint32_t part = rig.anim.instance({-1, 0});
    const std::uint32_t p0 = rig.anim.bone(part, 0);
    for (std::uint32_t k = 0; k < 16; ++k) rig.image.put_float(p0 + 64 + 4 * k, quarter_x[k]);
    put_translation(rig, part, 0, 1, 0, 0);
    rig.image.put32(p0, h0);
    rig.start();
    std::vector<mr::PosedBone> posed;
    rig.animator().pose_bones(part, 1, &posed);
    ASSERT_EQ(posed.size(), 2u);
    EXPECT_EQ(world_position(rig, part, 0), (std::vector<float>{10, 1, 0, 0}));
    EXPECT_EQ(posed[0].w, 3.0f);
    const float want[12] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0};
    for (std::uint32_t k = 0; k < 12; ++k) EXPECT_EQ(posed[0].matrix[k], want[k]) << k;
    // Bone 1 hangs on bone 0, posed: it starts from the carried w.
    EXPECT_EQ(world_position(rig, part, 1), (std::vector<float>{10, 1, 0, 0}));
    EXPECT_EQ(posed[1].w, 3.0f);
}

// The world rotation of a root bone takes the root angles in the order the pass is given.
TEST(BonePass, TheRootRotationFollowsTheGivenOrder) {
    for (const std::int32_t order : {0, 1, 2}) {
        SCOPED_TRACE(order);
        AnimationRig rig;
        const std::uint32_t inst = rig.anim.instance({-1});
        rig.image.put_float(inst + 12, 0.5f).put_float(inst + 16, -1.0f).put_float(inst + 20, 2.0f);
        rig.start();
        std::vector<mr::PosedBone> posed;
        rig.animator().pose_bones(inst, order, &posed);
        ASSERT_EQ(posed.size(), 1u);
        float want[16];
        mr::matrix_rotate_euler(want, kIdentity, 0.5f, -1.0f, 2.0f, order);
        for (std::uint32_t k = 0; k < 16; ++k) EXPECT_EQ(posed[0].matrix[k], want[k]) << k;
    }
}

TEST(BonePass, RootAnglesAreWrappedBackEvenWithoutBones) {
    AnimationRig rig;
    const std::uint32_t inst = rig.anim.instance({});
    rig.image.put_float(inst + 12, 7.0f).put_float(inst + 20, -7.0f);
    rig.start();
    rig.animator().pose_bones(inst, 1, nullptr);
    EXPECT_EQ(rig.rf(inst + 12), 0.7168145f);
    EXPECT_EQ(rig.rf(inst + 20), -0.7168145f);
}

TEST(BonePass, ADamagedParentChainThrowsInsteadOfLoopingForever) {
    AnimationRig rig;
    const std::uint32_t inst = rig.anim.instance({1, 0});
    rig.start();
    EXPECT_EQ(mr::test::error_text<std::runtime_error>([&] { rig.animator().pose_bones(inst, 1, nullptr); }),
              "model bone chain does not terminate");
}

TEST(BonePass, EulerOrdersComposeTheRotationsInTheirOrder) {
    const float x = 0.5f, y = -1.0f, z = 2.0f;
    float a[16], b[16], want[16], got[16];
    struct Case {
        std::int32_t order;
        char first, second, third;
    };
    for (const Case c : {Case{1, 'x', 'y', 'z'}, Case{2, 'x', 'z', 'y'}, Case{0, 'z', 'y', 'x'}, Case{5, 'z', 'y', 'x'}}) {
        const auto apply = [&](float* out, const float* in, char axis) {
            if (axis == 'x') mr::mat4_rotate_x(out, in, x);
            if (axis == 'y') mr::mat4_rotate_y(out, in, y);
            if (axis == 'z') mr::matrix_rotate_z(out, in, z);
        };
        apply(a, kIdentity, c.first);
        apply(b, a, c.second);
        apply(want, b, c.third);
        mr::matrix_rotate_euler(got, kIdentity, x, y, z, c.order);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(got[k], want[k]) << c.order << " " << k;
    }
    // Rz's rows: (c, s), (-s, c).
    float rz[16];
    mr::matrix_rotate_z(rz, kIdentity, std::bit_cast<float>(0x3FC90FDBu));
    EXPECT_NEAR(rz[1], 1.0f, 1e-6f);
    EXPECT_NEAR(rz[4], -1.0f, 1e-6f);
    EXPECT_NEAR(rz[0], 0.0f, 1e-6f);
}

}  // namespace
