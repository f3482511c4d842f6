// The chain weapon: arming, the flight and the catch, the pulse and the hold, the retraction with
// its sway, the drop, the draw pass, the caught unit's states, and a whole throw through the unit
// loop and the shot stage.
#include "game/gfx/scene_renderer.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/effects/fx_state.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "game/mission/units/action_states.hpp"
#include "game/mission/units/chain_weapon.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_stages.hpp"
#include "tests/support/squad_item_builder.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

namespace mr {
namespace {
using namespace unit_field;
namespace cf = chain_field;
using test::flag_bit;
using test::MissionImageBuilder;
using test::StageMap;
using test::UnitRig;

constexpr int kThrower = 3;  // squad 1
constexpr int kCaught = 27;  // an enemy
constexpr std::int16_t kItem24 = 70, kItem25 = 71;
constexpr float kFlight = 10.0f;
constexpr float kModelYaw = 0.25f;
constexpr std::uint32_t kChainSounds = 0x280000;  // the unit sound table, 8 entries

// 30 units, mode 5, the chain blocks and constants: launch offset (0, 0, 0), flight 10 a tick,
// spacing 4, model yaw offset 0.25, homing 0.05 a frame, turn limits 0.5, sway growth 0.01. The
// thrower stands at (200, 200) facing +z in state 74; the camera origin is at (150, 150). Squad 1
// holds items of kinds 24 and 25 (three each, state 1). Instance set-ups and model effects are
// recorded, unit sounds heard.
struct ChainRig {
    explicit ChainRig(const std::function<void(MissionImageBuilder&)>& more = {}, bool chain_list = true)
        : rig(30, [&](MissionImageBuilder& b, StageMap&) {
              b.focused_unit(0).group_count(10).frame_delta(1);
              if (chain_list) b.chain_tables();
              b.put_float(chain_ee::kFlight, kFlight).put_float(chain_ee::kSpacing, 4.0f);
              b.put_float(chain_ee::kModelYaw, kModelYaw);
              b.put_double(chain_ee::kPitchHoming, 0.05);
              b.put_double(chain_ee::kYawHoming, 0.05);
              for (std::uint32_t k = 0; k < 8; ++k)
                  b.put_double(chain_ee::kTurnLimits + 8 * k, 0.5);
              b.put_double(chain_ee::kSwayGrowth, 0.01);
              test::unit_sound_table(b, kChainSounds, 8);
              if (more) more(b);
          }) {
        rig.sim->mission_mode = 5;
        rig.sim->routines.instance_setup = [this](UnitSystems&, const InstanceSetup& s) {
            setups.push_back(s);
        };
        rig.sim->routines.spawn_model_effect = [this](Simulation&, std::int32_t kind, std::int32_t owner,
                                                      float, float, float, float) {
            model_effects.push_back({kind, owner});
            return -1;
        };
        rig.sim->routines.effect_alive = [this](Simulation&, std::int32_t, std::int32_t) { return effect_alive; };
        rig.sim->routines.start_unit_effect = [this](Simulation&, std::int32_t, std::int32_t code, std::int32_t,
                                                     std::int32_t, std::int32_t) {
            unit_effects.push_back(code);
            return -1;
        };
        SimMemory m = rig.sim->memory();
        m.write_float(SceneRenderer::kCameraOriginX, 150.0f);
        m.write_float(SceneRenderer::kCameraOriginZ, 150.0f);
        test::clear_squad_items(*rig.sim);
        test::put_item_kind(*rig.sim, kItem24, 24);
        test::put_item_kind(*rig.sim, kItem25, 25);
        test::put_squad_item(*rig.sim, 1, 0, kItem24, 3, 1);
        test::put_squad_item(*rig.sim, 1, 1, kItem25, 3, 1);
        rig.place(kThrower, 74, 200.0f, 200.0f);
    }
    SimMemory mem() { return rig.sim->memory(); }
    std::uint32_t list() { return mem().read32(shot_ee::kChainList); }
    std::uint32_t at(int i) { return list() + cf::kSize * static_cast<std::uint32_t>(i); }
    std::int16_t head_state(int g = 0) { return static_cast<std::int16_t>(mem().read16(at(g) + cf::kState)); }
    void set_head_state(int g, std::int16_t s) {
        mem().write16(at(g) + cf::kState, static_cast<std::uint16_t>(s));
    }
    std::int16_t links(int g = 0) { return static_cast<std::int16_t>(mem().read16(at(g) + cf::kLinks)); }
    float f(int i, std::uint32_t field) { return mem().read_float(at(i) + field); }
    void set_f(int i, std::uint32_t field, float v) { mem().write_float(at(i) + field, v); }
    std::uint64_t flags(int i) { return mem().read64(at(i) + cf::kFlags); }
    // A chain of the group owned by `owner` in `state`, aimed at `target`.
    void chain(int g, std::int16_t state, int owner, int target, std::uint8_t hold = 0) {
        set_head_state(g, state);
        mem().write16(at(g) + cf::kOwner, static_cast<std::uint16_t>(owner));
        mem().write16(at(g) + cf::kTarget, static_cast<std::uint16_t>(target));
        mem().write8(at(g) + cf::kHoldKind, hold);
    }
    std::int32_t launch(int unit, std::int32_t kind) {
        UnitSystems u(*rig.sim);
        return launch_chain(u, unit, kind);
    }
    void step() {
        UnitSystems u(*rig.sim);
        chain_step(u);
    }
    std::int32_t holds(int unit = kThrower) {
        UnitSystems u(*rig.sim);
        return chain_holds_target(u, unit);
    }
    std::vector<std::uint8_t> item_states() {
        return {test::read_squad_entry(*rig.sim, squad_item_address(1, 0)).state,
                test::read_squad_entry(*rig.sim, squad_item_address(1, 1)).state};
    }
    std::vector<std::int8_t> item_counts() {
        return {test::read_squad_entry(*rig.sim, squad_item_address(1, 0)).count,
                test::read_squad_entry(*rig.sim, squad_item_address(1, 1)).count};
    }
    struct ModelEffect {
        std::int32_t kind, owner;
    };
    std::vector<std::int32_t> sounds() { return test::started_unit_sounds(rig, kChainSounds, 8); }
    void caught(std::int16_t state) {
        UnitSystems u(*rig.sim);
        state_chain_caught(u, kCaught, state);
    }
    // Every link's instance carries one identity point matrix and one point position (at the
    // origin), where the pulse effect is spawned.
    void identity_link_points() {
        constexpr std::uint32_t kPoint = 0x01E10000;
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (std::uint32_t k = 0; k < 16; ++k) mem().write_float(kPoint + 4 * k, identity[k]);
        const std::uint32_t instances = mem().read32(shot_ee::kChainSlots);
        for (std::uint32_t i = 0; i < 64; ++i) {
            mem().write32(instances + kModelInstanceSize * i + instance_field::kMatrices, kPoint);
            mem().write32(instances + kModelInstanceSize * i + instance_field::kPositions, kPoint + 64);
        }
    }
    UnitRig rig;
    std::vector<InstanceSetup> setups;
    std::vector<ModelEffect> model_effects;
    std::vector<std::int32_t> unit_effects;  // the unit effects started (with a body instance)
    bool effect_alive = false;               // the answer of effect_alive
};

TEST(ChainLaunch, ArmsTheFirstIdleGroupAndSetsUpTheLinksThatHaveAModel) {
    ChainRig f;
    // Launch kind 1's templates: the head's has a model, the links' has none.
    const std::uint32_t templates = f.mem().read32(shot_ee::kChainTemplates);
    f.mem().write32(templates + 2 * kModelInstanceSize + 0x30, 0x1234);
    f.rig.unit(kThrower).set<std::int16_t>(kCheckedTarget, kCaught);
    f.chain(0, 9, 5, -1);
    EXPECT_EQ(f.launch(kThrower, 1), 63);
    EXPECT_EQ(f.head_state(32), 1);
    EXPECT_EQ(f.mem().read16(f.at(32) + cf::kOwner), kThrower);
    EXPECT_EQ(f.mem().read16(f.at(32) + cf::kTarget), kCaught);
    ASSERT_EQ(f.setups.size(), 2u);  // the head only, twice
    const std::uint32_t head_instance = f.mem().read32(shot_ee::kChainSlots) + 32 * kModelInstanceSize;
    EXPECT_EQ(f.setups[0].instance, head_instance);
    EXPECT_EQ(f.setups[0].source, templates + 2 * kModelInstanceSize);
    EXPECT_EQ(f.setups[0].flags, 0);
    EXPECT_EQ(f.setups[1].flags, 1);
    // Both groups busy now.
    EXPECT_EQ(f.launch(kThrower, 0), -1);
}

// The hold kind: the launch kind, plus 2 when the thrower has not detected the target.
TEST(ChainLaunch, HoldKindAndTheStateOfTheCatch) {
    struct Case {
        std::int32_t kind;
        std::uint8_t awareness;
        std::uint8_t hold;
        std::int16_t caught;
    };
    const Case cases[] = {{0, 2, 0, 45}, {1, 2, 1, 45}, {0, 0, 2, 46}, {1, 0, 3, 47}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " awareness " + std::to_string(c.awareness));
        ChainRig f;
        f.rig.place(kCaught, 3, 200.0f, 200.0f + 2.5f * kFlight);
        f.rig.unit(kCaught).set<std::uint8_t>(kAwareness + 1, c.awareness);
        f.rig.unit(kThrower).set<std::int16_t>(kCheckedTarget, kCaught);
        ASSERT_EQ(f.launch(kThrower, c.kind), 31);
        EXPECT_EQ(f.mem().read8(f.at(0) + cf::kHoldKind), c.hold);
        UnitSystems u(*f.rig.sim);
        chain_deploy(u, kThrower);
        for (int i = 0; i < 6 && f.head_state() != 4; ++i) f.step();
        EXPECT_EQ(f.head_state(), 4);
        EXPECT_EQ(f.rig.unit(kCaught).s16(kState), c.caught);
        EXPECT_EQ(f.rig.unit(kCaught).s16(kSubState), 0);
    }
}

// Without a target the head flies straight on; each tick draws one more link off the launch point
// until all are out.
TEST(ChainFlight, WithoutATargetAllLinksRunOutAndTheChainIsFinished) {
    ChainRig f;
    f.rig.unit(kThrower).set<float>(kYaw, 0.5f);
    f.rig.unit(kThrower).set<std::int16_t>(kCheckedTarget, -1);
    ASSERT_EQ(f.launch(kThrower, 0), 31);
    f.step();
    EXPECT_EQ(f.item_states(), (std::vector<std::uint8_t>{0, 0}));  // armed
    UnitSystems u(*f.rig.sim);
    chain_deploy(u, kThrower);
    f.step();
    ASSERT_EQ(f.head_state(), 3);
    EXPECT_EQ(f.holds(), 0);
    for (int tick = 1; tick <= 30; ++tick) {
        f.step();
        ASSERT_EQ(f.head_state(), 3) << tick;
        EXPECT_EQ(f.links(), tick);
        EXPECT_EQ(f.f(0, cf::kYaw), 0.5f);
        EXPECT_EQ(f.f(0, cf::kPitch), 0.0f);
    }
    f.step();
    EXPECT_EQ(f.head_state(), 9);
    EXPECT_EQ(f.links(), 31);
    EXPECT_EQ(f.holds(), 1);
    // The base link never left the launch point.
    EXPECT_EQ(f.f(31, cf::kX), 200.0f);
    EXPECT_EQ(f.f(31, cf::kZ), 200.0f);
}

// The flying head catches its target when it comes within 10 across and 5 above or below the
// target's point 4.
TEST(ChainFlight, TheHeadCatchesWithinFiveAboveOrBelow) {
    for (const float dy : {5.0f, -5.0f, 6.0f, -6.0f}) {
        SCOPED_TRACE(dy);
        ChainRig f;
        f.rig.place(kCaught, 3, 200.0f, 300.0f);
        f.chain(0, 3, kThrower, kCaught);
        // One flight step of 10 along +z brings the head over the target.
        f.set_f(0, cf::kX, 200.0f);
        f.set_f(0, cf::kY, f.rig.unit(kCaught).f32(kY) + dy);
        f.set_f(0, cf::kZ, 290.0f);
        f.set_f(0, cf::kYaw, 0.0f);
        f.set_f(0, cf::kPitch, 0.0f);
        f.step();
        const bool caught = std::fabs(dy) <= 5.0f;
        EXPECT_EQ(f.head_state(), caught ? 4 : 3);
        EXPECT_EQ(f.rig.unit(kCaught).s16(kState), caught ? 45 : 3);
    }
}

// The pulse runs back from the last link out; a chain with no link out starts at link 31.
TEST(ChainPulse, StartsAtTheLastLinkOut) {
    for (const auto& [links, pulse] : {std::pair{5, 4}, std::pair{0, 31}, std::pair{31, 30}}) {
        SCOPED_TRACE(links);
        ChainRig f;
        f.chain(0, 6, kThrower, kCaught);
        f.mem().write16(f.at(0) + cf::kLinks, static_cast<std::uint16_t>(links));
        f.step();
        EXPECT_EQ(f.head_state(), 7);
        EXPECT_EQ(static_cast<std::int32_t>(f.mem().read32(f.at(0) + cf::kPulse)), pulse);
    }
}

TEST(ChainHold, AnswersByStateAndTarget) {
    struct Case {
        const char* name;
        std::int16_t chain_state;
        std::int16_t target_state;
        std::int8_t target_hp;
        std::int32_t holds;
    };
    const Case cases[] = {
        {"holding a caught target", 8, 45, 100, 0},       {"caught target falls below 1 HP", 8, 45, 0, 1},
        {"finished, target still caught", 9, 47, 100, 1}, {"pulse, target let go", 7, 3, 100, 1},
        {"flight, target not caught", 3, 3, 100, 0},      {"flight, target below 1 HP", 3, 3, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainRig f;
        f.rig.place(kCaught, c.target_state, 300.0f, 300.0f);
        f.rig.unit(kCaught).set<std::int8_t>(kHitPoints, c.target_hp);
        f.chain(0, c.chain_state, kThrower, kCaught);
        EXPECT_EQ(f.holds(), c.holds);
    }
    ChainRig none;
    EXPECT_EQ(none.holds(), -1);
}

TEST(ChainOfUnit, PrefersGroup0) {
    ChainRig f;
    UnitSystems u(*f.rig.sim);
    f.chain(32, 3, kThrower, -1);
    EXPECT_EQ(chain_of_unit(u, kThrower), 32);
    f.chain(0, 8, kThrower, -1);
    EXPECT_EQ(chain_of_unit(u, kThrower), 0);
    f.chain(0, 0, kThrower, -1);  // idle chains belong to nobody
    f.chain(32, 0, kThrower, -1);
    EXPECT_EQ(chain_of_unit(u, kThrower), -1);
}

// The thrower left the chain action: an unfinished chain drops at once, a retracting one runs on.
TEST(ChainDrop, OnlyBelowState11) {
    struct Case {
        std::int16_t state;
        std::int16_t after;
    };
    const Case cases[] = {{1, 0}, {3, 0}, {8, 0}, {9, 0}, {10, 0}, {11, 12}, {12, 13}, {13, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ChainRig f;
        f.rig.unit(kThrower).set<std::int16_t>(kState, 3);
        f.chain(0, c.state, kThrower, -1);
        mr::test::put_squad_item(*f.rig.sim, 1, 0, kItem24, 3, 0);
        mr::test::put_squad_item(*f.rig.sim, 1, 1, kItem25, 3, 0);
        f.mem().write16(f.at(0) + cf::kLinks, 1);
        f.mem().write32(f.at(0) + cf::kSound, 0x00530001);
        f.step();
        EXPECT_EQ(f.head_state(), c.after);
        const bool dropped = c.state < 11;
        const bool home = c.state == 12;  // the chain is home: the items are ready again
        EXPECT_EQ(f.item_states(), (std::vector<std::uint8_t>(2, dropped || home ? 1 : 0)));
        if (dropped) {
            EXPECT_EQ(f.mem().read32(f.at(0) + cf::kSound), 0xFFFFFFFFu);
        }
    }
}

// At 22 links or more the base link's yaw sway grows each tick of the retraction; below, both
// sways only decay toward the head.
TEST(ChainRetract, SwayGrowsAtTheBaseOfALongChain) {
    for (const std::int16_t n : {22, 21}) {
        SCOPED_TRACE(n);
        ChainRig f;
        f.chain(0, 11, kThrower, -1);
        f.mem().write16(f.at(0) + cf::kLinks, static_cast<std::uint16_t>(n + 1));
        f.set_f(n, cf::kYawSway, 0.1f);
        f.set_f(n, cf::kPitchSway, 0.2f);
        f.step();
        EXPECT_EQ(f.links(), n);
        const float base = n >= 22 ? ee_d2f(static_cast<double>(0.1f) + 0.01) : 0.1f;
        EXPECT_EQ(f.f(n, cf::kYawSway), base * 0.75f);
        EXPECT_EQ(f.f(n, cf::kPitchSway), 0.2f * 0.75f);
        EXPECT_EQ(f.f(n - 1, cf::kYawSway), base * 0.75f * 0.75f);
        EXPECT_EQ(f.f(0, cf::kYawSway), f.f(1, cf::kYawSway) * 0.75f);
    }
}

// With a body instance of more than 60 bones the links hang from bone 60, one spacing apart.
TEST(ChainRetract, LinksAreLaidOutFromTheThrowersHand) {
    ChainRig f;
    const std::uint32_t body = f.rig.give_model(kThrower);
    const std::uint32_t vectors = body + 0x200;
    f.mem().write32(body + kInstanceBoneCount, 61);
    f.mem().write32(body + kInstanceVectors, vectors);
    f.mem().write_float(vectors + 16 * 60 + 0, 50.0f);  // relative to the camera origin in x and z
    f.mem().write_float(vectors + 16 * 60 + 4, 12.0f);
    f.mem().write_float(vectors + 16 * 60 + 8, 60.0f);
    f.chain(0, 11, kThrower, -1);
    f.mem().write16(f.at(0) + cf::kLinks, 4);
    for (int i = 0; i < 4; ++i) {  // the links lie along +z, 5 apart, from z = 230 toward the hand
        f.set_f(i, cf::kX, 200.0f);
        f.set_f(i, cf::kY, 12.0f);
        f.set_f(i, cf::kZ, 230.0f - 5.0f * static_cast<float>(i));
    }
    f.step();
    EXPECT_EQ(f.links(), 3);
    // Object 2 is the link at the hand; object 1 one spacing along its direction, toward the head.
    EXPECT_EQ(f.f(2, cf::kX), 200.0f);
    EXPECT_EQ(f.f(2, cf::kY), 12.0f);
    EXPECT_EQ(f.f(2, cf::kZ), 210.0f);
    EXPECT_NEAR(f.f(1, cf::kZ), 214.0f, 1e-4);
    EXPECT_NEAR(f.f(1, cf::kX), 200.0f, 1e-4);
    EXPECT_NEAR(f.f(0, cf::kZ), 218.0f, 1e-4);
    EXPECT_EQ(f.flags(3) & flag_bit(cf::kOut), 0u);
}

TEST(ChainDraw, ADeployedChainNearTheCameraIsDrawnLinkByLink) {
    struct Case {
        const char* name;
        float launch_y;
        bool floor_from_ground;
    };
    const Case cases[] = {{"high link: 3 below it", 20.0f, false}, {"low link: the ground", 1.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainRig f([&](MissionImageBuilder& b) { b.put_float(chain_ee::kLaunchHeight, c.launch_y); });
        f.rig.unit(kThrower).set<float>(kYaw, 1.0f);
        f.rig.unit(kThrower).set<float>(kPitch, 0.0f);
        f.rig.unit(kThrower).set<std::int16_t>(kCheckedTarget, -1);
        ASSERT_EQ(f.launch(kThrower, 0), 31);
        const std::uint32_t instances = f.mem().read32(shot_ee::kChainSlots);
        constexpr std::uint32_t kRecord = 0x01E00000;
        f.mem().write32(instances + 5 * kModelInstanceSize + kInstanceAttached, kRecord);
        UnitSystems u(*f.rig.sim);
        chain_deploy(u, kThrower);
        f.rig.sim->effect_projectile_source.assign(3, Simulation::DrawItem{});
        f.step();
        const auto& items = f.rig.sim->effect_projectile_source;
        ASSERT_EQ(items.size(), 32u);
        for (std::uint32_t i = 0; i < 32; ++i) {
            EXPECT_EQ(items[i].instance, instances + kModelInstanceSize * i);
            EXPECT_EQ(items[i].table_kind, 1u);
            EXPECT_EQ(items[i].table_word, 0u);
            EXPECT_EQ(items[i].draw_class, 20);
            EXPECT_NE(f.flags(static_cast<int>(i)) & flag_bit(cf::kDrawn), 0u);
        }
        const std::uint32_t inst = instances + 7 * kModelInstanceSize;
        EXPECT_EQ(f.mem().read_float(inst + 0x00), 50.0f);
        EXPECT_EQ(f.mem().read_float(inst + 0x04), c.launch_y);
        EXPECT_EQ(f.mem().read_float(inst + 0x08), 50.0f);
        EXPECT_EQ(f.mem().read_float(inst + 0x10), 1.0f - kModelYaw);
        const float ground = f.rig.sim->probe_ground_height(200.0f, 200.0f);
        ASSERT_LT(ground, 17.0f);
        ASSERT_GT(ground, -2.0f);
        EXPECT_EQ(f.mem().read_float(kRecord + 4), c.floor_from_ground ? ground : c.launch_y - 3.0f);
    }
}

// Near means within 400 of the camera origin in x and z, 400 itself included.
TEST(ChainDraw, ALinkExactly400FromTheCameraOriginIsNear) {
    struct Case {
        float dx, dz;
        bool near;
    };
    const Case cases[] = {{400.0f, 0.0f, true},
                          {-400.0f, 400.0f, true},
                          {400.03125f, 0.0f, false},
                          {0.0f, -400.03125f, false},
                          {0.0f, 0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + ", " + std::to_string(c.dz));
        ChainRig f;
        f.chain(0, 9, kThrower, -1);
        f.mem().write64(f.at(5) + cf::kFlags, flag_bit(cf::kOut) | flag_bit(cf::kDrawn) | 0xABCD00000000ull);
        f.set_f(5, cf::kX, 150.0f + c.dx);
        f.set_f(5, cf::kZ, 150.0f + c.dz);
        f.step();
        const std::uint64_t flags = f.flags(5);
        EXPECT_EQ((flags & flag_bit(cf::kNear)) != 0, c.near);
        EXPECT_EQ((flags & flag_bit(cf::kDrawn)) != 0, c.near);
        EXPECT_EQ(flags >> 32, 0xABCDu);  // the upper half stays
        EXPECT_EQ(f.rig.sim->effect_projectile_source.size(), c.near ? 1u : 0u);
    }
}

TEST(ChainStep, WithoutTheChainBlocksOnlyTheDrawListIsEmptied) {
    for (const bool list : {false, true}) {
        SCOPED_TRACE(list);
        ChainRig f({}, list);
        if (list) f.mem().write32(shot_ee::kChainSlots, 0);  // a list but no instances
        f.rig.unit(kThrower).set<std::int16_t>(kCheckedTarget, kCaught);
        if (!list) {
            EXPECT_EQ(f.launch(kThrower, 0), -1);
        }
        f.rig.sim->effect_projectile_source.assign(2, Simulation::DrawItem{});
        const std::uint64_t reports = f.rig.sim->report_count();
        f.step();
        EXPECT_TRUE(f.rig.sim->effect_projectile_source.empty());
        EXPECT_EQ(f.rig.sim->report_count(), reports);
        if (list) {
            EXPECT_EQ(f.head_state(), 0);
        }
    }
}

// --- The caught unit ---

TEST(ChainCaught, DisablingStatesAfterThePulse) {
    struct Case {
        std::int16_t state;
        std::int32_t effect_kind;
        std::size_t timer;
        std::int16_t frames;
        int flag;
    };
    const Case cases[] = {{45, 14, kTimer1, 900, 47}, {46, 15, kTimer2, 480, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ChainRig f;
        f.rig.place(kCaught, c.state, 300.0f, 300.0f);
        f.rig.unit(kCaught).set<std::int16_t>(kSubState, 3);
        UnitSystems u(*f.rig.sim);
        state_chain_caught(u, kCaught, c.state);
        EXPECT_EQ(f.rig.unit(kCaught).s16(c.timer), c.frames);
        EXPECT_NE(f.rig.unit(kCaught).get<std::uint64_t>(kFlagsA) & flag_bit(c.flag), 0u);
        ASSERT_EQ(f.model_effects.size(), 1u);
        EXPECT_EQ(f.model_effects[0].kind, c.effect_kind);
        EXPECT_EQ(f.model_effects[0].owner, kCaught);
        EXPECT_EQ(f.rig.unit(kCaught).s16(kState), 3);
        EXPECT_EQ(f.rig.unit(kCaught).s16(kReaction), 0);
    }
}

TEST(ChainCaught, State47HoldsWhileTimer2RunsThenStandsUp) {
    ChainRig f;
    f.rig.place(kCaught, 47, 300.0f, 300.0f);
    f.rig.unit(kCaught).set<std::int16_t>(kSubState, 3);
    UnitSystems u(*f.rig.sim);
    state_chain_caught(u, kCaught, 47);
    EXPECT_EQ(f.rig.unit(kCaught).s16(kSubState), 4);
    EXPECT_EQ(f.rig.unit(kCaught).s16(kTimer2), 1200);
    state_chain_caught(u, kCaught, 47);
    EXPECT_EQ(f.rig.unit(kCaught).s16(kSubState), 4);
    set_bit64(f.rig.unit(kCaught), kFlagsA, 48, false);
    state_chain_caught(u, kCaught, 47);
    state_chain_caught(u, kCaught, 47);
    EXPECT_EQ(f.rig.unit(kCaught).s16(kState), 3);
}

// A whole throw: the thrower in state 74 with a living target 250 ahead, through the unit loop and
// the shot stage, until the chain is home.
TEST(ChainThrow, ScriptedThrowCatchesHoldsAndComesHome) {
    ChainRig f([](MissionImageBuilder& b) {  // facing within half a radian ends the turn
        b.put_float(action_ee::kActionTurnCw, 0.5f).put_float(action_ee::kActionTurnCcw, 0.5f);
    });
    f.rig.place(kCaught, 3, 200.0f, 450.0f);
    f.rig.unit(kCaught).set<std::uint8_t>(kAwareness + 1, 2);
    f.rig.unit(kThrower).set<std::int16_t>(kCheckedTarget, kCaught);
    f.rig.unit(kThrower).set<std::uint64_t>(kFlagsB, flag_bit(9));
    f.rig.command(kThrower).set<std::int16_t>(command_field::kOrderKind, 74);
    f.rig.command(kThrower).set<std::int16_t>(command_field::kTarget, kCaught);
    f.identity_link_points();
    std::vector<std::int16_t> seen;
    int caught_at = -1;
    int stood_up = -1;
    int tick = 0;
    for (; tick < 150; ++tick) {
        f.rig.run_loop();
        shot_stage(*f.rig.sim);
        const std::int16_t s = f.head_state();
        if (seen.empty() || seen.back() != s) seen.push_back(s);
        if (caught_at < 0 && f.rig.unit(kCaught).s16(kState) == 45) caught_at = tick;
        if (stood_up < 0 && caught_at >= 0 && f.rig.unit(kCaught).s16(kState) == 3) stood_up = tick;
        if (tick > 5 && s == 0) break;
    }
    ASSERT_LT(tick, 150) << "the chain never came home";
    EXPECT_GT(tick, 60);  // out 25 links, the pulse back along them, and in again
    EXPECT_GE(caught_at, 0);
    EXPECT_EQ(seen.front(), 1);
    for (const std::int16_t s : {3, 4, 7, 8, 9, 11, 0}) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), s), seen.end()) << "state " << s;
    }
    EXPECT_EQ(f.head_state(), 0);
    EXPECT_EQ(f.item_states(), (std::vector<std::uint8_t>{1, 1}));
    EXPECT_EQ(f.item_counts(), (std::vector<std::int8_t>{2, 2}));  // one of each used up
    const UnitRecord& t = f.rig.unit(kCaught);
    EXPECT_EQ(t.s16(kState), 3);
    EXPECT_NE(t.get<std::uint64_t>(kFlagsA) & flag_bit(47), 0u);
    // Timer 1 was set to 900 when the target stood up, and the shot stage of every tick since, that
    // one included, has counted it down by a frame.
    EXPECT_EQ(t.s16(kTimer1), 900 - (tick - stood_up + 1));
    EXPECT_EQ(f.rig.unit(kThrower).s16(kState), 3);
    EXPECT_EQ(f.rig.sim->report_count(), 0u);
}

// The deployed chain leaves from the launch offset turned into the thrower's frame, by its roll and
// then its yaw (forward is +x at a yaw of a quarter turn, the offset's height rolls toward +z), every
// link at the thrower's pitch, yaw and roll.
TEST(ChainDeploy, LinksStartAtTheLaunchPointInTheThrowersFrame) {
    ChainRig f([](MissionImageBuilder& b) {
        b.put_float(chain_ee::kLaunchOffset, 0.0f).put_float(chain_ee::kLaunchOffset + 4, 5.0f);
        b.put_float(chain_ee::kLaunchOffset + 8, 10.0f);
    });
    UnitRecord& r = f.rig.unit(kThrower);
    r.set<float>(kYaw, 1.5707964f);
    r.set<float>(kRoll, 0.3f);
    r.set<std::int16_t>(kCheckedTarget, -1);
    ASSERT_EQ(f.launch(kThrower, 0), 31);
    UnitSystems u(*f.rig.sim);
    chain_deploy(u, kThrower);
    f.step();
    ASSERT_EQ(f.head_state(), 3);
    for (const int i : {0, 17, 31}) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(f.f(i, cf::kX), 210.0f, 1e-4);
        EXPECT_NEAR(f.f(i, cf::kY), r.f32(kY) + 5.0f * std::cos(0.3f), 1e-4);
        EXPECT_NEAR(f.f(i, cf::kZ), 200.0f + 5.0f * std::sin(0.3f), 1e-4);
        EXPECT_EQ(f.f(i, cf::kYaw), 1.5707964f);
        EXPECT_EQ(f.f(i, cf::kRoll), 0.3f);
    }
}

// The flying head turns toward a target off to the side by the yaw's homing rate per frame and
// toward its height by the pitch's, both times the frame step.
TEST(ChainFlight, TheHeadHomesByTheFrameStep) {
    for (const std::uint32_t step : {1u, 2u}) {
        SCOPED_TRACE(step);
        ChainRig f([step](MissionImageBuilder& b) {
            b.frame_delta(step);
            b.put_double(chain_ee::kYawHoming, 0.04);
            b.put_double(chain_ee::kPitchHoming, 0.03);
        });
        f.rig.place(kCaught, 3, 400.0f, 210.0f);  // well to the right (+x)
        f.chain(0, 3, kThrower, kCaught);
        f.set_f(0, cf::kX, 200.0f);
        f.set_f(0, cf::kY, f.rig.unit(kCaught).f32(kY) + 40.0f);  // above it
        f.set_f(0, cf::kZ, 200.0f);
        f.step();
        ASSERT_EQ(f.head_state(), 3);
        const float s = static_cast<float>(step);
        EXPECT_NEAR(f.f(0, cf::kYaw), 0.04f * s, 1e-6);
        EXPECT_NEAR(std::fabs(f.f(0, cf::kPitch)), 0.03f * s, 1e-6);
    }
}

// The pulse start plays sound 83 at the caught unit; the pulse flashes effect 34 on each link that
// the last draw pass drew and runs back by the frame step.
TEST(ChainPulse, PlaysAtTheTargetAndFlashesOnDrawnLinksByTheFrameStep) {
    ChainRig f([](MissionImageBuilder& b) { b.frame_delta(2); });
    f.rig.place(kCaught, 45, 300.0f, 300.0f);
    f.rig.give_model(kCaught);  // the thrower has none: only the caught unit is heard
    f.chain(0, 6, kThrower, kCaught);
    f.mem().write16(f.at(0) + cf::kLinks, 6);
    f.step();
    ASSERT_EQ(f.head_state(), 7);
    EXPECT_EQ(f.sounds(), std::vector<std::int32_t>{83});
    f.identity_link_points();
    const auto flashes = [&] { return f.rig.sim->effects ? f.rig.sim->effects->made_by_kind.at(34) : 0u; };
    // Link 5 was drawn, link 3 was not.
    f.mem().write64(f.at(5) + cf::kFlags, flag_bit(cf::kDrawn));
    f.mem().write64(f.at(3) + cf::kFlags, 0);
    f.step();
    EXPECT_EQ(flashes(), 1u);
    EXPECT_EQ(static_cast<std::int32_t>(f.mem().read32(f.at(0) + cf::kPulse)), 3);
    f.mem().write64(f.at(3) + cf::kFlags, 0);
    f.step();
    EXPECT_EQ(flashes(), 1u);
    EXPECT_EQ(static_cast<std::int32_t>(f.mem().read32(f.at(0) + cf::kPulse)), 1);
    EXPECT_EQ(f.head_state(), 7);
}

// Pulling the chain back plays sound 103 at the thrower; the links that never left the thrower
// (beyond the link count) stop being drawn at once.
TEST(ChainRetract, PullingBackSoundsAndHidesTheLinksThatNeverLeft) {
    ChainRig f;
    f.rig.give_model(kThrower);
    f.chain(0, 9, kThrower, -1);
    f.mem().write16(f.at(0) + cf::kLinks, 5);
    for (int i = 0; i < 32; ++i) f.mem().write64(f.at(i) + cf::kFlags, flag_bit(cf::kOut));
    UnitSystems u(*f.rig.sim);
    chain_retract(u, kThrower);
    EXPECT_EQ(f.sounds(), std::vector<std::int32_t>{103});
    f.step();
    EXPECT_EQ(f.head_state(), 11);
    EXPECT_EQ(f.links(), 5);
    for (int i = 0; i < 32; ++i) EXPECT_EQ((f.flags(i) & flag_bit(cf::kOut)) != 0, i < 5) << i;
}

// Every tick a caught unit lets go of its lock, target and partner; until the pulse reaches it
// (sub-state 0) it stands still.
TEST(ChainCaught, TheCaughtUnitLetsGoAndStandsStill) {
    for (const std::int16_t state : {45, 46, 47}) {
        SCOPED_TRACE(state);
        ChainRig f;
        f.rig.place(kCaught, state, 300.0f, 300.0f);
        UnitRecord& r = f.rig.unit(kCaught);
        r.set<std::int16_t>(kLockState, 2);
        r.set<std::int16_t>(kTarget, 5);
        r.set<std::int16_t>(kPartner, 6);
        r.set<float>(kTargetSpeed, 2.0f);
        r.set<float>(kTurnRate, 0.3f);
        f.caught(state);
        EXPECT_EQ(r.s16(kSubState), 0);
        EXPECT_EQ(r.s16(kLockState), 0);
        EXPECT_EQ(r.s16(kTarget), -1);
        EXPECT_EQ(r.s16(kPartner), -1);
        EXPECT_EQ(r.f32(kTargetSpeed), 0.0f);
        EXPECT_EQ(r.f32(kTurnRate), 0.0f);
    }
}

// The pulse's arrival starts the catch's effect (24 for state 45, 25 for 46); the unit is released
// only once it has run, and destroyed then when it has no hit points left.
TEST(ChainCaught, DisablingCatchWaitsForItsEffectThenReleasesOrDestroys) {
    for (const auto& [state, effect, hp] : {std::tuple{45, 24, 100}, std::tuple{46, 25, 0}}) {
        SCOPED_TRACE(state);
        ChainRig f;
        f.rig.place(kCaught, static_cast<std::int16_t>(state), 300.0f, 300.0f);
        f.rig.give_model(kCaught);
        UnitRecord& r = f.rig.unit(kCaught);
        r.set<std::int8_t>(kHitPoints, static_cast<std::int8_t>(hp));
        r.set<std::int16_t>(kSubState, 1);
        f.caught(static_cast<std::int16_t>(state));
        EXPECT_EQ(f.unit_effects, std::vector<std::int32_t>{effect});
        EXPECT_EQ(r.s16(kSubState), 2);
        f.effect_alive = true;
        f.caught(static_cast<std::int16_t>(state));
        EXPECT_EQ(r.s16(kSubState), 2);
        f.effect_alive = false;
        f.caught(static_cast<std::int16_t>(state));
        EXPECT_EQ(r.s16(kSubState), 3);
        f.caught(static_cast<std::int16_t>(state));
        EXPECT_EQ(r.s16(kState), hp > 0 ? 3 : state);
        EXPECT_EQ(r.s16(kReaction), hp > 0 ? 0 : 2);
    }
}

// State 47 pulls the unit down: motion 103 (then 104) with effect 26; once the effect has run a
// unit without hit points is destroyed where it lies, any other struggles (motion 105, timer 2 of
// 1200 with flag A bits 48 and 49, model effect 16) and stands up with motion 108 (then 2).
TEST(ChainCaught, State47PullsDownThenDestroysOrStruggles) {
    for (const std::int8_t hp : {100, 0}) {
        SCOPED_TRACE(static_cast<int>(hp));
        ChainRig f;
        f.rig.place(kCaught, 47, 300.0f, 300.0f);
        f.rig.give_model(kCaught);
        UnitRecord& r = f.rig.unit(kCaught);
        r.set<std::int8_t>(kHitPoints, hp);
        r.set<std::int16_t>(kSubState, 1);
        f.caught(47);
        EXPECT_EQ(f.rig.motions, (std::vector<std::pair<std::int32_t, std::int32_t>>{{kCaught, 103}}));
        EXPECT_EQ(r.s32(kNextMotion), 104);
        EXPECT_EQ(f.unit_effects, std::vector<std::int32_t>{26});
        ASSERT_EQ(r.s16(kSubState), 2);
        f.effect_alive = true;
        f.caught(47);
        EXPECT_EQ(r.s16(kSubState), 2);
        EXPECT_NE(r.s16(kReaction), 2);
        f.effect_alive = false;
        f.caught(47);
        if (hp == 0) {
            EXPECT_EQ(r.s16(kSubState), 2);
            EXPECT_EQ(r.s16(kReaction), 2);
            continue;
        }
        ASSERT_EQ(r.s16(kSubState), 3);
        f.caught(47);
        EXPECT_EQ(r.s16(kSubState), 4);
        EXPECT_EQ(r.get<std::uint64_t>(kFlagsA) & (flag_bit(48) | flag_bit(49)), flag_bit(48) | flag_bit(49));
        ASSERT_EQ(f.model_effects.size(), 1u);
        EXPECT_EQ(f.model_effects[0].kind, 16);
        set_bit64(r, kFlagsA, 48, false);  // timer 2 ran out
        f.caught(47);
        f.caught(47);
        EXPECT_EQ(f.rig.motions.back().second, 108);
        EXPECT_EQ(r.s32(kNextMotion), 2);
        EXPECT_EQ(r.s16(kState), 3);
    }
}

}  // namespace
}  // namespace mr
