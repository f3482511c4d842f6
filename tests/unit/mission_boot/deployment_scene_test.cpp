// The deployment screen's map scene over the builder pack: the record and its objects after the
// build, the heap given back whole by the release with the AI buffers and the Game's map view, the
// AI byte and the missing route entry table, the 64-work-area limit, and the single objects (camera,
// depth clear, depth state packet, route work area, the chain's recolouring).
#include "game/frontend/deployment_scene_layout.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/map_view.hpp"
#include "game/frontend/map_window.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/route_view.hpp"
#include "game/frontend/sprites.hpp"
#include "game/mission/boot/stage_routes.hpp"
#include "game/machine/game_file_error.hpp"
#include "tests/support/deployment_pack_builder.hpp"
#include "tests/support/heap_walk.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"
#include "tests/unit/mission_boot/stage_rig.hpp"
#include "game/mission/boot/map_build.hpp"
#include "tests/unit/mission_boot/ai_boot_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mr {
namespace {

namespace sc = scene_ee;
constexpr std::uint32_t kRecordWord = 0x3A8B3C;
constexpr std::uint32_t kFrameStep = 0x3A8048;
constexpr std::uint32_t kRouteEntryTable = 0x3A9358;
constexpr const char* kNoRouteEntries = "FUN_0014a360: DAT_003a9358 is 0 (no route entries to free)";
// The 28 words of the AI buffers the release frees.
constexpr std::array<std::uint32_t, 28> kAiWords = {
    0x3A859C, 0x3A854C, 0x3A935C, 0x3A8688, 0x3A8684, 0x3A8680, 0x3A8694, 0x3A868C, 0x3A867C, 0x3A857C,
    0x3A8578, 0x3A8504, 0x3A8690, 0x3A8544, 0x3A8548, 0x3A8530, 0x3A8538, 0x3A8534, 0x3A8524, 0x3A8528,
    0x3A8520, 0x3A851C, 0x3A8518, 0x3A852C, 0x3A8540, 0x3A853C, 0x3A8558, 0x3A84C8};

// One heap block: where it lies, its data size, its tag and whether it is free.
struct HeapBlock {
    std::uint32_t at, size;
    std::uint8_t tag;
    bool free;
    bool operator==(const HeapBlock&) const = default;
};

// Every block between the heap's sentinel and end block, in address order.
std::vector<HeapBlock> heap_blocks(const BootImage& b) {
    const std::uint32_t h = b.heap.header();
    const std::uint32_t end = b.read32(h + 4);
    std::vector<HeapBlock> out;
    for (std::uint32_t block = b.read32(b.read32(h) + 4); block != end; block = b.read32(block + 4))
        out.push_back({block, b.read32(block + 4) - block - 16, b.read8(block + 14), b.read32(block + 8) != 0});
    return out;
}
// The free blocks only: the free chain.
std::vector<HeapBlock> free_chain(const BootImage& b) {
    std::vector<HeapBlock> out;
    for (const HeapBlock& k : heap_blocks(b))
        if (k.free) out.push_back(k);
    return out;
}
std::size_t blocks_tagged(const BootImage& b, std::uint8_t tag) {
    const auto blocks = heap_blocks(b);
    return static_cast<std::size_t>(
        std::count_if(blocks.begin(), blocks.end(), [&](const HeapBlock& k) { return !k.free && k.tag == tag; }));
}

test::DeploymentPack scene_pack() {
    test::DeploymentPack p;
    p.route_slot_byte = 2;  // EE 0x371A40: with kind 1, three route slots
    p.map.slot_byte = 3;    // EE 0x371A41: six-slot map windows
    return p;
}

// A Game over the builder pack and a built 20 x 15-tile stage map (what the cursor marker's ground
// height needs of the Game's map view), with the AI data, units and routes of stage 5.
struct SceneRig {
    test::DeploymentPack pack;
    std::unique_ptr<test::FrontEndGame> machine;

    explicit SceneRig(const test::DeploymentPack& p = scene_pack()) : pack(p) {
        test::FrontEndData data;
        pack.put(data);
        data.put32(route_ee::kMapHeaderWord, 0);  // the stage's map is built below
        test::put_camera_periods(data);
        data.put16(kEeStageNumber, 0x105);
        data.put_float(route_view_ee::kDepthNear, 1234.75f);
        test::CdaArchiveBuilder archive;
        archive.add(test::kRouteFile, test::default_route_file().bytes());
        pack.add_to(archive);
        test::StageFixture(test::stage_map_20x15()).add_to(data, archive);
        machine = std::make_unique<test::FrontEndGame>(data, GameOptions{}, archive);
        {
            test::InstanceLog log;
            const ScopedInstanceRoutines recording{test::recording_instances(log, 3)};
            map_build(boot());
        }
        test::load_stage_ai(boot(), test::StageAiData{}, 20, 15);
        boot().write32(0x3A897C, boot().alloc_zeroed(120 * 32, 16, 3));
        test::RouteDescriptorBuilder routes;
        routes.routes = {0};
        test::put_stage_routes(boot(), 5, test::kRouteFile, routes);
    }

    Game& game() const { return *machine->game; }
    BootImage& boot() const { return machine->boot(); }
    FrontEnd fe() const { return machine->fe(); }
    std::uint32_t record() const { return boot().read32(kRecordWord); }
    std::uint32_t word(std::uint32_t offset) const { return boot().read32(record() + offset); }
};

TEST(DeploymentScene, BuildStoresTheRecordAtThirtyFramesWithThePackFreedAndItsObjects) {
    SceneRig r;
    BootImage& b = r.boot();
    // What an earlier screen left in the front end's 3D colours: the fog colour's RGBA.
    b.write32(route_view_ee::kFogColour, 0x40302010);
    r.fe().build_deployment_scene();

    const std::uint32_t s = r.record();
    ASSERT_NE(s, 0u);
    EXPECT_EQ(test::heap_tag(b, s), sc::kTag);
    EXPECT_EQ(b.read32(kFrameStep), 2u);
    EXPECT_EQ(b.read8(s + route_ee::kWorkVariant), 1u);
    EXPECT_EQ(b.read8(s + sc::kStageByte), 5u);
    EXPECT_EQ(b.read8(s + route_ee::kWorkPathRoutes), 3u);
    EXPECT_EQ(r.word(route_ee::kWorkMapHeader), b.read32(route_ee::kMapHeaderWord));
    EXPECT_NE(r.word(route_ee::kWorkMapHeader), 0u);
    EXPECT_EQ(b.read8(s + sc::kAiSetUp), 1u);
    EXPECT_EQ(r.word(sc::kPack), 0u);

    // The pack's block (the loader's tag 3, the pack's size) is free again.
    const auto pack_size = static_cast<std::uint32_t>(r.pack.bytes().size());
    const auto blocks = heap_blocks(b);
    EXPECT_EQ(std::count_if(blocks.begin(), blocks.end(),
                            [&](const HeapBlock& k) {
                                return !k.free && k.tag == 3 && k.size >= pack_size && k.size < pack_size + 16;
                            }),
              0);

    // Work areas at +3344..+3352 and +3600..+3608, nothing after the third route slot.
    for (const std::uint32_t offset : {3344u, 3348u, 3352u, 3600u, 3604u, 3608u}) {
        ASSERT_NE(r.word(offset), 0u) << offset;
        EXPECT_EQ(test::heap_tag(b, r.word(offset)), sc::kRouteWorkTag) << offset;
    }
    EXPECT_EQ(r.word(3356), 0u);
    EXPECT_EQ(blocks_tagged(b, sc::kRouteWorkTag), 6u);

    // Both map windows have six route slots; the second shows all routes in one colour.
    for (const std::uint32_t offset : {route_ee::kWorkMapWindow, route_ee::kWorkSquadWindow})
        EXPECT_EQ(b.read16(r.word(offset) + map_window_field::kSlotCount), 6u) << offset;
    EXPECT_EQ(b.read8(r.word(route_ee::kWorkSquadWindow) + map_window_field::kShowAll), 1u);
    EXPECT_EQ(b.read8(r.word(route_ee::kWorkSquadWindow) + map_window_field::kSingleColour), 1u);

    // Each object on its tag; the cursor, marker models and model group carry the kind.
    struct Row {
        std::uint32_t offset;
        std::uint8_t tag;
    };
    for (const Row& row : {Row{sc::kKindBlock, sc::kKindBlockTag}, Row{route_ee::kWorkCameraControl, sc::kCameraObjectTag},
                           Row{sc::kDepthClear, sc::kDepthClearTag}, Row{route_ee::kWorkFocus, sc::kCursorTag},
                           Row{route_ee::kWorkGrid, sc::kGridBlockTag}, Row{route_ee::kWorkWaypointMarks, sc::kMarkerModelsTag},
                           Row{route_ee::kWorkUnitMarks, sc::kModelGroupTag}})
        EXPECT_EQ(test::heap_tag(b, r.word(row.offset)), row.tag) << row.offset;
    EXPECT_EQ(b.read8(r.word(sc::kKindBlock) + 1), 1u);
    EXPECT_EQ(b.read8(r.word(route_ee::kWorkFocus) + sc::cursor::kKind), 1u);
    EXPECT_EQ(b.read8(r.word(route_ee::kWorkWaypointMarks) + sc::marker_models::kKind), 1u);
    EXPECT_EQ(b.read8(r.word(route_ee::kWorkUnitMarks) + sc::model_group::kKind), 1u);
    EXPECT_EQ(b.read16(r.word(route_ee::kWorkUnitMarks) + sc::model_group::kCloneCount), 32u);
    // The cursor stands on the centre of the current route's first waypoint cell: the stage
    // route's first point (50, 60).
    const std::uint32_t cursor = r.word(route_ee::kWorkFocus);
    EXPECT_EQ(b.read_float(cursor + route_ee::kFocusX), 505.0f);
    EXPECT_EQ(b.read_float(cursor + route_ee::kFocusZ), 605.0f);
    // The grid block's start values.
    const std::uint32_t grid = r.word(route_ee::kWorkGrid);
    EXPECT_EQ(b.read16(grid + route_ee::terrain_grid::kCentreX), 0xFFFFu);
    EXPECT_EQ(b.read16(grid + route_ee::terrain_grid::kCentreZ), 0xFFFFu);
    EXPECT_EQ(b.read8(grid + route_ee::terrain_grid::kShown), 1u);
    // The AI set-up's selection state.
    EXPECT_EQ(b.read16(s + route_ee::kWorkRouteWaypoint + 2 * 63), 0xFFFFu);
    EXPECT_EQ(b.read8(s + route_ee::kWorkDisplayMode), 8u);
    EXPECT_EQ(b.read8(s + route_ee::kWorkLegendAlpha), 128u);
    // Texture handles own their copies; the compass sprite is centred and rotatable.
    for (const std::uint32_t offset : {3616u, 3620u, 3636u}) EXPECT_EQ(b.read8(r.word(offset) + 8), 1u) << offset;
    const std::uint32_t compass = r.word(route_ee::kWorkCompassSprite);
    EXPECT_EQ(b.read16(compass + kSpriteX), 6880u);
    EXPECT_EQ(b.read16(compass + kSpriteY), 1312u);
    EXPECT_EQ(b.read16(compass + kSpriteFlags) & spriteflag::kRotate, spriteflag::kRotate);
    EXPECT_EQ(b.read16(compass + kSpriteOriginX), (b.read16(compass + kSpriteWidth) * 8u) & 0xFFF0u);
    // Both legend pictures stand at (486, 99) pixels.
    for (std::uint32_t k = 0; k < 2; ++k) {
        const std::uint32_t legend = r.word(route_ee::kWorkLegendSprites + 4 * k);
        EXPECT_EQ(b.read16(legend + kSpriteX), 7776u) << k;
        EXPECT_EQ(b.read16(legend + kSpriteY), 1584u) << k;
    }
    // The fog starts black and opaque.
    EXPECT_EQ(b.read32(route_view_ee::kFogColour), 0x80000000u);
}

TEST(DeploymentScene, ReleaseGivesBackEveryBlockTheAiWordsAndTheMapView) {
    SceneRig r;
    BootImage& b = r.boot();
    // The AI set-up keeps its path grids for the heap's whole life: a first scene makes them.
    r.fe().build_deployment_scene();
    r.fe().release_deployment_scene();
    const std::uint32_t free_before = b.heap.free_bytes();
    const std::vector<HeapBlock> chain_before = free_chain(b);

    r.fe().build_deployment_scene();
    ASSERT_NE(b.read32(0x3A84C8), 0u);
    // Placing the cursor marker on the ground built the map view; the map is shown with markers.
    MapViewCache& cache = r.game().map_view_cache();
    ASSERT_TRUE(cache.view);
    cache.draw_items.resize(2);
    r.game().map_scene() = {1, 10.0f, 20.0f};
    r.fe().release_deployment_scene();

    EXPECT_EQ(b.read32(kRecordWord), 0u);
    EXPECT_EQ(b.read32(kFrameStep), 1u);
    EXPECT_FALSE(cache.view);
    EXPECT_EQ(cache.stamp, nullptr);
    EXPECT_TRUE(cache.draw_items.empty());
    EXPECT_EQ(r.game().map_scene().shown, 0u);
    EXPECT_EQ(r.game().map_scene().origin_x, 0.0f);
    for (const std::uint32_t w : kAiWords) EXPECT_EQ(b.read32(w), 0u) << std::hex << w;
    EXPECT_EQ(b.heap.free_bytes(), free_before);
    EXPECT_EQ(free_chain(b), chain_before);
}

TEST(DeploymentScene, AiBuffersStayWhenTheRecordDidNotSetThemUp) {
    SceneRig r;
    BootImage& b = r.boot();
    r.fe().build_deployment_scene();
    b.write8(r.record() + sc::kAiSetUp, 0);
    std::array<std::uint32_t, 28> held{};
    for (std::size_t i = 0; i < kAiWords.size(); ++i) held[i] = b.read32(kAiWords[i]);
    r.fe().release_deployment_scene();
    for (std::size_t i = 0; i < kAiWords.size(); ++i) {
        ASSERT_NE(held[i], 0u) << std::hex << kAiWords[i];
        EXPECT_EQ(b.read32(kAiWords[i]), held[i]) << std::hex << kAiWords[i];
        EXPECT_EQ(b.read32(held[i] - 16 + 8), 0u) << std::hex << kAiWords[i];  // still allocated
    }
}

TEST(DeploymentScene, MissingRouteEntryTableIsNotedOnceAndTheOtherBuffersAreFreed) {
    SceneRig r;
    BootImage& b = r.boot();
    for (int round = 0; round < 2; ++round) {
        r.fe().build_deployment_scene();
        b.heap.free(b.read32(kRouteEntryTable));
        b.write32(kRouteEntryTable, 0);
        r.fe().release_deployment_scene();
        for (const std::uint32_t w : kAiWords) EXPECT_EQ(b.read32(w), 0u) << std::hex << w;
    }
    const auto& notes = r.game().notes();
    EXPECT_EQ(std::count(notes.begin(), notes.end(), std::string(kNoRouteEntries)), 1);
}

TEST(DeploymentScene, RouteEntryTableFreesTheFileCopyOrElseTheListedBlocks) {
    SceneRig r;
    BootImage& b = r.boot();
    r.fe().build_deployment_scene();
    // The set-up's table holds the route file's copy; replace it by a list of two blocks.
    const std::uint32_t table = b.read32(kRouteEntryTable);
    b.heap.free(b.read32(table + stage_route_ee::kBlockFile));
    b.write32(table + stage_route_ee::kBlockFile, 0);
    const std::uint32_t one = b.alloc(32, 16, 74), two = b.alloc(32, 16, 74);
    b.write16(table, 2);
    b.write32(table + 4, one);
    b.write32(table + 8, two);
    const std::size_t before = blocks_tagged(b, 74);
    r.fe().release_deployment_scene();
    EXPECT_EQ(blocks_tagged(b, 74), before - 3);
    EXPECT_NE(b.read32(kRouteEntryTable), 0u);  // the word itself is left
}

TEST(DeploymentScene, RouteSlotByteAboveSixtyFourBuildsSixtyFourWorkAreas) {
    test::DeploymentPack p = scene_pack();
    p.route_slot_byte = 100;
    SceneRig r(p);
    BootImage& b = r.boot();
    r.fe().build_deployment_scene();
    const std::uint32_t s = r.record();
    EXPECT_EQ(b.read8(s + route_ee::kWorkPathRoutes), 64u);
    std::vector<std::uint32_t> areas;
    for (std::uint32_t j = 0; j < 64; ++j) areas.push_back(r.word(route_ee::kWorkPathBlocks + 4 * j));
    for (std::uint32_t j = 0; j < 3; ++j) areas.push_back(r.word(route_ee::kWorkOtherPaths + 4 * j));
    for (const std::uint32_t a : areas) ASSERT_EQ(test::heap_tag(b, a), sc::kRouteWorkTag);
    std::sort(areas.begin(), areas.end());
    EXPECT_EQ(std::unique(areas.begin(), areas.end()), areas.end());
    EXPECT_EQ(blocks_tagged(b, sc::kRouteWorkTag), 67u);
    EXPECT_EQ(test::heap_tag(b, r.word(route_ee::kWorkUnitMarks)), sc::kModelGroupTag);

    r.fe().release_deployment_scene();
    EXPECT_EQ(blocks_tagged(b, sc::kRouteWorkTag), 0u);
}

// The single objects.

TEST(DeploymentSceneObjects, CameraObjectTakesPresetOneWithItsOrbit) {
    SceneRig r;
    BootImage& b = r.boot();
    r.fe().route_view_setup(0);
    const std::uint32_t o = r.fe().scene_camera_object();
    EXPECT_EQ(test::heap_tag(b, o), sc::kCameraObjectTag);
    EXPECT_EQ(b.read8(o + sc::camera_object::kPreset), 1u);
    EXPECT_EQ(test::ee64(b, o + sc::camera_object::kYaw), 180u);
    EXPECT_EQ(test::ee64(b, o + sc::camera_object::kYawStep), 0u);
    EXPECT_EQ(test::ee64(b, o + sc::camera_object::kSector), ~std::uint64_t{0});
    const std::uint32_t cam = b.read32(o + sc::camera_object::kCamera);
    EXPECT_EQ(test::heap_tag(b, cam), 1u);
    EXPECT_EQ(b.read_float(cam + route_view_ee::kCamEye + 8), -100.0f);
    EXPECT_EQ(b.read_float(cam + route_view_ee::kCamDistance), r.pack.preset_distances[1]);
    EXPECT_EQ(b.read_float(cam + route_view_ee::kCamPitch), r.pack.preset_angles[1]);
    EXPECT_EQ(b.read_float(cam + route_view_ee::kCamYaw), 0.0f);
}

TEST(DeploymentSceneObjects, DepthClearWritesOnlyDepthOverTheWholeScreen) {
    SceneRig r;
    BootImage& b = r.boot();
    const std::uint32_t o = r.fe().depth_clear_object();
    EXPECT_EQ(test::heap_tag(b, o), sc::kDepthClearTag);
    EXPECT_NE(b.read32(o + sc::depth_clear::kPacket), 0u);
    const std::uint32_t test_packet = b.read32(o + sc::depth_clear::kTestPacket);
    const std::uint32_t start = b.read32(test_packet + kPacketStart);
    const test::AdPair pair = test::ad_pair(b, start + 32);
    EXPECT_EQ(pair.reg, gsreg::kTest1);
    EXPECT_EQ(pair.data, 0x32001u);
    EXPECT_EQ(test::gif_tag(b, start + 16).eop, 0u);  // sealed without the end flag

    const std::uint32_t s = b.read32(o + sc::depth_clear::kSprite);
    EXPECT_EQ(test::heap_tag(b, s), 10u);
    EXPECT_EQ(b.read32(s + 0), 6720u);
    EXPECT_EQ(b.read32(s + 4), 15360u);
    EXPECT_EQ(b.read16(s + kSpriteFlags), 0x1022u);
    EXPECT_EQ(b.read16(s + kSpriteU1), 256u);
    EXPECT_EQ(b.read_float(s + kSpriteScaleX), 40.0f);  // 640 / 16
    EXPECT_EQ(b.read_float(s + kSpriteScaleY), 28.0f);  // 448 / 16
    EXPECT_EQ(b.read32(s + 24), 1234u);                 // the minimum depth, truncated
    EXPECT_EQ(b.read8(s + kSpriteAlpha), 128u);
}

TEST(DeploymentSceneObjects, DepthStatePacketIsSealedWithTheEndFlagAfterTestAndZbuf) {
    SceneRig r;
    BootImage& b = r.boot();
    const std::uint32_t p = r.fe().depth_state_packet();
    const std::uint32_t start = b.read32(p + kPacketStart);
    EXPECT_EQ(test::gif_tag(b, start + 16).eop, 1u);
    EXPECT_EQ(test::gif_tag(b, start + 16).nloop, 2u);
    EXPECT_EQ(test::ad_pair(b, start + 32).reg, gsreg::kTest1);
    EXPECT_EQ(test::ad_pair(b, start + 48).reg, gsreg::kZBuf1);
    EXPECT_EQ(b.read32(p + kPacketWrite), start + 80);  // the seal's end: two pairs and the ret tag
}

TEST(DeploymentSceneObjects, RouteWorkAreaStartsEmptyWithEverySegmentToRebuild) {
    SceneRig r;
    BootImage& b = r.boot();
    namespace pb = route_ee::path_block;
    const std::uint32_t a = r.fe().route_work_area();
    EXPECT_EQ(test::heap_size(b, a), sc::kRouteWorkSize);
    for (const std::uint32_t i : {0u, 1u, 999u}) EXPECT_EQ(b.read16(a + 100 + 96 * i), 0xFFFFu) << i;
    EXPECT_EQ(b.read16(a + 102), 0u);
    EXPECT_EQ(b.read8(a + 97016), 1u);
    EXPECT_EQ(b.read8(a + 97215), 1u);
    EXPECT_EQ(b.read8(a + 97216), 0u);
    EXPECT_EQ(b.read8(a + 97424), 1u);
    for (std::uint32_t k = 0; k < 2; ++k)
        EXPECT_EQ(test::heap_size(b, b.read32(a + pb::kPackets + 4 * k)), 16u + 64144u) << k;
    const std::size_t in_use = test::heap_in_use(b);
    r.fe().release_route_work_area(a);
    EXPECT_EQ(test::heap_in_use(b), in_use - 3);
    r.fe().release_route_work_area(0);
}

TEST(DeploymentSceneObjects, TintTurnsTheChainsClutsIntoTheSquadColourKeepingAlpha) {
    struct Case {
        std::uint8_t colour;
        std::size_t squad;
    };
    for (const Case c : {Case{0, 0}, Case{2, 2}, Case{5, 1}}) {
        SceneRig r;
        BootImage& b = r.boot();
        const std::vector<std::uint8_t> chain = test::DeploymentPack::chain();
        const std::uint32_t at = b.alloc(static_cast<std::uint32_t>(chain.size()), 16, 8);
        test::put_bytes(b, at, chain);
        const std::uint32_t object = b.alloc_zeroed(96, 16, 80);
        b.write32(object + sc::cursor::kChain, at);
        const std::int32_t uploads = b.gs_upload_count;
        r.fe().tint_bank_chain(object, c.colour);
        const auto& rgb = r.pack.squad_colours[c.squad];
        std::uint32_t bank = at;
        for (std::uint32_t n = 0; n < test::DeploymentPack::kChainBanks; ++n) {
            const std::uint32_t clut = bank + b.read32(bank + 4);
            for (std::uint32_t i = 0; i < test::DeploymentPack::kClutEntries; ++i)
                ASSERT_EQ(b.read32(clut + 16 + 4 * i),
                          rgb[0] | rgb[1] << 8 | rgb[2] << 16 | (0x10u + i) << 24)
                    << int{c.colour} << " bank " << n << " entry " << i;
            bank += b.read32(bank + 12);
        }
        EXPECT_EQ(b.gs_upload_count, uploads + 1);
        r.fe().tint_bank_chain(0, c.colour);
        EXPECT_EQ(b.gs_upload_count, uploads + 1);
    }
}

// A damaged chain (a pack block whose own offsets lead out of its copy) is refused before the tint
// writes a word outside the copy: not at EE address 0 onwards, not over the heap's block headers.
TEST(DeploymentSceneObjects, TintRefusesAChainThatLeadsOutOfItsCopy) {
    struct Case {
        const char* what;
        std::uint32_t bank;   // 0 or 1: the chain's bank whose word is rewritten
        std::uint32_t field;  // 4: its CLUT's offset; 12: the next bank's; 16: the CLUT's data size
        std::uint32_t value;
        const char* refusal;  // how the text begins
    };
    const Case cases[] = {
        {"a CLUT offset that wraps to EE address 0", 1, 4, 0u, "texture transfer block at offset "},
        {"a CLUT offset past the copy", 0, 4, 0x10000, "texture transfer block at offset "},
        {"a CLUT larger than the copy", 1, 16, 0x100000, "texture transfer data at offset "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneRig r;
        BootImage& b = r.boot();
        const std::vector<std::uint8_t> chain = test::DeploymentPack::chain();
        const std::uint32_t at = b.alloc(static_cast<std::uint32_t>(chain.size()), 16, 8);
        test::put_bytes(b, at, chain);
        const std::uint32_t bank = c.bank == 0 ? at : at + b.read32(at + 12);
        std::uint32_t value = c.value;
        if (c.field == 4 && c.value == 0) value = 0u - bank;  // the CLUT at EE address 0
        if (c.field == 16) {
            b.write32(bank + b.read32(bank + 4) + 12, value);  // the CLUT block's data size
        } else {
            b.write32(bank + c.field, value);
        }
        const std::uint32_t object = b.alloc_zeroed(96, 16, 80);
        b.write32(object + sc::cursor::kChain, at);
        const std::vector<std::uint8_t> low(b.ee_ram.begin(), b.ee_ram.begin() + 0x1000);
        try {
            r.fe().tint_bank_chain(object, 1);
            ADD_FAILURE() << "tinted";
        } catch (const GameFileError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.refusal, 0), 0u) << e.what();
        }
        EXPECT_TRUE(std::equal(low.begin(), low.end(), b.ee_ram.begin())) << "EE 0.. written";
        EXPECT_EQ(test::heap_walk_fault(b), "");
    }
}

}  // namespace
}  // namespace mr
