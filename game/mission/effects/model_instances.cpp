#include "game/mission/effects/model_instances.hpp"

#include "game/frontend/game.hpp"
#include "game/machine/simulation.hpp"

namespace mr {

namespace {

InstanceRoutines not_ported_routines() {
    InstanceRoutines r;
    // The record is cleared: its callers read the bone count and bone array it would have set,
    // and heap bytes left as they were would send them through a count of anything up to 2^31.
    r.create = [](BootImage& boot, const InstanceCreate& call) {
        boot_log_note_once(boot,
                           "not ported: instance_create (model instance set-up); the instance is "
                           "left without bones");
        boot.ee().fill(call.instance, kModelInstanceSize, 0);
    };
    r.clone = [](BootImage& boot, const InstanceClone& call) {
        boot_log_note_once(boot,
                           "not ported: instance_clone (model instance copy); the instance is left "
                           "without bones");
        boot.ee().fill(call.destination, kModelInstanceSize, 0);
    };
    return r;
}

}  // namespace

InstanceRoutines& instance_routines() {
    static InstanceRoutines routines = not_ported_routines();
    return routines;
}

void instance_create(BootImage& boot, const InstanceCreate& call) { instance_routines().create(boot, call); }

void instance_clone(BootImage& boot, const InstanceClone& call) { instance_routines().clone(boot, call); }

void instance_setup(UnitSystems& u, const InstanceSetup& call) {
    if (call.flags & 0x8000) {
        u.sim->count_hit("FUN_00159070 first-time instance creation (heap)");
        return;
    }
    u.sim->count_hit("not ported: UnitSystems::instance_setup (model instance set-up)");
}

}  // namespace mr
