// Bearings between squad members and points, the field-of-view test and the line of sight over a
// byte height layer of the terrain. All single-precision steps run in the EE floating-point mode
// (the entries below set it; the detection passes call the methods under it). Static data, the
// terrain header and its layers come from the mission's starting image.
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/ee_ram.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"

#include <cstdlib>

namespace mr {

namespace brg {

constexpr std::uint32_t kFovHalfAngles = 0x308B60;      // u16 per field-of-view type
constexpr std::uint32_t kMemberAngleDivisor = 0x3A7280;  // f32
constexpr std::uint32_t kPointAngleDivisor = 0x3A7284;   // f32
constexpr std::uint32_t kLayerCellsPerTile = 10;

// Truncating float to int that saturates, NaN giving the maximum.
std::int32_t to_int(float f) {
    if (f != f) return 0x7FFFFFFF;
    return f2i_sat(f);
}

// Steps 2..4 of both bearings over dx and dz.
std::int16_t bearing(std::int32_t dx, std::int32_t dz, float divisor) {
    if (dx == 0) return static_cast<std::int16_t>(dz > 0 ? 0 : 180);
    if (dz == 0) return static_cast<std::int16_t>(dx > 0 ? 90 : -90);
    const float fx = eefp::cvtsi2ss(dx), fz = eefp::cvtsi2ss(dz);
    const std::int32_t t = to_int(ee_div(eefp::mulss(ee_atanf(ee_div(fx, fz)), 180.0f), divisor));
    if (dz > 0) return static_cast<std::int16_t>(t);
    return static_cast<std::int16_t>(dx > 0 ? t + 180 : t - 180);
}

}  // namespace brg

std::int16_t MissionSystems::member_bearing(std::int32_t g, std::int32_t m, std::int32_t g2, std::int32_t m2) {
    SquadAiRecord& r1 = world->squad_ai.at(static_cast<std::size_t>(g)).record;
    SquadAiRecord& r2 = world->squad_ai.at(static_cast<std::size_t>(g2)).record;
    const SquadMember a{&r1, static_cast<std::size_t>(m) * SquadAiRecord::kMemberSize};
    const SquadMember b{&r2, static_cast<std::size_t>(m2) * SquadAiRecord::kMemberSize};
    const std::int32_t dx = b.s32(squad_member::kX) - a.s32(squad_member::kX);
    const std::int32_t dz = b.s32(squad_member::kZ) - a.s32(squad_member::kZ);
    if (dx == 0 && dz == 0) return static_cast<std::int16_t>(a.s8(squad_member::kHeading16B) * 180 / 8);
    return brg::bearing(dx, dz, ram->read_float(brg::kMemberAngleDivisor));
}

std::int16_t MissionSystems::point_bearing(std::int32_t x1, std::int32_t z1, std::int32_t x2, std::int32_t z2) {
    const std::int32_t dx = x2 - x1, dz = z2 - z1;
    if (dx == 0 && dz == 0) return 0;
    return brg::bearing(dx, dz, ram->read_float(brg::kPointAngleDivisor));
}

bool MissionSystems::detection_fov_test(std::int32_t g, std::int32_t m, std::int32_t target_group,
                                        std::int32_t target_slot) {
    SquadAiRecord& r = world->squad_ai.at(static_cast<std::size_t>(g)).record;
    const SquadMember viewer{&r, static_cast<std::size_t>(m) * SquadAiRecord::kMemberSize};
    const std::int16_t h = viewer.s16(squad_member::kHeadingB);
    const auto a = static_cast<std::int16_t>(
        ram->read16(brg::kFovHalfAngles + static_cast<std::uint32_t>(2 * viewer.s8(squad_member::kFovType))));
    const auto lo = static_cast<std::int16_t>(h - a);
    const auto hi = static_cast<std::int16_t>(h + a);
    const std::int32_t lo2 = lo >= -179 ? lo : lo + 360;
    const std::int32_t hi2 = hi < 180 ? hi : hi - 360;
    const std::int32_t b = member_bearing(g, m, target_group, target_slot);
    if (lo >= -179 && hi < 180) return lo2 <= b && b <= hi2;
    return (b <= 180 && b >= lo2) || (b >= -180 && b <= hi2);
}

bool MissionSystems::detection_line_of_sight(std::int32_t layer, std::int32_t x1, std::int32_t y1, std::int32_t z1,
                                             std::int32_t x2, std::int32_t y2, std::int32_t z2) {
    const std::uint32_t header = world->terrain.map_header_address;
    const std::uint32_t base = ram->read32(header + world_ee::kMapLayers + 4 * static_cast<std::uint32_t>(layer)) +
                               static_cast<std::uint32_t>(world_ee::kLayerHeaderSize);
    const auto width = static_cast<std::int16_t>(ram->read16(header + world_ee::kMapWidth));
    const std::int32_t row_cells = static_cast<std::int32_t>(brg::kLayerCellsPerTile) * width;
    const std::int16_t hmin = world->terrain.lowest_height, hmax = world->terrain.highest_height;
    const float scale = ee_div(255.0f, eefp::cvtsi2ss(hmax - hmin));
    const float floor = eefp::cvtsi2ss(hmin);

    const std::int32_t dx = x2 - x1, dz = z2 - z1;
    const bool z_major = std::abs(dx) < std::abs(dz);
    std::int32_t major = z_major ? z1 : x1;
    const std::int32_t target = z_major ? z2 : x2;
    if (major == target) return true;
    const std::int32_t span = std::abs(z_major ? dz : dx);
    const float fspan = eefp::cvtsi2ss(span);
    float minor = eefp::cvtsi2ss(z_major ? x1 : z1);
    float y = eefp::cvtsi2ss(y1);
    const float minor_step = ee_div(eefp::cvtsi2ss(z_major ? dx : dz), fspan);
    const float y_step = ee_div(eefp::cvtsi2ss(y2 - y1), fspan);
    const std::int32_t step = target > major ? 1 : -1;
    // The ray samples each 10-unit cell about ten times running: the ground of a byte is computed
    // when the byte differs from the last one read (the same byte gives the same ground).
    std::int32_t last_byte = -1;
    std::int16_t ground = 0;
    while (major != target) {
        const std::int32_t other = brg::to_int(minor);
        const std::int32_t x = z_major ? other : major;
        const std::int32_t z = z_major ? major : other;
        const std::int32_t cell = x / 10 + (z / 10) * row_cells;
        const std::uint8_t b = ram->read8(base + static_cast<std::uint32_t>(cell));
        if (b != last_byte) {
            last_byte = b;
            const float h = ee_add(ee_div(eefp::cvtsi2ss(b), scale), floor);
            ground = static_cast<std::int16_t>(0u - static_cast<std::uint32_t>(brg::to_int(h)));
        }
        if (ground >= static_cast<std::int16_t>(brg::to_int(y))) return false;
        major += step;
        minor = ee_add(minor, minor_step);
        y = ee_add(y, y_step);
    }
    return true;
}

std::int16_t squad_member_bearing(Simulation& sim, std::int32_t g, std::int32_t m, std::int32_t g2,
                                  std::int32_t m2) {
    EeFpuScope fpu;
    return MissionSystems(sim).member_bearing(g, m, g2, m2);
}

std::int16_t squad_point_bearing(Simulation& sim, std::int32_t x1, std::int32_t z1, std::int32_t x2,
                                 std::int32_t z2) {
    EeFpuScope fpu;
    return MissionSystems(sim).point_bearing(x1, z1, x2, z2);
}

}  // namespace mr
