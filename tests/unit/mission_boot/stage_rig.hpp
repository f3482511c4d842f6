#pragma once
// A Game booted on a StageFixture, with recording model-instance routines in place: instance_create
// gives the instance `bones` zeroed bone records, instance_clone records its arguments.

#include "game/frontend/game.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "tests/support/builder_stage.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/stage_fixture.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace mr::test {

// A model file for ModelByteInstances: 32 bytes of the bone count.
inline std::vector<std::uint8_t> bone_model(std::uint8_t bones) { return std::vector<std::uint8_t>(32, bones); }

// Recording model-instance routines whose instance_create gives the instance the bone count in its
// model's first byte and, for a sub-model, an attached instance with the sub-model's first byte as
// its bone count.
struct ModelByteInstances {
    std::vector<InstanceCreate> created;
    std::vector<InstanceClone> cloned;
    InstanceRoutines routines() {
        InstanceRoutines r;
        r.create = [this](BootImage& b, const InstanceCreate& c) {
            created.push_back(c);
            b.write32(c.instance + kInstanceBoneCount, c.model != 0 ? b.read8(c.model) : 0);
            if (c.sub_model != 0) {
                const std::uint32_t attached = b.alloc_zeroed(kModelInstanceSize, 16, 129);
                b.write32(attached + kInstanceBoneCount, b.read8(c.sub_model));
                b.write32(c.instance + kInstanceAttached, attached);
            }
        };
        r.clone = [this](BootImage&, const InstanceClone& c) { cloned.push_back(c); };
        return r;
    }
};

struct StageRig {
    InstanceLog log;
    ScopedInstanceRoutines routines;
    std::unique_ptr<FrontEndGame> game;

    // bones < 0: the routines in force (the model routines) stay. `damage` changes the archive's
    // files before the game is made (CdaArchiveBuilder::overwrite: a file damaged on the disc).
    explicit StageRig(const StageFixture& stage, std::int32_t bones = 3, FrontEndData data = FrontEndData(),
                      const std::function<void(CdaArchiveBuilder&)>& damage = {})
        : routines(bones >= 0 ? recording_instances(log, bones) : instance_routines()) {
        CdaArchiveBuilder archive;
        stage.add_to(data, archive);
        if (damage) damage(archive);
        game = std::make_unique<FrontEndGame>(data, GameOptions{}, archive);
    }
    BootImage& boot() const { return game->boot(); }
    BootLog& log_lists() const { return game->game->boot_log(); }
};

}  // namespace mr::test
