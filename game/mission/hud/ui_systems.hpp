#pragma once
// The mission's HUD and in-mission 2D code: the per-call view `UiSystems` and the HUD stages of
// the tick.
//
// The 2D primitives here write the game's own packets into EE memory: a PrimPacket's first word is
// the EE address of its packet buffer, its second the write position. The screen fades,
// transitions, banners, backdrop and window operations of the mission flow (mission/flow) are
// members of the same view.

#include "game/frontend/ui_text.hpp"
#include "game/machine/sim_memory.hpp"

#include <cstdint>
#include <span>

namespace mr {

// The in-mission screens' text buffer: the results screen's intro labels, the OPTIONS screen's
// copied texts (up to 256 bytes) and the records pages' row labels (their number text 64 bytes on).
inline constexpr std::uint32_t kUiTextBuffer = ui_text::kStringScratch;

class Simulation;
struct World;
struct UnitRecord;
struct GroupRecord;
class EeRam;

// The category of a squad command item id (taken as s16): 0 for 1..33, 1 for 65..88, 2 for
// 129..158, -1 for any other (255, no item, among them).
std::int32_t order_item_category(std::int32_t id);

// The per-call view of the in-mission 2D code, built on the stack from a Simulation.
struct UiSystems {
    explicit UiSystems(Simulation& sim);

    Simulation* sim;
    World* world;
    const EeRam* ram;
    SimMemory mem;

    // Checked reads and writes through the view (write8 and write16 store the low bits). A value
    // that crosses a 4 KiB page end is read from, or written to, each page for its own bytes.
    std::uint8_t read8(std::uint32_t address);
    std::uint64_t read64(std::uint32_t address);
    void write8(std::uint32_t address, std::uint32_t value);
    void write16(std::uint32_t address, std::uint32_t value);
    void write64(std::uint32_t address, std::uint64_t value);

    // The World's typed records: unit n, group n (std::out_of_range "invalid vector subscript"
    // outside the vector).
    UnitRecord* unit_at(std::int32_t n);
    GroupRecord* group_record(std::int32_t n);
    // The member (0..2) that the HUD addresses in group g, or -1 for no such group or one without
    // active members.
    std::int32_t group_current_member(std::int32_t g);
    // How well unit `viewer` knows unit `target`: an enemy (24 or above) by its detection byte for
    // the viewer's squad (0 for a viewer above 8); a player unit 2 when the viewer's flag bit 8 is
    // set, else 0.
    std::int32_t detection_level(std::int32_t viewer, std::int32_t target);
    // The depth of UI primitives: the float at EE 0x3A8000 truncated (0x80000000 when out of range
    // or not a number).
    std::int32_t ui_depth();
    // The u16 value of a squad command item from the game's item tables as they stood at mission
    // start: -1 for id -1, 0 for 255 and ids outside the three classes.
    std::int32_t order_item_value(std::int32_t id);

    // GS packets in the game's DMA/GIF format (ui_packets.hpp), coordinates in 1/16 pixel before
    // the screen offsets.
    std::uint32_t packet_seal(std::uint32_t start, std::uint32_t end, std::uint8_t eop);
    std::uint32_t draw_env_packet(std::uint32_t start, std::uint8_t context);
    // Opens a packet of one primitive kind at `position` (with the drawing environment ahead when
    // with_env is not 0); the REGLIST tag's address goes to the word at `tag_slot`. Returns the
    // write position of the first primitive.
    std::uint32_t prim_packet_begin(std::uint32_t tag_slot, std::uint32_t position, std::uint8_t context,
                                    std::uint32_t prim, std::uint8_t with_env = 0);
    // Closes it (REGLIST tag with EOP over the register list, cnt tag, ret tag). Returns the
    // address after the ret tag.
    std::uint32_t prim_packet_end(std::uint32_t start, std::uint32_t end, std::uint32_t tag,
                                  std::uint64_t register_list);
    // One rectangle at a PrimPacket's write position, which moves on by 32.
    void prim_packet_rect(std::uint32_t packet, std::int16_t x0, std::int16_t y0, std::int16_t x1,
                          std::int16_t y1, std::uint32_t depth, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                          std::uint8_t a);
    // One line, both ends in one colour, at an address; returns address + 32.
    std::uint32_t put_line(std::uint32_t address, std::int16_t x0, std::int16_t y0, std::int16_t x1,
                           std::int16_t y1, std::uint32_t depth, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                           std::uint8_t a);
    // One line at a PrimPacket's write position at the UI depth.
    void prim_packet_line(std::uint32_t packet, std::int16_t x0, std::int16_t y0, std::int16_t x1,
                          std::int16_t y1, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
    // Opens (from its buffer start, no environment) and closes a PrimPacket of lines.
    void line_packet_open(std::uint32_t packet);
    void line_packet_close(std::uint32_t packet);
    std::uint32_t texflush_packet(std::uint32_t start);
    std::uint32_t gs_transfer_packet(std::uint32_t start, std::uint32_t source, std::uint32_t dbp, std::uint32_t dbw,
                                     std::uint32_t dpsm, std::uint32_t dsax, std::uint32_t dsay, std::uint32_t rrw,
                                     std::uint32_t rrh);
    // Empties the three draw-queue layers and selects context 1.
    void draw_queue_clear();
    // Appends {address, priority, kind, 0} to draw-queue layer q unless it is full.
    void draw_queue_add(std::uint32_t address, std::uint8_t kind, std::uint8_t layer, std::uint16_t priority);
    // Sprite record fields: alpha, colour, origin at the centre, position (1/16 pixel), scales.
    void sprite_alpha(std::uint32_t sprite, std::uint8_t a);
    void sprite_rgba(std::uint32_t sprite, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
    void sprite_origin_center(std::uint32_t sprite);
    void sprite_pos(std::uint32_t sprite, std::int16_t x, std::int16_t y);
    void sprite_scale(std::uint32_t sprite, float x_scale, float y_scale);
    // Sprite n of a set (ui_sprites.hpp); each does nothing when the sprite's address is 0.
    void set_sprite_rgba(std::uint32_t set, std::int32_t n, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                         std::uint8_t a);
    void set_sprite_flags(std::uint32_t set, std::int32_t n, std::uint16_t bits);
    void set_sprite_scale(std::uint32_t set, std::int32_t n, float x_scale, float y_scale);
    // Queues the set's upload chain (when asked) and restarts a per-frame buffer once per frame.
    void sprite_set_queue(std::uint32_t set, std::uint16_t priority, std::uint8_t upload);
    void sprite_colours_copy(std::uint32_t set, std::int32_t n, std::uint32_t source);
    // Queues sprite n, behind its palette packet in per-frame mode.
    void sprite_queue(std::uint32_t set, std::int32_t n, std::uint16_t priority);
    // Places sprite n at (x, y) pixels plus the margin; with a layout table, plus its row's offsets.
    // A sprite past its set is left out (sprite_left_out).
    void sprite_move(std::uint32_t set, std::int32_t n, std::int32_t x, std::int32_t y);
    // Counts sprite n, left out of a set of `count` by `screen`, under the text of its note
    // (Simulation::count_by_name).
    void sprite_left_out(const char* screen, std::int32_t n, std::int32_t count);
    void sprite_move_layout(std::uint32_t set, std::uint32_t layout, std::int32_t n, std::int32_t x,
                            std::int32_t y);
    // Steps the cursor pulse and draws cursor sprite `kind` (0 or 1) at (x, y) pixels.
    void cursor_sprite(std::int32_t kind, std::int32_t x, std::int32_t y);
    // Palette cycling of a texture bank: one entry moved, or all 16 replaced.
    void bank_clut_move(std::uint32_t bank, std::int32_t to, std::int32_t from);
    void bank_clut_set(std::uint32_t bank, std::uint32_t source);
    // The bank's 16 palette words copied to `destination`.
    void bank_clut_copy(std::uint32_t bank, std::uint32_t destination);
    // The window machine's centred overlay: its phase (restarted unless animate is 1), its two
    // packets and its pulsing sprite.
    void pulse_center_sprite(std::uint8_t animate);
    // Text (ui_text.hpp): the length of an EE string, the game's printf into EE memory, printing
    // with the effect types 0..8 into a TextObject's glyphs, its layout step, the per-frame queue
    // of its glyph set, its colour (a one-entry table, or the alpha ramp) and a slot's effect state.
    std::int32_t ee_strlen(std::uint32_t address);
    void ee_sprintf(std::uint32_t destination, std::uint32_t format, std::span<const std::uint32_t> arguments);
    void text_print(float x, float y, float scale, std::uint32_t object, std::uint32_t string, std::uint8_t slot,
                    std::uint8_t type);
    void text_glyph_layout(float x, float y, float scale, std::uint32_t object, std::uint32_t string,
                           std::uint16_t priority);
    void text_object_queue(std::uint32_t object, std::uint8_t reset);
    void text_colour(std::uint32_t object, std::uint8_t r, std::uint8_t g, std::uint8_t b);
    void text_colour_ramp(std::uint32_t object, std::uint8_t r, std::uint8_t g, std::uint8_t b);
    void text_slot_reset(std::uint32_t object, std::uint8_t slot);

    // Menu lists (ui_lists.hpp): reset, counts, items (never past slot 63), layout over a sprite
    // set, cursor; one frame of pad input in mode 0..4 (the edge code or 0; sounds 87 and 93) and
    // the draw in mode 0..7, whose result is list_result's (decide: cursor + 1, cancel -1, START -2).
    // Layout and draw leave out rows past the list's 64 slots and sprites past the set
    // (sprite_left_out).
    void list_reset(std::uint32_t list);
    void list_set_counts(std::uint32_t list, std::int32_t count, std::int32_t visible_rows);
    void list_set_items(std::uint32_t list, std::span<const std::int32_t> items);
    void list_layout(std::uint32_t list, std::uint32_t set, std::int32_t x, std::int32_t y, std::int32_t step);
    void list_set_cursor(std::uint32_t list, std::int32_t n);
    std::int8_t list_input(std::uint32_t list, std::int32_t mode, std::uint8_t decide_sound);
    std::int32_t list_draw(std::uint32_t list, std::uint32_t set, std::int32_t mode);
    std::int32_t list_result(std::uint32_t list);

    // The result message window (result_message.cpp): the message text laid out into the result
    // TextField (1 when laid out), the UI palette scaled into a TextField (entries 0..4 with alpha 0
    // unless keep_alpha), and the window emptied (no packets, sprites or blocks).
    std::uint8_t result_message_text();
    void scale_palette_colours(float red, float green, float blue, std::uint32_t field, std::uint8_t keep_alpha);
    void result_message_clear();

    // The pause menu (pause_menu.cpp), one frame, reached through the Simulation's routines: type
    // 0 (four items) and 1 (three items) give 255 while open, 1 resume, 2 or 3 the item confirmed;
    // type 2, the exit prompt, 255 while open, 3 the first answer, 2 the second; other types 0.
    std::uint8_t pause_menu(std::uint8_t form);
    // One frame of a menu over its list, sprite set, packet pointer word and sub-state byte.
    std::uint8_t pause_menu_list(std::uint32_t list, std::uint32_t set, std::uint32_t packet_pointer,
                                 std::uint32_t state_byte, std::uint8_t four);
    // A menu's state while its confirmation shows; pause_confirm may set its result.
    struct PauseMenuState {
        std::uint32_t list, set, state_byte;
        std::uint8_t result;
    };
    void pause_confirm(PauseMenuState& menu, std::int32_t y, std::uint8_t value);
    // The two-answer prompt at (x, y): the list_draw result of its list (1 first answer, 2 second,
    // -1 cancel, -2 START), with sound 87 for the first answer and 88 for the second.
    std::int32_t confirm_prompt(std::int32_t x, std::int32_t y);
    std::uint8_t pause_exit_prompt();
    // The in-mission OPTIONS screen (options_screen.cpp), one frame: 1 when it closed (or cannot
    // run); with draw_only it only draws. Its steps: the cursor over items 0..last (Up and Down with
    // auto-repeat, a fresh press wraps), the option word's vibration and sound bits sent on, the
    // controller sub-screen (0 stay, 254 confirmed, 255 cancelled) with its three lists and presets,
    // the game settings rows (the new row) and their drawing, and the main drawing.
    std::int32_t options_screen(std::int32_t draw_only);
    std::int32_t options_screen_main(std::int32_t draw_only);
    std::int32_t options_cursor(std::int32_t c, std::int32_t last);
    void apply_sound_options();
    std::uint8_t key_config_step();
    void key_config_lists();
    void key_config_preset(std::int32_t n);
    std::int32_t game_settings_step(std::int32_t row);
    void game_settings_draw(std::int32_t row);
    void options_draw(std::int32_t c, std::uint32_t vibration, std::uint32_t sound, std::int32_t preset,
                      std::uint8_t inactive);
    void options_frame();
    void key_config_frame();
    void options_sprite(std::int32_t n, std::int32_t x, std::int32_t y);
    void options_backdrop();
    // A string of the screen printed in a colour at (x, y) (scale 0.5 unless given); a table of boxes drawn in
    // their colour (the selected one in the second colour).
    void options_text(std::uint32_t string, std::uint8_t r, std::uint8_t g, std::uint8_t b, float x, float y,
                      float scale = 0.5f);
    void options_boxes(std::uint32_t table, std::int32_t count, std::uint32_t colours, std::int32_t selected);
    // Opens a PrimPacket of rectangles from its buffer start; closes and queues it.
    void rect_packet_open(std::uint32_t packet);
    void rect_packet_close(std::uint32_t packet);
    // The records pages of the OPTIONS screen (records_pages.cpp), one frame: 1 when the screen is
    // left (or cannot run). Its steps: the buffer built from the progress tables, the frame's
    // drawing (1 while a slide or scroll runs), up to six rows of a page from a row at an offset,
    // the row lines, the page and row arrows (1 when a move started or one runs) and one arrow
    // sprite of the OPTIONS set with its alpha.
    std::uint8_t records_buffer(std::uint8_t keep_open);
    void records_fill();
    std::uint8_t records_draw(std::uint8_t animating);
    void records_rows(std::int32_t page, std::int32_t first_row, std::int32_t x, std::int32_t y);
    void records_row_lines(std::int32_t x, std::int32_t y);
    std::uint8_t records_page_arrows(std::uint8_t animating, std::uint8_t alpha);
    std::uint8_t records_row_arrows(std::uint8_t animating, std::uint8_t alpha);
    void records_arrow(std::int32_t n, std::int32_t x, std::int32_t y, std::uint8_t alpha);
    void records_arrow_alpha(std::int32_t n, std::int32_t x, std::int32_t y, std::uint8_t alpha);
    // The results screen of a won mission (results_screen.cpp), one frame: 1 when it is finished.
    // Its pages: the intro (1 done, 2 START), the counting page (1 all values stopped, 2 START)
    // and the summary (1 on the frame the player confirms).
    std::uint8_t results_screen();
    std::uint8_t results_page_3();
    std::uint8_t results_page_1();
    std::uint8_t results_page_2();
    // The UI script slots (msg_player_sim.hpp): one frame of the radio window's message n (from 1;
    // bit 15 set: none) and of the HUD script's entry n (bit 15 set: none). The result is the
    // player's: 0 the entry is over, 1 it goes on, a choice x 256 when it ended with a choice.
    std::int32_t ui_script_window_entry(std::uint16_t message, std::uint16_t pause_clock);
    std::int32_t ui_script_hud_entry(std::uint16_t entry, std::uint16_t pause_clock);
    // Draws line n of a TextField at (x, y) pixels (no screen margin): its packet and its Sprite.
    void put_window_sprite(std::int32_t x, std::int32_t y, std::uint32_t field, std::int32_t line);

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

    // The screen tint and the full-screen flash, one step each (mission/flow/screen_effects.cpp).
    void tint_update();
    void flash_update();

    // Banners and the backdrop (mission/flow/banners.cpp).
    std::uint16_t banner();
    void backdrop_queue();
    void backdrop_draw(std::int16_t a, std::int16_t b, std::int16_t c);

    // Whether member m of group g is shown on the maps, where and facing where (heading source 0..5,
    // bit 0x8000 keeps it; degrees); the icon kind, 0 when hidden. The position is written for any
    // existing member, also a hidden one (map_window.cpp).
    std::int32_t unit_icon(float* x, float* z, float* heading, std::int32_t g, std::int32_t m,
                           std::int32_t source);
    // The same for the World's focused unit; the alpha (0..127, 0 not drawn) of member m's map mark;
    // sprite n of a set placed at (x, y) pixels plus the margin, at the front (map_window.hpp).
    std::int32_t focused_unit_icon(float* x, float* z, float* heading, std::int32_t source);
    std::int32_t map_unit_alpha(std::int32_t g, std::int32_t m);
    void sprite_move_f(std::uint32_t set, std::int32_t n, float x, float y);
    // The map window under the selected squad's range or zoom (map_window.hpp).
    void map_window();
    // The radar window, a circle of lines into a PrimPacket and the overview map's vertical offset
    // (overview_radar.hpp).
    void radar();
    void ring_lines(std::uint32_t packet, float cx, float cy, float radius, std::int32_t points, std::uint8_t r,
                    std::uint8_t g, std::uint8_t b, std::uint8_t a);
    float overview_y_offset(float scale);

    // The HUD frame (hud_frame.hpp): the frame's body, the HUD's parts in their order under the
    // part mask, the alert sound that follows the selected squad's sensor, the squad loss lines.
    void hud_frame_body();
    void hud_draw(std::uint16_t command, std::uint8_t mask);
    void sensor_alert_sound();
    void squad_loss_messages();
    // Squad s's sensor output (a signed byte of the "ai.sensor_out" region; std::out_of_range
    // "invalid vector subscript" outside it).
    std::int32_t sensor_output(std::int32_t s);
};

// The window box (ui_window_box.hpp) over the mission's packet builders and the World's frame step:
// 0 set up or still opening, 1 fill fading, 2 done.
std::int32_t ui_object_tracks(UiSystems& ui, std::uint32_t box);

// The in-mission menu of a form for one frame (behind UiSystems::pause_menu, reached through the
// Simulation's routines).
std::uint8_t pause_menu(Simulation& sim, std::uint8_t form);

// One step each of opening the three HUD draw lists, the unit markers and the lock candidate list,
// the lock-on display, closing and queuing the HUD lists, and the HUD frame.
void hud_packets_begin(Simulation& sim);
void hud_markers(Simulation& sim);
void lock_stage(Simulation& sim);
void hud_packets_end(Simulation& sim);
void hud_frame(Simulation& sim);
// The result message window, when a message index below 14 is shown (run last by the squad AI):
// the box, the frame and the first block of the result TextField.
void result_message_window_draw(UiSystems& ui);
// The free part of the run-time block that a result message layout takes its memory from.
struct ResultArena {
    std::uint32_t next, end;
};
// Lays a text out into a TextField with the font of `size` (22 or 26) from the arena: 1 on success;
// on any failure 0, with the field's packets, sprites and block count cleared.
std::uint8_t result_message_layout(UiSystems& ui, ResultArena& arena, std::uint32_t field, std::uint8_t size,
                                   std::uint32_t text, std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                                   std::uint8_t keep_alpha);
// One text row of `count` glyphs (font byte offsets) into a picture `width` pixels wide; returns the
// address after it.
std::uint32_t result_message_rasterize(UiSystems& ui, std::uint32_t destination, std::uint32_t font,
                                       std::uint32_t size, std::uint32_t count, const std::uint32_t* offsets,
                                       std::uint32_t width);
void result_message_zero(UiSystems& ui, std::uint32_t address, std::uint32_t length);
// One frame line from (x0, y0) to (x1, y1) pixels at `at` in the window's cyan; returns at + 32.
std::uint32_t result_window_line(UiSystems& ui, std::uint32_t at, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                                 std::int32_t y1);
void result_message_clear_field(UiSystems& ui, std::uint32_t field);

}  // namespace mr
