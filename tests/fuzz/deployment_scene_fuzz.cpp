// The deployment screen's map scene over its stage (DeploymentSceneFiles, front_end_fixtures.hpp):
// the deployment set-up's tidying of the stage's routes, which loads the route file (an entry table
// of {u32 offset, u32 size} rows, then routes of 16-byte points, named with the route descriptor),
// the scene build from the stage's data pack (a table of {u32 offset, u32 size} rows, then the
// models, texture banks and the cursor's bank chain that the scene and its two map windows copy
// out of it, instanced by the game's own model routines), three frames of both map windows drawn
// over the squads' routes, the ground heights that the map view gives, and the release. When the
// map's data file is the file edited, the map is loaded again from it and built (the map's models
// recorded, not instanced: stage_map has the map build's own target).
//
// Input: an edit of one of the files (ArchiveEntryRig::next_edit: u8 the file, modulo 3: the pack,
// the route file, the map's data file; u16 where the bytes go, u16 the size afterwards, the bytes).
//
// What must hold: the map build (when its file is the one edited), the set-up and the scene build
// end, or stop with the heap's exhaustion, a table row or member outside its file, or an error of
// the EE image's, a texture bank's or its GS upload's, a pack block's, the route file's, the model
// routines', the map build's ("map: ", counts and a tile grid it has no room for) or the map view's
// own (a map whose size its terrain refuses), the heap still walking and no EE byte outside the
// heap changed on a page that the map build and the first visit left alone; the map windows draw
// and the map view measures without error; the release
// gives back every heap block that the build took but the path grids the AI set-up keeps for the
// mission (a first visit with the files as built allocates them before every input, so only a grid
// grown for a larger map is new), the heap still walking; no EE byte outside the heap changes on a
// 4 KiB page that the first visit left alone (the scene's and the AI set-up's globals lie on
// those pages; a write steered by the files would land elsewhere).
//
// With the pack edited, what the game itself does with a damaged model is allowed: the release
// frees an instance's model only when the model's kind gave the instance one, so the copy of a
// model of another kind stays. (The model routines bind a pack's models in place by the bone counts
// and offsets they hold, each held to its copy of the pack block.)
//
// Reached (mr::fuzz::reached, the corpus test's probe): the scene built, drawn and released.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/machine/world.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/boot/stage_routes.hpp"
#include "tests/fuzz/archive_entry_rig.hpp"
#include "tests/fuzz/ee_checks.hpp"
#include "tests/fuzz/front_end_fixtures.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/front_end_frame.hpp"
#include "tests/support/stage_ai_data_builder.hpp"

namespace {

using Files = mr::fuzz::DeploymentSceneFiles;
constexpr std::size_t kPackRoom = 0, kMapRoom = 2;
constexpr std::uint8_t kPackCopyTag = 8;  // a block copied out of the pack

// The map's models recorded as the builder stage records them; the log emptied for each input.
struct MapInstances {
    mr::test::InstanceLog log;
    mr::ScopedInstanceRoutines scoped{mr::test::recording_instances(log, 3)};
};

// The AI set-up's path grids: kept from one visit to the next, a larger one allocated for a larger map.
constexpr std::uint32_t kGridWords[] = {mr::world_ee::kPathWork, mr::world_ee::kPassGrid};

// Three frames of both map windows drawn over the squads' routes, and the map view's ground
// heights on and off the map.
void show_and_measure(mr::Game& game) {
    mr::BootImage& b = game.boot();
    const std::uint32_t record = b.read32(mr::route_ee::kWorkAreaWord);
    for (int frame = 0; frame < 3; ++frame) {
        mr::test::front_end_frame(game, 0, [&](const mr::FrontEnd& f) {
            for (const std::uint32_t field : {mr::route_ee::kWorkMapWindow, mr::route_ee::kWorkSquadWindow}) {
                const std::uint32_t w = b.read32(record + field);
                f.map_window_slide(w);
                f.map_window_draw(w, mr::route_ee::kHeaders, static_cast<std::int8_t>(frame - 1));
                f.map_window_queue(w);
            }
            return 0;
        });
    }
    const mr::FrontEnd fe = mr::FrontEnd::over(b, &game);
    for (const float x : {-50.0f, 5.0f, 1000.0f, 1999.0f, 2500.0f})
        for (const float z : {-50.0f, 700.0f, 1499.0f, 2000.0f}) (void)fe.map_ground_height(x, z);
}

struct Rig {
    Files f;
    mr::fuzz::ArchiveEntryRig files{f.data, {}, f.archive, f.rooms};
    mr::PremissionServices services;
    std::vector<mr::fuzz::EeRange> scene_pages;  // pages outside the heap that the first visit wrote
    std::vector<mr::fuzz::EeRange> map_pages;    // and those that the map build wrote
    std::vector<std::uint8_t> rebuilt;            // the EE after the map build, when the map's file is edited
    Rig() {
        files.restore_files();
        mr::serve_stage_unit_data_load(services);
        files.g.game->services = &services;
        mr::BootImage& b = files.g.boot();
        const std::vector<std::uint8_t> unbuilt = b.ee_ram;
        build_map(b);
        map_pages = mr::fuzz::written_pages(unbuilt, b.ee_ram);
        mr::test::load_stage_ai(b, mr::test::StageAiData{}, 20, 15);
        b.write32(mr::world_ee::kCommandArray, b.alloc_zeroed(120 * 32, 16, 3));
        mr::test::put_stage_routes(b, Files::kStage, Files::kRouteFile, f.routes);
        // The first visit: what outlives the scene (the path grids) is there before every input.
        const std::vector<std::uint8_t> before = b.ee_ram;
        const mr::FrontEnd fe = files.g.fe();
        fe.clamp_stage_routes();
        fe.build_deployment_scene();
        show_and_measure(*files.g.game);
        fe.release_deployment_scene();
        scene_pages = mr::fuzz::written_pages(before, b.ee_ram);
        map_pages.insert(map_pages.end(), scene_pages.begin(), scene_pages.end());
        files.start = b.ee_ram;
        rebuilt = b.ee_ram;
    }
    static void build_map(mr::BootImage& b) {
        MapInstances instances;
        mr::map_build(b);
    }
};

bool refusal_expected(const std::exception& e) {
    const std::string what = e.what();
    return mr::fuzz::outside_its_file(e) ||
           mr::fuzz::starts_with_any(what, {"heap exhausted", "EE read out of range", "EE write out of range",
                                            "texture bank", "GS upload: ", "pack block ",
                                            "bank_upload: not a texture bank at ",
                                            "snapshot is not an SLUS-90741 in-mission state: ", "map: "}) ||
           what == "model bone chain does not terminate";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    const std::size_t room = rig.files.next_edit(data, size);
    const std::string& name = rig.files.rooms[room].name;
    mr::Game& game = *rig.files.g.game;
    mr::BootImage& b = game.boot();
    const mr::FrontEnd fe = rig.files.g.fe();
    game.boot_log() = {};  // its lines would pile up over the inputs
    // The EE as the scene finds it: after the map build when the map's file is the one edited (one
    // memcpy into the rig's buffer: a fresh 32 MiB copy took a third of the time).
    if (room == kMapRoom) {
        // Loaded again from the edited file: the map build keeps a map it finds recorded.
        b.write32(mr::route_ee::kMapHeaderWord, 0);
        b.write32(mr::map_ee::kBackgroundRecorded, 0);
        try {
            Rig::build_map(b);
        } catch (const std::exception& e) {
            FUZZ_CHECK(refusal_expected(e), name + ": map build: " + e.what());
            mr::fuzz::check_heap_walk(b, name);
            mr::fuzz::check_ee_writes(rig.files.start, b, rig.map_pages, name);
            return 0;
        }
        std::memcpy(rig.rebuilt.data(), b.ee_ram.data(), rig.rebuilt.size());
    }
    const std::vector<std::uint8_t>& before = room == kMapRoom ? rig.rebuilt : rig.files.start;
    const std::vector<mr::fuzz::HeapBlock> in_use = mr::fuzz::heap_blocks_in_use(b);

    try {
        fe.clamp_stage_routes();
        fe.build_deployment_scene();
    } catch (const std::exception& e) {
        FUZZ_CHECK(refusal_expected(e), name + ": " + e.what());
        mr::fuzz::check_heap_walk(b, name);
        mr::fuzz::check_ee_writes(before, b, rig.scene_pages, name);
        return 0;
    }
    mr::fuzz::check_heap_walk(b, name);

    try {
        show_and_measure(game);
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, name + ": drawing or measuring: " + e.what());
    }

    try {
        fe.release_deployment_scene();
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, name + ": release: " + e.what());
    }
    mr::fuzz::check_heap_walk(b, name);
    // The blocks the release kept: a grown grid, or with the pack edited a copy of one of its models
    // (tag 8) that the release leaves because its kind gave the instance none.
    std::size_t kept = 0;
    for (const mr::fuzz::HeapBlock& block : mr::fuzz::heap_blocks_in_use(b)) {
        if (std::any_of(in_use.begin(), in_use.end(), [&](const mr::fuzz::HeapBlock& k) { return k.data == block.data; }))
            continue;
        ++kept;
        const bool grid = std::any_of(std::begin(kGridWords), std::end(kGridWords),
                                      [&](std::uint32_t word) { return b.read32(word) == block.data; });
        FUZZ_CHECK(grid || (room == kPackRoom && block.tag == kPackCopyTag),
                   name + ": the release kept the block at " + std::to_string(block.data) + ", tag " +
                       std::to_string(block.tag));
    }
    FUZZ_CHECK(mr::fuzz::heap_in_use(b) == in_use.size() + kept, name + ": a block in use before the build was freed");
    mr::fuzz::check_ee_writes(before, b, rig.scene_pages, name);
    mr::fuzz::reached();
    return 0;
}
