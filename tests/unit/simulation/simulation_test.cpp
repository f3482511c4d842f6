// The Simulation: its start checks, guard ranges, memory reads for the renderers, hit counters and
// not-ported reports.
#include "game/machine/simulation.hpp"

#include "game/machine/world_import.hpp"
#include "tests/support/error_text.hpp"
#include "tests/support/mission_image_builder.hpp"
#include "tests/unit/simulation/routine_recorder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace mr {
namespace {

using test::MissionImageBuilder;

// A booted mission: the image, its EeRam and the imported World.
struct Mission {
    // The members are initialised in the order they are declared, not in the order of this list.
    // EeRam must stay above World, because import_world reads the finished memory; swapping the
    // two fields would import from an object not yet constructed.
    explicit Mission(const MissionImageBuilder& b) : ram(b.ram()), world(import_world(ram)) {}
    EeRam ram;
    World world;
};

// Gives the message of the std::runtime_error that f throws, or "<no error>" when f returns
// normally, so one string comparison covers both refusal and acceptance.
std::string runtime_text(const std::function<void()>& f) { return test::error_text<std::runtime_error>(f); }

TEST(SimulationStart, ABuiltMissionStartsWithItsImageValues) {
    MissionImageBuilder b;
    b.put8(0x3A9412, 5).put16(0x3A8920, 0x1234).put16(0x3A8922, 0x5678);
    // Three 16-bit values two bytes apart. Index 2 of terrain_squad_state therefore comes from
    // 0x3A9610 and must read 13.
    b.put16(0x3A960C, 11).put16(0x3A960E, 12).put16(0x3A9610, 13);
    // Fills 0x313A90 to 0x313ACF with 1 to 64. No byte is zero and no two are equal, so an entry
    // that is skipped or shifted shows in the checks of the first and last one.
    for (std::uint32_t i = 0; i < 64; ++i) b.put8(0x313A90 + i, static_cast<std::uint8_t>(i + 1));
    Mission m(b);
    const Simulation sim(m.world, m.ram);

    EXPECT_EQ(sim.seed, 0x01234567u);
    EXPECT_EQ(sim.start_tables[0], b.unit_type_table());
    EXPECT_EQ(sim.start_tables[1], b.get32(0x3A89D4));
    EXPECT_EQ(sim.start_tables[3], b.get32(0x3A93AC));
    EXPECT_EQ(sim.mission_mode, 5);
    EXPECT_EQ(sim.unit_lock_state[0], 0x1234);
    EXPECT_EQ(sim.unit_lock_state[1], 0x5678);
    EXPECT_EQ(sim.terrain_squad_state[2], 13);
    EXPECT_EQ(sim.terrain_result[0], 1);
    EXPECT_EQ(sim.terrain_result[63], 64);
    EXPECT_EQ(sim.tick_counter(), 0u);
    EXPECT_EQ(sim.pads[0], make_neutral_pad_report());
    EXPECT_EQ(sim.pad_connected[0], 1);
    EXPECT_EQ(sim.pad_connected[1], 0);
    EXPECT_EQ(sim.stream_slots[3].entry, -1);
    EXPECT_EQ(sim.stream_slots[3].state, 0x100);
    EXPECT_EQ(sim.view_records[1], 0x310CB0u);
}

TEST(SimulationStart, RefusalsOfTheStrictAndTheLenientForm) {
    struct Case {
        const char* name;
        // Runs on the builder before the import, so both the World and the Simulation see the
        // change.
        std::function<void(MissionImageBuilder&)> image;
        // Runs on the World after the import, so the import itself still works from an intact
        // image.
        std::function<void(World&)> world;
        const char* strict;
        const char* lenient;  // nullptr: accepted
    };
    const char* const kMapOrPlane = "simulation: terrain map or plane table outside EE RAM";
    const char* const kStatic = "simulation: static table pointer outside EE RAM";
    // The lenient form drops the plane table and static table checks but keeps those for the map
    // header and the type parameters. The limits are tried from both sides: 0xFFFFF is one byte
    // below EE RAM and 0x2000000 the first address above it. The row with unit type table 0 also
    // sets the unit count to 0, which leaves the lenient form no unit whose type it must look up.
    // Type -1 is refused even with 99 types, so comparing the type with the count alone is not
    // enough.
    const Case cases[] = {
        {"map header at 0", nullptr, [](World& w) { w.terrain.map_header_address = 0; }, kMapOrPlane,
         kMapOrPlane},
        {"map header above EE RAM", nullptr, [](World& w) { w.terrain.map_header_address = 0x2000000; },
         kMapOrPlane, kMapOrPlane},
        {"plane table 0", [](MissionImageBuilder& b) { b.plane_table(0); }, nullptr, kMapOrPlane, nullptr},
        {"plane table below EE RAM", [](MissionImageBuilder& b) { b.plane_table(0xFFFFF); }, nullptr,
         kMapOrPlane, nullptr},
        {"unit type table 0, no units", [](MissionImageBuilder& b) { b.start_table(0, 0); },
         [](World& w) { w.unit_count = 0; }, kStatic, nullptr},
        {"start table 1 is 0", [](MissionImageBuilder& b) { b.start_table(1, 0); }, nullptr, kStatic,
         nullptr},
        {"start table 2 is 0", [](MissionImageBuilder& b) { b.start_table(2, 0); }, nullptr, kStatic,
         nullptr},
        {"start table 3 above EE RAM", [](MissionImageBuilder& b) { b.start_table(3, 0x2000000); }, nullptr,
         kStatic, nullptr},
        {"active unit of type 2 without parameters",
         [](MissionImageBuilder& b) { b.unit(0, 2, 1).unit_type_parameters(2, 0); }, nullptr,
         "simulation: active unit has no type parameters (unit 0, type 2, types 4)",
         "simulation: active unit has no type parameters (unit 0, type 2, types 4)"},
        {"the first failing unit is named",
         [](MissionImageBuilder& b) { b.unit(1, 3, 1).unit(4, 3, 7).unit_type_parameters(3, 0x1FFFFFF + 1); },
         nullptr, "simulation: active unit has no type parameters (unit 1, type 3, types 4)",
         "simulation: active unit has no type parameters (unit 1, type 3, types 4)"},
        {"negative type", [](MissionImageBuilder& b) { b.unit(5, -1, 1).unit_type_count(99); }, nullptr,
         "simulation: active unit has no type parameters (unit 5, type -1, types 99)",
         "simulation: active unit has no type parameters (unit 5, type -1, types 99)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MissionImageBuilder b;
        // A row's nullptr becomes an empty std::function. Calling one throws
        // std::bad_function_call, hence the test before the call, here and for the World.
        if (c.image) c.image(b);
        Mission m(b);
        if (c.world) c.world(m.world);
        EXPECT_EQ(runtime_text([&] { Simulation sim(m.world, m.ram); }), c.strict);
        const std::string lenient =
            runtime_text([&] { (void)Simulation::Simulation_lenient(m.world, m.ram); });
        EXPECT_EQ(lenient, c.lenient != nullptr ? c.lenient : "<no error>");
    }
}

TEST(SimulationStart, OnlyActiveUnitsBelowTheCountNeedTypeParameters) {
    MissionImageBuilder b;
    // Type 2 loses its parameters, so any unit of that type that gets checked makes the
    // constructor throw.
    b.unit_type_parameters(2, 0);
    // An active value of 0 or below counts as inactive: -3 is skipped like 0, and so is the
    // impossible type -5.
    b.unit(0, 2, 0).unit(1, 2, -3).unit(2, -5, 0);  // inactive
    b.unit(6, 2, 1);                                // active, but not below the unit count of 6
    // Units 3 to 5 are active and of a type that has parameters, so the check also has units that
    // it must look up and accept.
    b.unit(3, 1, 1).unit(4, 1, 1).unit(5, 1, 1);
    Mission m(b);
    EXPECT_NO_THROW(Simulation(m.world, m.ram));
}

// The front end's map preview: a terrain-only World over an image without the mission's tables.
TEST(SimulationStart, ALenientMissionWithoutUnitsNeedsNoStaticTables) {
    MissionImageBuilder b;
    b.plane_table(0);
    for (int i = 0; i < 4; ++i) b.start_table(i, 0);
    const EeRam ram = b.ram();
    World world = import_world_terrain(ram);
    ASSERT_EQ(world.unit_count, 0);
    const std::unique_ptr<Simulation> sim = Simulation::Simulation_lenient(world, ram);
    // An ASSERT, because the next line dereferences the layer.
    ASSERT_NE(world.terrain.find_layer(1), nullptr);
    EXPECT_EQ(sim->read32(world.terrain.find_layer(1)->address + 12), 100u);  // the layer's size word
    // The plane table and all four static tables are bad here. The message names the plane table,
    // which fixes the order of the two checks.
    EXPECT_EQ(runtime_text([&] { Simulation strict(world, ram); }),
              "simulation: terrain map or plane table outside EE RAM");
    // Only the image changes and the World is the same object, so the plane table address that the
    // check uses comes from the image passed in. With it valid, the static tables are the next
    // refusal.
    b.plane_table(0x200000);
    const EeRam with_planes = b.ram();
    EXPECT_EQ(runtime_text([&] { Simulation strict(world, with_planes); }),
              "simulation: static table pointer outside EE RAM");
}

TEST(SimulationStart, ATypeEntryReadPastTheImageIsAnAddressingError) {
    MissionImageBuilder b;
    // The table pointer itself lies inside EE RAM and passes the start check. The four-byte word
    // at 0x1FFFFFE would end at 0x2000001, two bytes past the memory, so the read fails instead.
    b.start_table(0, 0x1FFFFFA).unit(0, 0, 1);  // type 0's parameter word at 0x1FFFFFE
    Mission m(b);
    // std::out_of_range derives from std::logic_error, not from std::runtime_error, so
    // runtime_text does not fit here.
    EXPECT_EQ(test::error_text<std::out_of_range>([&] { Simulation sim(m.world, m.ram); }),
              "EE read out of range");
}

TEST(SimulationGuards, EveryRecordByteIsGuardedAndRangesAreMerged) {
    MissionImageBuilder b;
    Mission m(b);
    const Simulation sim(m.world, m.ram);
    const std::vector<GuardRange>& g = sim.guards();
    ASSERT_FALSE(g.empty());
    for (std::size_t i = 0; i < g.size(); ++i) {
        EXPECT_LT(g[i].start, g[i].end) << i;
        if (i > 0) {
            // Strictly greater: two ranges that touch would have start equal to the previous end,
            // and those must have been merged into one.
            EXPECT_GT(g[i].start, g[i - 1].end) << "sorted, apart: " << i;
        }
    }
    // Ranges are half open: start is guarded, end is the first address that is not.
    auto guarded = [&](std::uint32_t a) {
        return std::any_of(g.begin(), g.end(),
                           [&](const GuardRange& r) { return a >= r.start && a < r.end; });
    };
    for (const TypedRecord& r : m.world.record_table()) {
        SCOPED_TRACE(r.name);
        // An empty record has no last byte; size minus one would name the byte before its address.
        if (r.bytes.empty()) continue;
        EXPECT_TRUE(guarded(ee_offset(r.address)));
        EXPECT_TRUE(guarded(ee_offset(r.address) + static_cast<std::uint32_t>(r.bytes.size()) - 1));
    }
    EXPECT_TRUE(guarded(0x313A90));
    EXPECT_TRUE(guarded(0x313ACF));
    EXPECT_FALSE(guarded(0x313AD0));
    // The unit count and the focused unit are two bytes apart; the focused unit and the unit array touch.
    EXPECT_TRUE(std::any_of(g.begin(), g.end(),
                            [](const GuardRange& r) { return r.start == 0x3A89B2 && r.end == 0x3A89B4; }));
    // The gap of two bytes at 0x3A89B4 belongs to no record and must stay open, so merging may
    // join touching ranges but not bridge a hole.
    EXPECT_FALSE(guarded(0x3A89B4));
    EXPECT_TRUE(std::any_of(g.begin(), g.end(), [](const GuardRange& r) { return r.start == 0x3A89B6; }));
}

TEST(SimulationMemory, ReadsForTheRenderers) {
    MissionImageBuilder b;
    // 0x250FFC is the last word before the page end at 0x251000, so the reads below can run from
    // one page into the next.
    b.put32(0x250000, 0x11111111).put32(0x250FFC, 0x22222222).put32(0x251000, 0x33333333);
    Mission m(b);
    Simulation sim(m.world, m.ram);

    // Through the pages once written.
    EXPECT_EQ(sim.read32(0x250000), 0x11111111u);
    sim.write32(0x250000, 0x44444444);
    EXPECT_EQ(sim.read32(0x250000), 0x44444444u);
    // The write stays in the Simulation's own pages; the image it was built from keeps its value.
    EXPECT_EQ(m.ram.read32(0x250000), 0x11111111u);
    // 0x3F800000 is the bit pattern of 1.0f. It also replaces the image's 0x33333333, which the
    // block reads below must no longer see.
    sim.write32(0x251000, 0x3F800000);
    EXPECT_EQ(sim.read_float(0x251000), 1.0f);

    // Words in chunks that end at page ends, from pages and the image.
    std::uint32_t words[3] = {};
    sim.read_words(0x250FFC, words, 2);
    EXPECT_EQ(words[0], 0x22222222u);
    EXPECT_EQ(words[1], 0x3F800000u);
    // Memory is little endian. The bytes from 0x250FFE are 22 22 00 00, then 80 3F 00 00, then
    // zeros, which gives the three words expected below.
    sim.read_words(0x250FFE, words, 3);  // the first word crosses the page end
    EXPECT_EQ(words[0], 0x00002222u);
    EXPECT_EQ(words[1], 0x00003F80u);
    EXPECT_EQ(words[2], 0u);

    // Terrain images come from the World, even inside their guarded ranges.
    TerrainLayer& layer = *m.world.terrain.find_layer(1);
    // Written straight into the World's layer after the Simulation was built, so the reads must
    // look at the live image and not at a copy taken at the start.
    std::memcpy(layer.image.data() + 20, "\x78\x56\x34\x12\xEF\xCD\xAB\x90", 8);
    EXPECT_EQ(sim.read32(layer.address + 20), 0x12345678u);
    sim.read_words(layer.address + 20, words, 2);
    EXPECT_EQ(words[1], 0x90ABCDEFu);

    // Other typed records are refused, and addresses outside EE RAM too.
    EXPECT_THROW(sim.read32(b.unit_array() + 8), std::logic_error);
    // The second word is the first of the unit array, so a block read that runs into a record is
    // refused too.
    EXPECT_THROW(sim.read_words(b.unit_array() - 4, words, 2), std::logic_error);
    EXPECT_THROW(sim.read32(0x80), std::out_of_range);
    // The unit count is a typed record; writes to it are refused just as reads are.
    EXPECT_THROW(sim.write32(0x3A89B2, 0), std::logic_error);
}

TEST(SimulationMemory, Vec4FromUnitRecordsAndThroughAView) {
    MissionImageBuilder b;
    b.put32(0x260000, 0xAABBCCDD);
    Mission m(b);
    const Simulation sim(m.world, m.ram);
    const std::uint32_t units = b.unit_array();
    std::uint8_t out[16] = {};

    // Records are 512 bytes long, so offset 496 is the last place where 16 bytes still fit.
    m.world.units[1].set<std::uint32_t>(496, 0xCAFEBABE);
    EXPECT_TRUE(sim.read_vec4(units + 512 + 496, out));
    std::uint32_t first;
    std::memcpy(&first, out, 4);
    EXPECT_EQ(first, 0xCAFEBABEu);
    EXPECT_EQ(out[15], m.world.units[1].bytes[511]);
    EXPECT_TRUE(sim.read_vec4(0x20000000 + units, out));  // masked

    std::uint8_t untouched[16];
    // A known pattern in out shows whether a failed read changed any of it.
    std::memset(untouched, 0x5C, 16);
    std::memcpy(out, untouched, 16);
    // 497 + 16 = 513, one byte into the next unit. The read is refused although that unit exists.
    EXPECT_FALSE(sim.read_vec4(units + 512 + 497, out));
    // This starts at offset 497 of unit 5, the last one, and would end one byte past the array.
    EXPECT_FALSE(sim.read_vec4(units + 6 * 512 - 15, out));
    EXPECT_EQ(std::memcmp(out, untouched, 16), 0);  // nothing read

    // Past the units vector (a count above the records kept) gives false.
    m.world.unit_count = 9;
    EXPECT_FALSE(sim.read_vec4(units + 7 * 512, out));

    // Outside the unit array: through a view; its errors give false.
    EXPECT_TRUE(sim.read_vec4(0x260000, out));
    std::memcpy(&first, out, 4);
    EXPECT_EQ(first, 0xAABBCCDDu);
    // The 16 bytes end just below 0x100000, where EE RAM begins.
    EXPECT_FALSE(sim.read_vec4(0xFFFF0, out));
    // Starts two bytes before the guarded unit count and covers it. The view's exception becomes
    // false here.
    EXPECT_FALSE(sim.read_vec4(0x3A89B0, out));
}

TEST(SimulationReports, TheListStopsAtAThousandWhileTheCountsGoOn) {
    MissionImageBuilder b;
    Mission m(b);
    Simulation sim(m.world, m.ram);
    for (int i = 0; i < 1000; ++i) sim.report_not_ported("FUN_0012 path", 3);
    ASSERT_EQ(sim.reports().size(), 1000u);
    EXPECT_EQ(sim.reports().front(), "tick 0 unit 3: FUN_0012 path");

    // The list is full, so this text is not stored in it, but the totals and the last report per
    // unit still take it.
    sim.report_not_ported("another path", -1);
    EXPECT_EQ(sim.reports().size(), 1000u);
    EXPECT_EQ(sim.report_count(), 1001u);
    EXPECT_EQ(sim.not_ported_by_text().at("FUN_0012 path"), 1000u);
    EXPECT_EQ(sim.not_ported_by_text().at("another path"), 1u);
    EXPECT_EQ(sim.not_ported_by_unit().at(3), 1000u);
    EXPECT_EQ(sim.not_ported_by_unit().at(-1), 1u);
    EXPECT_EQ(sim.last_report_by_unit().at(-1), "tick 0: another path");

    sim.report_not_ported("another path", 3);
    EXPECT_EQ(sim.report_count(), 1002u);
    // The count per unit adds up all texts: 1000 of the first and one of the second.
    EXPECT_EQ(sim.not_ported_by_unit().at(3), 1001u);
    EXPECT_EQ(sim.last_report_by_unit().at(3), "tick 0: another path");
}

TEST(SimulationReports, ReportsNameTheTickAndASignedUnit) {
    MissionImageBuilder b;
    Mission m(b);
    Simulation sim(m.world, m.ram);
    test::RoutineRecorder quiet;  // no stage does anything
    quiet.install(sim);
    sim.tick();
    sim.tick();
    sim.report_not_ported("late path", -1);
    EXPECT_EQ(sim.reports().back(), "tick 2 unit -1: late path");
    // The last report leaves the unit out, as the unit is the map's key; the list entry names it,
    // even when it is -1.
    EXPECT_EQ(sim.last_report_by_unit().at(-1), "tick 2: late path");
}

TEST(SimulationReports, EqualTextsAtTwoAddressesShareOneCounter) {
    MissionImageBuilder b;
    Mission m(b);
    Simulation sim(m.world, m.ram);
    // Two named arrays are distinct objects with distinct addresses, whereas equal string literals
    // may share one.
    static const char first[] = "terrain query miss";
    static const char second[] = "terrain query miss";
    ASSERT_NE(static_cast<const void*>(first), static_cast<const void*>(second));
    EXPECT_EQ(sim.count_hit(first), 1u);
    // Counting goes on from the first array's hit, so counters are kept by text and not by
    // pointer.
    EXPECT_EQ(sim.count_hit(second), 2u);
    EXPECT_EQ(sim.count_hit(first), 3u);
    static const char other[] = "another";
    EXPECT_EQ(sim.count_hit(other), 1u);
    EXPECT_EQ(sim.hit_counters().at("terrain query miss"), 3u);
    EXPECT_EQ(sim.hit_counters().size(), 2u);
    // The counter is the one the map keeps.
    std::uint64_t& counter = sim.count_hit(second);
    EXPECT_EQ(&counter, &sim.hit_counters().at("terrain query miss"));
}

TEST(UnitSystemsView, BuiltFromTheSimulation) {
    MissionImageBuilder b;
    b.frame_delta(3).focused_unit(4);
    Mission m(b);
    Simulation sim(m.world, m.ram);
    UnitSystems units(sim);
    EXPECT_EQ(units.sim, &sim);
    EXPECT_EQ(units.world, &m.world);
    EXPECT_EQ(units.ram, &m.ram);
    EXPECT_EQ(units.seed, &sim.seed);
    EXPECT_EQ(units.frame_delta, 3);
    EXPECT_EQ(units.frame_delta_float, 3.0f);
    EXPECT_EQ(units.focused_unit, 4);
    // The view writes into the Simulation's own memory, so sim sees the value at once, and the
    // view refuses typed records in the same way.
    units.mem.write32(0x270000, 9);
    EXPECT_EQ(sim.read32(0x270000), 9u);
    EXPECT_THROW(units.mem.read32(b.unit_array()), std::logic_error);
}

}  // namespace
}  // namespace mr
