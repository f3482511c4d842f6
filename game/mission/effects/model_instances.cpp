#include "game/mission/effects/model_instances.hpp"

#include "game/frontend/game.hpp"

namespace mr {

namespace {

InstanceRoutines not_ported_routines() {
    InstanceRoutines r;
    r.create = [](BootImage& boot, const InstanceCreate&) {
        boot_log_note_once(boot,
                           "not ported: instance_create (model instance set-up); the instance is "
                           "left as allocated");
    };
    r.clone = [](BootImage& boot, const InstanceClone&) {
        boot_log_note_once(boot,
                           "not ported: instance_clone (model instance copy); the instance is left "
                           "as allocated");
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

}  // namespace mr
