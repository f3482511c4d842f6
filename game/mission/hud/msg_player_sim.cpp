// The in-mission UI script player: the shared message-scene steps over the mission's services, and
// the two entries of the script slots.
#include "game/mission/hud/msg_player_sim.hpp"

#include "game/audio/ee_sound.hpp"
#include "game/frontend/msg_draw_steps.hpp"
#include "game/frontend/msg_frame_steps.hpp"
#include "game/frontend/msg_player_steps.hpp"
#include "game/frontend/msg_run_steps.hpp"
#include "game/frontend/msg_talk_steps.hpp"
#include "game/frontend/ui_lists.hpp"
#include "game/frontend/ui_text_field.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "game/mission/hud/ui_systems.hpp"
#include "game/mission/squads/input/input_systems.hpp"

#include <span>

namespace mr {

// Instantiates the shared player for this host. An explicit instantiation covers only the members
// whose definitions are visible at this point, so the step headers have to be included above it.
// The steps then reach the mission through the forwarding methods below, and the two script
// entries at the end build a short-lived player over one script object each and run it.
template class MsgPlayerT<SimMsgHost>;

// Keeps the address of `ui`, so the UiSystems object must outlive the host.
SimMsgHost::SimMsgHost(UiSystems& ui) : ui(&ui), ee(ui.mem) {}

std::int32_t SimMsgHost::frame_step() const { return static_cast<std::int32_t>(ui->world->frame_delta); }

bool SimMsgHost::skip_pressed() const {
    // The latch comes before the test, which reads the pressed word from memory. This query
    // therefore acts on the simulation despite being const.
    latch_game_input(*ui->sim);
    return pad_action_test(ee, msgee::kMsgPadPressed, ui_script_ee::kSkipBinding);
}

std::int32_t SimMsgHost::radio_message_kind(std::int32_t n) const { return ui->sim->radio_message_kind(n); }

bool SimMsgHost::focus_restore(bool flag) const { return ui->sim->focus_restore(flag); }

void SimMsgHost::event_sequence_clear() const { ui->sim->event_sequence_clear(); }

std::int32_t SimMsgHost::group_current_member(std::int32_t group) const { return ui->group_current_member(group); }

void SimMsgHost::camera_shot(float value, std::int32_t group, std::int32_t member,
                             const std::uint32_t (&shot)[4]) const {
    // The focus is saved before the shot is requested, which leaves `focus_restore` a state from
    // before the shot to go back to.
    ui->sim->focus_save();
    // The shot words: keep-HUD flag, shot type, pitch kind, height argument.
    ui->sim->script_camera_shot(value, group, member, static_cast<std::int32_t>(shot[0]), static_cast<std::int32_t>(shot[1]),
                                static_cast<std::int32_t>(shot[2]), static_cast<std::int32_t>(shot[3]));
}

void SimMsgHost::window_box(std::uint32_t object) const { ui_object_tracks(*ui, object); }

void SimMsgHost::not_ported(const std::string& text) const { ui->sim->report_not_ported(text, -1); }

void SimMsgHost::voice_stream_start(std::int32_t entry) const { sound_stream_start(*ui->sim, entry, 0); }

std::int32_t SimMsgHost::voice_stream_status(std::int32_t entry) const { return sound_stream_status(*ui->sim, entry); }

void SimMsgHost::voice_stream_stop(std::int32_t entry) const { sound_stream_stop(*ui->sim, entry, 0); }

void SimMsgHost::prompt_marker(std::int32_t x, std::int32_t y) const { ui->cursor_sprite(0, x, y); }

void SimMsgHost::sound(std::int32_t id) const { ui->sim->sound_play(id, 0); }

void SimMsgHost::draw_queue_add(std::uint32_t address, std::uint8_t kind, std::uint8_t layer,
                                std::uint16_t priority) const {
    ui->draw_queue_add(address, kind, layer, priority);
}

void SimMsgHost::sprite_set_queue(std::uint32_t set, std::uint16_t priority, bool upload) const {
    ui->sprite_set_queue(set, priority, upload ? 1 : 0);
}

void SimMsgHost::sprite_move(std::uint32_t set, std::int32_t n, std::int32_t x, std::int32_t y) const {
    ui->sprite_move(set, n, x, y);
}

void SimMsgHost::sprite_queue(std::uint32_t set, std::int32_t n, std::uint16_t priority) const {
    ui->sprite_queue(set, n, priority);
}

// The casts drop any fraction, so 12.75 would draw at 12. The last argument is ignored:
// `put_window_sprite` draws with the normal priority whatever the caller passes.
void SimMsgHost::text_field_draw_line(float x, float y, std::uint32_t field, std::int16_t line, std::uint16_t) const {
    // The steps pass whole pixels.
    ui->put_window_sprite(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), field, line);
}

void SimMsgHost::list_set_counts(std::uint32_t list, std::int32_t count, std::int32_t visible_rows) const {
    ui->list_set_counts(list, count, visible_rows);
}

void SimMsgHost::list_set_items(std::uint32_t list, std::initializer_list<std::int32_t> items) const {
    // The span only views the caller's temporary array, which is valid for the length of this
    // call.
    ui->list_set_items(list, std::span<const std::int32_t>(items.begin(), items.size()));
}

void SimMsgHost::list_layout(std::uint32_t list, std::uint32_t set, std::int32_t x, std::int32_t y,
                             std::int32_t step) const {
    ui->list_layout(list, set, x, y, step);
}

void SimMsgHost::list_set_cursor_sprite(std::uint32_t list, std::uint32_t set, std::int32_t sprite, std::int32_t x,
                                        std::int32_t y) const {
    ee.write16(list + ui_lists::kCursorSprite, static_cast<std::uint32_t>(sprite));
    // Only the low 16 bits are stored and tested, so -1 is kept as 0xFFFF and means that no sprite
    // is moved.
    if (static_cast<std::int16_t>(sprite) != -1) ui->sprite_move(set, sprite, x, y);
}

std::int32_t SimMsgHost::list_input(std::uint32_t list, std::int32_t mode, bool decide_sound) const {
    return ui->list_input(list, mode, decide_sound ? 1 : 0);
}

std::int32_t SimMsgHost::list_draw(std::uint32_t list, std::uint32_t set, std::int32_t mode) const {
    return ui->list_draw(list, set, mode);
}

void UiSystems::put_window_sprite(std::int32_t x, std::int32_t y, std::uint32_t field, std::int32_t line) {
    // Positions go down in sixteenths of a pixel: x = 10 becomes 160.
    ui_text_field::draw_line(*this, mem, x * 16, y * 16, field, line, kDrawPriorityNormal);
}

// `message` counts from 1, so message 1 plays entry 0 and message 0 reaches the player as -1. A
// set bit 15 drops the current entry instead.
std::int32_t UiSystems::ui_script_window_entry(std::uint16_t message, std::uint16_t pause_clock) {
    const std::uint32_t w0 = mem.read32(msgee::kRadioScene);
    const std::uint32_t w1 = mem.read32(ui_script_ee::kHudScript);
    if ((message & 0x8000) != 0) {
        // Only the current entry is reset here; the step and flags stay as they are and the player
        // does not run.
        mem.write16(w0 + msgwa::kCurrent, static_cast<std::uint16_t>(msgwa::kNoEntry));
        return 0;
    }
    // This looks at the window's entry as earlier calls left it. One that `player.entry` sets
    // below is not seen here until the next call.
    if (static_cast<std::int16_t>(mem.read16(w0 + msgwa::kCurrent)) != msgwa::kNoEntry &&
        static_cast<std::int16_t>(mem.read16(w1 + msgwa::kCurrent)) != msgwa::kNoEntry) {
        // The window takes over from the HUD script: its step ends and the HUD entry is dropped.
        mem.write8(ui_script_ee::kInterlock, 1);
        MsgPlayerSim hud(*this, w1);
        // Closing comes first, while the current entry and step still hold their values; the
        // resets after it would wipe them.
        hud.close_entry();
        hud.set16(msgwa::kCurrent, msgwa::kNoEntry);
        hud.set16(msgwa::kStep, 0);
        hud.clear_flag(msgflag::kOpened);
    }
    MsgPlayerSim player(*this, w0);
    return player.entry(static_cast<std::int16_t>(message - 1), pause_clock);
}

// Unlike the window's message, `entry` counts from 0 and is passed on unchanged.
std::int32_t UiSystems::ui_script_hud_entry(std::uint16_t entry, std::uint16_t pause_clock) {
    const std::uint32_t w1 = mem.read32(ui_script_ee::kHudScript);
    if ((entry & 0x8000) != 0 || mem.read8(ui_script_ee::kInterlock) == 1) {
        mem.write16(w1 + msgwa::kCurrent, static_cast<std::uint16_t>(msgwa::kNoEntry));
        // The interlock works once: with it at 1, a call with entry 5 is discarded and returns 0,
        // and the next call with 5 plays it unless the window has raised it again. A call with bit
        // 15 set clears it too.
        mem.write8(ui_script_ee::kInterlock, 0);
        return 0;
    }
    MsgPlayerSim player(*this, w1);
    return player.entry(static_cast<std::int16_t>(entry), pause_clock);
}

}  // namespace mr
