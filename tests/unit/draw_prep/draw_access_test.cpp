// The Simulation's draw side: the bracket that undoes draw-side changes, byte access, the unit draw
// lists, far-unit candidates, model slots and their regions, model references and keys, and the
// small lookups.
#include "game/audio/ee_sound.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "tests/support/mission_image_builder.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>

namespace mr {
namespace {

using test::MissionImageBuilder;
namespace de = draw_ee;

constexpr std::uint32_t kSpace = 0x1E00000;  // free EE space for the tests' records
constexpr std::uint32_t kPage = 0x1F00000;   // a page no one writes before the tests

// The image builder stores 32-bit words, so floats are passed to it as their bit patterns.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Shared setup: tests edit the image builder first, call start() once, and then work on the world
// or the simulation. Members are destroyed in reverse order, so the simulation goes before the
// world and the memory it was built on.
struct DrawSide : ::testing::Test {
    MissionImageBuilder b = [] {
        MissionImageBuilder builder;
        builder.unit_model_tables();
        builder.put32(ee_sound::kEffectsEnable, 1).put32(ee_sound::kEffectTable, 100);
        // Known words in a page the simulation has not written let a test tell image bytes from
        // written ones.
        for (std::uint32_t i = 0; i < 16; ++i) builder.put32(kPage + 4 * i, 0x1000 + i);
        return builder;
    }();
    std::unique_ptr<EeRam> ram;
    std::unique_ptr<World> world;
    std::unique_ptr<Simulation> sim;

    // The order matters: the world is imported from the memory, and the simulation is built on
    // both. Values meant to be in the image have to be put there before this call.
    void start() {
        ram = std::make_unique<EeRam>(b.ram());
        world = std::make_unique<World>(import_world(*ram));
        sim = std::make_unique<Simulation>(*world, *ram);
    }
    SimMemory mem() { return sim->memory(); }
    UnitRecord& unit(int i) { return world->units[static_cast<std::size_t>(i)]; }
};

// Draw-side writes count only between save_for_draw and restore_after_draw; outside it they are
// dropped without an error.
TEST_F(DrawSide, WritesOutsideTheBracketChangeNothing) {
    start();
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    // A copy, not a reference, so that it keeps the old bytes for the comparison below.
    const UnitRecord before = unit(1);
    sim->write_ee_bytes(kPage, bytes, 4);
    sim->set_unit_model_refs(1, {{9, 9, 9, 9}, 9});
    // Not even an unchanged page may appear, since a write that gets through would add one to the
    // map.
    EXPECT_TRUE(world->pages.empty());
    EXPECT_EQ(unit(1).bytes, before.bytes);
    sim->restore_after_draw();  // without a save: nothing
    EXPECT_EQ(sim->draw_save.saved, 0u);
}

// Changes each kind of state the bracket covers, checks that the changes can be seen inside it,
// and then expects them all undone except the diagnostic counters and reports.
TEST_F(DrawSide, TheBracketUndoesPagesHeaderUnitsGeneratorAndSounds) {
    start();
    // This page is in the page map before the save, so it must be put back to its saved bytes,
    // whereas the pages first written inside the bracket must vanish from the map.
    mem().write32(kSpace, 0xAAAA);  // a page written before the bracket
    sim->sound_play(5, 0);
    const PageMap pages = world->pages;
    const std::vector<std::uint8_t> header = world->terrain.map_header;
    const UnitRecord unit2 = unit(2);
    sim->seed = 0x1234;
    sim->draw_count = 40;

    sim->save_for_draw();
    const std::uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Four bytes fall at the end of one 4 KB page and four at the start of the next. Read as
    // little-endian words they are 0x04030201 and 0x08070605.
    sim->write_ee_bytes(kPage + 0xFFC, bytes, 8);  // across two pages never written
    EXPECT_EQ(mem().read32(kPage + 0xFFC), 0x04030201u);
    EXPECT_EQ(mem().read32(kPage + 0x1000), 0x08070605u);
    mem().write32(kSpace, 0xBBBB);
    sim->set_unit_model_refs(2, {{0x11, 0x22, 0x33, 0x44}, 0x55});
    EXPECT_EQ(sim->unit_model_refs(2).instances[2], 0x33u);
    EXPECT_EQ(unit(2).u16(de::kUnitModelMode), 0x55u);
    // Flipping every bit of the byte guarantees a change, whatever the header held.
    world->terrain.map_header[3] ^= 0xFF;
    // Draw-side game code draws from the game's generator: seed and draw count both move.
    for (int i = 0; i < 3; ++i) UnitSystems(*sim).draw();
    ASSERT_EQ(sim->draw_count, 43u);
    sim->sound_play(6, 0);
    // If this second save replaced the first, the restore would go back to the changed state, such
    // as 0xBBBB at kSpace.
    sim->save_for_draw();  // no nesting: the first save stays
    // Hits, reports and name counts made while drawing are meant to outlast the restore, as the
    // checks near the end show.
    sim->count_hit("draw-side hit");
    sim->report_not_ported("draw-side report", -1);
    sim->count_by_name("draw-side name");
    sim->restore_after_draw();

    // Comparing the whole map also catches a page that was restored in content but left behind as
    // an entry.
    EXPECT_EQ(world->pages, pages);
    EXPECT_EQ(mem().read32(kPage), 0x1000u) << "the image's bytes again";
    EXPECT_EQ(mem().read32(kSpace), 0xAAAAu) << "a page written before gets its saved bytes";
    EXPECT_EQ(world->terrain.map_header, header);
    EXPECT_EQ(unit(2).bytes, unit2.bytes);
    EXPECT_EQ(sim->seed, 0x1234u);
    EXPECT_EQ(sim->draw_count, 40u);
    // Sound 6 was requested inside the bracket and is gone; sound 5 came before it and remains.
    ASSERT_EQ(sim->sound_requests.size(), 1u);
    EXPECT_EQ(sim->sound_requests[0].id, 5u);
    EXPECT_EQ(sim->hit_counters().at("draw-side hit"), 1u);
    EXPECT_EQ(sim->reports().back(), "tick 0 unit -1: draw-side report");
    EXPECT_EQ(sim->by_name_counters().at("draw-side name"), 1u);
    EXPECT_EQ(sim->draw_save.saved, 0u);
    EXPECT_TRUE(sim->draw_save.pages.empty());
}

TEST_F(DrawSide, ByteWritesAreCheckedWhole) {
    start();
    sim->save_for_draw();
    const std::vector<std::uint8_t> bytes(32, 7);
    const std::uint32_t record = world->unit_array;
    // The 32 bytes start 16 before the unit array, so only the second half reaches a unit record.
    // The whole range is refused, including the half in front of it.
    EXPECT_THROW(sim->write_ee_bytes(record - 16, bytes.data(), bytes.size()), std::logic_error);
    EXPECT_TRUE(world->pages.empty()) << "nothing copied before the check";
    // The vector starts with the wrong size and other contents, so the read has to resize it and
    // overwrite it. The expected bytes are the little-endian words 0x1000 and 0x1001.
    std::vector<std::uint8_t> read(3, 9);
    sim->read_ee_bytes(kPage, 6, read);
    EXPECT_EQ(read, (std::vector<std::uint8_t>{0x00, 0x10, 0, 0, 0x01, 0x10}));
}

// Unit 0 stands at the camera's origin looking along +z; the view is the frustum |x|, |y| < z with
// z from 1 to 500, and units come up to 400 away.
TEST_F(DrawSide, FarUnitCandidates) {
    b.put32(de::kCameraOriginX, bits(1000.0f)).put32(de::kCameraOriginZ, bits(2000.0f));
    // The third row sends z into w and leaves the projected z at 0, so a point projects to (x, y,
    // 0, z). Dividing by w and testing against -1 to 1 then gives the frustum |x|, |y| < z.
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    for (std::uint32_t k = 0; k < 16; ++k) b.put32(0x310D70 + 4 * k, bits(matrix[k]));
    // Minimum first, then maximum, each as x, y, z and w; the w limits 1 and 500 are the depth
    // range.
    const float clip[8] = {-1, -1, 0, 1, 1, 1, 0, 500};
    for (std::uint32_t k = 0; k < 8; ++k) b.put32(de::kUnitClipMinimum + 4 * k, bits(clip[k]));
    b.unit_count(9);
    start();
    struct Place {
        float dx, dz;
        std::uint32_t body;
        std::int16_t state;
    };
    const Place places[9] = {
        {10, 100, 0, 1},   // in view
        {0, 30, 0, 1},     // in view
        {0, -30, 0, 1},    // 30 behind: close enough
        {-10, 100, 0, 1},  // as far as unit 0
        {0, -100, 0, 1},   // behind
        {0, 450, 0, 1},    // beyond 400
        {0, 50, 0x500, 1},  // has a model
        {0, 60, 0, 52},    // state 52
        {0, 70, 0, 0},     // inactive
    };
    for (int i = 0; i < 9; ++i) {
        unit(i).set<float>(de::kUnitX, 1000.0f + places[i].dx);
        unit(i).set<float>(de::kUnitY, 0.0f);
        unit(i).set<float>(de::kUnitZ, 2000.0f + places[i].dz);
        unit(i).set<std::uint32_t>(de::kUnitBody, places[i].body);
        unit(i).set<std::int16_t>(sim_ee::kUnitState, places[i].state);
    }
    // Nearest first, with ties in unit order: units 1 and 2 are both 30 away, and units 0 and 3
    // both about 100.5. Unit 2 is behind the camera yet close enough to stay, while unit 4 at 100
    // behind is dropped.
    EXPECT_EQ(sim->far_unit_candidates(1.0f, 10), (std::vector<std::int32_t>{1, 2, 0, 3}));
    // The limit cuts the list after sorting, so the farthest candidate is the one lost.
    EXPECT_EQ(sim->far_unit_candidates(1.0f, 3), (std::vector<std::int32_t>{1, 2, 0}));
    EXPECT_TRUE(sim->far_unit_candidates(1.0f, 0).empty());
    // At factor 2 the square reaches 800 and takes in unit 5.
    EXPECT_EQ(sim->far_unit_candidates(2.0f, 10), (std::vector<std::int32_t>{1, 2, 0, 3, 5}));
    // In this mission mode the list is empty, though the same units qualified just before.
    sim->mission_mode = 33;
    EXPECT_TRUE(sim->far_unit_candidates(1.0f, 10).empty());
}

// Builds slot 2 with three bones and a chain of three attached instances, then asks which memory
// ranges belong to it.
TEST_F(DrawSide, ModelSlotsAndTheirRegions) {
    const std::uint32_t slot = b.unit_model_table(0) + de::kModelInstanceBytes * 2;
    const std::uint32_t attached[3] = {kSpace, kSpace + 0x400, kSpace + 0x800};
    b.put32(slot + de::kInstanceBoneCountWord, 3).put32(slot + de::kInstanceBoneArray, kSpace + 0x1000);
    b.put32(slot + de::kInstanceDrawWordsA, kSpace + 0x2000).put32(slot + de::kInstanceAttached, attached[0]);
    b.put32(attached[0] + de::kInstanceAttached, attached[1]).put32(attached[1] + de::kInstanceAttached, attached[2]);
    // A count of 300 with a valid bone array shows that the count itself is checked, and not just
    // the pointer.
    b.put32(attached[1] + de::kInstanceBoneCountWord, 300).put32(attached[1] + de::kInstanceBoneArray, kSpace + 0x3000);
    b.put32(stage_ee::kDrawBufferWords, 32);
    // A nonzero owner is what takes slot 5 out of the free list.
    b.put32(b.unit_model_table(0) + de::kModelInstanceBytes * 5 + de::kInstanceOwner, 4);
    start();
    std::vector<std::int32_t> free;
    for (std::int32_t s = 0; s < 18; ++s)
        if (s != 5) free.push_back(s);
    EXPECT_EQ(sim->free_model_slots(), free);

    const std::vector<Simulation::SlotRegion> regions = sim->unit_slot_regions(2);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
    for (const auto& r : regions) got.emplace_back(r.address, r.size);
    // An instance takes 328 bytes and a bone 288, so three bones add 864 bytes, and their draw
    // buffers 3 * 32 = 96. The same slot number in the other three tables follows at the end. The
    // order of the regions is compared too.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
        {slot, 328}, {kSpace + 0x1000, 3 * 288}, {kSpace + 0x2000, 3 * 32}, {attached[0], 328}, {attached[1], 328}};
    for (int k = 1; k < 4; ++k) expected.emplace_back(b.unit_model_table(k) + 2 * 328, 328);
    EXPECT_EQ(got, expected) << "three levels, no fourth; a bone count of 300 adds no bones";
}

TEST_F(DrawSide, UnitModelLists) {
    const std::uint32_t weapons = kSpace + 0x40000;
    b.start_table(1, weapons);
    b.put32(de::kPartTableA, kSpace + 0x10000).put32(de::kPartTableB, kSpace + 0x20000);
    // The unit's first part is number 2, so entry 2 of the weapon table is the one whose
    // parameters are looked up, through the pointer at +4.
    b.put32(weapons + 2 * 348 + 4, kSpace + 0x30000);  // the first part's parameters
    // Table entries are 348 bytes long, and the word at +52 is what the list reports less 0x10:
    // 0x116 here comes back as 0x106.
    b.put32(b.unit_type_table() + 1 * 348 + 52, 0x116);
    b.put32(weapons + 2 * 348 + 52, 0x226);
    b.put32(kSpace + 0x10000 + 1 * 348 + 52, 0x336);
    b.put32(kSpace + 0x20000 + 0 * 348 + 52, 0x446);
    start();
    UnitRecord& u = unit(0);
    u.set<std::int16_t>(sim_ee::kUnitType, 1);
    u.set<std::uint32_t>(de::kUnitBody, 0xB0);
    for (std::size_t k = 0; k < 3; ++k) u.set<std::uint32_t>(de::kUnitInstances[k], 0xC0 + 0x10 * std::uint32_t(k));
    u.set<std::int16_t>(de::kUnitParts[0], 2);
    u.set<std::int16_t>(de::kUnitParts[1], 1);
    u.set<std::int16_t>(de::kUnitParts[2], 0);
    struct Expect {
        std::uint32_t instance, root, word;
        std::int32_t part;
        std::uint32_t entry;
    };
    // The four expected items differ in every field that identifies them, so a mix-up between
    // tables or instances cannot pass unseen.
    const Expect body{0xB0, 1, 0x106, 0, b.unit_type_table() + 348};
    const Expect p1{0xC0, 0, 0x216, 1, weapons + 2 * 348};
    const Expect p2{0xD0, 0, 0x326, 2, kSpace + 0x10000 + 348};
    const Expect p3{0xE0, 0, 0x436, 3, kSpace + 0x20000};
    struct Case {
        const char* name;
        bool third_part_mode;
        // Stored at +12 of the first part's parameters. Its low digit is the class: in third-part
        // mode class 3 drops the first part, while without that mode the same class 3 keeps it.
        std::uint32_t class_word;
        std::vector<Expect> items;
    };
    const Case cases[] = {
        {"plain", false, 3, {body, p1, p2}},
        {"third-part mode, class 2", true, 0x12, {body, p3, p1, p2}},
        {"third-part mode, class 3", true, 0x13, {body, p3, p2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bit 39 of the unit flags switches third-part mode on, which puts the third part right
        // after the body.
        u.set<std::uint64_t>(de::kUnitFlags, c.third_part_mode ? std::uint64_t{1} << 39 : 0);
        mem().write32(kSpace + 0x30000 + 12, c.class_word);
        const std::vector<Simulation::DrawItem> items = sim->unit_model_list(0);
        ASSERT_EQ(items.size(), c.items.size());
        for (std::size_t k = 0; k < items.size(); ++k) {
            EXPECT_EQ(items[k].instance, c.items[k].instance);
            EXPECT_EQ(items[k].table_kind, c.items[k].root);
            EXPECT_EQ(items[k].table_word, c.items[k].word);
            EXPECT_EQ(items[k].draw_class, c.items[k].part);
            EXPECT_EQ(items[k].type_entry, c.items[k].entry);
            EXPECT_EQ(items[k].flag, 0u);
            EXPECT_EQ(items[k].draw_key, 0u);
        }
    }
    // A part number of -1 does not shorten the list: the item stays, with both its type entry and
    // its table word 0.
    u.set<std::int16_t>(de::kUnitParts[1], -1);
    // The last case left bit 39 set, and the plain order is needed for the second part to be at
    // index 2.
    u.set<std::uint64_t>(de::kUnitFlags, 0);
    const std::vector<Simulation::DrawItem> no_second = sim->unit_model_list(0);
    ASSERT_EQ(no_second.size(), 3u);
    EXPECT_EQ(no_second[2].type_entry, 0u);
    EXPECT_EQ(no_second[2].table_word, 0u);
    EXPECT_TRUE(sim->unit_model_list(-1).empty());
    EXPECT_TRUE(sim->unit_model_list(world->unit_count).empty());
    sim->mission_mode = 32;
    EXPECT_TRUE(sim->unit_model_list(0).empty());
    sim->mission_mode = 0;
    // Raising the count above the number of records lets the index pass the count check, so the
    // access to the records themselves has to catch it.
    world->unit_count = static_cast<std::int16_t>(world->units.size() + 1);
    EXPECT_THROW(sim->unit_model_list(static_cast<std::int32_t>(world->units.size())), std::out_of_range);
}

TEST_F(DrawSide, UnitModelKeysAndReferences) {
    start();
    UnitRecord& u = unit(1);
    u.set<std::int16_t>(sim_ee::kUnitType, 3);
    u.set<std::uint16_t>(de::kUnitParts[0], 5);
    u.set<std::uint16_t>(de::kUnitParts[1], 2);
    // An absent part, written as 0xFFFF; the same field reads as -1 where it is taken as signed.
    u.set<std::uint16_t>(de::kUnitParts[2], 0xFFFF);
    u.set<std::uint16_t>(de::kUnitPart3Source, 1);
    EXPECT_EQ(sim->unit_model_key(1), 0x27586919u);
    EXPECT_EQ(sim->unit_model_key(-1), 0u);
    EXPECT_EQ(sim->unit_model_key(world->unit_count), 0u);
    // The unit's first part instance shows up at index 1, not 0, because the array has four
    // entries for three part instances.
    u.set<std::uint32_t>(de::kUnitInstances[0], 0x77);
    u.set<std::uint16_t>(de::kUnitModelMode, 3);
    EXPECT_EQ(sim->unit_model_refs(1).instances[1], 0x77u);
    EXPECT_EQ(sim->unit_model_refs(1).model_mode, 3u);
    EXPECT_EQ(sim->unit_model_refs(-1).instances, (std::array<std::uint32_t, 4>{}));
}

TEST_F(DrawSide, SmallLookups) {
    const char names[] = "ab\0cd\0efg\0";
    // The table is reached in two steps: the word at kSpace points to a block, and the first word
    // of that block, 8, is the offset of the names within it, hence 0x108.
    b.put32(kSpace, kSpace + 0x100).put32(kSpace + 0x100, 8);
    for (std::uint32_t i = 0; i < sizeof(names); ++i) b.put8(kSpace + 0x108 + i, static_cast<std::uint8_t>(names[i]));
    b.put32(kSpace + 0x200, 0);
    // The default threshold is a float that is cut to an integer, not rounded: 1234.9 gives 1234.
    b.put32(de::kPartTableA, 0xA1).put32(de::kPartTableB, 0xA2).put32(de::kDefaultThreshold, bits(1234.9f));
    start();
    EXPECT_EQ(sim->name_in_table(kSpace, 0), "ab");
    // Names are found by stepping over terminators, so index 2 passes "ab" and "cd".
    EXPECT_EQ(sim->name_in_table(kSpace, 2), "efg");
    // A table address of 0 and a table whose pointer is 0 both give an empty name.
    EXPECT_EQ(sim->name_in_table(0, 0), "");
    EXPECT_EQ(sim->name_in_table(kSpace + 0x200, 0), "");

    EXPECT_EQ(sim->ee_table_address(0), b.unit_type_table());
    EXPECT_EQ(sim->ee_table_address(1), b.get32(sim_ee::kStartTables[1]));
    EXPECT_EQ(sim->ee_table_address(2), 0xA1u);
    EXPECT_EQ(sim->ee_table_address(7), 0xA2u);

    // The threshold: the override, the epilogue's 0, the focused unit's first bone, the default.
    EXPECT_EQ(sim->draw_item_threshold(), 1234);
    // The top bit of the 16-bit field is not part of the unit number and is masked off.
    const std::int32_t focused = world->focused_unit & 0x7FFF;
    // Sets up the chain the lookup follows: the unit's body instance, its bone array, and the
    // depth word of the first bone.
    unit(focused).set<std::uint32_t>(de::kUnitBody, kSpace + 0x300);
    mem().write32(kSpace + 0x300 + de::kInstanceBoneArray, kSpace + 0x400);
    mem().write32(kSpace + 0x400 + de::kBoneDepth, 777);
    EXPECT_EQ(sim->draw_item_threshold(), 1234) << "camera mode 0 follows no unit";
    for (std::int16_t mode = 1; mode <= 11; ++mode) {
        mem().write16(de::kCameraMode, static_cast<std::uint16_t>(mode));
        // The camera modes that take the depth from the focused unit; modes 1, 6, 8 and 11 fall
        // back to the default.
        const bool follows = mode == 2 || mode == 3 || mode == 4 || mode == 5 || mode == 7 || mode == 9 || mode == 10;
        EXPECT_EQ(sim->draw_item_threshold(), follows ? 777 : 1234) << mode;
    }
    // The loop ended on mode 11, which uses the default. Going back to a following mode makes the
    // next steps prove that they outrank the unit's depth of 777.
    mem().write16(de::kCameraMode, 9);
    EXPECT_EQ(sim->draw_item_threshold(), 777);
    sim->epilogue_switch = 1;
    EXPECT_EQ(sim->draw_item_threshold(), 0);
    // The epilogue switch is still on, so 55 shows that the override comes before it.
    sim->threshold_override_flag = 1;
    sim->threshold_override = 55;
    EXPECT_EQ(sim->draw_item_threshold(), 55);
}

}  // namespace
}  // namespace mr
