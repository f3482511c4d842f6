#include "game/mission/units/unit_effects.hpp"

namespace mr {

void start_step_effects(UnitSystems& u, std::int32_t) { u.sim->count_hit("unit step effects not ported"); }
void start_dash_effects(UnitSystems& u, std::int32_t) { u.sim->count_hit("unit dash effects not ported"); }
void weapon_pose_step(UnitSystems& u, std::int32_t) { u.sim->count_hit("unit weapon pose not ported"); }
void release_effect_pool_slots(UnitSystems& u, std::int32_t, std::int32_t, std::int32_t) {
    u.sim->count_hit("unit effect pool slots not ported");
}

}  // namespace mr
