// The spark emitter and kinds 0 and 4.
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "tests/support/effect_kind_rig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace mr {
namespace {

using test::EffectKindRig;
using Words = std::vector<std::uint64_t>;

// Spark texture slot 2 names texture 40.
void spark_textures(test::MissionImageBuilder& b) { b.put16(0x39FFB0 + 4 * 2, 40); }

fx::SparkParams spark_params(std::uint16_t count) {
    fx::SparkParams p;
    p.count = count;
    p.texture_slot = 2;
    p.head_size = 1.0f;
    p.glow_size = 0.5f;
    p.speed = 1.0f;
    p.alpha_limit = 128;
    return p;
}

TEST(SparkEmitter, CountsClampAndEachParticleTakesItsDraws) {
    struct Case {
        std::uint16_t count;
        std::size_t made;
    };
    for (const Case c : {Case{0, 1}, Case{900, 500}, Case{500, 500}}) {
        EffectKindRig k(spark_textures);
        fx::SparkParams p = spark_params(c.count);
        p.signed_x = 1;  // alpha 1, x 2, y 1, z 1
        const std::int32_t before = k.state.draw_count;
        const auto e = k.fx.make_sparks(p);
        EXPECT_EQ(e->particles.size(), c.made);
        EXPECT_EQ(k.state.draw_count - before, static_cast<std::int32_t>(5 * c.made));
        EXPECT_EQ(e->texture, 40);
        EXPECT_EQ(e->alpha_step, 1);  // 0 taken as 1
        // The head quad reaches from the spark forward by its size h = 1, the glow quad g = 0.5
        // either way.
        EXPECT_EQ(e->particles[0].head, (std::array<fx::Vec4, 4>{fx::Vec4{0, -1, 0, 1}, fx::Vec4{0, 1, 0, 1},
                                                                  fx::Vec4{1, -1, 0, 1}, fx::Vec4{1, 1, 0, 1}}));
        EXPECT_EQ(e->particles[0].glow, (std::array<fx::Vec4, 4>{fx::Vec4{-0.5f, -0.5f, 0, 1}, fx::Vec4{-0.5f, 0.5f, 0, 1},
                                                                  fx::Vec4{0.5f, -0.5f, 0, 1}, fx::Vec4{0.5f, 0.5f, 0, 1}}));
    }
}

// Velocities: an unsigned spread gives x and y of 0 up to the spread in thousandths and z of
// that size backwards (0 or less); the speed multiplies them all; normalised, each velocity has
// the speed for its length.
TEST(SparkEmitter, VelocitiesBySpreadSignSpeedAndNormalising) {
    const auto make = [](float speed, std::uint8_t normalise) {
        EffectKindRig k(spark_textures);
        fx::SparkParams p = spark_params(40);
        p.spread_x = 600;
        p.spread_y = 300;
        p.spread_z = 2000;
        p.speed = speed;
        p.normalise = normalise;
        const auto e = k.fx.make_sparks(p);
        std::vector<fx::Vec4> v;
        for (const fx::SparkParticle& s : e->particles) v.push_back(s.velocity);
        return v;
    };
    const auto plain = make(1.0f, 0), fast = make(2.5f, 0), unit = make(3.0f, 1);
    bool backwards = false;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(plain[i][0], 0.0f);
        EXPECT_LT(plain[i][0], 0.6f);
        EXPECT_GE(plain[i][1], 0.0f);
        EXPECT_LT(plain[i][1], 0.3f);
        EXPECT_LE(plain[i][2], 0.0f);
        EXPECT_GT(plain[i][2], -2.0f);
        backwards = backwards || plain[i][2] < 0.0f;
        for (std::size_t c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(fast[i][c], 2.5f * plain[i][c]);
        const float length = std::sqrt(unit[i][0] * unit[i][0] + unit[i][1] * unit[i][1] + unit[i][2] * unit[i][2]);
        EXPECT_NEAR(length, 3.0f, 1e-5f);
        EXPECT_EQ(unit[i][3], 0.0f);
    }
    EXPECT_TRUE(backwards);
}

TEST(SparkEmitter, ADelayPeriodOfFiveStartsEveryFifthParticleTogether) {
    EffectKindRig k(spark_textures);
    fx::SparkParams p = spark_params(15);
    p.delay_period = 5;
    const auto e = k.fx.make_sparks(p);
    // Behind the camera a started spark dies at once, which shows when it started.
    const fx::EffectObject o = EffectKindRig::loose({0, 0, -10, 1});
    k.fx.sparks_step(o, *e);
    for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(e->particles[i].alive, i % 5 == 0 ? 0 : 1) << i;
    for (int call = 2; call <= 4; ++call) k.fx.sparks_step(o, *e);
    EXPECT_EQ(e->particles[4].alive, 1);
    EXPECT_EQ(e->particles[4].delay, 0);
    k.fx.sparks_step(o, *e);
    EXPECT_EQ(e->particles[4].alive, 0);
    EXPECT_TRUE(k.state.packets.empty());
}

TEST(SparkEmitter, OneDrawnSparkWritesTwoBlocksAStreakAndAStripQuad) {
    EffectKindRig k(spark_textures);
    fx::SparkParams p = spark_params(1);
    p.alpha_base = 200;  // alpha spread 0 taken as 1: alpha 200
    p.alpha_step = 10;
    const auto e = k.fx.make_sparks(p);
    ASSERT_EQ(e->particles[0].alpha, 200);
    const fx::EffectObject o = EffectKindRig::loose({0, 0, 10, 1});
    k.fx.sparks_step(o, *e);
    const Words& w = k.state.packets;
    ASSERT_EQ(w.size(), 64u);
    const Words block = {0x1000000000000005ULL, 0xE, 0x48, 0x42, 0x5000F, 0x47, 0x60, 0x14, 40, 0x06,
                         0x3F800000C8808080ULL, 0x01};
    EXPECT_EQ(Words(w.begin(), w.begin() + 12), block);
    EXPECT_EQ(w[12], 0xA02A400000008001ULL);  // the streak
    Words second = block;
    second[6] = 0;
    EXPECT_EQ(Words(w.begin() + 34, w.begin() + 46), second);
    EXPECT_EQ(w[46], 0x802A400000000001ULL);  // the strip quad
    EXPECT_EQ(k.state.primitive_count, 5u);
    // Alpha 200 reaches the limit 128 at once: drawn once, then dead.
    EXPECT_EQ(e->particles[0].alive, 0);
    k.state.packets.clear();
    k.fx.sparks_step(o, *e);
    EXPECT_TRUE(k.state.packets.empty());
}

TEST(SparkEmitter, ASparkLeavingTheScreenDiesUndrawnWhereItWas) {
    struct Case {
        fx::Vec4 object;
        fx::Vec4 velocity;
        bool alive;
    };
    // The tail at the object, the head at its new place: either off the screen kills it.
    for (const Case c : {Case{{0, 0, 10, 1}, {0, 0, 0, 0}, true}, Case{{-200, 0, 10, 1}, {0, 0, 0, 0}, false},
                         Case{{-120, 0, 10, 1}, {-5, 0, 0, 0}, false}, Case{{0, 0, 10, 1}, {0, 0, -20, 0}, false},
                         // The origin off the screen, the spark flown back onto it.
                         Case{{-130, 0, 10, 1}, {5, 0, 0, 0}, false}}) {
        EffectKindRig k(spark_textures);
        fx::SparkParams p = spark_params(1);
        p.alpha_limit = 250;
        const auto e = k.fx.make_sparks(p);
        e->particles[0].velocity = c.velocity;
        k.fx.sparks_step(EffectKindRig::loose(c.object), *e);
        EXPECT_EQ(e->particles[0].alive, c.alive ? 1 : 0) << c.object[0] << " " << c.velocity[0];
        EXPECT_EQ(k.state.packets.empty(), !c.alive);
        if (!c.alive) {
            EXPECT_EQ(e->particles[0].position, (fx::Vec4{0, 0, 0, 0}));
        }
    }
}

TEST(SparkKinds, KindZeroEndsWhenEmitterAIsDeadThoughBLives) {
    EffectKindRig k(spark_textures);
    const std::int32_t n = k.spawn(0, {0, 0, 10, 1});
    ASSERT_GE(n, 0);
    fx::EffectObject& o = k.object(n);
    ASSERT_EQ(o.emitter_a->particles.size(), 25u);
    ASSERT_EQ(o.emitter_b->particles.size(), 25u);
    // Two emitters of 25 particles: alpha, x and y signed (two each), z unsigned.
    EXPECT_EQ(k.state.draw_count, 2 * 25 * 6);
    for (auto& s : o.emitter_a->particles) s.alive = 0;
    k.tick();
    EXPECT_EQ(o.active, 0);
}

// Kind 0's two emitters, made in turn from the effect generator: A spreads x and y over 600
// either way and z over 2000 backwards, with texture slot 1, alpha 55 + a draw below 200, step 10,
// limit 128, 25 particles and the head and glow sizes at 0x3A7BA0 and 0x3A7B9C; B is A with z
// over 600, step 5 and the sizes at 0x3A7BA8 and 0x3A7BA4. The same draws make the same sparks.
TEST(SparkKinds, KindZeroMakesItsTwoEmittersFromTheirParameters) {
    const auto sizes = [](test::MissionImageBuilder& b) {
        b.put16(0x39FFB0 + 4, 33);
        b.put_float(0x3A7B9C, 0.25f).put_float(0x3A7BA0, 1.5f).put_float(0x3A7BA4, 0.75f).put_float(0x3A7BA8, 2.5f);
    };
    EffectKindRig k(sizes);
    const std::uint32_t seed = k.state.effect_seed;
    const std::int32_t n = k.spawn(0, {0, 0, 10, 1});
    ASSERT_GE(n, 0);
    const fx::EffectObject& o = k.object(n);

    fx::SparkParams a;
    a.spread_x = 600;
    a.signed_x = 1;
    a.spread_y = 600;
    a.signed_y = 1;
    a.spread_z = 2000;
    a.texture_slot = 1;
    a.alpha_spread = 200;
    a.alpha_base = 55;
    a.alpha_step = 10;
    a.alpha_limit = 128;
    a.count = 25;
    a.head_size = 1.5f;
    a.glow_size = 0.25f;
    a.speed = 1.0f;
    fx::SparkParams b = a;
    b.spread_z = 600;
    b.alpha_step = 5;
    b.head_size = 2.5f;
    b.glow_size = 0.75f;
    k.state.effect_seed = seed;
    const auto want_a = k.fx.make_sparks(a);
    const auto want_b = k.fx.make_sparks(b);
    for (const auto& [made, want] : {std::pair{o.emitter_a.get(), want_a.get()}, std::pair{o.emitter_b.get(), want_b.get()}}) {
        SCOPED_TRACE(made == o.emitter_a.get() ? "A" : "B");
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->texture, 33);
        EXPECT_EQ(made->alpha_step, want->alpha_step);
        EXPECT_EQ(made->alpha_limit, 128);
        ASSERT_EQ(made->particles.size(), 25u);
        for (std::size_t i = 0; i < 25; ++i) {
            EXPECT_EQ(made->particles[i].velocity, want->particles[i].velocity) << i;
            EXPECT_EQ(made->particles[i].alpha, want->particles[i].alpha) << i;
            EXPECT_EQ(made->particles[i].head, want->particles[i].head) << i;
            EXPECT_EQ(made->particles[i].glow, want->particles[i].glow) << i;
        }
    }
    // Both fly from the first update on: B's sparks move too.
    k.tick();
    bool b_moved = false;
    for (const fx::SparkParticle& s : o.emitter_b->particles) b_moved = b_moved || s.position != fx::Vec4{0, 0, 0, 0} || s.alive == 0;
    EXPECT_TRUE(b_moved);
}

TEST(SparkKinds, KindZeroFlashesTwoMeshesByTheRowsTextures) {
    struct Case {
        std::int16_t first, second;
        std::size_t meshes;
    };
    for (const Case c : {Case{-1, -1, 0}, Case{2, -1, 1}, Case{-1, 4, 1}, Case{5, 6, 2}}) {
        EffectKindRig k([&](test::MissionImageBuilder& b) {
            // Rows 0 and 4 (ages 0..1 and 8..9) name the same textures.
            for (const std::uint32_t row : {0u, 4u}) {
                b.put16(0x39DB60 + 4 * row, static_cast<std::uint16_t>(c.first));
                b.put16(0x39DB62 + 4 * row, static_cast<std::uint16_t>(c.second));
            }
            // Four 16-point meshes, a small square in front of the object.
            for (const std::uint32_t table : {0x3384F0u, 0x3385F0u, 0x3386F0u, 0x3387F0u})
                for (std::uint32_t i = 0; i < 16; ++i)
                    test::EffectRig::vector(b, table + 16 * i,
                                            {static_cast<float>(i % 4), static_cast<float>(i / 4), 0, 1});
        });
        fx::EffectObject o = EffectKindRig::loose({0, 0, 10, 1});
        k.fx.kind0_flash(o);
        std::size_t tags = 0;
        for (const std::uint64_t word : k.state.packets) tags += word == 0x9000000000008004ULL ? 1 : 0;
        EXPECT_EQ(tags, c.meshes) << c.first << " " << c.second;
        o.age = 9;  // row 4, the last drawn
        k.state.packets.clear();
        k.fx.kind0_flash(o);
        tags = 0;
        for (const std::uint64_t word : k.state.packets) tags += word == 0x9000000000008004ULL ? 1 : 0;
        EXPECT_EQ(tags, c.meshes) << "row 4";
        o.age = 10;  // row 5 and beyond draw nothing
        k.state.packets.clear();
        k.fx.kind0_flash(o);
        EXPECT_TRUE(k.state.packets.empty());
    }
}

// A spark dies in the step its alpha reaches the emitter's limit (its step times the tick step is
// added first).
TEST(SparkEmitter, ASparkDiesWhenItsAlphaReachesTheLimit) {
    const struct {
        std::uint16_t alpha;
        std::int32_t delta;
        bool alive;
    } cases[] = {{40, 1, true}, {45, 1, false}, {44, 1, true}, {40, 2, false}, {39, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << " delta " << c.delta);
        EffectKindRig k(spark_textures);
        k.set_delta(c.delta);
        fx::SparkParams p = spark_params(1);
        p.alpha_step = 5;
        p.alpha_limit = 50;
        auto e = k.fx.make_sparks(p);
        e->particles[0].alpha = c.alpha;
        e->particles[0].delay = 0;
        e->particles[0].velocity = {0, 0, 0, 0};
        k.fx.sparks_step(EffectKindRig::loose({0, 0, 10, 1}), *e);
        EXPECT_EQ(e->particles[0].alive, c.alive ? 1 : 0);
    }
}

// Kind 0's flash takes its first mesh from the table at 0x3384F0 for textures 0 and 2, else from
// 0x3385F0; its second from 0x3387F0 for texture 4, else from 0x3386F0. The four tables stand 0,
// 10, 20 and 30 to the right: the first vertex of a mesh at x says which was used.
TEST(SparkKinds, KindZeroFlashPicksItsMeshTablesByTexture) {
    const struct {
        std::int16_t first, second;
        float x_first, x_second;
    } cases[] = {{0, 4, 0, 30}, {2, 6, 0, 20}, {5, 4, 10, 30}, {1, 3, 10, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " " << c.second);
        EffectKindRig k([&](test::MissionImageBuilder& b) {
            b.put16(0x39DB60, static_cast<std::uint16_t>(c.first));
            b.put16(0x39DB62, static_cast<std::uint16_t>(c.second));
            float x0 = 0;
            for (const std::uint32_t table : {0x3384F0u, 0x3385F0u, 0x3386F0u, 0x3387F0u}) {
                for (std::uint32_t i = 0; i < 16; ++i)
                    test::EffectRig::vector(b, table + 16 * i, {x0 + static_cast<float>(i % 4), static_cast<float>(i / 4), 0, 1});
                x0 += 10;
            }
        });
        k.fx.kind0_flash(EffectKindRig::loose({0, 0, 10, 1}));
        std::vector<std::int32_t> first_x;
        const Words& w = k.state.packets;
        for (std::size_t i = 0; i + 6 < w.size(); ++i)
            if (w[i] == 0x9000000000008004ULL) first_x.push_back(static_cast<std::int32_t>(w[i + 6] & 0xFFFFFFFFu));
        ASSERT_EQ(first_x.size(), 2u);
        EXPECT_NEAR(first_x[0], 16.0 * (16.0 * c.x_first + 2048.0) / 10.0, 1.0);
        EXPECT_NEAR(first_x[1], 16.0 * (16.0 * c.x_second + 2048.0) / 10.0, 1.0);
    }
}

// Kind 4's growing quad at c = age / 2 in 4..9: half-size (c - 1) / 2 and alpha 150 - 150 (c - 1) / 9.
TEST(SparkKinds, KindFourQuadFadesAsItGrows) {
    const std::uint32_t alphas[] = {100, 84, 67, 50, 34, 17};
    for (std::int32_t c = 4; c <= 9; ++c) {
        SCOPED_TRACE(c);
        EffectKindRig k(spark_textures);
        const std::int32_t n = k.spawn(4, {0, 0, 10, 1});
        ASSERT_GE(n, 0);
        fx::EffectObject& o = k.object(n);
        o.age = 2 * c;
        k.state.packets.clear();
        k.fx.update_kind4(o);
        std::vector<std::uint64_t> found;
        const Words& w = k.state.packets;
        for (std::size_t i = 0; i + 5 < w.size(); ++i)
            if (w[i] == 0xA02A400000008001ULL && w[i + 2] == 232) found.push_back(w[i + 5] >> 32);
        EXPECT_EQ(found, (std::vector<std::uint64_t>{alphas[c - 4]}));
    }
}

// Kind 4's textures by its age (c = age / 2) and parameter byte: the sprite of 180 (bit 7) or 234
// while c is at most 3; from c = 4 to 9 the growing quad of 231 or 232 and the table's quad of
// 251 + bit 7, and at c = 4 the square flash quad of 261 (6 either way); with bit 0 the beam of
// 247 or 229 up to c = 15. Its sparks take texture slot 1 with bit 7, else slot 3.
TEST(SparkKinds, KindFourDrawsItsTexturesByAgeAndParameterByte) {
    const struct {
        std::uint8_t byte;
        std::int32_t c;
        std::set<std::uint64_t> textures;
    } cases[] = {{0x00, 2, {234}},           {0x80, 2, {180}},      {0x00, 3, {234}},
                 {0x00, 4, {232, 251, 261}}, {0x80, 5, {231, 252}}, {0x01, 5, {232, 251, 229}},
                 {0x81, 2, {180, 247}},      {0x01, 15, {229}},     {0x01, 16, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << int{c.byte} << " c " << c.c);
        EffectKindRig k([](test::MissionImageBuilder& b) {
            b.put16(0x39FFB0 + 4 * 1, 11).put16(0x39FFB0 + 4 * 3, 33);
            // Sprite corners (-1, -1) and (1, 1) and row sizes of 1 for every c.
            test::EffectRig::vector(b, 0x338A30, {-1, -1, 0, 1});
            test::EffectRig::vector(b, 0x338A40, {1, 1, 0, 1});
            for (std::uint32_t r = 0; r < 16; ++r) b.put_float(0x338930 + 16 * r + 4, 1.0f).put_float(0x338930 + 16 * r + 8, 2.0f);
        });
        const std::int32_t n = k.spawn(4, {0, 0, 20, 1}, 1, 0, c.byte);
        ASSERT_GE(n, 0);
        fx::EffectObject& o = k.object(n);
        EXPECT_EQ(o.emitter_a->texture, (c.byte & 0x80) != 0 ? 11 : 33);
        for (auto& p : o.emitter_a->particles) p.alive = 0;  // only the sequence draws
        o.age = 2 * c.c;
        k.state.packets.clear();
        k.fx.update_kind4(o);
        const Words& w = k.state.packets;
        std::set<std::uint64_t> found;
        for (std::size_t i = 0; i + 2 < w.size(); ++i) {
            if (w[i] == 0xA02A400000008001ULL || w[i] == 0x60AB400000008001ULL) found.insert(w[i + 2]);
            if (w[i + 1] == 0x06 && (i % 2) == 0) found.insert(w[i]);  // a TEX0 pair of a state block
        }
        EXPECT_EQ(found, c.textures);
        if (c.c == 4) {
            // The flash quad of 261 is square: its x span equals its y span.
            for (std::size_t i = 0; i + 17 < w.size(); ++i) {
                if (w[i] != 0xA02A400000008001ULL || w[i + 2] != 261) continue;
                const auto x = [&](std::size_t v) { return static_cast<std::int32_t>(w[i + 8 + 4 * v] & 0xFFFFFFFF); };
                const auto y = [&](std::size_t v) { return static_cast<std::int32_t>(w[i + 8 + 4 * v] >> 32); };
                EXPECT_EQ(x(1) - x(0), y(2) - y(0));
                EXPECT_GT(x(1) - x(0), 0);
            }
        }
    }
}

TEST(SparkKinds, KindFourStepsItsSparksOnlyFromItsFifthUpdateAtStepTwo) {
    EffectKindRig k(spark_textures);
    const std::int32_t n = k.spawn(4, {0, 0, -10, 1});
    ASSERT_GE(n, 0);
    fx::EffectObject& o = k.object(n);
    ASSERT_EQ(o.emitter_a->particles.size(), 30u);
    ASSERT_NE(o.beam, nullptr);
    for (int update = 1; update <= 4; ++update) {
        k.tick();
        EXPECT_EQ(o.emitter_a->particles[0].alive, 1) << update;
        EXPECT_EQ(o.emitter_a->particles[1].delay, 1) << update;
    }
    k.tick();  // age 8: c = 4
    EXPECT_EQ(o.emitter_a->particles[0].alive, 0);  // started (and died behind the camera)
    EXPECT_EQ(o.emitter_a->particles[1].delay, 0);
    EXPECT_EQ(o.active, 1);
    // With every spark dead the object lives until its age, bit 0 cleared, passes 32.
    for (auto& s : o.emitter_a->particles) s.alive = 0;
    while (o.active == 1 && o.age < 100) k.tick();
    EXPECT_EQ(o.age, 36);  // ended at the update of age 34
}

fx::Mat4 rows_matrix(const std::array<fx::Vec4, 4>& rows) {
    fx::Mat4 m;
    for (std::size_t k = 0; k < 4; ++k)
        for (std::size_t j = 0; j < 4; ++j) m[4 * k + j] = rows[k][j];
    return m;
}

std::array<fx::Vec4, 4> matrix_rows(const fx::Mat4& m) {
    std::array<fx::Vec4, 4> rows;
    for (std::size_t k = 0; k < 4; ++k)
        for (std::size_t j = 0; j < 4; ++j) rows[k][j] = m[4 * k + j];
    return rows;
}

// The spark step one spark at a time: each spark's own billboards, three separate projections, the
// quads turned by mat4_product and the primitives written by their public writers.
void sparks_one_by_one(EffectSystems& fx, const fx::EffectObject& o, fx::SparkEmitter& e) {
    EeFpuScope fpu;
    const std::uint64_t tex0 = fx.memory.read64(fx.texture_entry(e.texture));
    const std::array<fx::Vec4, 1> origin = {fx::Vec4{0, 0, 0, 1}};
    for (fx::SparkParticle& s : e.particles) {
        if (s.delay >= 1) {
            s.delay -= 1;
            continue;
        }
        if (s.alive == 0) continue;
        fx::Vec4 q = s.position;
        for (std::size_t k = 0; k < 3; ++k) q[k] = ee_add(s.position[k], eefp::mulss(fx.tick_delta_f, s.velocity[k]));
        const fx::Vec4 t = placed_point(o, s.tail);
        const fx::Vec4 u = placed_point(o, {q[0], q[1], q[2], 0});
        const fx::Mat4 b1 = fx.billboard_matrix(t[0], t[1], t[2]);
        const fx::Mat4 b2 = fx.billboard_matrix(u[0], u[1], u[2]);
        std::array<Projected, 1> tail, centre;
        std::uint8_t flags = fx.project_points(b1, origin, tail, 1);
        flags |= fx.project_points(b2, origin, centre, 1);
        const float angle = heading_between(eefp::cvtsi2ss(tail[0][0]), eefp::cvtsi2ss(tail[0][1]), 0.0f,
                                            eefp::cvtsi2ss(centre[0][0]), eefp::cvtsi2ss(centre[0][1]));
        const fx::Mat4 r = rotation_z(angle);
        const auto head = matrix_rows(mat4_product(rows_matrix(s.head), r));
        const auto glow = matrix_rows(mat4_product(rows_matrix(s.glow), r));
        std::array<Projected, 4> h, g;
        flags |= fx.project_points(b2, head, h, 1);
        const std::uint8_t glow_flags = fx.project_points(b2, glow, g, 1);
        if (flags != 0) {
            s.alive = 0;
            continue;
        }
        const std::uint64_t colour = 0x3F80000000808080ULL | (static_cast<std::uint64_t>(s.alpha) << 24);
        fx.put_state_block({0x48, 0x42, 0x5000F, 0x47, 0x60, 0x14, tex0, 0x06, colour, 0x01});
        fx.put_streak(h[0], h[1], h[2], h[3], tail[0]);
        if (glow_flags == 0) {
            fx.put_state_block({0x48, 0x42, 0x5000F, 0x47, 0, 0x14, tex0, 0x06, colour, 0x01});
            fx.put_strip_quad(g[0], g[1], g[2], g[3]);
        }
        for (std::size_t k = 0; k < 3; ++k) s.position[k] = q[k];
        s.alpha = static_cast<std::uint16_t>(s.alpha + e.alpha_step * fx.tick_delta);
        if (s.alpha >= e.alpha_limit) s.alive = 0;
    }
}

// 60 sparks from an object near the camera: some fly behind it or past the near depth, some off
// either side of the screen, some keep the head on screen while the wider glow leaves it, a few
// have tails of their own (runs of equal tails share their projection), and a delay period of 3
// starts them over three steps.
std::unique_ptr<fx::SparkEmitter> edge_sparks(EffectKindRig& k) {
    fx::SparkParams p;
    p.count = 60;
    p.texture_slot = 2;
    p.head_size = 0.5f;
    p.glow_size = 30.0f;
    p.speed = 1.0f;
    p.alpha_base = 10;
    p.alpha_spread = 100;
    p.alpha_step = 7;
    p.alpha_limit = 120;
    p.delay_period = 3;
    auto e = k.fx.make_sparks(p);
    for (std::size_t i = 0; i < e->particles.size(); ++i) {
        fx::SparkParticle& s = e->particles[i];
        const float f = static_cast<float>(i);
        s.velocity = {(f - 30.0f) * 4.5f, (f - 20.0f) * 0.4f, 4.0f - f * 0.25f, 0};
        if (i % 11 == 5) s.tail = {0.5f, -0.25f, 0, 0};
        if (i % 11 == 6) s.tail = {0.5f, -0.25f, 0, 0};
        if (i % 17 == 3) s.tail = {-40.0f, 0, 0, 0};  // a tail off the screen
    }
    return e;
}

TEST(SparkStepPasses, WriteWhatTheSparkBySparkStepWrites) {
    for (const std::int32_t delta : {1, 2}) {
        EffectKindRig batched(spark_textures), single(spark_textures);
        batched.set_delta(delta);
        single.set_delta(delta);
        auto a = edge_sparks(batched);
        auto b = edge_sparks(single);
        const fx::EffectObject o = EffectKindRig::loose({2.0f, -1.0f, 12.0f, 1});
        std::size_t drawn = 0, dead_undrawn = 0, without_glow = 0;
        for (int step = 0; step < 8; ++step) {
            batched.state.packets.clear();
            single.state.packets.clear();
            const std::vector<fx::SparkParticle> before = a->particles;
            batched.fx.sparks_step(o, *a);
            sparks_one_by_one(single.fx, o, *b);
            ASSERT_EQ(batched.state.packets, single.state.packets) << "delta " << delta << " step " << step;
            ASSERT_EQ(batched.state.primitive_count, single.state.primitive_count);
            ASSERT_EQ(batched.fx.open_tag, single.fx.open_tag);
            for (std::size_t i = 0; i < a->particles.size(); ++i) {
                const fx::SparkParticle& x = a->particles[i];
                const fx::SparkParticle& y = b->particles[i];
                ASSERT_EQ(x.position, y.position) << i;
                ASSERT_EQ(x.alpha, y.alpha) << i;
                ASSERT_EQ(x.delay, y.delay) << i;
                ASSERT_EQ(x.alive, y.alive) << i;
                if (before[i].alive == 1 && before[i].delay == 0 && x.alive == 0 && x.position == before[i].position)
                    ++dead_undrawn;
            }
            // A drawn spark writes a block and a streak, its glow a second block and a strip.
            const Words& w = batched.state.packets;
            for (std::size_t at = 0; at < w.size();) {
                ASSERT_EQ(w[at + 12], 0xA02A400000008001ULL) << at;
                at += 34;
                ++drawn;
                if (at < w.size() && w[at + 12] == 0x802A400000000001ULL)
                    at += 30;
                else
                    ++without_glow;
            }
        }
        // The case crosses the edges it is for.
        EXPECT_GT(drawn, 20u);
        EXPECT_GT(dead_undrawn, 5u);
        EXPECT_GT(without_glow, 0u);
    }
}

}  // namespace
}  // namespace mr
