#pragma once
// The game's OPTIONS screen as the deployment menu and the briefing run it (FrontEnd::options_screen
// is the frame): a main page of six rows (vibration, sound output, controller type, game settings,
// records, exit), the controller page, the game settings page and the records pages, and on the
// way out the question whether to save the changed settings. State lives in EE bytes; the steps
// both this screen and the mission's copy take are in ui_options.hpp.

#include "game/frontend/front_end.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/frontend/ui_objects.hpp"
#include "game/frontend/ui_options.hpp"
#include "game/frontend/ui_text.hpp"

#include <cstdint>

namespace mr::options_fe {

// EE words of the screen's objects: the options object block O (its +256 button-list packet, +260
// save-question window, +264 background grid, +268 TextObject), the button list's MenuLists, the
// yes/no list and its SpriteSet.
inline constexpr std::uint32_t kButtonListPacket = OptionsObjects::kPackets;
inline constexpr std::uint32_t kQuestionWindow = OptionsObjects::kPanels;
inline constexpr std::uint32_t kBackgroundGrid = OptionsObjects::kCellGrid;
inline constexpr std::uint32_t kTextObject = OptionsObjects::kText;
inline constexpr std::uint32_t kState = 0x3A8CFB;  // u8 0..7
inline constexpr std::uint32_t kScratch = ui_text::kStringScratch;
inline constexpr std::uint32_t kRecordsNumber = kScratch + 0x40;  // a records row's number as text
// The game settings page: start afresh, cursor 0..10, the defaults question open.
inline constexpr std::uint32_t kSettingsAfresh = ui_options::kSettingsAfresh;
inline constexpr std::uint32_t kSettingsCursor = ui_options::kSettingsCursor;
inline constexpr std::uint32_t kSettingsQuestion = ui_options::kSettingsQuestion;

// One frame of the main page and the open page (1 on the frame the exit row is chosen).
std::int32_t options_screen_main(const FrontEnd& fe, bool draw_only);
// 1 once the fade-out has finished (the screen then starts over).
std::int32_t close_options_screen(const FrontEnd& fe);
// 3 when nothing changed; else the question, and when interactive the yes/no list's answer.
std::int32_t save_changes_prompt(const FrontEnd& fe, bool interactive);
// One frame of the yes/no list at (x, y): 0 undecided, 1 YES, 2 NO, -1 triangle, -2 start.
std::int32_t yes_no_prompt(const FrontEnd& fe, std::int32_t x, std::int32_t y);
// The cursor of the MenuList at `list`, when index is below its visible rows.
void yes_no_preselect(const FrontEnd& fe, std::uint32_t list, std::int32_t index);
std::int32_t options_cursor_step(const FrontEnd& fe, std::int32_t row, std::int32_t last);
void apply_sound_and_vibration_options(const FrontEnd& fe);
void draw_options_main_page(const FrontEnd& fe, std::int32_t cursor, std::uint32_t vibration, std::uint32_t sound,
                            std::int32_t type, bool draw_only);
void draw_options_panel(const FrontEnd& fe);

// Shared drawing: sprite n of the screen's SpriteSet placed and queued; panels on a PacketBuffer
// (1/16 pixel, the GS screen offsets added) queued on layer 1 when closed; the GS set-up packet.
void options_sprite_at(const FrontEnd& fe, std::int32_t n, std::int32_t x, std::int32_t y);
void panel_begin(const FrontEnd& fe, std::uint32_t rec);
void panel_rect(const FrontEnd& fe, std::uint32_t rec, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                std::int32_t y1, std::uint32_t z, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
void panel_end(const FrontEnd& fe, std::uint32_t rec);
void queue_options_setup(const FrontEnd& fe);
std::int32_t options_depth(const FrontEnd& fe);

// The controller page (0 stays, -1 cancelled, -2 the previewed type taken) and its drawing.
std::int32_t controller_page_step(const FrontEnd& fe);
void build_button_tabs(const FrontEnd& fe);
void load_control_type(const FrontEnd& fe, std::int32_t type);
void draw_controller_panel(const FrontEnd& fe);
void draw_button_list(const FrontEnd& fe, std::int32_t tab);
// The game settings page: its frame (true when it closed), cursor step and drawing.
bool game_settings_frame(const FrontEnd& fe);
std::int32_t game_settings_step(const FrontEnd& fe, std::int32_t cursor);
void draw_game_settings_page(const FrontEnd& fe, std::int32_t cursor);

// The records pages (records_screen.cpp): one frame, 1 when left or when they cannot open; the
// buffer from the game heap (0 when it is full) and its lists; the page and row moves (the new
// busy value); the page drawing (busy after this frame's animation), its rows and separators.
std::int32_t records_buffer(const FrontEnd& fe, std::int32_t flag);
std::uint32_t alloc_records_buffer(const FrontEnd& fe);
void build_records_lists(const FrontEnd& fe);
std::int32_t records_page_turn(const FrontEnd& fe, std::int32_t busy, std::uint8_t alpha);
std::int32_t records_row_scroll(const FrontEnd& fe, std::int32_t busy, std::uint8_t alpha);
std::int32_t draw_records_page(const FrontEnd& fe, std::int32_t busy);
void draw_records_rows(const FrontEnd& fe, std::int32_t list, std::int32_t first, std::int32_t x, std::int32_t y);
void draw_records_separators(const FrontEnd& fe, std::int32_t x, std::int32_t y);

}  // namespace mr::options_fe
