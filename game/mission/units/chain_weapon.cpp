/*
 * Runs two chain weapons, each a group of kChainLinks objects whose first object, the head, also
 * holds the group's state, owner, target and link count. launch_chain claims a free group,
 * chain_deploy sends it out, chain_step advances both groups and then queues the visible links for
 * drawing, and chain_retract pulls the chain in. The caught target runs state_chain_caught, and
 * the two sides talk through its state and substate: the flight sets state 45, 46 or 47, the
 * chain's pulse starts the effect, and substate 3 tells the chain that the effect is over.
 */
#include "game/mission/units/chain_weapon.hpp"

#include "game/gfx/scene_renderer.hpp"
#include "game/machine/camera_math.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/mission/boot/shot_tables.hpp"
#include "game/mission/effects/animation.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "game/mission/units/fire_check.hpp"
#include "game/mission/units/melee_resolution.hpp"
#include "game/mission/units/shots/damage.hpp"
#include "game/mission/units/shots/projectile_channels.hpp"
#include "game/mission/units/unit_effects.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_routines.hpp"

#include <algorithm>
#include <cmath>

namespace mr {

namespace {
// Names local to this file, kept apart from the other unit files of a unity batch.
namespace chain_local {

namespace cf = chain_field;
using namespace unit_field;

constexpr std::uint32_t kTemplatePair = 2 * kModelInstanceSize;  // head model, then link model
constexpr std::uint32_t kTemplateModel = 0x30;                   // u32 of a template, 0 none
constexpr std::uint32_t kAnchorBone = 60;
constexpr std::int32_t kDrawClass = 20;
constexpr float kNearRange = 400.0f;

// These are the three states step_flight gives a target on the catch.
bool caught_state(std::int32_t s) { return s >= 45 && s <= 47; }

// The chain list of a running mission: the ChainSegments and the camera origin of this tick.
struct Chains {
    UnitSystems& u;
    // Object indices run across both groups, so the second chain starts at index kChainLinks and
    // its links follow from there.
    std::uint32_t list = 0;
    // Only chain_step fills this and the camera origin. The functions that build a Chains from the
    // list alone must not call instance() or bone_point(), which would work from zeros.
    std::uint32_t instances = 0;
    float cx = 0.0f, cz = 0.0f;

    std::uint32_t at(std::int32_t i) const { return list + cf::kSize * static_cast<std::uint32_t>(i); }
    float f(std::int32_t i, std::uint32_t field) { return u.mem.read_float(at(i) + field); }
    void set_f(std::int32_t i, std::uint32_t field, float v) { u.mem.write_float(at(i) + field, v); }
    std::int16_t state(std::int32_t g) { return static_cast<std::int16_t>(u.mem.read16(at(g) + cf::kState)); }
    void set_state(std::int32_t g, std::int32_t s) {
        u.mem.write16(at(g) + cf::kState, static_cast<std::uint32_t>(s));
    }
    std::int16_t s16(std::int32_t g, std::uint32_t field) {
        return static_cast<std::int16_t>(u.mem.read16(at(g) + field));
    }
    void set16(std::int32_t g, std::uint32_t field, std::int32_t v) {
        u.mem.write16(at(g) + field, static_cast<std::uint32_t>(v));
    }
    std::int32_t s32(std::int32_t g, std::uint32_t field) {
        return static_cast<std::int32_t>(u.mem.read32(at(g) + field));
    }
    void set32(std::int32_t g, std::uint32_t field, std::int32_t v) {
        u.mem.write32(at(g) + field, static_cast<std::uint32_t>(v));
    }
    void set_flag(std::int32_t i, int bit, bool on) {
        const std::uint64_t m = std::uint64_t{1} << bit;
        const std::uint64_t v = u.mem.read64(at(i) + cf::kFlags);
        u.mem.write64(at(i) + cf::kFlags, on ? (v | m) : (v & ~m));
    }
    bool flag(std::int32_t i, int bit) { return ((u.mem.read64(at(i) + cf::kFlags) >> bit) & 1u) != 0; }
    std::uint32_t instance(std::int32_t i) const {
        return instances + kModelInstanceSize * static_cast<std::uint32_t>(i);
    }
    // Copies `count` bytes of fields from object `from` to object `to`.
    void copy(std::int32_t to, std::int32_t from, std::uint32_t field, std::uint32_t count) {
        // Moves whole 32-bit words, so count has to be a multiple of 4.
        for (std::uint32_t k = 0; k < count; k += 4)
            u.mem.write32(at(to) + field + k, u.mem.read32(at(from) + field + k));
    }
    void stop_sound(std::int32_t g) {
        const std::int32_t h = s32(g, cf::kSound);
        // The handle is kept after the stop; step_idle puts it back to -1, the value that makes
        // this a no-op.
        if (h >= 0) u.sim->sound_stop(static_cast<std::uint32_t>(h));
    }
};

std::uint32_t chain_list(UnitSystems& u) { return u.mem.read32(shot_ee::kChainList); }

bool is_unit(const UnitSystems& u, std::int32_t i) { return i >= 0 && i < u.world->unit_count; }

void set_items(UnitSystems& u, std::int32_t q, std::int32_t state) {
    set_squad_item(u, q, 24, state);
    set_squad_item(u, q, 25, state);
}

float frame_rate_step(UnitSystems& u, std::uint32_t address) {
    // The rate is a double in the image. Multiplying by frame_delta makes a longer tick turn
    // further, and the value is narrowed to float only after the product.
    return ee_d2f(ee_dmul(static_cast<double>(u.frame_delta), image_read64(u, address)));
}

// The y of bone `bone` of an instance and its world x, z (the vector plus the camera origin).
void bone_point(Chains& c, std::uint32_t instance, std::int32_t bone, float out[3]) {
    const std::uint32_t v =
        c.u.mem.read32(instance + kInstanceVectors) + 16u * static_cast<std::uint32_t>(bone);
    out[0] = c.u.mem.read_float(v) + c.cx;
    out[1] = c.u.mem.read_float(v + 4);
    out[2] = c.u.mem.read_float(v + 8) + c.cz;
}

// Advances a point by `length` along a pitch and yaw.
void advance(float pitch, float yaw, float length, float& x, float& y, float& z) {
    float c1 = 0.0f, s1 = 0.0f, c2 = 0.0f, s2 = 0.0f;
    // The first call splits the length into height (s1) and horizontal reach (c1); the second
    // spreads that reach over x and z by the yaw. With pitch 0 and yaw 0 the whole length goes to
    // z. The absolute value keeps a steep pitch from reversing the yaw direction.
    ee_sincos(-pitch, length, c1, s1);
    ee_sincos(yaw, std::fabs(c1), c2, s2);
    x += s2;
    y += s1;
    z += c2;
}

void step_idle(Chains& c, std::int32_t g) {
    // Clearing the out flag on the whole group hides it from draw_pass. This runs on every tick of
    // state 0, so leftovers of a dropped chain are gone before the next launch.
    for (std::int32_t i = g; i < g + kChainLinks; ++i) {
        c.set_f(i, cf::kPitchSway, 0.0f);
        c.set_f(i, cf::kYawSway, 0.0f);
        c.set_f(i, cf::kRollRate, 0.0f);
        c.set_flag(i, cf::kOut, false);
    }
    c.set32(g, cf::kSound, -1);
}

void step_deploy(Chains& c, std::int32_t g, std::int32_t o) {
    const UnitRecord& r = unit_at(c.u, o);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float a[16], b[16], m[16];
    // Roll, yaw and pitch are applied in this order to turn the launch offset into the thrower's
    // frame; rotations do not commute, so a different order would move the launch point.
    matrix_rotate_z(a, identity, r.f32(kRoll));
    mat4_rotate_y(b, a, r.f32(kYaw));
    mat4_rotate_x(m, b, r.f32(kPitch));
    const float offset[4] = {c.u.ram->read_float(chain_ee::kLaunchOffset),
                             c.u.ram->read_float(chain_ee::kLaunchOffset + 4),
                             c.u.ram->read_float(chain_ee::kLaunchOffset + 8), 1.0f};
    float p[4];
    vec4_times_mat4(p, offset, m);
    // All links start on exactly the same point. step_flight depends on that equality to tell
    // which links have not left the thrower yet.
    for (std::int32_t i = g; i < g + kChainLinks; ++i) {
        const UnitRecord& t = unit_at(c.u, o);
        c.set_f(i, cf::kX, t.f32(kX) + p[0]);
        c.set_f(i, cf::kY, t.f32(kY) + p[1]);
        c.set_f(i, cf::kZ, t.f32(kZ) + p[2]);
        c.set_f(i, cf::kPitch, t.f32(kPitch));
        c.set_f(i, cf::kYaw, t.f32(kYaw));
        c.set_f(i, cf::kRoll, t.f32(kRoll));
        c.set_flag(i, cf::kOut, true);
    }
    c.set_state(g, 3);
}

// The point the head homes in on: a bone of a class-1 target with a model, else its point 4.
void aim_point(Chains& c, std::int32_t g, std::int32_t t, float a[3]) {
    UnitSystems& u = c.u;
    std::int32_t e = -1;
    const std::uint32_t body = unit_at(u, t).u32(kBodyInstance);
    // Stays -1 unless the hold kind selects a bone index from the target type's point table. Hold
    // kinds 0 and 1 do so only for a target that has a weapon; a negative index falls back to the
    // unit's own position.
    if (body != 0) {
        const std::uint32_t points = u.ram->read32(unit_type_entry(u, t) + type_entry::kPoints);
        const std::uint8_t hold = u.mem.read8(c.at(g) + cf::kHoldKind);
        if (hold == 2)
            e = static_cast<std::int32_t>(u.ram->read32(points + 0x00));
        else if (hold == 3)
            e = static_cast<std::int32_t>(u.ram->read32(points + 0x0C));
        else if (hold <= 1 && unit_at(u, t).s16(kWeapon) >= 0)
            e = static_cast<std::int32_t>(u.ram->read32(points + 0x10));
    }
    if (e >= 0 && move_class(u, t) == 1) {
        bone_point(c, body, e, a);
        return;
    }
    a[0] = unit_at(u, t).f32(kX);
    a[1] = unit_point_height(u, t, 4);
    a[2] = unit_at(u, t).f32(kZ);
}

void step_flight(Chains& c, std::int32_t g, std::int32_t t) {
    // 1. The links trail: each takes its predecessor's place unless it still lies on it.
    std::int16_t links = 0;
    // Runs from the tail so that each link copies its predecessor before that one moves. The count
    // ends as the lowest link still lying on its predecessor: 1 on the first tick after deploying,
    // 2 on the next once the head has moved, up to 30, then 0 when every link has left. The 0x18
    // bytes are the six words starting at kX.
    for (std::int32_t m = 30; m >= 1; --m) {
        const std::int32_t i = g + m;
        if (c.f(i, cf::kX) == c.f(i - 1, cf::kX) && c.f(i, cf::kY) == c.f(i - 1, cf::kY) &&
            c.f(i, cf::kZ) == c.f(i - 1, cf::kZ))
            links = static_cast<std::int16_t>(m);
        else
            c.copy(i, i - 1, cf::kX, 0x18);
    }
    c.set16(g, cf::kLinks, links);
    // 2. The head flies on.
    float x = c.f(g, cf::kX), y = c.f(g, cf::kY), z = c.f(g, cf::kZ);
    // The move uses last tick's pitch and yaw; the homing below changes the direction only for the
    // next tick.
    advance(c.f(g, cf::kPitch), c.f(g, cf::kYaw), c.u.ram->read_float(chain_ee::kFlight), x, y, z);
    c.set_f(g, cf::kX, x);
    c.set_f(g, cf::kY, y);
    c.set_f(g, cf::kZ, z);
    if (t >= 0) {
        // 3. Homing.
        float a[3];
        aim_point(c, g, t, a);
        const UnitRecord& tr = unit_at(c.u, t);
        const float yaw = c.f(g, cf::kYaw);
        const float pitch = c.f(g, cf::kPitch);
        // Yaw steers by the position in the target's record, while pitch and the catch test use
        // the aim point, which may be a bone.
        const float yaw_goal = heading_between(z, x, yaw, tr.f32(kZ), tr.f32(kX));
        const float d = distance_2d(x, z, a[0], a[2]);
        const float pitch_goal = heading_between(0.0f, a[1], pitch, d, y);
        c.set_f(g, cf::kPitch,
                angle_step_toward(pitch, pitch_goal, frame_rate_step(c.u, chain_ee::kPitchHoming)));
        c.set_f(g, cf::kYaw, angle_step_toward(yaw, yaw_goal, frame_rate_step(c.u, chain_ee::kYawHoming)));
        // 4. The catch.
        if (compare_distance_int(x, z, a[0], a[2], 10.0f) >= 0.0f && std::fabs(y - a[1]) <= 5.0f) {
            // The hold kind chosen at launch decides the caught state: 2 gives 46, 3 gives 47, and
            // 0 or 1 gives 45. Substate 0 keeps the target waiting until the pulse arrives.
            const std::uint8_t hold = c.u.mem.read8(c.at(g) + cf::kHoldKind);
            UnitRecord& w = unit_at(c.u, t);
            w.set<std::int16_t>(kState, static_cast<std::int16_t>(hold == 2 ? 46 : hold == 3 ? 47 : 45));
            w.set<std::int16_t>(kSubState, 0);
            c.set_state(g, 4);
            // Leaving here keeps the full-length check below from replacing state 4 with 9 when
            // the catch falls on the last tick.
            return;
        }
    }
    // 5. Every link out without a catch.
    if (links == 0) {
        // A count of 0 means fully extended, so it is stored as 31 for the retraction to count
        // down from.
        c.set16(g, cf::kLinks, 31);
        c.set_state(g, 9);
    }
}

// Limits a turn from `from` toward `to` by the doubles at `limits` (test above, set above, test
// below, set below).
float turn_limited(UnitSystems& u, float from, float to, std::uint32_t limits) {
    // Works on plain differences without wrapping. The test and set values are separate doubles:
    // if all four were 0.5, a turn from 1.0 toward 2.0 would stop at 1.5, and one toward 1.2 would
    // reach 1.2.
    if (static_cast<double>(to) > ee_dadd(from, image_read64(u, limits)))
        return ee_d2f(ee_dadd(from, image_read64(u, limits + 8)));
    if (ee_dsub(from, image_read64(u, limits + 16)) > static_cast<double>(to))
        return ee_d2f(ee_dsub(from, image_read64(u, limits + 24)));
    return to;
}

void step_retract(Chains& c, std::int32_t g, std::int32_t o) {
    UnitSystems& u = c.u;
    // 1.
    const std::int32_t n = c.s16(g, cf::kLinks) - 1;
    c.set16(g, cf::kLinks, n);
    c.set_flag(g + n, cf::kOut, false);
    const float p0[3] = {c.f(g, cf::kX), c.f(g, cf::kY), c.f(g, cf::kZ)};
    // 2. Every link one place toward the head.
    for (std::int32_t i = 0; i < n; ++i) {
        // Ascending order matters: each object takes the values of the one behind it before that
        // one is overwritten. The old head position was saved in p0 because this loop replaces it.
        c.copy(g + i, g + i + 1, cf::kX, 0x18);
        c.copy(g + i, g + i + 1, cf::kPitchSway, 0x0C);
    }
    // 3.
    if (n < 1) {
        // Nothing is left to lay out; state 12 hands the items back.
        c.set_state(g, 12);
        return;
    }
    // 4., 5. Laid out from the thrower's hand.
    const std::uint32_t body = is_unit(u, o) ? unit_at(u, o).u32(kBodyInstance) : 0;
    // Without a thrower that has a body, the links are only shifted as above and the chain still
    // shortens to its end.
    if (body != 0) {
        float q[3];
        // Bone 60 is used only if the instance has that many bones; otherwise the chain starts at
        // the thrower's position raised by the launch height.
        if (static_cast<std::int32_t>(u.mem.read32(body + kInstanceBoneCount)) >
            static_cast<std::int32_t>(kAnchorBone)) {
            bone_point(c, body, kAnchorBone, q);
        } else {
            const UnitRecord& r = unit_at(u, o);
            q[0] = r.f32(kX);
            q[1] = r.f32(kY) + u.ram->read_float(chain_ee::kLaunchHeight);
            q[2] = r.f32(kZ);
        }
        const std::int32_t last = g + n - 1;
        c.set_f(last, cf::kX, q[0]);
        c.set_f(last, cf::kY, q[1]);
        c.set_f(last, cf::kZ, q[2]);
        const float spacing = u.ram->read_float(chain_ee::kSpacing);
        // Walks from the thrower toward the head. q is where the current link goes and is then
        // advanced by one spacing along that link's new direction, so links stay evenly spaced
        // however far their old positions had drifted.
        for (std::int32_t i = n - 1; i >= 0; --i) {
            const std::int32_t s = g + i;
            // Read before the link is moved; the angles come from the old positions, and q
            // replaces them further down.
            const float sx = c.f(s, cf::kX), sy = c.f(s, cf::kY), sz = c.f(s, cf::kZ);
            const float pitch = c.f(s, cf::kPitch), yaw = c.f(s, cf::kYaw);
            if (i >= 1) {
                const std::int32_t nn = s - 1;
                const float nx = c.f(nn, cf::kX), ny = c.f(nn, cf::kY), nz = c.f(nn, cf::kZ);
                const float d = distance_2d(sx, sz, nx, nz);
                float p = heading_between(0.0f, sy, pitch, d, ny);
                float w = heading_between(sz, sx, yaw, nz, nx);
                p = turn_limited(u, pitch, p, chain_ee::kTurnLimits);
                w = turn_limited(u, yaw, w, chain_ee::kTurnLimits + 32);
                // The sway is added after the turn limit, so it can bend a link beyond what the
                // limit allows.
                c.set_f(s, cf::kPitch, p + c.f(s, cf::kPitchSway));
                c.set_f(s, cf::kYaw, w + c.f(s, cf::kYawSway));
                c.set_f(s, cf::kRoll, c.f(s, cf::kRoll) + c.f(s, cf::kRollRate));
            } else {
                const float d = distance_2d(p0[0], p0[2], sx, sz);
                c.set_f(s, cf::kPitch, heading_between(0.0f, sy, d, d, p0[1]));
                c.set_f(s, cf::kYaw, heading_between(p0[2], p0[0], yaw, sz, sx));
            }
            c.set_f(s, cf::kX, q[0]);
            c.set_f(s, cf::kY, q[1]);
            c.set_f(s, cf::kZ, q[2]);
            if (i >= 1) advance(c.f(s, cf::kPitch), c.f(s, cf::kYaw), spacing, q[0], q[1], q[2]);
        }
    }
    // 6. The sway grows at the base of a long chain and fades toward the head.
    const std::int32_t links = n;
    // The growth is stored in the object just dropped from the chain, at index n, and reaches the
    // remaining links through the loop below. It stops once fewer than 22 links are left.
    if (links >= 22) {
        const double grown =
            ee_dadd(c.f(g + links, cf::kYawSway),
                    ee_dmul(static_cast<double>(u.frame_delta), image_read64(u, chain_ee::kSwayGrowth)));
        c.set_f(g + links, cf::kYawSway, ee_d2f(grown));
    }
    float ps = c.f(g + links, cf::kPitchSway);
    float ys = c.f(g + links, cf::kYawSway);
    // Each step toward the head keeps three quarters of the value before it: a sway of 1.0 at the
    // base is stored as 0.75 there, then 0.5625, then about 0.42. This replaces the sways copied
    // earlier in the call, which served only the layout above.
    for (std::int32_t j = links; j >= 0; --j) {
        ps *= 0.75f;
        ys *= 0.75f;
        c.set_f(g + j, cf::kPitchSway, ps);
        c.set_f(g + j, cf::kYawSway, ys);
    }
}

void step_group(Chains& c, std::int32_t g) {
    UnitSystems& u = c.u;
    const std::int32_t o = c.s16(g, cf::kOwner);
    const std::int32_t t = c.s16(g, cf::kTarget);
    // Squads are blocks of three units, so units 0 to 2 give squad 0 and units 3 to 5 squad 1.
    const std::int32_t q = o / 3;
    // The drop: a thrower that left the chain action lets an unfinished chain go.
    const std::int16_t s = c.state(g);
    // Applies to states 1 to 10. From 11 on the retraction finishes even if the thrower leaves
    // states 74 and 75. The owner is range-checked before its record is read.
    if (s != 0 && is_unit(u, o) && s < 11) {
        const std::int16_t a = unit_at(u, o).s16(kState);
        if (a != 74 && a != 75) {
            // The switch below reads the state again, so step_idle hides the links in this same
            // tick.
            c.set_state(g, 0);
            c.stop_sound(g);
            set_items(u, q, 1);
        }
    }
    switch (c.state(g)) {
        case 0:
            step_idle(c, g);
            return;
        case 1:
            // The group stays here, with both squad items set to 0, until chain_deploy moves it to
            // state 2.
            set_items(u, q, 0);
            return;
        case 2:
            step_deploy(c, g, o);
            return;
        case 3:
            step_flight(c, g, t);
            return;
        case 4:
        case 5:
            // States 4 and 5 only let a tick pass each between the catch and the start of the
            // sound and pulse.
            c.set_state(g, c.state(g) + 1);
            return;
        case 6: {
            const std::int16_t links = c.s16(g, cf::kLinks);
            // The pulse starts at the last link that is out: a count of 10 starts it at 9. A count
            // of 0, from a catch at full length, starts it at 31.
            c.set32(g, cf::kPulse, links == 0 ? 31 : links - 1);
            c.set_state(g, 7);
            c.set32(g, cf::kSound, static_cast<std::int32_t>(u.sim->unit_sound(83, t, 0)));
            return;
        }
        case 7: {
            const std::int32_t pulse = c.s32(g, cf::kPulse);
            const std::int32_t j = g + pulse;
            // The drawn flag comes from the previous tick's draw_pass, as both groups are stepped
            // before drawing. Testing it keeps the effect off links whose instance was not placed.
            if (c.flag(j, cf::kDrawn)) u.sim->spawn_effect_at_instance(c.instance(j), 34, 0.75f, 100, 0);
            c.set32(g, cf::kPulse, pulse - u.frame_delta);
            // The pulse drops by frame_delta per tick: from 9 with a delta of 2 it visits 9, 7, 5,
            // 3 and 1. Passing below 0 means it has run through the head, and only then is the
            // target's substate 1 set to start its effect.
            if (pulse - u.frame_delta < 0) {
                if (t >= 0 && caught_state(unit_at(u, t).s16(kState)))
                    unit_at(u, t).set<std::int16_t>(kSubState, 1);
                c.set_state(g, 8);
            }
            return;
        }
        case 8:
            // The target's own handler writes substate 3 when its effect has ended. The two items
            // are used up here, so a throw that misses does not spend them.
            if (t >= 0 && unit_at(u, t).s16(kSubState) == 3) {
                c.set_state(g, 9);
                c.stop_sound(g);
                use_squad_item(u, q, 24);
                use_squad_item(u, q, 25);
            }
            return;
        case 9:
            // The group rests in state 9 until chain_retract or the drop above. A target still in
            // a caught state is put back to substate 3 on each of these ticks.
            if (t >= 0 && caught_state(unit_at(u, t).s16(kState)))
                unit_at(u, t).set<std::int16_t>(kSubState, 3);
            c.stop_sound(g);
            return;
        case 10: {
            c.stop_sound(g);
            const std::int16_t links = c.s16(g, cf::kLinks);
            // Links beyond the count never left the thrower's point, so they are hidden before the
            // layout starts.
            if (links < 31)
                for (std::int32_t i = g + 31; i >= g + links + 1; --i) c.set_flag(i, cf::kOut, false);
            c.set_f(g, cf::kRetracting, 1.0f);
            // One is added because step_retract subtracts one at once: a count of 10 becomes 11
            // here and 10 again inside the call below.
            c.set16(g, cf::kLinks, links + 1);
            c.set_state(g, 11);
            step_retract(c, g, o);
            return;
        }
        case 11:
            step_retract(c, g, o);
            return;
        case 12:
            // The items return to state 1 here; the group becomes free for launch_chain one tick
            // later.
            c.set_state(g, 13);
            set_items(u, q, 1);
            return;
        case 13:
            c.set_state(g, 0);
            step_idle(c, g);
            return;
        default:
            return;
    }
}

void draw_pass(Chains& c) {
    UnitSystems& u = c.u;
    const float model_yaw = u.ram->read_float(chain_ee::kModelYaw);
    for (std::int32_t i = 0; i < 2 * kChainLinks; ++i) {
        std::uint64_t flags = u.mem.read64(c.at(i) + cf::kFlags);
        // Recomputed for every object on each tick, so a hidden or distant link does not keep a
        // drawn flag that the pulse would read.
        flags &= ~(std::uint64_t{1} << cf::kDrawn);
        const float x = c.f(i, cf::kX), y = c.f(i, cf::kY), z = c.f(i, cf::kZ);
        const bool near = c.cx - kNearRange <= x && x <= c.cx + kNearRange && c.cz - kNearRange <= z &&
                          z <= c.cz + kNearRange;
        if (near)
            flags |= std::uint64_t{1} << cf::kNear;
        else
            flags &= ~(std::uint64_t{1} << cf::kNear);
        // Only an object that is both out and within 400 of the camera origin in x and z gets its
        // instance updated and queued.
        if (((flags >> cf::kOut) & 1u) != 0 && near) {
            const std::uint32_t inst = c.instance(i);
            // The instance holds x and z relative to the camera origin but y as it is, the reverse
            // of what bone_point does when reading.
            u.mem.write_float(inst + 0x00, x - c.cx);
            u.mem.write_float(inst + 0x04, y);
            u.mem.write_float(inst + 0x08, z - c.cz);
            u.mem.write_float(inst + 0x0C, -c.f(i, cf::kPitch));
            u.mem.write_float(inst + 0x10, c.f(i, cf::kYaw) - model_yaw);
            u.mem.write_float(inst + 0x14, c.f(i, cf::kRoll));
            const auto attached = static_cast<std::int32_t>(u.mem.read32(inst + kInstanceAttached));
            // The attached object's height is the greater of the ground height and 3 below the
            // link, so it does not sink under the ground.
            if (attached > 0)
                u.mem.write_float(static_cast<std::uint32_t>(attached) + 4,
                                  std::max(u.sim->probe_ground_height(x, z), y - 3.0f));
            Simulation::DrawItem item;
            item.instance = inst;
            item.table_kind = 1;
            item.draw_class = kDrawClass;
            u.sim->effect_projectile_source.push_back(item);
            flags |= std::uint64_t{1} << cf::kDrawn;
        }
        u.mem.write64(c.at(i) + cf::kFlags, flags);
    }
}

std::int32_t launch_chain(UnitSystems& u, std::int32_t unit, std::int32_t kind) {
    Chains c{u, chain_list(u)};
    if (c.list == 0) return -1;
    std::int32_t g = -1;
    // Only the head's state tells whether a group is free; with both groups in use the launch
    // returns -1 and changes nothing.
    for (const std::int32_t h : {0, kChainLinks})
        if (c.state(h) == 0) {
            g = h;
            break;
        }
    if (g < 0) return -1;
    const std::int16_t target = unit_at(u, unit).s16(kCheckedTarget);
    c.set16(g, cf::kOwner, unit);
    c.set16(g, cf::kTarget, target);
    // Adds 2 when the detection level between thrower and target is 0: kind 0 then gives hold kind
    // 2 and kind 1 gives 3, which step_flight turns into caught states 46 and 47. Otherwise both
    // kinds end in 45.
    const std::int32_t hold = kind + (detection_level(u, unit, target) == 0 ? 2 : 0);
    u.mem.write8(c.at(g) + cf::kHoldKind, static_cast<std::uint32_t>(hold));
    const std::uint32_t instances = u.mem.read32(shot_ee::kChainSlots);
    const std::uint32_t templates =
        u.mem.read32(shot_ee::kChainTemplates) + kTemplatePair * static_cast<std::uint32_t>(kind);
    for (std::int32_t j = 0; j < kChainLinks; ++j) {
        c.set16(g + j, cf::kState, 1);
        // Each kind owns two templates in a row: the first for the head, the second shared by the
        // other links.
        const std::uint32_t tmpl = templates + (j > 0 ? kModelInstanceSize : 0);
        // A template without a model leaves the instance as it was, though the object's state is
        // already 1.
        if (u.mem.read32(tmpl + kTemplateModel) == 0) continue;
        const std::uint32_t inst = instances + kModelInstanceSize * static_cast<std::uint32_t>(g + j);
        u.instance_setup(inst, tmpl, 0, 0, 0);
        u.instance_setup(inst, tmpl, 0, 0, 1);
    }
    // The result is the index of the group's last object, not its head, so it is not a group index
    // for the other functions here; -1 means no launch.
    return g + kChainLinks - 1;
}

std::int32_t chain_of_unit(UnitSystems& u, std::int32_t unit) {
    Chains c{u, chain_list(u)};
    if (c.list == 0) return -1;
    for (const std::int32_t g : {0, kChainLinks})
        if (c.state(g) != 0 && c.s16(g, cf::kOwner) == unit) return g;
    return -1;
}

void chain_deploy(UnitSystems& u, std::int32_t unit) {
    const std::int32_t g = chain_local::chain_of_unit(u, unit);
    if (g < 0) return;
    // Sets the state whatever it was, so calling this on a chain already in flight would lay it
    // out at the thrower again.
    Chains{u, chain_list(u)}.set_state(g, 2);
}

void chain_retract(UnitSystems& u, std::int32_t unit) {
    const std::int32_t g = chain_local::chain_of_unit(u, unit);
    if (g < 0) return;
    // Works from whatever state the group is in. The next chain_step must still find the thrower
    // in state 74 or 75, or the chain is dropped at once instead of being pulled in.
    Chains{u, chain_list(u)}.set_state(g, 10);
    u.sim->unit_sound(103, unit, 0);
}

std::int32_t chain_holds_target(UnitSystems& u, std::int32_t unit) {
    const std::int32_t g = chain_local::chain_of_unit(u, unit);
    if (g < 0) return -1;
    Chains c{u, chain_list(u)};
    const std::int16_t s = c.state(g);
    // The result is 0 while the thrower should go on waiting, 1 when it need not, and -1 without a
    // chain. A dead target gives 1 even in a caught state. For a target that is not caught, state
    // 3 gives 0 and state 7 gives 1.
    if (s == 9) return 1;
    const std::int32_t t = c.s16(g, cf::kTarget);
    if (t >= 0) {
        if (unit_at(u, t).s8(kHitPoints) < 1) return 1;
        if (caught_state(unit_at(u, t).s16(kState))) return 0;
    }
    return s > 6 ? 1 : 0;
}

void chain_step(UnitSystems& u) {
    // Cleared before the early return, so items of an earlier tick are not drawn again when the
    // chain memory is absent.
    u.sim->effect_projectile_source.clear();
    Chains c{u, chain_list(u), u.mem.read32(shot_ee::kChainSlots)};
    if (c.list == 0 || c.instances == 0) return;
    c.cx = u.mem.read_float(SceneRenderer::kCameraOriginX);
    c.cz = u.mem.read_float(SceneRenderer::kCameraOriginZ);
    // Both groups move before drawing, so the instances show this tick's positions.
    step_group(c, 0);
    step_group(c, kChainLinks);
    draw_pass(c);
}

void state_chain_caught(UnitSystems& u, std::int32_t unit, std::int32_t state) {
    // 1., 2.
    if (state == 45) ease_scale(u, unit);
    // Repeated on each call, whatever the substate: the unit loses its lock, target and partner,
    // and the orders in flag B bits 0 to 2, so it cannot attack while caught.
    store_flag_b(u, unit, (unit_at(u, unit).get<std::uint64_t>(kFlagsB) & ~flag64(44)) | flag64(32));
    {
        UnitRecord& r = unit_at(u, unit);
        r.set<std::int16_t>(kLockState, 0);
        r.set<std::int16_t>(kTarget, -1);
        r.set<std::int16_t>(kPartner, -1);
        r.set<std::uint64_t>(kFlagsB, r.get<std::uint64_t>(kFlagsB) & ~(std::uint64_t{7} | flag64(35)));
    }
    UnitRecord& r = unit_at(u, unit);
    const std::int16_t sub = r.s16(kSubState);
    const auto set_sub = [&](std::int16_t s) { unit_at(u, unit).set<std::int16_t>(kSubState, s); };
    // Clears the order kind and sets both heading goals to the present yaw, so the freed unit does
    // not swing round to a heading from before the catch.
    const auto release = [&] {
        UnitRecord& w = unit_at(u, unit);
        command_at(u, unit).set<std::int16_t>(command_field::kOrderKind, -1);
        w.set<float>(kGoalHeading, w.f32(kYaw));
        w.set<float>(kBodyTarget, w.f32(kYaw));
    };
    // Substate 0 holds the unit still while the chain's pulse travels; step_group moves it on to
    // substate 1.
    if (sub == 0) {
        r.set<float>(kTurnRate, 0.0f);
        r.set<float>(kTargetSpeed, 0.0f);
        r.set<std::uint64_t>(kFlagsB,
                             r.get<std::uint64_t>(kFlagsB) & ~(std::uint64_t{7} | flag64(33) | flag64(35)));
        return;
    }
    if (state != 47) {
        switch (sub) {
            case 1:
                start_channel_effect(u, unit, 0, state == 45 ? 24 : 25);
                u.sim->vibrate_on_hit(unit, 1);
                release_effect_pool_slots(u, unit, 2, 7);
                set_sub(2);
                return;
            case 2:
                // Channel 0's effect is the clock here; the chain waits in its state 8 until this
                // substate 3 appears.
                if (!u.sim->routines.effect_alive(*u.sim, unit, 0)) set_sub(3);
                return;
            default: {
                // Keeps values below 1 out. Anything from 3 up ends the catch, including a 3
                // written by the chain before the effect has finished.
                if (sub < 3) return;
                set_sub(3);
                UnitRecord& w = unit_at(u, unit);
                std::int32_t kind = 0;
                if (state == 45) {
                    // State 45 runs the first timer with flag A bit 47, state 46 the second with
                    // bit 48. Those bits are among the ones weapon_class_ready refuses, so the
                    // effect outlasts the caught state.
                    w.set<std::int16_t>(kTimer1, 900);
                    set_bit64(w, kFlagsA, 47, true);
                    kind = 14;
                } else {
                    w.set<std::int16_t>(kTimer2, 480);
                    set_bit64(w, kFlagsA, 48, true);
                    kind = 15;
                }
                u.sim->routines.spawn_model_effect(*u.sim, kind, unit, 0.0f, 0.0f, 0.0f, 0.0f);
                UnitRecord& v = unit_at(u, unit);
                // A unit without hit points keeps its caught state and gets reaction 2; only a
                // living one goes back to state 3.
                if (v.s8(kHitPoints) < 1) {
                    v.set<std::int16_t>(kReaction, 2);
                } else {
                    v.set<std::int16_t>(kState, 3);
                    v.set<std::int16_t>(kSubState, 0);
                    v.set<std::int16_t>(kReaction, 0);
                }
                release();
                end_melee_items(u, unit, 2);
                return;
            }
        }
    }
    switch (sub) {
        case 1:
            // The effect and vibration wait until set_motion accepts the motion; until then the
            // substate stays 1 and the next call tries again.
            if (set_motion(u, unit, 103, 104)) {
                start_channel_effect(u, unit, 0, 26);
                u.sim->vibrate_on_hit(unit, 1);
                release_effect_pool_slots(u, unit, 2, 7);
                set_sub(2);
            }
            return;
        case 2:
            if (u.sim->routines.effect_alive(*u.sim, unit, 0)) return;
            // A dead unit stays in substate 2 with reaction 2, so it does not go down into the
            // long hold of substates 3 to 5.
            if (unit_at(u, unit).s8(kHitPoints) < 1) {
                unit_at(u, unit).set<std::int16_t>(kReaction, 2);
            } else {
                unit_at(u, unit).set<std::int16_t>(kReaction, 0);
                set_sub(3);
            }
            return;
        case 4:
            // Waits for the bit set together with the 1200 timer below; nothing in this function
            // clears it.
            if (!bit64(unit_at(u, unit), kFlagsA, 48)) set_sub(5);
            return;
        case 5:
            if (set_motion(u, unit, 108, 2)) {
                // State 3 is given only once the closing motion has been accepted, so the unit is
                // not freed while still in the held pose.
                release();
                UnitRecord& w = unit_at(u, unit);
                w.set<std::int16_t>(kState, 3);
                w.set<std::int16_t>(kSubState, 0);
            }
            return;
        default: {
            if (sub < 3) return;
            set_sub(3);
            // The timer, flags, effect and substate 4 follow only an accepted motion, so they are
            // set once per entry rather than on every retry.
            if (set_motion(u, unit, 105, 106)) {
                UnitRecord& w = unit_at(u, unit);
                w.set<std::int16_t>(kTimer2, 1200);
                set_bit64(w, kFlagsA, 48, true);
                set_bit64(w, kFlagsA, 49, true);
                u.sim->routines.spawn_model_effect(*u.sim, 16, unit, 0.0f, 0.0f, 0.0f, 0.0f);
                set_sub(4);
                end_melee_items(u, unit, 2);
            }
            return;
        }
    }
}

}  // namespace chain_local
}  // namespace

std::int32_t launch_chain(UnitSystems& u, std::int32_t unit, std::int32_t kind) {
    return chain_local::launch_chain(u, unit, kind);
}
std::int32_t chain_of_unit(UnitSystems& u, std::int32_t unit) { return chain_local::chain_of_unit(u, unit); }
void chain_deploy(UnitSystems& u, std::int32_t unit) { chain_local::chain_deploy(u, unit); }
void chain_retract(UnitSystems& u, std::int32_t unit) { chain_local::chain_retract(u, unit); }
std::int32_t chain_holds_target(UnitSystems& u, std::int32_t unit) {
    return chain_local::chain_holds_target(u, unit);
}
void chain_step(UnitSystems& u) { chain_local::chain_step(u); }
void state_chain_caught(UnitSystems& u, std::int32_t unit, std::int32_t state) {
    chain_local::state_chain_caught(u, unit, state);
}

}  // namespace mr
