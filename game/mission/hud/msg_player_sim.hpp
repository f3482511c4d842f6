#pragma once
// The in-mission UI script player: the message-scene player (game/frontend/msg_player.hpp) over a
// running mission's memory. A mission has two script slots, each the EE address of a MsgWorkArea:
// slot 0 (the word at EE 0x3A8BA0) plays the radio and message window, entered by the window
// machine through `UiSystems::ui_script_window_entry`; slot 1 (0x3A8BA4) plays the HUD script,
// entered by the HUD frame through `UiSystems::ui_script_hud_entry`. When the window takes over
// from a running HUD script it ends the HUD entry and sets the interlock byte (0x3A8D2E); the next
// HUD call then returns 0 and clears it.
//
// The mission's side of the shared steps (`SimMsgHost`): the frame step is the World's frame
// delta; the skip action latches the game input and tests the message-skip binding; radio entries
// of skip class 1 or 2 pause the sound while they play; the focus, camera and event services are
// the Simulation's; the window box is `ui_object_tracks`; voices are the EE sound driver's streams;
// unported instructions are reported with unit -1.

#include "game/frontend/msg_player.hpp"
#include "game/machine/sim_memory.hpp"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace mr {

struct UiSystems;

namespace ui_script_ee {
inline constexpr std::uint32_t kHudScript = 0x3A8BA4;  // u32: slot 1's MsgWorkArea
inline constexpr std::uint32_t kInterlock = 0x3A8D2E;  // u8: 1 after the window took over slot 1
inline constexpr std::uint32_t kSkipBinding = msgee::kAdvanceMode;  // the message-skip action's binding
}  // namespace ui_script_ee

struct SimMsgHost {
    SimMsgHost(UiSystems& ui);  // NOLINT(google-explicit-constructor): MsgPlayerSim(ui, area)

    UiSystems* ui;
    SimMemory& ee;

    std::int32_t frame_step() const;
    bool skip_pressed() const;
    std::int32_t radio_message_kind(std::int32_t n) const;
    bool focus_restore(bool flag) const;
    void event_sequence_clear() const;
    std::int32_t group_current_member(std::int32_t group) const;
    void camera_shot(float value, std::int32_t group, std::int32_t member, const std::uint32_t (&shot)[4]) const;
    void window_box(std::uint32_t object) const;
    void not_ported(const std::string& text) const;
    void voice_stream_start(std::int32_t entry) const;
    std::int32_t voice_stream_status(std::int32_t entry) const;
    void voice_stream_stop(std::int32_t entry) const;
    void prompt_marker(std::int32_t x, std::int32_t y) const;
    void sound(std::int32_t id) const;

    // The 2D layer of the mission (UiSystems) under the names the steps use.
    void draw_queue_add(std::uint32_t address, std::uint8_t kind, std::uint8_t layer, std::uint16_t priority) const;
    void sprite_set_queue(std::uint32_t set, std::uint16_t priority, bool upload) const;
    void sprite_move(std::uint32_t set, std::int32_t n, std::int32_t x, std::int32_t y) const;
    void sprite_queue(std::uint32_t set, std::int32_t n, std::uint16_t priority) const;
    void text_field_draw_line(float x, float y, std::uint32_t field, std::int16_t line, std::uint16_t priority) const;
    void list_set_counts(std::uint32_t list, std::int32_t count, std::int32_t visible_rows) const;
    void list_set_items(std::uint32_t list, std::initializer_list<std::int32_t> items) const;
    void list_layout(std::uint32_t list, std::uint32_t set, std::int32_t x, std::int32_t y, std::int32_t step) const;
    void list_set_cursor_sprite(std::uint32_t list, std::uint32_t set, std::int32_t sprite, std::int32_t x,
                                std::int32_t y) const;
    std::int32_t list_input(std::uint32_t list, std::int32_t mode, bool decide_sound) const;
    std::int32_t list_draw(std::uint32_t list, std::uint32_t set, std::int32_t mode) const;
};

using MsgPlayerSim = MsgPlayerT<SimMsgHost>;

}  // namespace mr
