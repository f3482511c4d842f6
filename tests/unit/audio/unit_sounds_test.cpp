// Unit sounds of a mission: the mode check, the tick's effect table, the event table, the two
// sound slots, the motion sounds and the per-tick slot check.
#include "tests/unit/audio/ee_sound_memories.hpp"

#include <gtest/gtest.h>

namespace mr {
namespace {

constexpr std::uint32_t kUnitEffectTable = 0x1F00000;
constexpr std::uint32_t kModels = 0x1F10000;
constexpr std::uint32_t kMotionRows = ee_sound::kMotionSoundRows;

struct UnitSounds : ::testing::Test {
    test::MissionMemory m{test::FrontEndData().sound_words(1, 1, 1, 100)};
    Simulation& sim = *m.sim;
    World& world = m.world;
    int weapon_calls = 0;
    std::int32_t weapon = 0;  // what the stand-in answers

    void SetUp() override {
        sim.mission_mode = 5;
        world.frame_delta = 1;
        world.focused_unit = 0;
        table(4);
        for (int u = 0; u < 6; ++u) {
            UnitRecord& r = unit(u);
            r.set<std::int32_t>(24, static_cast<std::int32_t>(kModels + 0x100 * u));
            r.set<std::int16_t>(50, 0);
            r.set<std::int16_t>(54, 2);
            r.set<std::int16_t>(118, 0);
            r.set<std::int8_t>(132, 10);
            r.set<std::uint64_t>(144, 0);
            r.set<float>(236, 1.0f);
            r.set<float>(248, 0.0f);
            r.set<std::uint16_t>(470, 0);
            r.set<std::uint32_t>(496, 0);
            r.set<std::uint32_t>(500, 0);
            m.mem().write16(kModels + 0x100 * u + 110, 1);
        }
        for (int t = 0; t < test::MissionImageBuilder::kUnitTypes; ++t) flags(t, 0);
        for (int g = 0; g < 2; ++g) {
            world.groups[g].set<std::int16_t>(0, 1);
            world.groups[g].set<std::uint32_t>(4, world.unit_array + 512 * 3 * g);  // current member 0
        }
        sim.routines.weapon_status = [this](Simulation&, std::int32_t, std::int16_t*, std::int16_t*,
                                            std::int32_t flag) {
            EXPECT_EQ(flag, 1);
            ++weapon_calls;
            return weapon;
        };
    }

    UnitRecord& unit(int u) { return world.units[static_cast<std::size_t>(u)]; }
    // The tick's effect table with `count` free entries.
    void table(std::int32_t count) {
        m.mem().write32(ee_sound::kUnitSoundTableAddress, kUnitEffectTable);
        m.mem().write32(ee_sound::kUnitSoundTableCount, static_cast<std::uint32_t>(count));
        sim.unit_sounds_reset();
    }
    // The motion-sound flags of a unit type.
    void flags(int type, std::uint32_t value) {
        const std::uint32_t entry = sim.start_tables[0] + 348 * static_cast<std::uint32_t>(type);
        m.mem().write32(m.mem().read32(entry + 4) + 116, value);
    }
    void row(std::uint32_t cls, std::uint32_t state, std::int32_t effect, std::int32_t stop_after) {
        m.mem().write32(kMotionRows + 136 * cls + 8 * state, static_cast<std::uint32_t>(effect));
        m.mem().write32(kMotionRows + 136 * cls + 8 * state + 4, static_cast<std::uint32_t>(stop_after));
    }
    std::vector<std::uint8_t> kinds() {
        std::vector<std::uint8_t> out;
        for (const SoundRequest& r : sim.sound_requests) out.push_back(r.kind);
        return out;
    }
};

TEST_F(UnitSounds, OnlyThePlayingModesSound) {
    for (const std::uint8_t mode : {0, 4, 9, 12, 14, 18}) {
        sim.mission_mode = mode;
        EXPECT_EQ(sim.unit_sound(64, 1, 0), 0u) << int{mode};
        EXPECT_EQ(m.mem().read32(kUnitEffectTable + 12), 0xFFFFFFFFu);
    }
    EXPECT_TRUE(sim.sound_requests.empty());
    sim.mission_mode = 17;
    const std::uint32_t h = sim.unit_sound(64, 0x8001, 30);  // the unit's high bit is not part of its number
    EXPECT_EQ(h >> 16, 64u);
    EXPECT_EQ(m.mem().read32(kUnitEffectTable + 12), 64u);  // the last free entry
    ASSERT_EQ(kinds(), (std::vector<std::uint8_t>{0, 2}));
    EXPECT_EQ(sim.sound_requests[0].value, world.unit_array + 512 + 480);
    EXPECT_EQ(sim.sound_requests[1].param, 30u);
}

TEST_F(UnitSounds, AnEffectStartsOncePerTick) {
    sim.unit_event_sound(0, 1);  // class 0, kind 1: effect 64
    sim.unit_event_sound(1, 2);  // the same effect
    EXPECT_EQ(kinds(), (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(sim.sound_requests[0].id, 64u);
    sim.unit_sounds_reset();
    sim.unit_event_sound(1, 2);
    EXPECT_EQ(kinds(), (std::vector<std::uint8_t>{0, 0}));

    // A table whose entries all hold other effects refuses a new one.
    table(2);
    EXPECT_NE(sim.unit_sound(5, 0, 0), 0u);
    EXPECT_NE(sim.unit_sound(6, 0, 0), 0u);
    EXPECT_EQ(sim.unit_sound(7, 0, 0), 0u);
    // No table: nothing plays.
    m.mem().write32(ee_sound::kUnitSoundTableAddress, 0);
    EXPECT_EQ(sim.unit_sound(8, 0, 0), 0u);
}

TEST_F(UnitSounds, EventEffectsByClassAndKind) {
    struct Case {
        std::int16_t cls;
        std::int32_t kind;
        std::int32_t effect;  // -1 none
    };
    const Case cases[] = {{-1, 1, -1}, {-1, 3, 51}, {-2, 5, 51}, {0, 2, 64}, {2, 4, 15},
                          {1, 5, 69},  {3, 1, 14},  {3, 2, 68},  {3, 3, 70}, {3, 4, 71},
                          {3, 5, 69},  {4, 1, -1},  {0, 6, -1}};
    for (const Case& c : cases) {
        sim.sound_requests.clear();
        sim.unit_sounds_reset();
        unit(2).set<std::int16_t>(50, c.cls);
        sim.unit_event_sound(2, c.kind);
        if (c.effect < 0) {
            EXPECT_TRUE(sim.sound_requests.empty()) << c.cls << " " << c.kind;
        } else {
            ASSERT_EQ(sim.sound_requests.size(), 1u) << c.cls << " " << c.kind;
            EXPECT_EQ(sim.sound_requests[0].id, static_cast<std::uint32_t>(c.effect));
        }
    }
}

TEST_F(UnitSounds, ASlotKeepsItsRunningEffect) {
    const std::uint32_t first = sim.unit_slot_sound(40, 2, 1);
    EXPECT_EQ(unit(2).u32(500), first);
    sim.unit_sounds_reset();
    EXPECT_EQ(sim.unit_slot_sound(40, 2, 1), 0u);
    EXPECT_EQ(unit(2).u32(500), first);
    EXPECT_EQ(kinds(), (std::vector<std::uint8_t>{0}));
    const std::uint32_t second = sim.unit_slot_sound(41, 2, 1);
    EXPECT_EQ(kinds(), (std::vector<std::uint8_t>{0, 1, 0}));
    EXPECT_EQ(sim.sound_requests[1].serial, first & 0xFFFF);
    EXPECT_EQ(unit(2).u32(500), second);
}

TEST_F(UnitSounds, MotionLoopsAndTimedMotionSounds) {
    row(0, 1, 30, 0);
    sim.unit_motion_sound(0, 1);
    sim.unit_sounds_reset();
    sim.unit_motion_sound(0, 1);  // a loop goes on
    EXPECT_EQ(kinds(), (std::vector<std::uint8_t>{0}));

    sim.sound_requests.clear();
    unit(0).set<std::uint32_t>(496, 0);
    row(0, 1, 30, 20);
    sim.unit_motion_sound(0, 1);
    const std::uint32_t first = unit(0).u32(496);
    sim.unit_sounds_reset();
    sim.unit_motion_sound(0, 1);  // stops the first, starts one stopped after 20
    EXPECT_EQ(kinds(), (std::vector<std::uint8_t>{0, 2, 1, 0, 2}));
    EXPECT_EQ(sim.sound_requests[2].serial, first & 0xFFFF);
    EXPECT_EQ(sim.sound_requests[4].param, 20u);
    EXPECT_NE(unit(0).u32(496), first);

    sim.sound_requests.clear();
    row(0, 5, 31, 20);
    sim.unit_sounds_reset();
    sim.unit_motion_sound(0, 5);
    sim.unit_sounds_reset();
    sim.unit_motion_sound(0, 5);  // a new sound, the old one not stopped
    EXPECT_EQ(kinds(), (std::vector<std::uint8_t>{0, 2, 0, 2}));

    // Flag bit 3: no motion sounds in states 1 to 3; a unit standing still has none in state 1.
    sim.sound_requests.clear();
    row(0, 1, 30, -1);
    sim.unit_sounds_reset();
    flags(unit(0).s16(44), 0x8);
    sim.unit_motion_sound(0, 1);
    flags(unit(0).s16(44), 0);
    unit(0).set<float>(236, 0.0f);
    sim.unit_motion_sound(0, 1);
    EXPECT_TRUE(sim.sound_requests.empty());
    unit(0).set<float>(248, 2.0f);
    sim.unit_motion_sound(0, 1);  // a timed row stops the loop in slot 0, then plays a one-shot
    EXPECT_EQ(kinds(), (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(unit(0).u32(496), 0u);
}

TEST_F(UnitSounds, AFollowerPlaysWhenItsLeadersAreStill) {
    // Unit 5: group 1, member 2; the group's current member is unit 3 (leader L = 3).
    row(0, 2, 33, 0);
    unit(3).set<float>(236, 0.0f);
    unit(4).set<float>(236, 1.0f);
    sim.unit_motion_sound(5, 2);
    EXPECT_TRUE(sim.sound_requests.empty());
    unit(4).set<float>(236, 0.0f);
    sim.unit_motion_sound(5, 2);
    ASSERT_EQ(kinds(), (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(sim.sound_requests[0].value, world.unit_array + 5 * 512 + 480);

    // The leader itself plays, moving leaders or not; so does the focused unit of the selected squad.
    sim.sound_requests.clear();
    unit(4).set<float>(236, 1.0f);
    unit(3).set<float>(236, 1.0f);
    sim.unit_sounds_reset();
    sim.unit_motion_sound(3, 2);
    EXPECT_EQ(kinds(), (std::vector<std::uint8_t>{0}));
    sim.unit_motion_sound(4, 2);
    EXPECT_EQ(kinds(), (std::vector<std::uint8_t>{0}));  // unit 4 follows a moving leader: silent
    m.mem().write16(0x3A89B4, 1);
    world.focused_unit = 4;
    sim.unit_sounds_reset();
    sim.unit_motion_sound(4, 2);
    EXPECT_EQ(kinds(), (std::vector<std::uint8_t>{0, 0}));
}

TEST_F(UnitSounds, TheFrameCheckStopsLoopsOfUnitsThatNoLongerQualify) {
    UnitRecord& r = unit(1);
    r.set<std::int16_t>(118, 2);
    r.set<std::uint64_t>(144, std::uint64_t{1} << 50);
    r.set<std::uint32_t>(496, 50u << 16 | 1);
    r.set<std::uint32_t>(500, 51u << 16 | 2);
    sim.unit_sounds_frame();
    EXPECT_TRUE(sim.sound_requests.empty());
    EXPECT_EQ(weapon_calls, 1);

    r.set<std::int8_t>(132, 0);  // hit points gone: both loops stop
    sim.unit_sounds_frame();
    EXPECT_EQ(kinds(), (std::vector<std::uint8_t>{1, 1}));
    EXPECT_EQ(r.u32(496), 0u);
    EXPECT_EQ(r.u32(500), 0u);

    // A weapon that reloads, or another mode, stops the weapon loop; bit 13 keeps a still unit's motion loop.
    sim.sound_requests.clear();
    r.set<std::int8_t>(132, 5);
    r.set<float>(236, 0.0f);
    flags(r.s16(44), 0x2000);
    r.set<std::uint32_t>(496, 50u << 16 | 1);
    r.set<std::uint32_t>(500, 51u << 16 | 2);
    weapon = 1;
    sim.unit_sounds_frame();
    EXPECT_EQ(r.u32(496), 50u << 16 | 1);
    EXPECT_EQ(r.u32(500), 0u);
    sim.mission_mode = 6;
    sim.unit_sounds_frame();
    EXPECT_EQ(r.u32(496), 0u);

    // unit_sounds_stop stops every slot and empties the table.
    r.set<std::uint32_t>(500, 52u << 16 | 3);
    sim.unit_sound(9, 0, 0);
    sim.sound_requests.clear();
    sim.unit_sounds_stop();
    EXPECT_EQ(kinds(), (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(r.u32(500), 0u);
    EXPECT_EQ(m.mem().read32(kUnitEffectTable + 12), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace mr
