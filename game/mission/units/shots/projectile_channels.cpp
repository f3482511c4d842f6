/*
 * Moves the shots of the units through three tables of records, indexed by unit number. A request
 * claims a record whose state is 0 and stores its target with sub-state 0; projectile_channels
 * then picks the step routine by state on each call. The step routines share a scheme of
 * sub-states: 0 places and aims the round, 1 and 6 fly it through air and ground, 2 carries it
 * past its target, 3 lands the hit, 4 ends in the ground and 5 in the air. Shells and missiles
 * roll their hit at launch, keep it in kHitFlag and play it out in flight. Writing state 0 frees
 * the record.
 */
#include "game/mission/units/shots/projectile_channels.hpp"

#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/mission/boot/shot_tables.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/squads/squad_items.hpp"
#include "game/mission/units/fire_check.hpp"
#include "game/mission/units/shots/damage.hpp"
#include "game/mission/units/shots/lobbed_rounds.hpp"
#include "game/mission/units/shots/unit_timers.hpp"
#include "game/mission/units/unit_effects.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/chain_weapon.hpp"
#include "game/mission/units/unit_routines.hpp"

#include <algorithm>
#include <cmath>

namespace mr {

namespace {

using namespace unit_field;
namespace sc = shot_channel;

// Weapon parameters of the projectile code.
namespace shot_param {
constexpr std::uint32_t kSoundArgument = 0x18;  // s32, argument of fire sound 55
// missile_step copies these four words into the record at launch, so the later blast reads the
// record and not the weapon.
constexpr std::uint32_t kBlast = 0x40;          // u32 x4, missiles
constexpr std::uint32_t kExtraEffect = 0x5C;    // u8 bit 0: event 11 too
constexpr std::uint32_t kFireEvent = 0x60;      // s32 2..8
constexpr std::uint32_t kProjectile = weapon_param::kProjectile;
constexpr std::uint32_t kSpeed = 0x68;          // f32 x3: speed, pitch rate, heading rate
constexpr std::uint32_t kPitchRate = 0x6C;
constexpr std::uint32_t kHeadingRate = 0x70;
constexpr std::uint32_t kMuzzles = 0x78;        // s32 number of muzzle bones
constexpr std::uint32_t kFireSound = 0x7C;      // s32 0..19
constexpr std::uint32_t kAreaFactor = 0x80;     // f32
}  // namespace shot_param

// Address of a list of 32-bit bone indices, kMuzzles entries long, which muzzle_sum walks.
constexpr std::uint32_t kMuzzleList = 8;          // u32 of a weapon type entry
// A negative index means the type has no aim bone; aim_height then falls back to the type's
// height.
constexpr std::uint32_t kAimBone = 8;             // s32 of a unit type's point table

// Indexed by kFireSound. -2 and -3 are markers, not sounds: -2 plays sound 55 with the weapon's
// own argument and -3 plays slot sound 61. The bound of 20 is repeated in fire_request, so both
// must change together.
constexpr std::int16_t kFireSounds[20] = {5, 4, 6, 7, 8, 9, -2, 56, 57, 58, 60, -3, 62, 63, 65, 66, 67, 101, 12, 23};

// Bone vectors hold x and z relative to the camera origin, so a world position needs these two
// added back. The y of a bone is used as it stands.
float camera_x(UnitSystems& u) { return u.mem.read_float(SceneRenderer::kCameraOriginX); }
float camera_z(UnitSystems& u) { return u.mem.read_float(SceneRenderer::kCameraOriginZ); }

// The count has to be read as signed: a round that has used its one pass to enter and leave the
// ground holds -1, stored as 0xFF, and the tests for less than 1 would fail if that came back as
// 255.
std::int8_t passes(UnitSystems& u, std::uint32_t r) { return static_cast<std::int8_t>(u.mem.read8(r + sc::kGroundPasses)); }
void set_passes(UnitSystems& u, std::uint32_t r, std::int32_t v) {
    u.mem.write8(r + sc::kGroundPasses, static_cast<std::uint8_t>(v));
}

void clear_shield_bit(UnitSystems& u, std::int32_t t) { set_bit64(unit_at(u, t), kFlagsB, 37, false); }

// The y of t's aim bone with a model, else the type's aim height above t.
float aim_height(UnitSystems& u, std::int32_t t) {
    const UnitRecord& r = unit_at(u, t);
    const std::uint32_t instance = r.u32(kBodyInstance);
    const auto bone = static_cast<std::int32_t>(u.ram->read32(u.ram->read32(unit_type_entry(u, t) + type_entry::kPoints) + kAimBone));
    // Bone vectors are 16 bytes apart with y at +4, so bone 3 has its height at offset 52.
    if (instance != 0 && bone >= 0)
        return u.mem.read_float(u.mem.read32(instance + kInstanceBoneVectors) + 16 * static_cast<std::uint32_t>(bone) + 4);
    return ee_add(type_params(u, t).read_float(type_param::kLowHeight), r.f32(kY));
}

bool ground_pass_class(UnitSystems& u, std::int32_t t) {
    // Targets of these two move classes grant a round that is going to hit one pass through the
    // ground; see launch_aim.
    const std::int32_t c = move_class(u, t);
    return c == 3 || c == 4;
}

// AimPoint offsets, ground passes and the two track words after a launch at t.
void launch_aim(UnitSystems& u, std::uint32_t r, std::int32_t t, bool hit) {
    float ox = 0;
    float oy = 0;
    float oz = 0;
    // A hit aims straight at the target with no scatter. A miss gets no ground pass and is pushed
    // off by 5 to 10 units up or down and by -10 to 10 in x and z.
    if (hit) {
        set_passes(u, r, ground_pass_class(u, t) ? 1 : 0);
    } else {
        // The order of the draws (height, sign, x, z) is part of the result: swapping them gives
        // other offsets from the same random sequence. A drawn value of 13 gives 13 % 6 + 5 = 6
        // units of height.
        const std::uint32_t v1 = u.draw() >> 16;
        oy = static_cast<float>(v1 % 6 + 5);
        if ((u.draw() & 0x10000u) != 0) oy = -oy;
        ox = static_cast<float>(static_cast<std::int32_t>((u.draw() >> 16) % 21) - 10);
        set_passes(u, r, 0);
        oz = static_cast<float>(static_cast<std::int32_t>((u.draw() >> 16) % 21) - 10);
    }
    const UnitRecord& tr = unit_at(u, t);
    // Kept relative to the target's y, so that aim_point can add it to wherever the target stands
    // later and the round follows a moving unit.
    oy = ee_add(oy, ee_sub(aim_height(u, t), tr.f32(kY)));
    set_shot_float(u, r, sc::kAimX, ox);
    set_shot_float(u, r, sc::kAimY, oy);
    set_shot_float(u, r, sc::kAimZ, oz);
    // Starting distances for the first overshot test. They are measured from the record's
    // position, so set_position has to run before launch_aim.
    set_shot_float(u, r, sc::kTrackX, std::fabs(ee_sub(shot_float(u, r, sc::kX), tr.f32(kX))));
    set_shot_float(u, r, sc::kTrackZ, std::fabs(ee_sub(shot_float(u, r, sc::kZ), tr.f32(kZ))));
}

void set_position(UnitSystems& u, std::uint32_t r, float x, float y, float z) {
    set_shot_float(u, r, sc::kX, x);
    set_shot_float(u, r, sc::kY, y);
    set_shot_float(u, r, sc::kZ, z);
}

void copy_rates(UnitSystems& u, std::uint32_t r, const EeRecordRef& w) {
    // The three values are copied as raw words, so their bits reach the record unchanged.
    u.mem.write32(r + sc::kSpeed, w.read32(shot_param::kSpeed));
    u.mem.write32(r + sc::kPitchRate, w.read32(shot_param::kPitchRate));
    u.mem.write32(r + sc::kHeadingRate, w.read32(shot_param::kHeadingRate));
}

struct AimPoint {
    float x, y, z;
};
AimPoint aim_point(UnitSystems& u, std::uint32_t r, std::int32_t t) {
    // Reads the target's present position on each call; the stored offsets stay fixed during the
    // flight while the point itself moves with the unit.
    const UnitRecord& tr = unit_at(u, t);
    return {ee_add(tr.f32(kX), shot_float(u, r, sc::kAimX)), ee_add(tr.f32(kY), shot_float(u, r, sc::kAimY)),
            ee_add(tr.f32(kZ), shot_float(u, r, sc::kAimZ))};
}

// Within the hit radius of the projectile type plus 10 and 15 in height of the aim point.
bool inside_hit_radius(UnitSystems& u, std::uint32_t r, float s, float v, float dy) {
    const auto type = static_cast<std::uint32_t>(static_cast<std::int32_t>(shot16(u, r, sc::kProjectile)));
    // The table holds whole numbers. An entry of 5 gives a radius of 15, and a round 9 off in x
    // and 12 off in z is just inside, since 81 + 144 equals 225. Height is tested apart from this
    // circle, so the volume is an upright cylinder.
    const float radius = ee_add(static_cast<float>(static_cast<std::int32_t>(u.mem.read32(shot_ee::kHitRadii + 4 * type))), 10.0f);
    return eefp::mulss(radius, radius) >= ee_add(eefp::mulss(v, v), eefp::mulss(s, s)) && std::fabs(dy) <= 15.0f;
}

bool overshot(UnitSystems& u, std::uint32_t r, float s, float v) {
    // The first pair asks whether the round has stopped closing in, against the track words left
    // by launch_aim or the last steer. The second pair catches a round within one step of the aim
    // point: with speed 30, s = 30 and v = 12 count, but v = 30 does not.
    const float speed = shot_float(u, r, sc::kSpeed);
    return (s >= shot_float(u, r, sc::kTrackX) && v >= shot_float(u, r, sc::kTrackZ)) || (s <= speed && v < speed);
}

bool ground_at(UnitSystems& u, std::uint32_t r) {
    return u.sim->terrain_query(shot_float(u, r, sc::kX), shot_float(u, r, sc::kY), shot_float(u, r, sc::kZ), 0.0f, true, true);
}

// Turns pitch and heading toward the aim point; +0x54 := U and +0x50 := the pitch goal.
void steer(UnitSystems& u, std::uint32_t r, const AimPoint& a, float v, bool pitch_too) {
    const float x = shot_float(u, r, sc::kX);
    const float y = shot_float(u, r, sc::kY);
    const float z = shot_float(u, r, sc::kZ);
    const float pitch = shot_float(u, r, sc::kPitch);
    const float heading = shot_float(u, r, sc::kHeading);
    const float d = distance_2d(x, z, a.x, a.z);
    // Pitch is solved in the plane of ground distance and height, running from the aim height to
    // the round's own height. A round above its target therefore gets a positive pitch, and move
    // negates it to fly downward.
    const float p = heading_between(0.0f, a.y, pitch, d, y);
    const float h = heading_between(z, x, heading, a.z, a.x);
    const float step = u.frame_delta_float;
    // The turn is limited to the rate times the frame step, so a fast round with a low rate can
    // swing wide and end up in sub-state 2.
    if (pitch_too) set_shot_float(u, r, sc::kPitch, angle_step_toward(pitch, p, eefp::mulss(shot_float(u, r, sc::kPitchRate), step)));
    set_shot_float(u, r, sc::kHeading, angle_step_toward(heading, h, eefp::mulss(shot_float(u, r, sc::kHeadingRate), step)));
    // These words are for the next tick. The callers run overshot before steer; the other way
    // round v would be compared with itself and the z test would always pass.
    set_shot_float(u, r, sc::kTrackZ, v);
    set_shot_float(u, r, sc::kTrackX, pitch_too ? p : std::fabs(ee_sub(x, a.x)));
}

// The ground test of a round flying at t: in the ground in sub-state 1 with no passes left it ends
// there (sub-state 4, t's shield bit cleared: true); going in costs a pass (sub-state 6), coming out
// costs one too (sub-state 1).
bool ground_passage(UnitSystems& u, std::uint32_t r, std::int32_t t, std::int32_t& sub) {
    // Trace with one pass: entering the ground in sub-state 1 leaves 0 passes and sub-state 6,
    // leaving it gives -1 and sub-state 1, and the next contact ends the round. While it stays in
    // the ground in sub-state 6 nothing is charged. On true the caller must return at once,
    // because sub-state 4 is already stored.
    const bool ground = ground_at(u, r);
    if (ground && sub == 1) {
        if (passes(u, r) < 1) {
            clear_shield_bit(u, t);
            set_shot16(u, r, sc::kSubState, 4);
            return true;
        }
        set_passes(u, r, passes(u, r) - 1);
        sub = 6;
    } else if (!ground && sub == 6) {
        sub = 1;
        set_passes(u, r, passes(u, r) - 1);
    }
    set_shot16(u, r, sc::kSubState, sub);
    return false;
}

void spawn(UnitSystems& u, std::uint32_t r, std::uint8_t kind, float scale, std::uint32_t amount, std::uint8_t p) {
    u.sim->spawn_effect_at_instance(u.mem.read32(r + sc::kInstance), kind, scale, amount, p);
}

// The step routines check this before they index any unit by t; when it fails they report and
// leave the record as it is.
bool valid_target(UnitSystems& u, std::int32_t t) { return t >= 0 && t < u.world->unit_count; }

// Glare at the impact, blast on the target's side, camera shake and the sound: the end of a
// support shell and of a missile.
void side_blast_end(UnitSystems& u, std::uint32_t r, std::int32_t t, float scale, std::int32_t sound) {
    // Glare and effect need a model instance to sit on. The blast, the shake and the sound below
    // go ahead without one.
    if (u.mem.read32(r + sc::kInstance) != 0) {
        u.mem.write32(flow_ee::kGlareRequest, 1);
        u.mem.write16(flow_ee::kGlareUnit, static_cast<std::uint16_t>(t));
        spawn(u, r, 15, scale, 100, 0);
    }
    // Units are grouped in threes, so t / 3 is the target's group: unit 7 belongs to group 2.
    blast_side(u, shot_float(u, r, sc::kX), shot_float(u, r, sc::kZ), r + sc::kBlast, t / 3);
    u.mem.write16(camera_ee::kEffect, 2);
    u.mem.write16(camera_ee::kRumbleUnit, static_cast<std::uint16_t>(t));
    u.sim->unit_sound(sound, t, 0);
}

void squad_items_ready(UnitSystems& u, std::int32_t record) {
    // Six consecutive records of table 2 belong to one squad: record 8 gives squad 1 and checks
    // records 6 to 11. One busy record keeps both items as they are, so a caller must free its own
    // record before calling.
    const std::int32_t q = record / 6;
    for (std::int32_t j = 6 * q; j < 6 * q + 6; ++j)
        if (u.mem.read16(shot_record(u, 2, j) + sc::kState) != 0) return;
    set_squad_item(u, q, 22, 1);
    set_squad_item(u, q, 23, 1);
}

void move(UnitSystems& u, std::uint32_t r) {
    float h = 0;
    float vy = 0;
    // Splits the speed into a level part and a climb, then spreads the level part over x and z by
    // heading. The absolute value of the level part keeps a pitch beyond a quarter turn from
    // reversing the heading.
    ee_sincos(-shot_float(u, r, sc::kPitch), shot_float(u, r, sc::kSpeed), h, vy);
    float vz = 0;
    float vx = 0;
    ee_sincos(shot_float(u, r, sc::kHeading), std::fabs(h), vz, vx);
    const float step = u.frame_delta_float;
    set_shot_float(u, r, sc::kX, ee_add(shot_float(u, r, sc::kX), eefp::mulss(vx, step)));
    set_shot_float(u, r, sc::kY, ee_add(shot_float(u, r, sc::kY), eefp::mulss(vy, step)));
    set_shot_float(u, r, sc::kZ, ee_add(shot_float(u, r, sc::kZ), eefp::mulss(vz, step)));
}

// The launch pitch of a shell within the shooter type's elevation window.
float limited_pitch(UnitSystems& u, std::int32_t b) {
    const float pitch = unit_at(u, b).f32(kLaunchPitch);
    const EeRecordRef tp = type_params(u, b);
    // The limits are stored in degrees and the pitch in radians. Comparison is done in double and
    // only the chosen limit is rounded to float, so a pitch of 1.0 against an upper limit of 45
    // degrees comes back as about 0.785.
    const double hi = ee_dmul(tp.read_float(type_param::kLaunchHighest), unit_angle::kRadiansPerDegree);
    const double lo = ee_dmul(tp.read_float(type_param::kLaunchLowest), unit_angle::kRadiansPerDegree);
    if (static_cast<double>(pitch) > hi) return ee_d2f(hi);
    if (lo > static_cast<double>(pitch)) return ee_d2f(lo);
    return pitch;
}

// Sum of the muzzle bone positions (camera origin added in x and z) and their number.
std::int32_t muzzle_sum(UnitSystems& u, std::int32_t unit, float& x, float& y, float& z) {
    x = y = z = 0.0f;
    const UnitRecord& r = unit_at(u, unit);
    const std::int16_t weapon = r.s16(kWeapon);
    // A unit without a weapon yields a count of 0 and zero sums, so callers that want an average
    // must be ready to divide by 0.
    if (weapon < 0) return 0;
    const auto n = static_cast<std::int32_t>(unit_weapon(u, unit).read32(shot_param::kMuzzles));
    const std::uint32_t list = u.ram->read32(u.sim->start_tables[1] + static_cast<std::uint32_t>(weapon) * type_entry::kSize + kMuzzleList);
    // The muzzle bones come from the weapon's own model if there is one, else from the body.
    // Callers make sure the body instance exists, so one of the two is non-zero here.
    const std::uint32_t instance = r.u32(kWeaponInstance) != 0 ? r.u32(kWeaponInstance) : r.u32(kBodyInstance);
    const std::uint32_t vectors = u.mem.read32(instance + kInstanceBoneVectors);
    for (std::int32_t k = 0; k < n; ++k) {
        const std::uint32_t v = vectors + 16 * u.ram->read32(list + 4 * static_cast<std::uint32_t>(k));
        x = ee_add(x, ee_add(u.mem.read_float(v), camera_x(u)));
        y = ee_add(y, u.mem.read_float(v + 4));
        z = ee_add(z, ee_add(u.mem.read_float(v + 8), camera_z(u)));
    }
    return n;
}

}  // namespace

std::uint32_t shot_record(const UnitSystems& u, std::int32_t table, std::int32_t record) {
    // Table 0 has its base in the simulation's start tables, while tables 1 and 2 are found
    // through a pointer read from memory on each call.
    const std::uint32_t base = table == 0 ? u.sim->start_tables[3] : u.ram->read32(shot_ee::kTables[table]);
    return base + static_cast<std::uint32_t>(record) * sc::kSize;
}

// Runs one tick of all shots. Timers go first and the chain weapon last; in between, table 0 is
// finished for all units before table 1 starts, so what a shot does to a unit is already in place
// when later tables are stepped.
void projectile_channels(UnitSystems& u) {
    unit_timers(u);
    for (std::int32_t k = 0; k < 3; ++k) {
        for (std::int32_t i = 0; i < u.world->unit_count; ++i) {
            const std::uint32_t r = shot_record(u, k, i);
            switch (u.mem.read16(r + sc::kState)) {
                case 1:
                    // State 1 has no flight: hit or miss is settled on the first tick that sees
                    // the record, which is then free again.
                    resolve_launch(u, i, shot16(u, r, sc::kTarget), 1);
                    u.mem.write16(r + sc::kState, 0);
                    break;
                case 2:
                case 7:
                    shell_step(u, k, i);
                    break;
                case 3:
                case 4:
                case 5:
                    lobbed_round_step(u, k, i);
                    break;
                case 6:
                    missile_step(u, k, i);
                    break;
                case 8:
                // These three come from cannon_request: kinds 0, 1 and 2 become states 8, 9 and
                // 10.
                case 9:
                case 10:
                    cannon_round_step(u, k, i);
                    break;
                default:
                    break;
            }
        }
    }
    chain_step(u);
}

// Fires the shot prepared in the unit's table 0 record. The kind word must be filled in
// beforehand; a kind of 0 or a record still in use gives -1 and changes nothing.
std::int32_t fire_request(UnitSystems& u, std::int32_t unit, std::int32_t target) {
    const std::uint32_t r = shot_record(u, 0, unit);
    const std::int16_t kind = shot16(u, r, sc::kKind);
    if (kind == 0 || u.mem.read16(r + sc::kState) != 0) return -1;
    const EeRecordRef w = unit_weapon(u, unit);
    std::int32_t c = kind & 0xF;
    // The low four bits choose the path, and class 2 is split by whether the weapon has a
    // projectile. Kind 0x32 with a projectile becomes class 3 and so a shell in state 2, while the
    // stored word keeps its upper 3, which shell_step reads as flying on through targets. Without
    // a projectile it becomes 7, state 1, settled without flight.
    if (c == 2) c = static_cast<std::int32_t>(w.read32(shot_param::kProjectile)) < 0 ? 7 : 3;
    const std::int32_t state = (c >= 3 && c <= 6) || c == 8 ? 2 : (c == 9 ? 6 : 1);
    set_shot16(u, r, sc::kState, state);
    set_shot16(u, r, sc::kSubState, 0);
    set_shot16(u, r, sc::kTarget, target);
    std::int32_t event = 1;
    // The mapping is not in order (8 gives event 5, 5 gives event 4), and values outside 2 to 8
    // fall back to event 1.
    switch (static_cast<std::int32_t>(w.read32(shot_param::kFireEvent))) {
        case 2: event = 8; break;
        case 3: event = 2; break;
        case 4: event = 3; break;
        case 5: event = 4; break;
        case 6: event = 6; break;
        case 7: event = 7; break;
        case 8: event = 5; break;
        default: break;
    }
    event_effect(u, unit, event);
    if ((u.ram->read8(w.base + shot_param::kExtraEffect) & 1u) != 0) event_effect(u, unit, 11);
    const std::uint32_t index = w.read32(shot_param::kFireSound);
    // The index is unsigned, so a stored negative value becomes huge and the shot stays silent
    // instead of reading outside the table.
    if (index < 20) {
        const std::int16_t sound = kFireSounds[index];
        if (sound == -2) {
            u.sim->unit_sound(55, unit, static_cast<std::int32_t>(w.read32(shot_param::kSoundArgument)));
        } else if (sound == -3) {
            u.sim->unit_slot_sound(61, unit, 1);
        } else {
            u.sim->unit_sound(sound, unit, 0);
        }
    }
    hit_reaction(u, target, unit, c);
    return 1;
}

// Starts a cannon round in the unit's table 1 record, so it can be out at the same time as a table
// 0 shot. The target is the unit's checked target, not an argument; with none, or with the record
// in use, the answer is -1.
std::int32_t cannon_request(UnitSystems& u, std::int32_t unit, std::int32_t kind) {
    const std::int16_t t = unit_at(u, unit).s16(kCheckedTarget);
    const std::uint32_t r = shot_record(u, 1, unit);
    if (t < 0 || u.mem.read16(r + sc::kState) != 0) return -1;
    set_shot16(u, r, sc::kTarget, t);
    set_shot16(u, r, sc::kSubState, 0);
    if (kind == 0 || kind == 1) {
        set_shot16(u, r, sc::kState, 8 | kind);
        set_shot_float(u, r, sc::kSpeed, 3.0f);
        set_shot16(u, r, sc::kProjectile, 6);
        event_effect(u, unit, 9);
        u.sim->unit_sound(66, unit, 0);
    } else if (kind == 2) {
        set_shot16(u, r, sc::kState, 10);
        u.mem.write32(r + sc::kSpeed, u.ram->read32(shot_ee::kCannonSpeed));
        set_shot16(u, r, sc::kProjectile, 11);
        event_effect(u, unit, 10);
        u.sim->unit_sound(63, unit, 0);
    }
    // Speed, turn rates and budget are all set here because cannon_round_step does not copy them
    // from the weapon at launch. The budget is a distance: 300 at speed 3 lasts 100 ticks with a
    // frame step of 1.
    u.mem.write32(r + sc::kHeadingRate, u.ram->read32(shot_ee::kCannonHeadingRate));
    set_shot16(u, r, sc::kKind, 3);
    set_shot_float(u, r, sc::kBudget, 300.0f);
    u.mem.write32(r + sc::kPitchRate, u.ram->read32(shot_ee::kCannonPitchRate));
    hit_reaction(u, t, unit, 3);
    return 1;
}

// Settles a shot without flight. Weapon type words 16 to 31 strike an area around t, the others t
// alone.
void resolve_launch(UnitSystems& u, std::int32_t s, std::int32_t t, std::int32_t reaction) {
    const EeRecordRef w = unit_weapon(u, s);
    const std::uint32_t kind = w.read32(weapon_param::kTypeWord);
    const auto resolve = [&](std::int32_t i) {
        if (hit_test(u, s, i)) {
            // A result of 0 from apply_hit leaves the given reaction on the struck unit; with
            // other results that field is not touched here.
            if (apply_hit(u, s, i) == 0) unit_at(u, i).set<std::int16_t>(kReaction, static_cast<std::int16_t>(reaction));
        } else {
            miss_impact(u, s, i);
        }
    };
    if (kind < 16 || kind > 31) {
        resolve(t);
        return;
    }
    const UnitRecord& sr = unit_at(u, s);
    const UnitRecord& tr = unit_at(u, t);
    const float d = distance_2d(sr.f32(kX), sr.f32(kZ), tr.f32(kX), tr.f32(kZ));
    // The area grows with the range of the shot: fired from 200 units away with a factor of 4, it
    // reaches 50 units around the target.
    const float reach = ee_div(d, w.read_float(shot_param::kAreaFactor));
    for (std::int32_t i = 0; i < u.world->unit_count; ++i) {
        const UnitRecord& ir = unit_at(u, i);
        // Passes over units that are not active or have no hit points left, and the shooter
        // itself. The target gets no special treatment: it goes through the same tests at distance
        // 0.
        if (ir.s16(kState) <= 0 || ir.s8(kHitPoints) <= 0 || i == s) continue;
        if (player_side_unit(s) == player_side_target(i)) continue;
        const UnitRecord& target = unit_at(u, t);
        if (!(reach >= distance_2d(target.f32(kX), target.f32(kZ), ir.f32(kX), ir.f32(kZ)))) continue;
        // Each unit in the area gets its own hit test, so one shot can hit some and miss others.
        resolve(i);
        hit_reaction(u, i, s, 1);
    }
}

void flight_step(UnitSystems& u, std::uint32_t r) {
    // The budget is the distance still to fly, reduced by what this tick covers.
    set_shot_float(u, r, sc::kBudget, ee_sub(shot_float(u, r, sc::kBudget), eefp::mulss(shot_float(u, r, sc::kSpeed), u.frame_delta_float)));
    move(u, r);
}

// Leaves kBudget alone, because during a missile's approach that field holds a height and not a
// distance.
void missile_flight_step(UnitSystems& u, std::uint32_t r) { move(u, r); }

void muzzle_point(UnitSystems& u, std::int32_t unit, float& x, float& y, float& z) {
    const auto n = static_cast<float>(muzzle_sum(u, unit, x, y, z));
    x = ee_div_safe(x, n);
    y = ee_div_safe(y, n);
    z = ee_div_safe(z, n);
}

// Samples the ground about every 10 units along the straight line between the two points, both
// ends included when the end is reached, and returns the lowest height. missile_step uses it to
// tell whether the path dips.
float path_ground_min(UnitSystems& u, float x1, float z1, float x2, float z2) {
    const float a = heading_between(x1, z1, 0.0f, x2, z2);
    float sx = 0;
    float sz = 0;
    ee_sincos(a, 10.0f, sx, sz);
    // With both steps at 0 the walk could not advance, so a fixed step is used.
    if (sx == 0.0f && sz == 0.0f) {
        sx = 5.0f;
        sz = 5.0f;
    } else {
        // step_toward finds the direction from its goal and needs only the size of the step.
        sx = std::fabs(sx);
        sz = std::fabs(sz);
    }
    float m = u.sim->ground_height(x1, z1);
    float x = x1;
    float z = z1;
    // The cap bounds the walk at 101 steps, roughly 1010 units; ground beyond that is not sampled.
    for (int k = 0; k < 101; ++k) {
        x = step_toward(x, x2, sx);
        z = step_toward(z, z2, sz);
        m = std::min(m, u.sim->ground_height(x, z));
        if (x == x2 && z == z2) break;
    }
    return m;
}

void shot_impact(UnitSystems& u, std::uint32_t r) {
    spawn(u, r, 8, 1.0f, 30, 4);
    spawn(u, r, 17, 1.0f, 100, 0);
    set_shot16(u, r, sc::kState, 0);
}

void end_support_shot(UnitSystems& u, std::int32_t table, std::int32_t record) {
    // The state must be cleared first: squad_items_ready looks at this very record too and would
    // otherwise find it busy.
    set_shot16(u, shot_record(u, table, record), sc::kState, 0);
    squad_items_ready(u, record);
}

void missile_impact(UnitSystems& u, std::int32_t table, std::int32_t record) {
    const std::uint32_t r = shot_record(u, table, record);
    // The blast comes before the record is released, since it still reads the position and blast
    // words from it.
    side_blast_end(u, r, shot16(u, r, sc::kTarget), 1.0f, 79);
    end_support_shot(u, table, record);
}

void set_squad_item(UnitSystems& u, std::int32_t squad, std::int32_t kind, std::int32_t state) {
    set_squad_item_state(*u.sim, squad, kind, state);
}

void use_squad_item(UnitSystems& u, std::int32_t squad, std::int32_t kind) { consume_squad_item(*u.sim, squad, kind); }

// Steps one shell in state 2 or 7. State 7 differs in how it finishes: a hit goes to sub-state 7
// and other endings to 8, so it closes with a blast on the target's side.
void shell_step(UnitSystems& u, std::int32_t table, std::int32_t i) {
    const std::uint32_t r = shot_record(u, table, i);
    const std::int32_t t = shot16(u, r, sc::kTarget);
    const std::int16_t kind = shot16(u, r, sc::kKind);
    const std::int32_t state = u.mem.read16(r + sc::kState);
    const std::int32_t sub = u.mem.read16(r + sc::kSubState);
    const bool support = (kind & 0xF) == 12 || (kind & 0xF) == 13;
    // For support kinds the hit test and hit direction use the first unit of a group picked by
    // squad: record 8 is squad 1 and gives unit 3. Position, weapon rates and damage still go by
    // i.
    const std::int32_t m = support ? 3 * (i / 6) : i;
    const std::int32_t b = i;
    if (sub > 8) return;
    if (!valid_target(u, t)) {
        u.sim->report_not_ported("FUN_00163160 shell without a valid target", i);
        return;
    }
    // Such a round skips the ground tests and carries on after a hit, so its budget is what
    // finally stops it.
    const bool flies_on = (kind >> 4) == 3;
    switch (sub) {
        case 0: {
            // The outcome is fixed here, before the round moves. Without the flag the flight code
            // never tests the hit radius, even if the round comes close to the target.
            const bool hit = hit_test(u, m, t);
            set_shot16(u, r, sc::kHitFlag, hit ? 1 : 0);
            const UnitRecord& br = unit_at(u, b);
            float x = br.f32(kX);
            float y = 0;
            float z = br.f32(kZ);
            if (br.u32(kBodyInstance) != 0) {
                muzzle_point(u, b, x, y, z);
            } else {
                y = unit_point_height(u, b, 4);
            }
            set_position(u, r, x, y, z);
            set_shot_float(u, r, sc::kPitch, limited_pitch(u, b));
            const UnitRecord& sr = unit_at(u, b);
            set_shot_float(u, r, sc::kHeading, ee_add(ee_add(sr.f32(kJointC + 4), sr.f32(kYaw)), sr.f32(kJointC + 8)));
            set_shot_float(u, r, sc::kZero, 0.0f);
            copy_rates(u, r, unit_weapon(u, b));
            // The shell can fly as far as the lock range of the shooter's group, three units to a
            // group.
            set_shot_float(u, r, sc::kBudget, group_record(u, b / 3).f32(group_field::kLockRange));
            launch_aim(u, r, t, hit);
            set_shot16(u, r, sc::kSubState, 1);
            return;
        }
        case 1:
        case 6: {
            flight_step(u, r);
            const AimPoint a = aim_point(u, r, t);
            const float s = std::fabs(ee_sub(shot_float(u, r, sc::kX), a.x));
            const float v = std::fabs(ee_sub(shot_float(u, r, sc::kZ), a.z));
            // Tested before the ground, so a shell that reaches a low target and the terrain in
            // the same tick still counts as a hit.
            if (u.mem.read16(r + sc::kHitFlag) != 0 && inside_hit_radius(u, r, s, v, ee_sub(shot_float(u, r, sc::kY), a.y))) {
                // Support shots name no shooter, hence -1.
                hit_reaction(u, t, support ? -1 : b, kind);
                set_shot16(u, r, sc::kSubState, state == 7 ? 7 : 3);
                return;
            }
            std::int32_t now = sub;
            if (!flies_on && ground_passage(u, r, t, now)) return;
            if (overshot(u, r, s, v)) {
                clear_shield_bit(u, t);
                // From here the round is no longer steered; it keeps its last pitch and heading
                // until the ground or its budget stops it.
                set_shot16(u, r, sc::kSubState, 2);
            } else if (shot_float(u, r, sc::kBudget) <= 0.0f) {
                clear_shield_bit(u, t);
                set_shot16(u, r, sc::kSubState, state == 7 ? 8 : 5);
            } else {
                steer(u, r, a, v, true);
            }
            return;
        }
        case 2: {
            flight_step(u, r);
            if (!flies_on && ground_at(u, r)) {
                set_shot16(u, r, sc::kSubState, state == 7 ? 8 : 4);
                clear_shield_bit(u, t);
            } else if (shot_float(u, r, sc::kBudget) <= 0.0f) {
                clear_shield_bit(u, t);
                set_shot16(u, r, sc::kSubState, state == 7 ? 8 : 5);
            }
            return;
        }
        case 3:
            // Reached one tick after the contact, when the damage is applied.
            hit_direction(u, m, t);
            hit_reaction(u, t, support ? -1 : b, kind);
            if (apply_hit(u, b, t) == 0) u.sim->unit_sound(76, t, 0);
            if (flies_on) {
                // Going to sub-state 2 also means no further hit is tested, so this shell damages
                // its target once.
                set_shot16(u, r, sc::kSubState, 2);
            } else {
                set_shot16(u, r, sc::kState, 0);
                spawn(u, r, 8, 1.0f, 30, 4);
                spawn(u, r, 17, 1.0f, 100, 0);
            }
            return;
        case 4:
            shot_impact(u, r);
            return;
        case 5:
            spawn(u, r, 8, 1.0f, 30, 2);
            set_shot16(u, r, sc::kState, 0);
            return;
        case 7:
            // Only a hit does this damage; a state 7 shell that missed enters at 8 and shares the
            // rest.
            blast_damage(u, shot_float(u, r, sc::kX), shot_float(u, r, sc::kZ), r + sc::kBlast, t);
            [[fallthrough]];
        case 8:
            side_blast_end(u, r, t, 1.5f, 78);
            set_shot16(u, r, sc::kState, 0);
            squad_items_ready(u, i);
            return;
        default:
            return;
    }
}

// Steps one missile. It starts in sub-state 7, turning in heading only, then flies as 1 or 6 with
// pitch as well. Sub-state 9 is a one-tick wait before a quiet end.
void missile_step(UnitSystems& u, std::int32_t table, std::int32_t i) {
    const std::uint32_t r = shot_record(u, table, i);
    const std::int32_t t = shot16(u, r, sc::kTarget);
    const std::int16_t kind = shot16(u, r, sc::kKind);
    std::int32_t sub = u.mem.read16(r + sc::kSubState);
    const std::int32_t b = i;
    if (sub == 8 || sub >= 10) return;
    if (!valid_target(u, t)) {
        u.sim->report_not_ported("FUN_00163160 missile without a valid target", i);
        return;
    }
    const float step = u.frame_delta_float;
    switch (sub) {
        case 0: {
            const bool hit = hit_test(u, b, t);
            set_shot16(u, r, sc::kHitFlag, hit ? 1 : 0);
            const UnitRecord& br = unit_at(u, b);
            float x = br.f32(kX);
            float y = 0;
            float z = br.f32(kZ);
            if (br.u32(kBodyInstance) != 0) {
                // An ordinary division here: no muzzle bones give NaN as they do on the console.
                const auto n = static_cast<float>(muzzle_sum(u, b, x, y, z));
                x = x / n;
                y = y / n;
                z = z / n;
            } else {
                y = ee_add(type_params(u, b).read_float(type_param::kLowHeight), br.f32(kY));
            }
            set_position(u, r, x, y, z);
            const UnitRecord& sr = unit_at(u, b);
            const UnitRecord& tr = unit_at(u, t);
            set_shot_float(u, r, sc::kPitch, sr.f32(kLaunchPitch));
            set_shot_float(u, r, sc::kHeading, heading_between(z, x, sr.f32(kYaw), tr.f32(kZ), tr.f32(kX)));
            set_shot_float(u, r, sc::kZero, 0.0f);
            copy_rates(u, r, unit_weapon(u, b));
            // For the approach kBudget holds a height: the lowest ground on the way to the target,
            // or the shooter's own y if that is lower.
            set_shot_float(u, r, sc::kBudget, std::min(path_ground_min(u, x, z, tr.f32(kX), tr.f32(kZ)), unit_at(u, b).f32(kY)));
            launch_aim(u, r, t, hit);
            set_shot16(u, r, sc::kSubState, 7);
            const EeRecordRef w = unit_weapon(u, b);
            for (std::uint32_t n = 0; n < 4; ++n) u.mem.write32(r + sc::kBlast + 4 * n, w.read32(shot_param::kBlast + 4 * n));
            return;
        }
        case 7:
        case 1:
        case 6: {
            if (sub == 7) {
                // Sub-state 7 lasts while the stored height is below 0 and the missile is still
                // above it. With -20 stored and the missile at 35 it goes on until y is down to
                // -20; with 0 or more stored, it ends on the first flight tick.
                const float budget = shot_float(u, r, sc::kBudget);
                if (budget >= shot_float(u, r, sc::kY) || budget >= 0.0f) {
                    sub = 1;
                    set_shot16(u, r, sc::kSubState, 1);
                }
            }
            missile_flight_step(u, r);
            const AimPoint a = aim_point(u, r, t);
            const float s = std::fabs(ee_sub(shot_float(u, r, sc::kX), a.x));
            const float v = std::fabs(ee_sub(shot_float(u, r, sc::kZ), a.z));
            const bool ground = ground_at(u, r);
            // Unlike ground_passage this also applies in sub-states 6 and 7. One pass covers a
            // single tick in the ground: entering leaves 0, and the next tick still in the ground
            // ends the flight.
            if (ground && passes(u, r) < 1) {
                set_shot16(u, r, sc::kSubState, 4);
                return;
            }
            if (ground && sub == 1) {
                set_passes(u, r, passes(u, r) - 1);
                sub = 6;
            } else if (!ground && sub == 6) {
                sub = 1;
                set_passes(u, r, passes(u, r) - 1);
            }
            set_shot16(u, r, sc::kSubState, sub);
            if (u.mem.read16(r + sc::kHitFlag) != 0 && inside_hit_radius(u, r, s, v, ee_sub(shot_float(u, r, sc::kY), a.y))) {
                hit_reaction(u, t, b, kind);
                set_shot16(u, r, sc::kSubState, 3);
                return;
            }
            if (overshot(u, r, s, v)) {
                sub = 2;
                set_shot16(u, r, sc::kSubState, 2);
                // The field changes meaning here, from a height to a distance worth ten ticks of
                // flight: speed 20 with a step of 1 gives 200.
                set_shot_float(u, r, sc::kBudget, eefp::mulss(eefp::mulss(shot_float(u, r, sc::kSpeed), step), 10.0f));
                clear_shield_bit(u, t);
            }
            // In sub-state 7 the pitch is left at its launch value, and kTrackX gets the x
            // distance in place of a pitch goal.
            steer(u, r, a, v, sub != 7);
            return;
        }
        case 2: {
            set_shot_float(u, r, sc::kBudget, ee_sub(shot_float(u, r, sc::kBudget), eefp::mulss(shot_float(u, r, sc::kSpeed), step)));
            // The target's present height plus the launch offset. A missed missile that gets above
            // it ends without a blast, while the ground still sets off the full impact.
            const float ay = ee_add(unit_at(u, t).f32(kY), shot_float(u, r, sc::kAimY));
            missile_flight_step(u, r);
            set_shot_float(u, r, sc::kPitch,
               angle_step_toward(shot_float(u, r, sc::kPitch), u.ram->read_float(shot_ee::kMissedPitch),
                                 eefp::mulss(shot_float(u, r, sc::kPitchRate), step)));
            if (ground_at(u, r)) {
                set_shot16(u, r, sc::kSubState, 4);
            } else if (shot_float(u, r, sc::kY) > ay) {
                set_shot16(u, r, sc::kSubState, 5);
            }
            return;
        }
        case 3:
            blast_damage(u, shot_float(u, r, sc::kX), shot_float(u, r, sc::kZ), r + sc::kBlast, t);
            // Targets with this type byte take the blast damage but skip the glare, side blast,
            // shake and sound of missile_impact.
            if (u.world->aux.at(static_cast<std::size_t>(t)).u8(aux_field::kTypeByte) == 5) {
                set_shot16(u, r, sc::kSubState, 9);
            } else {
                missile_impact(u, table, i);
            }
            return;
        case 4:
            missile_impact(u, table, i);
            return;
        case 5:
        case 9:
            end_support_shot(u, table, i);
            return;
        default:
            return;
    }
}

// Steps one cannon round in states 8 to 10. It has no hit roll: it is launched as a sure hit, and
// the flight does not ask kHitFlag, so it misses just by overshooting, meeting the ground or
// running out of budget.
void cannon_round_step(UnitSystems& u, std::int32_t table, std::int32_t i) {
    const std::uint32_t r = shot_record(u, table, i);
    const std::int32_t t = shot16(u, r, sc::kTarget);
    const std::int16_t kind = shot16(u, r, sc::kKind);
    const std::int32_t state = u.mem.read16(r + sc::kState);
    std::int32_t sub = u.mem.read16(r + sc::kSubState);
    const std::int32_t b = i;
    if (sub > 6) return;
    if (!valid_target(u, t)) {
        u.sim->report_not_ported("FUN_00163160 cannon round without a valid target", i);
        return;
    }
    switch (sub) {
        case 0: {
            set_shot16(u, r, sc::kHitFlag, 1);
            const UnitRecord& br = unit_at(u, b);
            const UnitRecord& tr = unit_at(u, t);
            const std::uint32_t instance = br.u32(kBodyInstance);
            float x = br.f32(kX);
            float y = 0;
            float z = br.f32(kZ);
            float pitch = 0;
            if (instance != 0) {
                const std::uint32_t vectors = u.mem.read32(instance + kInstanceBoneVectors);
                // The round starts midway between two fixed bones. At 16 bytes a vector, offsets
                // 0x310 and 0x340 are bones 49 and 52, and for state 10 offsets 0x350 and 0x380
                // are bones 53 and 56.
                const std::uint32_t first = vectors + (state == 10 ? 0x350u : 0x310u);
                const std::uint32_t second = vectors + (state == 10 ? 0x380u : 0x340u);
                x = ee_div(ee_add(ee_add(u.mem.read_float(first), camera_x(u)), ee_add(u.mem.read_float(second), camera_x(u))), 2.0f);
                y = ee_div(ee_add(u.mem.read_float(first + 4), u.mem.read_float(second + 4)), 2.0f);
                z = ee_div(ee_add(ee_add(u.mem.read_float(first + 8), camera_z(u)), ee_add(u.mem.read_float(second + 8), camera_z(u))), 2.0f);
                pitch = br.f32(kLaunchPitch);
            } else {
                y = ee_add(type_params(u, b).read_float(type_param::kLowHeight), br.f32(kY));
                const float d = distance_2d(br.f32(kX), br.f32(kZ), tr.f32(kX), tr.f32(kZ));
                // Without a model the pitch is worked out directly toward the target, with the
                // same plane and sign as in steer.
                pitch = heading_between(0.0f, tr.f32(kY), br.f32(kPitch), d, br.f32(kY));
            }
            set_position(u, r, x, y, z);
            const UnitRecord& sr = unit_at(u, b);
            const UnitRecord& target = unit_at(u, t);
            set_shot_float(u, r, sc::kPitch, pitch);
            set_shot_float(u, r, sc::kHeading, heading_between(z, x, sr.f32(kYaw), target.f32(kZ), target.f32(kX)));
            set_shot_float(u, r, sc::kZero, 0.0f);
            // Passing true means no scatter, no random draws, and a ground pass for targets of
            // move class 3 or 4.
            launch_aim(u, r, t, true);
            set_shot16(u, r, sc::kSubState, 1);
            return;
        }
        case 1:
        case 6: {
            flight_step(u, r);
            // Here the ground comes before the hit radius, the reverse of shell_step: a round that
            // ends in the terrain on this tick cannot also hit.
            if (ground_passage(u, r, t, sub)) return;
            const AimPoint a = aim_point(u, r, t);
            const float s = std::fabs(ee_sub(shot_float(u, r, sc::kX), a.x));
            const float v = std::fabs(ee_sub(shot_float(u, r, sc::kZ), a.z));
            if (inside_hit_radius(u, r, s, v, ee_sub(shot_float(u, r, sc::kY), a.y))) {
                hit_reaction(u, t, b, kind);
                set_shot16(u, r, sc::kSubState, 3);
            } else if (overshot(u, r, s, v)) {
                set_shot16(u, r, sc::kSubState, 2);
                clear_shield_bit(u, t);
            } else if (shot_float(u, r, sc::kBudget) <= 0.0f) {
                set_shot16(u, r, sc::kSubState, 5);
                clear_shield_bit(u, t);
            } else {
                steer(u, r, a, v, true);
            }
            return;
        }
        case 2:
            flight_step(u, r);
            if (ground_at(u, r)) {
                clear_shield_bit(u, t);
                set_shot16(u, r, sc::kSubState, 4);
            } else if (shot_float(u, r, sc::kBudget) <= 0.0f) {
                clear_shield_bit(u, t);
                set_shot16(u, r, sc::kSubState, 5);
            }
            return;
        case 3:
            hit_direction(u, b, t);
            hit_reaction(u, t, b, kind);
            // A non-zero result ends the round with no impact effects from here; on 0 the target's
            // sound 76 and the usual impact follow.
            if (cannon_damage(u, b, t) != 0) {
                set_shot16(u, r, sc::kState, 0);
                return;
            }
            u.sim->unit_sound(76, t, 0);
            shot_impact(u, r);
            return;
        case 4:
            shot_impact(u, r);
            return;
        case 5:
            // Ending in the air spawns one effect, with 2 as its last argument, where shot_impact
            // passes 4 and adds a second effect.
            spawn(u, r, 8, 1.0f, 30, 2);
            set_shot16(u, r, sc::kState, 0);
            return;
        default:
            return;
    }
}

}  // namespace mr
