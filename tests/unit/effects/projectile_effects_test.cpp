// Projectile models: the nearest visible shots take pool models inside the 400 box and lose them
// outside the 500 box, the pool's released models wait a tick, attached effects, the view test and
// the game's random sequence left as it was.
#include "game/gfx/scene_renderer.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/boot/shot_tables.hpp"
#include "game/mission/effects/effect_stages.hpp"
#include "tests/support/effect_rig.hpp"
#include "tests/support/unit_effect_rig.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace mr {
namespace {

using test::EffectRig;
using test::MissionImageBuilder;
using test::UnitEffectRig;
namespace sc = shot_channel;

constexpr std::uint32_t kPools[3] = {0x1D40000, 0x1D50000, 0x1D60000};
constexpr std::uint32_t kShotTemplates = 0x1D70000;
constexpr std::uint32_t kBoneArrays = 0x1D80000;  // positions at +0, matrices at +0x100
constexpr std::int16_t kShots = 20;

// A view test that passes everywhere (q = (1, 1, 0, 1) for every point) or nowhere (K7 = 0).
void view_test(MissionImageBuilder& b, bool passes) {
    for (std::uint32_t i = 0; i < 16; ++i) b.put_float(kEeViewProjection + 4 * i, 0.0f);
    b.put_float(kEeViewProjection + 48, 1.0f).put_float(kEeViewProjection + 52, 1.0f);
    b.put_float(kEeViewProjection + 60, 1.0f);
    const float limits[8] = {0, 0, 0, 0, 2, 2, 0, passes ? 2.0f : 0.0f};
    for (std::uint32_t k = 0; k < 8; ++k) b.put_float(0x39D800 + 4 * k, limits[k]);
}

struct ShotFixture {
    UnitEffectRig r;
    std::vector<InstanceSetup> setups;
    std::uint32_t tables[3] = {};

    explicit ShotFixture(std::int32_t effect_kind = -1)
        : r([&](MissionImageBuilder& b, UnitEffectRig&) {
              view_test(b, true);
              for (std::uint32_t k = 0; k < 3; ++k) {
                  b.put32(shot_ee::kSlots[k], kPools[k]);
                  for (std::uint32_t j = 0; j < shot_ee::kSlotCounts[k]; ++j) {
                      const std::uint32_t inst = kPools[k] + kModelInstanceSize * j;
                      b.put32(inst + kInstanceOwner, 0xFFFFFFFFu);
                      b.put32(inst + instance_field::kPositions, kBoneArrays);
                      b.put32(inst + instance_field::kMatrices, kBoneArrays + 0x100);
                  }
              }
              b.put32(shot_ee::kModels, kShotTemplates);
              // Model 0: template 1, the attached effects of kind `effect_kind` on bones 1 and 2.
              b.put8(0x3101A8, 1);
              b.put32(0x310228, static_cast<std::uint32_t>(effect_kind));
              b.put32(0x310268, 0xFFFFFFFFu).put32(0x31026C, 1).put32(0x310270, 2);
              b.put32(0x310328, 100);
              b.put_float(0x310368, 1.0f);
              for (std::uint32_t n = 0; n < 4; ++n)
                  EffectRig::vector(b, kBoneArrays + 16 * n, {static_cast<float>(n), 1, 2, 1});
          }) {
        Simulation& s = sim();
        s.world().unit_count = kShots;
        // A set-up that draws from the game's generator, which the stage must leave as it was.
        s.routines.instance_setup = [this](UnitSystems& u, const InstanceSetup& call) {
            setups.push_back(call);
            u.draw();
        };
        for (std::uint32_t k = 0; k < 3; ++k) tables[k] = r.fx().memory.read32(shot_ee::kTables[k]);
        camera(0, 0);
    }
    Simulation& sim() { return *r.k.rig.sim; }
    SimMemory& mem() { return r.fx().memory; }
    void camera(float x, float z) {
        mem().write_float(SceneRenderer::kCameraOriginX, x);
        mem().write_float(SceneRenderer::kCameraOriginZ, z);
    }
    std::uint32_t channel(int table, int c) const { return tables[table] + sc::kSize * static_cast<std::uint32_t>(c); }
    // A shot in flight of model 0 at (x, 0, z).
    void fly(int table, int c, float x, float z) {
        const std::uint32_t a = channel(table, c);
        mem().write16(a + sc::kState, 1);
        mem().write16(a + sc::kSubState, 1);
        mem().write16(a + sc::kWeaponHalfC, 1);
        mem().write16(a + sc::kProjectile, 0);
        mem().write_float(a + sc::kX, x);
        mem().write_float(a + sc::kZ, z);
    }
    std::uint32_t model(int table, int c) { return mem().read32(channel(table, c) + sc::kInstance); }
    std::int32_t owner(int table, int j) {
        return static_cast<std::int32_t>(mem().read32(kPools[table] + kModelInstanceSize * static_cast<std::uint32_t>(j) + kInstanceOwner));
    }
    void stage() { effects_projectiles(sim()); }
};

// One shot flying about the camera: the boxes hold along x and along z alike.
TEST(ProjectileEffects, BoxesOfFourAndFiveHundred) {
    struct Step {
        float x, z;
        bool has_model;
    };
    const Step steps[] = {{401, 0, false}, {400, 0, true},     {499, 0, true},   {-499.5f, 0, true},
                          {500, 0, false}, {-400, 0, true},    {-500, 0, false}, {0, 401, false},
                          {0, 400, true},  {0, -499.5f, true}, {0, 500, false},  {0, -400, true},
                          {0, -500, false}};
    ShotFixture f;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.x << ", " << s.z);
        f.fly(0, 3, s.x, s.z);
        f.stage();
        EXPECT_EQ(f.model(0, 3) != 0, s.has_model);
    }
    f.fly(1, 2, 0, 400);
    f.stage();
    EXPECT_EQ(f.model(1, 2), kPools[1]);
    EXPECT_EQ(f.owner(1, 0), 2);
    EXPECT_EQ(f.setups.back().source, kShotTemplates + kModelInstanceSize);
}

TEST(ProjectileEffects, NearestTwelveHoldPlacesAndANearerNewcomerDisplacesTheFarthest) {
    ShotFixture f;
    for (int c = 0; c < 13; ++c) f.fly(0, c, 100.0f + 10.0f * static_cast<float>(c), 0);
    f.stage();
    for (int c = 0; c < 12; ++c) EXPECT_NE(f.model(0, c), 0u) << c;
    EXPECT_EQ(f.model(0, 12), 0u);
    const std::uint32_t farthest_model = f.model(0, 11);

    f.fly(0, 13, 50, 0);
    f.stage();
    EXPECT_EQ(f.model(0, 11), 0u);  // displaced and released
    const int j = static_cast<int>((farthest_model - kPools[0]) / kModelInstanceSize);
    EXPECT_EQ(f.owner(0, j), -2);   // not taken again in the same pass
    EXPECT_EQ(f.model(0, 13), 0u);
    f.stage();
    EXPECT_EQ(f.model(0, 13), farthest_model);  // free on the next tick
    EXPECT_EQ(f.owner(0, j), 13);
    EXPECT_EQ(f.model(0, 11), 0u);
    EXPECT_EQ(f.model(0, 12), 0u);
}

// Two nearer newcomers in one pass: each displaces the farthest shot still listed (11, then 10),
// never the other newcomer.
TEST(ProjectileEffects, EachNearerNewcomerDisplacesTheFarthestStillListed) {
    ShotFixture f;
    for (int c = 0; c < 12; ++c) f.fly(0, c, 100.0f + 10.0f * static_cast<float>(c), 0);
    f.stage();
    f.fly(0, 12, 50, 0);
    f.fly(0, 13, 60, 0);
    f.stage();
    EXPECT_EQ(f.model(0, 11), 0u);
    EXPECT_EQ(f.model(0, 10), 0u);
    for (int c = 0; c < 10; ++c) EXPECT_NE(f.model(0, c), 0u) << c;
    f.stage();  // the two released models are free again
    EXPECT_NE(f.model(0, 12), 0u);
    EXPECT_NE(f.model(0, 13), 0u);
    EXPECT_EQ(f.model(0, 10), 0u);
    EXPECT_EQ(f.model(0, 11), 0u);
}

// A newcomer as far away as the farthest of the twelve listed shots does not displace it.
TEST(ProjectileEffects, ANewcomerAsFarAsTheFarthestWaitsOutside) {
    ShotFixture f;
    for (int c = 0; c < 12; ++c) f.fly(0, c, 100.0f + 10.0f * static_cast<float>(c), 0);
    f.fly(0, 12, -210.0f, 0);  // as far as shot 11
    f.stage();
    for (int c = 0; c < 12; ++c) EXPECT_NE(f.model(0, c), 0u) << c;
    EXPECT_EQ(f.model(0, 12), 0u);
    f.stage();
    EXPECT_NE(f.model(0, 11), 0u);
    EXPECT_EQ(f.model(0, 12), 0u);
}

// The model stands where the shot is, relative to the camera, pitched against the shot's pitch (a
// positive pitch flies down, the model's x angle turns it nose down) and turned by its heading less
// the base yaw (0 in this image).
TEST(ProjectileEffects, TheModelTakesTheShotsPlaceAndTurn) {
    ShotFixture f;
    f.camera(10, 20);
    f.fly(0, 3, 110, 70);
    const std::uint32_t c = f.channel(0, 3);
    f.mem().write_float(c + sc::kY, 4.0f);
    f.mem().write_float(c + sc::kPitch, 0.5f);
    f.mem().write_float(c + sc::kHeading, 1.0f);
    f.mem().write_float(c + sc::kZero, 0.125f);
    f.stage();
    const std::uint32_t inst = f.model(0, 3);
    ASSERT_NE(inst, 0u);
    const float want[6] = {100.0f, 4.0f, 50.0f, -0.5f, 1.0f, 0.125f};
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(f.mem().read_float(inst + instance_field::kPosition + 4 * i), want[i]) << i;
        EXPECT_EQ(f.mem().read_float(inst + instance_field::kAngles + 4 * i), want[3 + i]) << i;
    }
}

// The model's attached instance rides 3 below the shot. The fixture has no ground mesh (the probe
// finds nothing and answers far below), so the floor at the ground is not reached here.
TEST(ProjectileEffects, TheAttachedModelRidesThreeBelowTheShot) {
    constexpr std::uint32_t kAttached = 0x1D90000;
    for (const float y : {20.0f, 1.5f, -6.0f}) {
        SCOPED_TRACE(y);
        ShotFixture f;
        ASSERT_LT(f.sim().probe_ground_height(200, 200), -1.0e6f);
        f.fly(0, 3, 200, 200);
        f.mem().write_float(f.channel(0, 3) + sc::kY, y);
        f.mem().write32(kPools[0] + kInstanceAttached, kAttached);
        f.mem().write_float(kAttached + 4, 999.0f);
        f.stage();
        ASSERT_EQ(f.model(0, 3), kPools[0]);
        EXPECT_EQ(f.mem().read_float(kAttached + 4), y - 3.0f);
    }
}

TEST(ProjectileEffects, ShotsThatStopFlyingOrLeaveTheViewGiveTheirModelBack) {
    ShotFixture f;
    f.fly(2, 4, 100, 0);
    f.stage();
    ASSERT_NE(f.model(2, 4), 0u);
    f.mem().write16(f.channel(2, 4) + sc::kSubState, 0);
    f.stage();
    EXPECT_EQ(f.model(2, 4), 0u);
    EXPECT_EQ(f.owner(2, 0), -2);
    f.stage();
    EXPECT_EQ(f.owner(2, 0), -1);
}

TEST(ProjectileEffects, AttachedEffectsComeOnTheSecondTickAndStopWithTheModel) {
    for (const std::int32_t kind : {-1, 33}) {
        SCOPED_TRACE(kind);
        ShotFixture f(kind);
        f.fly(0, 0, 100, 0);
        f.stage();
        EXPECT_EQ(f.r.state().objects_made, 0u);
        f.stage();  // the model's second tick
        const std::uint32_t links = f.channel(0, 0) + sc::kLinks;
        if (kind < 0) {
            EXPECT_EQ(f.r.state().objects_made, 0u);
            for (std::uint32_t p = 0; p < 3; ++p) EXPECT_EQ(f.mem().read32(links + 4 * p), 0xFFFFFFFFu);
            continue;
        }
        ASSERT_EQ(f.r.state().objects_made, 2u);  // points 1 and 2; point 0 has no bone
        EXPECT_EQ(f.mem().read32(links), 0xFFFFFFFFu);
        EXPECT_EQ(f.mem().read32(links + 4), 0u);
        EXPECT_EQ(f.mem().read32(links + 8), 1u);
        const fx::EffectObject& o = f.r.state().objects[1];
        EXPECT_EQ(o.source_kind, 2);
        EXPECT_EQ(o.source_position, f.channel(0, 0) + 128 + 32);
        EXPECT_EQ(o.position, (fx::Vec4{2, 1, 2, 1}));  // bone 2 as the first tick left it
        // The effects follow the bones the model was posed with: bone 2 moves, and the next
        // projectile and effect stages carry the effect along.
        const float moved[4] = {12, 11, 12, 1};
        for (std::uint32_t i = 0; i < 4; ++i) f.mem().write_float(kBoneArrays + 32 + 4 * i, moved[i]);
        f.stage();
        f.r.k.tick();
        EXPECT_EQ(o.position, (fx::Vec4{12, 11, 12, 1}));
        f.fly(0, 0, 600, 0);
        f.stage();
        EXPECT_EQ(f.r.state().objects[0].stop_request, 1);
        EXPECT_EQ(f.r.state().objects[1].stop_request, 1);
        EXPECT_EQ(f.mem().read32(links + 4), 0xFFFFFFFFu);
    }
}

TEST(ProjectileEffects, CloseShotsAreVisibleWithoutTheViewTest) {
    struct Case {
        float x, z;
        bool visible;
    };
    const Case cases[] = {{40, 0, true}, {-40, 40, true}, {40.5f, 0, false}, {0, -41, false}};
    UnitEffectRig r([](MissionImageBuilder& b, UnitEffectRig&) { view_test(b, false); });
    r.fx().memory.write_float(SceneRenderer::kCameraOriginX, 1000.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
        float d = -1;
        EXPECT_EQ(r.fx().projectile_visible(1000.0f + c.x, 99.0f, c.z, d), c.visible);
        EXPECT_EQ(d, c.visible ? c.x * c.x + c.z * c.z : -1.0f);
    }
    UnitEffectRig open([](MissionImageBuilder& b, UnitEffectRig&) { view_test(b, true); });
    float d = 0;
    EXPECT_TRUE(open.fx().projectile_visible(300.0f, 0.0f, 400.0f, d));
    EXPECT_EQ(d, 250000.0f);
}

// The view test's six planes, one failing at a time. The view matrix gives q = (a, y, c, c) (a and c
// the shot's place about the camera), and the limits K0 = K1 = -1, K3 = 50, K4 = K5 = 1, K7 = 1000
// make it a frustum: visible while 50 < c < 1000, |a| < c and |y| < c.
TEST(ProjectileEffects, EachPlaneOfTheViewTestHidesTheShotsBeyondIt) {
    struct Case {
        const char* plane;
        float a, y, c;
        bool visible;
    };
    const Case cases[] = {
        {"inside", 10, 20, 100, true},       {"qx - K0 qw", -150, 0, 100, false},
        {"qy - K1 qw", 0, -150, 100, false}, {"qw - K3", 0, 0, 45, false},
        {"K4 qw - qx", 150, 0, 100, false},  {"K5 qw - qy", 0, 150, 100, false},
        {"K7 - qw", 0, 0, 1200, false},
    };
    UnitEffectRig r([](MissionImageBuilder& b, UnitEffectRig&) {
        for (std::uint32_t i = 0; i < 16; ++i) b.put_float(kEeViewProjection + 4 * i, 0.0f);
        // Rows: a into qx, y into qy, c into qz and qw.
        b.put_float(kEeViewProjection + 0, 1.0f).put_float(kEeViewProjection + 20, 1.0f);
        b.put_float(kEeViewProjection + 40, 1.0f).put_float(kEeViewProjection + 44, 1.0f);
        const float limits[8] = {-1, -1, 0, 50, 1, 1, 0, 1000};
        for (std::uint32_t k = 0; k < 8; ++k) b.put_float(0x39D800 + 4 * k, limits[k]);
    });
    r.fx().memory.write_float(SceneRenderer::kCameraOriginX, 300.0f);
    r.fx().memory.write_float(SceneRenderer::kCameraOriginZ, -200.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plane);
        float d = -1;
        EXPECT_EQ(r.fx().projectile_visible(300.0f + c.a, c.y, -200.0f + c.c, d), c.visible);
        EXPECT_EQ(d, c.visible ? c.c * c.c + c.a * c.a : -1.0f);
    }
}

TEST(ProjectileEffects, StageLeavesTheGameSequenceAndListsTheBaseFirst) {
    ShotFixture f;
    Simulation& s = f.sim();
    Simulation::DrawItem base;
    base.instance = 0x4444;
    base.draw_class = 11;
    s.effect_projectile_source = {base, base};
    s.effect_projectiles = {base, base, base, base, base};  // last tick's list
    f.fly(0, 1, 100, 0);
    f.fly(2, 3, 0, 100);
    s.seed = 12345;
    s.draw_count = 7;
    f.stage();
    ASSERT_EQ(f.setups.size(), 4u);  // the set-ups drew from the generator
    EXPECT_EQ(s.seed, 12345u);
    EXPECT_EQ(s.draw_count, 7u);
    ASSERT_EQ(s.effect_projectiles.size(), 4u);
    EXPECT_EQ(s.effect_projectiles[0].instance, 0x4444u);
    EXPECT_EQ(s.effect_projectiles[1].instance, 0x4444u);
    EXPECT_EQ(s.effect_projectiles[2].instance, kPools[0]);
    EXPECT_EQ(s.effect_projectiles[3].instance, kPools[2]);
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(s.effect_projectiles[i].draw_class, 20);
        EXPECT_EQ(s.effect_projectiles[i].table_kind, 1u);
    }
    // The model stands where the shot is, relative to the camera.
    EXPECT_EQ(f.mem().read_float(kPools[2] + instance_field::kPosition + 8), 100.0f);
}

TEST(ProjectileEffects, PoseHooksNeverDrawFromTheGame) {
    ShotFixture f;
    Simulation& s = f.sim();
    s.seed = 99;
    const std::uint32_t draws = s.draw_count;
    EffectSystems::PoseHooks hooks(s);
    EXPECT_EQ(hooks.random(50), 0u);
    EXPECT_EQ(s.seed, 99u);
    EXPECT_EQ(s.draw_count, draws);
    ASSERT_FALSE(s.reports().empty());
    EXPECT_NE(s.reports().back().find("random draw during the bone pass"), std::string::npos);
}

}  // namespace
}  // namespace mr
