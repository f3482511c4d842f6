// The World's typed-record list and its lookups.
#include "game/machine/world.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "game/machine/world_import.hpp"
#include "tests/support/mission_image_builder.hpp"

namespace mr {
namespace {

// Covers how a World presents its state as a flat list of named, addressed byte records, answers
// raw address reads from its terrain images, and resolves group routes and terrain layers. The
// tests start either from a default World or from one imported out of the RAM image that
// MissionImageBuilder makes, whose contents fix the expected numbers. The lookup helper returns a
// pointer into the table it was given, or null for an absent name, so the table must outlive the
// result and a direct dereference relies on the name being present.
const TypedRecord* find(const std::vector<TypedRecord>& t, const std::string& name) {
    for (const TypedRecord& r : t) {
        if (r.name == name) return &r;
    }
    return nullptr;
}

TEST(World, EmptyWorldListsTheNamedGlobalsAtTheirAddresses) {
    const World w;
    const auto t = w.record_table();
    struct Global {
        const char* name;
        std::uint32_t address;
        std::size_t size;
    };
    const Global globals[] = {
        {"global.unit_array", 0x3A89B8, 4},     {"global.unit_count", 0x3A89B2, 2},
        {"global.focused_unit", 0x3A89B6, 2},   {"global.group_count", 0x3A89BC, 2},
        {"global.group_array", 0x3A89C0, 4},    {"global.command_array", 0x3A897C, 4},
        {"global.aux_array", 0x3A8980, 4},      {"global.frame_delta", 0x3A8048, 4},
        {"global.rng_seed", 0x3A7E80, 4},       {"global.ai_rng_state", 0x3A85FA, 22},
        {"global.squad_ai_array", 0x3A84C8, 4}, {"global.route_index_table", 0x3A8690, 4},
        {"global.route_table", 0x3A935C, 4},    {"global.map", 0x3A8870, 4},
        {"global.pass_grid", 0x3A8664, 4},      {"global.pass_grid_stride", 0x3A86AC, 4},
        {"global.grid_bounds", 0x3A86BC, 16},   {"global.grid_rows", 0x3A86B0, 4},
        {"global.path_jobs", 0x3A8658, 4},      {"global.path_out", 0x3A865C, 4},
        {"global.path_work", 0x3A8660, 4},      {"path.globals", 0x3A8668, 8},
    };
    // The loop below indexes t by position, so a shorter table has to end the test here.
    ASSERT_GE(t.size(), std::size(globals));
    for (std::size_t i = 0; i < std::size(globals); ++i) {
        EXPECT_EQ(t[i].name, globals[i].name) << i;
        EXPECT_EQ(t[i].address, globals[i].address) << globals[i].name;
        // Checks width and content together: an empty World still lists each of these globals at
        // full size, filled with zeros.
        EXPECT_EQ(t[i].bytes, std::vector<std::uint8_t>(globals[i].size, 0)) << globals[i].name;
    }
    // rfind(prefix, 0) gives 0 only when the name starts with the prefix, so these lines require
    // that an empty World lists no squad AI or route records.
    for (const TypedRecord& r : t) {
        EXPECT_NE(r.name.rfind("squad_ai[", 0), 0u) << r.name;
        EXPECT_NE(r.name.rfind("route[", 0), 0u) << r.name;
    }
    // The fixed-size tables do not depend on imported data: the last record has its 480 bytes even
    // here.
    EXPECT_EQ(t.back().name, "pilot_arrays");
    EXPECT_EQ(t.back().address, 0x316CFCu);
    EXPECT_EQ(t.back().bytes.size(), 480u);
}

TEST(World, RecordTableOfAnImportedWorld) {
    test::MissionImageBuilder b;
    World w = import_world(b.ram());
    const auto t = w.record_table();

    // Order: globals, path buffers, regions (pointer word then region), arrays, squad AI, route
    // state, routes, terrain, tables.
    std::vector<std::string> names;
    for (const TypedRecord& r : t) names.push_back(r.name);
    // The first 22 names are the globals whose order the empty-World test pins down; adding a
    // global there means changing this offset too.
    const std::vector<std::string> tail(names.begin() + 22, names.end());
    std::vector<std::string> want = {"path.jobs", "path.out", "path.work"};
    // Each of the 13 regions adds two names, the pointer word and then the region. The position in
    // this list is also the builder's region number: ai.events is entry 9, counted from 0, hence
    // ai_region(9) below.
    for (const char* region : {"ai.sensor_out", "ai.leader_aware", "ai.goal", "ai.smooth", "ai.timer",
                               "ai.map_bonus", "ai.threshold", "ai.changed", "ai.last_mode", "ai.events",
                               "ai.reduction", "ai.stats", "ai.awareness"}) {
        want.push_back(std::string("global.") + region);
        want.push_back(region);
    }
    // Only existing routes and layers are listed, in ascending number: routes 1 and 3, although
    // group 0 uses route 3, and layers 0, 1 and 3 with no entry for 2.
    for (const char* n : {"units",
                          "commands",
                          "aux",
                          "groups",
                          "squad_ai[0]",
                          "squad_ai[1]",
                          "squad_ai[2]",
                          "squad_ai[3]",
                          "route_index",
                          "current_route_point",
                          "route[1].entry",
                          "route[1].points",
                          "route[3].entry",
                          "route[3].points",
                          "terrain.map_header",
                          "terrain.hmin",
                          "terrain.hmax",
                          "terrain.layer0",
                          "terrain.layer1",
                          "terrain.layer3",
                          "passability",
                          "formation_table",
                          "wait_table",
                          "pilot_arrays"}) {
        want.push_back(n);
    }
    EXPECT_EQ(tail, want);

    // Values are stored low byte first, so six units read as 6, 0.
    EXPECT_EQ(find(t, "global.unit_count")->bytes, (std::vector<std::uint8_t>{6, 0}));
    EXPECT_EQ(find(t, "global.ai.events")->address, 0x3A8540u);
    EXPECT_EQ(find(t, "ai.events")->address, b.ai_region(9));
    EXPECT_EQ(find(t, "ai.events")->bytes.size(), 4u * 330);
    EXPECT_EQ(find(t, "units")->address, b.unit_array());
    EXPECT_EQ(find(t, "units")->bytes.size(), 6u * 512);
    // Squad AI records lie back to back, so number 2 starts 2 * 2916 = 5832 bytes into the array.
    EXPECT_EQ(find(t, "squad_ai[2]")->address, b.squad_ai_array() + 2 * 2916);
    EXPECT_EQ(find(t, "squad_ai[2]")->bytes.size(), 2916u);
    // One signed byte per group: 0xFF is -1, a group without a route.
    EXPECT_EQ(find(t, "route_index")->bytes, (std::vector<std::uint8_t>{3, 0xFF, 3, 1}));
    EXPECT_EQ(find(t, "current_route_point")->address, 0x30BED0u);
    EXPECT_EQ(find(t, "current_route_point")->bytes.size(), 8u);
    EXPECT_EQ(find(t, "route[3].entry")->address, b.route_table() + 48);
    // Five points of 16 bytes each, 80 bytes in all.
    EXPECT_EQ(find(t, "route[1].points")->bytes.size(), 5u * 16);
    EXPECT_EQ(find(t, "terrain.hmin")->bytes, (std::vector<std::uint8_t>{0x88, 0xFF}));  // -120
    EXPECT_EQ(find(t, "terrain.layer3")->address, b.layer_address(3));
    EXPECT_EQ(find(t, "passability")->bytes.size(), 2400u);
    EXPECT_EQ(find(t, "wait_table")->address, 0x308870u);
    EXPECT_EQ(find(t, "wait_table")->bytes.size(), 18u);
    EXPECT_EQ(find(t, "formation_table")->address, 0x30BAF0u);

    // The list holds the World's current bytes.
    w.units[1].set<std::uint32_t>(0, 0xDEADBEEF);
    w.unit_count = 7;
    const auto t2 = w.record_table();
    const TypedRecord* units = find(t2, "units");
    EXPECT_EQ(units->bytes[512], 0xEF);
    EXPECT_EQ(units->bytes[515], 0xDE);
    EXPECT_EQ(find(t2, "global.unit_count")->bytes, (std::vector<std::uint8_t>{7, 0}));
}

TEST(World, ReadRecordBytesOnlyInsideOneTerrainImage) {
    World w;
    // The header is placed directly behind the 32-byte layer, which covers 0x200000 to 0x20001F,
    // so that a read can run from one image into the other without a gap.
    w.terrain.map_header_address = 0x200020;
    w.terrain.map_header.assign(4296, 0x11);
    w.terrain.map_header[0] = 0xA0;
    TerrainLayer layer{2, 0x200000, std::vector<std::uint8_t>(32)};
    // Each byte holds its own offset, so a value read back tells where it came from: address
    // 0x200004 gives 4, 5, 6, 7.
    for (std::size_t i = 0; i < 32; ++i) layer.image[i] = static_cast<std::uint8_t>(i);
    w.terrain.layers.push_back(layer);

    std::uint8_t out[8] = {};
    EXPECT_TRUE(w.read_record_bytes(0x200004, 4, out));
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[3], 7);
    EXPECT_TRUE(w.read_record_bytes(0x20001C, 4, out));  // the layer's last four bytes
    EXPECT_EQ(out[3], 31);
    // Filled with a marker so that a refused read can be seen to leave the buffer alone.
    std::uint8_t untouched[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    // Starts in the layer, ends in the header that follows it: no single image holds it.
    EXPECT_FALSE(w.read_record_bytes(0x20001E, 4, untouched));
    EXPECT_EQ(untouched[0], 0xEE);
    EXPECT_TRUE(w.read_record_bytes(0x200020, 2, out));  // the header's first bytes
    EXPECT_EQ(out[0], 0xA0);
    // 4294 + 2 = 4296 ends exactly at the header's size and is allowed; one byte further on is
    // refused, as is a read that starts one byte below the layer.
    EXPECT_TRUE(w.read_record_bytes(0x200020 + 4294, 2, out));
    EXPECT_FALSE(w.read_record_bytes(0x200020 + 4295, 2, out));
    EXPECT_FALSE(w.read_record_bytes(0x1FFFFF, 2, out));
}

// A group's route is found in two steps: the group number picks a byte of route_index, and that
// byte is looked up as a route id. A negative byte or an id that no route has gives null, while a
// group number outside the table throws.
TEST(World, GroupRoutes) {
    test::MissionImageBuilder b;
    World w = import_world(b.ram());  // route bytes 3, -1, 3, 1
    ASSERT_NE(w.group_route(0), nullptr);
    EXPECT_EQ(w.group_route(0)->id, 3);
    EXPECT_EQ(w.group_route(0), w.group_route(2));  // one shared route
    EXPECT_EQ(w.group_route(1), nullptr);
    EXPECT_EQ(w.group_route(3)->id, 1);
    // There are four route bytes, so 4 is the first group number out of range. A group number of
    // -1 throws, unlike a stored byte of -1, which means no route.
    EXPECT_THROW(w.group_route(4), std::out_of_range);
    EXPECT_THROW(w.group_route(-1), std::out_of_range);
    w.route_index[1] = 7;  // an id with no route
    EXPECT_EQ(w.group_route(1), nullptr);
    // The lookup must also work through a const World.
    const World& cw = w;
    EXPECT_EQ(cw.group_route(3)->points.size(), 5u);
}

TEST(World, FindLayerAndMove) {
    test::MissionImageBuilder b;
    World w = import_world(b.ram());
    ASSERT_NE(w.terrain.find_layer(3), nullptr);
    EXPECT_EQ(w.terrain.find_layer(3)->address, b.layer_address(3));
    EXPECT_EQ(w.terrain.find_layer(2), nullptr);
    // This pointer refers to an element inside the layer vector. It must stay good across the
    // move, so code that holds a layer pointer depends on the layers not being copied.
    const TerrainLayer* before = w.terrain.find_layer(1);
    World moved = std::move(w);
    EXPECT_EQ(moved.terrain.find_layer(1), before);  // vectors move their storage
    EXPECT_EQ(moved.units.size(), 6u);
}

TEST(World, RecordImageFields) {
    UnitRecord u;
    // -2 is 0xFFFE, stored as 0xFE at 510 and 0xFF at 511, the last byte of the 512-byte record.
    u.set<std::int16_t>(510, -2);
    EXPECT_EQ(u.s16(510), -2);
    EXPECT_EQ(u.u8(511), 0xFF);
    // Four bytes from 509 would reach 512, one past the end; the check covers the whole width of
    // the field and not just its first byte.
    EXPECT_THROW(u.u32(509), std::out_of_range);
    EXPECT_THROW(u.set<std::uint8_t>(512, 1), std::out_of_range);
}

}  // namespace
}  // namespace mr
