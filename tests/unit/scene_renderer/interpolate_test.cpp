// Blending a Frame's draws towards the previous Frame: the bone-block blend, the 4x4 helpers, the
// pairing by draw key, the camera motion estimate and the map models seen in only one tick.
#include "game/gfx/scene_renderer.hpp"
#include "tests/support/model_draw_builder.hpp"

#include <gtest/gtest.h>

#include <bit>

#include <cmath>
#include <limits>

namespace mr {
namespace {

using test::bone_block;
using test::bone_draw;
using test::identity4x4;
using test::list_draw;
using test::placement;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::uint32_t float_bits(float f) { return std::bit_cast<std::uint32_t>(f); }
float bits_float(std::uint32_t u) { return std::bit_cast<float>(u); }

void expect_matrix_near(const Matrix4d& a, const Matrix4d& b, double tolerance) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a[r][c], b[r][c], tolerance) << "[" << r << "][" << c << "]";
}

// The block's first matrix, as floats widened to double.
Matrix4d first_matrix(const BoneDraw& bone) { return block_matrix(bone.data); }

// ---- lerp_bone_block ---------------------------------------------------------------------------

struct LerpCase {
    const char* name;
    float previous;
    float current;
    float x;
    float expected;
};

TEST(LerpBoneBlock, BlendsMatrixFloatsAndKeepsTheCurrentValueWhereBlendingIsMeaningless) {
    const LerpCase cases[] = {
        {"a quarter of the way", 4.0f, 8.0f, 0.25f, 5.0f},
        {"half way, negative", -2.0f, 6.0f, 0.5f, 2.0f},
        {"x 0 is the previous tick", 3.5f, -7.25f, 0.0f, 3.5f},
        {"x 1 is the current tick", 3.5f, -7.25f, 1.0f, -7.25f},
        {"x above 1 is the current tick", 3.5f, -7.25f, 2.5f, -7.25f},
        {"equal floats stay as they are", 3.3f, 3.3f, 0.1f, 3.3f},  // the blend would give 3.2999997
        {"infinite previous", kInf, 2.0f, 0.5f, 2.0f},
        {"infinite current", 2.0f, -kInf, 0.5f, -kInf},
    };
    for (const LerpCase& c : cases) {
        for (std::size_t i : {std::size_t{0}, std::size_t{17}, std::size_t{31}}) {
            BoneBlock previous{}, current{};
            previous[i] = float_bits(c.previous);
            current[i] = float_bits(c.current);
            const BoneBlock out = lerp_bone_block(previous, current, c.x);
            EXPECT_EQ(out[i], float_bits(c.expected)) << c.name << ", float " << i;
        }
    }
}

TEST(LerpBoneBlock, ANaNInEitherTickKeepsTheCurrentBits) {
    const std::uint32_t payload_nan = 0x7FC01234u;  // a NaN whose bits show where it came from
    BoneBlock previous{}, current{};
    previous[3] = payload_nan;
    current[3] = float_bits(9.0f);
    previous[4] = float_bits(9.0f);
    current[4] = payload_nan;
    const BoneBlock out = lerp_bone_block(previous, current, 0.5f);
    EXPECT_EQ(out[3], float_bits(9.0f));
    EXPECT_EQ(out[4], payload_nan);
}

TEST(LerpBoneBlock, TheLastThirtyTwoFloatsAreTheCurrentOnes) {
    BoneBlock previous{}, current{};
    for (std::size_t i = 0; i < 64; ++i) {
        previous[i] = float_bits(100.0f + static_cast<float>(i));
        current[i] = float_bits(200.0f + static_cast<float>(i));
    }
    const BoneBlock out = lerp_bone_block(previous, current, 0.5f);
    for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(bits_float(out[i]), 150.0f + static_cast<float>(i)) << i;
    for (std::size_t i = 32; i < 64; ++i) EXPECT_EQ(out[i], current[i]) << i;
}

TEST(LerpBoneBlock, ANaNFactorBlendsNothing) {
    BoneBlock previous{}, current{};
    previous[0] = float_bits(1.0f);
    current[0] = float_bits(3.0f);
    EXPECT_EQ(lerp_bone_block(previous, current, kNaN), current);
}

// ---- 4x4 helpers -------------------------------------------------------------------------------

TEST(Matrix4x4, BlockMatrixReadsTheFirstSixteenFloatsRowByRow) {
    BoneBlock block{};
    for (std::size_t i = 0; i < 64; ++i) block[i] = float_bits(static_cast<float>(i) + 0.5f);
    const Matrix4d m = block_matrix(block);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m[r][c], 4 * r + c + 0.5) << r << "," << c;
}

TEST(Matrix4x4, MulIsRowTimesColumnInOrder) {
    const Matrix4d move = placement(1, 2, 3);
    const Matrix4d scale = placement(0, 0, 0, 2);
    Matrix4d a{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) a[r][c] = 4 * r + c;  // 0..15
    // A move then a scale scales the move; the other way round it does not.
    EXPECT_EQ(mul4x4(move, scale)[3], (std::array<double, 4>{2, 4, 6, 1}));
    EXPECT_EQ(mul4x4(scale, move)[3], (std::array<double, 4>{1, 2, 3, 1}));
    // Entry [1][2] = row 1 of a (4, 5, 6, 7) times column 2 of a (2, 6, 10, 14).
    EXPECT_EQ(mul4x4(a, a)[1][2], 4 * 2 + 5 * 6 + 6 * 10 + 7 * 14);
}

struct InvertCase {
    const char* name;
    Matrix4d m;
    bool invertible;
};

Matrix4d with(Matrix4d m, int r, int c, double v) {
    m[r][c] = v;
    return m;
}

TEST(Matrix4x4, InvertFailsWhenAPivotIsNotAbove1e12) {
    const Matrix4d swapped_rows = {{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 3}, {0, 0, 2, 0}}};
    // Without a row swap, the first pivot would be 1e-13.
    const Matrix4d needs_pivoting = {{{1e-13, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const Matrix4d general = {{{2, 1, 0, 3}, {0, -1, 4, 1}, {5, 0, 1, 0}, {1, 2, 3, 4}}};
    const Matrix4d repeated_row = {{{1, 2, 3, 4}, {0, 1, 0, 0}, {1, 2, 3, 4}, {0, 0, 0, 1}}};
    const InvertCase cases[] = {
        {"identity", identity4x4(), true},
        {"scaled and moved", placement(-3, 7.5, 2, 4), true},
        {"rows swapped", swapped_rows, true},
        {"tiny entry above a large one", needs_pivoting, true},
        {"general", general, true},
        {"repeated row", repeated_row, false},
        {"pivot exactly 1e-12", with(identity4x4(), 3, 3, 1e-12), false},
        {"pivot below 1e-12", with(identity4x4(), 2, 2, 5e-13), false},
        {"pivot just above 1e-12", with(identity4x4(), 3, 3, 2e-12), true},
        {"NaN", with(identity4x4(), 0, 0, std::nan("")), false},
        {"zero", Matrix4d{}, false},
    };
    for (const InvertCase& c : cases) {
        const std::optional<Matrix4d> inverse = invert4x4(c.m);
        ASSERT_EQ(inverse.has_value(), c.invertible) << c.name;
        if (!inverse) continue;
        expect_matrix_near(mul4x4(c.m, *inverse), identity4x4(), 1e-9);
        expect_matrix_near(mul4x4(*inverse, c.m), identity4x4(), 1e-9);
    }
}

// ---- interpolate: pairing ----------------------------------------------------------------------

// The working draws, the previous Frame and the statistics of one interpolation.
struct Interpolation {
    SceneRenderer::Frame previous;
    std::vector<ModelDraw> draws;
    std::uint64_t list_count = 0;
    SceneStats stats;

    void run(float x) { SceneRenderer::interpolate(draws, list_count, previous, x, stats); }
};

TEST(InterpolatePairing, PairedBonesBlendBothMatrices) {
    Interpolation t;
    t.previous.draws = {list_draw(7, 10, {placement(0, 0, 0), placement(10, 0, 0)})};
    t.draws = {list_draw(7, 10, {placement(4, 8, 0), placement(20, 0, 0)})};
    t.previous.list_draw_count = t.list_count = 1;
    t.run(0.25f);
    expect_matrix_near(first_matrix(t.draws[0].bones[0]), placement(1, 2, 0), 0);
    expect_matrix_near(first_matrix(t.draws[0].bones[1]), placement(12.5, 0, 0), 0);
    // The second matrix is blended too (floats 16..31).
    EXPECT_EQ(bits_float(t.draws[0].bones[1].data[28]), 12.5f);
    EXPECT_EQ(t.stats.bones_interpolated, 2u);
    EXPECT_EQ(t.stats.bones_not_interpolated, 0u);
}

TEST(InterpolatePairing, AtFactorOneEveryPairedBoneIsTheCurrentData) {
    Interpolation t;
    t.previous.draws = {list_draw(7, 10, {placement(1, 2, 3)})};
    t.draws = {list_draw(7, 10, {placement(-4, 5, 6.5, 3)})};
    const BoneBlock current = t.draws[0].bones[0].data;
    t.run(1.0f);
    EXPECT_EQ(t.draws[0].bones[0].data, current);
    EXPECT_EQ(t.stats.bones_interpolated, 1u);
}

// A working list and a previous Frame whose draws do not pair: every bone stays as collected and
// is counted as not interpolated.
struct UnpairedCase {
    const char* name;
    std::vector<ModelDraw> previous;
    std::vector<ModelDraw> current;
};

TEST(InterpolatePairing, DrawsThatDoNotPairStayAsCollected) {
    const ModelFile* model_a = reinterpret_cast<const ModelFile*>(0x1000);
    const ModelFile* model_b = reinterpret_cast<const ModelFile*>(0x2000);
    auto unit_part = [](const ModelFile* model) {
        ModelDraw d = list_draw(0x8000000000010002ull, 1, {placement(1, 1, 1)});
        d.chains.clear();
        d.model = model;
        return d;
    };
    ModelDraw other_chain = list_draw(5, 10, {placement(9, 9, 9), placement(8, 8, 8)});
    other_chain.chains[1] = 0x2222;
    ModelDraw fewer_chains = list_draw(5, 10, {placement(9, 9, 9), placement(8, 8, 8)});
    fewer_chains.chains.pop_back();

    const UnpairedCase cases[] = {
        {"key twice among the current draws",
         {list_draw(5, 10, {placement(0, 0, 0), placement(0, 0, 0)})},
         {list_draw(5, 10, {placement(9, 9, 9), placement(8, 8, 8)}),
          list_draw(5, 10, {placement(7, 7, 7)})}},
        {"key twice in the previous Frame",
         {list_draw(5, 10, {placement(0, 0, 0)}), list_draw(5, 10, {placement(0, 0, 0)})},
         {list_draw(5, 10, {placement(9, 9, 9)})}},
        {"key 0", {list_draw(0, 10, {placement(0, 0, 0)})}, {list_draw(0, 10, {placement(9, 9, 9)})}},
        {"key not in the previous Frame",
         {list_draw(6, 10, {placement(0, 0, 0)})},
         {list_draw(5, 10, {placement(9, 9, 9)})}},
        {"model file changed", {unit_part(model_a)}, {unit_part(model_b)}},
        {"model file gone", {unit_part(model_a)}, {unit_part(nullptr)}},
        {"a bone's packet address changed",
         {list_draw(5, 10, {placement(0, 0, 0), placement(0, 0, 0)})},
         {other_chain}},
        {"a packet address fewer",
         {list_draw(5, 10, {placement(0, 0, 0), placement(0, 0, 0)})},
         {fewer_chains}},
    };
    for (const UnpairedCase& c : cases) {
        Interpolation t;
        t.previous.draws = c.previous;
        t.previous.list_draw_count = c.previous.size();
        t.draws = c.current;
        t.list_count = c.current.size();
        std::uint32_t bones = 0;
        for (const ModelDraw& d : c.current) bones += static_cast<std::uint32_t>(d.bones.size());
        t.run(0.5f);
        for (std::size_t i = 0; i < c.current.size(); ++i)
            for (std::size_t j = 0; j < c.current[i].bones.size(); ++j)
                EXPECT_EQ(t.draws[i].bones[j].data, c.current[i].bones[j].data) << c.name;
        EXPECT_EQ(t.stats.bones_not_interpolated, bones) << c.name;
        EXPECT_EQ(t.stats.bones_interpolated, 0u) << c.name;
    }
}

TEST(InterpolatePairing, ABoneFindsItsCounterpartByBoneNumber) {
    Interpolation t;
    ModelDraw before = list_draw(5, 10, {placement(2, 0, 0), placement(4, 0, 0)});
    // The partner holds bone 1 first, then bone 0, and no bone 7.
    before.bones[0].bone = 1;
    before.bones[1].bone = 0;
    ModelDraw now = list_draw(5, 10, {placement(10, 0, 0), placement(20, 0, 0), placement(30, 0, 0)});
    now.bones[2].bone = 7;
    now.chains = before.chains = {1, 2, 3};
    t.previous.draws = {before};
    t.draws = {now};
    t.run(0.5f);
    // Bone 0 pairs with the partner's bone 0 (its second), bone 1 with its first.
    expect_matrix_near(first_matrix(t.draws[0].bones[0]), placement(7, 0, 0), 0);
    expect_matrix_near(first_matrix(t.draws[0].bones[1]), placement(11, 0, 0), 0);
    // Bone 7 has no counterpart: drawn as collected.
    EXPECT_EQ(t.draws[0].bones[2].data, now.bones[2].data);
    EXPECT_EQ(t.stats.bones_interpolated, 2u);
    EXPECT_EQ(t.stats.bones_not_interpolated, 1u);
}

// ---- interpolate: camera motion and map models seen in one tick only ---------------------------

// How the camera moved between the ticks, as the matrix that turns a current transform into the
// previous one; every value is exact in binary, so the expected results are exact.
const Matrix4d kCameraToPrevious = placement(4, 0, -2);

// Static map model s of class 12: its transform now, and the one the previous tick saw.
Matrix4d static_now(int s) { return placement(10.0 * s, 0, 5, 2); }
Matrix4d static_before(int s) { return mul4x4(static_now(s), kCameraToPrevious); }

// n static map models that moved only with the camera, keys 100 + s, in both Frames.
Interpolation with_static_models(int n, std::int32_t draw_class = 12) {
    Interpolation t;
    for (int s = 0; s < n; ++s) {
        t.previous.draws.push_back(list_draw(100 + s, draw_class, {static_before(s)}));
        t.draws.push_back(list_draw(100 + s, draw_class, {static_now(s)}));
    }
    t.previous.list_draw_count = t.previous.draws.size();
    t.list_count = t.draws.size();
    return t;
}

TEST(InterpolateCamera, OneOrTwoPairsFindNoMotionThreeThatAgreeDo) {
    for (int n : {1, 2, 3, 4, 12, 14}) {
        Interpolation t = with_static_models(n);
        t.previous.draws.push_back(list_draw(300, 11, {placement(1, 2, 3)}));  // vanishes
        ++t.previous.list_draw_count;
        t.run(0.5f);
        const bool found = n >= 3;
        EXPECT_EQ(t.stats.camera_motion, found ? 1 : 0) << n << " pairs";
        EXPECT_EQ(t.stats.vanished_map_models_carried, found ? 1u : 0u) << n << " pairs";
        EXPECT_EQ(t.draws.size(), static_cast<std::size_t>(n) + (found ? 1 : 0)) << n << " pairs";
        EXPECT_EQ(t.stats.bones_interpolated, static_cast<std::uint32_t>(n)) << n << " pairs";
    }
}

// The third of three static models differs in what it contributes; the motion is found only when
// it is a camera pair that agrees with the others.
struct ThirdPairCase {
    const char* name;
    std::int32_t draw_class;
    std::uint8_t far;
    double error;  // added to the previous tick's X of its move
    bool found;
};

TEST(InterpolateCamera, OnlyNearMapModelsOfClass12And13ThatAgreeAreCameraPairs) {
    const ThirdPairCase cases[] = {
        {"class 12", 12, 0, 0, true},
        {"class 13", 13, 0, 0, true},
        {"class 10", 10, 0, 0, false},
        {"class 11", 11, 0, 0, false},
        {"far map object", 12, 1, 0, false},
        {"within the tolerance", 12, 0, 0.001, true},  // 0.001 / 24 < 1e-4
        {"beyond the tolerance", 12, 0, 0.01, false},  // 0.01 / 24 > 1e-4
    };
    for (const ThirdPairCase& c : cases) {
        Interpolation t = with_static_models(2);
        Matrix4d before = static_before(2);
        before[3][0] += c.error;
        t.previous.draws.push_back(list_draw(102, c.draw_class, {before}, c.far));
        t.draws.push_back(list_draw(102, c.draw_class, {static_now(2)}, c.far));
        t.previous.list_draw_count = t.list_count = 3;
        t.run(0.5f);
        EXPECT_EQ(t.stats.camera_motion, c.found ? 1 : 0) << c.name;
    }
}

TEST(InterpolateCamera, ACandidateThatCannotBeInvertedGivesWayToTheNext) {
    Interpolation t = with_static_models(4);
    // The first pair's current transform is singular, and it stays still: the second candidate's
    // motion predicts it (zero times anything is zero), so the motion is found.
    Matrix4d flat = placement(0, 0, 0, 0);
    flat[3] = {0, 0, 0, 0};
    t.previous.draws[0] = list_draw(100, 12, {flat});
    t.draws[0] = list_draw(100, 12, {flat});
    t.run(0.5f);
    EXPECT_EQ(t.stats.camera_motion, 1);
}

TEST(InterpolateCamera, OnlyTheFirstBoneOfAMapModelIsACameraPair) {
    // Two map models of two bones each: four paired bones but only two camera pairs.
    Interpolation t;
    for (int s = 0; s < 2; ++s) {
        t.previous.draws.push_back(list_draw(100 + s, 12, {static_before(s), static_before(s + 5)}));
        t.draws.push_back(list_draw(100 + s, 12, {static_now(s), static_now(s + 5)}));
    }
    t.previous.list_draw_count = t.list_count = 2;
    t.run(0.5f);
    EXPECT_EQ(t.stats.bones_interpolated, 4u);
    EXPECT_EQ(t.stats.camera_motion, 0);
}

TEST(InterpolateCamera, ANewlySeenMapModelStartsWhereTheCameraMotionPutsItAtThePreviousTick) {
    for (float x : {0.0f, 0.5f}) {
        Interpolation t = with_static_models(3);
        const Matrix4d now = placement(-6, 1, 8, 2);
        t.draws.push_back(list_draw(200, 10, {now, placement(3, 3, 3)}));
        t.list_count = t.draws.size();
        const ModelDraw collected = t.draws.back();
        t.run(x);
        ASSERT_EQ(t.stats.camera_motion, 1);
        const Matrix4d then = mul4x4(now, kCameraToPrevious);  // (-6 + 8, 1, 8 * 2 - 4 ...) exactly
        Matrix4d expected = then;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) expected[r][c] = then[r][c] * (1 - x) + now[r][c] * x;
        const ModelDraw& moved = t.draws[3];
        expect_matrix_near(first_matrix(moved.bones[0]), expected, 0);
        // The second matrix is the same in the estimate and the current data, and the rest of
        // the block is the current data.
        for (std::size_t i = 16; i < 64; ++i)
            EXPECT_EQ(moved.bones[0].data[i], collected.bones[0].data[i]) << i;
        EXPECT_EQ(t.stats.new_map_bones_moved, 2u) << x;
        EXPECT_EQ(t.stats.bones_not_interpolated, 2u) << x;
    }
}

// A draw without a partner that is still drawn as collected although a camera motion was found.
struct NotMovedCase {
    const char* name;
    ModelDraw draw;
    bool in_list;                 // among the list draws (else a unit part after them)
    bool previous_has_key_twice;  // the previous Frame holds its key twice
    bool current_has_key_twice;   // the working draws hold its key twice
};

TEST(InterpolateCamera, OnlyUniqueNewListMapModelsAreMovedWithTheCamera) {
    const NotMovedCase cases[] = {
        {"a unit part", list_draw(200, 1, {placement(1, 2, 3)}), false, false, false},
        {"a map model after the list draws", list_draw(200, 10, {placement(1, 2, 3)}), false, false, false},
        {"class 9", list_draw(200, 9, {placement(1, 2, 3)}), true, false, false},
        {"class 14", list_draw(200, 14, {placement(1, 2, 3)}), true, false, false},
        {"key 0", list_draw(0, 10, {placement(1, 2, 3)}), true, false, false},
        {"key twice in the previous Frame", list_draw(200, 10, {placement(1, 2, 3)}), true, true, false},
        {"key twice among the current draws", list_draw(200, 10, {placement(1, 2, 3)}), true, false, true},
    };
    for (const NotMovedCase& c : cases) {
        Interpolation t = with_static_models(3);
        if (c.previous_has_key_twice) {
            // Beyond the previous list draws, so that it is not carried over either.
            t.previous.draws.push_back(list_draw(c.draw.key, 1, {placement(0, 0, 0)}));
            t.previous.draws.push_back(list_draw(c.draw.key, 1, {placement(0, 0, 0)}));
        }
        if (c.in_list) {
            t.draws.push_back(c.draw);
            if (c.current_has_key_twice) t.draws.push_back(c.draw);
            t.list_count = t.draws.size();
        } else {
            t.draws.push_back(c.draw);
        }
        const std::vector<ModelDraw> collected = t.draws;
        t.run(0.5f);
        ASSERT_EQ(t.stats.camera_motion, 1) << c.name;
        EXPECT_EQ(t.stats.new_map_bones_moved, 0u) << c.name;
        ASSERT_EQ(t.draws.size(), collected.size()) << c.name;
        for (std::size_t i = 3; i < collected.size(); ++i)
            EXPECT_EQ(t.draws[i].bones[0].data, collected[i].bones[0].data) << c.name;
    }
}

TEST(InterpolateCamera, WithoutCameraMotionANewlySeenMapModelIsDrawnAsCollected) {
    Interpolation t = with_static_models(2);
    t.draws.push_back(list_draw(200, 10, {placement(-6, 1, 8)}));
    t.list_count = t.draws.size();
    const BoneBlock collected = t.draws.back().bones[0].data;
    t.run(0.0f);
    EXPECT_EQ(t.stats.camera_motion, 0);
    EXPECT_EQ(t.draws.back().bones[0].data, collected);
    EXPECT_EQ(t.stats.new_map_bones_moved, 0u);
}

TEST(InterpolateCamera, AVanishedMapModelIsDrawnAtZeroAsInThePreviousTick) {
    Interpolation t = with_static_models(3);
    ModelDraw gone = list_draw(300, 11, {placement(-1.5, 2, 6, 2), placement(7, 0, 1)});
    gone.triangles.resize(5);
    gone.vu_stats[3] = 9;
    gone.error = "failed last tick";
    t.previous.draws.push_back(gone);
    t.previous.list_draw_count = t.previous.draws.size();
    t.draws.push_back(list_draw(0x8000000000000000ull, 1, {placement(0, 0, 0)}));  // a unit part
    t.run(0.0f);
    ASSERT_EQ(t.stats.camera_motion, 1);
    EXPECT_EQ(t.stats.vanished_map_models_carried, 1u);
    // Inserted after the list draws, ahead of the unit part.
    ASSERT_EQ(t.draws.size(), 5u);
    EXPECT_EQ(t.list_count, 4u);
    const ModelDraw& carried = t.draws[3];
    EXPECT_EQ(carried.key, 300u);
    EXPECT_EQ(t.draws[4].draw_class, 1);
    ASSERT_EQ(carried.bones.size(), 2u);
    for (std::size_t j = 0; j < 2; ++j) EXPECT_EQ(carried.bones[j].data, gone.bones[j].data) << j;
    EXPECT_EQ(carried.chains, gone.chains);
    // Its render results of the previous tick are not drawn again.
    EXPECT_TRUE(carried.triangles.empty());
    EXPECT_EQ(carried.vu_stats, (std::array<std::uint32_t, 24>{}));
    EXPECT_TRUE(carried.error.empty());
    // The previous Frame is read only.
    EXPECT_EQ(t.previous.draws.back().triangles.size(), 5u);
}

TEST(InterpolateCamera, AVanishedMapModelMovesWithTheCameraTowardsItsCurrentLook) {
    Interpolation t = with_static_models(3);
    const Matrix4d before = placement(-1.5, 2, 6, 2);
    t.previous.draws.push_back(list_draw(300, 13, {before}));
    t.previous.list_draw_count = t.previous.draws.size();
    t.run(0.5f);
    ASSERT_EQ(t.stats.vanished_map_models_carried, 1u);
    // The camera moved by (4, 0, -2) from now to then, so now it looks moved by (-4, 0, 2).
    Matrix4d expected = before;
    expected[3][0] -= 2;
    expected[3][2] += 1;
    expect_matrix_near(first_matrix(t.draws[3].bones[0]), expected, 0);
}

// A map model of the previous Frame absent from the working draws that is not carried over.
struct NotCarriedCase {
    const char* name;
    ModelDraw draw;
    bool in_previous_list;  // among the previous Frame's list draws
    bool twice;             // its key twice in the previous Frame
};

TEST(InterpolateCamera, OnlyUniqueVanishedListMapModelsAreCarriedOver) {
    const NotCarriedCase cases[] = {
        {"after the previous list draws", list_draw(300, 11, {placement(1, 2, 3)}), false, false},
        {"key twice", list_draw(300, 11, {placement(1, 2, 3)}), true, true},
        {"key 0", list_draw(0, 11, {placement(1, 2, 3)}), true, false},
        {"class 14", list_draw(300, 14, {placement(1, 2, 3)}), true, false},
        {"a unit part", list_draw(0x8000000000000001ull, 1, {placement(1, 2, 3)}), true, false},
    };
    for (const NotCarriedCase& c : cases) {
        Interpolation t = with_static_models(3);
        t.previous.draws.push_back(c.draw);
        if (c.twice) t.previous.draws.push_back(c.draw);
        if (c.in_previous_list) t.previous.list_draw_count = t.previous.draws.size();
        t.run(0.0f);
        ASSERT_EQ(t.stats.camera_motion, 1) << c.name;
        EXPECT_EQ(t.stats.vanished_map_models_carried, 0u) << c.name;
        EXPECT_EQ(t.draws.size(), 3u) << c.name;
        EXPECT_EQ(t.list_count, 3u) << c.name;
    }
}

}  // namespace
}  // namespace mr
