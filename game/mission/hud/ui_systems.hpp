#pragma once
// The mission's HUD and in-mission 2D code: the per-call view `UiSystems` and the HUD stages of
// the tick.
//
// The 2D primitives here write the game's own packets into EE memory: a PrimPacket's first word is
// the EE address of its packet buffer, its second the write position. The screen fades,
// transitions, banners, backdrop and window operations of the mission flow (mission/flow) are
// members of the same view.

#include "game/machine/sim_memory.hpp"

#include <cstdint>

namespace mr {

class Simulation;
struct World;
class EeRam;

// The per-call view of the in-mission 2D code, built on the stack from a Simulation.
struct UiSystems {
    explicit UiSystems(Simulation& sim);

    Simulation* sim;
    World* world;
    const EeRam* ram;
    SimMemory mem;

    // Checked reads and writes through the view (write8 and write16 store the low bits).
    std::uint8_t read8(std::uint32_t address);
    std::uint64_t read64(std::uint32_t address);
    void write8(std::uint32_t address, std::uint32_t value);
    void write16(std::uint32_t address, std::uint32_t value);

    // Empties the three draw-queue layers.
    void draw_queue_clear();
    // Appends {packet, priority, kind, 0} to draw-queue layer q unless it is full.
    void draw_queue_add(std::uint32_t packet, std::uint8_t kind, std::uint8_t layer, std::uint16_t priority);
    // Opens a packet of one primitive kind at buffer + 16: a one-register A+D GIF tag with the PRIM
    // write (context in bit 9); the open tag's address goes to the word at `open_tag`. Returns the
    // write position after it.
    std::uint32_t prim_packet_begin(std::uint32_t open_tag, std::uint32_t buffer, std::uint8_t context,
                                    std::uint32_t prim);
    // Closes it: the open tag as a REGLIST tag with EOP over the register list, the leading DMA cnt
    // tag and a trailing ret tag. Returns the address after the ret tag.
    std::uint32_t prim_packet_end(std::uint32_t buffer, std::uint32_t write, std::uint32_t open_tag,
                                  std::uint16_t register_list);
    // Appends one rectangle (corners in 1/16 pixel before the screen offsets) at the PrimPacket's
    // write position.
    void prim_packet_rect(std::uint32_t packet, std::int16_t x0, std::int16_t y0, std::int16_t x1,
                          std::int16_t y1, std::uint32_t depth, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                          std::uint8_t a);
    // Closes the line list's PrimPacket (register list 0x4141).
    void line_packet_close(std::uint32_t packet);
    // Sprite record fields: origin at the centre, position (1/16 pixel), colour.
    void sprite_origin_center(std::uint32_t sprite);
    void sprite_pos(std::uint32_t sprite, std::int16_t x, std::int16_t y);
    void sprite_rgba(std::uint32_t sprite, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
    // The depth of 2D rectangles, truncated.
    std::int32_t ui_depth();
    // Clears the result window's words.
    void result_message_clear();

    // The in-mission menus, results and scripts (stand-ins until the HUD and menu layer lands): the
    // pause menu resumes (the retry confirmation answers 2), the results screen and the UI script
    // report finished, the result text is not laid out.
    std::uint8_t pause_menu(std::uint8_t form);
    std::uint8_t results_screen();
    std::uint8_t result_message_text();
    std::int32_t ui_script_window_entry(std::uint16_t message, std::uint16_t argument);
    void pulse_center_sprite(std::uint8_t flag);

    // Fades and screen transitions (mission/flow/mission_fades.cpp).
    void fade_in(std::int32_t frames, std::int32_t channel);
    void fade_out(std::int32_t frames, std::int32_t channel);
    void fade_step(std::int32_t channel);
    std::int32_t fade_level_state(std::int32_t channel);
    void screen_fade(std::int32_t direction, std::int32_t style);
    bool fade_done(std::int32_t direction);
    void screen_transition(std::int32_t frames, std::int32_t kind, std::int32_t slot);
    std::int32_t transition_state(std::int32_t slot);
    void transition_setup(std::int32_t frames, std::int32_t kind);
    void transition_lines_step(std::int32_t kind);
    void transition_step(std::int32_t slot);

    // The window machine's helpers (mission/flow/window_machine.cpp).
    void set_window_state(std::uint8_t state);
    void set_exit_request(std::uint8_t code);
    void pause_sound(std::uint8_t flag);
    void window_close();

    // Banners and the backdrop (mission/flow/banners.cpp).
    std::uint16_t banner();
    void backdrop_queue();
    void backdrop_draw(std::int16_t a, std::int16_t b, std::int16_t c);

    // Whether member m of group g is shown on the maps, where and facing where (heading source 0..3;
    // degrees); the icon kind, 0 when hidden (then nothing is written).
    std::int32_t unit_icon(float* x, float* z, float* heading, std::int32_t g, std::int32_t m,
                           std::int32_t source);
};

// The in-mission menu of a form for one frame (the stand-in behind UiSystems::pause_menu, reached
// through the Simulation's routines).
std::uint8_t pause_menu(Simulation& sim, std::uint8_t form);

// One step each of opening the three HUD draw lists, the unit markers and the lock candidate list,
// the lock-on display, closing and queuing the HUD lists, and the HUD frame.
void hud_packets_begin(Simulation& sim);
void hud_markers(Simulation& sim);
void lock_stage(Simulation& sim);
void hud_packets_end(Simulation& sim);
void hud_frame(Simulation& sim);
// The result message window, when a message index below 14 is shown (run last by the squad AI).
void result_message_window_draw(UiSystems& ui);

}  // namespace mr
