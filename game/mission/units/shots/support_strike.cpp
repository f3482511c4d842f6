/*
 * Turns one strike request into filled ShotChannel records for the shot stage to fly. The request
 * passes the stage's forbid bit, the caller's index and its checked target, then the kind selects
 * how many of the squad's records to fill and with which values. Only idle records are written,
 * each complete in one pass of the loop. Start points, heights and aim offsets of kind 0 come from
 * the shared random stream, so the order of the draws is part of the result. Once a record is
 * filled, both strike items of the squad are set to 0.
 */
#include "game/mission/units/shots/support_strike.hpp"

#include "game/frontend/pilot_roster.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/mission/boot/shot_tables.hpp"
#include "game/mission/units/shots/projectile_channels.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_routines.hpp"

#include <cmath>

namespace mr {

namespace {

using namespace unit_field;
namespace sc = shot_channel;

// Bit 0 of the halfword after the stage table's slot flag word forbids strikes.
bool strikes_forbidden(UnitSystems& u) {
    // The word holds the table's address, and the section is found by an offset stored inside that
    // table, relative to its start.
    const std::uint32_t table = u.mem.read32(roster_ee::kStageTableWord);
    const std::uint32_t flags = table + u.mem.read32(table + roster_ee::kSortieSectionOffset);
    return (u.mem.read16(flags + 2) & 1u) != 0;
}

std::int32_t draw_value(UnitSystems& u) { return static_cast<std::int32_t>(u.draw() >> 16); }

// Copies the 32-bit word unchanged from RAM, with no float conversion in between.
void copy_word(UnitSystems& u, std::uint32_t r, std::uint32_t field, std::uint32_t address) {
    u.mem.write32(r + field, u.ram->read32(address));
}

}  // namespace

std::int32_t support_strike(UnitSystems& u, std::int32_t a, std::int32_t kind) {
    // The index drops bit 15, while the sound request below still receives the value as passed.
    const std::int32_t unit = a & 0x7FFF;
    // Nine units make three squads of three, so the six records per squad end at index 17.
    if (strikes_forbidden(u) || unit >= 9) return -1;
    const std::int16_t t = unit_at(u, unit).s16(kCheckedTarget);
    if (t < 0 || t >= u.world->unit_count) return -1;
    std::int32_t count = 0;
    std::int32_t state = 0;
    std::int16_t projectile = 0;
    std::int16_t kind_word = 0;
    if (kind == 0) {
        count = 6;
        state = 6;
        projectile = 0;
        kind_word = 12;
    } else if (kind == 1) {
        // Requested before the search for idle records, so it does not depend on one being found.
        u.sim->unit_sound(29, a, 0);
        count = 3;
        state = 7;
        projectile = 7;
        kind_word = 13;
    } else {
        return 0;
    }
    const std::int32_t q = unit / 3;
    bool filled = false;
    for (std::int32_t i = 0; i < count; ++i) {
        // Unit 4 is in squad 1, whose records start at 6: kind 0 may fill 6 to 11, kind 1 only 6
        // to 8.
        const std::int32_t j = 6 * q + i;
        const std::uint32_t r = shot_record(u, 2, j);
        // A busy record keeps its flight and takes no random draws.
        if (u.mem.read16(r + sc::kState) != 0) continue;
        filled = true;
        set_shot16(u, r, sc::kState, state);
        set_shot16(u, r, sc::kProjectile, projectile);
        set_shot16(u, r, sc::kKind, kind_word);
        const UnitRecord& tr = unit_at(u, t);
        const float tx = tr.f32(kX);
        const float tz = tr.f32(kZ);
        float x = tx;
        float z = tz;
        if (kind == 0) {
            // Starts 400 back on both axes, shifted by -50 to 50 in steps of 10: a draw of 13
            // gives 13 % 11 - 5 = -3, so x is tx - 430.
            x = ee_add(ee_sub(tx, 400.0f), static_cast<float>((draw_value(u) % 11 - 5) * 10));
            z = ee_add(ee_sub(tz, 400.0f), static_cast<float>((draw_value(u) % 11 - 5) * 10));
            float y = path_ground_min(u, x, z, tx, tz);
            const auto v = static_cast<float>((draw_value(u) % 11 + 30) * -10);
            // Smaller y is higher. The first draw, -300 to -400, is only compared: if it is not
            // greater than the ground value, a second draw becomes the height. Otherwise the
            // ground value stays and no second draw is taken.
            if (!(v > y)) y = static_cast<float>((draw_value(u) % 11 + 30) * -10);
            // From y = -350 and a draw of 1, climb is -370; the start then drops by 10 to 30, to
            // -330 for a draw of 1.
            const float climb = ee_sub(y, static_cast<float>(((draw_value(u) & 3) + 1) * 10));
            set_shot_float(u, r, sc::kBudget, climb);
            y = ee_add(y, static_cast<float>((draw_value(u) % 3 + 1) * 10));
            const float d = distance_2d(x, z, tx, tz);
            // The angle in the plane of distance and height, from (0, climb - 10) to (d, y).
            set_shot_float(u, r, sc::kPitch, heading_between(0.0f, ee_sub(climb, 10.0f), 0.0f, d, y));
            set_shot_float(u, r, sc::kY, y);
            copy_word(u, r, sc::kHeadingRate, strike_ee::kBarrageHeadingRate);
            copy_word(u, r, sc::kSpeed, strike_ee::kBarrageSpeed);
            copy_word(u, r, sc::kPitchRate, strike_ee::kBarragePitchRate);
            set_shot_float(u, r, sc::kAimX, static_cast<float>((draw_value(u) % 13 - 6) * 10));
            const auto oz = static_cast<float>((draw_value(u) % 13 - 6) * 10);
            u.mem.write32(r + sc::kBlast, 0x000C0000u);
            set_shot16(u, r, sc::kSubState, 7);
            set_shot_float(u, r, sc::kAimZ, oz);
            u.mem.write32(r + sc::kBlast + 4, 0x000A0002u);
            u.mem.write32(r + sc::kBlast + 8, 0x00090004u);
            u.mem.write32(r + sc::kBlast + 12, 0x00070006u);
            set_shot16(u, r, sc::kTarget, t);
        } else {
            copy_word(u, r, sc::kY, strike_ee::kShellHeight);
            set_shot_float(u, r, sc::kBudget, 1000.0f);
            copy_word(u, r, sc::kPitch, strike_ee::kShellPitch);
            copy_word(u, r, sc::kSpeed, strike_ee::kShellSpeed);
            copy_word(u, r, sc::kPitchRate, strike_ee::kShellPitchRate);
            copy_word(u, r, sc::kHeadingRate, strike_ee::kShellHeadingRate);
            set_shot_float(u, r, sc::kAimX, 0.0f);
            set_shot_float(u, r, sc::kAimZ, 0.0f);
            // Spreads the shells over the target's squad: for t = 7 the candidates are 6, 7 and 8.
            // One that does not exist or has no hit points left is replaced by t, which can then
            // receive several shells.
            std::int32_t member = 3 * (t / 3) + i;
            if (member >= u.world->unit_count || unit_at(u, member).s8(kHitPoints) < 1) member = t;
            set_shot16(u, r, sc::kTarget, member);
            u.mem.write32(r + sc::kBlast, 0x00110000u);
            u.mem.write32(r + sc::kBlast + 4, 0x00100002u);
            u.mem.write32(r + sc::kBlast + 8, 0x000B0005u);
            u.mem.write32(r + sc::kBlast + 12, 0x000B000Au);
            set_shot16(u, r, sc::kSubState, 1);
        }
        set_shot_float(u, r, sc::kX, x);
        set_shot_float(u, r, sc::kZ, z);
        // The heading from the start to the target; kind 1 starts over the target, so the fallback
        // decides: the yaw of the unit whose index is the record's, or the caller's when the
        // mission has no such unit.
        const float fallback = j < u.world->unit_count ? unit_at(u, j).f32(kYaw) : unit_at(u, unit).f32(kYaw);
        // Arguments go z before x. The end point is the position of t, even when a shell was given
        // another member.
        set_shot_float(u, r, sc::kHeading, heading_between(z, x, fallback, tz, tx));
        set_shot_float(u, r, sc::kZero, 0.0f);
        set_shot16(u, r, sc::kHitFlag, 1);
        set_shot_float(u, r, sc::kAimY, 0.0f);
        // Read back from the record, since kind 1 may have chosen a member other than t.
        const std::int32_t target = shot16(u, r, sc::kTarget);
        const std::int32_t c = move_class(u, target);
        u.mem.write8(r + sc::kGroundPasses, c == 3 || c == 4 ? 1 : 0);
        const UnitRecord& rec = unit_at(u, target);
        set_shot_float(u, r, sc::kTrackX, std::fabs(ee_sub(x, rec.f32(kX))));
        set_shot_float(u, r, sc::kTrackZ, std::fabs(ee_sub(z, rec.f32(kZ))));
    }
    if (!filled) return 0;
    // Either kind takes both items out of use, so the squad cannot mix strikes until
    // end_support_shot readies them.
    set_squad_item(u, q, 22, 0);
    set_squad_item(u, q, 23, 0);
    return 1;
}

}  // namespace mr
