// The HUD frame (see hud_frame.hpp).
#include "game/mission/hud/hud_frame.hpp"

#include "game/audio/ee_sound.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/item_tables.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/msg_work_area.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/frontend/ui_packets.hpp"
#include "game/frontend/ui_sprites.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/hud/command_menu.hpp"
#include "game/mission/hud/lock_display.hpp"
#include "game/mission/hud/map_window.hpp"
#include "game/mission/hud/overview_radar.hpp"
#include "game/mission/hud/squad_panel.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/input/input_systems.hpp"

#include <array>
#include <stdexcept>

namespace mr {

namespace hud_frame_detail {

namespace hf = hud_frame_ee;
constexpr std::uint16_t kPriority = 0x8000;
constexpr std::uint16_t kTextPriority = 0x801E;
constexpr std::size_t kGroupStance = 12;  // u16 of a GroupRecord
constexpr std::uint8_t kRunning = 5;
constexpr std::int32_t kSoundItem = 110, kSoundZoom = 105, kSoundAlert = 106;
// These four are bits of the option word, which hud_part_mask and command_panel read, while the
// kHideByte constants below are bits of the separate HUD hide byte. Neither set matches the part
// mask's layout: 0x04 hides the squads in the hide byte but stands for the map in the mask.
constexpr std::uint32_t kHideMap = 0x1000, kHideSquads = 0x2000, kHideOverview = 0x4000, kPanelOff = 0x100;
constexpr std::uint8_t kHideByteMap = 0x10, kHideByteSquads = 0x04, kHideByteOverview = 0x02;

bool epilogue_mode(std::uint8_t mode) { return mode >= 32 && mode <= 37; }
// Sign-extended from 16 bits so that a negative selection stays negative and fails the range
// checks in stance_loop_sound and sensor_alert_sound.
std::int32_t selected_squad(UiSystems& ui) {
    return static_cast<std::int16_t>(ui.mem.read16(ee_sound::kSelectedSquad));
}
// While this holds, hud_frame_body skips the squad menu, command_panel skips the help window and
// radar_switch does not draw the radar.
bool focus_saved(UiSystems& ui) { return static_cast<std::int16_t>(ui.mem.read16(world_ee::kFocusB)) != -1; }
std::uint32_t hud_state(UiSystems& ui) { return ui.mem.read32(msgee::kHudFlags); }
// The PrimPacket whose record address is held at `pointer_word`, queued (kind 2, layer 1).
void queue_packet(UiSystems& ui, std::uint32_t pointer_word) {
    // Two reads are needed: the pointer word gives the record, and the record's first word gives
    // the start of the packet that goes into the queue.
    ui.draw_queue_add(ui.mem.read32(ui.mem.read32(pointer_word)), 2, 1, kPriority);
}
// The map window's mask packet: SCISSOR_1 around the window, TEST_1 and FRAME_1 with FBMSK.
void map_mask_packet(UiSystems& ui, std::uint32_t pointer_word, std::uint64_t test, std::uint64_t fbmsk) {
    const std::int32_t width = static_cast<std::int32_t>(ui.mem.read32(kScreenWidth));
    // Both sizes lose their margin and one more pixel before scaling. With w = 608 and h = 416 the
    // factors below cancel out, and the window spans x 16..182 from y 260 down to kMapBottom.
    const auto w = static_cast<float>(width - static_cast<std::int32_t>(ui.mem.read32(kScreenMarginX)) - 1);
    const auto h = static_cast<float>(static_cast<std::int32_t>(ui.mem.read32(kScreenLines)) -
                                      static_cast<std::int32_t>(ui.mem.read32(kScreenMarginY)) - 1);
    const auto truncated = [](float v) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(f2i_sat(v))) & 0xFFFF;
    };
    // Multiplies first and divides second in the EE's own float arithmetic. Swapping the two could
    // change the rounding, and with it the pixel that truncation yields.
    const auto scaled = [](float v, float by, float of) { return ee_div(eefp::mulss(v, by), of); };
    const std::uint64_t scissor = truncated(scaled(w, 16.0f, 608.0f)) |
                                  truncated(scaled(w, 182.0f, 608.0f)) << 16 |
                                  truncated(scaled(h, 260.0f, 416.0f)) << 32 |
                                  truncated(scaled(h, ui.mem.read_float(hf::kMapBottom), 416.0f)) << 48;
    // The frame base follows the low bit of the frame counter: 0 on odd counts and 0x46 on even
    // ones, so the packet has to be rebuilt each time it is used.
    const std::uint64_t fbp = (ui.mem.read32(lock_display_ee::kFrameCounter) & 1) != 0 ? 0 : 0x46;
    // FRAME_1 fields from the low end: base, buffer width in units of 64 pixels (640 gives 10),
    // pixel format 2 (16-bit colour) and the write mask in the upper half. Bits set in fbmsk are
    // protected from writing.
    const std::uint64_t frame =
        fbp | (static_cast<std::uint64_t>(width / 64) & 0x3F) << 16 | std::uint64_t{2} << 24 | fbmsk << 32;
    const std::uint32_t record = ui.mem.read32(pointer_word);
    const std::uint32_t start = ui.mem.read32(record);
    // The first 32 bytes of the packet are left for its header. The three register writes take 16
    // bytes each, so the data ends at start + 80, which is the end handed to packet_seal.
    std::uint32_t at = start + 32;
    ui_packets::put_ad(ui.mem, at, gsreg::kScissor1, scissor);
    ui_packets::put_ad(ui.mem, at + 16, gsreg::kTest1, test);
    ui_packets::put_ad(ui.mem, at + 32, gsreg::kFrame1, frame);
    at += 48;
    // The packet is sealed and its record updated before it is queued, since the queue entry
    // refers to this same memory and not to the values built here.
    ui.mem.write32(record + 4, ui.packet_seal(start, at, 1));
    ui.draw_queue_add(start, 2, 1, kPriority);
}
// Texture bank n of a sprite set's chain.
std::uint32_t set_bank(UiSystems& ui, std::uint32_t set, std::uint32_t n) {
    std::uint32_t bank = ui.mem.read32(set + ui_sprites::kSetChain);
    // Each bank holds at +12 the distance to the next one, so bank 2 is reached by adding two such
    // distances in turn. The walk has no end test: n must be below the number of banks in the
    // chain.
    for (std::uint32_t k = 0; k < n; ++k) bank += ui.mem.read32(bank + 12);
    return bank;
}
void sprite_angle(UiSystems& ui, std::uint32_t set, std::int32_t n, float degrees) {
    // A sprite address of 0 means the set has no such sprite, and the angle is then not written.
    if (const std::uint32_t sprite = ui_sprites::sprite_at(ui.mem, set, n); sprite != 0)
        ui.mem.write_float(sprite + kSpriteAngle, degrees);
}
std::int32_t radio_entry(UiSystems& ui) {
    return static_cast<std::int16_t>(ui.mem.read16(ui.mem.read32(msgee::kRadioScene) + msgwa::kCurrent));
}

// Carries out the part of a menu code that concerns the HUD itself. Bits 14..15 are masked off and
// the squad is read from memory instead: 0x4602 gives command 0x600 with argument 2.
void command_result(UiSystems& ui, std::uint16_t c) {
    const std::uint32_t k = c & 0x3F00u, i = c & 0xFFu;
    const std::int32_t s = selected_squad(ui);
    const auto su = static_cast<std::uint32_t>(s);
    switch (k) {
        case 0x600:
            // Each squad owns 40 bytes of item words, so squad 1 with argument 2 copies the word
            // at +48 of the item table into its current item.
            ui.mem.write32(item_ee::kSquadCurrentItem + 4 * su,
                           ui.mem.read32(item_ee::kSquadItems + 40 * su + 4 * i));
            ui.write8(ui.mem.read32(squad_ee::kPlayerProfileTable) + su, 0);
            ui.sim->sound_play(kSoundItem, 0);
            break;
        case 0xF00: {
            ui.sim->sound_play(kSoundZoom, 0);
            const std::uint32_t zoom = hud_build_ee::kMarkerBytes + su;
            const std::uint8_t z = ui.mem.read8(zoom);
            // Flips between 0 and 1. A byte holding some other value is left as it is, although
            // the sound has already been played.
            if (z == 0)
                ui.write8(zoom, 1);
            else if (z == 1)
                ui.write8(zoom, 0);
            break;
        }
        case 0xB00:
        case 0xC00:
        case 0xD00:
            ui.sim->sound_play(kSoundZoom, 0);
            break;
        // Code 0 is no choice and 0x100 is an open menu without a choice. Both can come up frame
        // after frame, so they must stay silent.
        case 0:
        case 0x100:
            break;
        // The remaining commands get just their sound here. Their code was already stored in the
        // command word by hud_frame_body before drawing began.
        default:
            ui.sim->sound_play(kSoundItem, 0);
            break;
    }
}

// Keeps one sound going for the selected squad's stance and touches it only when the stance
// differs from the one stored in kLoopStance. A squad number out of range counts as stance 0.
void stance_loop_sound(UiSystems& ui) {
    const std::int32_t s = selected_squad(ui);
    std::uint32_t m = 0;
    if (s >= 0 && s < ui.world->group_count) m = ui.group_record(s)->u16(kGroupStance) & 0xFFu;
    const std::uint32_t handle = ui.mem.read32(hf::kLoopHandle);
    if (ui.sim->mission_mode != kRunning) {
        if (handle != 0) ui.sim->sound_stop(handle);
        ui.mem.write32(hf::kLoopHandle, 0);
        // 0xFF differs from the stances 0..7 that have a table entry, so the first running frame
        // after a pause in mission mode 5 starts the sound afresh.
        ui.write8(hf::kLoopStance, 0xFF);
        return;
    }
    if (m == ui.mem.read8(hf::kLoopStance)) return;
    if (handle != 0) ui.sim->sound_stop(handle);
    std::uint32_t next = 0;
    // The table has eight entries, so a higher stance gets no sound, the same as an entry of -1.
    // The stance is still stored below, with handle 0, so the lookup is not repeated on each
    // frame.
    if (m <= 7) {
        const std::int16_t n = static_cast<std::int16_t>(ui.mem.read16(hf::kStanceSounds + 2 * m));
        if (n != -1) next = ui.sim->sound_play(n, 0);
    }
    ui.mem.write32(hf::kLoopHandle, next);
    ui.write8(hf::kLoopStance, m);
}

// Moves the sprite's alpha up and down by 2 per frame. The direction turns only once a limit has
// been passed: rising from 128 writes 130, and the next frame turns and writes 128. At the low end
// 50 goes to 48 and then back to 50.
void view_indicator(UiSystems& ui) {
    std::uint8_t v = ui.mem.read8(hf::kViewLevel);
    if (v < 50)
        ui.write8(hf::kViewDirection, 1);
    else if (v > 128)
        ui.write8(hf::kViewDirection, 0);
    v = static_cast<std::uint8_t>(ui.mem.read8(hf::kViewDirection) == 1 ? v + 2 : v - 2);
    ui.write8(hf::kViewLevel, v);
    ui.set_sprite_rgba(kHudSetA, 9, 128, 128, 128, v);
    ui.sprite_queue(kHudSetA, 9, kPriority);
}

void squad_positions(UiSystems& ui) {
    for (std::int32_t g = 0; g < 3; ++g) {
        const std::int32_t m = ui.group_current_member(g);
        // A squad without a current member keeps the position last written for it; the entry is
        // not cleared.
        if (m == -1) continue;
        float x = 0, z = 0;
        ui.unit_icon(&x, &z, nullptr, g, m, 3);
        const std::uint32_t at = hf::kSquadPositions + 12 * static_cast<std::uint32_t>(g);
        ui.mem.write_float(at, x);
        ui.mem.write_float(at + 4, z);
    }
}

// The order of these calls matters. The first packet masks colour writes, so sprite 1 changes just
// the destination alpha. The second masks alpha instead, so the map cannot damage the shape it is
// being clipped to.
void map_window_part(UiSystems& ui) {
    map_mask_packet(ui, hf::kMapMaskPacket, 0x30003, 0x00FFFFFF);
    ui.sprite_queue(kHudSetA, 1, kPriority);
    // Test value 0x3C00D accepts source alpha above 0, lets a pixel through only where the
    // destination alpha bit is 1, and leaves the depth test passing everywhere. The earlier
    // 0x30003 passes everything.
    map_mask_packet(ui, hf::kMapDrawPacket, 0x3C00D, 0xFF000000);
    ui.sprite_set_queue(kHudSetB, kPriority, 1);
    ui.map_window();
}

void needle_and_sensor_light(UiSystems& ui, std::uint8_t mask) {
    const std::int32_t s = selected_squad(ui);
    const std::int32_t member = ui.group_current_member(s);
    float x = 0, z = 0, h = 0;
    ui.unit_icon(&x, &z, &h, s, member, 3);
    if ((mask & hf::kPartMap) == 0) return;
    ui.bank_clut_move(set_bank(ui, kHudSetB, 2), 1, 14);
    // The sensor output becomes the light's alpha. sensor_output throws for a squad outside its
    // region, so a valid squad must be selected whenever the map part is shown.
    std::int32_t a = ui.sensor_output(s);
    if (ui.sim->mission_phase() > 0) a = 128;
    // Units are numbered three to a squad. Without this check a member of -1 in squad 1 would read
    // unit 2, which belongs to squad 0. Either flag on the unit forces the light to 128, as a
    // mission phase above 0 does.
    if (member >= 0) {
        const UnitRecord& u = *ui.unit_at(3 * s + member);
        if ((u.u16(142) & 1) != 0 || (u.u8(150) & 2) != 0) a = 128;
    }
    ui.set_sprite_rgba(kHudSetB, 2, 128, 128, 128, static_cast<std::uint8_t>(a));
    ui.sprite_queue(kHudSetB, 2, kPriority);
    // The needle takes the negated heading, while focused_unit_marker turns its sprite by the
    // heading as it stands.
    sprite_angle(ui, kHudSetB, 1, -h);
    ui.sprite_queue(kHudSetB, 1, kPriority);
}

void focused_unit_marker(UiSystems& ui, std::uint8_t mask) {
    const float c = overview_tile_scale(ui);
    const std::uint32_t picture = hud_build_ee::kFrameSprites[0];
    const auto width = static_cast<float>(ui.mem.read16(picture + kSpriteWidth));
    const auto height = static_cast<float>(ui.mem.read16(picture + kSpriteHeight));
    // Sprite positions carry four fraction bits, so a stored 1600 is pixel 100. The shift is done
    // on the signed value to keep positions left of or above the origin negative.
    const std::int32_t mx = static_cast<std::int16_t>(ui.mem.read16(picture + kSpriteX)) >> 4;
    const float half = eefp::mulss(c, 0.5f);
    const float my =
        ee_sub(static_cast<float>(static_cast<std::int16_t>(ui.mem.read16(picture + kSpriteY)) >> 4),
               eefp::mulss(height, half));
    queue_packet(ui, hf::kOverviewPacket);
    float x = 0, z = 0, h = 0;
    ui.focused_unit_icon(&x, &z, &h, 3);
    // The overview packet has been queued by now even if the part is hidden. hud_draw queues
    // kAfterMapPacket after this method in both cases.
    if ((mask & hf::kPartOverview) == 0) return;
    const float yo = ui.overview_y_offset(c);
    sprite_angle(ui, kHudSetB, 3, h);
    const auto mx_ = static_cast<float>(static_cast<std::int32_t>(ui.mem.read32(kScreenMarginX)));
    const auto my_ = static_cast<float>(static_cast<std::int32_t>(ui.mem.read32(kScreenMarginY)));
    // Starts at the picture's left edge (its x less half its scaled width) and adds a tenth of the
    // world x times the scale. With c = 1, mx = 300, width 128, x = 200 and margin 10 the result
    // is 300 - 64 + 20 - 10 = 246.
    const float px = ee_sub(
        ee_add(ee_sub(static_cast<float>(mx), eefp::mulss(width, half)), eefp::mulss(ee_div(x, 10.0f), c)),
        mx_);
    // World z is subtracted because screen y grows downwards. The half height was already taken
    // off when my was computed.
    const float py = ee_sub(ee_sub(ee_add(yo, my), eefp::mulss(ee_div(z, 10.0f), c)), my_);
    ui.sprite_move(kHudSetB, 3, static_cast<std::int16_t>(f2i_sat(px)),
                   static_cast<std::int16_t>(f2i_sat(py)));
    if (ui.sim->radio_message_kind(radio_entry(ui) + 1) != 2) ui.sprite_queue(kHudSetB, 3, kPriority);
}

// Mission time counts hundredths of a second. 75432 splits into 12 minutes, 34 seconds (754 % 60)
// and 32 hundredths. Below 6000, the last full minute, the text turns red.
void clock(UiSystems& ui) {
    const std::int32_t t = ui.sim->mission_time();
    const std::int32_t minutes = t / 6000;
    if (t == 0 || minutes < 1)
        ui.text_colour(hud_build_ee::kTextObject, 180, 20, 20);
    else
        ui.text_colour(hud_build_ee::kTextObject, 200, 200, 0);
    if (((hud_state(ui) >> 22) & 3) != 1) return;
    const float small = ui.mem.read_float(hf::kClockScale);
    struct Field {
        std::uint32_t format;
        bool has_argument;
        std::int32_t argument;
        float x, y, scale;
    };
    // The separators take no argument, so their formats are passed an empty span. The minutes are
    // drawn at twice the separators' scale and a little higher than the smaller fields.
    const std::array<Field, 5> fields = {{
        {hf::kClockNumber, true, minutes, 500, 35, 0.5f},
        {hf::kClockAfterMinutes, false, 0, 540, 38, 0.25f},
        {hf::kClockNumber, true, t / 100 % 60, 552, 38, small},
        {hf::kClockAfterSeconds, false, 0, 572, 38, 0.25f},
        {hf::kClockNumber, true, t % 100, ui.mem.read_float(hf::kClockHundredthsX), 38, small},
    }};
    for (const Field& f : fields) {
        const std::uint32_t argument = static_cast<std::uint32_t>(f.argument);
        // All five fields share one text buffer, so each must be printed before the next is
        // formatted.
        ui.ee_sprintf(
            hf::kClockText, f.format,
            f.has_argument ? std::span<const std::uint32_t>(&argument, 1) : std::span<const std::uint32_t>());
        ui.text_print(f.x, f.y, f.scale, hud_build_ee::kTextObject, hf::kClockText, 0, 0);
    }
}

void command_panel(UiSystems& ui) {
    if ((ui.mem.read32(ee_sound::kOptionWord) & kPanelOff) != 0) {
        // 0xFF80 is -128 as a signed 16-bit value, the hidden position, so switching the option
        // off removes the panel at once instead of sliding it out.
        ui.write16(hud_build_ee::kNumberOffset, 0xFF80);
    } else {
        // The two-bit field equals 1 when the slide bit is set and the cleared bit is not.
        if (((hud_state(ui) >> 18) & 3) == 1) slide_command_panel(ui);
        if (!focus_saved(ui)) command_page_input(ui);
    }
    // Both panel bits are dropped after use, so a slide request lasts one frame and has to be set
    // again for the panel to move on.
    ui.mem.write32(msgee::kHudFlags, hud_state(ui) & ~(3u << 18));
}

void radar_switch(UiSystems& ui) {
    const bool running = ui.sim->mission_mode == kRunning;
    if (running && pad_action_test(ui.mem, msgee::kMsgPadPressed, hf::kRadarBinding)) {
        const std::uint32_t w = hud_state(ui);
        // Subtracting 1 and keeping the low bit toggles the two-bit field: 1 becomes 0, and 0
        // wraps round to 1. A field of 2 also gives 1, and 3 gives 0.
        const std::uint32_t bit = (((w >> 20) & 3) - 1) & 1;
        ui.mem.write32(msgee::kHudFlags, (w & ~(3u << 20)) | bit << 20);
        ui.sim->sound_play(kSoundItem, 0);
    }
    // The state is read again here, so a press handled above already shows or hides the radar in
    // this frame. The switch itself still works while a focus is saved; just the drawing waits.
    if (((hud_state(ui) >> 20) & 3) == 1 && !focus_saved(ui) && running) ui.radar();
}

}  // namespace hud_frame_detail

namespace hfd = hud_frame_detail;

std::uint8_t hud_part_mask(UiSystems& ui) {
    const std::uint32_t option = ui.mem.read32(ee_sound::kOptionWord);
    const std::uint8_t hide = ui.mem.read8(msgee::kHudHideByte);
    std::uint8_t mask = 0x1F;
    // 0x1B is the full mask without kPartMap. This is an assignment and not an AND, so it must
    // stay ahead of the two tests below. Map and squads hidden together give 0x1B & ~0x08 = 0x13.
    // The view and clock bits are not cleared here.
    if ((option & hfd::kHideMap) != 0 || (hide & hfd::kHideByteMap) != 0) mask = 0x1B;
    if ((option & hfd::kHideSquads) != 0 || (hide & hfd::kHideByteSquads) != 0)
        mask &= static_cast<std::uint8_t>(~hud_frame_ee::kPartSquads);
    if ((option & hfd::kHideOverview) != 0 || (hide & hfd::kHideByteOverview) != 0)
        mask &= static_cast<std::uint8_t>(~hud_frame_ee::kPartOverview);
    return mask;
}

// Returns the squad's output as a signed byte. The assertion pins the region to index 0, so
// reordering the region table stops the build instead of reading other data.
std::int32_t UiSystems::sensor_output(std::int32_t s) {
    static_assert(std::string_view(world_ee::kAiRegions[0].name) == "ai.sensor_out");
    const std::vector<std::uint8_t>& bytes = world->ai_regions[0].bytes;
    if (s < 0 || static_cast<std::size_t>(s) >= bytes.size())
        throw std::out_of_range("invalid vector subscript");
    return static_cast<std::int8_t>(bytes[static_cast<std::size_t>(s)]);
}

void hud_frame(Simulation& sim) {
    UiSystems ui(sim);
    ui.hud_frame_body();
}

void UiSystems::hud_frame_body() {
    const std::uint8_t mode = sim->mission_mode;
    if (hfd::epilogue_mode(mode)) return;
    std::uint16_t c = 0;
    if (mode == hfd::kRunning && !hfd::focus_saved(*this)) c = squad_command_menu(*this);
    // Written on each frame that gets this far, also with 0, so a choice from an earlier frame
    // cannot be taken for a new one.
    write16(squad_ee::kCommandWord, c);
    hud_draw(c, hud_part_mask(*this));
    if (mode != hfd::kRunning) return;
    if (mem.read8(flow_ee::kWindowState) == 0) {
        const std::uint32_t r = mem.read32(hud_frame_ee::kScriptRequest);
        // The request is read unsigned, so -1 becomes 0xFFFFFFFF and fails this test. Request 2
        // takes its entry from +8 of the table and its pause flag from +10.
        if (r < 5) {
            write16(hud_frame_ee::kPendingEntry, ram->read16(hud_frame_ee::kScriptTable + 4 * r));
            write16(hud_frame_ee::kPendingPause, ram->read16(hud_frame_ee::kScriptTable + 4 * r + 2));
        }
        // A non-zero result leaves the pending entry in place, and it is run again next frame.
        // Zero ends it and resets the entry, the flag and the request.
        if (ui_script_hud_entry(mem.read16(hud_frame_ee::kPendingEntry),
                                mem.read16(hud_frame_ee::kPendingPause)) == 0) {
            write16(hud_frame_ee::kPendingPause, 0);
            write16(hud_frame_ee::kPendingEntry, 0xFFFF);
            mem.write32(hud_frame_ee::kScriptRequest, 0xFFFFFFFFu);
        }
    }
    // Also reached while the window state is non-zero, so a request made during that time is
    // dropped and not kept for later.
    mem.write32(hud_frame_ee::kScriptRequest, 0xFFFFFFFFu);
}

void UiSystems::hud_draw(std::uint16_t command, std::uint8_t mask) {
    // Runs before anything is queued, so a changed current item or zoom byte is in memory by the
    // time the panels are built.
    hfd::command_result(*this, command);
    hfd::stance_loop_sound(*this);
    sensor_alert_sound();
    hfd::queue_packet(*this, hud_frame_ee::kBasePacket);
    sprite_set_queue(kHudSetA, hfd::kPriority, 1);
    const bool limited = static_cast<std::int32_t>(mem.read32(msgee::kClockLimit)) != -1;
    const bool clock_shown = (mask & hud_frame_ee::kPartClock) != 0 || limited;
    // Sprite 7 and the digits follow different rules. With the clock part on, both appear. With it
    // off, a time limit brings the digits alone, and no limit leaves the sprite alone. Both also
    // need state bits 22..23 to equal 1, which clock tests for itself.
    if (((mask & hud_frame_ee::kPartClock) != 0 || !limited) && ((hfd::hud_state(*this) >> 22) & 3) == 1)
        sprite_queue(kHudSetA, 7, hfd::kPriority);
    if ((mask & hud_frame_ee::kPartView) != 0) {
        const std::int16_t camera = static_cast<std::int16_t>(mem.read16(draw_ee::kCameraMode));
        if (camera == 4 || camera == 5 || camera == 10) hfd::view_indicator(*this);
    }
    squad_panel(*this, mask);
    hfd::squad_positions(*this);
    if ((mask & hud_frame_ee::kPartMap) != 0) hfd::map_window_part(*this);
    // Queued whatever the mask says, so the parts that follow start from the same packet whether
    // or not the map window was drawn.
    hfd::queue_packet(*this, hud_frame_ee::kAfterMapPacket);
    if ((mask & hud_frame_ee::kPartOverview) != 0) {
        sprite_set_queue(kHudSetB, hfd::kPriority, 1);
        hfd::queue_packet(*this, hud_frame_ee::kOverviewPacket);
        overview_range_rings(*this);
        unit_marks(*this, mem.read_float(hud_build_ee::kFrameScale), mem.read_float(hud_build_ee::kFrameLeft),
                   mem.read_float(hud_build_ee::kFrameTop), kHudSetB, 0);
        hfd::queue_packet(*this, hud_frame_ee::kAfterMapPacket);
    }
    hfd::needle_and_sensor_light(*this, mask);
    hfd::focused_unit_marker(*this, mask);
    hfd::queue_packet(*this, hud_frame_ee::kAfterMapPacket);
    if ((mask & hud_frame_ee::kPartOverview) != 0) sprite_queue(kHudSetB, 0, hfd::kPriority);
    text_object_queue(hud_build_ee::kTextObject, 1);
    if (clock_shown) hfd::clock(*this);
    const std::uint8_t mode = sim->mission_mode;
    if (mode == hfd::kRunning || (mode >= 15 && mode <= 17)) squad_loss_messages();
    write8(hud_frame_ee::kFrameByte, 0);
    mem.write32(hud_frame_ee::kFrameWordCopy, mem.read32(hud_frame_ee::kFrameWordSource));
    if ((mask & hud_frame_ee::kPartOverview) != 0)
        sim->count_hit("FUN_001da108 coordinate readout (rasterised glyph text)");
    if ((mask & hud_frame_ee::kPartMap) != 0)
        sim->count_hit("FUN_001da108 heading readout (rasterised glyph text)");
    hfd::command_panel(*this);
    hfd::radar_switch(*this);
    sim->count_hit("FUN_001f04c0 map window frame lines");
}

// Starts the alert at an output of 64 or more and stops it below 32, so values in between change
// nothing. Going 40, 70, 50, 20 starts it at 70, keeps it through 50 and stops it at 20.
void UiSystems::sensor_alert_sound() {
    const auto stop = [this] {
        sim->sound_stop(mem.read32(hud_frame_ee::kAlertHandle));
        write8(hud_frame_ee::kAlertOn, 0);
    };
    if (sim->mission_mode != hfd::kRunning) {
        stop();
        return;
    }
    const std::int32_t s = hfd::selected_squad(*this);
    if (s < 0 || s >= world->group_count) return;
    if (group_record(s)->u16(hfd::kGroupStance) == 0 && mem.read8(hud_frame_ee::kAlertOn) == 1) stop();
    const std::int32_t v = sensor_output(s);
    if (v < 32 && mem.read8(hud_frame_ee::kAlertOn) == 1) stop();
    const std::uint32_t last = hud_frame_ee::kLastSensor + 2 * static_cast<std::uint32_t>(s);
    // The last output is kept per squad, and an unchanged value ends the work here. An alert that
    // was stopped therefore starts again only after the selected squad's output has changed.
    if (v == static_cast<std::int16_t>(mem.read16(last))) return;
    write8(hud_frame_ee::kSensorSquad, static_cast<std::uint32_t>(s));
    write16(last, static_cast<std::uint32_t>(v));
    if (v >= 64 && mem.read8(hud_frame_ee::kAlertOn) == 0) {
        mem.write32(hud_frame_ee::kAlertHandle, sim->sound_play(hfd::kSoundAlert, 0));
        write8(hud_frame_ee::kAlertOn, 1);
    }
}

void UiSystems::squad_loss_messages() {
    std::uint32_t lost = 0;
    // A squad counts as lost when its presence byte is 0 while its gauge word is still above 0.
    // Bit k of the result stands for squad k.
    for (std::uint32_t k = 0; k < 3; ++k)
        if (mem.read8(msgee::kSortiePresent + 3 * k) == 0 &&
            static_cast<std::int16_t>(mem.read16(hud_build_ee::kGaugeWords + 6 * k)) > 0)
            lost |= 1u << k;
    if (lost == 0) return;
    hfd::queue_packet(*this, hud_frame_ee::kBasePacket);
    sprite_set_queue(hud_build_ee::kTextObject + 64, hfd::kTextPriority, 1);
    constexpr std::uint8_t kColours[3][3] = {{20, 20, 255}, {255, 20, 20}, {20, 255, 20}};
    // The line moves down just for squads that are printed, so the messages leave no gaps: with
    // squads 0 and 2 lost they stand at 240 and 260.
    float y = 240;
    for (std::uint32_t k = 0; k < 3; ++k) {
        if ((lost & (1u << k)) == 0) continue;
        text_colour(hud_build_ee::kTextObject, kColours[k][0], kColours[k][1], kColours[k][2]);
        text_print(160, y, 0.5f, hud_build_ee::kTextObject, mem.read32(hud_frame_ee::kLossTexts + 4 * k), 1,
                   8);
        y += 20;
    }
}

}  // namespace mr
