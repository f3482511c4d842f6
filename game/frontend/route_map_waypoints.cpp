// Waypoint models on the ROUTE SETUP map: the stacking rule for waypoints that share a cell, a
// marker record's two model instances stood on the ground, the focused record placed at the
// selected route's first waypoint, and a marker's heading.
#include "game/frontend/front_end.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/route_view.hpp"
#include "game/machine/ee_float.hpp"

namespace mr {

namespace {

// A model instance's words used here: its position (f32 x, y, z), its heading (the root's y
// angle) and the record whose word +0x2C the focused record takes as its map word.
constexpr std::uint32_t kInstanceX = 0x0, kInstanceY = 0x4, kInstanceZ = 0x8, kInstanceHeading = 0x10;
constexpr std::uint32_t kInstanceRecord = 0x20, kRecordMapWord = 0x2C;

std::uint32_t waypoint_at(EeView ee, std::uint32_t route, std::int32_t i) {
    return ee.read32(route) + route_ee::kPointSize * static_cast<std::uint32_t>(i);
}

}  // namespace

std::int32_t FrontEnd::waypoint_stack_counts(std::uint32_t route, std::int16_t i, std::int16_t& plain,
                                             std::int16_t& flagged) const {
    plain = 0;
    flagged = 0;
    const std::int32_t count = static_cast<std::int16_t>(ee.read16(route + route_ee::kHeaderCount));
    if (i < 0 || i >= count) return -1;
    const std::uint32_t own = waypoint_at(ee, route, i);
    const std::uint16_t x = ee.read16(own + route_ee::kPointX), z = ee.read16(own + route_ee::kPointZ);
    std::int32_t matches = 0;
    for (std::int32_t j = 0; j < count; ++j) {
        const std::uint32_t p = waypoint_at(ee, route, j);
        if (ee.read16(p + route_ee::kPointX) != x || ee.read16(p + route_ee::kPointZ) != z) continue;
        ++matches;
        ++((ee.read16(p + route_ee::kPointFlags) & 1) != 0 ? flagged : plain);
    }
    // Waypoint i itself was counted among the matches.
    --((ee.read16(own + route_ee::kPointFlags) & 1) != 0 ? flagged : plain);
    return matches - 1;
}

void FrontEnd::place_waypoint_model(float x, float z, std::uint32_t record, std::uint32_t route, std::int16_t i) const {
    std::int16_t plain = 0, flagged = 0;
    (void)waypoint_stack_counts(route, i, plain, flagged);
    const float ground = map_ground_height(x, z);
    const EeFpuScope fpu;
    ee.write_float(record + route_ee::kFocusX, x);
    ee.write_float(record + route_ee::kFocusZ, z);
    // Each waypoint already on the cell sinks the model: a plain one by 6, a flagged one by 2.5.
    const float y = ee_add(ee_add(ground, -6.0f * static_cast<float>(plain)), -2.5f * static_cast<float>(flagged));
    ee.write_float(record + route_ee::kFocusY, y);
    const float w = ee_add(y, -1.0f);
    for (const std::uint32_t field : {route_ee::kFocusInstance, route_ee::kFocusWaypointInstance}) {
        const std::uint32_t inst = ee.read32(record + field);
        ee.write_float(inst + kInstanceX, 0.0f);
        ee.write_float(inst + kInstanceZ, 0.0f);
        ee.write_float(inst + kInstanceY, w);
    }
    const std::uint32_t shown = ee.read32(record + (i == -1 ? route_ee::kFocusInstance : route_ee::kFocusWaypointInstance));
    ee.write32(record + route_ee::kFocusMapWord, ee.read32(ee.read32(shown + kInstanceRecord) + kRecordMapWord));
}

void FrontEnd::place_cursor_marker(std::uint32_t work) const {
    const std::uint32_t first = ee.read32(work + route_ee::kWorkArray);
    const std::int32_t cx = static_cast<std::int16_t>(ee.read16(first + route_ee::kPointX));
    const std::int32_t cz = static_cast<std::int16_t>(ee.read16(first + route_ee::kPointZ));
    const std::uint32_t route = ee.read32(work + route_ee::kWorkHeaders) + route_ee::kHeaderSize * ee.read8(work + route_ee::kWorkSquad);
    const auto selected = static_cast<std::int16_t>(ee.read16(work + route_ee::kWorkWaypoint));
    const std::uint32_t record = ee.read32(work + route_ee::kWorkFocus);
    {
        const EeFpuScope fpu;
        place_waypoint_model(ee_add(static_cast<float>(10 * cx), 5.0f), ee_add(static_cast<float>(10 * cz), 5.0f), record,
                             route, selected);
    }
    // The heading of the waypoint the route selection names, in steps of the factor word.
    const auto index = static_cast<std::int16_t>(ee.read16(route_ee::kSelectedWaypoint));
    const std::uint32_t point = waypoint_at(ee, ee.read32(route_ee::kSelectedHeader), index);
    const float steps = static_cast<float>(ee.read8(point + route_ee::kPointDirection) + 8);
    set_marker_heading(steps * ee.read_float(route_view_ee::kListWordE), record);
}

void FrontEnd::set_marker_heading(float heading, std::uint32_t record) const {
    ee.write_float(record + route_ee::kFocusHeading, heading);
    ee.write_float(ee.read32(record + route_ee::kFocusInstance) + kInstanceHeading, heading);
    ee.write_float(ee.read32(record + route_ee::kFocusWaypointInstance) + kInstanceHeading, heading);
}

}  // namespace mr
