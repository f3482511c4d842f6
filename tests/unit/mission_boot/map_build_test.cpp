// The stage map at mission boot: the map build over a stage fixture, its layers, planes, colours,
// reuse and refusals.
#include "game/machine/world.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/boot/terrain_map.hpp"
#include "game/machine/game_file_error.hpp"
#include "tests/support/error_text.hpp"
#include "tests/support/heap_walk.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"
#include "tests/unit/mission_boot/stage_rig.hpp"

#include <gtest/gtest.h>

namespace {

using mr::test::StageFixture;
using mr::test::StageRig;
namespace t = mr::terrain;

std::int16_t s16(const mr::BootImage& b, std::uint32_t a) { return static_cast<std::int16_t>(b.read16(a)); }

StageFixture stage_120() {
    StageFixture stage(mr::test::stage_map_20x15());
    stage.map_number(120, 99).stage_banks({{"stg_a.tib", 1, {2, 3, 1, 4}}, {"stg_b.tib", 0, {1, 1, 1, 1}}});
    return stage;
}

// The map of stage_120 built over a damaged data file: refused with `refusal` (how its text
// begins) in a GameFileError naming the data file, or, without `file_error`, in a
// std::runtime_error of exactly that text; the heap still walks.
void expect_refused(const std::vector<std::uint8_t>& file, const std::string& refusal, bool file_error = true) {
    StageFixture stage = stage_120();
    stage.map_data_file(file);
    StageRig rig(stage);
    mr::BootImage& b = rig.boot();
    try {
        mr::map_build(b);
        ADD_FAILURE() << "built";
    } catch (const mr::GameFileError& e) {
        EXPECT_TRUE(file_error) << e.what();
        EXPECT_EQ(e.file(), mr::archive_file_label(StageFixture::kMapDataFileName));
        EXPECT_EQ(std::string(e.what()).rfind(refusal, 0), 0u) << e.what();
    } catch (const std::runtime_error& e) {
        EXPECT_FALSE(file_error) << e.what();
        EXPECT_EQ(std::string(e.what()), refusal);
    }
    EXPECT_EQ(mr::test::heap_walk_fault(b), "");
}

TEST(MapBuild, MapNumber120UsesRow99AndFillsTheHeader) {
    StageRig rig(stage_120());
    mr::BootImage& b = rig.boot();
    mr::stage_textures_upload(b, StageFixture::kStageTable);
    mr::map_build(b);

    const std::uint32_t m = b.read32(mr::world_ee::kMap);
    ASSERT_NE(m, 0u);
    EXPECT_EQ(b.read32(mr::route_ee::kMapHeaderWord), m);
    EXPECT_EQ(mr::test::heap_tag(b, m), 67);
    EXPECT_EQ(s16(b, m + 12), 20);
    EXPECT_EQ(s16(b, m + 14), 15);
    EXPECT_EQ(s16(b, m + 16), 300);
    EXPECT_EQ(s16(b, m + 28), 3);
    EXPECT_EQ(b.read32(m + t::kDescriptor), StageFixture::kDescriptor);
    EXPECT_EQ(b.read32(m + t::kBundle), 0u);
    EXPECT_EQ(b.read8(m + t::kViewMode), 2);
    EXPECT_EQ(s16(b, 0x3A886C), 20);
    EXPECT_EQ(s16(b, 0x3A886E), 15);

    for (std::uint32_t i = 0; i < 5; ++i) {
        const std::uint32_t image = b.read32(m + t::kLayerImages + 4 * i);
        EXPECT_EQ(b.read32(image + 8), 200u | 8u << 12 | 150u << 16 | 8u << 28) << "layer " << i;
        EXPECT_EQ(b.read32(image + 12), 30000u) << "layer " << i;
        EXPECT_EQ(image, b.read32(m + t::kLayerMembers + 4 * i) + 1056) << "layer " << i;
    }
    // The layer byte the fixture set at cell (199, 149) of layer 2.
    EXPECT_EQ(b.read8(b.read32(m + t::kLayerImages + 8) + 16 + 199 + 200 * 149), 77);

    const std::uint32_t background = b.read32(mr::map_ee::kBackground);
    EXPECT_NE(background, 0u);
    const std::vector<std::string>& lines = rig.log_lists().lines;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "stage textures: 2 banks uploaded (FUN_0016e008)");
    EXPECT_EQ(lines.back(), "map: " + mr::hex32_text(m) + " 20x15 tiles, 3 tile types, background " +
                                mr::hex32_text(background) + " (FUN_0016eab8)");

    // One instance per tile type, kind (the empty kind 0 among them), extra object and map model,
    // from the heap copies.
    ASSERT_EQ(rig.log.created.size(), 3u + 3u + 1u + 2u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rig.log.created[i].instance, b.read32(m + t::kTileInstances) + 328 * i);
        const std::uint32_t copy = rig.log.created[i].model;
        EXPECT_EQ(copy, b.read32(m + t::kTileModels + 4 * i));
        EXPECT_EQ(mr::test::ee_bytes(b, copy, StageFixture::kModelSize),
                  StageFixture::model_bytes(static_cast<std::uint8_t>(i)));
    }
}

// The attribute layers' image word: width and depth in cells, each with its own power of two.
TEST(MapBuild, LayerImageWordTakesTheWidthsAndTheDepthsPowerOfTwo) {
    const struct {
        std::int16_t w, d;
        std::uint32_t word;
    } cases[] = {{20, 5, 200u | 8u << 12 | 50u << 16 | 6u << 28},
                 {3, 20, 30u | 5u << 12 | 200u << 16 | 8u << 28}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.d));
        StageFixture stage((mr::test::StageMap(c.w, c.d)));
        StageRig rig(stage);
        mr::BootImage& b = rig.boot();
        mr::map_build(b);
        const std::uint32_t m = b.read32(mr::world_ee::kMap);
        for (std::uint32_t i = 0; i < 5; ++i) {
            const std::uint32_t image = b.read32(m + t::kLayerImages + 4 * i);
            EXPECT_EQ(b.read32(image + 8), c.word) << "layer " << i;
            EXPECT_EQ(b.read32(image + 12), 100u * static_cast<std::uint32_t>(c.w * c.d)) << "layer " << i;
        }
    }
}

TEST(StageTextures, EachBankIsMovedByItsSlotAndUploaded) {
    StageFixture stage(mr::test::stage_map_20x15());
    stage.stage_banks({{"stg_a.tib", 1, {2, 3, 1, 4}}, {"stg_b.tib", 2, {1, 1, 1, 1}}});
    StageRig rig(stage);
    mr::BootImage& b = rig.boot();
    const std::uint32_t in_use = mr::test::heap_in_use(b);
    const std::int32_t uploads = b.gs_upload_count;
    mr::stage_textures_upload(b, StageFixture::kStageTable);
    EXPECT_EQ(b.gs_upload_count, uploads + 2);
    EXPECT_EQ(mr::test::heap_in_use(b), in_use);  // files and handles freed
    // Each bank's 8 x 8 image (bytes 9, 16, 23, ...) at block 0x200 + slot x f1 x f2.
    EXPECT_EQ(b.gs_memory.read32(0x206, 1, 0, 0), 0x1E171009u);
    EXPECT_EQ(b.gs_memory.read32(0x202, 1, 0, 0), 0x1E171009u);
    EXPECT_EQ(b.gs_memory.read32(0x200, 1, 0, 0), 0u);
}

TEST(MapBuild, ASecondBuildReusesTheRecordedMap) {
    StageRig rig(stage_120());
    mr::BootImage& b = rig.boot();
    mr::map_build(b);
    const std::uint32_t m = b.read32(mr::world_ee::kMap);
    const std::uint32_t background = b.read32(mr::map_ee::kBackground);
    const std::size_t created = rig.log.created.size();
    b.write32(mr::world_ee::kMap, 0);
    mr::map_build(b);
    EXPECT_EQ(b.read32(mr::world_ee::kMap), m);
    EXPECT_EQ(b.read32(mr::map_ee::kBackground), background);
    EXPECT_EQ(rig.log.created.size(), created);  // nothing loaded or made again
}

TEST(MapBuild, LayerBaseAddressesGiveTheHeightRange) {
    StageRig rig(stage_120());
    mr::BootImage& b = rig.boot();
    mr::map_build(b);
    const std::uint32_t m = b.read32(mr::world_ee::kMap);
    const std::uint32_t base = b.read32(m + t::kLayerBase);
    EXPECT_EQ(b.read32(m + t::kLowestHeight), base);
    EXPECT_EQ(b.read32(m + t::kHighestHeight), base + 2);
    EXPECT_EQ(s16(b, b.read32(m + t::kLowestHeight)), -50);
    EXPECT_EQ(s16(b, b.read32(m + t::kHighestHeight)), 400);
}

TEST(MapBuild, BackgroundAndFogColoursComeFromTheChosenChain) {
    for (const std::uint8_t choice : {0, 1}) {
        StageFixture stage = stage_120();
        stage.background_choice(choice);
        StageRig rig(stage);
        mr::BootImage& b = rig.boot();
        b.write16(0x310D18, static_cast<std::uint16_t>(0x1234 + choice));  // a field block word
        mr::map_build(b);
        // The background record's word +38 takes the field block's word.
        EXPECT_EQ(b.read16(b.read32(mr::map_ee::kBackground) + 38), 0x1234u + choice);
        // Bank i's CLUT starts with seed + 16 i, + 7, + 14 (the texture builder's bytes).
        const std::uint8_t seed = static_cast<std::uint8_t>(0x20 + 0x40 * choice);
        const std::uint8_t fog = seed + 0x10, back = seed + 0x20;
        EXPECT_EQ(b.read32(0x3A802C), back);
        EXPECT_EQ(b.read32(0x3A8030), back + 7u);
        EXPECT_EQ(b.read32(0x3A8034), back + 14u);
        EXPECT_EQ(mr::test::ee_bytes(b, 0x267920, 4),
                  (std::vector<std::uint8_t>{back, std::uint8_t(back + 7), std::uint8_t(back + 14), 128}));
        EXPECT_EQ(mr::test::ee_bytes(b, 0x267A90, 4), mr::test::ee_bytes(b, 0x267920, 4));
        EXPECT_EQ(mr::test::ee_bytes(b, 0x310CA8, 3),
                  (std::vector<std::uint8_t>{fog, std::uint8_t(fog + 7), std::uint8_t(fog + 14)}));
    }
}

// The data file's members are read and rewritten in place by the offsets and sizes of its table:
// a row or member outside the file (the layers rewritten in place among them) is refused with an
// error naming the file, and nothing is written over the heap blocks after it.
TEST(MapBuild, MembersOutsideTheDataFileAreRefused) {
    struct Case {
        const char* what;
        std::uint32_t row;     // its offset word (+0) or size word (+4) rewritten
        std::uint32_t field;
        std::uint32_t (*value)(std::uint32_t size);  // the new word, from the file's size
        const char* refusal;                         // how the text begins
    };
    const Case cases[] = {
        {"the tile grid past the end", 0, 0, [](std::uint32_t size) { return size; }, "member 0 at offset "},
        {"an attribute layer straddling the end", 3, 0, [](std::uint32_t size) { return size - 100; },
         "member 3 at offset "},
        {"the map model longer than the file", 9, 4, [](std::uint32_t size) { return size; }, "member 9 at offset "},
        {"the placements before the file", 1, 0, [](std::uint32_t) { return 0xFFFFFFF0u; }, "member 1 at offset -16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> file = stage_120().data_file();
        const std::uint32_t value = c.value(static_cast<std::uint32_t>(file.size()));
        for (int k = 0; k < 4; ++k) file[8 * c.row + c.field + static_cast<std::uint32_t>(k)] = static_cast<std::uint8_t>(value >> (8 * k));
        expect_refused(file, c.refusal);
    }
}

// The map pass of every tick and the terrain queries follow the tile table and the placement
// table, and what they pick is written to: a tile's model number picks the source instance copied
// into a pooled one, a placement's kind the same among the object kinds, and a map object's damage
// rewrites the placement a query found with its kind's destroyed kind. A row naming placements past
// the data file, a model number or kind past its table, and a grid the queries cannot index (no
// tiles, or more than the header's s16 tile count holds, whose placements start among its rows) are
// refused, naming the file.
TEST(MapBuild, TheTablesThePlayMapFollowsLieInsideTheDataFile) {
    struct Case {
        const char* what;
        std::uint32_t member;  // the data file member damaged
        std::uint32_t at;      // from the member's start
        std::uint16_t value;   // written as a u16 (a byte when `byte`)
        bool byte;
        std::string refusal;
        bool file_error;
    };
    const std::string data = mr::archive_file_label(StageFixture::kMapDataFileName);
    // The 20 x 15 stage: tile types 0..2, kinds 0..2 (0 the empty one); tile (2, 3) is tile 62 and
    // holds two placements.
    const std::uint32_t kind_member = 11 + 3;  // kind 0's descriptor, after the three cell blocks
    const Case cases[] = {
        {"tile 7's first placement far past the file", 1, 4 * 7 + 2, 0xFFFF, false,
         "object placements of tile 7 at offset ", true},
        {"the last tile counting 65535 placements", 1, 4 * 299, 0xFFFF, false,
         "object placements of tile 299 at offset ", true},
        {"a grid of no rows", 0, 2, 0, false, "map: a tile grid of 20 x 0 tiles", false},
        // The attribute layers' images are sized by the grid: their transfers, reading past the
        // file, are refused before the grid itself.
        {"a grid of more tiles than the header's s16 count holds", 0, 2, 1639, false,
         "texture transfer rows at offset ", true},
        {"tile 62 of tile model 3", 0, 4 + 4 * 62, 3, true, "tile 62's model 3 lies outside the 3 tile models of " + data,
         true},
        {"a placement of kind 3", 1, 4 * 300 + 6 * 1, 3, true, "object placement 1's kind 3 lies outside the 3 kinds of " + data,
         true},
        {"kind 2 destroyed into kind 9", kind_member + 2, 10, 9, true,
         "object kind 2's destroyed kind 9 lies outside the 3 kinds of " + data, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> file = stage_120().data_file();
        const std::uint32_t member = file[8 * c.member] | file[8 * c.member + 1] << 8 | file[8 * c.member + 2] << 16;
        file[member + c.at] = static_cast<std::uint8_t>(c.value);
        if (!c.byte) file[member + c.at + 1] = static_cast<std::uint8_t>(c.value >> 8);
        expect_refused(file, c.refusal, c.file_error);
    }
}

// The background record follows the chosen background chain's offsets to its banks' blocks, in
// the chain's copy out of the bundle: a bank past the copy is refused, naming the bundle.
TEST(MapBuild, ABackgroundChainLeavingItsCopyIsRefused) {
    StageFixture stage = stage_120();
    std::vector<std::uint8_t> chain = stage.background_chain(0);
    chain[12] = 0x00, chain[13] = 0x00, chain[14] = 0x01, chain[15] = 0x00;  // bank 1 at +0x10000
    stage.background_chains(chain);
    StageRig rig(stage);
    mr::BootImage& b = rig.boot();
    const std::string bundle = mr::archive_file_label(StageFixture::kMapBundleFileName);
    try {
        mr::map_build(b);
        ADD_FAILURE() << "built";
    } catch (const mr::GameFileError& e) {
        EXPECT_EQ(e.file(), bundle);
        EXPECT_EQ(std::string(e.what()).rfind("texture bank header at offset 65536 (16 bytes) lies outside " + bundle, 0),
                  0u)
            << e.what();
    }
    EXPECT_EQ(b.read32(mr::map_ee::kBackground), 0u);
    EXPECT_EQ(mr::test::heap_walk_fault(b), "");
}

TEST(MapBuild, TooManyTileTypesAreRefusedBeforeAnythingIsWritten) {
    StageFixture stage = stage_120();
    stage.descriptor_tile_types(300);
    StageRig rig(stage);
    mr::BootImage& b = rig.boot();
    const std::uint32_t free_before = b.heap.free_bytes();
    EXPECT_EQ(mr::test::error_text<std::runtime_error>([&] { mr::map_build(b); }),
              "map: 300 tile types (at most 256)");
    EXPECT_EQ(b.read32(mr::route_ee::kMapHeaderWord), 0u);
    EXPECT_EQ(b.heap.free_bytes(), free_before);
}

TEST(MapBuild, FlatCellsGiveStraightDownNormalsInEitherSplit) {
    StageFixture stage = stage_120();
    stage.map().tile_types[1].flags[3 * 10 + 4] = 0x100;
    StageRig rig(stage);
    mr::BootImage& b = rig.boot();
    mr::map_build(b);
    const std::uint32_t planes = b.read32(t::kPlaneTable);
    EXPECT_EQ(mr::test::heap_tag(b, planes), 255);
    for (const auto& [cx, cz] : {std::pair{0u, 0u}, std::pair{3u, 4u}}) {
        for (std::uint32_t i = 0; i < 2; ++i) {
            const std::uint32_t p = planes + 4800 + cx * 480 + cz * 48 + 24 * i;
            EXPECT_FLOAT_EQ(b.read_float(p + 4), 25.0f);
            EXPECT_FLOAT_EQ(b.read_float(p + 12), 0.0f);
            EXPECT_FLOAT_EQ(b.read_float(p + 16), -100.0f);
            EXPECT_FLOAT_EQ(b.read_float(p + 20), 0.0f);
        }
    }
}

TEST(MapBuild, SlopedCellPlanesFollowTheSplit) {
    // Heights rise along x by 10 per corner: plane normal (-100 * 10 / 10 ...) from the raw edges.
    StageFixture stage = stage_120();
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 11; ++j)
            stage.map().tile_types[0].heights[static_cast<std::size_t>(i * 11 + j)] =
                static_cast<std::int16_t>(10 * i);
    stage.map().tile_types[0].flags[0] = 0x100;
    stage.map().tile_types[0].flags[1 * 10 + 2] = 0x100;  // cell (1, 2); its mirror (2, 1) stays clear
    StageRig rig(stage);
    mr::BootImage& b = rig.boot();
    mr::map_build(b);
    const std::uint32_t planes = b.read32(t::kPlaneTable);
    // Cell (0, 0), split set: plane 0 from (10, 10, 0), (10, 10, 10), (0, 0, 10): point (10, 10, 0).
    EXPECT_FLOAT_EQ(b.read_float(planes + 0), 10.0f);
    EXPECT_FLOAT_EQ(b.read_float(planes + 4), 10.0f);
    // e1 = (0, 0, 10), e2 = (-10, -10, 0): normal (0 * 0 - 10 * -10, 10 * -10 - 0, 0) = (100, -100, 0).
    EXPECT_FLOAT_EQ(b.read_float(planes + 12), 100.0f);
    EXPECT_FLOAT_EQ(b.read_float(planes + 16), -100.0f);
    // Cell (0, 1), split clear: plane 0 from (0, 0, 0), (10, 10, 0), (10, 10, 10): point at the origin.
    EXPECT_FLOAT_EQ(b.read_float(planes + 48 + 4), 0.0f);
    // e1 = (10, 10, 0), e2 = (0, 0, 10): normal (100, -100, 0).
    EXPECT_FLOAT_EQ(b.read_float(planes + 48 + 12), 100.0f);
    EXPECT_FLOAT_EQ(b.read_float(planes + 48 + 16), -100.0f);
    // Its plane 1 from (0, 0, 0), (10, 10, 10), (0, 0, 10): e1 = (10, 10, 10), e2 = (-10, -10, 0),
    // normal (0 + 100, -100 - 0, -100 + 100).
    for (const auto& [field, value] :
         {std::pair{0u, 0.0f}, {4u, 0.0f}, {12u, 100.0f}, {16u, -100.0f}, {20u, 0.0f}})
        EXPECT_FLOAT_EQ(b.read_float(planes + 48 + 24 + field), value) << field;
    // Cell (1, 2) is split: its plane 0 starts at the corner (10, 20, 0); cell (2, 1) is not: at
    // (0, 20, 0).
    EXPECT_FLOAT_EQ(b.read_float(planes + 1 * 480 + 2 * 48 + 0), 10.0f);
    EXPECT_FLOAT_EQ(b.read_float(planes + 1 * 480 + 2 * 48 + 4), 20.0f);
    EXPECT_FLOAT_EQ(b.read_float(planes + 2 * 480 + 1 * 48 + 0), 0.0f);
    EXPECT_FLOAT_EQ(b.read_float(planes + 2 * 480 + 1 * 48 + 4), 20.0f);
}

TEST(MapBuild, ATriangleWithParallelEdgesWritesNothing) {
    mr::test::StageRig rig(stage_120());
    mr::BootImage& b = rig.boot();
    const std::uint32_t at = b.alloc(24, 16, 1);
    b.ee().fill(at, 24, 0xAB);
    mr::plane_from_triangle(b.ee(), at, {0, 0, 0, 5, 0, 0, 10, 0, 0}, 1e-6);
    EXPECT_EQ(b.read32(at), 0xABABABABu);
    EXPECT_EQ(b.read32(at + 20), 0xABABABABu);
    mr::plane_from_triangle(b.ee(), at, {0, 0, 0, 5, 0, 0, 10, 0, 1}, 1e-6);
    EXPECT_EQ(b.read_float(at), 0.0f);
    EXPECT_EQ(b.read_float(at + 16), -5.0f);  // e1 = (5, 0, 0), e2 = (5, 0, 1)
}

TEST(MapBuild, ACliffCellLeavesItsPlaneZeroedWhateverTheHeapHeld) {
    // Corners 65,535 apart make the normalised edges (0, 1, 0) and (0, -1, 0) in single
    // precision: the plane is not written. The heap's free space is dirtied first, so only a zeroed table reads 0 there.
    StageFixture stage = stage_120();
    auto& heights = stage.map().tile_types[0].heights;
    heights[0 * 11 + 0] = -32768;  // A of cell (0, 0)
    heights[1 * 11 + 0] = 32767;   // B
    heights[1 * 11 + 1] = -32768;  // C
    StageRig rig(stage);
    mr::BootImage& b = rig.boot();
    const std::uint32_t dirty = b.alloc(0x400000, 16, 1);
    b.ee().fill(dirty, 0x400000, 0xAB);
    b.heap.free(dirty);
    mr::map_build(b);
    const std::uint32_t planes = b.read32(t::kPlaneTable);
    ASSERT_GE(planes, dirty);
    ASSERT_LT(planes, dirty + 0x400000);
    for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(b.read32(planes + 4 * i), 0u) << "field " << i;
    // A cell of even ground next to it has its plane.
    EXPECT_FLOAT_EQ(b.read_float(planes + 5 * 480 + 5 * 48 + 16), -100.0f);
}

TEST(MapBuild, KindInstancesGetBoneLinksAndMapModelMarks) {
    StageRig rig(stage_120());
    mr::BootImage& b = rig.boot();
    mr::map_build(b);
    const std::uint32_t m = b.read32(mr::world_ee::kMap);
    const std::uint32_t kinds = b.read32(m + t::kKindInstances);
    // Kind 1 has flag 0x1000 (marked) and a link byte 5 on bone 1; kind 2 neither (kind 0 is the
    // empty entry).
    const auto first_bone_flags = [&](std::uint32_t instance) {
        return b.read32(b.read32(instance + 32) + 284);
    };
    const std::uint32_t kind1 = kinds + 328, kind2 = kinds + 2 * 328;
    EXPECT_EQ(first_bone_flags(kind1) & 0x40u, 0x40u);
    EXPECT_EQ(first_bone_flags(kind2) & 0x40u, 0u);
    EXPECT_EQ(b.read32(kind1 + 284), 1u);
    EXPECT_FLOAT_EQ(b.read_float(kind1 + 300), -5.0f);
    // Tile type instances are all marked; every bone's scale is 1.
    const std::uint32_t tiles = b.read32(m + t::kTileInstances);
    EXPECT_EQ(first_bone_flags(tiles + 2 * 328) & 0x40u, 0x40u);
    EXPECT_FLOAT_EQ(b.read_float(b.read32(tiles + 32) + 2 * 288 + 60), 1.0f);
    // So is every bone's scale of the map models and of the object kinds' and extra objects' models.
    const std::uint32_t models = b.read32(m + t::kMapModelInstances);
    for (const std::uint32_t instance : {models, models + 328, kind1, kind2, b.read32(m + t::kExtraInstances)}) {
        ASSERT_GT(b.read32(instance + 24), 0u) << std::hex << instance;
        for (std::uint32_t j = 0; j < b.read32(instance + 24); ++j)
            EXPECT_FLOAT_EQ(b.read_float(b.read32(instance + 32) + 288 * j + 60), 1.0f) << std::hex << instance << " bone " << j;
    }
    EXPECT_EQ(s16(b, m + t::kKindBones), 3);
    // The extra object's link byte is read at +14.
    const std::uint32_t extra = b.read32(m + t::kExtraInstances);
    EXPECT_EQ(b.read32(extra + 280), 0u);
    EXPECT_FLOAT_EQ(b.read_float(extra + 296), -3.0f);
    EXPECT_EQ(s16(b, b.read32(m + t::kExtraHeader)), 1);
}

}  // namespace
