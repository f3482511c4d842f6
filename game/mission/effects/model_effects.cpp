// Model effects: the mission's 32 records that place a model of the game in the scene or spawn
// effect objects over a span of time (a model on the ground, a timed emitter, a model on a unit's
// bone, an effect following a unit's bone while it keeps a state bit), each stepped once a tick
// inside effects_projectiles and drawn through the effect-model draw list.
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/boot/shot_tables.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "game/mission/effects/effect_systems.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "game/mission/effects/unit_model_slots.hpp"
#include "game/mission/units/unit_fields.hpp"

#include <algorithm>

namespace mr {

namespace {

constexpr std::uint32_t kLastModelEffectKind = 37;
// Half-width of the square around the camera origin, measured in x and z alone, inside which a
// record counts as near.
constexpr float kNearBox = 400.0f;
constexpr std::size_t kUnitTexture = 60;  // u16 of a unit record
constexpr std::size_t kAuxCode = 40;      // s16 of an aux record: the machine's code
constexpr std::size_t kPartVariant = 112;  // u16 of a unit record: bits 1..2 pick the part models

const char* const kOtherClassText =
    "FUN_00161620 model effect object kind other than 2 / 3 / 6..9 (not translated)";
const char* const kAnimationStartText = "FUN_0015d8e0 model effect animation start";

// Class 12 keeps the slot taken, because a free slot has class 0. The step turns 12 into 13 on its
// next pass and 13 into 0 on the one after, so a spawn cannot reuse the slot until then.
void end_record(fx::ModelEffect& m) {
    m.model_class = 12;
    m.state = 0;
    m.drawn = 0;
}

}  // namespace

// Takes the first record whose class is 0, fills it from the kind's entries in the image tables
// and returns its index. A kind above the limit, or no free record, gives -1 and changes nothing.
std::int32_t EffectSystems::spawn_model_effect(std::uint32_t kind, std::int32_t owner, float x, float y, float z,
                                               float ax, float ay, float az) {
    if (kind > kLastModelEffectKind) return -1;
    auto& records = state->model_effects;
    std::int32_t n = 0;
    while (n < fx::kModelEffectCount && records[static_cast<std::size_t>(n)].model_class != 0) ++n;
    if (n == fx::kModelEffectCount) return -1;
    fx::ModelEffect& m = records[static_cast<std::size_t>(n)];
    // The state is carried over the wipe. end_record leaves 0 in it, and 0 is what the start-up
    // branches of the step test for.
    const std::int16_t kept_state = m.state;
    m = fx::ModelEffect{};
    m.state = kept_state;
    m.model_class = static_cast<std::int16_t>(image_half(model_effect_ee::kClass + 2 * kind));
    const std::int16_t c = m.model_class;

    const std::uint32_t templates = memory.read32(shot_ee::kEffectKinds);
    const std::uint32_t instances = memory.read32(shot_ee::kEffectSlots);
    const std::uint32_t source = templates + kModelInstanceSize * kind;
    // Without the tables, or for a template with no model, the set-up is skipped but the record is
    // still filled: the classes that spawn effect objects do not set drawn and need no instance.
    if (templates != 0 && instances != 0 && memory.read32(source + instance_field::kModel) != 0) {
        std::uint32_t texture = 0;
        if ((c == 6 || c == 7) && owner >= 0 && static_cast<std::size_t>(owner) < world->units.size())
            texture = world->units[static_cast<std::size_t>(owner)].u16(kUnitTexture);
        UnitSystems u(*simulation);
        const std::uint32_t target = instances + kModelInstanceSize * static_cast<std::uint32_t>(n);
        u.instance_setup(target, source, texture, texture, 0);
        u.instance_setup(target, source, texture, texture, 1);
    }

    // Classes 1 to 3 discard the owner passed in and work from the coordinates alone.
    m.owner = (c == 1 || c == 2 || c == 3) ? std::int16_t{-1} : static_cast<std::int16_t>(owner);
    // The low byte must be split off here, because for classes 3, 8 and 9 the step later
    // overwrites word with the index of the object it spawned.
    m.word = static_cast<std::int32_t>(image_word(model_effect_ee::kWord + 4 * kind));
    m.object_kind = static_cast<std::uint8_t>(m.word & 0xFF);
    m.parameter_byte = image->read8(model_effect_ee::kByte + kind);
    m.amount = static_cast<std::int32_t>(image_word(model_effect_ee::kAmount + 4 * kind));
    m.scale = image_float(model_effect_ee::kScale + 4 * kind);
    // Timer entries lie 4 bytes apart although just a halfword of each is read.
    m.timer = static_cast<std::int16_t>(image_half(model_effect_ee::kTimer + 4 * kind));
    m.x = x;
    m.y = y;
    m.z = z;
    m.angle_x = ax;
    m.angle_y = ay;
    m.angle_z = az;
    // Any other class is counted, yet the record stays filled and its index is returned. One that
    // has no case in the step is freed by the default branch on the next pass.
    if (c != 2 && c != 3 && (c < 6 || c > 9)) simulation->count_hit(kOtherClassText);
    return n;
}

// Each record first advances by its class, then has near recomputed, then is written to its
// instance and queued if it is drawn and near. The class code therefore sees near as the previous
// pass left it.
void EffectSystems::model_effects_step(std::vector<Simulation::DrawItem>& list) {
    const std::uint32_t table = memory.read32(shot_ee::kEffectSlots);
    const float cx = memory.read_float(draw_ee::kCameraOriginX);
    const float cz = memory.read_float(draw_ee::kCameraOriginZ);
    const auto units = world->units.size();
    // Sets a request on the object instead of clearing it. Indexes out of range, inactive objects
    // and kinds that cannot be stopped are passed over.
    const auto stop_object = [&](std::int32_t o) {
        if (o < 0 || o >= fx::kObjectCount) return;
        fx::EffectObject& object = state->objects[static_cast<std::size_t>(o)];
        if (object.active != 0 && fx::kind_stoppable(object.kind)) object.stop_request = 1;
    };

    for (std::int32_t n = 0; n < fx::kModelEffectCount; ++n) {
        fx::ModelEffect& m = state->model_effects[static_cast<std::size_t>(n)];
        const std::uint32_t inst = table + kModelInstanceSize * static_cast<std::uint32_t>(n);
        const bool owner_valid = m.owner >= 0 && static_cast<std::size_t>(m.owner) < units;
        // Uses at(), which throws on a bad index, so it may be called only once owner_valid has
        // been tested.
        const auto owner = [&]() -> const UnitRecord& { return world->units.at(static_cast<std::size_t>(m.owner)); };

        switch (m.model_class) {
            case 0:
                m.drawn = 0;
                break;
            case 2:
                // Start-up falls through into the state 1 test below, so the first pass can
                // already count the timer down.
                if (m.state == 0) {
                    m.drawn = 1;
                    m.y = simulation->probe_ground_height(m.x, m.z);
                    if (table != 0 && memory.read32(inst + instance_field::kTracksBusy) == 0 &&
                        (memory.read32(inst + instance_field::kTrackHeader) & 0x7FFFFFFFu) != 0)
                        simulation->count_hit(kAnimationStartText);
                    m.state = 1;
                }
                if (m.state == 1) {
                    // The timer stands still while the camera is near, and state 2 also waits for
                    // near to be 0, so the model is not removed while the camera is close to it.
                    if (m.near == 0) {
                        m.timer = static_cast<std::int16_t>(m.timer - tick_delta);
                        if (m.timer < 0) m.state = 2;
                    }
                } else if (m.state == 2 && m.near == 0) {
                    end_record(m);
                }
                break;
            case 3:
                if (m.state == 0) {
                    // Effect objects take x and z relative to the camera origin, while y stays
                    // absolute.
                    const fx::Vec4 position = {ee_sub(m.x, cx), m.y, ee_sub(m.z, cz), 1.0f};
                    const fx::Mat4 matrix =
                        mat4_product(mat4_product(rotation_z(m.angle_z), rotation_y(m.angle_y)), rotation_x(m.angle_x));
                    m.word = spawn_object(m.scale, 0, -1, 0, 0, position, matrix, m.object_kind, 0,
                                          static_cast<std::uint32_t>(m.amount), m.timer, m.parameter_byte);
                    m.state = 1;
                } else if (m.state == 1) {
                    // The test is for below zero: a timer of 2 with a tick_delta of 1 goes 1, 0,
                    // -1, so the third of these passes sets state 2 and the fourth stops the
                    // object.
                    m.timer = static_cast<std::int16_t>(m.timer - tick_delta);
                    if (m.timer < 0) m.state = 2;
                } else if (m.state == 2) {
                    stop_object(m.word);
                    end_record(m);
                }
                break;
            case 6:
            case 7: {
                if (!owner_valid || owner().u32(unit_field::kBodyInstance) == 0) {
                    end_record(m);
                    break;
                }
                if (m.state == 0) {
                    m.drawn = 1;
                    if (table != 0) {
                        UnitSystems u(*simulation);
                        // The attachment is made once, on the first pass: bone 21 for class 6 and
                        // bone 22 for class 7.
                        attach_to_bone(u, owner().u32(unit_field::kBodyInstance), m.model_class == 6 ? 21 : 22, inst, 1);
                    }
                    m.state = 1;
                }
                if (m.state == 1) {
                    // The unit's position is copied on each pass, since the near test and the
                    // drawing below read it from the record.
                    m.x = owner().f32(unit_field::kX);
                    m.y = owner().f32(unit_field::kY);
                    m.z = owner().f32(unit_field::kZ);
                    m.angle_x = m.angle_y = m.angle_z = 0.0f;
                }
                break;
            }
            case 8:
            case 9: {
                if (!owner_valid) {
                    end_record(m);
                    break;
                }
                // The bone followed: the weapon's smoke bone (class 8) or the head (class 9).
                std::int16_t bone;
                if (m.model_class == 8) {
                    bone = unit_weapon_bone(m.owner);
                    if (bone < 0) {
                        bone = unit_bone_entry(m.owner, 2);
                        // The replacement scale matters when the object is spawned in state 0,
                        // where it is handed over.
                        m.scale = 5.0f;
                    }
                } else {
                    bone = unit_bone_entry(m.owner, 0);
                    if (bone < 0) bone = unit_bone_entry(m.owner, 2);
                }
                const std::uint32_t body = owner().u32(unit_field::kBodyInstance);
                // With no body instance the position and matrix keep their last values. Positions
                // are 16 bytes apart and matrices 64, so bone 3 reads at offsets 48 and 192.
                if (body != 0) {
                    const auto b = static_cast<std::uint32_t>(bone);
                    m.position = read_vector(memory.read32(body + instance_field::kPositions) + 16u * b);
                    m.matrix = read_matrix(memory.read32(body + instance_field::kMatrices) + 64u * b);
                }
                m.drawn = 0;
                if (m.state == 0) {
                    m.word = spawn_object(m.scale, 3, n, 0, 0, m.position, m.matrix, m.object_kind, 1,
                                          static_cast<std::uint32_t>(m.amount), m.timer, m.parameter_byte);
                    m.state = 1;
                } else if (m.state == 1) {
                    const UnitRecord& r = owner();
                    // The object lives while the unit keeps bit 47 (class 8) or 48 (class 9) of
                    // its 64-bit flags, has a state above 0 and has hit points left.
                    const int bit = m.model_class == 8 ? 47 : 48;
                    const bool keeps = ((r.get<std::uint64_t>(unit_field::kFlagsA) >> bit) & 1) != 0 &&
                                       r.s16(unit_field::kState) > 0 && r.s8(unit_field::kHitPoints) > 0;
                    if (!keeps) {
                        stop_object(m.word);
                        m.model_class = 12;
                        m.drawn = 0;
                        // Unlike end_record this leaves state at 1; the class 12 case clears it on
                        // the next pass.
                        m.state = 1;
                    }
                }
                break;
            }
            case 12:
                end_record(m);
                // Must follow end_record, which sets the class back to 12.
                m.model_class = 13;
                break;
            default:
                m.model_class = 0;
                m.drawn = 0;
                break;
        }

        // The edges count as inside: with cx at 1000, x from 600 to 1400 is near. Height plays no
        // part.
        m.near = (ee_sub(cx, kNearBox) <= m.x && m.x <= ee_add(cx, kNearBox) && ee_sub(cz, kNearBox) <= m.z &&
                  m.z <= ee_add(cz, kNearBox))
                     ? 1
                     : 0;
        if (m.drawn == 0 || m.near == 0 || table == 0) continue;
        memory.write_float(inst + instance_field::kPosition, ee_sub(m.x, cx));
        memory.write_float(inst + instance_field::kPosition + 4, m.y);
        memory.write_float(inst + instance_field::kPosition + 8, ee_sub(m.z, cz));
        memory.write_float(inst + instance_field::kAngles, m.angle_x);
        memory.write_float(inst + instance_field::kAngles + 4, ee_sub(m.angle_y, image_float(model_effect_ee::kYawBase)));
        memory.write_float(inst + instance_field::kAngles + 8, m.angle_z);
        // Read as signed because instance set-up sets the top bit of this word when the template
        // has no attached model; such a word is negative and is skipped like 0.
        const auto attached = static_cast<std::int32_t>(memory.read32(inst + kInstanceAttached));
        if (attached > 0) {
            const float ground = simulation->probe_ground_height(m.x, m.z);
            // Three units below the record but no lower than the ground: with y at 10, ground at 5
            // gives 7 and ground at 8 gives 8.
            memory.write_float(static_cast<std::uint32_t>(attached) + 4, std::max(ground, ee_sub(m.y, 3.0f)));
        }
        list.push_back(Simulation::DrawItem{inst, 0, 0, 20, 0, 0, 0});
    }
}

// Replaces the unit's pair of part models, classes 6 and 7. Units with no body instance, in state
// 38 or with a machine code other than the four tested are left alone.
void EffectSystems::unit_part_models(std::int32_t unit) {
    if (unit < 0 || static_cast<std::size_t>(unit) >= world->units.size() ||
        static_cast<std::size_t>(unit) >= world->aux.size())
        return;
    const UnitRecord& r = world->units[static_cast<std::size_t>(unit)];
    if (r.u32(unit_field::kBodyInstance) == 0 || r.s16(unit_field::kState) == 38) return;
    const std::int16_t code = world->aux[static_cast<std::size_t>(unit)].s16(kAuxCode);
    if (code != 50 && code != 58 && code != 80 && code != 81) return;
    // The old pair is ended first so that repeated calls do not pile up models. Its slots are
    // still taken at class 12, so the new pair goes into other slots.
    for (fx::ModelEffect& m : state->model_effects)
        if (m.owner == unit && (m.model_class == 6 || m.model_class == 7)) end_record(m);
    // A variant word of 4 gives (4 >> 1) & 3 = 2, hence kinds 20 and 24, or 32 and 36 for code 58.
    // The highest result is 33 + 4 = 37, the last kind accepted.
    const std::uint32_t kind =
        ((static_cast<std::uint32_t>(r.u16(kPartVariant)) >> 1) & 3) + (code == 58 ? 30u : 18u);
    spawn_model_effect(kind, unit, 0, 0, 0, 0, 0, 0);
    spawn_model_effect(kind + 4, unit, 0, 0, 0, 0, 0, 0);
}

void Simulation::unit_part_models(std::int32_t unit) {
    effects_state();
    EeFpuScope fpu;
    EffectSystems(*this).unit_part_models(unit);
}

// A negative kind turns into a large unsigned number and is refused with -1. Only the yaw can be
// chosen; the other two angles are 0.
std::int32_t Simulation::spawn_model_effect(std::int32_t kind, std::int32_t owner, float x, float y, float z,
                                            float yaw) {
    effects_state();
    EeFpuScope fpu;
    return EffectSystems(*this).spawn_model_effect(static_cast<std::uint32_t>(kind), owner, x, y, z, 0.0f, yaw, 0.0f);
}

}  // namespace mr
