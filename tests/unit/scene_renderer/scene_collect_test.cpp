// Collecting a Frame with stand-ins for the Simulation's draw queries.
#include "tests/unit/scene_renderer/scene_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace mr {
namespace {

using test::DrawStandIns;
using test::kSceneSpace;
using test::SceneArchive;
using test::SceneMission;

struct Collect : ::testing::Test {
    SceneArchive archive;
    SceneMission m;
    DrawStandIns q;
    SceneRenderer scene{archive.archive};

    // Binding needs the RAM that m.start() sets up, so it comes last. With bind false the renderer
    // stays without a world, as one test below needs.
    void start(bool bind = true) {
        m.start();
        q.install(*m.sim);
        if (bind) scene.set_world(&*m.ram, &m.gs);
    }
    std::unique_ptr<SceneRenderer::Frame> collect() { return scene.collect(*m.sim, *m.world, {}); }
};

// Every item gets draw class 11, a value that is easy to recognise when a test checks that it
// reaches the draw.
Simulation::DrawItem item(std::uint32_t instance, std::uint32_t kind = 0, std::uint8_t flag = 0,
                          std::uint64_t key = 0) {
    Simulation::DrawItem i;
    i.instance = instance;
    i.table_kind = kind;
    i.flag = flag;
    i.draw_key = key;
    i.draw_class = 11;
    return i;
}

BoneDrawRecord record(std::int32_t bone, std::uint32_t address, std::uint32_t flags = 0,
                      std::int32_t value = 0) {
    BoneDrawRecord r;
    r.bone = bone;
    r.address = address;
    r.draw_flags = flags;
    r.draw_value = value;
    return r;
}

TEST_F(Collect, HandsOverSixteenProgramsReadFromTheTable) {
    // Program 0: NUM 0 is 256 pairs (512 words); program 1 loads at a non-zero address: empty.
    std::vector<std::uint32_t> words(512, 0);
    // Markers in the first and last word show that the whole program is copied. Words are
    // little-endian, so the first gives bytes 44 33 22 11, and the last byte, 2047, is the AA of
    // word 511.
    words[0] = 0x11223344;
    words[511] = 0xAABBCCDD;
    test::put_program(m.image, 0, 0x610000, test::mpg_code(0), words);
    test::put_program(m.image, 1, 0x620000, test::mpg_code(2, 8), {1, 2, 3, 4});
    test::put_program(m.image, 2, 0x630000, test::mpg_code(2), {0, 0, 0, 0});
    start();
    const auto frame = collect();
    ASSERT_NE(frame->vu.program_code, nullptr);
    const Vif1Vu1::ProgramCode& code = *frame->vu.program_code;
    ASSERT_EQ(code.size(), 16u);
    // 256 pairs of 8 bytes. A NUM of 0 taken literally would leave the program empty.
    ASSERT_EQ(code[0].size(), 2048u);
    EXPECT_EQ(std::vector<std::uint8_t>(code[0].begin(), code[0].begin() + 4),
              (std::vector<std::uint8_t>{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(code[0][2047], 0xAA);
    EXPECT_TRUE(code[1].empty());
    EXPECT_EQ(code[2].size(), 16u);
    for (std::size_t i = 3; i < 16; ++i) EXPECT_TRUE(code[i].empty()) << i;
    ASSERT_EQ(frame->vu.program_addresses.size(), 16u);
    EXPECT_EQ(frame->vu.program_addresses[0], 0x610000u);
    // Addresses are handed over for all 16 slots, even for those whose code is empty.
    EXPECT_EQ(frame->vu.program_addresses[5], test::kProgramSpace + 0x500);
}

TEST_F(Collect, CopiesTheSwitchesIntoTheFramesContext) {
    start();
    // This first frame shows the default. The switches are read again at every collect(), so the
    // changes below take effect with the next frame.
    EXPECT_TRUE(collect()->vu.native_program7);
    scene.native_program7 = false;
    scene.decoded_programs = false;
    scene.translation = false;
    scene.check_mode = true;
    const auto frame = collect();
    EXPECT_FALSE(frame->vu.native_program7);
    EXPECT_FALSE(frame->vu.decoded);
    EXPECT_FALSE(frame->vu.translation);
    EXPECT_TRUE(frame->vu.check_mode);
}

TEST_F(Collect, FogColourFromTheViewRecordOrItsOwnAddress) {
    m.image.put32(0x310CA8, 0xFF102030).put32(0x500F00, 0x00445566);
    start();
    // The lowest byte is red: 0xFF102030 gives 30, 20, 10, and the top byte is dropped.
    EXPECT_EQ(collect()->gs_context.fog_color, (std::array<std::uint8_t, 3>{0x30, 0x20, 0x10}));
    // Once this address is set, the word there replaces the one at 0x310CA8, which still holds the
    // old colour.
    m.sim->fog_colour_address = 0x500F00;
    EXPECT_EQ(collect()->gs_context.fog_color, (std::array<std::uint8_t, 3>{0x66, 0x55, 0x44}));
}

TEST_F(Collect, ListDrawsWithPatchesChainsAndEmptyItems) {
    const std::uint32_t inst = kSceneSpace, bones = kSceneSpace + 0x1000, area = kSceneSpace + 0x4000;
    // Bones 0 and 2 have packets and bone 1 has none. The records below come in the order 2, 1, 0,
    // and the chains follow the records and not the bones: 0x700100 first, then 0x700000.
    test::put_instance(m.image, inst, bones, {0x700000, 0, 0x700100});
    test::put_draw_area(m.image, area, 1000);
    test::put_draw_area(m.image, area + 0x200, 2000);
    // An instance whose only bone has no packet, and one without bones.
    test::put_instance(m.image, inst + 0x100, bones + 0x2000, {0});
    start();
    BoneDrawRecord a = record(2, area);
    // A patch writes three values 16 bytes apart, the first 4 bytes past its offset. Offset -4
    // therefore starts at byte 0, the lowest place it can go.
    a.patch = 1;
    a.patch_offset = -4;
    a.patch_values = {7, 8, 9};
    BoneDrawRecord b = record(0, area + 0x200);
    // 244 + 4 is byte 248, word 62. The next two values would go to words 66 and 70, past the 64
    // words of data, so 6 and 4 are left out and extra is not patched either.
    b.patch = 1;
    b.patch_offset = 244;
    b.patch_values = {5, 6, 4};
    q.bones[inst] = {a, record(1, area), b};
    q.bones[inst + 0x100] = {record(0, area)};
    // Three lists are joined in a fixed order: map items, view record draws, effect projectiles.
    // With one map item skipped, that makes draws 0 and 1, then 2, then 3.
    q.map_items = {item(inst, 3, 1, 77), item(inst + 0x100), item(inst + 0x200)};
    m.sim->view_record_draws = {item(inst + 0x100, 0, 0, 5)};
    m.sim->effect_projectiles = {item(inst, 1)};

    const auto frame = collect();
    ASSERT_EQ(frame->list_draw_count, 4u);  // the item without bones is skipped
    const ModelDraw& d = frame->draws[0];
    EXPECT_EQ(d.instance, inst);
    EXPECT_EQ(d.key, 77u);
    EXPECT_EQ(d.flag, 1);
    EXPECT_EQ(d.draw_class, 11);
    // List draws use the game's own packet chains; a model is attached only to parts drawn from a
    // model file.
    EXPECT_EQ(d.model, nullptr);
    ASSERT_EQ(d.bones.size(), 2u);  // bone 1 has no packet
    EXPECT_EQ(d.chains, (std::vector<std::uint32_t>{0x700100, 0x700000}));
    // Offset -4 writes words 0, 4 and 8; 244 only word 62.
    EXPECT_EQ(d.bones[0].data[0], 7u);
    EXPECT_EQ(d.bones[0].data[4], 8u);
    EXPECT_EQ(d.bones[0].data[8], 9u);
    EXPECT_EQ(d.bones[0].data[1], 1001u);
    // extra goes on where data ends: entry 3 is word 64 + 3 = 67 of the area, hence 1067.
    EXPECT_EQ(d.bones[0].extra[3], 1067u);
    EXPECT_EQ(d.bones[1].data[62], 5u);
    EXPECT_EQ(d.bones[1].data[0], 2000u);
    EXPECT_EQ(d.bones[1].data[63], 2063u);
    EXPECT_TRUE(frame->draws[1].bones.empty());  // no packet addresses: an empty draw still
    EXPECT_EQ(frame->draws[2].key, 5u);
    EXPECT_EQ(frame->draws[3].instance, inst);
    // The query gets the item's table_kind along with the instance, so the same instance in two
    // lists is asked once with 3 and once with 1.
    EXPECT_EQ(q.count("draw_bones " + std::to_string(inst) + " 3"), 1u);
    EXPECT_EQ(q.count("draw_bones " + std::to_string(inst) + " 1"), 1u);
}

// The game's list is not even asked for, so an unbound renderer does no work on it, instead of
// discarding the result.
TEST_F(Collect, UnboundRendererLeavesOutTheDrawLists) {
    start(false);
    q.map_items = {item(kSceneSpace)};
    const auto frame = collect();
    EXPECT_EQ(q.count("map_model_list"), 0u);
    EXPECT_EQ(frame->list_draw_count, 0u);
}

TEST_F(Collect, DrawRecordsNamingNoBoneOfTheInstanceAreLeftOut) {
    const std::uint32_t inst = kSceneSpace, area = kSceneSpace + 0x4000;
    // Two bones; the slot after them holds a packet address too (the next record's data), so only
    // the count keeps bone 2 out.
    test::put_instance(m.image, inst, kSceneSpace + 0x1000, {0x700000, 0x700000, 0x700000});
    // Overwrites the bone count that put_instance stored, so the instance claims 2 bones while 3
    // packet addresses stay in memory.
    m.image.put32(inst + 24, 2);
    test::put_draw_area(m.image, area, 0);
    start();
    // Three bad indexes, one for each way out of range: below zero, one past the last bone, and
    // far beyond. Only the record for bone 1 may stay.
    q.bones[inst] = {record(-1, area), record(2, area), record(0x7FFFFFFF, area), record(1, area, 0x3, 9)};
    q.map_items = {item(inst)};
    const auto frame = collect();
    const ModelDraw& d = frame->draws.at(0);
    ASSERT_EQ(d.records.size(), 1u);
    EXPECT_EQ(d.records[0].bone, 1);
    // These arrays have one entry per bone, not per record. Bone 0 has no record left and keeps
    // the defaults 6 and 0. Bone 1 has flags 0x3: bit 0 says it has its own environment, and the
    // bits above give 1.
    EXPECT_EQ(d.environment, (std::vector<std::uint8_t>{6, 1}));
    EXPECT_EQ(d.values, (std::vector<std::int32_t>{0, 9}));
}

TEST_F(Collect, EnvironmentPerBone) {
    const std::uint32_t inst = kSceneSpace, area = kSceneSpace + 0x4000;
    test::put_instance(m.image, inst, kSceneSpace + 0x1000, std::vector<std::uint32_t>(6, 0x700000));
    test::put_draw_area(m.image, area, 0);
    start();
    // The limit compares with each record's value: 49 is below it, 50 is not. The records with bit
    // 7 set have the value 10, so they would get 4 if that bit did not switch the comparison off.
    q.threshold = 50;
    q.bones[inst] = {
        record(0, area, 0, 49),                    // below the threshold: 4
        record(1, area, 0, 50),                    // not below: 6
        record(2, area, 0x80 | 0x1 | 3 << 1, 10),  // bit 7: its own environment 3
        record(3, area, 0x80, 10),                 // bit 7 without its own: 6
        record(4, area, 0x1 | 7 << 1, 60),         // 7 counts and becomes 6
        record(5, area, 0x1 | 2 << 1, 60),         // its own: 2
    };
    // The same instance twice, first with the flag set and then without, so any difference between
    // the two draws comes from the flag alone.
    q.map_items = {item(inst, 0, 1), item(inst, 0, 0)};
    const auto frame = collect();
    EXPECT_EQ(frame->draws[0].environment, (std::vector<std::uint8_t>{4, 6, 3, 6, 6, 2}));
    EXPECT_EQ(frame->draws[0].values, (std::vector<std::int32_t>{49, 50, 10, 10, 60, 60}));
    // Without the flag the threshold does not apply.
    EXPECT_EQ(frame->draws[1].environment, (std::vector<std::uint8_t>{6, 6, 3, 6, 6, 2}));
    // One bone asks for environment 7, and it is drawn by both items, so it counts twice.
    EXPECT_EQ(frame->stats.bones_environment_over_6, 2u);
}

// Unlike the near lists, which keep a draw without bones, the far batches drop it: three items in
// two batches give two draws.
TEST_F(Collect, FarMapObjectsKeepOnlyDrawsWithBones) {
    const std::uint32_t inst = kSceneSpace, area = kSceneSpace + 0x4000;
    test::put_instance(m.image, inst, kSceneSpace + 0x1000, {0x700000});
    test::put_instance(m.image, inst + 0x100, kSceneSpace + 0x2000, {0x700000});
    test::put_draw_area(m.image, area, 0);
    start();
    q.bones[inst] = {record(0, area)};
    q.far_map_batches = {{item(inst, 0, 0, 9), item(inst + 0x100)}, {item(inst)}};
    // Seven different numbers, so each statistic shows which counter it was taken from.
    // far_map_batches is the query's own fourth counter, 14, and not the two batches handed over
    // here.
    q.far_map_stats.counters = {11, 12, 13, 14, 15, 16, 17};
    scene.draw_distance = 4;
    const auto frame = collect();
    EXPECT_EQ(q.count("far_map_draws 4 1900 0"), 1u);
    ASSERT_EQ(frame->list_draw_count, 2u);
    EXPECT_EQ(frame->draws[0].far, 1);
    EXPECT_EQ(frame->draws[0].far_draw, 1);
    EXPECT_EQ(frame->draws[0].key, 9u);
    EXPECT_EQ(frame->stats.far_map_draws_kept, 2u);
    EXPECT_EQ(frame->stats.far_map_tiles_examined, 11u);
    EXPECT_EQ(frame->stats.far_map_tiles_culled, 12u);
    EXPECT_EQ(frame->stats.far_map_batches, 14u);
    // Back at 0, so every save made around the far queries has been undone.
    EXPECT_EQ(q.saved, 0);
    // The widened view alone asks too, with the smallest radius.
    scene.draw_distance = 1;
    scene.extra_width = 107;
    collect();
    EXPECT_EQ(q.count("far_map_draws 1 1000 107"), 1u);
    // The widening is lent to the simulation for the query only. Left in place, it would affect
    // the view after the frame.
    EXPECT_EQ(m.sim->extra_view_width, 0);
}

TEST_F(Collect, AFailingDrawQueryClosesTheBracketAndResetsTheWidening) {
    start();
    scene.draw_distance = 2;
    scene.extra_width = 1;
    m.sim->draw_queries.far_map_draws = [](Simulation& sim, std::int32_t, float,
                                           const Simulation::DrawItemBatch&,
                                           std::int32_t) -> Simulation::FarMapStats {
        // Checked inside the query, as this is the only moment the widening is visible.
        EXPECT_EQ(sim.extra_view_width, 1);
        throw std::out_of_range("EE read out of range");
    };
    // The exception has to reach the caller unchanged, but only after the cleanup has run, or the
    // simulation would stay in its temporary state for the next frame.
    EXPECT_THROW(collect(), std::out_of_range);
    EXPECT_EQ(q.saved, 0);
    EXPECT_EQ(m.sim->extra_view_width, 0);
    // The distance factor is not undone like the widening: it keeps the renderer's setting of 2.
    EXPECT_EQ(m.sim->draw_distance_factor, 2.0f);
}

TEST_F(Collect, EnvironmentRecordsFromTheGamesPackets) {
    test::EnvironmentPacket p;
    // The first six writes fill the six fields of a Record in this order. The seventh, 0x7777,
    // shows up in none of them, so writes to other registers are passed over.
    p.writes = {{0x48, 0x1111}, {0x43, 0x2222}, {0x15, 0x3333}, {0x4F, 0x4444},
                {0x4B, 0x5555}, {0x09, 0x6666}, {0x01, 0x7777}};
    std::uint32_t packet = kSceneSpace + 0x8000;
    // TEST goes up by one per packet and so tells which packet filled which record: 0x1111 is
    // record 6, 0x1112 is 3, 0x1114 is 0, 0x1115 is both 5 and 1, and 0x1116 is 4.
    for (const std::uint32_t entry : test::kEnvironmentEntries) {
        test::put_environment(m.image, entry, packet, p);
        packet += 0x200;
        p.writes = {{0x48, p.writes[0].data + 1}};  // later packets change TEST only
    }
    start();
    const auto frame = collect();
    const GsContext& g = frame->gs_context;
    EXPECT_EQ(g.records_loaded, 1);
    EXPECT_EQ(g.records[6], (GsContext::Record{0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666}));
    // Read one after another into one record: ALPHA and the rest carry over.
    EXPECT_EQ(g.records[3], (GsContext::Record{0x1112, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666}));
    EXPECT_EQ(g.records[0].test, 0x1114u);
    EXPECT_EQ(g.records[5].test, 0x1115u);
    EXPECT_EQ(g.records[1], g.records[5]);
    EXPECT_EQ(g.records[4].test, 0x1116u);
}

TEST_F(Collect, AnEnvironmentPacketOfTheWrongShapeClearsRecordsLoaded) {
    struct Case {
        const char* what;
        std::function<void(test::EnvironmentPacket&)> change;
        std::uint32_t packet;
    };
    // Each case damages one thing in an otherwise good packet, so no other check can be what
    // refuses it.
    const Case cases[] = {
        {"not an UNPACK V4-32", [](test::EnvironmentPacket& p) { p.unpack_code = 0x6D000000; },
         kSceneSpace + 0x8000},
        {"NLOOP 0", [](test::EnvironmentPacket& p) { p.nloop = 0; }, kSceneSpace + 0x8000},
        {"NLOOP 17", [](test::EnvironmentPacket& p) { p.nloop = 17; }, kSceneSpace + 0x8000},
        {"NREG 2", [](test::EnvironmentPacket& p) { p.nreg = 2; }, kSceneSpace + 0x8000},
        {"not A+D", [](test::EnvironmentPacket& p) { p.reg0 = 0x1; }, kSceneSpace + 0x8000},
        {"packet below EE RAM", [](test::EnvironmentPacket&) {}, 0xFFFF0},
    };
    for (const Case& c : cases) {
        // A fresh mission per case keeps one case's packets out of the next. The renderer is
        // shared, so a frame's records_loaded must not depend on the frames before it.
        SceneMission mission;
        test::EnvironmentPacket good;
        good.writes = {{0x48, 0x99}};
        for (std::size_t i = 0; i < 6; ++i)
            test::put_environment(mission.image, test::kEnvironmentEntries[i],
                                  kSceneSpace + 0x9000 + 0x200 * std::uint32_t(i), good);
        test::EnvironmentPacket bad = good;
        // The bad packet has its own value, 0x55. Finding 0x99 in the record it should fill shows
        // that nothing of it was used.
        bad.writes = {{0x48, 0x55}};
        c.change(bad);
        test::put_environment(mission.image, test::kEnvironmentEntries[3], c.packet, bad);
        mission.start();
        DrawStandIns stand_ins;
        stand_ins.install(*mission.sim);
        const auto frame = scene.collect(*mission.sim, *mission.world, {});
        EXPECT_EQ(frame->gs_context.records_loaded, 0) << c.what;
        EXPECT_EQ(frame->gs_context.records[0].test, 0x99u) << c.what;  // left as the earlier read made it
    }
}

// A unit needs a model slot, and there are fewer free slots than candidates, so slots are reused
// in later passes. With 18 slots, 40 units take 18, 18 and 4.
TEST_F(Collect, FarUnitsFillFreeSlotsPassByPass) {
    start();
    scene.draw_distance = 2;
    for (std::int32_t u = 0; u < 40; ++u) q.far_candidates.push_back(100 + u);
    for (std::int32_t s = 0; s < 18; ++s) q.free_slots.push_back(s);
    const auto frame = collect();
    EXPECT_EQ(q.count("far_unit_candidates 2 48"), 1u);
    std::array<int, 3> per_pass{};
    for (const auto& [unit, e] : scene.far_units()) {
        ASSERT_LT(e.pass, 3);
        ++per_pass[std::size_t(e.pass)];
        EXPECT_TRUE(e.valid);
        EXPECT_EQ(e.last_update_tick, 0);
    }
    EXPECT_EQ(per_pass, (std::array<int, 3>{18, 18, 4}));
    EXPECT_EQ(scene.far_units().at(100).slot, 0);
    // Unit 118 is candidate 18, the first of the second pass, so it starts over at slot 0. Unit
    // 139 is candidate 39; two full passes take 36, which leaves slot 3.
    EXPECT_EQ(scene.far_units().at(118).slot, 0);
    EXPECT_EQ(scene.far_units().at(118).pass, 1);
    EXPECT_EQ(scene.far_units().at(139).slot, 3);
    EXPECT_EQ(frame->stats.far_unit_passes, 3u);
    EXPECT_EQ(frame->stats.far_unit_models_created, 40u);
    EXPECT_EQ(frame->stats.far_unit_candidates, 40u);
    EXPECT_EQ(q.saved, 0);
}

TEST_F(Collect, FarUnitsAreRestoredFromTheirSnapshotUntilTheirAppearanceChanges) {
    m.image.put32(kSceneSpace + 0x6000, 0xABCD);
    start();
    scene.draw_distance = 2;
    q.far_candidates = {4, 5};
    q.free_slots = {2, 7};
    // Only slot 2 has a region to save, 8 bytes of memory. Its word 0xABCD comes back low byte
    // first in the snapshot below.
    q.slot_regions[2] = {{kSceneSpace + 0x6000, 8}};
    // These keys stand for the units' appearance; changing one is what makes a cached unit stale.
    q.keys = {{4, 40}, {5, 50}};
    collect();
    EXPECT_EQ(q.count("create_unit_models 4 2"), 1u);
    EXPECT_EQ(q.count("create_unit_models 5 7"), 1u);
    EXPECT_EQ(scene.far_units().at(4).saved,
              (std::vector<std::vector<std::uint8_t>>{{0xCD, 0xAB, 0, 0, 0, 0, 0, 0}}));

    // Clears the log so that the counts below belong to the second frame alone.
    q.calls.clear();
    q.keys[5] = 51;
    const auto frame = collect();
    EXPECT_EQ(q.count("create_unit_models 4 2"), 0u);
    // Unit 4 is unchanged, so its 8 saved bytes are written back and its references set again,
    // without the cost of creating its models. Unit 5 has a new key and is created afresh.
    EXPECT_EQ(q.count("write_ee_bytes " + std::to_string(kSceneSpace + 0x6000) + " 8"), 1u);
    EXPECT_EQ(q.count("set_unit_model_refs 4"), 1u);
    EXPECT_EQ(q.count("create_unit_models 5 7"), 1u);
    // The count is per frame: one new creation, not three in total.
    EXPECT_EQ(frame->stats.far_unit_models_created, 1u);
    // Same tick: the slot update ran already for the restored unit, not for the recreated one.
    EXPECT_EQ(q.count("update_model_slot 2"), 0u);
    EXPECT_EQ(q.count("update_model_slot 7"), 1u);

    // A unit that is no longer a candidate leaves the cache; below draw distance 2 it empties.
    q.far_candidates = {5};
    collect();
    // Dropping the entry also drops its snapshot, so if unit 4 returns, its models have to be
    // created again.
    EXPECT_EQ(scene.far_units().count(4), 0u);
    scene.draw_distance = 1;
    collect();
    EXPECT_TRUE(scene.far_units().empty());
}

}  // namespace
}  // namespace mr
