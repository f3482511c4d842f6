#pragma once
// The builder stage: the 20 x 15 stage fixture with a unit world (StageUnitWorld) and the HUD's data,
// on a FrontEndGame whose stage files are set up as the campaign's stage set-up leaves them, with
// recording model-instance routines in place (instance_create gives the instance `bones` zeroed
// bone records, instance_clone records its arguments). A whole mission boots on it: the mission
// boot's tests and the mission load's fuzz target.
//
// Header-only so that only the test programs that use it link the game's code.

#include "game/frontend/game.hpp"
#include "game/machine/boot_image.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/front_end_data.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/hud_fixture.hpp"
#include "tests/support/stage_fixture.hpp"
#include "tests/support/unit_world_builder.hpp"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace mr::test {

struct InstanceLog {
    std::vector<InstanceCreate> created;
    std::vector<InstanceClone> cloned;
};

inline InstanceRoutines recording_instances(InstanceLog& log, std::int32_t bones) {
    InstanceRoutines r;
    r.create = [&log, bones](BootImage& boot, const InstanceCreate& call) {
        log.created.push_back(call);
        const std::uint32_t array =
            boot.alloc_zeroed(static_cast<std::uint32_t>(bones) * kBoneRecordSize, 16, 200);
        boot.write32(call.instance + kInstanceBoneCount, static_cast<std::uint32_t>(bones));
        boot.write32(call.instance + kInstanceBones, array);
    };
    // A clone holds nothing of its own (no arrays, no attached instance), so that releasing it frees
    // nothing, as a real clone's release frees only what its clone allocated.
    r.clone = [&log](BootImage& boot, const InstanceClone& call) {
        log.cloned.push_back(call);
        boot.ee().fill(call.destination, kModelInstanceSize, 0);
    };
    return r;
}

// A 20 x 15 map with three tile types, two object kinds (1 and 2; kind 0 is the empty entry) and
// one extra object.
inline StageMap stage_map_20x15() {
    StageMap map(20, 15);
    map.tile_types = {StageMapTileType::flat(0), StageMapTileType::flat(25), StageMapTileType::flat(-10)};
    map.kinds = {{}, {0x1000, 7, 30, 0, 10, 0, 10, {0, 5, 0, 0}}, {0x0001, 8, 12, -5, 5, -5, 5, {}}};
    map.extras = {{0, 9, 4, 0, 2, 0, 2, {3, 0, 0, 0}}};
    map.tile(1, 0).type = 1;
    map.tile(2, 3).type = 2;
    map.tile(2, 3).placements = {{1, 0, 0, 0, 0, 0}, {2, 10, 5, -10, 0x40, 0}};
    map.set_layer(2, 199, 149, 77);
    return map;
}

// The builder stage's EE data and archive files: the unit world, the 20 x 15 stage with the world's
// StageTable as its table file, the HUD's data, stage number 5 unless another is given.
inline void add_builder_stage(const StageUnitWorld& world, FrontEndData& data, CdaArchiveBuilder& archive,
                              std::uint16_t stage = 5) {
    world.add_to(data, archive);
    StageFixture(stage_map_20x15()).stage_table_file(world.table()).stage_files(stage).add_to(data, archive);
    HudFixture hud;
    hud.stage = stage;
    hud.add_to(data, archive);
    data.put16(kEeStageNumber, stage);
}

// What the builder stage's Game is given after it is made: the HUD's leftovers of an earlier
// scene and the settings pushed into the boot image.
inline void prepare_builder_stage(Game& game) {
    HudFixture::prepare(game.boot());
    game.push_settings();
}

// The builder stage on a FrontEndGame, its stage set up unless `set_up` is false; model instances
// are recorded.
struct BuilderStage {
    InstanceLog instances;
    ScopedInstanceRoutines routines{recording_instances(instances, 3)};
    std::unique_ptr<FrontEndGame> g;
    explicit BuilderStage(GameOptions options, StageUnitWorld world = {}, bool set_up = true,
                          std::uint16_t stage = 5) {
        FrontEndData data;
        CdaArchiveBuilder archive;
        add_builder_stage(world, data, archive, stage);
        g = std::make_unique<FrontEndGame>(data, std::move(options), archive);
        prepare_builder_stage(*g->game);
        if (set_up) stage_setup(g->boot(), 0);
    }
    Game& game() const { return *g->game; }
};

}  // namespace mr::test
