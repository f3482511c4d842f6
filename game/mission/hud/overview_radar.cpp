// The overview map's marks and circles and the radar (see overview_radar.hpp). Not translated
// yet: the marks, circles and radar report themselves.
#include "game/mission/hud/overview_radar.hpp"

#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"

namespace mr {

float overview_tile_scale(UiSystems& ui) {
    const std::int16_t w = ui.world->terrain.width, d = ui.world->terrain.depth;
    return 16.0f / static_cast<float>(w > d ? w : d);
}

float UiSystems::overview_y_offset(float scale) {
    const float factor = mem.read_float(overview_ee::kOffsetFactor);
    return factor < mem.read_float(overview_ee::kOffsetLimit) ? factor * scale : 160.0f;
}

void unit_marks(UiSystems& ui, float, float, float, std::uint32_t, std::uint8_t) {
    ui.sim->report_not_ported("unit_marks", -1);
}
void overview_range_rings(UiSystems& ui) { ui.sim->report_not_ported("overview_range_rings", -1); }
void UiSystems::radar() { sim->report_not_ported("UiSystems::radar", -1); }

}  // namespace mr
