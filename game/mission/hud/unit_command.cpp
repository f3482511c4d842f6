// The squad order a unit is given by the player's squad commands and by its own order events.
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/hud/ui_systems.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/units/unit_fields.hpp"

namespace mr {

// Gives a unit an order kind and a goal point near its position. The focused unit takes its angle
// from the camera yaw, another unit from its own yaw plus yaw goal. A unit whose order kind is
// already 1 is left untouched, goal included, so such an order can't be replaced through this
// call.
void UiSystems::issue_unit_command(std::int32_t unit, std::int16_t kind) {
    const UnitRecord& r = *unit_at(unit);
    const float angle = unit == (world->focused_unit & 0x7FFF) ? mem.read_float(camera_ee::kYaw)
                                                                : ee_add(r.f32(unit_field::kYaw), r.f32(unit_field::kYawGoal));
    CommandRecord& c = world->commands.at(static_cast<std::size_t>(unit));
    if (c.s16(command_field::kOrderKind) == 1) return;
    c.set<std::int16_t>(command_field::kOrderKind, kind);
    float dz = 0;
    float dx = 0;
    ee_sincos(angle, 10.0f, dz, dx);
    c.set<std::int32_t>(command_field::kGoalX, f2i_fixed4(ee_add(r.f32(unit_field::kX), dx)));
    c.set<std::int32_t>(command_field::kGoalZ, f2i_fixed4(ee_add(r.f32(unit_field::kZ), dz)));
}

}  // namespace mr
