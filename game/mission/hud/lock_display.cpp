// The reticle of the lock-on display and the hit chance (see lock_display.hpp).
#include "game/mission/hud/lock_display.hpp"

#include "game/audio/ee_sound.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/ui_text.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "game/mission/boot/hud_sprites.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "game/mission/hud/hud_lists.hpp"
#include "game/mission/units/lock_on.hpp"
#include "game/mission/units/unit_fields.hpp"

#include <cstdlib>
#include <limits>
#include <utility>

namespace mr {

namespace le = lock_display_ee;
using hud_list_ee::kHudLayer;
using hud_list_ee::kHudPriority;
using hud_list_ee::kKindPacket;

namespace lock_detail {

using hud_list_ee::kHudLayer;
using hud_list_ee::kHudPriority;
using hud_list_ee::kKindPacket;
using hud_list_ee::kKindSprite;

std::int32_t read_s32(UiSystems& ui, std::uint32_t a) { return static_cast<std::int32_t>(ui.mem.read32(a)); }
std::int16_t read_s16(UiSystems& ui, std::uint32_t a) { return static_cast<std::int16_t>(ui.mem.read16(a)); }

// Values out of range and NaN give the lowest s32, since a plain cast of them is undefined in C++.
// The upper bound is strict because 2147483648 itself does not fit.
std::int32_t truncate(float f) {
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(f);
}

// Keeps a sprite's alpha and sets its colour.
void sprite_colour(UiSystems& ui, std::uint32_t sprite, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    ui.sprite_rgba(sprite, r, g, b, ui.mem.read8(sprite + kSpriteAlpha));
}

// The angle is not wrapped, so it keeps growing or falling as frames go by.
void add_rotation(UiSystems& ui, std::uint32_t sprite, float by) {
    ui.mem.write_float(sprite + kSpriteAngle, ee_add(ui.mem.read_float(sprite + kSpriteAngle), by));
}

Rgb detection_colour(UiSystems& ui, std::int32_t viewer, std::int32_t target) {
    const std::int32_t level = ui.detection_level(viewer, target);
    if (level == 1) return {221, 221, 0};
    if (level == 2) return {237, 17, 47};
    return {0, 102, 182};
}

// One step of a value toward its goal, by at most `step`.
std::int32_t toward(std::int32_t value, std::int32_t goal, std::int32_t step) {
    // The result lands exactly on the goal instead of passing it: from 5 toward 7 with a step of 4
    // gives 7. A step of 0 leaves the value where it is.
    if (value < goal) return value + step >= goal ? goal : value + step;
    if (value > goal) return value - step <= goal ? goal : value - step;
    return value;
}

void queue_sprite(UiSystems& ui, std::uint32_t sprite) { ui.draw_queue_add(sprite, kKindSprite, kHudLayer, kHudPriority); }

// A new wander goal in -a..a from the Simulation's generator.
std::int32_t wander_goal(UiSystems& ui, std::int32_t a) {
    Simulation& sim = *ui.sim;
    // The seed belongs to the whole Simulation, so each call shifts the numbers that later users
    // draw; draw_count keeps the tally. Adding or dropping a call changes what follows.
    sim.seed = sim.seed * 7 + 5;
    ++sim.draw_count;
    // The upper bits of the seed are reduced to 2a + 1 values and then centred: a = 3 gives 0 to
    // 6, less 3, so -3 to 3. `a` must not be negative, or the divisor would be wrong.
    return static_cast<std::int32_t>((sim.seed >> 16) % static_cast<std::uint32_t>(2 * a + 1)) - a;
}

}  // namespace lock_detail

namespace ld = lock_detail;

// The chance starts from the weapon's range curve and is then changed by detection, the target's
// accuracy byte and the two aux kinds, in that order. Each step divides in integers, so reordering
// them can change the result. The final clamp keeps it within 0 to 100.
std::int32_t hit_chance(UiSystems& ui, std::int32_t shooter, std::int32_t target) {
    const UnitRecord& a = *ui.unit_at(shooter);
    const UnitRecord& t = *ui.unit_at(target);
    const float dx = ee_sub(a.f32(unit_field::kX), t.f32(unit_field::kX));
    const float dy = ee_sub(a.f32(unit_field::kY), t.f32(unit_field::kY));
    const float dz = ee_sub(a.f32(unit_field::kZ), t.f32(unit_field::kZ));
    const float d = eefp::sqrtss(ee_add(ee_add(eefp::mulss(dx, dx), eefp::mulss(dy, dy)), eefp::mulss(dz, dz)));
    // The curve is indexed in tenths of the world distance, so a distance of 1234 looks up 123.
    const std::int32_t k = ld::truncate(ee_div(d, 10.0f));

    const std::uint32_t row = ui.sim->ee_table_address(1) + sim_ee::kUnitTypeSize * static_cast<std::uint32_t>(a.s16(unit_field::kWeapon));
    const std::uint32_t data = ui.ram->read32(row + 4);
    // The curve starts from an implied point of 99 at distance 0. `u` begins at 1, and that is
    // what remains when the target lies beyond all four points.
    std::int32_t h = 0, l = 99, u = 1;
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Each point packs its distance in the low half and its chance, signed, in the high half.
        // The points must be in rising order of distance, as the search stops at the first one not
        // nearer than k.
        const std::uint32_t point = ui.ram->read32(data + le::kRangePoints + 4 * i);
        const std::int32_t ti = static_cast<std::int32_t>(point & 0xFFFF);
        const std::int32_t pi = static_cast<std::int16_t>(point >> 16);
        if (ti >= k) {
            // This interpolates linearly from the previous point. Between (20, 90) and (40, 60), k
            // = 30 gives 90 - 30 * 10 / 20 = 75. The test on h avoids a division by zero when the
            // first point lies at distance 0.
            u = h < ti ? l - (l - pi) * (k - h) / (ti - h) : 99;
            break;
        }
        h = ti;
        l = pi;
    }

    const std::int32_t level = ui.detection_level(shooter, target);
    if (level == 1) {
        // Level 1 takes off a twentieth, rounded down: 75 loses 3 and becomes 72.
        u -= u / 20;
    } else if (level == 2) {
        const std::int16_t type = t.s16(unit_field::kType);
        std::int32_t w = 10;
        if (type == 3) w = 8;
        else if ((type >= 4 && type <= 7) || (type >= 9 && type <= 11)) w = 13;
        else if (type == 8) w = 35;
        else if (type == 20 || type == 21) w = 57;
        // Level 2 takes off a percentage chosen by the target's type. At 57 percent, 75 loses 42
        // and becomes 33.
        u -= u * w / 100;
    }
    // The byte is signed and comes from the target, not the shooter. A value of -20 turns 75 into
    // 60.
    u += u * t.s8(unit_field::kAccuracy) / 100;
    if (ui.world->aux.at(static_cast<std::size_t>(target)).u8(le::kAuxTargetKind) == 5) {
        // The halving rounds in the shooter's favour: 75 loses 37 and becomes 38. If the shooter's
        // kind is 9 as well, 38 then loses 28 and becomes 10.
        u -= u / 2;
        if (ui.world->aux.at(static_cast<std::size_t>(shooter)).u8(le::kAuxShooterKind) == 9) u -= u * 75 / 100;
    }
    ui.sim->count_hit("FUN_00199e88 / FUN_0018f588 hit chance modifiers (support, jamming)");
    return u < 0 ? 0 : u > 100 ? 100 : u;
}

// Either pointer may be null. When no squad is selected or it has no current member, the status is
// 0 and the outputs that were given are set to 0, so callers see the same result as for a status
// of 0.
std::int32_t focused_weapon_status(UiSystems& ui, std::int16_t* fill, std::int16_t* progress) {
    const std::int16_t g = ld::read_s16(ui, ee_sound::kSelectedSquad);
    // Weapons are numbered three to a group, so group 2 with member 1 asks for entry 7.
    const std::int32_t m = g < 0 ? -1 : static_cast<std::int16_t>(ui.group_current_member(g));
    if (g >= 0 && ui.group_current_member(g) >= 0 && m >= 0)
        return ui.sim->weapon_status(3 * g + m, fill, progress, 1);
    if (fill != nullptr) *fill = 0;
    if (progress != nullptr) *progress = 0;
    return 0;
}

// The step is a share of the remaining distance, so the motion slows as it nears the goal. The
// frame step must be 1 to 8, which lock_on_display checks first: 0 would divide by zero, and so
// would 9, as 8 / 9 is 0.
void lock_approach(UiSystems& ui, std::uint32_t value, std::uint32_t goal) {
    const auto r = static_cast<std::int32_t>(ui.world->frame_delta);
    const std::int32_t v = ld::read_s32(ui, value);
    const std::int32_t g = ld::read_s32(ui, goal);
    // At a frame step of 1, a gap of 80 closes by 10. A gap under 8 gives a step of 0 and stays
    // open; lock state 2 removes it by copying the goal outright.
    const std::int32_t d = std::abs(v - g) / (8 / r) * r;
    ui.mem.write32(value, static_cast<std::uint32_t>(ld::toward(v, g, d)));
}

void lock_marker_scale(UiSystems& ui, std::uint32_t sprite) {
    const std::int32_t c = ld::read_s16(ui, le::kShrink);
    // The shrink counter sets size and alpha together: 10 gives scale 2.0 and alpha 0, 5 gives
    // 1.25 and 64, and 0 gives 0.5 and 128. Above 10 the alpha would wrap, but lock_on_display
    // does not queue the marker then.
    const float s = ee_add(ee_div(eefp::mulss(eefp::cvtsi2ss(c), 1.5f), 10.0f), 0.5f);
    ui.sprite_scale(sprite, s, s);
    ui.sprite_alpha(sprite, static_cast<std::uint8_t>(128 - c * 128 / 10));
}

void lock_text(UiSystems& ui, float scale, std::uint32_t string, std::int32_t x, std::int32_t y, std::uint8_t r,
               std::uint8_t g, std::uint8_t b) {
    // The text object is shared, and its used count is reset once per frame by lock_on_display
    // before the notice is printed. The colour has to be set before the print call.
    const std::uint32_t text = ui.mem.read32(kWorldSpriteOwner);
    ui.text_object_queue(text, 0);
    ui.text_colour(text, r, g, b);
    ui.text_print(eefp::cvtsi2ss(x), eefp::cvtsi2ss(y), scale, text, string, 1, 0);
}

void lock_on_display(UiSystems& ui) {
    // The display waits until the camera blend is exactly 1. Until then the phase, the counters
    // and the lock state are all left as they are.
    if (ui.sim->mission_mode != 5 || ui.mem.read_float(msgee::kCameraBlend) != 1.0f) return;
    World& world = *ui.world;
    const auto r = static_cast<std::int32_t>(world.frame_delta);
    std::int32_t phase = ld::read_s16(ui, le::kPhase) + 5 * r;
    if (phase >= 256) phase -= 256;
    if (phase < 0) phase += 256;
    ui.mem.write16(le::kPhase, static_cast<std::uint16_t>(phase));
    ui.mem.write16(ui.mem.read32(kWorldSpriteOwner) + ui_text::kUsed, 0);

    const std::int16_t mode = ld::read_s16(ui, draw_ee::kCameraMode);
    const std::int32_t f = world.focused_unit & 0x7FFF;
    UnitRecord& fu = *ui.unit_at(f);
    // Either of the two bits replaces the whole display with a blinking notice in mode 2. It is
    // dark for phases below 63, about a quarter of the cycle, and bright for the rest.
    if (mode == 2 && ((fu.get<std::uint64_t>(unit_field::kFlagsA) >> 48) & 3) != 0) {
        const std::int32_t height = ld::read_s32(ui, kScreenLines);
        if (phase < 63)
            lock_text(ui, ui.mem.read_float(le::kNoticeScale), le::kNoticeText, 144, height / 4, 20, 18, 0);
        else
            lock_text(ui, ui.mem.read_float(le::kNoticeScale), le::kNoticeText, 144, height / 4, 200, 150, 50);
        return;
    }
    if (mode < 2 || mode > 5) return;

    const std::uint32_t packets = ui.mem.read32(kEeHudUploadTable);
    for (const std::uint32_t k : le::kPacketWords)
        ui.draw_queue_add(ui.mem.read32(packets + k), ld::kKindPacket, ld::kHudLayer, ld::kHudPriority);
    ui.draw_queue_add(ui.mem.read32(ui.mem.read32(kEeHudGsState)), ld::kKindPacket, ld::kHudLayer, ld::kHudPriority);

    const std::uint32_t table = ui.mem.read32(kEeHudSpriteTable);
    // Two sprite sets exist. Set B is used when its flag is on and bit 36 of the first flags is
    // off; it has no wander sprite and no arms.
    const bool set_b = bit64(fu, unit_field::kFlagsB, 38) && !bit64(fu, unit_field::kFlagsA, 36);
    std::uint32_t reticle = 0, marker = 0, wander = 0;
    if (set_b) {
        reticle = ui.mem.read32(table + le::kSetBReticle);
        marker = ui.mem.read32(table + le::kSetBTarget);
    } else {
        reticle = ui.mem.read32(table + le::kSetAReticle);
        marker = ui.mem.read32(table + le::kSetATarget);
        // The wander sprite is fetched only while the weapon status is 0 or less. A handle of 0
        // means there is none, and the code below tests for that.
        if (focused_weapon_status(ui, nullptr, nullptr) <= 0) wander = ui.mem.read32(table + le::kSetAWander);
    }

    // The steps below divide by the frame step: outside 1..8 the frame is left out.
    if (r < 1 || r > 8) {
        // The packets queued above and the phase already written stay in effect; just the sprites,
        // the window and the side indicators are skipped.
        ui.sim->report_not_ported("FUN_00178e48 frame delta above 8 (division trap)", f);
        return;
    }

    // These are copies taken before the state machine runs. State 1 may write a new state into
    // unit_lock_state, which is why the arms test further down reads the array again.
    const auto state = static_cast<std::int16_t>(ui.sim->unit_lock_state[0]);
    const auto lock_target = static_cast<std::int16_t>(ui.sim->unit_lock_state[1]);
    const std::int32_t counter = ld::read_s32(ui, le::kFrameCounter);
    const std::int32_t width = ld::read_s32(ui, kScreenWidth);
    const std::int32_t height = ld::read_s32(ui, kScreenLines);
    float wander_scale = 0.0f;
    if (state == 1) {
        ld::sprite_colour(ui, reticle, 210, 120, 40);
        // The reticle glides from the place state 0 gave it toward the lock marker.
        lock_approach(ui, le::kReticleX, lock_ee::kMarkerX);
        lock_approach(ui, le::kReticleY, lock_ee::kMarkerY);
        // The counter falls by the frame step. From 11 at a step of 1 it reaches 0 on the eleventh
        // frame, and the lock then moves to state 2.
        const std::int32_t shrink = ld::read_s16(ui, le::kShrink) - r;
        if (shrink < 1) {
            ui.mem.write16(le::kShrink, 0);
            ui.sim->unit_lock_state[0] = 2;
        } else {
            ui.mem.write16(le::kShrink, static_cast<std::uint16_t>(shrink));
        }
        lock_marker_scale(ui, marker);
        if (wander != 0) lock_marker_scale(ui, wander);
        // State 2 needs these starting values: the arms begin at their full spread of 30, and the
        // wander offset equals its goal, which makes the first frame there draw a new goal.
        ui.mem.write16(le::kArmTarget, 30);
        ui.mem.write16(le::kArmSpread, 30);
        for (const std::uint32_t w : {le::kWanderGoalX, le::kWanderGoalY, le::kWanderX, le::kWanderY}) ui.mem.write32(w, 0);
    } else if (state == 0) {
        // The frame step is added to 10 so that the first frame of state 1, which subtracts it
        // again, starts at 10. Being 11 or more, the value also keeps the marker hidden during
        // state 0.
        ui.mem.write16(le::kShrink, static_cast<std::uint16_t>(r + 10));
        ui.mem.write32(le::kReticleX, ui.mem.read32(hud_ee::kLayoutCentreX));
        ui.mem.write32(le::kReticleY, ui.mem.read32(hud_ee::kLayoutTop));
        // The blink is measured in frames scaled by the step. At 1 the period is 15 and the last 5
        // frames are red; at 2 it is 7 with 2 red. A set bit 15 in the chosen word keeps the
        // colour steady.
        const std::int32_t period = 15 / r;
        const bool blinks = (ui.mem.read16(lock_ee::kChosen) & 0x8000) == 0;
        if (period >= 1 && blinks && counter % period >= 10 / r)
            ld::sprite_colour(ui, reticle, 255, 64, 64);
        else
            ld::sprite_colour(ui, reticle, 210, 120, 40);
        ld::add_rotation(ui, reticle, eefp::mulss(0.5f, eefp::cvtsi2ss(r)));
        lock_marker_scale(ui, marker);
        if (wander != 0) lock_marker_scale(ui, wander);
    } else if (state == 2) {
        ui.mem.write16(le::kShrink, 0);
        const std::int32_t status = focused_weapon_status(ui, nullptr, nullptr);
        if (status >= 1) {
            // Reticle and marker blink together, bright for the first 10 of 15 frames at a step of
            // 1, and for 2 of 3 at a step of 4.
            const std::int32_t period = 15 / r;
            if (period != 0 && counter % period < 10 / r) {
                ld::sprite_colour(ui, reticle, 255, 64, 64);
                ui.sprite_alpha(marker, 128);
            } else {
                ld::sprite_colour(ui, reticle, 32, 0, 0);
                ui.sprite_alpha(marker, 32);
            }
        } else {
            ld::sprite_colour(ui, reticle, 210, 120, 40);
            ui.sprite_alpha(marker, 128);
        }
        // A better chance gives a smaller wander: 100 gives 3 pixels, 75 gives 5 and 0 gives 13.
        // Since hit_chance stays within 0 to 100, the amplitude is never below 3, as wander_goal
        // requires.
        const std::int32_t amplitude = (130 - hit_chance(ui, f, lock_target)) / 10;
        for (const auto& [offset, goal] : {std::pair{le::kWanderX, le::kWanderGoalX}, std::pair{le::kWanderY, le::kWanderGoalY}}) {
            // Each axis picks a new goal once it has reached the old one, X before Y. This happens
            // whether or not a wander sprite is shown, so the generator does not depend on the
            // sprite set.
            if (ui.mem.read32(offset) == ui.mem.read32(goal))
                ui.mem.write32(goal, static_cast<std::uint32_t>(ld::wander_goal(ui, amplitude)));
            ui.mem.write32(offset, static_cast<std::uint32_t>(ld::toward(ld::read_s32(ui, offset), ld::read_s32(ui, goal), r)));
        }
        std::int16_t arm_target = ld::read_s16(ui, le::kArmTarget);
        // Once the arms have begun to close, their goal is held at 0 until the spread gets there.
        // Without this test, a brief change of status would reopen them halfway.
        if (arm_target != 0 || ld::read_s16(ui, le::kArmSpread) == 0) {
            if (status != 0) arm_target = 30;
            else arm_target = (fu.u8(unit_field::kFlagsB) & 3) != 0 ? 0 : 30;
            ui.mem.write16(le::kArmTarget, static_cast<std::uint16_t>(arm_target));
        }
        // At a frame step of 1 the spread goes from 30 to 0 in eight frames, 26, 22 and so on down
        // to 2 and then 0.
        ui.mem.write16(le::kArmSpread, static_cast<std::uint16_t>(ld::toward(ld::read_s16(ui, le::kArmSpread), arm_target, 4 * r)));
        // From here on the reticle sits exactly on the lock marker, which also closes the small
        // gap lock_approach can leave.
        ui.mem.write32(le::kReticleX, ui.mem.read32(lock_ee::kMarkerX));
        ui.mem.write32(le::kReticleY, ui.mem.read32(lock_ee::kMarkerY));
        ui.sprite_scale(marker, 0.5f, 0.5f);
        const std::int32_t x = ld::read_s32(ui, le::kReticleX);
        // The spin grows with the distance from mid-screen and changes sign there. With a width of
        // 640 and x = 160, it is 160 * 8 / 640 = 2 per unit of frame step.
        ld::add_rotation(ui, reticle, ee_div(eefp::cvtsi2ss((width / 2 - x) * 8 * r), eefp::cvtsi2ss(width)));
        // The better the focused unit's accuracy, the smaller the sprite: an accuracy of 10 gives
        // a factor of 490.
        wander_scale = eefp::mulss(eefp::cvtsi2ss(530 - 4 * fu.s8(unit_field::kAccuracy)), ui.mem.read_float(le::kWanderScale));
    } else if (state == 3) {
        // Returning here leaves out all the sprites, the target window and the side indicators for
        // this frame.
        ui.sim->count_hit("FUN_00178e48 lock state 3");
        return;
    }

    const std::int32_t reticle_x = ld::read_s32(ui, le::kReticleX), reticle_y = ld::read_s32(ui, le::kReticleY);
    ui.sprite_pos(reticle, static_cast<std::int16_t>(reticle_x * 16), static_cast<std::int16_t>(reticle_y * 16));
    ui.sprite_scale(reticle, 0.5f, 0.5f);
    // The states above advance in modes 2 to 5, but the reticle, marker, wander sprite and arms
    // are queued in mode 2 alone.
    if (mode == 2) ld::queue_sprite(ui, reticle);

    const std::int16_t t = fu.s16(unit_field::kCheckedTarget);
    // The index is range-checked before the target's flags are read. While this holds, the marker,
    // wander sprite and arms are not placed, and the window is told through its last argument.
    const bool countdown = bit64(fu, unit_field::kFlagsA, 36) && t >= 0 && t < world.unit_count &&
                           ((ui.unit_at(t)->get<std::uint64_t>(unit_field::kFlagsA) >> 44) & 3) != 0;
    if (!countdown && ld::read_s16(ui, le::kShrink) < 11) {
        const std::int32_t tx = ld::read_s32(ui, lock_ee::kMarkerX), ty = ld::read_s32(ui, lock_ee::kMarkerY);
        ui.sprite_pos(marker, static_cast<std::int16_t>(tx * 16), static_cast<std::int16_t>(ty * 16));
        if (wander != 0) {
            // The wander offsets are whole pixels, so they are added before the conversion to 1/16
            // pixel.
            ui.sprite_pos(wander, static_cast<std::int16_t>((tx + ld::read_s32(ui, le::kWanderX)) * 16),
                          static_cast<std::int16_t>((ty + ld::read_s32(ui, le::kWanderY)) * 16));
            ui.sprite_scale(wander, wander_scale, wander_scale);
            ui.sprite_rgba(wander, 255, 255, 255, 128);
            if (mode == 2) ld::queue_sprite(ui, wander);
        }
        // The marker turns one way on the left half of the screen and the other way on the right
        // half. The arms take their angle from it below, so this must come first.
        ld::add_rotation(ui, marker, eefp::cvtsi2ss(tx < width / 2 ? -r : r));
        const ld::Rgb c = ld::detection_colour(ui, f, lock_target);
        ld::sprite_colour(ui, marker, c.r, c.g, c.b);
        // The live state is read here, so the arms appear in the same frame in which state 1
        // finishes.
        if (ui.sim->unit_lock_state[0] == 2 && !set_b) {
            const std::int16_t arm_target = ld::read_s16(ui, le::kArmTarget);
            const float angle = ui.mem.read_float(marker + kSpriteAngle);
            for (std::uint32_t k = 0; k < 4; ++k) {
                const std::uint32_t arm = ui.mem.read32(table + le::kArms + 4 * k);
                ui.sprite_pos(arm, static_cast<std::int16_t>(tx * 16), static_cast<std::int16_t>(ty * 16));
                ui.sprite_scale(arm, 0.5f, 0.5f);
                // The four arms stand a quarter turn apart, at 0, 90, 180 and 270 added to the
                // marker's angle, so they rotate with it.
                ui.mem.write_float(arm + kSpriteAngle, ee_add(angle, eefp::cvtsi2ss(90 * static_cast<std::int32_t>(k))));
                ui.mem.write16(arm + kSpriteOriginX, static_cast<std::uint16_t>(((width >> 1) & 0xFFF) * 16));
                // The spread enters through the sprite's origin and not its position: with 448
                // lines and a spread of 30, the origin is (448 + 30) * 16 = 7648.
                ui.mem.write16(arm + kSpriteOriginY, static_cast<std::uint16_t>((height + ld::read_s16(ui, le::kArmSpread)) * 16));
                // The colour follows the goal, not the spread itself, so the arms change as soon
                // as they start to close.
                if (arm_target != 0)
                    ui.sprite_rgba(arm, c.r, c.g, c.b, 80);
                else
                    ui.sprite_rgba(arm, 210, 120, 40, 128);
                if (mode == 2) ld::queue_sprite(ui, arm);
            }
        }
        if (mode == 2) ld::queue_sprite(ui, marker);
    }
    // A negative checked target gets no window. A true countdown already implies that the index is
    // valid.
    if (countdown || t >= 0) lock_target_window(ui, t, countdown);
    side_indicators(ui);
}

}  // namespace mr
