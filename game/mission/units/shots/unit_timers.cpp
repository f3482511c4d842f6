/*
 * Counts down the two timed conditions of the units and derives the weapon readiness shown to
 * other systems. The flag bits in kFlagsA tell which timer runs; the countdown clears them on
 * expiry, and weapon_status reads bit 47 to report a disabled weapon. While timer 2 of the focused
 * unit runs, a random draw per tick picks a screen tint, and its expiry on a player unit hands
 * over to the flash words.
 */
#include "game/mission/units/shots/unit_timers.hpp"

#include "game/machine/ee_float.hpp"
#include "game/mission/boot/stage_tables.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/units/melee_resolution.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_reload.hpp"
#include "game/mission/units/unit_routines.hpp"
#include "game/mission/units/unit_stages.hpp"

namespace mr {

namespace {

using namespace unit_field;

constexpr std::uint32_t kTintMode = stage_tables_ee::kHudWord;  // s16: 0 off, 1 toward, 2 fade

void tint(UnitSystems& u, std::int16_t mode, std::int16_t r, std::int16_t g, std::int16_t b, std::int16_t a,
          std::int16_t rate) {
    u.mem.write16(kTintMode, static_cast<std::uint16_t>(mode));
    const std::int16_t t[4] = {r, g, b, a};
    for (std::uint32_t k = 0; k < 4; ++k)
        u.mem.write16(screen_ee::kTintTargets + 2 * k, static_cast<std::uint16_t>(t[k]));
    u.mem.write16(screen_ee::kTintRate, static_cast<std::uint16_t>(rate));
}

// The random disturbance of the screen while the focused unit's timer 2 runs.
void disturb(UnitSystems& u, std::int32_t unit, std::int16_t timer) {
    const std::int32_t s = u.frame_delta;
    // The more time is left, the smaller the range and the likelier the special cases: at timer
    // 400 each of 0, 2, 3 and 4 comes up about once in 11 ticks, at timer 100 about once in 101.
    const std::uint32_t e = timer >= 384 ? 10u : (timer >= 288 ? 50u : 100u);
    const std::uint32_t r = u.draw() >> 16;
    // The draw above is taken for units past 8 too, so the random stream advances alike; they just
    // get case 0, tint off.
    const std::uint32_t f = unit <= 8 ? r % (e + 1) : 0u;
    switch (f) {
        case 0:
            u.mem.write16(kTintMode, 0);
            break;
        case 2:
            tint(u, 1, 120, 120, 128, 100, 256);
            break;
        case 3: {
            // A second draw sets the fade rate to 1 to 20 frame steps: a draw of 25 with a step of
            // 2 gives 6 * 2 = 12.
            const std::uint32_t v = ((u.draw() >> 16) % 20 + 1) * static_cast<std::uint32_t>(s);
            tint(u, 2, 0, 0, 0, 0, static_cast<std::int16_t>(v));
            break;
        }
        case 4:
            tint(u, 1, 0, 0, 0, 100, 256);
            break;
        default:
            tint(u, 1, 0, 0, 0, 128, 256);
            break;
    }
}

}  // namespace

void unit_timers(UnitSystems& u) {
    const std::int32_t s = u.frame_delta;
    const std::int32_t focused = u.focused_unit & 0x7FFF;
    for (std::int32_t i = 0; i < u.world->unit_count; ++i) {
        UnitRecord& r = unit_at(u, i);
        // Cleared whether or not a timer runs, so a bit 46 set before this pass does not outlive
        // it.
        set_bit64(r, kFlagsA, 46, false);
        if (bit64(r, kFlagsA, 47)) {
            const auto t1 = static_cast<std::int16_t>(r.s16(kTimer1) - s);
            r.set<std::int16_t>(kTimer1, t1);
            // Tested as below 1, not equal to 0, because a step above 1 can jump past zero: 1 - 2
            // = -1.
            if (t1 < 1) {
                set_bit64(r, kFlagsA, 46, false);
                set_bit64(r, kFlagsA, 47, false);
            }
        }
        // Either bit keeps timer 2 running; a unit with neither is not eased here.
        if (!bit64(r, kFlagsA, 48) && !bit64(r, kFlagsA, 49)) continue;
        // Toward the type's scale at the type easing's own rate, not the plain easing's 0.01.
        ease_scale_to_type(u, i);
        UnitRecord& w = unit_at(u, i);
        const auto t2 = static_cast<std::int16_t>(w.s16(kTimer2) - s);
        w.set<std::int16_t>(kTimer2, t2);
        if (t2 < 1) {
            set_bit64(w, kFlagsA, 48, false);
            set_bit64(w, kFlagsA, 49, false);
            if (i == focused && i < 9) {
                u.mem.write16(flow_ee::kFlashState, 2);
                for (std::uint32_t k = 0; k < 3; ++k) u.mem.write16(camera_ee::kFlashColour + 2 * k, 0);
                u.mem.write16(camera_ee::kFlashAlpha, 0);
                u.mem.write16(camera_ee::kFlashHold, static_cast<std::uint16_t>(s * 120));
                // Units with a higher index are not visited this tick: if focused unit 2 expires,
                // unit 3 and up keep their timers and bit 46 until the next pass.
                return;
            }
        } else if (i == focused) {
            disturb(u, i, t2);
        }
    }
}

std::int32_t weapon_status(UnitSystems& u, std::int32_t unit, std::int16_t* fill, std::int16_t* progress,
                           std::int32_t pct) {
    const AuxRecord& a = u.world->aux.at(static_cast<std::size_t>(unit));
    const UnitRecord& r = unit_at(u, unit);
    // A unit that fails this test shares code 0 with a ready weapon, but both figures are 0.
    if (!(a.s8(aux_field::kHpWord) > 0 && a.s16(aux_field::kStatus) > 0 && r.s16(kWeapon) >= 0)) {
        if (fill != nullptr) *fill = 0;
        if (progress != nullptr) *progress = 0;
        return 0;
    }
    const std::int32_t size = magazine_size(u, unit, 0);
    const std::int32_t magazines = magazine_size(u, unit, 1);
    const std::int32_t timer = r.s16(kReloadTimer);
    const std::int32_t rounds = r.s8(kRounds);
    std::int32_t result = 0;
    std::int32_t figure = pct != 0 ? 100 : 0;
    // A reload is recognised by a running timer together with a full round count. A running timer
    // on a part-used magazine leaves the result at 0.
    if (timer >= 1 && rounds == size) {
        const bool full = r.u8(kMagazines) == static_cast<std::uint8_t>(magazines);
        result = full ? 2 : 1;
        const std::int32_t g = reload_time(u, unit, full ? 1 : 0);
        figure = timer;
        if (pct != 0) {
            if (timer == g) {
                figure = 0;
            } else if (g != 0) {
                // With g = 90 and timer = 30 this is 60 * 100 / 90 = 66. A timer above g goes
                // negative and is clamped to 0 below.
                figure = (g - timer) * 100 / g;
            }
        }
    }
    // Overrides a reload result but keeps its figure, and forces the fill to 0 through the branch
    // below.
    if (bit64(r, kFlagsA, 47)) result = 3;
    std::int32_t p = 0;
    std::int32_t q = 0;
    if (result != 0) {
        q = figure;
    } else {
        // Whole percent, rounded down: 7 rounds of 30 give 23.
        p = rounds >= 1 && size != 0 ? rounds * 100 / size : 0;
        q = pct != 0 ? 100 : 0;
    }
    p = std::clamp(p, 0, 100);
    // Raw frames are left unclamped, as they may exceed 100.
    if (pct != 0) q = std::clamp(q, 0, 100);
    if (fill != nullptr) *fill = static_cast<std::int16_t>(p);
    if (progress != nullptr) *progress = static_cast<std::int16_t>(q);
    return result;
}

std::int32_t type_level_difference(const UnitSystems& u, std::int32_t i, std::int32_t j) {
    const auto level = [&](std::int32_t x) -> std::int32_t {
        // Tested first so that a negative index never reaches type_params.
        if (x < 0) return 0;
        return static_cast<std::int16_t>(type_params(u, x).read16(type_param::kLevel));
    };
    return level(i) - level(j);
}

std::int32_t Simulation::weapon_status(std::int32_t unit, std::int16_t* fill, std::int16_t* progress,
                                       std::int32_t pct) {
    // Set up before the view and kept for the whole call. The mr:: below is needed because the
    // member's name hides the free function.
    EeFpuScope scope;
    UnitSystems u(*this);
    return mr::weapon_status(u, unit, fill, progress, pct);
}

}  // namespace mr
