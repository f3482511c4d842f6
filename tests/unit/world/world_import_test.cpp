// The World import from a booted mission image, built by MissionImageBuilder.
#include "game/machine/world_import.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "tests/support/error_text.hpp"
#include "tests/support/mission_image_builder.hpp"

namespace mr {
namespace {

using test::MissionImageBuilder;

// Goes in front of each refusal reason, and the tests compare the whole text, so a change of
// wording in the importer has to be made here too. The out_of_range errors of reads past the end
// of RAM do not carry it.
constexpr char kPrefix[] = "snapshot is not an SLUS-90741 in-mission state: ";

// The EE bytes the builder wrote at an address.
std::vector<std::uint8_t> ee_bytes(const MissionImageBuilder& b, std::uint32_t address, std::size_t n) {
    // The EE address serves directly as an offset into the image, with no bounds check: address +
    // n must not pass the image's end. The bytes are those of the image at the time of the call,
    // so edits to the builder have to come first.
    return std::vector<std::uint8_t>(b.image().begin() + address, b.image().begin() + address + n);
}
// Turns a fixed-size record into a vector so that it can be compared with ee_bytes(). Vector
// equality compares lengths too, so a record type of the wrong size fails as well as one with
// wrong contents.
template <std::size_t N>
std::vector<std::uint8_t> bytes_of(const std::array<std::uint8_t, N>& a) {
    return std::vector<std::uint8_t>(a.begin(), a.end());
}

TEST(WorldImport, BuilderImageImports) {
    MissionImageBuilder b;
    const World w = import_world(b.ram());

    EXPECT_EQ(w.unit_count, 6);
    EXPECT_EQ(w.group_count, 4);
    EXPECT_EQ(w.focused_unit, 2);
    EXPECT_EQ(w.frame_delta, 2u);
    EXPECT_EQ(w.rng_seed, 0x01234567u);
    EXPECT_EQ(bytes_of(w.ai_rng_state), ee_bytes(b, 0x3A85FA, 22));
    EXPECT_EQ(w.unit_array, b.unit_array());
    EXPECT_EQ(w.route_table, b.route_table());

    ASSERT_EQ(w.units.size(), 6u);
    ASSERT_EQ(w.commands.size(), 6u);
    ASSERT_EQ(w.aux.size(), 6u);
    ASSERT_EQ(w.groups.size(), 4u);
    // The last record of each array is the one compared, because a wrong stride shows most there:
    // unit 5 must start 5 x 512 = 2,560 bytes in, and an error of one byte per record would move
    // it by five.
    EXPECT_EQ(bytes_of(w.units[5].bytes), ee_bytes(b, b.unit_array() + 5 * 512, 512));
    EXPECT_EQ(bytes_of(w.commands[5].bytes), ee_bytes(b, b.command_array() + 5 * 32, 32));
    EXPECT_EQ(bytes_of(w.aux[5].bytes), ee_bytes(b, b.aux_array() + 5 * 60, 60));
    EXPECT_EQ(bytes_of(w.groups[3].bytes), ee_bytes(b, b.group_array() + 3 * 20, 20));
    ASSERT_EQ(w.squad_ai.size(), 4u);
    EXPECT_EQ(w.squad_ai[3].address, b.squad_ai_array() + 3 * 2916);
    EXPECT_EQ(bytes_of(w.squad_ai[3].record.bytes), ee_bytes(b, b.squad_ai_array() + 3 * 2916, 2916));

    // One entry per group. Groups 0 and 2 share route 3 and group 1 has -1, which adds no route,
    // so four groups give only two imported routes below.
    EXPECT_EQ(w.route_index, (std::vector<std::int8_t>{3, -1, 3, 1}));
    ASSERT_EQ(w.current_route_point.size(), 4u);
    // The table holds halfwords, so group 3's entry lies 3 x 2 = 6 bytes in.
    EXPECT_EQ(w.current_route_point[3], static_cast<std::int16_t>(b.get16(0x30BED0 + 6)));
    ASSERT_EQ(w.routes.size(), 2u);  // ids 1 and 3, ascending, route 3 once
    EXPECT_EQ(w.routes[0].id, 1);
    // Rows of the route table are 16 bytes and indexed by route id, not by position in w.routes:
    // route 1 is at +16 and route 3 at +48. The first word of a row is the address of its points.
    EXPECT_EQ(w.routes[0].address, b.route_table() + 16);
    ASSERT_EQ(w.routes[0].points.size(), 5u);
    EXPECT_EQ(w.routes[0].points_address, b.get32(b.route_table() + 16));
    // Points are 16 bytes each, so the last of the five starts at 4 x 16 = 64.
    EXPECT_EQ(bytes_of(w.routes[0].points[4].bytes), ee_bytes(b, w.routes[0].points_address + 64, 16));
    EXPECT_EQ(w.routes[1].id, 3);
    EXPECT_EQ(w.routes[1].points.size(), 2u);
    EXPECT_EQ(bytes_of(w.routes[1].row.bytes), ee_bytes(b, b.route_table() + 48, 16));

    EXPECT_EQ(w.terrain.map_header_address, b.map_header());
    EXPECT_EQ(w.terrain.map_header, ee_bytes(b, b.map_header(), 4296));
    EXPECT_EQ(w.terrain.width, 4);
    EXPECT_EQ(w.terrain.depth, 3);
    // The two heights are reached through pointers in the map header, at offsets 4240 and 4244;
    // the refusal cases below break each of them in turn.
    EXPECT_EQ(w.terrain.lowest_height, -120);
    EXPECT_EQ(w.terrain.highest_height, 850);
    // Slot 2 has no layer in this image, so ids and positions part from there on: slot 3 is
    // layers[2].
    ASSERT_EQ(w.terrain.layers.size(), 3u);
    // Cells = 4 x 3 x 100 = 1200. Size words: slot 0 = 0 -> 1200 + 16; slot 1 = 100 -> 116;
    // slot 3 = 5000 > 1200 -> 1216.
    EXPECT_EQ(w.terrain.layers[0].id, 0);
    EXPECT_EQ(w.terrain.layers[0].image.size(), 1216u);
    EXPECT_EQ(w.terrain.layers[1].id, 1);
    EXPECT_EQ(w.terrain.layers[1].image.size(), 116u);
    EXPECT_EQ(w.terrain.layers[1].image, ee_bytes(b, b.layer_address(1), 116));
    EXPECT_EQ(w.terrain.layers[2].id, 3);
    EXPECT_EQ(w.terrain.layers[2].image.size(), 1216u);

    EXPECT_EQ(w.pass_grid, b.pass_grid());
    EXPECT_EQ(w.pass_grid_stride, 40);
    EXPECT_EQ(w.grid_rows, 30);
    // The last two bounds are inclusive: a stride of 40 and 30 rows end at 39 and 29. A fourth
    // bound equal to the row count is refused.
    EXPECT_EQ(w.grid_bounds, (std::array<std::int32_t, 4>{0, 0, 39, 29}));
    // Two bytes per cell: 40 x 30 x 2 = 2,400. The path work buffer below has the same size and
    // follows the grid, while the job and output buffers have fixed sizes.
    EXPECT_EQ(w.passability, ee_bytes(b, b.pass_grid(), 40 * 30 * 2));
    EXPECT_EQ(w.path_jobs, ee_bytes(b, b.get32(0x3A8658), 1024));
    EXPECT_EQ(w.path_out, ee_bytes(b, b.get32(0x3A865C), 1536));
    EXPECT_EQ(w.path_work, ee_bytes(b, b.get32(0x3A8660), 2400));
    EXPECT_EQ(bytes_of(w.path_globals), ee_bytes(b, 0x3A8668, 8));

    // Region 9 grows with the group count, 330 bytes for each of the four groups here; the test of
    // accepted limits checks it again with 85 groups.
    const std::size_t region_sizes[13] = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4 * 330, 4, 180, 160};
    for (std::size_t i = 0; i < 13; ++i) {
        EXPECT_EQ(w.ai_regions[i].pointer, b.ai_region(i)) << i;
        EXPECT_EQ(w.ai_regions[i].bytes, ee_bytes(b, b.ai_region(i), region_sizes[i])) << i;
    }
    // The pointer words are not one unbroken run: thirteen adjacent words from 0x3A8518 would end
    // at 0x3A8548, but the last one is at 0x3A8558. Its address cannot be computed from the index
    // alone.
    EXPECT_EQ(w.ai_regions[0].pointer_word, 0x3A8518u);
    EXPECT_EQ(w.ai_regions[12].pointer_word, 0x3A8558u);

    EXPECT_EQ(bytes_of(w.formation_table), ee_bytes(b, 0x30BAF0, 512));
    EXPECT_EQ(bytes_of(w.pilot_arrays), ee_bytes(b, 0x316CFC, 480));
    // This table is also what identifies the release: altering one of its halfwords makes the
    // import refuse the image.
    EXPECT_EQ(w.wait_table,
              (std::array<std::uint16_t, 9>{600, 1200, 1800, 3600, 5400, 7200, 10800, 1, 65535}));
    // The import from RAM leaves these parts of World at their empty values.
    EXPECT_EQ(w.run_time_block.address, 0);
    EXPECT_TRUE(w.epilogue_models.empty());
    EXPECT_TRUE(w.pages.empty());
}

// One way to spoil a good image: `what` labels a failed expectation, `change` edits a fresh
// builder, and `reason` is the text expected after kPrefix.
struct Refusal {
    const char* what;
    std::function<void(MissionImageBuilder&)> change;
    std::string reason;
};

TEST(WorldImport, EachRefusalGivesItsText) {
    const std::uint32_t route1_row_offset = 16;
    // Several rows sit just beyond a limit: 256 units, 86 groups, 1,025 points, and record
    // pointers of 0xFFFFF and 0x2000000. Counts are signed, so -1 is reported as such. Where two
    // pointers are bad, the group array is named before the route table, so the order of the
    // checks is part of the expected result.
    const Refusal cases[] = {
        {"ninth wait halfword", [](MissionImageBuilder& b) { b.put16(0x308870 + 16, 65534); },
         "SLUS-90741 data table at 0x00308870 not found (different game or build)"},
        {"first wait halfword", [](MissionImageBuilder& b) { b.put16(0x308870, 601); },
         "SLUS-90741 data table at 0x00308870 not found (different game or build)"},
        {"no units", [](MissionImageBuilder& b) { b.unit_count(0); }, "unit count 0"},
        {"256 units", [](MissionImageBuilder& b) { b.unit_count(256); }, "unit count 256"},
        {"negative units", [](MissionImageBuilder& b) { b.unit_count(-1); }, "unit count -1"},
        {"no groups", [](MissionImageBuilder& b) { b.group_count(0); }, "group count 0"},
        {"86 groups", [](MissionImageBuilder& b) { b.group_count(86); }, "group count 86"},
        {"unit array null", [](MissionImageBuilder& b) { b.put32(0x3A89B8, 0); },
         "record pointer 0x0 outside EE RAM"},
        {"group array in the first MiB", [](MissionImageBuilder& b) { b.put32(0x3A89C0, 0xFFFFF); },
         "record pointer 0xfffff outside EE RAM"},
        {"command array past 32 MiB", [](MissionImageBuilder& b) { b.put32(0x3A897C, 0x2000000); },
         "record pointer 0x2000000 outside EE RAM"},
        {"aux array uncached alias", [](MissionImageBuilder& b) { b.put32(0x3A8980, 0xA0100000); },
         "record pointer 0xa0100000 outside EE RAM"},
        {"squad-AI array", [](MissionImageBuilder& b) { b.put32(0x3A84C8, 0x10); },
         "record pointer 0x10 outside EE RAM"},
        {"route index table", [](MissionImageBuilder& b) { b.put32(0x3A8690, 0x80000); },
         "record pointer 0x80000 outside EE RAM"},
        {"route table", [](MissionImageBuilder& b) { b.put32(0x3A935C, 0xFFFFFFFF); },
         "record pointer 0xffffffff outside EE RAM"},
        {"first bad pointer is named",
         [](MissionImageBuilder& b) { b.put32(0x3A935C, 1).put32(0x3A89C0, 2); },
         "record pointer 0x2 outside EE RAM"},
        {"route of 1025 points", [](MissionImageBuilder& b) { b.route(3, 1025); }, "route 3 entry"},
        {"route count negative", [](MissionImageBuilder& b) { b.route(1, -1); }, "route 1 entry"},
        {"route points outside",
         [=](MissionImageBuilder& b) { b.put32(b.route_table() + route1_row_offset, 0x400); },
         "route 1 entry"},
        {"terrain map pointer", [](MissionImageBuilder& b) { b.put32(0x3A8870, 0); }, "terrain map pointer"},
        {"terrain width 0", [](MissionImageBuilder& b) { b.terrain_size(0, 3); }, "terrain size"},
        {"terrain depth 101", [](MissionImageBuilder& b) { b.terrain_size(4, 101); }, "terrain size"},
        {"lowest height pointer", [](MissionImageBuilder& b) { b.put32(b.map_header() + 4240, 0x20); },
         "terrain height range pointers"},
        {"highest height pointer", [](MissionImageBuilder& b) { b.put32(b.map_header() + 4244, 0x2000010); },
         "terrain height range pointers"},
        {"rows equal the fourth bound", [](MissionImageBuilder& b) { b.grid(40, 30, 30); },
         "passability grid"},
        {"fourth bound 0", [](MissionImageBuilder& b) { b.grid(40, 30, 0); }, "passability grid"},
        {"stride 0", [](MissionImageBuilder& b) { b.grid(0, 30, 29); }, "passability grid"},
        {"stride 1001", [](MissionImageBuilder& b) { b.grid(1001, 30, 29); }, "passability grid"},
        {"rows 1001", [](MissionImageBuilder& b) { b.grid(4, 1001, 29); }, "passability grid"},
        {"pass grid pointer", [](MissionImageBuilder& b) { b.put32(0x3A8664, 0x1000); }, "passability grid"},
        {"path jobs pointer", [](MissionImageBuilder& b) { b.put32(0x3A8658, 0); }, "path buffers"},
        {"path work pointer", [](MissionImageBuilder& b) { b.put32(0x3A8660, 0x2100000); }, "path buffers"},
        {"sensor block pointer", [](MissionImageBuilder& b) { b.put32(0x3A8558, 0); },
         "squad-AI sensor block pointer"},
        {"first region pointer", [](MissionImageBuilder& b) { b.put32(0x3A8518, 0xFF); },
         "squad-AI sensor block pointer"},
    };
    for (const Refusal& c : cases) {
        // A new builder for each row keeps one row's damage out of the next. The change is made
        // before ram() is called so that the import sees it.
        MissionImageBuilder b;
        c.change(b);
        const EeRam ram = b.ram();
        EXPECT_EQ(test::error_text<std::runtime_error>([&] { (void)import_world(ram); }), kPrefix + c.reason)
            << c.what;
    }
}

// The accepting side of the limits refused above: 255 units, 85 groups and 1,024 points pass,
// where one more of each does not. A route with a count of 0 is kept, with an empty point list.
TEST(WorldImport, LimitsThatAreAccepted) {
    MissionImageBuilder b;
    b.unit_count(255).group_count(85).route(3, 1024).route(1, 0);
    const World w = import_world(b.ram());
    EXPECT_EQ(w.units.size(), 255u);
    EXPECT_EQ(w.squad_ai.size(), 85u);
    EXPECT_EQ(w.ai_regions[9].bytes.size(), 85u * 330);
    ASSERT_EQ(w.routes.size(), 2u);
    EXPECT_EQ(w.routes[0].id, 1);
    EXPECT_EQ(w.routes[0].points_address, 0u);  // no points, and no address needed
    EXPECT_TRUE(w.routes[0].points.empty());
    EXPECT_EQ(w.routes[1].points.size(), 1024u);
}

TEST(WorldImport, LayerSizes) {
    struct Case {
        std::uint32_t size_word;
        std::size_t image;
    };
    // A 10 x 7 map has 7,000 cells: size words of 0 or above 7,000 mean the whole map.
    const Case cases[] = {{0, 7016}, {1, 17}, {6999, 7015}, {7000, 7016}, {7001, 7016}, {0xFFFFFFFF, 7016}};
    // The image is 16 bytes plus the cells, the latter capped at the map's 10 x 7 x 100: a size
    // word of 6,999 gives 7,015, and 7,001 gives 7,016. The word must be compared as unsigned,
    // since 0xFFFFFFFF taken as -1 would slip under the cap.
    for (const Case& c : cases) {
        MissionImageBuilder b;
        b.terrain_size(10, 7).no_layer(0).no_layer(1).no_layer(3).layer(4, c.size_word);
        const World w = import_world(b.ram());
        ASSERT_EQ(w.terrain.layers.size(), 1u);
        EXPECT_EQ(w.terrain.layers[0].id, 4);  // the slot number, not the position
        EXPECT_EQ(w.terrain.layers[0].image.size(), c.image) << c.size_word;
    }
}

TEST(WorldImport, LayersOutsideEeRamAreLeftOut) {
    MissionImageBuilder b;
    // Layer pointers start at header offset 4272, four bytes per slot. Unlike a bad record
    // pointer, a bad layer pointer does not refuse the image: the slot is skipped and find_layer()
    // returns null for it.
    b.put32(b.map_header() + 4272 + 4, 0x80);  // slot 1 in the first MiB
    const World w = import_world(b.ram());
    ASSERT_EQ(w.terrain.layers.size(), 2u);
    EXPECT_EQ(w.terrain.layers[0].id, 0);
    EXPECT_EQ(w.terrain.layers[1].id, 3);
    EXPECT_EQ(w.terrain.find_layer(1), nullptr);
}

TEST(WorldImport, BlockReadsPastTheEndOfEeRam) {
    // These pointers start inside EE RAM, so the pointer checks let them through, and it is the
    // length that runs over: from 0x1FFFF00 only 256 bytes remain before 32 MiB, but six units
    // need 3,072.
    const std::function<void(MissionImageBuilder&)> changes[] = {
        [](MissionImageBuilder& b) { b.put32(0x3A89B8, 0x1FFFF00); },               // 6 units of 512 bytes
        [](MissionImageBuilder& b) { b.put32(b.map_header() + 4272, 0x1FFFF80); },  // a 1,216-byte layer
        [](MissionImageBuilder& b) { b.put32(0x3A8870, 0x1FFF000); },               // the 4,296-byte header
        [](MissionImageBuilder& b) { b.put32(0x3A8540, 0x1FFFF00); },               // 4 x 330 event bytes
    };
    for (const auto& change : changes) {
        MissionImageBuilder b;
        change(b);
        const EeRam ram = b.ram();
        // std::out_of_range is not derived from std::runtime_error, so code that catches only the
        // refusals does not catch this error.
        EXPECT_EQ(test::error_text<std::out_of_range>([&] { (void)import_world(ram); }),
                  "EE read out of range");
    }
}

TEST(WorldImport, TerrainOnlyImportNeedsNoUnits) {
    MissionImageBuilder b;
    b.unit_count(0).group_count(0).put32(0x3A89B8, 0).put32(0x3A84C8, 0).put32(0x3A8558, 0);
    // The full import must refuse this image; otherwise the success of the terrain-only import
    // below would not show that it skips the unit, group and squad-AI checks.
    EXPECT_THROW((void)import_world(b.ram()), std::runtime_error);
    const World w = import_world_terrain(b.ram());
    EXPECT_EQ(w.unit_count, 0);
    EXPECT_TRUE(w.units.empty());
    EXPECT_TRUE(w.routes.empty());
    EXPECT_EQ(w.ai_regions[12].pointer, 0u);
    EXPECT_EQ(w.terrain.width, 4);
    EXPECT_EQ(w.terrain.layers.size(), 3u);
    EXPECT_EQ(w.grid_rows, 30);
    EXPECT_EQ(w.passability.size(), 2400u);
    EXPECT_EQ(w.path_jobs.size(), 1024u);
    EXPECT_EQ(w.wait_table[8], 65535);
}

TEST(WorldImport, TerrainOnlyImportKeepsNoInvalidGrids) {
    MissionImageBuilder b;
    // The full import throws for this grid. The terrain-only import carries on and leaves the grid
    // fields at zero or empty, so a pass_grid of 0 tells callers that there is no grid.
    b.grid(40, 30, 30);  // rows equal to the fourth bound
    const EeRam ram = b.ram();
    World w = import_world_terrain(ram);
    EXPECT_EQ(w.terrain.layers.size(), 3u);
    EXPECT_EQ(w.pass_grid, 0u);
    EXPECT_TRUE(w.passability.empty());
    EXPECT_TRUE(w.path_work.empty());
    // A failed try reports false instead of throwing and stores nothing: grid_rows stays 0
    // although the image says 30.
    EXPECT_FALSE(try_import_path_grids(ram, w));
    EXPECT_TRUE(w.passability.empty());
    EXPECT_EQ(w.grid_rows, 0);

    // Path buffers outside EE RAM make the grids invalid too, with nothing stored.
    MissionImageBuilder b2;
    // Only the output buffer's pointer is bad, yet the job buffer stays empty too: the grids and
    // path buffers are taken all together or not at all.
    b2.put32(0x3A865C, 0);
    World w2 = import_world_terrain(b2.ram());
    EXPECT_TRUE(w2.path_jobs.empty());
    EXPECT_EQ(w2.pass_grid, 0u);
}

TEST(WorldImport, TryImportPathGridsRefreshes) {
    MissionImageBuilder b;
    World w = import_world_terrain(b.ram());
    // A smaller grid than the 40 x 30 first imported shows that the old contents are replaced, not
    // overwritten in part: both buffers must shrink from 2,400 to 20 x 10 x 2 = 400 bytes.
    b.grid(20, 10, 9);
    EXPECT_TRUE(try_import_path_grids(b.ram(), w));
    EXPECT_EQ(w.pass_grid_stride, 20);
    EXPECT_EQ(w.grid_rows, 10);
    EXPECT_EQ(w.passability, ee_bytes(b, b.pass_grid(), 400));
    EXPECT_EQ(w.path_work.size(), 400u);
}

TEST(WorldImport, TerrainOnlyImportStillChecksTheRelease) {
    MissionImageBuilder b;
    // Offset 14 is the eighth halfword, normally 1. With the first and ninth altered in the
    // refusal cases, this shows that an inner entry is compared as well.
    b.put16(0x308870 + 14, 0);
    const EeRam ram = b.ram();
    EXPECT_EQ(
        test::error_text<std::runtime_error>([&] { (void)import_world_terrain(ram); }),
        std::string(kPrefix) + "SLUS-90741 data table at 0x00308870 not found (different game or build)");
}

TEST(WorldImport, RequireSnapshot) {
    // The reason is used only when the condition is false; it then follows kPrefix in the error
    // text.
    EXPECT_NO_THROW(require_snapshot(true, "x"));
    EXPECT_EQ(test::error_text<std::runtime_error>([] { require_snapshot(false, "terrain size"); }),
              std::string(kPrefix) + "terrain size");
}

}  // namespace
}  // namespace mr
