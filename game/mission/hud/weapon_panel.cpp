// The weapon gauges and the item panel of the squad panel (see squad_panel.hpp).
#include "game/audio/ee_sound.hpp"
#include "game/frontend/item_tables.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/frontend/ui_sprites.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "game/mission/hud/lock_display.hpp"
#include "game/mission/hud/squad_panel.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"

#include <array>

namespace mr {

namespace {

namespace wp = squad_panel_ee;
constexpr std::uint16_t kGaugePriority = 0x8000;
constexpr std::size_t kSecondaryIndex = 48;    // s16 of a UnitRecord, negative: none
constexpr std::size_t kSecondaryCount = 160;   // s8
constexpr std::size_t kSecondaryReload = 162;  // s16
constexpr std::size_t kAuxSecondaryA = 0, kAuxSecondaryB = 28;  // s16 and s8 of an AuxRecord
constexpr std::uint32_t kSecondaryLimit = 8;   // u32 of the weapon's data record; its s8 +0 is the capacity

void gauge_queue(UiSystems& ui, std::int32_t n) { ui.sprite_queue(kHudSetA, n, kGaugePriority); }

using lock_detail::Rgb;
// Gauge colour T[k], k from -2 to 6.
Rgb gauge_colour(UiSystems& ui, std::int32_t k) {
    // A negative k works because the unsigned product wraps and the addition wraps back: k = -2
    // reads the three bytes that start 6 below kGaugeColours.
    const std::uint32_t at = wp::kGaugeColours + static_cast<std::uint32_t>(3 * k);
    return {ui.ram->read8(at), ui.ram->read8(at + 1), ui.ram->read8(at + 2)};
}
// Writes bytes 0 to 2 of the 4-byte palette entry i and leaves byte 3 as the preceding palette
// copy set it, so the copy has to come first.
void segment(UiSystems& ui, std::uint32_t palette, std::uint32_t i, Rgb c) {
    ui.write8(palette + 4 * i, c.r);
    ui.write8(palette + 4 * i + 1, c.g);
    ui.write8(palette + 4 * i + 2, c.b);
}

}  // namespace

float scale_y416(UiSystems& ui, float v) { return ui_sprites::layout_y(ui.mem, v); }

// Returns -1 when the unit has no usable secondary, 1 while its reload counter is below the
// weapon's limit and 0 once the limit is reached. The percent is written on every path, so the
// caller may read it whatever the result.
std::int32_t secondary_status(UiSystems& ui, std::int32_t u, std::int16_t* percent) {
    const UnitRecord& unit = *ui.unit_at(u);
    const std::int16_t w = unit.s16(kSecondaryIndex);
    const AuxRecord& aux = ui.world->aux.at(static_cast<std::size_t>(u));
    if (w < 0 || aux.s16(kAuxSecondaryA) < 1 || aux.s8(kAuxSecondaryB) <= 0) {
        *percent = 0;
        return -1;
    }
    // The table holds 348-byte weapon records whose word at +4 is the address of the data record.
    // The index can't be negative here, since that case has returned above.
    const std::uint32_t data = ui.ram->read32(ui.ram->read32(wp::kWeaponTable) + 348 * static_cast<std::uint32_t>(w) + 4);
    const std::int32_t count = unit.s8(kSecondaryCount);
    const std::int32_t capacity = static_cast<std::int8_t>(ui.ram->read8(data));
    // A capacity of 0 (a shield whose maximum has 0 in its low byte) shows an empty gauge
    // rather than dividing by it.
    if (count < 1 || capacity == 0) {
        *percent = 0;
    } else if (count == capacity) {
        *percent = 100;
    } else {
        // 100 is kept for an exactly full magazine and 0 for an empty one, so a partial count is
        // held within 1 to 99: 1 of 127 divides to 0 and shows 1, while 5 of 4 gives 125 and shows
        // 99.
        const std::int32_t p = count * 100 / capacity;
        *percent = static_cast<std::int16_t>(p >= 100 ? 99 : p <= 0 ? 1 : p);
    }
    return unit.s16(kSecondaryReload) < static_cast<std::int32_t>(ui.ram->read32(data + kSecondaryLimit)) ? 1 : 0;
}

// Recolours the gauges of the selected squad's three units and of its first unit's secondary, then
// queues the sprites. The mask only decides the queueing: palettes, last shown values and the
// blink counter are brought up to date on each call.
void weapon_panel(UiSystems& ui, std::uint32_t mask) {
    // Entry 0 stays unused so that thresholds 1 to 10 share their index with palette entries 1 to
    // 10.
    std::array<std::uint8_t, 11> thr{};
    for (std::uint32_t i = 1; i <= 10; ++i) thr[i] = ui.mem.read8(wp::kThresholds + i);
    bool reload_mark = false, member_reload = false, partial = false;
    const std::int32_t s = static_cast<std::int16_t>(ui.mem.read16(ee_sound::kSelectedSquad));
    const std::uint32_t p = ui.mem.read32(lock_display_ee::kFrameCounter) & 1;
    // Has to be read before kLastSquad is overwritten further down, or a change of squad would go
    // unnoticed and the gauges would drain instead of jumping.
    const bool same_squad = static_cast<std::int16_t>(ui.mem.read16(wp::kLastSquad)) == s;
    for (std::int32_t c = 0; c < 3; ++c) {
        const std::int32_t u = 3 * s + c;
        std::int16_t fill = 0, progress = 0;
        const std::int32_t st = ui.sim->weapon_status(u, &fill, &progress, 1);
        ui.mem.write32(wp::kLastStatus, static_cast<std::uint32_t>(st));
        const std::int32_t g = st == 0 ? fill : progress;
        ui.write16(wp::kLastValue, static_cast<std::uint32_t>(g));
        // Only the squad's first unit raises the reload marks; the other two show their state
        // through their gauges alone.
        if (c == 0 && (st == 1 || st == 2 || (st == 3 && progress < 100))) reload_mark = member_reload = true;
        const std::uint32_t palette = wp::kGauges + 64 * static_cast<std::uint32_t>(c);
        ui.bank_clut_copy(hud_bank(ui, 18), palette);
        ui.bank_clut_copy(hud_bank(ui, 18), wp::kSecondaryGauge);
        const std::uint32_t last = wp::kLastShown + 2 * static_cast<std::uint32_t>(u);
        // The segments are coloured from the value stored by an earlier call; the stored value
        // moves on only after the colouring.
        const std::int32_t t = static_cast<std::int16_t>(ui.mem.read16(last));
        for (std::uint32_t i = 1; i <= 10; ++i) {
            if (st == 1 || st == 2) {
                segment(ui, palette, i, t >= thr[i] ? Rgb{255, 255, 0} : Rgb{64, 64, 64});
            } else if (st == 3) {
                // With p = 0 the colours are black and (64, 64, 64), with p = 1 they are (32, 32,
                // 32) and (192, 128, 128), so the whole gauge pulses from frame to frame.
                const auto dark = static_cast<std::uint8_t>(32 * p);
                segment(ui, palette, i,
                        t < thr[i] ? Rgb{dark, dark, dark}
                                   : Rgb{static_cast<std::uint8_t>(64 + 128 * p), static_cast<std::uint8_t>(64 + 64 * p),
                                         static_cast<std::uint8_t>(64 + 64 * p)});
            } else if (st == 0) {
                // The share just used blinks between T[2] and T[3].
                segment(ui, palette, i,
                        t < thr[i] ? Rgb{64, 64, 64} : g < thr[i] ? gauge_colour(ui, static_cast<std::int32_t>(p) + 2) : Rgb{192, 99, 2});
            }
        }
        // Status 3 leaves the stored value alone. Draining may pass the target by less than a
        // step: t = 51, g = 50 and a frame step of 2 store 49, and the next call, finding g above
        // t, puts it back to 50.
        if (st == 1 || st == 2) {
            ui.write16(last, static_cast<std::uint32_t>(g));
        } else if (st == 0) {
            // A gauge that empties drains by the frame step; one that fills, or a new squad, jumps.
            if (same_squad && g < t)
                ui.write16(last, static_cast<std::uint32_t>(t - static_cast<std::int32_t>(ui.world->frame_delta)));
            else if (!same_squad || g > t)
                ui.write16(last, static_cast<std::uint32_t>(g));
        }
    }

    std::int16_t e = 0;
    const std::int32_t d = secondary_status(ui, 3 * s, &e);
    ui.mem.write32(wp::kSecondaryStatus, static_cast<std::uint32_t>(d));
    ui.write16(wp::kSecondaryPercent, static_cast<std::uint16_t>(e));
    // A partly filled secondary raises reload_mark but not member_reload, so sprite 36 can be
    // queued without sprite 37.
    if (d >= 0 && e >= 1 && e <= 99) reload_mark = partial = true;
    // Ready: a full gauge is T[1] throughout, otherwise filled segments are T[3] and the rest
    // T[0]. Clearing the counter lets the blink start over the next time the status leaves 0.
    if (d == 0) {
        ui.write16(wp::kSecondaryBlink, 0);
        for (std::uint32_t i = 1; i <= 10; ++i)
            segment(ui, wp::kSecondaryGauge, i, gauge_colour(ui, e == 100 ? 1 : thr[i] <= e ? 3 : 0));
    } else {
        const std::int32_t n = static_cast<std::int16_t>(ui.mem.read16(wp::kSecondaryBlink));
        if (n >= 100) {
            // The settled colours: filled and empty segments are T[3] and T[2] for d = 1, T[-1]
            // and T[-2] for d = -1.
            for (std::uint32_t i = 1; i <= 10; ++i)
                segment(ui, wp::kSecondaryGauge, i, gauge_colour(ui, e >= thr[i] ? 2 * d + 1 : 2 * d));
        } else {
            // Alternating every frame for the first 100 frames after it became non-ready.
            ui.write16(wp::kSecondaryBlink, static_cast<std::uint32_t>(n + 1));
            // For d = 1 filled segments alternate between T[3] and T[4] and empty ones between
            // T[5] and T[6]; for d = -1 the pairs are T[-1], T[0] and T[1], T[2].
            const std::int32_t q = (n + 1) % 2;
            for (std::uint32_t i = 1; i <= 10; ++i)
                segment(ui, wp::kSecondaryGauge, i, gauge_colour(ui, e >= thr[i] ? 2 * d + q + 1 : 2 * d + q + 3));
        }
    }
    ui.write16(wp::kLastSquad, static_cast<std::uint32_t>(s));

    // Leaves only after the state above is stored, so gauges go on draining and blinking out while
    // the panel isn't queued.
    if ((mask & 0x08) == 0) return;
    const auto shown = [&](std::int32_t m) { return ui.mem.read8(msgee::kSortiePresent + 3 * static_cast<std::uint32_t>(s) + static_cast<std::uint32_t>(m)) != 0; };
    const auto put = [&](std::uint32_t palette, std::uint32_t bank) { ui.bank_clut_set(hud_bank(ui, bank), palette); };
    if (shown(0)) {
        if (d >= 0) {
            put(wp::kSecondaryGauge, 18);
            gauge_queue(ui, 18);
        }
        put(wp::kGauges, 69);
        ui.set_sprite_flags(kHudSetA, 69, 0x100);
        gauge_queue(ui, 69);
    }
    if (shown(1)) {
        put(wp::kGauges + 64, 19);
        ui.set_sprite_flags(kHudSetA, 19, 0x100);
        gauge_queue(ui, 19);
    }
    if (shown(2)) {
        put(wp::kGauges + 128, 70);
        gauge_queue(ui, 70);
    }
    if (reload_mark) {
        ui.bank_clut_move(hud_bank(ui, 36), 1, 14);
        gauge_queue(ui, 36);
    }
    if (partial) {
        ui.set_sprite_flags(kHudSetA, 93, 0x100);
        gauge_queue(ui, 93);
    }
    if (member_reload) gauge_queue(ui, 37);
}

// Queues the current item's icon, then either an on/off display or a two-digit count, as
// order_item_value answers 1 or 2. Another value leaves the icon alone. Nothing is drawn for a
// dead squad or for id 0xFFFF.
void item_panel(UiSystems& ui) {
    const std::int32_t s = static_cast<std::int16_t>(ui.mem.read16(ee_sound::kSelectedSquad));
    // Each squad has a 4-byte entry: the item id in the first two bytes, a signed count at +2 and
    // a flag at +3.
    const std::uint32_t item = item_ee::kSquadCurrentItem + 4 * static_cast<std::uint32_t>(s);
    const std::uint16_t id = ui.mem.read16(item);
    if (!squad_alive(ui) || id == 0xFFFF) return;
    const std::int32_t v = ui.order_item_value(id);
    std::int32_t e = 53;
    // In the divided ranges three consecutive ids share an icon: 65 to 67 give 53 and 80 to 82
    // give 58. An id outside the listed ranges keeps 53.
    if (id >= 65 && id <= 82) e = 53 + (id - 65) / 3;
    else if (id >= 83 && id <= 88) e = 52;
    else if (id >= 129 && id <= 143) e = 59 + (id - 129) / 3;
    else if (id >= 144 && id <= 146) e = 65;
    else if (id >= 147 && id <= 149) e = 66;
    else if (id >= 150 && id <= 152) e = 64;
    else if (id >= 153 && id <= 158) e = 67;
    ui.sprite_move(kHudSetA, e, static_cast<std::int32_t>(ui_sprites::layout_x(ui.mem, 191.0f)),
                   static_cast<std::int32_t>(scale_y416(ui, ui.mem.read_float(wp::kItemIconY))));
    const auto count = static_cast<std::int8_t>(ui.mem.read8(item + 2));
    // Full brightness needs both the flag and a count of at least 1; otherwise the icon is drawn
    // at half colour with the same alpha.
    if (ui.mem.read8(item + 3) != 0 && count >= 1)
        ui.set_sprite_rgba(kHudSetA, e, 128, 128, 128, 128);
    else
        ui.set_sprite_rgba(kHudSetA, e, 64, 64, 64, 128);
    gauge_queue(ui, e);
    if (v == 1) {
        const bool on = ui.mem.read8(ui.mem.read32(squad_ee::kPlayerProfileTable) + static_cast<std::uint32_t>(s)) == 1;
        if (on) {
            // Entries 1..10 of bank 38 turn by one place.
            const std::uint32_t clut = ui_sprites::bank_clut(ui.mem, hud_bank(ui, 38));
            // Entry 1 is saved first because the loop overwrites it; it ends up in entry 10, at
            // byte 40. Entry 0 takes no part.
            const std::uint32_t first = ui.mem.read32(clut + 4);
            for (std::uint32_t k = 1; k < 10; ++k) ui.mem.write32(clut + 4 * k, ui.mem.read32(clut + 4 * (k + 1)));
            ui.mem.write32(clut + 40, first);
        }
        gauge_queue(ui, 38);
        gauge_queue(ui, on ? 39 : 40);
    } else if (v == 2) {
        gauge_queue(ui, 41);
        // Sprite 94 stands in the tens place below 10: a count of 7 queues 94 and 49, a count of
        // 23 queues 96 and 45.
        gauge_queue(ui, count > 9 ? 94 + count / 10 : 94);
        gauge_queue(ui, 42 + count % 10);
    }
}

}  // namespace mr
