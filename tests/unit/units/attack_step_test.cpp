// The attack step: when a locked-on unit's fire order becomes a shot, what it spends and clears,
// and the weapon readiness queries.
#include "game/machine/simulation.hpp"
#include "game/mission/units/attack_step.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace mr {
namespace {
using namespace unit_field;
using test::flag_bit;
using test::MissionImageBuilder;
using test::StageMap;
using test::UnitRig;

// The two poses differ from each other and from 0, so a check on the pose field can tell the
// firing pose, the ready pose and a field that was not written apart.
constexpr std::uint32_t kPoseFiring = 0x1111;
constexpr std::uint32_t kPoseReady = 0x2222;
constexpr std::uint16_t kRefire = 12;

// Mission mode 5. Enemy 27 (weapon 1: class k, refire 12, poses) is locked on player unit 3 with
// a fire order and 5 rounds; fire requests are recorded and answered with `answer`.
struct AttackRig {
    // `more` lets a test change the mission image while it is being built. A test that needs other
    // live state changes the finished rig instead, before it calls step().
    explicit AttackRig(std::uint32_t k = 0, const std::function<void(MissionImageBuilder&)>& more = {})
        : rig(30, [&](MissionImageBuilder& b, StageMap&) {
              b.focused_unit(0);
              // All four weapons get the same words, so the class under test does not depend on
              // which weapon index the unit carries.
              for (int w = 0; w < 4; ++w) {
                  test::set_weapon_word(b, w, weapon_param::kTypeWord, k);
                  test::set_weapon_word(b, w, 0x00, kPoseFiring);
                  test::set_weapon_word(b, w, 0x18, kRefire);
                  test::set_weapon_word(b, w, 0x28, kPoseReady);
              }
              // Runs after the weapon words are written, so a test's own image words win over
              // these defaults.
              if (more) more(b);
          }) {
        rig.sim->mission_mode = 5;
        // The callback captures `this` and appends to `requests`, so a rig has to stay where it
        // was built: a copy would still record into the first one. It is installed in the
        // constructor body, when `requests` and `answer`, declared after `rig`, already exist.
        rig.sim->routines.fire_request = [this](UnitSystems&, std::int32_t unit, std::int32_t target) {
            requests.emplace_back(unit, target);
            return answer;
        };
        rig.place(27, 3, 60.0f, 50.0f);
        rig.place(3, 3, 240.0f, 50.0f);
        UnitRecord& r = rig.lock_on(27, 1, 3);
        r.set<std::uint8_t>(kRounds, 5);
        r.set<std::uint64_t>(kFlagsB, 1);
        r.set<std::uint64_t>(kFlagsA, flag_bit(32));  // fires without a stance (class 0)
        rig.command(27).set<std::uint32_t>(command_field::kBits, 1);
    }
    // Runs one attack step for a single unit. The UnitSystems is built anew on each call, after
    // whatever the test changed in the simulation.
    void step(int unit = 27) {
        UnitSystems u(*rig.sim);
        engage_target(u, unit);
    }
    std::uint64_t flags_b(int i = 27) { return rig.unit(i).get<std::uint64_t>(kFlagsB); }
    std::uint32_t command_bits(int i = 27) { return rig.command(i).u32(command_field::kBits); }
    UnitRig rig;
    std::vector<std::pair<std::int32_t, std::int32_t>> requests;
    // 0 accepts the request, so the step goes on to spend a round and move the order on; -1
    // refuses it. A test sets this before step().
    std::int32_t answer = 0;
};

TEST(AttackStep, OnlyTheAttackModesFireOrClearOrders) {
    // Sweeps the modes one by one with two units: 27 is locked on and can fire, 28 has orders but
    // no lock. Both paths must be idle outside the five attack modes, so the mode check has to
    // come before the lost-lock clearing as well as before the shot.
    for (int mode = 0; mode <= 38; ++mode) {
        SCOPED_TRACE(mode);
        const bool attack = mode == 5 || mode == 15 || mode == 18 || mode == 19 || mode == 20;
        AttackRig f;
        f.rig.sim->mission_mode = static_cast<std::uint8_t>(mode);
        // Unit 28 has lost its lock but still has its orders.
        f.rig.place(28, 3, 100.0f, 50.0f);
        f.rig.unit(28).set<std::int16_t>(kTarget, 3);
        // 7 sets the three low order bits at once, in the unit here and in its command below, so a
        // partial clear would leave a value other than 0 or 7.
        f.rig.unit(28).set<std::uint64_t>(kFlagsB, 7);
        f.rig.command(28).set<std::uint32_t>(command_field::kBits, 7);
        f.step(27);
        f.step(28);
        EXPECT_EQ(f.requests.size(), attack ? 1u : 0u);
        // A shot turns order 1 into order 2 in the unit's flags: bit 0 goes off and bit 1 comes
        // on. Order 2 is the one that takes the ready pose in a later step.
        EXPECT_EQ(f.flags_b(27), attack ? 2u : 1u);
        EXPECT_EQ(f.flags_b(28), attack ? 0u : 7u);
        EXPECT_EQ(f.command_bits(28), attack ? 0u : 7u);
    }
}

TEST(AttackStep, LostLockClearsFireAndMeleeOrdersInUnitAndCommand) {
    // Lock state 3 counts as lost just like 0 and 1, so a nonzero lock state is not enough to keep
    // the orders.
    for (std::int16_t lock : {0, 1, 3}) {
        SCOPED_TRACE(lock);
        AttackRig f;
        f.rig.unit(27).set<std::int16_t>(kLockState, lock);
        // Bits 5 and 38 lie outside the orders and must survive, which catches a clear that wipes
        // the whole word. In the command the same holds for bit 9: 0x207 becomes 0x200.
        f.rig.unit(27).set<std::uint64_t>(kFlagsB, 7 | flag_bit(5) | flag_bit(38));
        f.rig.command(27).set<std::uint32_t>(command_field::kBits, 7 | (1u << 9));
        f.step();
        EXPECT_EQ(f.flags_b(), flag_bit(5) | flag_bit(38));
        EXPECT_EQ(f.command_bits(), 1u << 9);
        EXPECT_TRUE(f.requests.empty());
    }
}

TEST(AttackStep, NoTargetItselfOrOutsideTheUnitsDoesNothing) {
    // -1 is no target and 27 is the unit itself. The rig has 30 units, indices 0 to 29, so 30 is
    // the first index past the end and 31 the one after it.
    for (std::int16_t target : {-1, 27, 30, 31}) {
        SCOPED_TRACE(target);
        AttackRig f;
        f.rig.unit(27).set<std::int16_t>(kTarget, target);
        // With a valid target this lock state would clear the orders. They stay at 1 here, which
        // shows that the target is checked before the lock.
        f.rig.unit(27).set<std::int16_t>(kLockState, 0);
        f.step();
        EXPECT_EQ(f.flags_b(), 1u);
        EXPECT_EQ(f.command_bits(), 1u);
    }
}

// In this table class 2 fires in state 57, classes 3, 4 and 9 in 55 and class 7 in 56, each at
// sub-state 3, while classes 0 and 5 fire with flag A bit 32 on. That bit does not help the stance
// classes: class 3 in state 57 still waits. Overlapping windows hold back classes 7 and 9 but not
// class 2.
TEST(AttackStep, EachWeaponClassFiresOnlyAtItsMomentOfTheStance) {
    struct Case {
        std::uint32_t k;
        std::int16_t state, sub;
        bool stance_free;  // flag A bit 32
        bool blocked;      // the motion's fire windows overlap
        bool fires;
    };
    const Case cases[] = {
        {2, 57, 3, false, false, true},  {2, 57, 2, false, false, false}, {2, 55, 3, true, false, false},
        {2, 56, 3, false, false, false}, {2, 57, 3, false, true, true},   {3, 55, 3, false, false, true},
        {4, 55, 3, false, false, true},  {9, 55, 3, false, false, true},  {9, 55, 3, false, true, false},
        {3, 57, 3, true, false, false},  {7, 56, 3, false, false, true},  {7, 56, 3, false, true, false},
        {7, 56, 2, false, false, false}, {0, 3, 0, true, false, true},    {0, 55, 3, false, false, false},
        {5, 1, 0, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << c.k << " state " << c.state << "." << c.sub
                                        << (c.blocked ? " blocked" : ""));
        AttackRig f(c.k);
        UnitRecord& r = f.rig.unit(27);
        r.set<std::int16_t>(kState, c.state);
        r.set<std::int16_t>(kSubState, c.sub);
        r.set<std::uint64_t>(kFlagsA, c.stance_free ? flag_bit(32) : 0);
        const std::uint32_t instance = f.rig.give_model(27);
        SimMemory m = f.rig.sim->memory();
        // The two words overlap when they share a bit: 0x10 & 0x30 is 0x10, which blocks, while
        // 0x10 & 0x20 is 0, which does not. The words at 0x58 and 0x74 are left alone here.
        m.write32(instance + 0x54, 0x10);
        m.write32(instance + 0x70, c.blocked ? 0x30u : 0x20u);
        f.step();
        EXPECT_EQ(f.requests.size(), c.fires ? 1u : 0u);
        EXPECT_EQ(f.flags_b(), c.fires ? 2u : 1u);  // else the order stays pending
        EXPECT_EQ(f.rig.unit(27).u8(kRounds), c.fires ? 4 : 5);
    }
}

TEST(AttackStep, MotionBlocksFireOnEitherWindowPair) {
    struct Case {
        std::uint32_t w54, w58, w70, w74;
        bool blocks;
    };
    // Word 0x54 is compared with 0x70, and 0x58 with 0x74; one overlapping pair is enough. The
    // third case would overlap only crosswise (1 with 1, 2 with 2), so it fails if the pairs are
    // mixed up. In the last case the first words are 0, and nothing can overlap them even with all
    // bits set on the other side.
    const Case cases[] = {
        {1, 0, 1, 0, true}, {0, 2, 0, 2, true}, {1, 2, 2, 1, false}, {0, 0, ~0u, ~0u, false}};
    for (const Case& c : cases) {
        AttackRig f;
        UnitSystems u(*f.rig.sim);
        // A unit without a model has no windows to compare and is not blocked.
        EXPECT_FALSE(motion_blocks_fire(u, 27));  // no model
        const std::uint32_t instance = f.rig.give_model(27);
        SimMemory m = f.rig.sim->memory();
        m.write32(instance + 0x54, c.w54);
        m.write32(instance + 0x58, c.w58);
        m.write32(instance + 0x70, c.w70);
        m.write32(instance + 0x74, c.w74);
        // Built after the model is attached and its words are written, so the answer does not lean
        // on `u`, which was made while the unit had no model.
        UnitSystems v(*f.rig.sim);
        EXPECT_EQ(motion_blocks_fire(v, 27), c.blocks);
    }
}

TEST(AttackStep, AShotSpendsARoundAndTheLastSetsNoRefireTimer) {
    struct Case {
        std::uint32_t k;
        std::uint8_t rounds;
        std::int16_t timer;
        bool pose;  // motion flag 1 and the firing pose
    };
    // The timer follows the rounds left after the shot: 2 rounds leave 1 and set 12, 1 round
    // leaves 0 and the timer stays 0. The pose follows the class: 0 and 7 take the firing pose and
    // motion flag 1, 2 and 9 leave both fields at 0.
    const Case cases[] = {{0, 5, kRefire, true}, {0, 1, 0, true},        {2, 2, kRefire, false},
                          {2, 1, 0, false},      {9, 3, kRefire, false}, {7, 3, kRefire, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << c.k << " rounds " << int(c.rounds));
        AttackRig f(c.k);
        UnitRecord& r = f.rig.unit(27);
        r.set<std::uint8_t>(kRounds, c.rounds);
        // Puts each class in the state where it may fire. Class 0 can use plain state 3 because
        // the rig's flag A bit 32 is still on.
        r.set<std::int16_t>(kState, c.k == 2 ? 57 : c.k == 9 ? 55 : c.k == 7 ? 56 : 3);
        r.set<std::int16_t>(kSubState, 3);
        f.rig.command(27).set<std::uint32_t>(command_field::kBits, 0x7 | (1u << 9));
        f.step();
        ASSERT_EQ(f.requests.size(), 1u);
        EXPECT_EQ(f.requests[0], std::make_pair(27, 3));
        EXPECT_EQ(f.rig.unit(27).u8(kRounds), c.rounds - 1);
        EXPECT_EQ(f.rig.unit(27).s16(kReloadTimer), c.timer);
        EXPECT_EQ(f.rig.unit(27).s16(kMotionFlag), c.pose ? 1 : 0);
        EXPECT_EQ(f.rig.unit(27).u32(kPose), c.pose ? kPoseFiring : 0u);
        EXPECT_EQ(f.flags_b(), 2u);
        // 0x207 becomes 0x203. The command keeps its two fire bits although the unit's own order
        // has moved from 1 to 2, so the two words are not copies of each other after a shot.
        EXPECT_EQ(f.command_bits(), 0x3u | (1u << 9));  // only the melee bit goes
    }
}

TEST(AttackStep, ARefusedRequestSpendsNothing) {
    AttackRig f;
    f.answer = -1;
    f.step();
    // The request was made, so the step got past its own checks and the refusal alone kept the
    // round and the order. Both are still in place for a later step.
    EXPECT_EQ(f.requests.size(), 1u);
    EXPECT_EQ(f.rig.unit(27).u8(kRounds), 5);
    EXPECT_EQ(f.flags_b(), 1u);
}

// Separates conditions that drop the fire order from those that only delay it. A refire timer or
// the unit's own busy channel clears it in unit and command; a cycle timer or flag B bit 39 leaves
// both untouched.
TEST(AttackStep, BusyChannelOrRefireTimerCancelsTheOrder) {
    struct Case {
        const char* name;
        std::function<void(AttackRig&)> change;
        std::uint64_t flags_after;
        std::uint32_t command_after;
    };
    const Case cases[] = {
        {"refire timer", [](AttackRig& f) { f.rig.unit(27).set<std::int16_t>(kReloadTimer, 3); }, 0, 4},
        {"busy channel",
         [](AttackRig& f) {
             // Channel records are 368 bytes apart and indexed by unit, with a nonzero halfword at
             // 0x10 meaning busy. For unit 27 that is offset 27 * 368 + 16 = 9952.
             f.rig.sim->memory().write16(f.rig.builder.shot_channel_table(0) + 27 * 368 + 0x10, 1);
         },
         0, 4},
        {"other unit's channel busy",
         [](AttackRig& f) {
             // The record just before the unit's own, at offset 9584. The unit still fires, so a
             // step that looked at the wrong index would fail here.
             f.rig.sim->memory().write16(f.rig.builder.shot_channel_table(0) + 26 * 368 + 0x10, 1);
         },
         2, 1},  // fired: only the melee bit of the command goes
        // Kept pending rather than cancelled.
        {"cycle timer", [](AttackRig& f) { f.rig.unit(27).set<std::int16_t>(kSecondTimer, 3); }, 1, 5},
        {"skip one shot", [](AttackRig& f) { f.rig.unit(27).set<std::uint64_t>(kFlagsB, 1 | flag_bit(39)); },
         1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AttackRig f;
        // 5 is fire bit 0 plus melee bit 2, which makes the outcomes distinct: 4 after a cancel, 1
        // after a shot, 5 while pending.
        f.rig.command(27).set<std::uint32_t>(command_field::kBits, 5);
        c.change(f);
        f.step();
        EXPECT_EQ(f.flags_b(), c.flags_after);
        EXPECT_EQ(f.command_bits(), c.command_after);
        EXPECT_EQ(f.requests.size(), c.flags_after == 2 ? 1u : 0u);
    }
}

TEST(AttackStep, FireOrderTwoTakesTheReadyPose) {
    AttackRig f;
    // Order 2 is used up by taking the ready pose and asks for no shot. Bit 5 is there to show
    // that only the order bit is cleared.
    f.rig.unit(27).set<std::uint64_t>(kFlagsB, 2 | flag_bit(5));
    f.step();
    EXPECT_EQ(f.rig.unit(27).u32(kPose), kPoseReady);
    EXPECT_EQ(f.flags_b(), flag_bit(5));
    EXPECT_TRUE(f.requests.empty());
}

TEST(AttackStep, HeldUnitsAndDisabledWeaponsStop) {
    struct Case {
        const char* name;
        std::function<void(AttackRig&)> change;
        bool fires;
    };
    // Each case changes one condition on a rig that would otherwise fire. The two firing cases
    // mark the limits: being focused overrides flag A bit 33, and flag B bit 41 on the target does
    // not stop the shot by itself.
    const Case cases[] = {
        {"held back",
         [](AttackRig& f) { f.rig.unit(27).set<std::uint64_t>(kFlagsA, flag_bit(32) | flag_bit(33)); },
         false},
        {"held back but focused",
         [](AttackRig& f) {
             f.rig.unit(27).set<std::uint64_t>(kFlagsA, flag_bit(32) | flag_bit(33));
             f.rig.world.focused_unit = 27;
         },
         true},
        {"target held, class 5 mover",
         [](AttackRig& f) {
             f.rig.unit(3).set<std::uint64_t>(kFlagsB, flag_bit(41));
             // This changes the builder after the rig was made, so the memory is taken from it
             // again below for the new type word to reach the rig.
             f.rig.builder.put32(f.rig.builder.unit_type_block(3) + type_param::kMoveClass, 5);
             f.rig.ram = f.rig.builder.ram();
         },
         false},
        {"target held", [](AttackRig& f) { f.rig.unit(3).set<std::uint64_t>(kFlagsB, flag_bit(41)); }, true},
        {"partner", [](AttackRig& f) { f.rig.unit(27).set<std::int16_t>(kPartner, 4); }, false},
        {"no attack",
         [](AttackRig& f) { f.rig.unit(27).set<std::uint64_t>(kFlagsA, flag_bit(32) | flag_bit(47)); },
         false},
        {"no weapon", [](AttackRig& f) { f.rig.unit(27).set<std::int16_t>(kWeapon, -1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AttackRig f;
        c.change(f);
        f.step();
        EXPECT_EQ(f.requests.size(), c.fires ? 1u : 0u);
    }
}

// Flag B bit 38 (close target) stops the unit at the melee step, pairing it when the melee order
// is on, unless the target is a player unit while the mission's words at mission start (bit 3 of
// 0x3A8868, an event sequence in 0x3A87B4) spare it.
TEST(AttackStep, MeleeStepReadsTheMissionWordsAsTheyStoodAtMissionStart) {
    struct Case {
        const char* name;
        bool image_words;    // the two words in the image at mission start
        bool written_words;  // written into the mission's pages during play
        std::int16_t target;
        bool fires;
    };
    const Case cases[] = {
        {"neither", false, false, 3, false},
        {"written during play", false, true, 3, false},
        {"at mission start", true, false, 3, true},
        {"at start, overwritten during play", true, true, 3, true},
        {"at start, enemy target", true, false, 28, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AttackRig f(0, [&](MissionImageBuilder& b) {
            if (c.image_words)
                b.put32(0x3A8868, 8).put16(0x3A87B4, 4);
            else
                b.put32(0x3A8868, 0).put16(0x3A87B4, 0xFFFF);
        });
        // Writes the opposite of what the image held: the sparing pair 8 and 4 if it was absent, 0
        // and 0xFFFF if it was present. The result must follow the image in both directions.
        if (c.written_words) {
            SimMemory m = f.rig.sim->memory();
            m.write32(0x3A8868, c.image_words ? 0u : 8u);
            m.write16(0x3A87B4, c.image_words ? 0xFFFFu : 4u);
        }
        f.rig.place(28, 3, 240.0f, 100.0f);
        f.rig.unit(27).set<std::int16_t>(kTarget, c.target);
        // Fire order, close target and melee order together. When the target is spared the step
        // goes past the melee branch and fires; otherwise it pairs and makes no request.
        f.rig.unit(27).set<std::uint64_t>(kFlagsB, 1 | flag_bit(38) | flag_bit(2));
        f.step();
        EXPECT_EQ(f.requests.size(), c.fires ? 1u : 0u);
        // Paired: both partner fields name the other unit.
        EXPECT_EQ(f.rig.unit(27).s16(kPartner), c.fires ? -1 : c.target);
        EXPECT_EQ(f.rig.unit(c.target).s16(kPartner), c.fires ? -1 : 27);
    }
}

// The scene spares only the player's own units 0..8, and only while both words hold: the flag alone
// without an event sequence spares nobody.
TEST(AttackStep, TheSceneSparesOnlyUnitsZeroToEightWhileASequenceRuns) {
    struct Case {
        const char* name;
        std::uint16_t sequence;
        std::int16_t target;
        bool fires;
    };
    // Units 8 and 9 sit on either side of the limit with the same words. The third case keeps a
    // player target and the flag but sets the sequence to 0xFFFF, which counts as none.
    const Case cases[] = {
        {"last player unit", 4, 8, true},
        {"fourth squad", 4, 9, false},
        {"no sequence", 0xFFFF, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AttackRig f(0, [&](MissionImageBuilder& b) { b.put32(0x3A8868, 8).put16(0x3A87B4, c.sequence); });
        // The rig itself places only units 27 and 3, so targets 8 and 9 have to be put on the map
        // here.
        f.rig.place(c.target, 3, 240.0f, 60.0f);
        f.rig.unit(27).set<std::int16_t>(kTarget, c.target);
        f.rig.unit(27).set<std::uint64_t>(kFlagsB, 1 | flag_bit(38) | flag_bit(2));
        f.step();
        EXPECT_EQ(f.requests.size(), c.fires ? 1u : 0u);
        EXPECT_EQ(f.rig.unit(27).s16(kPartner), c.fires ? -1 : c.target);
    }
}

TEST(AttackStep, MeleePairOnlyWithTheOrderAndAFreeLivingTarget) {
    struct Case {
        bool order;
        std::int16_t partner;
        std::int8_t hp;
        bool pairs;
    };
    // Only the first case meets all the conditions; the others each break one: no melee order, a
    // target already paired with unit 5, a target with 0 hit points.
    const Case cases[] = {
        {true, -1, 10, true}, {false, -1, 10, false}, {true, 5, 10, false}, {true, -1, 0, false}};
    for (const Case& c : cases) {
        AttackRig f;
        f.rig.unit(27).set<std::uint64_t>(kFlagsB, 1 | flag_bit(38) | (c.order ? flag_bit(2) : 0));
        f.rig.unit(3).set<std::int16_t>(kPartner, c.partner);
        f.rig.unit(3).set<std::int8_t>(kHitPoints, c.hp);
        f.step();
        EXPECT_EQ(f.rig.unit(27).s16(kPartner), c.pairs ? 3 : -1);
        // A target that already has a partner keeps it: 5 stays 5 and is not overwritten with 27.
        EXPECT_EQ(f.rig.unit(3).s16(kPartner), c.pairs ? 27 : c.partner);
        // Holds for the failed pairings too: with flag B bit 38 on, the pending fire order does
        // not turn into a shot just because the pairing did not happen.
        EXPECT_TRUE(f.requests.empty());
    }
}

TEST(WeaponReadiness, ClassWhenLockedLoadedIdleAndFree) {
    struct Case {
        const char* name;
        std::uint32_t k;
        std::function<void(AttackRig&)> change;
        std::int32_t ready;
    };
    // The query returns the class number itself, or 0 when not ready. Word 0x19 gives 9, so bit
    // 0x10 is not part of the class. Class 5 gives 0 although the attack step can fire it, so 0
    // does not mean that the unit cannot shoot. A refire timer of -4 counts as run out, so only
    // values above 0 block.
    const Case cases[] = {
        {"class 2", 2, {}, 2},
        {"class 3", 3, {}, 3},
        {"class 4", 4, {}, 4},
        {"class 7", 7, {}, 7},
        {"class 9 (word 0x19)", 0x19, {}, 9},
        {"class 0", 0, {}, 0},
        {"class 5", 5, {}, 0},
        {"no weapon", 2, [](AttackRig& f) { f.rig.unit(27).set<std::int16_t>(kWeapon, -1); }, 0},
        {"lock 1", 2, [](AttackRig& f) { f.rig.unit(27).set<std::int16_t>(kLockState, 1); }, 0},
        {"busy channel", 2,
         [](AttackRig& f) {
             f.rig.sim->memory().write16(f.rig.builder.shot_channel_table(0) + 27 * 368 + 0x10, 2);
         },
         0},
        {"refire", 2, [](AttackRig& f) { f.rig.unit(27).set<std::int16_t>(kReloadTimer, 1); }, 0},
        {"refire done", 2, [](AttackRig& f) { f.rig.unit(27).set<std::int16_t>(kReloadTimer, -4); }, 2},
        {"cycle", 2, [](AttackRig& f) { f.rig.unit(27).set<std::int16_t>(kSecondTimer, 1); }, 0},
        {"skip", 2, [](AttackRig& f) { f.rig.unit(27).set<std::uint64_t>(kFlagsB, flag_bit(39)); }, 0},
        {"blocked 46", 2, [](AttackRig& f) { f.rig.unit(27).set<std::uint64_t>(kFlagsA, flag_bit(46)); }, 0},
        {"blocked 49", 2, [](AttackRig& f) { f.rig.unit(27).set<std::uint64_t>(kFlagsA, flag_bit(49)); }, 0},
        {"bit 50", 2, [](AttackRig& f) { f.rig.unit(27).set<std::uint64_t>(kFlagsA, flag_bit(50)); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AttackRig f(c.k);
        // Cases given as {} hold an empty std::function, and calling one would throw.
        if (c.change) c.change(f);
        UnitSystems u(*f.rig.sim);
        EXPECT_EQ(weapon_class_ready(u, 27), c.ready);
    }
}

TEST(WeaponReadiness, UsableOnlyWithAFireOrder) {
    struct Case {
        std::uint32_t command;
        std::uint64_t flags_b;
        std::int32_t usable;
    };
    // Either fire bit in the command is enough, but in the unit's flags bit 0 counts only while
    // bit 1 is off: 1 gives the class, 2 and 3 give 0. Command 4 is the melee bit and is no fire
    // order.
    const Case cases[] = {{1, 0, 3}, {2, 0, 3}, {0, 1, 3}, {0, 2, 0}, {0, 3, 0}, {4, 0, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " " << c.flags_b);
        AttackRig f(3);
        // The rig starts with order 1 in both the command and the unit, so both are overwritten;
        // otherwise the leftover order would make the zero cases usable.
        f.rig.command(27).set<std::uint32_t>(command_field::kBits, c.command);
        f.rig.unit(27).set<std::uint64_t>(kFlagsB, c.flags_b);
        UnitSystems u(*f.rig.sim);
        EXPECT_EQ(usable_weapon_class(u, 27), c.usable);
    }
}

}  // namespace
}  // namespace mr
