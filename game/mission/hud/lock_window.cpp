// The lock target's window, the countdown ring and the side indicators (see lock_display.hpp).
#include "game/frontend/game.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/save_data.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "game/mission/effects/fx_state.hpp"
#include "game/mission/hud/hud_frame.hpp"
#include "game/mission/hud/hud_lists.hpp"
#include "game/mission/hud/lock_display.hpp"
#include "game/mission/units/lock_on.hpp"
#include "game/mission/units/shots/damage.hpp"
#include "game/mission/units/unit_fields.hpp"

#include <algorithm>
#include <array>

namespace mr {

namespace lock_window_ee {
inline constexpr std::uint32_t kShownHp = 0x3A9470;      // s16 percent
// Writing 0xFFFF here reads back as -1 through the s16, which no valid target equals, so the next
// window drawn counts as a new target.
inline constexpr std::uint32_t kShownTarget = 0x3A9472;  // s16, -1 none
inline constexpr std::uint32_t kShownSecond = 0x3A9474;  // s16 percent
inline constexpr std::uint32_t kHiddenName = 0x3A8908;   // string compared with the class name
// Row 0 doubles as the name shown when the real one may not be, so class_name returns the table's
// base address in that case.
inline constexpr std::uint32_t kClassNames = 0x3342E0;   // 14 bytes each: 13-byte name, +13 level needed
inline constexpr std::uint32_t kClassNameStride = 14;
inline constexpr std::uint32_t kBarPulse = 0x3A8910;      // s16 0..127
inline constexpr std::uint32_t kBarPulseStep = 0x3A8916;  // s16, its sign the direction
inline constexpr std::uint32_t kBarValues = 0x30BCF4;     // 12 bytes per group: u16 +0, +2, +6
inline constexpr std::uint32_t kBarColours = 0x39C690;    // 3 x u32 (R in the low byte)
inline constexpr std::uint32_t kBarCaption = 0x3A8918;    // string
// The countdown's time and the distance share this buffer, so each text goes to lock_text before
// the next format overwrites it.
inline constexpr std::uint32_t kText = hud_frame_ee::kClockText;  // the window's formatted text (the clock's scratch)
inline constexpr std::uint32_t kTimeFormat = 0x39C610;
inline constexpr std::uint32_t kDistanceFormat = 0x39C620;
inline constexpr std::uint32_t kTimeScale = 0x3A7744;      // f32
inline constexpr std::uint32_t kDistanceScale = 0x3A7748;  // f32
inline constexpr std::uint32_t kLeftRotation = 0x3A94C4;   // f32
inline constexpr std::uint32_t kRightRotation = 0x3A94C0;  // f32
inline constexpr std::uint32_t kLeftScale = 0x3A774C;      // f32
inline constexpr std::uint32_t kRightScale = 0x3A7750;     // f32
// Sprite table offsets: the countdown's two parts and seven ticks, the name plate, the side
// indicators and the sprite whose width sizes the corner brackets.
inline constexpr std::uint32_t kCountdownParts = 36, kCountdownTicks = 44, kLastTick = 68;
inline constexpr std::uint32_t kNamePlate = 76, kLeftSide = 80, kRightSide = 84, kBracketSize = 116;
inline constexpr std::uint32_t kSidePacket = 80;  // word of the lock-on packet object
// UnitRecord fields read here.
inline constexpr std::size_t kCountdownSeconds = 108;  // s32, of the focused unit
// Same offset as the countdown, but the countdown is an s32 of the focused unit and this an s16 of
// the target.
inline constexpr std::size_t kClassPartner = 108;      // s16, of the target
inline constexpr std::size_t kMaxHp = 135;             // s8
inline constexpr std::size_t kSecondBarRow = 48;       // s16
inline constexpr std::size_t kSecondBarValue = 160;    // s8
// The unit type's data record: +108 the class; the weapon's: +116 the range.
inline constexpr std::uint32_t kTypeClass = 108, kWeaponRange = 116;
// SquadAiRecord bytes of the status bars.
inline constexpr std::size_t kBarKind = 2893, kBarLevel = 2897, kBarMember = 2899;
}  // namespace lock_window_ee

namespace {

namespace lw = lock_window_ee;
namespace ld = lock_detail;
using hud_list_ee::kHudLayer;
using hud_list_ee::kHudPriority;
using hud_list_ee::kKindPacket;

// Values read once per call and shared by the countdown and the window: f is the focused unit, t
// the lock target, r the frame step R, mode the camera mode and phase the lock pulse.
struct WindowFrame {
    std::int32_t f = 0, t = 0, r = 0, mode = 0, phase = 0;
    std::int32_t width = 0, height = 0;
    std::int32_t tx = 0, ty = 0;  // the lock target's screen point (pixels)
    std::uint32_t table = 0;      // the HUD sprite table
};

WindowFrame window_frame(UiSystems& ui, std::int32_t t) {
    WindowFrame w;
    w.f = ui.world->focused_unit & 0x7FFF;
    w.t = t;
    w.r = static_cast<std::int32_t>(ui.world->frame_delta);
    w.mode = ld::read_s16(ui, draw_ee::kCameraMode);
    w.phase = ld::read_s16(ui, lock_display_ee::kPhase);
    w.width = ld::read_s32(ui, kScreenWidth);
    w.height = ld::read_s32(ui, kScreenLines);
    w.tx = ld::read_s32(ui, lock_ee::kMarkerX);
    w.ty = ld::read_s32(ui, lock_ee::kMarkerY);
    w.table = ui.mem.read32(kEeHudSpriteTable);
    return w;
}

// Sprite positions are s16 in sixteenths of a pixel: x = 100 becomes 1600, and only -2048 to 2047
// pixels fit before the cast wraps.
void place(UiSystems& ui, std::uint32_t sprite, std::int32_t x, std::int32_t y) {
    ui.sprite_pos(sprite, static_cast<std::int16_t>(x * 16), static_cast<std::int16_t>(y * 16));
    ui.sprite_scale(sprite, 0.5f, 0.5f);
}

void countdown(UiSystems& ui, const WindowFrame& w) {
    const std::uint32_t first = ui.mem.read32(w.table + lw::kCountdownParts);
    const std::uint32_t second = ui.mem.read32(w.table + lw::kCountdownParts + 4);
    place(ui, first, w.tx + 24, w.ty);
    ui.sprite_rgba(first, 128, 128, 128, 128);
    ld::queue_sprite(ui, first);
    // The phase runs 0 to 255, so the second part is left out for the first 64 values of each
    // pulse and blinks beside the steady first part.
    if (w.phase > 63) {
        place(ui, second, w.tx + 46, w.ty + 6);
        ui.sprite_rgba(second, 128, 128, 128, 128);
        ld::queue_sprite(ui, second);
    }
    // The ring lights one tick a frame while the last tick is dark; lit ticks fade by 4 R.
    const std::uint32_t last = ui.mem.read32(w.table + lw::kLastTick);
    // Set at the first dark tick whether or not it may be lit, so later dark ticks are passed over
    // while later lit ones go on fading.
    bool first_dark_seen = false;
    for (std::uint32_t c = 0; c < 7; ++c) {
        const std::uint32_t tick = ui.mem.read32(w.table + lw::kCountdownTicks + 4 * c);
        if (tick == 0) break;
        const std::int32_t alpha = ui.mem.read8(tick + kSpriteAlpha);
        if (alpha != 0) {
            // From 128 with R = 1 a tick takes 32 frames to go dark; the max keeps a large R from
            // wrapping the byte below 0.
            ui.sprite_alpha(tick, static_cast<std::uint8_t>(std::max(alpha - 4 * w.r, 0)));
            continue;
        }
        if (first_dark_seen) continue;
        first_dark_seen = true;
        // The last tick is number 6 of the seven (44 + 4 * 6 = 68). While it is lit no dark tick
        // may light, which leaves a pause between two rounds. When it is itself the first dark
        // one, the test holds and it lights.
        if (last != 0 && ui.mem.read8(last + kSpriteAlpha) == 0) {
            ui.sprite_rgba(tick, 128, 128, 128, 128);
            // The ticks stand 31 degrees apart and end unturned: c = 0 gives -186, c = 3 gives -93
            // and c = 6 gives 0.
            ui.mem.write_float(tick + kSpriteAngle, eefp::cvtsi2ss(-186 + 31 * static_cast<std::int32_t>(c)));
            break;
        }
    }
    for (std::uint32_t c = 0; c < 7; ++c) {
        const std::uint32_t tick = ui.mem.read32(w.table + lw::kCountdownTicks + 4 * c);
        if (tick == 0) break;
        place(ui, tick, w.tx, w.ty);
        ld::queue_sprite(ui, tick);
    }
    // The field counts sixtieths of a second: s = 150 gives 2 seconds and 30 * 100 / 60 = 50
    // hundredths.
    const std::int32_t s = static_cast<std::int32_t>(ui.unit_at(w.f)->u32(lw::kCountdownSeconds));
    const std::array<std::uint32_t, 2> args = {static_cast<std::uint32_t>(s / 60), static_cast<std::uint32_t>(s % 60 * 100 / 60)};
    ui.ee_sprintf(lw::kText, lw::kTimeFormat, args);
    lock_text(ui, ui.mem.read_float(lw::kTimeScale), lw::kText, w.tx + 34, w.ty + 26, 50, 200, 200);
}

// The class name to show: the real one once the player's progress allows it.
std::uint32_t class_name(UiSystems& ui, std::uint32_t k) {
    const std::uint32_t entry = lw::kClassNames + lw::kClassNameStride * k;
    // The compare ends at the first differing byte, at a shared terminator or after 13 bytes. A
    // difference means the row has a name of its own and progress decides; a full match falls
    // through to row 0.
    for (std::uint32_t i = 0; i < 13; ++i) {
        const std::uint8_t a = ui.ram->read8(entry + i);
        if (a != ui.mem.read8(lw::kHiddenName + i)) {
            // Bit 1 of the campaign byte reveals the name at once. Otherwise the mission number
            // must reach the row's last byte: with 5 there, mission 4 still shows row 0 and
            // mission 5 the real name.
            const bool shown = (ui.mem.read8(kEeCampaignBlock) & 2) != 0 ||
                               ui.mem.read8(kEeMissionNumber) >= ui.ram->read8(entry + 13);
            return shown ? entry : lw::kClassNames;
        }
        if (a == 0) break;
    }
    return lw::kClassNames;
}

// The bar level of the lock pulse: 96..224 and back.
std::int32_t bar_level(std::int32_t phase) { return phase < 129 ? phase + 96 : 352 - phase; }

void target_window(UiSystems& ui, const WindowFrame& w) {
    World& world = *ui.world;
    const std::int32_t t = w.t;
    const auto forget = [&] { ui.mem.write16(lw::kShownTarget, 0xFFFF); };
    if (t < 0 || t >= world.unit_count) return forget();
    UnitRecord& tu = *ui.unit_at(t);
    if (tu.u32(unit_field::kBodyInstance) == 0) return forget();
    const HudProjected p = hud_project_unit(ui, tu);
    const float depth = eefp::cvtsi2ss(p.depth >> 4);
    // The depth must lie strictly between the near and far limits; a target outside them gets no
    // window, and finding it again later starts a new one.
    if (!(depth > ui.ram->read_float(fx::ee::kNearDepth) && depth < ui.ram->read_float(fx::ee::kFarDepth))) return forget();
    const std::int32_t sx = p.x >> 4, sy = p.y >> 4;
    const std::int32_t previous = ld::read_s16(ui, lw::kShownTarget);

    // Class.
    const auto type_class = [&](const UnitRecord& u) {
        // The type's row holds at +4 the address of its data record, and the class is read from
        // that record.
        const std::uint32_t row = ui.sim->ee_table_address(0) + sim_ee::kUnitTypeSize * static_cast<std::uint32_t>(u.s16(unit_field::kType));
        return ui.ram->read32(ui.ram->read32(row + 4) + lw::kTypeClass);
    };
    std::uint32_t k = type_class(tu);
    const std::int16_t partner = tu.s16(lw::kClassPartner);
    // Class 33 is named after its partner unit's class. When the partner index is outside the
    // units, 33 itself is looked up.
    if (k == 33 && partner >= 0 && partner < world.unit_count) k = type_class(*ui.unit_at(partner));

    const std::uint32_t plate = ui.mem.read32(w.table + lw::kNamePlate);
    // Without a plate both sizes are 0; the name, lines and bars are still drawn, only without the
    // offsets the plate gives.
    const std::int32_t wn = plate != 0 ? ui.mem.read16(plate + kSpriteWidth) : 0;
    const std::int32_t hn = plate != 0 ? ui.mem.read16(plate + kSpriteHeight) / 2 : 0;
    const std::int32_t reticle_x = ld::read_s32(ui, lock_display_ee::kReticleX);
    const std::int32_t reticle_y = ld::read_s32(ui, lock_display_ee::kReticleY);
    // The window prefers 96 pixels right of the target and else goes left of the reticle. On a
    // 640-pixel screen the limit is 464: sx = 400 gives 496, too far, so a reticle at 400 puts it
    // at 160. The last step keeps it at 32 or more.
    std::int32_t xb = sx + 96;
    if (xb > w.width - 176) {
        xb = reticle_x - 240;
        if (xb > w.width - 176) xb = w.width - 176;
    }
    xb = std::max(xb, 32);
    // Vertically it prefers 48 pixels above the target and else goes below the reticle. With
    // height 448 and hn = 8 the bounds are 72 and 216: sy = 100 gives 52, too high, so a reticle
    // at 100 puts it at 148.
    std::int32_t yb = sy - 48;
    if (yb < hn + 64) yb = reticle_y + 48;
    if (yb > w.height - 224 - hn)
        yb = w.height - 224 - hn;
    else if (yb < hn + 64)
        yb = hn + 64;

    lock_text(ui, 0.25f, class_name(ui, k), xb, yb - hn, 255, 255, 255);
    if (plate != 0) {
        ui.sprite_pos(plate, static_cast<std::int16_t>((xb + wn / 2) * 16), static_cast<std::int16_t>((yb + hn) * 16));
        ui.sprite_scale(plate, 0.5f, 0.5f);
        ui.sprite_origin_center(plate);
        ui.mem.write16(plate + kSpriteFlags, ui.mem.read16(plate + kSpriteFlags) | 0x200);
        ld::queue_sprite(ui, plate);
    }
    // A white line and a darker twin one pixel lower lead from the target to the window, then run
    // 144 pixels along its top, the full width of the second bar.
    hud_line(ui, sx, sy, xb, yb, 255, 255, 255, 48);
    hud_line(ui, sx, sy + 1, xb, yb + 1, 128, 128, 128, 48);
    hud_line(ui, xb, yb, xb + 144, yb, 255, 255, 255, 96);
    hud_line(ui, xb, yb + 1, xb + 144, yb + 1, 128, 128, 128, 96);

    // Corner brackets while the reticle is free.
    const std::uint32_t bracket = ui.mem.read32(w.table + lw::kBracketSize);
    if ((ui.mem.read16(lock_ee::kChosen) & 0x8000) == 0 && ui.sim->unit_lock_state[0] == 0 && w.mode == 2 && bracket != 0) {
        ld::Rgb c = ld::detection_colour(ui, w.f, t);
        // The colour is halved for the last part of each period: with R = 1 for 5 of 15 frames,
        // with R = 2 for 2 of 7. R below 1 or above 15 leaves no period, and the guards keep the
        // division and the remainder from a zero divisor.
        const std::int32_t period = w.r >= 1 ? 15 / w.r : 0;
        if (w.r >= 1 && period >= 1 && ld::read_s32(ui, lock_display_ee::kFrameCounter) % period >= 10 / w.r)
            c = {static_cast<std::uint8_t>(c.r / 2), static_cast<std::uint8_t>(c.g / 2), static_cast<std::uint8_t>(c.b / 2)};
        const std::int32_t g = ui.mem.read16(bracket + kSpriteWidth) / 3;
        for (const std::int32_t v : {-1, 1})
            for (const std::int32_t h : {-1, 1}) {
                // The signs h and v mirror one triangle into four corners. With g = 16 and the
                // target at (300, 200), the lower right one is (316, 216), (332, 221), (321, 232),
                // its tip toward the target.
                const std::int32_t x = sx + h * g, y = sy + v * g;
                hud_triangle(ui, x, y, x + h * 16, y + v * 5, x + h * 5, y + v * 16, c.r, c.g, c.b, 64);
            }
    }

    // HP bar and second bar.
    const std::int32_t q = bar_level(w.phase);
    const std::int32_t yr = yb + hn;
    const bool same = t == previous;
    // Only units of a complete squad of three have known values. With 25 units there are 8 such
    // squads, so unit 24 keeps hp at -1, and since 32 * -1 / 100 truncates to 0 its bar is drawn
    // empty.
    const bool squad_known = t / 3 < world.unit_count / 3;
    std::int32_t hp = -1;
    if (squad_known) {
        const std::int32_t max = tu.s8(lw::kMaxHp);
        hp = max <= 0 ? 0 : std::clamp(tu.s8(unit_field::kHitPoints) * 100 / max, 0, 100);
    }
    // For the same target the shown percent glides by at most R a frame. For a new one it jumps
    // straight to the value, so the bar never slides over from the previous unit, and a sound
    // marks the change.
    if (same) {
        ui.mem.write16(lw::kShownHp, static_cast<std::uint16_t>(ld::toward(ld::read_s16(ui, lw::kShownHp), hp, w.r)));
    } else {
        ui.mem.write16(lw::kShownHp, static_cast<std::uint16_t>(hp));
        ui.sim->sound_play(0, 0);
    }
    const std::int32_t a = ld::read_s16(ui, lw::kShownHp);
    const std::int32_t c = xb + wn / 2;
    // The bar is 32 pixels wide about c, and o is where the filled part ends: a = 75 gives 24 - 16
    // = 8, so it fills c - 16 to c + 8.
    const auto o = static_cast<std::int16_t>(32 * a / 100 - 16);
    hud_rect(ui, c + o + 1, yr - 4, c + 16, yr + 4, 48, 32, 48, 128);
    // The colour runs from red when empty to green when full, scaled by the pulse level: a = 75
    // and q = 200 give (50, 150, 0).
    hud_rect(ui, c - 16, yr - 4, c + o, yr + 4, static_cast<std::uint8_t>((100 - a) * q / 100),
             static_cast<std::uint8_t>(a * q / 100), 0, 128);
    const std::int16_t second_row = tu.s16(lw::kSecondBarRow);
    if (squad_known && second_row >= 0) {
        const std::uint32_t row = ui.sim->ee_table_address(2) + sim_ee::kUnitTypeSize * static_cast<std::uint32_t>(second_row);
        // The first word of the data record is the full amount; a full amount of 0 shows an empty
        // bar instead of dividing by it.
        const auto full = static_cast<std::int32_t>(ui.ram->read32(ui.ram->read32(row + 4)));
        const std::int32_t value = full == 0 ? 0 : std::clamp(tu.s8(lw::kSecondBarValue) * 100 / full, 0, 100);
        if (same)
            ui.mem.write16(lw::kShownSecond, static_cast<std::uint16_t>(ld::toward(ld::read_s16(ui, lw::kShownSecond), value, 2 * w.r)));
        else
            ui.mem.write16(lw::kShownSecond, static_cast<std::uint16_t>(value));
        const std::int32_t b = ld::read_s16(ui, lw::kShownSecond);
        const std::int32_t e = xb + 144 * b / 100;
        hud_rect(ui, e, yb + 1, xb + 144, yb + 4, 48, 32, 0, 128);
        hud_rect(ui, xb, yb + 1, e, yb + 4, static_cast<std::uint8_t>(q), static_cast<std::uint8_t>(q * 60 / 100),
                 static_cast<std::uint8_t>(q / 10), 128);
    }

    // Distance, coloured by the focused unit's weapon range.
    const float d = tu.f32(unit_field::kLockDistance);
    if (w.mode != 2) ui.sim->count_hit("FUN_0017ce90 distance in camera modes 3..5");
    // The distance is cut, not rounded, to one decimal: 123.45 becomes 1234 tenths, printed from
    // the parts 123 and 4.
    const float tenths = eefp::mulss(d, 10.0f);
    const std::int32_t n = ld::truncate(tenths);
    const std::array<std::uint32_t, 2> args = {static_cast<std::uint32_t>(n / 10), static_cast<std::uint32_t>(n % 10)};
    ui.ee_sprintf(lw::kText, lw::kDistanceFormat, args);
    const std::uint32_t weapon_row = ui.sim->ee_table_address(1) +
                                     sim_ee::kUnitTypeSize * static_cast<std::uint32_t>(ui.unit_at(w.f)->s16(unit_field::kWeapon));
    const float range = ui.ram->read_float(ui.ram->read32(weapon_row + 4) + lw::kWeaponRange);
    // Blue means the target is beyond the range of the focused unit's weapon, orange that it is at
    // or within it.
    if (d > range)
        lock_text(ui, ui.mem.read_float(lw::kDistanceScale), lw::kText, xb + wn, yb + hn + 3, 0, 102, 182);
    else
        lock_text(ui, ui.mem.read_float(lw::kDistanceScale), lw::kText, xb + wn, yb + hn + 3, 190, 110, 10);
    lock_status_bars(ui, t, xb, yb + 2 * hn + 12, xb + wn, yb + 2 * hn + 8);
    // Stored last, since the bars above still needed the previous frame's target to choose between
    // gliding and jumping.
    ui.mem.write16(lw::kShownTarget, static_cast<std::uint16_t>(t));
}

void side_indicator_draw(UiSystems& ui, std::uint32_t counter, std::uint32_t sprite, std::int32_t x, std::uint32_t scale,
                         std::uint32_t rotation) {
    // The counter runs down by the frame step even when there is no sprite, and at 0 the indicator
    // stops being drawn.
    const std::int32_t k = ld::read_s16(ui, counter) - static_cast<std::int32_t>(ui.world->frame_delta);
    if (k <= 0) {
        ui.mem.write16(counter, 0);
        return;
    }
    ui.mem.write16(counter, static_cast<std::uint16_t>(k));
    if (sprite == 0) return;
    ui.sprite_pos(sprite, static_cast<std::int16_t>(x * 16), static_cast<std::int16_t>(ld::read_s32(ui, kScreenLines) / 2 * 16));
    const float s = ui.mem.read_float(scale);
    ui.sprite_scale(sprite, s, s);
    ui.mem.write_float(sprite + kSpriteAngle, ui.mem.read_float(rotation));
    // Bright for remainders 0 to 10 and dim for 11 to 15, so the sprite blinks about every 16
    // counts.
    const std::uint8_t v = k % 16 <= 10 ? 128 : 16;
    ui.sprite_rgba(sprite, v, v, v, v);
    ld::queue_sprite(ui, sprite);
}

}  // namespace

void lock_status_bars(UiSystems& ui, std::int32_t t, std::int32_t caption_x, std::int32_t caption_y, std::int32_t x0,
                      std::int32_t y0) {
    const std::int16_t mode = ld::read_s16(ui, draw_ee::kCameraMode);
    if (ui.sim->mission_mode != 5 || mode < 2 || mode > 5 || t < 0) return;
    std::int32_t pulse = ld::read_s16(ui, lw::kBarPulse);
    std::int32_t step = ld::read_s16(ui, lw::kBarPulseStep);
    // The pulse moves once per unit of the frame step and reflects at both ends, so a long frame
    // ends where several short ones would: 130 going up becomes 124, and -3 going down becomes 3.
    for (std::uint32_t i = 0; i < ui.world->frame_delta; ++i) {
        pulse += step;
        if (step > 0 && pulse >= 128) {
            pulse = 254 - pulse;
            step = -step;
        } else if (step < 0 && pulse < 0) {
            pulse = -pulse;
            step = -step;
        }
    }
    ui.mem.write16(lw::kBarPulse, static_cast<std::uint16_t>(pulse));
    ui.mem.write16(lw::kBarPulseStep, static_cast<std::uint16_t>(step));

    const std::int32_t g = t / 3;
    const SquadAiRecord& squad = ui.world->squad_ai.at(static_cast<std::size_t>(g)).record;
    // Only the member named in the squad's record shows bars. The pulse has already advanced by
    // here, so it keeps running when another member is the target.
    if (t % 3 != squad.u8(lw::kBarMember)) return;
    const std::uint8_t l = squad.u8(lw::kBarKind), m = squad.u8(lw::kBarLevel);
    const std::uint32_t row = lw::kBarValues + 12 * static_cast<std::uint32_t>(g);
    const std::int32_t u0 = ui.mem.read16(row), v0 = ui.mem.read16(row + 2), w0 = ui.mem.read16(row + 6);
    // Small readings count as nothing: u needs more than 5 and v more than 10, while w has no such
    // floor. All three are capped at 255.
    const std::int32_t u = u0 > 5 ? std::min(u0, 255) : 0, v = v0 > 10 ? std::min(v0, 255) : 0, w = std::min(w0, 255);
    // Each slot keeps its own colour and row. Levels 3 and 4 fill all three; levels 1 and 2 fill
    // only the one the kind picks, and any other pair leaves them all 0, so neither bar nor
    // caption is drawn.
    std::array<std::int32_t, 3> values{};
    if (m == 3 || m == 4) values = {w, u, v};
    else if ((m == 1 || m == 2) && l == 3) values = {0, 0, v};
    else if ((m == 1 || m == 2) && l == 2) values = {0, u, 0};
    else if ((m == 1 || m == 2) && l == 5) values = {w, 0, 0};
    bool drawn = false;
    for (std::uint32_t j = 0; j < 3; ++j) {
        const std::int32_t s = values[j];
        if (s == 0) continue;
        const std::uint32_t colour = ui.ram->read32(lw::kBarColours + 4 * j);
        const auto r = static_cast<std::uint8_t>(colour), gr = static_cast<std::uint8_t>(colour >> 8),
                   b = static_cast<std::uint8_t>(colour >> 16);
        // Full length is 72 pixels at 60 and above: s = 30 gives 36, s = 200 still 72.
        const std::int32_t n = (s >= 61 ? 60 : s) * 72 / 60;
        const std::int32_t y = y0 + 3 * static_cast<std::int32_t>(j);
        hud_line(ui, x0, y, x0 + n + 1, y, r, gr, b, static_cast<std::uint8_t>(pulse + 64));
        hud_line(ui, x0, y + 1, x0 + n + 2, y + 1, r >> 1, gr >> 1, b >> 1, static_cast<std::uint8_t>(pulse));
        drawn = true;
    }
    if (drawn) lock_text(ui, 0.25f, lw::kBarCaption, caption_x, caption_y, 0, 102, 182);
}

void lock_target_window(UiSystems& ui, std::int32_t target, bool with_countdown) {
    const WindowFrame w = window_frame(ui, target);
    if (with_countdown) countdown(ui, w);
    target_window(ui, w);
}

void side_indicators(UiSystems& ui) {
    const std::int16_t mode = ld::read_s16(ui, draw_ee::kCameraMode);
    // Returning here leaves the request byte and both counters as they are, so a hit reported
    // meanwhile waits until the display can run.
    if (ui.sim->mission_mode != 5 || mode < 2 || mode > 4 || ui.mem.read_float(msgee::kCameraBlend) != 1.0f) return;
    const std::uint8_t request = ui.mem.read8(damage_ee::kHitIndicator);
    // Read before the request is handled, because request 1 starts this same counter.
    const bool left_was_idle = ui.mem.read16(damage_ee::kWarningMute2) == 0;
    if (request == 1 || request == 2) {
        const std::uint32_t counter = request == 1 ? damage_ee::kWarningMute2 : damage_ee::kWarningMute;
        // A running counter is not restarted by another request; only the rotation below follows
        // the newest one.
        if (ui.mem.read16(counter) == 0) ui.mem.write16(counter, 120);
        ui.mem.write32(request == 1 ? lw::kLeftRotation : lw::kRightRotation, ui.mem.read32(damage_ee::kHitIndicatorWord));
    } else if (request == 3) {
        for (const std::uint32_t a : {damage_ee::kWarningMute, damage_ee::kWarningMute2}) ui.mem.write16(a, 0);
        for (const std::uint32_t a : {lw::kLeftRotation, lw::kRightRotation, damage_ee::kHitIndicatorWord}) ui.mem.write32(a, 0);
    }
    // Cleared once taken, so one request is handled in one frame only.
    ui.write8(damage_ee::kHitIndicator, 0);
    const bool idle = request != 1 && left_was_idle && ui.mem.read16(damage_ee::kWarningMute) == 0;
    // The two packets go into the queue ahead of the sprites, and only when an indicator is
    // running or was just started.
    if (request != 3 && !idle) {
        ui.draw_queue_add(ui.mem.read32(ui.mem.read32(kEeHudUploadTable) + lw::kSidePacket), kKindPacket, kHudLayer, kHudPriority);
        ui.draw_queue_add(ui.mem.read32(ui.mem.read32(kEeHudGsState)), kKindPacket, kHudLayer, kHudPriority);
    }
    const std::uint32_t table = ui.mem.read32(kEeHudSpriteTable);
    const std::uint32_t left = ui.mem.read32(table + lw::kLeftSide), right = ui.mem.read32(table + lw::kRightSide);
    const std::int32_t left_width = left != 0 ? ui.mem.read16(left + kSpriteWidth) : 0;
    const std::int32_t right_width = right != 0 ? ui.mem.read16(right + kSpriteWidth) : 0;
    // Both calls run every frame because they also count the timers down. Half a sprite's width
    // sets each one against its screen edge.
    side_indicator_draw(ui, damage_ee::kWarningMute2, left, left_width / 2, lw::kLeftScale, lw::kLeftRotation);
    side_indicator_draw(ui, damage_ee::kWarningMute, right, ld::read_s32(ui, kScreenWidth) - right_width / 2 - 1, lw::kRightScale,
                        lw::kRightRotation);
}

}  // namespace mr
