// The model stage (see model_stage.hpp).
#include "game/mission/effects/model_stage.hpp"

#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"
#include "game/mission/boot/stage_tables.hpp"
#include "game/mission/effects/bone_draws.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "game/mission/effects/effect_stages.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/camera/camera_record.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

namespace mr {

namespace {

namespace ms = model_stage_ee;
namespace be = bone_draw_ee;

// Serves both as the length of the nearest-unit list and as the number of slots walked in the
// instance tables, so the two limits change together.
inline constexpr std::int32_t kHeld = 18;
inline constexpr float kNearKept = 40.0f;     // nearer than this on both axes: kept without a view test
inline constexpr float kCreate = 400.0f;  // models are made within this on both axes
// The gap between the two limits stops models being made and dropped in turn at the border: a unit
// 450 away on one axis keeps the models it has, but gets none if it has none.
inline constexpr float kRelease = 500.0f;  // and released at this or beyond on either

// The twelve light block floats the offsets tint: the three colours get offset i in component i,
// the ambient a third of it.
template <typename Op>
void tint_light_block(SimMemory& mem, const std::array<float, 3>& offsets, Op op) {
    // Works in place on the light block, so whatever `op` adds here has to be taken out by a
    // second call with the same offsets. An offset of 30 in component 0 changes that component of
    // the light colours by 30 and of the ambient by 10.
    for (std::uint32_t i = 0; i < 3; ++i) {
        for (const std::uint32_t colour : be::kLightColour) {
            const std::uint32_t at = be::kLightBlock + colour + 4 * i;
            mem.write_float(at, op(mem.read_float(at), offsets[i]));
        }
        const std::uint32_t at = be::kLightBlock + be::kAmbient + 4 * i;
        mem.write_float(at, op(mem.read_float(at), ee_div(offsets[i], 3.0f)));
    }
}

// Checks the count and the vector size separately, as either may be the smaller. Negative owners
// such as -1 (free) and -2 (released) fail here, which lets callers pass an owner word straight
// in.
bool unit_valid(const World& world, std::int32_t unit) {
    return unit >= 0 && unit < world.unit_count && static_cast<std::size_t>(unit) < world.units.size();
}

// Tests the vector size only, not `unit_count`, and throws where `unit_valid` would just say no.
UnitRecord& unit_at(World& world, std::int32_t unit) {
    if (unit < 0 || static_cast<std::size_t>(unit) >= world.units.size())
        throw std::out_of_range("invalid vector subscript");
    return world.units[static_cast<std::size_t>(unit)];
}

bool takes_part(const UnitRecord& u) { return u.s16(sim_ee::kUnitState) >= 1; }
// State 52 still takes part, so such a unit can hold a place in the nearest list, but `model_pass`
// neither makes models for it nor draws them, nor applies the 500 limit to it.
bool may_have_models(const UnitRecord& u) {
    const std::int16_t state = u.s16(sim_ee::kUnitState);
    return state >= 1 && state != 52;
}

void set_on_screen(UnitRecord& u, bool on) {
    std::uint64_t flags = u.get<std::uint64_t>(ms::kUnitFlags);
    // The one is widened to 64 bits before the shift because the flag word is 64 bits wide; a
    // plain int shifted by 32 or more would be undefined.
    const std::uint64_t bit = std::uint64_t{1} << ms::kOnScreenBit;
    u.set<std::uint64_t>(ms::kUnitFlags, on ? flags | bit : flags & ~bit);
}

}  // namespace

// Eases three stored light offsets towards their targets or back to zero, picks the fog block and
// view words, then adds the offsets to the light block. `remove_light_offsets` must follow before
// the next call, or the block would be tinted twice.
void apply_light_offsets(Simulation& sim) {
    sim.draw_fog_block = be::kFogBlock;
    sim.draw_fog_flags = 0;
    SimMemory mem = sim.memory();
    World& world = sim.world();
    const std::int16_t camera_mode = static_cast<std::int16_t>(mem.read16(draw_ee::kCameraMode));
    const bool follows = camera_mode == 2 || camera_mode == 3 || camera_mode == 4 || camera_mode == 5 ||
                         camera_mode == 9 || camera_mode == 10;
    // Here the offsets drop to zero at once instead of fading, and the light block is not touched.
    // Clearing `offsets_applied` makes the later `remove_light_offsets` do nothing.
    if (!follows || sim.mission_mode != 5) {
        mem.write16(ms::kFocusViewWords, 0);
        for (std::uint32_t i = 0; i < 3; ++i) mem.write_float(ms::kLightOffsets + 4 * i, 0.0f);
        sim.light_offsets = {0.0f, 0.0f, 0.0f};
        sim.offsets_applied = 0;
        return;
    }

    // Units are numbered three to a group, so unit 7 is in group 2. The mask keeps the result from
    // going negative, which is why only the upper bound is tested next.
    const std::int32_t group = (world.focused_unit & 0x7FFF) / 3;
    const bool group_valid = group < world.group_count && static_cast<std::size_t>(group) < world.groups.size();
    const std::int16_t stance =
        group_valid ? world.groups[static_cast<std::size_t>(group)].s16(ms::kGroupStance) : std::int16_t{0};
    // The gauge is read last, behind the validity test, so an invalid group never forms an address
    // from its index. Gauges lie 12 bytes apart.
    const bool focus = group_valid && (stance == 2 || stance == 3 || stance == 5) &&
                       static_cast<std::int16_t>(mem.read16(ms::kGroupGauges + 12 * static_cast<std::uint32_t>(group))) >= 1;

    const std::int16_t easing = static_cast<std::int16_t>(mem.read16(camera_ee::kCutCounter));
    // With the cut counter at zero, a target of 60 gives a step of 60 / 120 = 0.5 per unit of
    // `frame_delta`, or 1.0 at a delta of 2. With the counter running the divisor is 1, so the
    // step is the whole target times the delta.
    const float b = easing == 0 ? 120.0f : 1.0f;
    const float c = eefp::cvtsi2ss(static_cast<std::int32_t>(world.frame_delta));
    for (std::uint32_t i = 0; i < 3; ++i) {
        float v = mem.read_float(ms::kLightOffsets + 4 * i);
        if (focus) {
            const float t = mem.read_float(ms::kLightTargets + 4 * i);
            const float step = eefp::mulss(ee_div(t, b), c);
            if (v > t) {
                const float next = ee_sub(v, step);
                v = next > t ? next : t;
            } else {
                const float next = ee_add(v, step);
                // The clamp makes the offset land on the target exactly: at 59.8 with a target of
                // 60 and a step of 0.5, the sum 60.3 is cut to 60.
                v = next < t ? next : t;
            }
        } else {
            // Without focus the step is taken from the present value, not from the target, so the
            // fade slows as it nears zero: 60 loses 0.5 at a delta of 1, and 30 loses 0.25. Both
            // signs move towards zero and are stopped there.
            const float step = eefp::mulss(ee_div(std::fabs(v), b), c);
            if (v > 0.0f) {
                const float next = ee_sub(v, step);
                v = next > 0.0f ? next : 0.0f;
            } else {
                const float next = ee_add(v, step);
                v = next < 0.0f ? next : 0.0f;
            }
        }
        mem.write_float(ms::kLightOffsets + 4 * i, v);
    }
    // Replaces the default fog block and flags set at the top, which therefore hold on the early
    // return and whenever there is no focus.
    if (focus) {
        sim.draw_fog_block = be::kFocusFogBlock;
        sim.draw_fog_flags = be::kFlagFogOne;
    }

    const auto view_words = [&](std::array<std::int16_t, 6> words) {
        for (std::uint32_t k = 0; k < 6; ++k)
            mem.write16(ms::kFocusViewWords + 2 * k, static_cast<std::uint16_t>(words[k]));
    };
    // The first and last view words depend on the cut counter: stance 2 writes 2, 16, 16, 48, 40,
    // 1 when it is zero and 1, 16, 16, 48, 40, 256 when it is not. Stance 4 gets view words too,
    // although it does not count as focus above.
    const std::int16_t first = easing != 0 ? 1 : 2;
    const std::int16_t last = easing != 0 ? 256 : 1;
    if (group_valid && stance == 2)
        view_words({first, 16, 16, 48, 40, last});
    else if (group_valid && stance == 4)
        view_words({first, 16, 96, 16, 64, last});
    else if (easing == 0)
        view_words({2, 0, 0, 0, 0, 1});
    else
        mem.write16(ms::kFocusViewWords, 0);

    // The copy in `sim` is what `remove_light_offsets` subtracts, so the amounts taken out match
    // those added even if the words in memory change in between.
    for (std::uint32_t i = 0; i < 3; ++i) sim.light_offsets[i] = mem.read_float(ms::kLightOffsets + 4 * i);
    tint_light_block(mem, sim.light_offsets, [](float value, float o) { return ee_add(value, o); });
    sim.offsets_applied = 1;
}

void remove_light_offsets(Simulation& sim) {
    // The flag is cleared after the subtraction, so a second call, or one after the early return
    // of `apply_light_offsets`, leaves the light block alone.
    if (!sim.offsets_applied) return;
    SimMemory mem = sim.memory();
    tint_light_block(mem, sim.light_offsets, [](float value, float o) { return ee_sub(value, o); });
    sim.offsets_applied = 0;
}

bool outside_view(SimMemory& mem, const EeRam& image, std::uint32_t matrix, float dx, float y, float dz,
                  float far_factor) {
    std::array<float, 16> m{};
    for (std::uint32_t k = 0; k < 16; ++k) m[k] = mem.read_float(matrix + 4 * k);
    // Multiplies the row vector (dx, y, dz, 1) by column j of the matrix. Column 2 is never
    // needed, as depth is judged by w alone.
    const auto column = [&](int j) {
        return ee_add(ee_add(ee_add(eefp::mulss(dx, m[j]), eefp::mulss(y, m[4 + j])), eefp::mulss(dz, m[8 + j])),
                      m[12 + j]);
    };
    const float cx = column(0), cy = column(1), w = column(3);
    const float x_min = image.read_float(draw_ee::kUnitClipMinimum);
    const float y_min = image.read_float(draw_ee::kUnitClipMinimum + 4);
    const float w_min = image.read_float(draw_ee::kUnitClipMinimum + 12);
    const float x_max = image.read_float(draw_ee::kUnitClipMaximum);
    const float y_max = image.read_float(draw_ee::kUnitClipMaximum + 4);
    // Only the far limit is stretched: a factor of 2 doubles the largest w accepted and leaves the
    // side limits as they were.
    const float w_max = eefp::mulss(image.read_float(draw_ee::kUnitClipMaximum + 12), far_factor);
    // The limits are scaled by w instead of dividing x and y by it, which avoids a division by
    // zero. The comparisons are strict, so a point exactly on a limit counts as outside.
    const bool inside = ee_sub(cx, eefp::mulss(x_min, w)) > 0 && ee_sub(cy, eefp::mulss(y_min, w)) > 0 &&
                        ee_sub(w, w_min) > 0 && ee_sub(eefp::mulss(x_max, w), cx) > 0 &&
                        ee_sub(eefp::mulss(y_max, w), cy) > 0 && ee_sub(w_max, w) > 0;
    return !inside;
}

// Expects dx and dz relative to the camera origin but y as it stands in the unit record, as
// `model_pass` supplies them.
bool outside_view(MissionSystems& m, float dx, float y, float dz) {
    return outside_view(m.mem, *m.ram, kEeViewProjection, dx, y, dz, 1.0f);
}

void stop_unit_effects(MissionSystems& m, std::int32_t unit) {
    UnitRecord& u = unit_at(*m.world, unit);
    const std::uint32_t pool = m.ram->read32(stage_tables_ee::kEffectPool);
    for (std::uint32_t k = 0; k < 8; ++k) {
        const std::int32_t r = u.s32(ms::kUnitEffects + 4 * k);
        // A reference outside the pool is not followed, yet it is still overwritten with -1 below
        // like the others.
        if (r >= 0 && r < static_cast<std::int32_t>(effect_pool::kSlots)) {
            const std::uint32_t slot = pool + effect_pool::kSlotSize * static_cast<std::uint32_t>(r);
            if (static_cast<std::int32_t>(m.mem.read32(slot + effect_pool::kOwner)) >= 0 ||
                m.mem.read_float(slot + effect_pool::kLevel) > 0.0f)
                m.sim->count_hit("FUN_00180098 effect stop");
        }
        u.set<std::int32_t>(ms::kUnitEffects + 4 * k, -1);
    }
}

void release_unit_models(MissionSystems& m, std::int32_t unit, std::int32_t owner) {
    if (!unit_valid(*m.world, unit)) return;
    UnitRecord& u = m.world->units[static_cast<std::size_t>(unit)];
    const std::uint32_t body = u.u32(draw_ee::kUnitBody);
    // The body word stands for the whole set: without a body the other instance words and the
    // effects are left as they are, so releasing a unit twice is harmless.
    if (body == 0) return;
    // The negative owner starts the ageing in `model_pass`: -2 becomes -1, which is free, at the
    // start of the next pass. The unit's own pointer is cleared with it, so it cannot go on using
    // a slot that another unit may take.
    m.mem.write32(body + draw_ee::kInstanceOwner, static_cast<std::uint32_t>(owner));
    u.set<std::uint32_t>(draw_ee::kUnitBody, 0);
    for (const std::uint32_t field : draw_ee::kUnitInstances) {
        const std::uint32_t instance = u.u32(field);
        if (instance == 0) continue;
        m.mem.write32(instance + draw_ee::kInstanceOwner, static_cast<std::uint32_t>(owner));
        u.set<std::uint32_t>(field, 0);
    }
    stop_unit_effects(m, unit);
}

void release_unit_models(Simulation& sim, std::int32_t unit, std::int32_t owner) {
    MissionSystems m(sim);
    release_unit_models(m, unit, owner);
}

void model_pass(MissionSystems& m) {
    Simulation& sim = *m.sim;
    World& world = *m.world;
    SimMemory& mem = m.mem;

    // Ageing: a released instance moves up by one a tick until it is free (-1).
    std::array<std::uint32_t, 4> tables{};
    for (std::size_t k = 0; k < tables.size(); ++k) tables[k] = m.ram->read32(draw_ee::kUnitModelTables[k]);
    for (const std::uint32_t table : tables) {
        for (std::uint32_t s = 0; s < kHeld; ++s) {
            const std::uint32_t at = table + draw_ee::kModelInstanceBytes * s + draw_ee::kInstanceOwner;
            const std::int32_t owner = static_cast<std::int32_t>(mem.read32(at));
            // An owner of -5 thus needs four passes to reach -1. Units' own numbers and -1 itself
            // are not changed.
            if (owner < -1) mem.write32(at, static_cast<std::uint32_t>(owner + 1));
        }
    }

    // The 18 nearest units that take part (distance squared on the ground; -1 outside the view).
    const std::size_t units = std::min(world.units.size(), static_cast<std::size_t>(std::max<std::int16_t>(world.unit_count, 0)));
    // Cleared for the units up front because the draw loop at the end only ever sets the flag, and
    // only for owners of a slot.
    for (std::size_t i = 0; i < units; ++i) set_on_screen(world.units[i], false);
    float camera_x = mem.read_float(draw_ee::kCameraOriginX);
    float camera_z = mem.read_float(draw_ee::kCameraOriginZ);
    std::vector<std::pair<float, std::int32_t>> held;
    float max_key = 0.0f;
    std::size_t max_at = 0;
    for (std::size_t i = 0; i < units; ++i) {
        const UnitRecord& u = world.units[i];
        if (!takes_part(u)) continue;
        const auto unit = static_cast<std::int32_t>(i);
        const float dx = ee_sub(u.f32(draw_ee::kUnitX), camera_x);
        const float dz = ee_sub(u.f32(draw_ee::kUnitZ), camera_z);
        const float distance = ee_add(eefp::mulss(dx, dx), eefp::mulss(dz, dz));
        float key = distance;
        // Beyond 40 on either axis the view test decides. A squared distance is not negative, so
        // -1 cannot be mistaken for one. A unit at dx 30, dz 40 is kept with key 2500 without a
        // test.
        if (!(std::fabs(dx) <= kNearKept && std::fabs(dz) <= kNearKept) && outside_view(m, dx, u.f32(draw_ee::kUnitY), dz))
            key = -1.0f;
        if (key < 0.0f) {
            release_unit_models(m, unit, -2);
            continue;
        }
        // The first eighteen units in view go in unsorted, with the farthest one's place
        // remembered so that a full list needs just one comparison per further unit.
        if (held.size() < kHeld) {
            held.emplace_back(key, unit);
            if (key > max_key) {
                max_key = key;
                max_at = held.size() - 1;
            }
            continue;
        }
        std::int32_t evicted = unit;
        // A nearer unit takes the farthest one's place, and the list is searched again for the new
        // farthest. On equal distance the unit already held stays. Either way exactly one unit
        // loses out and is released.
        if (key < max_key) {
            evicted = held[max_at].second;
            held[max_at] = {key, unit};
            max_key = 0.0f;
            for (std::size_t k = 0; k < held.size(); ++k) {
                if (held[k].first > max_key) {
                    max_key = held[k].first;
                    max_at = k;
                }
            }
        }
        release_unit_models(m, evicted, -2);
    }

    // Creation near the camera, release far from it.
    camera_x = mem.read_float(draw_ee::kCameraOriginX);
    camera_z = mem.read_float(draw_ee::kCameraOriginZ);
    for (const auto& [key, unit] : held) {
        const UnitRecord& u = unit_at(world, unit);
        if (!may_have_models(u)) continue;
        const float dx = ee_sub(u.f32(draw_ee::kUnitX), camera_x);
        const float dz = ee_sub(u.f32(draw_ee::kUnitZ), camera_z);
        if (u.u32(draw_ee::kUnitBody) == 0) {
            if (dx >= -kCreate && dx <= kCreate && dz >= -kCreate && dz <= kCreate) {
                for (std::uint32_t s = 0; s < kHeld; ++s) {
                    // Takes the first free slot by table 0 alone. Slots released earlier in this
                    // pass hold -2 and do not match, so when none is free the unit goes without
                    // models and is tried again next pass.
                    if (mem.read32(tables[0] + draw_ee::kModelInstanceBytes * s + draw_ee::kInstanceOwner) == 0xFFFFFFFFu) {
                        sim.create_unit_models(unit, static_cast<std::int32_t>(s));
                        break;
                    }
                }
            }
        } else if (dx <= -kRelease || dx >= kRelease || dz <= -kRelease || dz >= kRelease) {
            release_unit_models(m, unit, -2);
        }
    }

    sim.count_hit("FUN_00159cb0 view matrix for drawing");

    // Every slot's update, then the bone draws of the units shown, which place their reference
    // bone on the screen or not.
    const std::int32_t width = static_cast<std::int32_t>(mem.read32(kScreenWidth));
    const std::int32_t height = static_cast<std::int32_t>(mem.read32(kScreenLines));
    const std::int32_t x_offset = static_cast<std::int32_t>(mem.read32(kPrimOffsetX));
    const std::int32_t y_offset = static_cast<std::int32_t>(mem.read32(kPrimOffsetY));
    for (std::uint32_t s = 0; s < kHeld; ++s) {
        sim.update_model_slot(static_cast<std::int32_t>(s));
        // Read after the slot's update, and only the low half of the owner word. Free and ageing
        // slots come out negative and are skipped by `unit_valid`.
        const std::int16_t owner = static_cast<std::int16_t>(
            mem.read16(tables[0] + draw_ee::kModelInstanceBytes * s + draw_ee::kInstanceOwner));
        if (!unit_valid(world, owner)) continue;
        UnitRecord& u = world.units[static_cast<std::size_t>(owner)];
        const std::uint32_t body = u.u32(draw_ee::kUnitBody);
        if (!may_have_models(u) || body == 0) continue;
        std::size_t drawn = 0;
        for (const Simulation::DrawItem& item : sim.unit_model_list(owner))
            drawn += sim.draw_bones(item.instance, item.table_kind).size();
        // With no bone drawn the flag stays clear, and the reference bone's screen position is not
        // consulted.
        if (drawn == 0) continue;
        const std::uint32_t entry = sim.start_tables[0] + sim_ee::kUnitTypeSize * static_cast<std::uint32_t>(u.s16(sim_ee::kUnitType));
        // Two steps lead to the bone index: the word at +8 of the unit type's entry is an address,
        // and the word at +8 from there is the index into the body's bone array.
        const std::uint32_t reference = mem.read32(mem.read32(entry + 8) + 8);
        const std::uint32_t bone = mem.read32(body + draw_ee::kInstanceBoneArray) + draw_ee::kInstanceBoneBytes * reference;
        // Screen positions are in sixteenths of a pixel: 1600 above the offset is pixel 100. The
        // shift rounds down, so -8 becomes -1 and falls outside, where a division would give 0 and
        // pass.
        const std::int32_t px = (static_cast<std::int32_t>(mem.read32(bone + be::kBoneScreen)) - x_offset) >> 4;
        const std::int32_t py = (static_cast<std::int32_t>(mem.read32(bone + be::kBoneScreen + 4)) - y_offset) >> 4;
        if (px >= 0 && px <= width - 1 && py >= 0 && py <= height - 1) set_on_screen(u, true);
    }
}

void model_pass(Simulation& sim) {
    MissionSystems m(sim);
    model_pass(m);
}

void model_stage(Simulation& sim) {
    // Opened before any of the float work, so the light offsets and the pass run within the same
    // scope. The tint is in the light block only between the two calls around `model_pass`, which
    // does the bone draws.
    EeFpuScope fpu;
    apply_light_offsets(sim);
    MissionSystems m(sim);
    model_pass(m);
    remove_light_offsets(sim);
}

}  // namespace mr
