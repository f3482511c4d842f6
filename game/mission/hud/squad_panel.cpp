// The squad panel and the squad status column (see squad_panel.hpp).
#include "game/mission/hud/squad_panel.hpp"

#include "game/audio/ee_sound.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/item_tables.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/msg_work_area.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/frontend/ui_sprites.hpp"
#include "game/machine/frame_words.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "game/mission/boot/hud_build.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "game/mission/squads/squad_items.hpp"
#include "game/mission/units/unit_fields.hpp"

#include <algorithm>

namespace mr {

namespace {

namespace sp = squad_panel_ee;
constexpr std::uint16_t kPanelPriority = 0x8000;
constexpr std::size_t kMaxHitPoints = 135;       // s8 of a UnitRecord
constexpr std::size_t kGroupStance = 12;         // u16 of a GroupRecord
constexpr std::size_t kSquadStateA = 0xB4E, kSquadStateB = 0xB4F;  // SquadAiRecord bytes
// Units are stored three to a squad in a row, so member 2 of squad 1 is unit 5.
constexpr std::uint32_t kMemberRecordStride = 3;

// This and the next two helpers give the address of one member's entry in a table of three squads
// by three members. Displayed and trailing health are single bytes, the timer is a halfword: squad
// 2, member 1 is at offset 7 in the first two and 14 in the third.
std::uint32_t displayed(std::int32_t a, std::int32_t m) { return msgee::kSortiePresent + 3 * static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(m); }
std::uint32_t trailing(std::int32_t a, std::int32_t m) { return hud_build_ee::kGaugePercent + 3 * static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(m); }
std::uint32_t timer(std::int32_t a, std::int32_t m) { return hud_build_ee::kGaugeWords + 6 * static_cast<std::uint32_t>(a) + 2 * static_cast<std::uint32_t>(m); }

// Leaves the entry's fourth byte, its alpha, untouched, which matters for palettes copied from a
// bank and then recoloured in part.
void put_rgb(UiSystems& ui, std::uint32_t palette, std::uint32_t entry, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    ui.write8(palette + 4 * entry, r);
    ui.write8(palette + 4 * entry + 1, g);
    ui.write8(palette + 4 * entry + 2, b);
}
void put_rgba(UiSystems& ui, std::uint32_t palette, std::uint32_t entry, std::uint8_t r, std::uint8_t g, std::uint8_t b,
              std::uint8_t a) {
    put_rgb(ui, palette, entry, r, g, b);
    ui.write8(palette + 4 * entry + 3, a);
}
void zero_palette(UiSystems& ui, std::uint32_t palette) {
    for (std::uint32_t k = 0; k < 16; ++k) ui.mem.write32(palette + 4 * k, 0);
}
void queue(UiSystems& ui, std::int32_t n) { ui.sprite_queue(kHudSetA, n, kPanelPriority); }
// A palette put into bank n.
void into_bank(UiSystems& ui, std::uint32_t palette, std::uint32_t n) { ui.bank_clut_set(hud_bank(ui, n), palette); }

std::int32_t selected_squad(UiSystems& ui) { return static_cast<std::int16_t>(ui.mem.read16(ee_sound::kSelectedSquad)); }

std::int32_t truncate_layout(float v) { return static_cast<std::int32_t>(v); }

}  // namespace

void UiSystems::bank_clut_copy(std::uint32_t bank, std::uint32_t destination) { ui_sprites::bank_clut_copy(mem, bank, destination); }

// Banks have no index table. Each one holds at offset 12 the byte distance to the next, so bank n
// is reached by n steps from the first. n is not checked against the end of the set.
std::uint32_t hud_bank(UiSystems& ui, std::uint32_t n) {
    std::uint32_t bank = ui.mem.read32(kHudSetA + 24);
    for (std::uint32_t k = 0; k < n; ++k) bank += ui.mem.read32(bank + 12);
    return bank;
}

// Returns -1 when the squad or member does not exist, 0 when the maximum is below 1, and otherwise
// 0 to 100. Division rounds down: 45 of 60 gives 75, but 1 of 120 gives 0.
std::int32_t health_percent(UiSystems& ui, std::int32_t g, std::int32_t m) {
    // The unsigned cast rejects negative members as well as those above 2. Only squads with all
    // three unit records count as existing.
    if (static_cast<std::uint32_t>(m) > 2 || g < 0 || g >= ui.world->unit_count / 3) return -1;
    const UnitRecord& u = *ui.unit_at(static_cast<std::int16_t>(kMemberRecordStride * static_cast<std::uint32_t>(g) + static_cast<std::uint32_t>(m)));
    const std::int32_t max = u.s8(kMaxHitPoints);
    if (max < 1) return 0;
    const std::int32_t p = u.s8(unit_field::kHitPoints) * 100 / max;
    return p < 0 ? 0 : std::min(p, 100);
}

// True as soon as one member of the selected squad has a percentage other than zero; the -1 of a
// missing member passes this test too.
bool squad_alive(UiSystems& ui) {
    const std::int32_t sel = selected_squad(ui);
    for (std::int32_t m = 0; m < 3; ++m)
        if (health_percent(ui, sel, m) != 0) return true;
    return false;
}

// Draws the status column for all three squads: the squad marks with the selected one emphasised,
// the selection cursor, the member figures tinted by health, and one status icon per squad.
// Palettes are rebuilt on each call and put into their banks before the sprites are queued.
void squad_icons(UiSystems& ui) {
    const std::int32_t sel = selected_squad(ui);
    std::int32_t icons[3];
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint8_t v = ui.mem.read8(sp::kJobStates + 20 * i);
        std::int32_t o = 0;
        // Turns the job state into a byte offset in the squad's row of nine halfword sprite
        // numbers. State 5 of squad 1 reads at 18 + 8 = 26. State 13 has no icon, and unlisted
        // states use the first entry.
        switch (v) {
            case 0: o = 6; break;
            case 1: o = 2; break;
            case 4: o = 4; break;
            case 5: o = 8; break;
            case 7: o = 10; break;
            case 8: o = 12; break;
            case 9: o = 14; break;
            case 10: o = 16; break;
            case 13: o = -1; break;
            default: o = 0; break;
        }
        icons[i] = o < 0 ? -1 : ui.ram->read16(sp::kStatusIcons + 18 * i + static_cast<std::uint32_t>(o));
    }
    for (std::int32_t j = 0; j < 3; ++j) {
        const std::uint32_t palette = sp::kSquadPalettes + 64 * static_cast<std::uint32_t>(j);
        // Writes only the alpha of entries 1 to 3; the squads that are not selected get half the
        // selected one's values.
        ui.write8(palette + 4 + 3, j == sel ? 80 : 40);
        ui.write8(palette + 8 + 3, j == sel ? 128 : 64);
        ui.write8(palette + 12 + 3, j == sel ? 128 : 64);
    }
    const std::pair<std::uint32_t, std::int32_t> squad_banks[3] = {{0, 20}, {1, 71}, {2, 72}};
    for (const auto& [j, n] : squad_banks) {
        into_bank(ui, sp::kSquadPalettes + 64 * j, static_cast<std::uint32_t>(n));
        queue(ui, n);
    }
    const std::int32_t x = truncate_layout(ui_sprites::layout_x(ui.mem, 390.0f));
    // The unsigned comparison also excludes a negative selection, in which case no cursor is
    // drawn.
    if (static_cast<std::uint32_t>(sel) < 3) {
        // The cursor's palette is shifted on even frame counter values only, so it animates at
        // half the frame rate.
        if ((ui.mem.read32(kEeFrameCounter) & 1) == 0) ui.bank_clut_move(hud_bank(ui, 21), 1, 15);
        ui.sprite_move(kHudSetA, 21, x, truncate_layout(ui_sprites::layout_y(ui.mem, static_cast<float>(32 * sel + 318))));
        queue(ui, 21);
    }
    const std::int32_t tint_banks[3] = {22, 73, 74};
    for (std::int32_t j = 0; j < 3; ++j) {
        const std::int32_t p[3] = {health_percent(ui, j, 0), health_percent(ui, j, 1), health_percent(ui, j, 2)};
        const std::uint32_t palette = sp::kSquadTints + 64 * static_cast<std::uint32_t>(j);
        // Entries 1..3 by member 0, 4..5 by member 2, 6..7 by member 1.
        const std::pair<std::uint32_t, std::int32_t> rows[7] = {{1, p[0]}, {2, p[0]}, {3, p[0]}, {4, p[2]},
                                                                {5, p[2]}, {6, p[1]}, {7, p[1]}};
        // Each table row covers five percent, rows 0 to 20: 74 percent uses row 14. A missing
        // member's -1 divides to 0 and so takes the same row as zero health.
        for (const auto& [entry, percent] : rows)
            ui.mem.write32(palette + 4 * entry, ui.ram->read32(sp::kTintRows + 4 * static_cast<std::uint32_t>(percent / 5)));
        put_rgba(ui, palette, 14, 0, 148, 115, 128);
        put_rgba(ui, palette, 15, 11, 104, 81, 128);
        const std::int32_t k = tint_banks[j];
        into_bank(ui, palette, static_cast<std::uint32_t>(k));
        ui.sprite_move(kHudSetA, k, x, truncate_layout(ui_sprites::layout_y(ui.mem, static_cast<float>(32 * j + 330))));
        queue(ui, k);
    }
    const float icon_y[3] = {ui.mem.read_float(sp::kIconY[0]), ui.mem.read_float(sp::kIconY[1]), 379.0f};
    for (std::size_t i = 0; i < 3; ++i) {
        if (icons[i] < 0) continue;
        ui.sprite_move(kHudSetA, icons[i], x, truncate_layout(ui_sprites::layout_y(ui.mem, icon_y[i])));
        queue(ui, icons[i]);
    }
}

// Updates the health tracking and all panel palettes on each call, whatever the mask, then queues
// the parts the mask selects and finally handles item use. The selected squad indexes records and
// tables directly here, so it has to be 0 to 2.
void squad_panel(UiSystems& ui, std::uint32_t mask) {
    const std::int32_t sel = selected_squad(ui);
    const std::uint16_t stance = ui.group_record(sel)->u16(kGroupStance);
    // Picks one of four sprites, 3 to 6, queued further down as scheme + 3. Stance 5 gives sprite
    // 4, and any stance not listed gives sprite 3.
    const std::int32_t scheme = stance == 3 ? 3 : stance == 2 ? 2 : stance == 5 ? 1 : 0;

    // Starts from the bank's current palette, so entries and alphas not overwritten below keep
    // their values.
    ui.bank_clut_copy(hud_bank(ui, 11), sp::kPaletteA);
    for (std::uint32_t e = 0; e < 3; ++e) {
        const std::uint32_t colours = sp::kSquadColours + 9 * static_cast<std::uint32_t>(sel) + 3 * e;
        put_rgb(ui, sp::kPaletteA, 13 + e, ui.ram->read8(colours), ui.ram->read8(colours + 1), ui.ram->read8(colours + 2));
    }
    ui.bank_clut_copy(hud_bank(ui, 0), sp::kPaletteB);

    // Damage tracking: the displayed health snaps down on a hit, the trail follows a percent a frame
    // while the 300-frame timer runs.
    for (std::int32_t a = 0; a < 3; ++a)
        for (std::int32_t m = 0; m < 3; ++m) {
            // The clamp turns the -1 of a missing member into 0, which keeps the stored bytes in
            // range.
            const std::int32_t h = std::clamp(health_percent(ui, a, m), 0, 100);
            std::int32_t e = static_cast<std::int8_t>(ui.mem.read8(displayed(a, m)));
            std::int32_t f = static_cast<std::int8_t>(ui.mem.read8(trailing(a, m)));
            std::int32_t t = static_cast<std::int16_t>(ui.mem.read16(timer(a, m)));
            // A drop from 80 to 60 sets the displayed value to 60, the trail to 80 and the timer
            // to 300. A further hit moves the trail to the value displayed just before it and
            // restarts the timer.
            if (h < e) {
                f = e;
                t = 300;
                e = h;
                // Done for a hit on any member of any squad, not just the selected one.
                for (const std::uint32_t object : sp::kHitObjects) ui.write8(ui.mem.read32(object) + 1, 0);
            }
            // In the 80 to 60 example the trail reaches 60 after 20 calls, with the timer at 280.
            // The timer then runs out alone, and only after that is a raised health value taken
            // over, so healing shows late.
            if (h < f) {
                if (f > 0) --f;
                if (t > 0) --t;
            } else if (t < 1) {
                e = h;
                f = h;
                t = 0;
            } else {
                --t;
            }
            ui.write8(displayed(a, m), static_cast<std::uint32_t>(e));
            ui.write8(trailing(a, m), static_cast<std::uint32_t>(f));
            ui.write16(timer(a, m), static_cast<std::uint32_t>(t));
        }

    // Member bars: entries 1..10 lit from the top by the health, the lost share blinking.
    const std::uint8_t level = ui.mem.read8(sp::kPulseLevel);
    const bool stamp_odd = (ui.mem.read32(kEeFrameCounter) & 1) != 0;
    for (std::int32_t m = 0; m < 3; ++m) {
        const std::uint32_t palette = sp::kMemberBars + 64 * static_cast<std::uint32_t>(m);
        const std::int32_t k = health_percent(ui, sel, m);
        const std::int32_t t = static_cast<std::int16_t>(ui.mem.read16(timer(sel, m)));
        const std::int32_t f = static_cast<std::int8_t>(ui.mem.read8(trailing(sel, m)));
        zero_palette(ui, palette);
        if (k >= 1 || t > 0) {
            // The first lit entry: 100 percent gives 1 and lights all ten, 75 gives 3 and lights
            // eight, 5 gives 10 and lights one. At 0 the result is 11 and nothing is lit.
            const std::int32_t i = (100 - k) / 10 + 1;
            if (i < 11) {
                const std::uint32_t row = sp::kBarColours + 4 * static_cast<std::uint32_t>(k / 5);
                for (std::int32_t entry = std::max(i, 0); entry <= 10; ++entry)
                    put_rgba(ui, palette, static_cast<std::uint32_t>(entry), ui.ram->read8(row), ui.ram->read8(row + 1),
                             ui.ram->read8(row + 2), level);
            }
        }
        if (t > 0) {
            const std::uint8_t v = stamp_odd ? 255 : 0;
            // Covers the entries between the trail and the real health: with a trail of 80 and
            // health of 60 these are 3 and 4. They alternate between white and red with the frame
            // counter, and the range empties as the trail catches up.
            for (std::int32_t entry = (100 - f) / 10 + 1; entry < (100 - k) / 10 + 1; ++entry)
                put_rgba(ui, palette, static_cast<std::uint32_t>(std::clamp(entry, 0, 15)), 255, v, v, 128);
        }
    }

    // Panel flash for member 0's hit.
    const std::int32_t t0 = static_cast<std::int16_t>(ui.mem.read16(timer(sel, 0)));
    // The timer has already been lowered in the hit's own call, so the flash runs from 299 down to
    // 281, 19 calls, stepping through colour rows 4 to 0.
    if (t0 >= 281) {
        const std::uint32_t row = sp::kFlashColours + 3 * static_cast<std::uint32_t>((t0 - 280) >> 2);
        const std::uint8_t r = ui.ram->read8(row), g = ui.ram->read8(row + 1), b = ui.ram->read8(row + 2);
        put_rgb(ui, sp::kPaletteA, 10, r, g, b);
        // Only green and blue of entry 1 are set in either branch; its red is filled in after the
        // pulse.
        ui.write8(sp::kPaletteA + 4 + 1, g);
        ui.write8(sp::kPaletteA + 4 + 2, b);
        put_rgb(ui, sp::kPaletteB, 1, r, g, b);
        put_rgb(ui, sp::kPaletteB, 2, r, g, b);
    } else {
        put_rgb(ui, sp::kPaletteA, 10, 0, 0, 0);
        ui.write8(sp::kPaletteA + 4 + 1, 1);
        ui.write8(sp::kPaletteA + 4 + 2, 4);
        put_rgb(ui, sp::kPaletteB, 1, 3, 17, 7);
        put_rgb(ui, sp::kPaletteB, 2, 5, 36, 20);
    }

    // The pulse: up by 6 until bit 7, down by 6 below 48.
    if (ui.mem.read8(sp::kPulseDirection) == 0) {
        // Once it turns at 128, the level falls in 14 steps to 44, turns again and climbs back in
        // 14, a cycle of 28 calls.
        const auto next = static_cast<std::uint8_t>(level + 6);
        ui.write8(sp::kPulseLevel, next);
        if ((next & 0x80) != 0) ui.write8(sp::kPulseDirection, 1);
    } else if (ui.mem.read8(sp::kPulseDirection) == 1) {
        const auto next = static_cast<std::uint8_t>(level - 6);
        ui.write8(sp::kPulseLevel, next);
        if (next < 48) ui.write8(sp::kPulseDirection, 0);
    }
    // Byte 40 is the red of entry 10, copied to the red of entry 1. It has to follow the flash
    // code, which sets entry 10 in both branches.
    ui.write8(sp::kPaletteA + 4, ui.mem.read8(sp::kPaletteA + 40));

    // Zoom indicator.
    zero_palette(ui, sp::kZoomPalette);
    const bool automatic = ui.mem.read8(hud_build_ee::kMarkerBytes + static_cast<std::uint32_t>(sel)) == 0;
    // Swaps a bright and a dim pair of colours between entries 2 and 3 and entries 5 and 6. A
    // marker byte of zero makes 2 and 3 bright.
    const std::uint32_t first = automatic ? 2 : 5, second = automatic ? 5 : 2;
    put_rgba(ui, sp::kZoomPalette, first, 17, 74, 46, 128);
    put_rgba(ui, sp::kZoomPalette, first + 1, 21, 176, 111, 128);
    put_rgba(ui, sp::kZoomPalette, second, 5, 36, 20, 128);
    put_rgba(ui, sp::kZoomPalette, second + 1, 13, 69, 54, 128);

    if ((mask & 0x10) != 0) queue(ui, 10);
    if ((mask & 0x04) != 0) {
        // The edited copies take effect only when put back into their banks, and that happens only
        // for the parts the mask selects.
        into_bank(ui, sp::kPaletteB, 0);
        queue(ui, 0);
        queue(ui, scheme + 3);
        into_bank(ui, sp::kZoomPalette, 2);
        queue(ui, 2);
    }
    if ((mask & 0x08) != 0) {
        into_bank(ui, sp::kPaletteA, 11);
        queue(ui, 11);
        into_bank(ui, sp::kPaletteA, 12);
        queue(ui, 12);
        // The three member palettes lie 64 bytes apart, 16 entries of 4 bytes, and their banks are
        // not consecutive: 16, 17 and 68.
        into_bank(ui, sp::kMemberBars, 16);
        into_bank(ui, sp::kMemberBars + 64, 17);
        into_bank(ui, sp::kMemberBars + 128, 68);
        queue(ui, 16);
        ui.set_sprite_flags(kHudSetA, 17, 0x100);
        queue(ui, 17);
        queue(ui, 68);
        squad_icons(ui);
        if (squad_alive(ui)) {
            const SquadAiRecord& squad = ui.world->squad_ai.at(static_cast<std::size_t>(sel)).record;
            const std::uint8_t c = squad.u8(kSquadStateA), d = squad.u8(kSquadStateB);
            // Each state byte selects between two sprites, and a value other than 0 or 1 queues
            // sprite 0. Both are left out when the whole squad is down.
            queue(ui, d == 0 ? 32 : d == 1 ? 33 : 0);
            queue(ui, c == 0 ? 34 : c == 1 ? 35 : 0);
        }
        queue(ui, sel + 13);
        item_panel(ui);
    }
    weapon_panel(ui, mask);

    // Item use, unless a radio message of kind 1 or 2 with id 1 is running.
    const std::uint32_t radio = ui.mem.read32(msgee::kRadioScene);
    // One is added to the stored entry, so a stored -1 becomes 0 and means no message. The test
    // for a positive entry comes first and keeps the lookups from being made for it.
    const auto entry = static_cast<std::int16_t>(ui.mem.read16(radio + msgwa::kCurrent) + 1);
    const bool blocked = entry > 0 && (ui.sim->radio_message_kind(entry) == 1 || ui.sim->radio_message_kind(entry) == 2) &&
                         ui.sim->radio_message_id(entry, ui.mem.read8(kEeRoundNumber) != 0 ? 1 : 0) == 1;
    const std::uint32_t item = item_ee::kSquadCurrentItem + 4 * static_cast<std::uint32_t>(sel);
    // Needs the button press, a positive signed byte 2 and a byte 3 equal to 1 in the squad's
    // four-byte item record, and no blocking message.
    if (pad_action_test(ui.mem, msgee::kMsgPadPressed, sp::kUseBinding) && static_cast<std::int8_t>(ui.mem.read8(item + 2)) > 0 &&
        ui.mem.read8(item + 3) == 1 && !blocked) {
        const std::uint16_t id = ui.mem.read16(item);
        // Only item ids 65 to 73 play this sound; the command runs for every id.
        if (id >= 65 && id <= 73) ui.sim->sound_play(105, 0);
        use_squad_command(ui);
        const std::uint32_t switch_byte = ui.mem.read32(squad_ee::kPlayerProfileTable) + static_cast<std::uint32_t>(sel);
        // Flips the selected squad's byte between 0 and 1: an even value becomes 1 and an odd one
        // 0.
        ui.write8(switch_byte, (ui.mem.read8(switch_byte) - 1u) & 1u);
    }
}

}  // namespace mr
