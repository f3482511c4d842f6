// The camera setters of the scripts, each on a fresh InputSystems view under the EE float mode.
#include "game/mission/squads/camera_services.hpp"

#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/squads/camera/range_step.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "game/mission/units/unit_fields.hpp"

namespace mr {

using namespace camera_ee;

namespace {

// Turned pitch, unit yaw and yaw blocks: a pass subtracts +12 when x >= +8, else adds +20 when
// x < +16, while x < +24 or x >= +28. Their in-range tests differ: +0 <= x < +4, and for the unit
// yaw +4 <= x < +0 (its +0 is also the base offset).
constexpr RangeRoles kTurnPitchRoles{0, 1, 2, 3, 4, 5, 6, 7};
// The roles are word indices, not byte offsets: +4 is index 1 and +0 is index 0, so low and high
// are swapped against the other two tables.
constexpr RangeRoles kUnitYawRoles{1, 0, 2, 3, 4, 5, 6, 7};
constexpr RangeRoles kYawRoles{0, 1, 2, 3, 4, 5, 6, 7};

// Reads through the same memory view the setters write to, whereas range_block reads the mission's
// starting image.
std::array<float, 8> view_floats(SimMemory& mem, std::uint32_t address) {
    std::array<float, 8> f{};
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = mem.read_float(address + 4 * static_cast<std::uint32_t>(i));
    return f;
}

}  // namespace

void camera_set_distance(Simulation& sim, float distance) {
    const EeFpuScope fpu;
    InputSystems(sim).mem.write_float(kDistance, distance);
}

void camera_set_height(Simulation& sim, float offset, std::int32_t part) {
    const EeFpuScope fpu;
    InputSystems(sim).set_camera_height(offset, part);
}

void camera_raise(Simulation& sim, float x) {
    const EeFpuScope fpu;
    InputSystems in(sim);
    const float h = ee_add(in.mem.read_float(kHeightOffset), x);
    in.mem.write_float(kHeightOffset, h);
    in.mem.write_float(kWantedHeightOffset, h);
}

void camera_set_mode(Simulation& sim, std::int32_t mode, std::int32_t cut, std::uint32_t previous_unit) {
    // A factor of 1 leaves the blend rate unscaled.
    camera_set_mode_weighted(sim, 1.0f, mode, cut, previous_unit);
}

void camera_set_mode_weighted(Simulation& sim, float factor, std::int32_t mode, std::int32_t cut,
                              std::uint32_t previous_unit) {
    const EeFpuScope fpu;
    InputSystems(sim).set_camera_mode(mode, cut, static_cast<std::int32_t>(previous_unit), factor);
}

bool camera_enter_mode(Simulation& sim, std::int32_t mode, std::int32_t effect, bool flash) {
    const EeFpuScope fpu;
    InputSystems in(sim);
    // The word is sign-extended before the comparison, so a stored 0xFFFF matches mode -1. On a
    // match the effect word stays untouched and no flash starts.
    if (static_cast<std::int16_t>(in.mem.read16(kCameraMode)) == mode) return false;
    in.mem.write16(kCameraMode, static_cast<std::uint32_t>(mode));
    in.mem.write16(kEffect, static_cast<std::uint32_t>(effect));
    if (flash) in.start_flash(3);
    return true;
}

void camera_set_pitch(Simulation& sim, float pitch, bool flash) {
    const EeFpuScope fpu;
    InputSystems(sim).set_camera_pitch(pitch, flash);
}

void camera_turn_pitch(Simulation& sim, float x) {
    const EeFpuScope fpu;
    InputSystems in(sim);
    const float p = ee_add(in.mem.read_float(kPitch), x);
    // The sum is written before the range step because range_step works on a value already in the
    // record; a value it returns early on, such as NaN, stays as written here.
    in.mem.write_float(kPitch, p);
    range_step(in, kPitch, p, range_block(*in.ram, kTurnPitchRange), kTurnPitchRoles,
               "camera_turn_pitch range step did not settle");
}

void camera_set_yaw_from_unit(Simulation& sim, float x) {
    const EeFpuScope fpu;
    InputSystems in(sim);
    // One read of the block serves twice: its first float is the base offset added below and also
    // the upper bound of the range test.
    const std::array<float, 8> block = view_floats(in.mem, kUnitYawRange);
    const float yaw = in.world->units.at(static_cast<std::size_t>(in.focus())).f32(unit_field::kYaw);
    // Keep this order of additions: single-precision sums can round differently when regrouped.
    const float y = ee_add(ee_add(yaw, block[0]), x);
    in.mem.write_float(kYaw, y);
    range_step(in, kYaw, y, block, kUnitYawRoles, "camera_set_yaw_from_unit range step did not settle");
}

// Takes x as an absolute yaw, with neither the unit's yaw nor a base offset added, and wraps it by
// a block of its own.
void camera_set_yaw(Simulation& sim, float x) {
    const EeFpuScope fpu;
    InputSystems in(sim);
    in.mem.write_float(kYaw, x);
    range_step(in, kYaw, x, view_floats(in.mem, kYawRange), kYawRoles, "camera_set_yaw range step did not settle");
}

}  // namespace mr
