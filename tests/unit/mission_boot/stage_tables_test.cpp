// The stage tables on a fixture stage: every field of a placed member, the groups, the player slots
// and their saved squads, pilot skills and classes, hit points, the generator's draws and the
// command headings, the team byte's refusals, the enemy HP bonus and the log line.
#include "game/frontend/game.hpp"
#include "game/audio/ee_sound.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/machine/world.hpp"
#include "game/mission/boot/stage_lists.hpp"
#include "game/mission/boot/stage_tables.hpp"
#include "game/mission/boot/type_tables.hpp"
#include "game/pc/mission_rolls.hpp"
#include "game/machine/game_file_error.hpp"
#include "tests/support/error_text.hpp"
#include "tests/support/heap_walk.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/unit_world_builder.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"
#include "tests/unit/mission_boot/stage_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using World = mr::test::StageUnitWorld;
constexpr std::uint32_t kT = World::kTable;

struct TablesRig {
    mr::test::ModelByteInstances instances;
    mr::ScopedInstanceRoutines scoped{instances.routines()};
    std::unique_ptr<mr::test::FrontEndGame> game;
    explicit TablesRig(const World& world, mr::test::FrontEndData data = mr::test::FrontEndData()) {
        mr::test::CdaArchiveBuilder archive;
        world.add_to(data, archive);
        game = std::make_unique<mr::test::FrontEndGame>(data, mr::GameOptions{}, archive);
    }
    mr::BootImage& b() const { return game->boot(); }
    mr::BootLog& log() const { return game->game->boot_log(); }
    void run() const { mr::stage_tables(b(), kT); }
    std::uint32_t unit(std::uint32_t u) const { return b().read32(mr::world_ee::kUnitArray) + 512 * u; }
    std::uint32_t group(std::uint32_t g) const { return b().read32(mr::world_ee::kGroupArray) + 20 * g; }
    std::int16_t s16(std::uint32_t a) const { return static_cast<std::int16_t>(b().read16(a)); }
};

// A StageTable file that is damaged (cut short, or whose header words locate its parts past its
// end) is refused with an error naming the file before a header word is read from past it or an
// entry is written there; the heap still walks.
TEST(StageTables, PartsOutsideTheTableFileAreRefused) {
    constexpr const char* kName = "stage/table.bin";
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::string refusal;  // how the text begins
    };
    const auto word = [](std::vector<std::uint8_t>& t, std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) t[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    const Case cases[] = {
        {"five bytes", [](std::vector<std::uint8_t>& t) { t.resize(5); }, "StageTable header word 44 at offset 44"},
        {"group entries running to the end without an ending one",
         [&](std::vector<std::uint8_t>& t) {
             // The last 12 bytes: two entries of key 0 and no member, and nothing after them.
             word(t, 0x28, static_cast<std::uint32_t>(t.size()) - 12);
             std::fill(t.end() - 12, t.end(), 0);
             t[t.size() - 10] = 0xFF, t[t.size() - 9] = 0xFF;  // unit entry index -1
             t[t.size() - 4] = 0xFF, t[t.size() - 3] = 0xFF;
         },
         "StageTable group entry 2 at offset "},
        {"unit entries past the end", [&](std::vector<std::uint8_t>& t) { word(t, 0x24, static_cast<std::uint32_t>(t.size()) - 8); },
         "StageTable unit entry 0 at offset "},
        {"the type names before the file", [&](std::vector<std::uint8_t>& t) { word(t, 0x10, 0xFFFFFFF0u); },
         "StageTable part of header word 16 at offset -16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World world;
        std::vector<std::uint8_t> table = world.table();
        c.damage(table);
        mr::test::CdaArchiveBuilder archive;
        archive.add(kName, table);
        mr::test::FrontEndData data;
        world.add_to(data, archive);
        mr::test::FrontEndGame game(data, mr::GameOptions{}, archive);
        mr::BootImage& b = game.boot();
        const std::uint32_t t = b.loader.load(kName);
        try {
            mr::stage_tables(b, t);
            ADD_FAILURE() << "built";
        } catch (const mr::GameFileError& e) {
            EXPECT_EQ(e.file(), mr::archive_file_label(kName));
            EXPECT_EQ(std::string(e.what()).rfind(c.refusal, 0), 0u) << e.what();
        }
        EXPECT_EQ(mr::test::heap_walk_fault(b), "");
    }
}

TEST(StageTables, EveryFieldOfAPlacedMember) {
    World world;
    TablesRig rig(world);
    rig.run();
    mr::BootImage& b = rig.b();
    EXPECT_EQ(b.read32(mr::world_ee::kGroupCount), 5u);
    EXPECT_EQ(b.read16(mr::world_ee::kUnitCount), 15);
    EXPECT_EQ(mr::test::heap_tag(b, rig.unit(0)), 142);
    EXPECT_EQ(mr::test::heap_tag(b, rig.group(0)), 142);

    // Group 3: the enemy entry 3 with three members.
    const std::uint32_t u9 = rig.unit(9);
    EXPECT_EQ(rig.s16(u9 + 0x2C), 3);
    EXPECT_EQ(rig.s16(u9 + 0x2E), 3);
    EXPECT_EQ(rig.s16(u9 + 0x30), 0);
    EXPECT_EQ(rig.s16(u9 + 0x32), -1);
    EXPECT_EQ(rig.s16(u9 + 0x34), 5);
    EXPECT_EQ(rig.s16(u9 + 0x36), 3);
    EXPECT_EQ(rig.s16(u9 + 0x3C), 3 << 5);
    EXPECT_EQ(rig.s16(u9 + 0x3E), 4);
    EXPECT_EQ(b.read_float(u9 + 0x44), 1.5f);
    for (std::uint32_t n = 0; n < 8; ++n) EXPECT_EQ(b.read32(u9 + 0x48 + 4 * n), 0xFFFFFFFFu) << n;
    for (std::uint32_t n = 0; n < 8; ++n) EXPECT_EQ(b.read8(u9 + 0x84 + n), 80) << n;
    EXPECT_EQ(b.read8(u9 + 0x8C) & 0x08, 0x08);  // bit 35: the lead member
    EXPECT_EQ(b.read8(u9 + 0x98), 4);
    EXPECT_EQ(b.read8(u9 + 0x99), 1);
    EXPECT_EQ(rig.s16(u9 + 0x9A), 0);
    EXPECT_EQ(rig.s16(u9 + 0x9C), 0);
    EXPECT_EQ(b.read8(u9 + 0xA0), 9);
    EXPECT_EQ(b.read16(u9 + 0xA2), 300);
    EXPECT_EQ(rig.s16(u9 + 0xB0), -1);
    EXPECT_EQ(rig.s16(u9 + 0x1D4), 3);
    EXPECT_EQ(rig.s16(u9 + 0x1D6), 0);
    EXPECT_EQ(rig.s16(u9 + 0x1D8), 2);
    EXPECT_EQ(b.read8(rig.unit(10) + 0x8C) & 0x08, 0);
    EXPECT_EQ(rig.s16(rig.unit(11) + 0x1D6), 2);
    EXPECT_EQ(b.read16(rig.group(3) + 0x0), 3);
    EXPECT_EQ(rig.s16(rig.group(3) + 0x2), 20);
    EXPECT_EQ(b.read32(rig.group(3) + 0x4), u9);
    EXPECT_EQ(b.read32(rig.group(3) + 0xC), 0u);

    // Group 4: a negative type row; its members are inactive and it has no lead.
    for (std::uint32_t u = 12; u < 15; ++u) EXPECT_EQ(rig.s16(rig.unit(u) + 0x36), 0) << u;
    EXPECT_EQ(b.read16(rig.group(4)), 0);
    EXPECT_EQ(b.read32(rig.group(4) + 4), 0u);
    EXPECT_EQ(rig.s16(rig.group(4) + 2), 21);

    // The player's group 0: saved squad 0 (suit row 0, weapon row 0, three members).
    const std::uint32_t u0 = rig.unit(0);
    EXPECT_EQ(rig.s16(u0 + 0x34), 7);   // the saved value for entry +0xE
    EXPECT_EQ(rig.s16(u0 + 0x1D8), 1);  // the team
    EXPECT_EQ(rig.s16(u0 + 0x30), -1);
    EXPECT_EQ(b.read16(rig.group(0)), 3);
    EXPECT_EQ(b.read16(rig.group(1)), 2);
    EXPECT_EQ(b.read16(rig.group(2)), 1);
    EXPECT_EQ(rig.s16(rig.unit(8) + 0x36), 0);
    // Pilot 0: class 1 (code 5); skills 1 (HP level 1) and 5 (magazine level 2).
    EXPECT_EQ(b.read32(rig.group(0) + 0xC), 5u | 1u << 16 | 2u << 24);
    for (std::uint32_t u = 0; u < 3; ++u) EXPECT_EQ(b.read8(rig.unit(u) + 0x8C) >> 5, 5) << u;
    for (std::uint32_t n = 0; n < 8; ++n) EXPECT_EQ(b.read8(u0 + 0x84 + n), 60) << n;  // 40 x 1.5
    EXPECT_EQ(b.read8(u0 + 0x98), 6);  // magazine level 2 adds to slot 1 only
    EXPECT_EQ(b.read8(u0 + 0x99), 3);
    // Pilot 1: class 3; skills 3, 2 (the later HP level wins), 10, 33, 8.
    EXPECT_EQ(b.read32(rig.group(1) + 0xC), 3u | 2u << 16 | 1u << 18 | 2u << 20 | 3u << 22);
    EXPECT_EQ(b.read8(rig.unit(3) + 0x84), 120);  // 60 x 2
    EXPECT_EQ(b.read8(rig.unit(3) + 0x8C) >> 5, 3);
    // Slot 2 has no pilot.
    EXPECT_EQ(b.read32(rig.group(2) + 0xC), 0u);

    // The command and aux records.
    const std::uint32_t commands = b.read32(mr::world_ee::kCommandArray), aux = b.read32(mr::world_ee::kAuxArray);
    EXPECT_EQ(rig.s16(commands + 32 * 9 + 0x0), -1);
    EXPECT_EQ(rig.s16(commands + 32 * 9 + 0x12), 1);
    EXPECT_EQ(rig.s16(aux + 60 * 9 + 0x0), 3);
    EXPECT_EQ(rig.s16(aux + 60 * 9 + 0x2), 2);
    EXPECT_EQ(rig.s16(commands + 32 * 12 + 0x12), 0);
    EXPECT_EQ(rig.s16(aux + 60 * 12 + 0x0), -1);
    for (const std::uint32_t f : {0x2Eu, 0x30u, 0x32u, 0x34u}) EXPECT_EQ(rig.s16(aux + 60 * 12 + f), -1) << f;

    // The rest: no group masked, the dedup table, the catalogue freed, the log line.
    EXPECT_EQ(b.read16(mr::squad_ee::kGroupMask), 0);
    EXPECT_EQ(b.read32(mr::ee_sound::kUnitSoundTableCount), 8u);
    const std::uint32_t dedup = b.read32(mr::ee_sound::kUnitSoundTableAddress);
    EXPECT_EQ(mr::test::heap_tag(b, dedup), 143);
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(b.read32(dedup + 4 * i), 0xFFFFFFFFu);
    for (std::uint32_t w = 1; w < 12; ++w) EXPECT_EQ(b.read32(mr::loadout_ee::kCatalogue + 4 * w), 0u) << w;
    const std::string line = "stage tables: 5 groups, 15 units at " + mr::hex32_text(rig.unit(0)) +
                             ", types 4 equipment 4 shields 1 melee 0, 6 GS uploads so far (FUN_00184480)";
    EXPECT_EQ(rig.log().lines.back(), line);
    // Without the PC additions, both of their steps are noted once.
    const std::vector<std::string>& notes = rig.log().notes;
    EXPECT_EQ(std::count(notes.begin(), notes.end(),
                         "roll_enemy_squads not installed: the enemy squads are not rolled"),
              1);
    EXPECT_EQ(
        std::count(notes.begin(), notes.end(), "apply_squad_edits not installed: no squad edits are applied"),
        1);
}

TEST(StageTables, HitPointsByLevelAreCappedAt127AndAtLeast1) {
    struct Case {
        std::uint8_t base;
        std::uint8_t skill;  // pilot 0's first skill byte: 1, 2, 3 set the HP level; 255 none
        std::uint8_t hp;
    };
    const Case cases[] = {{80, 1, 120}, {100, 1, 127}, {100, 3, 127}, {42, 3, 126},
                          {64, 2, 127}, {63, 2, 126},  {0, 255, 1},   {127, 255, 127}, {200, 255, 127}};
    for (const Case& c : cases) {
        World world;
        world.type_files[0].hit_points = c.base;
        world.pilot_skills[0] = {c.skill, 255, 255, 255, 255, 255, 255, 255, 255, 255};
        TablesRig rig(world);
        rig.run();
        EXPECT_EQ(rig.b().read8(rig.unit(0) + 0x84), c.hp) << int(c.base) << " level " << int(c.skill);
        EXPECT_EQ(rig.b().read8(rig.unit(0) + 0x8B), c.hp);
    }
}

// The magazine level of a pilot's skill adds a round to the main weapon (levels 1 and 3) and to the
// second weapon (levels 2 and 3); the pilot's class gives the squad's class code.
TEST(StageTables, PilotSkillsAndClassesReachTheSquad) {
    struct Case {
        std::uint8_t skill;  // pilot 0's first skill: 4, 5, 6 set the magazine level 1, 2, 3
        std::uint8_t magazine0, magazine1;
        std::uint8_t pilot_class;
        std::uint32_t code;
    };
    const Case cases[] = {{255, 6, 2, 1, 5}, {4, 7, 2, 2, 2}, {5, 6, 3, 3, 3}, {6, 7, 3, 0, 0}, {255, 6, 2, 4, 0}};
    for (const Case& c : cases) {
        World world;
        world.pilot_skills[0] = {c.skill, 255, 255, 255, 255, 255, 255, 255, 255, 255};
        world.pilot_classes[0] = c.pilot_class;
        TablesRig rig(world);
        rig.run();
        mr::BootImage& b = rig.b();
        EXPECT_EQ(b.read8(rig.unit(0) + 0x98), c.magazine0) << int{c.skill};
        EXPECT_EQ(b.read8(rig.unit(0) + 0x99), c.magazine1) << int{c.skill};
        EXPECT_EQ(b.read16(rig.group(0) + 0xC), c.code) << int{c.pilot_class};
        for (std::uint32_t u = 0; u < 3; ++u) EXPECT_EQ(b.read8(rig.unit(u) + 0x8C) >> 5, c.code) << u;
    }
}

// Each player squad's suit textures go to their own place in GS memory (image and CLUT 512 blocks
// on per squad), and its weapon's textures are moved by its slot (images 32 blocks on).
TEST(StageTables, EachPlayerSquadsTexturesGetTheirOwnPlace) {
    World world;
    TablesRig rig(world);
    mr::BootImage& b = rig.b();
    const auto filled = [&b](std::uint32_t block) {
        for (std::uint32_t y = 0; y < 8; ++y)
            for (std::uint32_t x = 0; x < 8; ++x)
                if (b.gs_memory.read32(block, 1, x, y) != 0) return true;
        return false;
    };
    const std::uint32_t used[] = {0x300, 0x400, 0x500, 0x600, 0x220, 0x240};
    for (const std::uint32_t block : used) ASSERT_FALSE(filled(block)) << std::hex << block;
    rig.run();
    // Squads 1 and 2: suit CLUTs at 0x300 and 0x500, suit images at 0x400 and 0x600, weapon images
    // at 0x220 and 0x240 (squad 0's weapon lies over its suit at 0x200).
    for (const std::uint32_t block : used) EXPECT_TRUE(filled(block)) << std::hex << block;
}

// The loadout catalogue lives only while the tables are built: its file is given back at the end.
TEST(StageTables, TheCatalogueFileIsFreedAtTheEnd) {
    World world;
    TablesRig rig(world);
    rig.run();
    const std::uint32_t catalogue = rig.b().read32(mr::loadout_ee::kCatalogue);
    ASSERT_NE(catalogue, 0u);
    EXPECT_FALSE(rig.b().heap.block_data_size(catalogue).has_value());
    EXPECT_EQ(mr::test::heap_walk_fault(rig.b()), "");
}

TEST(StageTables, SlotFlagsLimitTheSavedMembersAndMaskGroups) {
    struct Case {
        std::uint16_t flags;
        std::uint8_t saved;
        std::uint16_t placed;
    };
    // Slot 1's bits: 4 empty, 5 no second member, 6 no third member, 7 masked.
    for (const Case c : {Case{0x0000, 3, 3}, Case{0x0040, 3, 2}, Case{0x0060, 3, 1}, Case{0x0020, 3, 2},
                         Case{0x0000, 2, 2}, Case{0x0080, 3, 3}}) {
        World world;
        world.slot_flags = c.flags;
        world.squads[1].members = c.saved;
        TablesRig rig(world);
        rig.run();
        EXPECT_EQ(rig.b().read16(rig.group(1)), c.placed) << std::hex << c.flags;
        EXPECT_EQ(rig.b().read16(mr::squad_ee::kGroupMask), (c.flags & 0x80) != 0 ? 2 : 0);
    }
}

TEST(StageTables, AnEmptySavedSlotHasNoMembersButTheNamesStillAdvance) {
    World world;
    world.squads[1].suit = 255;
    world.type_names[1] = "old_one.typ";  // kept: slot 1 copies no name
    world.type_files.push_back({"old_one.typ", 10});
    world.weapon_names[1] = "enemy.wpn";
    TablesRig rig(world);
    rig.run();
    EXPECT_EQ(rig.b().read16(rig.group(1)), 0);
    EXPECT_EQ(rig.s16(rig.unit(3) + 0x36), 0);
    const std::vector<std::string> types =
        mr::stage_string_list_read(rig.b(), kT + rig.b().read32(kT + mr::StageTable::kTypeNames));
    EXPECT_EQ(types, (std::vector<std::string>{"suit_a.typ", "old_one.typ", "suit_a.typ", "enemy.typ"}));
    const std::vector<std::string> weapons =
        mr::stage_string_list_read(rig.b(), kT + rig.b().read32(kT + mr::StageTable::kEquipmentNames));
    EXPECT_EQ(weapons, (std::vector<std::string>{"gun_a.wpn", "enemy.wpn", "gun_bb.wpn", "enemy.wpn"}));
}

TEST(StageTables, SavedNamesOfOtherLengthsLeaveTheFollowingNamesWhole) {
    // Longer saved names: the lists are written anew; equal lengths: copied in place.
    for (const bool equal : {false, true}) {
        World world;
        if (equal) {
            world.type_names = {"xxxxxx.typ", "yyyyyyy.typ", "zzzzzz.typ", "enemy.typ"};
            world.weapon_names = {"xxxxx.wpn", "yyyyyy.wpn", "zzzzzz.wpn", "enemy.wpn"};
        }
        TablesRig rig(world);
        rig.run();
        const std::uint32_t types = kT + rig.b().read32(kT + mr::StageTable::kTypeNames);
        EXPECT_EQ(mr::stage_string_list_read(rig.b(), types),
                  (std::vector<std::string>{"suit_a.typ", "suit_bb.typ", "suit_a.typ", "enemy.typ"}))
            << equal;
        EXPECT_EQ(mr::stage_string_list_read(rig.b(), kT + rig.b().read32(kT + mr::StageTable::kEquipmentNames)),
                  (std::vector<std::string>{"gun_a.wpn", "gun_bb.wpn", "gun_bb.wpn", "enemy.wpn"}))
            << equal;
        EXPECT_EQ(types < kT + 0x1000, equal) << "in place only for equal lengths";
        // The enemy type's file was still found by its name.
        EXPECT_EQ(rig.s16(rig.unit(9) + 0x36), 3);
    }
}

TEST(StageTables, TeamBytesOtherThanOneOrTwoAreRefused) {
    struct Case {
        std::uint8_t team;
        const char* text;
    };
    for (const Case c : {Case{0, "stage_tables: the save data's team byte DAT_00313e56 is 0 (no loadout chosen)"},
                         Case{3, "stage_tables: the save data's team byte DAT_00313e56 is 3 (not 1 or 2)"},
                         Case{200, "stage_tables: the save data's team byte DAT_00313e56 is 200 (not 1 or 2)"}}) {
        World world;
        world.team = c.team;
        TablesRig rig(world);
        EXPECT_EQ(mr::test::error_text<std::runtime_error>([&] { rig.run(); }), c.text);
    }
    World world;
    world.team = 2;
    TablesRig rig(world);
    rig.run();
    EXPECT_EQ(rig.s16(rig.unit(0) + 0x1D8), 2);
}

// The generator as the boot image steps it.
std::uint32_t step(std::uint32_t seed) { return seed * 7 + 5; }

TEST(StageTables, EveryPlacedUnitDrawsThreeNumbersForItsGoalAndHeading) {
    // Unit 0 is the first placed unit: its draws are the first three. Seeds whose third draw gives
    // r = 3 and r = 7.
    struct Case {
        std::uint32_t r;
        float a;
        std::int16_t heading;
    };
    for (const Case c : {Case{3, 3.14159265f, 0}, Case{7, 3.14159265f, -180}, Case{5, 1.0f, 28}, Case{0, 1.0f, -42}}) {
        std::uint32_t seed = 1;
        while (((step(step(step(seed))) >> 16) % 8) != c.r) ++seed;
        World world;
        world.heading_scale = c.a;
        mr::test::FrontEndData data;
        data.put32(mr::world_ee::kRngSeed, seed);
        TablesRig rig(world, data);
        rig.run();
        mr::BootImage& b = rig.b();
        // Placed: 3 + 2 + 1 player members and 3 enemies.
        std::uint32_t expected = seed;
        for (int i = 0; i < 3 * 9; ++i) expected = step(expected);
        EXPECT_EQ(b.read32(mr::world_ee::kRngSeed), expected) << c.r;
        const std::uint32_t commands = b.read32(mr::world_ee::kCommandArray);
        // The goal of unit i (in 1/16 units) lies i units on from its two draws. Units 0, 4 and 9
        // are the 1st, 5th and 7th placed ones (groups 0..3 place units 0-2, 3-4, 6 and 9-11).
        struct Placed {
            std::uint32_t unit, earlier;
        };
        for (const Placed p : {Placed{0, 0}, Placed{4, 4}, Placed{9, 6}}) {
            const std::uint32_t i = p.unit;
            std::uint32_t s1 = seed;
            for (std::uint32_t d = 0; d < 3 * p.earlier + 1; ++d) s1 = step(s1);
            const std::uint32_t s2 = step(s1);
            // Spans (20 - 2) x 100 + 1 and (15 - 2) x 100 + 1.
            EXPECT_EQ(b.read32(commands + 32 * i + 0x18), ((s1 >> 16) % 1801 + i) * 16) << i;
            EXPECT_EQ(b.read32(commands + 32 * i + 0x1C), ((s2 >> 16) % 1301 + i) * 16) << i;
        }
        EXPECT_EQ(rig.s16(commands + 0x14), c.heading) << c.r;
    }
}

TEST(StageTables, WeaponReplacementsDoNotChainAndTheLastMatchWins) {
    World world;
    TablesRig rig(world);
    mr::BootImage& b = rig.b();
    mr::StageTablePcRoutines& pc = mr::stage_table_pc_routines();
    const mr::StageTablePcRoutines saved = pc;
    pc.roll_enemy_squads = [](mr::BootImage& boot, std::uint32_t, std::int32_t) {
        boot.weapon_replacements = {{3, 2, 1, 3}, {3, 3, 0, 1}, {4, 3, 0, 3}, {3, 1, 2, 3}};
    };
    pc.apply_squad_edits = [](mr::BootImage&, std::uint32_t, std::int32_t) {};
    rig.run();
    pc = saved;
    EXPECT_EQ(rig.s16(rig.unit(9) + 0x2E), 2);   // {3, 2, 1, 3} then {3, 1, 2, 3}
    EXPECT_EQ(rig.s16(rig.unit(10) + 0x2E), 1);  // only the first reaches member 1
    EXPECT_EQ(rig.s16(rig.unit(11) + 0x2E), 3);
    EXPECT_EQ(b.read8(rig.unit(9) + 0x98), 9);  // the replaced weapon's magazine
    const std::vector<std::string>& notes = rig.log().notes;
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                            [](const std::string& n) { return n.find("PC additions") != std::string::npos; }),
              0);
}

TEST(StageTables, TheRollsEmptyTheReplacementsAndTheEditsRunWithoutANote) {
    mr::StageTablePcRoutines& pc = mr::stage_table_pc_routines();
    const mr::StageTablePcRoutines saved = pc;
    mr::use_mission_rolls_in_stage_tables();
    World world;
    TablesRig rig(world);
    rig.b().weapon_replacements = {{3, 3, 0, 3}};
    rig.run();
    rig.run();
    pc = saved;
    EXPECT_EQ(rig.s16(rig.unit(9) + 0x2E), 3);  // the list was emptied
    const std::vector<std::string>& notes = rig.log().notes;
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                            [](const std::string& n) { return n.find("roll_enemy_squads") != std::string::npos; }),
              0);
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                            [](const std::string& n) { return n.find("apply_squad_edits") != std::string::npos; }),
              0);
}

TEST(StageTables, TheRandomizerGivesQualifyingEnemyGroupsItsHpBonus) {
    struct Case {
        std::uint8_t on;
        std::int32_t level;
        std::uint8_t round;
        std::uint8_t hp;  // enemy unit 9 (base 80)
        const char* line;
    };
    const Case cases[] = {
        {1, 1, 0, 120, "randomizer: difficulty: 2 enemy squads with HP bonus 1 (x1.5)"},
        {1, 2, 1, 127, "randomizer: difficulty: 2 enemy squads with HP bonus 2 (x2)"},
        {1, 1, 2, 80, nullptr},  // a later round
        {0, 2, 0, 80, nullptr},  // randomizer off
        {1, 0, 0, 80, nullptr},  // no class
    };
    for (const Case& c : cases) {
        World world;
        mr::test::FrontEndData data;
        data.put8(0x313CEA, c.round);
        TablesRig rig(world, data);
        rig.b().randomizer_on = c.on;
        rig.b().difficulty_class = c.level;
        rig.run();
        EXPECT_EQ(rig.b().read8(rig.unit(9) + 0x84), c.hp) << c.level;
        const std::vector<std::string>& lines = rig.log().lines;
        const auto found = std::find_if(lines.begin(), lines.end(),
                                        [](const std::string& l) { return l.rfind("randomizer: ", 0) == 0; });
        if (c.line == nullptr) {
            EXPECT_EQ(found, lines.end());
        } else {
            ASSERT_NE(found, lines.end());
            EXPECT_EQ(*found, c.line);
            // The player's groups keep their own levels.
            EXPECT_EQ(rig.b().read32(rig.group(2) + 0xC), 0u);
        }
    }
}

TEST(StageTables, ReleaseEffectSlotsClearsOnlySlotsInUse) {
    World world;
    TablesRig rig(world);
    rig.run();
    mr::BootImage& b = rig.b();
    const std::uint32_t pool = b.read32(mr::stage_tables_ee::kEffectPool);
    EXPECT_EQ(mr::test::heap_tag(b, pool), 141);
    for (std::uint32_t i = 0; i < 144; i += 37) {
        EXPECT_EQ(b.read32(pool + 208 * i + 0xB4), 0xFFFFFFFFu);
        EXPECT_EQ(b.read32(pool + 208 * i + 0xB8), 0xFFFFFFFFu);
    }
    const std::uint32_t u = rig.unit(9);
    b.write32(u + 0x48, 5);    // a slot owned and active
    b.write32(u + 0x4C, 6);    // a free, idle slot
    b.write32(u + 0x50, 144);  // not a slot
    b.write32(pool + 208 * 5 + 0xB4, 9);
    b.write_float(pool + 208 * 5 + 0x98, 1.0f);
    b.write32(pool + 208 * 5 + 0xBC, 77);
    b.write32(pool + 208 * 6 + 0xBC, 78);
    mr::release_effect_slots_at_boot(b, 9);
    for (std::uint32_t n = 0; n < 8; ++n) EXPECT_EQ(b.read32(u + 0x48 + 4 * n), 0xFFFFFFFFu) << n;
    EXPECT_EQ(b.read32(pool + 208 * 5 + 0xB4), 0xFFFFFFFFu);
    EXPECT_EQ(b.read32(pool + 208 * 5 + 0xBC), 0u);
    EXPECT_EQ(b.read32(pool + 208 * 6 + 0xBC), 78u);
    ASSERT_EQ(rig.log().errors.size(), 1u);
    EXPECT_EQ(rig.log().errors[0], "FUN_00180098 -> FUN_00157fe8 release of an active effect at boot");
}

}  // namespace
