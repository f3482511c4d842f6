// Projectile effects: the shots in flight nearest to the camera each take one of a small pool of
// model instances per table, which follows the shot, is posed, carries the effects hung on its
// bones and goes to the renderer through the effect-model draw list; the model effects follow
// into the same list. Nothing here changes the game's random sequence.
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/boot/shot_tables.hpp"
#include "game/mission/effects/animation.hpp"
#include "game/mission/effects/bone_draws.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "game/mission/effects/effect_stages.hpp"
#include "game/mission/effects/effect_systems.hpp"
#include "game/mission/effects/model_instances.hpp"

#include <algorithm>
#include <cmath>

namespace mr {

namespace {

namespace sc = shot_channel;

// The fields a channel's model writes: the three attachment points' positions and matrices.
constexpr std::uint32_t kAttachPositions = 128;
// Follows the three 16-byte positions directly (128 + 3 * 16 = 176); the three 64-byte matrices
// then run up to offset 368.
constexpr std::uint32_t kAttachMatrices = 176;

// The projectile models' tables by model number m (image).
namespace projectile_ee {
// Indexed by m itself, one byte per model. The tables below step four bytes per model, even the u8
// one, and the bone table steps twelve.
constexpr std::uint32_t kTemplate = 0x3101A8;  // s8 template number
constexpr std::uint32_t kKind = 0x310228;      // i32 kind of the attached effects, negative none
constexpr std::uint32_t kBones = 0x310268;     // i32 x3 bones of the attachment points
constexpr std::uint32_t kAmount = 0x310328;    // i32
constexpr std::uint32_t kScale = 0x310368;     // f32
constexpr std::uint32_t kWord = 0x3103A8;      // i32
constexpr std::uint32_t kByte = 0x3103E8;      // u8
constexpr std::uint32_t kYawBase = 0x3A74DC;   // f32 taken off the root yaw
// The view test's limits (image floats K0, K1, K3, K4, K5, K7).
constexpr std::uint32_t kLimits = draw_ee::kUnitClipMinimum;
}  // namespace projectile_ee

// Half the side of a square around the camera, in x and z, inside which a shot counts as visible
// without the clip test.
constexpr float kNearSquare = 40.0f;
constexpr float kTakeBox = 400.0f;
// Wider than the take box so that a shot near the edge does not gain and lose its model on
// alternate ticks: at 450 it keeps a model it has but is not given one.
constexpr float kKeepBox = 500.0f;

// A channel of -1 marks an unfilled entry. The distance is the squared ground distance from
// projectile_visible, so it compares correctly without a square root.
struct Candidate {
    std::int32_t channel = -1;
    float distance = 0;
};

}  // namespace

// Takes a world position and tests it relative to the camera in x and z, with the height left
// absolute. The distance is written only when the result is true, so a caller must not read it
// after a false.
bool EffectSystems::projectile_visible(float x, float y, float z, float& distance) {
    const float a = ee_sub(x, memory.read_float(draw_ee::kCameraOriginX));
    const float c = ee_sub(z, memory.read_float(draw_ee::kCameraOriginZ));
    bool visible = std::fabs(a) <= kNearSquare && std::fabs(c) <= kNearSquare;
    if (!visible) {
        const fx::Vec4 p = {a, y, c, 1.0f};
        fx::Mat4 view;
        for (std::uint32_t i = 0; i < 16; ++i) view[i] = memory.read_float(kEeViewProjection + 4 * i);
        const fx::Vec4 q = vec4_mul_mat4(view, p);
        const auto k = [&](std::uint32_t n) { return image_float(projectile_ee::kLimits + 4 * n); };
        // The side limits scale with w, so they widen with depth: x must lie between k(0) * w and
        // k(4) * w, y between k(1) * w and k(5) * w, and w itself between k(3) and k(7). Equality
        // counts as outside.
        visible = ee_sub(q[0], eefp::mulss(k(0), q[3])) > 0.0f && ee_sub(q[1], eefp::mulss(k(1), q[3])) > 0.0f &&
                  ee_sub(q[3], k(3)) > 0.0f && ee_sub(eefp::mulss(k(4), q[3]), q[0]) > 0.0f &&
                  ee_sub(eefp::mulss(k(5), q[3]), q[1]) > 0.0f && ee_sub(k(7), q[3]) > 0.0f;
    }
    // Height plays no part: offsets of 3 and 4 give 25 whatever y is.
    if (visible) distance = ee_add(eefp::mulss(c, c), eefp::mulss(a, a));
    return visible;
}

// Undoes both halves of the link between a channel and its pool instance, then lets go of the
// attached effects. A channel without an instance returns at once, so the selection pass can call
// this on each rejected shot, tick after tick.
void EffectSystems::release_shot_model(std::uint32_t table, std::int32_t channel, std::int32_t owner) {
    const std::uint32_t record = table + sc::kSize * static_cast<std::uint32_t>(channel);
    const std::uint32_t instance = memory.read32(record + sc::kInstance);
    if (instance == 0) return;
    memory.write32(instance + kInstanceOwner, static_cast<std::uint32_t>(owner));
    memory.write32(instance + kInstanceWord316, 0);
    memory.write32(record + sc::kInstance, 0);
    for (std::uint32_t p = 0; p < 3; ++p) {
        const auto o = static_cast<std::int32_t>(memory.read32(record + sc::kLinks + 4 * p));
        if (o < 0) continue;
        // A reference at or past the object count is no index into the object array, so it is just
        // cleared below.
        if (o < fx::kObjectCount) {
            fx::EffectObject& object = state->objects[static_cast<std::size_t>(o)];
            // Effects are asked to stop, not removed here; a kind that cannot be stopped this way
            // is left running without its link.
            if (object.active != 0 && fx::kind_stoppable(object.kind)) object.stop_request = 1;
        }
        memory.write32(record + sc::kLinks + 4 * p, 0xFFFFFFFFu);
    }
}

// For each of the three tables the steps depend on their order: age the released instances, choose
// the nearest shots, give back and take models, then update the models in use. The caller's list
// is only appended to.
void EffectSystems::projectile_effects(std::vector<Simulation::DrawItem>& list) {
    // Each table is scanned for one channel per unit, and a negative count is treated as no
    // channels.
    const std::int32_t units = std::max<std::int32_t>(world->unit_count, 0);
    const float cx = memory.read_float(draw_ee::kCameraOriginX);
    const float cz = memory.read_float(draw_ee::kCameraOriginZ);
    for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint32_t table = memory.read32(shot_ee::kTables[k]);
        const std::uint32_t pool = memory.read32(shot_ee::kSlots[k]);
        const auto count = static_cast<std::int32_t>(shot_ee::kSlotCounts[k]);
        if (table == 0 || pool == 0) continue;
        const auto channel_at = [&](std::int32_t c) { return table + sc::kSize * static_cast<std::uint32_t>(c); };
        const auto pool_at = [&](std::int32_t j) { return pool + kModelInstanceSize * static_cast<std::uint32_t>(j); };
        const auto s16_at = [&](std::uint32_t a) { return static_cast<std::int16_t>(memory.read16(a)); };

        for (std::int32_t j = 0; j < count; ++j) {
            const auto owner = static_cast<std::int32_t>(memory.read32(pool_at(j) + kInstanceOwner));
            // Ageing runs before this pass releases anything. An instance released below with -2
            // stays at -2 until the next pass raises it to -1, and only -1 counts as free.
            if (owner < -1) memory.write32(pool_at(j) + kInstanceOwner, static_cast<std::uint32_t>(owner + 1));
        }

        // The nearest visible shots, at most one per pool instance.
        std::array<Candidate, 12> list_of{};
        // farthest stays -1 only while the listed distances are all 0. A later shot then meets d
        // >= largest and is turned away, so the replacement branch does not index with -1. The
        // slot count must not exceed the array's 12 entries.
        std::int32_t listed = 0, farthest = -1;
        float largest = 0;
        for (std::int32_t c = 0; c < units; ++c) {
            const std::uint32_t r = channel_at(c);
            const bool valid = s16_at(r + sc::kWeaponHalfC) >= 1 && s16_at(r + sc::kState) >= 1 &&
                               s16_at(r + sc::kSubState) != 0 && s16_at(r + sc::kProjectile) >= 0;
            float d = 0;
            if (!valid || !projectile_visible(memory.read_float(r + sc::kX), memory.read_float(r + sc::kY),
                                              memory.read_float(r + sc::kZ), d)) {
                release_shot_model(table, c, -2);
            } else if (listed < count) {
                list_of[static_cast<std::size_t>(listed)] = {c, d};
                if (d > largest) {
                    largest = d;
                    farthest = listed;
                }
                ++listed;
            } else if (d >= largest) {
                // On a tie the shot already listed stays, so lower channel numbers win.
                release_shot_model(table, c, -2);
            } else {
                // The newcomer takes the farthest entry's place and the maximum is searched again.
                // With two slots holding 9 and 25, a shot at 4 replaces the 25; the search starts
                // at 4, finds 9 and makes that entry the next to go.
                const std::int32_t replaced = list_of[static_cast<std::size_t>(farthest)].channel;
                list_of[static_cast<std::size_t>(farthest)] = {c, d};
                largest = d;
                for (std::int32_t e = 0; e < count; ++e) {
                    if (list_of[static_cast<std::size_t>(e)].distance > largest) {
                        largest = list_of[static_cast<std::size_t>(e)].distance;
                        farthest = e;
                    }
                }
                if (replaced >= 0) release_shot_model(table, replaced, -2);
            }
        }

        // Models taken and given back by the distance boxes.
        for (std::int32_t e = 0; e < count; ++e) {
            const std::int32_t h = list_of[static_cast<std::size_t>(e)].channel;
            if (h < 0) continue;
            const std::uint32_t r = channel_at(h);
            // Being listed does not mean having a model: the boxes decide that, on each axis
            // separately.
            if (s16_at(r + sc::kState) < 1) continue;
            const float dx = ee_sub(memory.read_float(r + sc::kX), cx);
            const float dz = ee_sub(memory.read_float(r + sc::kZ), cz);
            if (memory.read32(r + sc::kInstance) != 0) {
                if (dx <= -kKeepBox || dx >= kKeepBox || dz <= -kKeepBox || dz >= kKeepBox)
                    release_shot_model(table, h, -2);
                continue;
            }
            if (!(dx >= -kTakeBox && dx <= kTakeBox && dz >= -kTakeBox && dz <= kTakeBox)) continue;
            std::int32_t j = 0;
            while (j < count && static_cast<std::int32_t>(memory.read32(pool_at(j) + kInstanceOwner)) != -1) ++j;
            // With no free instance the shot goes without a model for now; the list is rebuilt on
            // the next call, which tries again.
            if (j == count) continue;
            const std::uint32_t inst = pool_at(j);
            // The channel points to the instance here and the instance's owner word names the
            // channel below. The two must change together, because the update loop goes from owner
            // to channel and back to the instance.
            memory.write32(r + sc::kInstance, inst);
            const auto m = static_cast<std::uint32_t>(s16_at(r + sc::kProjectile));
            // The model number selects a template number, which in turn selects the source
            // instance to copy the setup from.
            const auto t = static_cast<std::int8_t>(image->read8(projectile_ee::kTemplate + m));
            const std::uint32_t source =
                memory.read32(shot_ee::kModels) + kModelInstanceSize * static_cast<std::uint32_t>(t);
            UnitSystems u(*simulation);
            u.instance_setup(inst, source, 0, 0, 0);
            u.instance_setup(inst, source, 0, 0, 1);
            // Counts the passes since the model was taken: 1 in this pass, 2 in the next, then 3
            // for as long as it is held.
            memory.write32(inst + kInstanceWord316, 1);
            memory.write32(inst + kInstanceOwner, static_cast<std::uint32_t>(h));
            for (std::uint32_t p = 0; p < 3; ++p) memory.write32(r + sc::kLinks + 4 * p, 0xFFFFFFFFu);
        }

        // The models in use follow, carry and pose.
        for (std::int32_t j = 0; j < count; ++j) {
            const std::uint32_t inst_record = pool_at(j);
            const auto h = static_cast<std::int32_t>(memory.read32(inst_record + kInstanceOwner));
            // Skips free and released instances, which have negative owners, and owners beyond the
            // present unit count.
            if (h < 0 || h >= units) continue;
            const std::uint32_t r = channel_at(h);
            if (s16_at(r + sc::kState) < 1) continue;
            const std::uint32_t inst = memory.read32(r + sc::kInstance);
            const float x = memory.read_float(r + sc::kX);
            const float y = memory.read_float(r + sc::kY);
            const float z = memory.read_float(r + sc::kZ);
            // Instances are placed relative to the camera in x and z but keep their absolute
            // height.
            memory.write_float(inst + instance_field::kPosition, ee_sub(x, cx));
            memory.write_float(inst + instance_field::kPosition + 4, y);
            memory.write_float(inst + instance_field::kPosition + 8, ee_sub(z, cz));
            const float pitch = memory.read_float(r + sc::kPitch);
            memory.write_float(inst + instance_field::kAngles, ee_neg(pitch));
            memory.write_float(inst + instance_field::kAngles + 4,
                               ee_sub(memory.read_float(r + sc::kHeading), image_float(projectile_ee::kYawBase)));
            memory.write_float(inst + instance_field::kAngles + 8, memory.read_float(r + sc::kZero));

            const auto m = static_cast<std::uint32_t>(s16_at(r + sc::kProjectile));
            const auto bone_of = [&](std::uint32_t p) {
                return static_cast<std::int32_t>(image_word(projectile_ee::kBones + 12 * m + 4 * p));
            };
            // True in the second pass of a model's life and not again, so its effects are spawned
            // once. By then the copy below has filled the attachment points at least once, and
            // spawn_object reads them here.
            if (memory.read32(inst + kInstanceWord316) == 2) {
                const auto kind = static_cast<std::int32_t>(image_word(projectile_ee::kKind + 4 * m));
                if (kind < 0) {
                    for (std::uint32_t p = 0; p < 3; ++p) memory.write32(r + sc::kLinks + 4 * p, 0xFFFFFFFFu);
                } else {
                    for (std::uint32_t p = 0; p < 3; ++p) {
                        // An unused attachment point keeps the -1 link it was given when the model
                        // was taken.
                        if (bone_of(p) < 0) continue;
                        const std::uint32_t pa = r + kAttachPositions + 16 * p;
                        const std::uint32_t ma = r + kAttachMatrices + 64 * p;
                        const std::int32_t o = spawn_object(
                            image_float(projectile_ee::kScale + 4 * m), 2, -1, pa, ma, read_vector(pa), read_matrix(ma),
                            static_cast<std::uint8_t>(kind & 0xFF), 1, image_word(projectile_ee::kAmount + 4 * m),
                            static_cast<std::int32_t>(image_word(projectile_ee::kWord + 4 * m)),
                            image->read8(projectile_ee::kByte + 4 * m));
                        memory.write32(r + sc::kLinks + 4 * p, static_cast<std::uint32_t>(o));
                    }
                }
            }
            for (std::uint32_t p = 0; p < 3; ++p) {
                const std::int32_t b = bone_of(p);
                if (b < 0) continue;
                const auto ub = static_cast<std::uint32_t>(b);
                // The effects were spawned with these record addresses, so the copy is repeated in
                // each pass. It comes before pose_bones and therefore takes what the arrays held
                // before this pass's pose.
                memory.copy_bytes(r + kAttachPositions + 16 * p, memory.read32(inst + instance_field::kPositions) + 16 * ub, 16);
                memory.copy_bytes(r + kAttachMatrices + 64 * p, memory.read32(inst + instance_field::kMatrices) + 64 * ub, 64);
            }
            PoseHooks hooks(*simulation);
            Animator(memory, hooks, tick_delta, tick_delta_f).pose_bones(inst, 1, nullptr);
            list.push_back(Simulation::DrawItem{inst, 1, 0, 20, 0, 0, 0});
            const auto attached = static_cast<std::int32_t>(memory.read32(inst + kInstanceAttached));
            if (attached > 0) {
                const float ground = simulation->probe_ground_height(x, z);
                // Puts the attached object 3 below the shot but not under the ground: with ground
                // at 2, a shot at 10 gives 7 and a shot at 4 gives 2.
                memory.write_float(static_cast<std::uint32_t>(attached) + 4, std::max(ground, ee_sub(y, 3.0f)));
            }
            // The cap at 3 keeps the counter from passing through 2 a second time.
            memory.write32(inst + kInstanceWord316, std::min<std::uint32_t>(memory.read32(inst + kInstanceWord316) + 1, 3));
        }
    }
}

// The list starts as a copy of the source list, then receives the projectile models and after them
// the model effects.
void effects_projectiles(Simulation& sim) {
    sim.effect_projectiles = sim.effect_projectile_source;
    sim.effects_state();
    // Saved after effects_state, so a draw made there would stand, while those made by the two
    // steps below are undone. The draw count has to go back together with the seed.
    const std::uint32_t seed = sim.seed;
    const std::uint32_t draws = sim.draw_count;
    EffectSystems fx(sim);
    fx.projectile_effects(sim.effect_projectiles);
    fx.model_effects_step(sim.effect_projectiles);
    sim.seed = seed;
    sim.draw_count = draws;
}

}  // namespace mr
