#pragma once
// The front end's context: the Game, its BootImage and that image's EE RAM, built on the stack and
// passed by value to every front-end routine. The routines work on the game's own structures in
// the flat EE RAM of the BootImage; nothing here owns memory.
//
// The draw queue lives here too: three layers of 8-byte entries at fixed EE addresses, filled by
// every screen in each frame and read by the 2D layer after the tick. A screen never draws; it
// queues the EE address of a finished item (kind 1: a 56-byte Sprite record, kind 2: a sealed DMA
// chain of GS packets) with a priority.

#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/boot_image.hpp"
#include "game/machine/frame_words.hpp"
#include "game/machine/pad_report.hpp"

#include <cstdint>
#include <stdexcept>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace mr {

// Interface sound effects that several screens play.
inline constexpr std::int32_t kSoundCancel = 88;
inline constexpr std::int32_t kSoundCursor = 93;

class Game;
struct TransitionChannel;
struct PremissionServices;  // premission_services.hpp

// Draw-queue entry kinds.
inline constexpr std::uint8_t kDrawRemoved = 0;
inline constexpr std::uint8_t kDrawSprite = 1;
inline constexpr std::uint8_t kDrawPackets = 2;
inline constexpr std::uint16_t kDrawPriorityNormal = 0x8000;

struct DrawQueueEntry {
    std::uint32_t address = 0;
    std::uint16_t priority = 0;
    std::uint8_t kind = 0;
};

// One layer of the draw queue read back out of EE memory, for tests and the 2D layer.
struct DrawQueue {
    static constexpr int kLayers = 3;
    // The first `count` entries of layer q, in queue order.
    static std::vector<DrawQueueEntry> read_layer(const BootImage& boot, int q);
    // The order in which the 2D layer draws layer q: the entries that draw (address not 0, kind 1
    // or 2) by priority ascending, equal priorities in queue order.
    static std::vector<DrawQueueEntry> draw_order(const BootImage& boot, int q);
};

// Removes an item from every layer of the draw queue (see FrontEnd::draw_queue_remove); for the
// routines that have only the BootImage.
void draw_queue_remove(BootImage& boot, std::uint32_t address);
// Appends an entry to a layer (see FrontEnd::draw_queue_add).
void draw_queue_add(BootImage& boot, std::uint32_t address, std::uint8_t kind, std::uint8_t layer,
                    std::uint16_t priority);

// One of the title's two menus, made by the title screen for each call: where its item count
// lives, the title object of its first item, whether its item ids come from the item-id tables of
// the game's data (the main menu) or are the positions (the movie menu), and the first of the six
// durations (seconds at EE 0x3A7228 + 4k) that time its zooms.
struct TitleMenu {
    std::uint32_t count_word = 0;   // EE address of the s16 item count
    std::int32_t first_sprite = 0;  // title object of item id 0
    std::uint32_t id_tables = 0;    // not 0: ids from the item-id tables
    std::int32_t duration_base = 0;
};

// A point of the map in world space, and its projection: screen x and y in 1/16 pixel (the GS's
// 12.4 fixed point), depth, and the truncated w.
struct MapPoint {
    float x = 0, y = 0, z = 0;
};
struct ProjectedPoint {
    std::int32_t x = 0, y = 0, z = 0, w = 0;
};

// How the map picture lies in a map window: its scale, its left and top edges in pixels and its
// size in texels.
struct MapWindowFit {
    float scale = 0, left = 0, top = 0;
    std::uint32_t width = 0, height = 0;
};

struct FrontEnd {
    Game* game = nullptr;  // null while the library runs without a Game
    BootImage* boot = nullptr;
    EeView ee = EeView::over(nullptr);  // the BootImage's EE RAM

    // Where FrontEnd::emit_bytes writes: the HUD build's index array and its running cursor.
    struct EmitCursor {
        std::uint32_t base = 0;
        std::uint32_t offset = 0;
    };
    EmitCursor emit_cursor;

    // What the pre-mission screens serve to the front end's routines (premission_services.hpp);
    // null while they are not there.
    const PremissionServices* premission = nullptr;

    static FrontEnd over(BootImage& image, Game* game = nullptr) {
        return FrontEnd{game, &image, image.ee(), {}, nullptr};
    }

    // A line for the Game's messages, and a note kept once; nothing without a Game.
    void message(std::string text) const;
    void note_once(const std::string& text) const;

    // The Game for routines that cannot run without one; `who` names them in the error.
    Game& require_game(const char* who) const {
        if (game == nullptr) throw std::logic_error(std::string(who) + " without a Game");
        return *game;
    }

    // Services of the pre-mission screens, through `premission`; without one each is noted once.
    // Recomputes a front-end 3D scene object's camera into its view matrices.
    void update_front_camera(std::uint32_t object) const;
    // Draws prompt marker n (0 or 1) at (x, y) with its pulse.
    void draw_prompt_marker(std::int32_t n, std::int32_t x, std::int32_t y) const;
    // Builds the campaign screens' shared objects (sprite sets, lists, the save/load menu's objects).
    void build_campaign_objects() const;
    // Points the roster word at the UI data file's roster and resets the pilots and the deployment
    // area's defaults (the title's campaign reset).
    void build_pilot_roster() const;
    // Draws the campaign screens' status line and slide-in panel (mode 0 labels only, 1 with the
    // SELECT toggle); 0 without the pre-mission screens.
    std::int32_t campaign_status_panel(std::int32_t mode) const;
    // Frees the briefing screen's assets, its message scene among them.
    void release_briefing_assets() const;
    // The table in use: `premission`, else the Game's `services`, else none.
    const PremissionServices* services() const;
    // The briefing: one frame (1 once it has ended; choice 1 when a program was picked, entry its
    // number) and its assets for mission n. Without the screens: 0, still running.
    std::int32_t briefing_screen(std::uint16_t& choice, std::uint16_t& entry) const;
    void build_briefing_assets(std::int32_t mission) const;
    // The deployment menu's frame (1 sortie, 11 back to the briefing, else still running; 0
    // without the screens), its set-up, assets and their release.
    std::int32_t deployment_menu() const;
    void deployment_setup() const;
    void build_deployment_assets() const;
    void release_deployment_assets() const;
    void release_deployment_menu_objects() const;
    // The roster of 30 pilot records (0 without the screens), the first round's availability for a
    // mission, and the NEW markers of roster slot n.
    std::uint32_t roster_base() const;
    void refresh_roster_availability(std::int32_t mission, std::int32_t flag) const;
    void mark_new_items(std::int32_t slot) const;
    // The mission boot's set-up of the next stage (type 1 story mission, 2 simulator program, 0
    // and 3 training programs).
    void stage_setup(std::int32_t type) const;
    // Routines of other subsystems that the roster, deployment and route view call (through the
    // table's entries, which start-up fills; without one, noted once as not installed): the
    // stage's unit data and routes, the sortie's pre-mission pilots and suits, the draw-buffer
    // constants and the clip volume.
    void stage_unit_data_load(std::int32_t stage) const;
    void premission_pilot_suits() const;
    void draw_buffer_constants() const;
    void set_clip_volume(std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1,
                         std::int32_t near, std::int32_t far) const;

    // The campaign screens' shared objects (campaign_objects.cpp, EE words in campaign_objects.hpp):
    // built once (the word of the campaign block is the guard), released with the save menu's
    // objects; the pause-menu objects stay. build_campaign_objects and
    // release_deployment_menu_objects (the campaign machine's name for release_campaign_objects)
    // run these unless the table in use has an entry for them.
    void release_campaign_objects() const;
    void build_save_menu_objects() const;
    // A layout table header for `rows` rows (count set) over a rows block of that size.
    std::uint32_t layout_table_alloc(std::int32_t rows) const;
    // A layout table with room for `room` rows, filled from the layout data at `data` ({s16 count,
    // s16 flag, rows}): at most `room` rows are copied and the count copied is stored.
    std::uint32_t layout_table_load(std::uint32_t data, std::int32_t room) const;
    void layout_table_free(std::uint32_t table) const;
    // Takes the holder's packet off the draw queue and frees the holder; 0 does nothing.
    void packet_buffer_release(std::uint32_t holder) const;

    // The briefing's assets (briefing_assets.cpp): sprite set i of the briefing over its n banks
    // (set 0 also makes the monitor picture's noise record), and the release of a loaded message
    // scene of any kind. build_briefing_assets and release_briefing_assets run the routines there
    // unless the table in use has an entry for them.
    void briefing_sprite_set(std::int32_t i, std::int32_t banks, std::uint32_t set) const;
    void msg_scene_release(std::uint32_t area) const;
    // The briefing screen's steps (briefing_screen.cpp; briefing_screen and draw_prompt_marker
    // above run them unless the table in use has an entry for them): the menu's choice (a briefing
    // state, 0 while the select runs), the notice panel and the slide-in (true when done), the menu
    // (input allowed or not: 0 or the briefing state chosen), the monitor picture and its noise,
    // and the title card (true when done) with its caption.
    std::int32_t briefing_select() const;
    bool briefing_notice() const;
    bool briefing_menu_slide_in() const;
    std::int32_t briefing_menu(std::int32_t input) const;
    void briefing_background() const;
    void monitor_noise(std::uint32_t record, bool restore) const;
    bool title_card() const;
    void title_caption() const;
    // The program select (program_select.cpp; 1 when it has closed, the program + 1 in EE
    // 0x340652, 0xFFFF for none) and the game's OPTIONS screen (options_screen.cpp; 1 when it has
    // closed): the table's entries when it has them, else the routines there.
    std::int32_t program_select() const;
    std::int32_t options_screen() const;

    // The pilot roster and item tables (pilot_roster.cpp, EE words in pilot_roster.hpp). The
    // members above that the campaign calls (roster_base, build_pilot_roster,
    // refresh_roster_availability, mark_new_items, deployment_setup) run the routines here unless
    // the table in use has an entry for them.
    std::uint32_t roster_pilot_address(std::int32_t p) const;
    void reset_pilot_loadouts() const;
    void refresh_pilot_loadout(std::int32_t p) const;
    // The bands that match p's rank (255 for none); how many (0..2).
    std::int32_t pilot_rank_bands(std::int32_t p, std::uint8_t& first, std::uint8_t& second) const;
    void select_rank_band(std::int32_t p) const;
    std::uint8_t pilot_band_byte(std::int32_t p, std::uint32_t offset) const;
    std::uint32_t pilot_weapon_allowed(std::int32_t p, std::int32_t weapon) const;
    void load_pilot_tables() const;
    void store_pilot_tables() const;
    std::int32_t item_cost(std::int32_t id) const;
    std::int32_t item_amount(std::int32_t id) const;
    std::int32_t item_type(std::int32_t id) const;
    std::int32_t item_byte3(std::int32_t id) const;
    std::int32_t item_value(std::int32_t id) const;
    std::int32_t supply_list_add(std::int32_t id, std::uint32_t list) const;
    bool supply_list_has(std::int32_t id, std::uint32_t list) const;
    std::int32_t supply_list_remove(std::int32_t id, std::uint32_t list) const;
    std::int16_t supply_list_cost(std::uint32_t list) const;
    std::uint16_t item_offer_code(std::int32_t p, std::int32_t id) const;
    // Fills the 72-byte record at `out` (three slot sprites, thirty pilot sprites, u32 count at +68)
    // and the thirty s16 of `list`; returns `out`.
    std::uint32_t team_pilot_list(std::uint32_t out, std::uint32_t list) const;
    std::int16_t weapon_list_index(std::int32_t p) const;
    std::int32_t sortie_suit(std::int32_t slot) const;
    std::uint16_t stage_sortie_word() const;
    std::int32_t sortie_slot_count() const;
    std::int32_t first_open_sortie_slot() const;
    std::uint32_t stage_unlock_mask() const;
    void write_sortie_team() const;

    // Ranks, availability and NEW markers (pilot_ranks.cpp).
    void set_pilot_rank(std::int32_t p, std::uint8_t rank) const;
    void clear_band_item_states(std::int32_t p, std::int32_t half, std::uint32_t flag) const;
    void set_pilot_item_states(std::int32_t p, std::uint8_t value) const;
    void new_suit_states(std::int32_t p) const;
    void new_weapon_shield_states(std::int32_t p) const;
    void new_supply_states(std::int32_t p) const;
    bool first_sight(std::int32_t p) const;
    void apply_mission_ranks(std::int32_t mission, std::int32_t flag) const;
    void apply_progress_ranks() const;
    void mission_pilot_availability(std::int32_t mission) const;
    bool refresh_pilot_availability(std::int32_t a, std::int32_t flag) const;

    // The deployment set-up and the sortie step (deployment_setup.cpp).
    void prepare_sortie_tables() const;
    void clamp_stage_routes() const;
    std::int32_t save_route_tables() const;
    void remember_sortie() const;
    void fix_experimental_sortie() const;

    // The deployment screen (deployment_*.cpp, target_text.cpp, campaign_status.cpp,
    // sortie_dialog.cpp, radio_window_draw.cpp; EE words in deployment_ee.hpp). The members above
    // that the campaign calls (build_deployment_assets, deployment_menu, release_deployment_assets,
    // campaign_status_panel) run these unless the table in use has an entry for them.
    // Queues the packet of the PacketBuffer held in EE word `word` (kind 2, layer 1).
    void queue_packet_word(std::uint32_t word, std::uint16_t priority) const;
    // The mission target TextField of the stage and cycle.
    void load_target_text() const;
    // Sprite set of the kind over `count` banks (its chain word set), with the kind's sprite map.
    void build_mapped_sprite_set(std::int32_t kind, std::int32_t count, std::uint32_t set, std::int32_t mode) const;
    // The command window objects the mission HUD shares, built once.
    void build_command_window_objects() const;
    // The radio window with (mode 0) its map window fitted to the map picture.
    std::uint32_t build_deployment_radio_window(std::int32_t stage, std::uint8_t mode) const;
    void release_radio_window(std::uint32_t window) const;
    // The screens the menu hands over to (a table's entry runs instead when there is one,
    // premission_services.hpp): TEAM SETUP (the next menu state) and ROUTE SETUP (1 on the frame it
    // has closed; game/mission/boot/route_setup_screen.cpp).
    std::int32_t team_setup(std::uint32_t roster) const;
    std::int32_t route_setup() const;
    // ROUTE SETUP's order menus and 2D layer (route_setup_menus.cpp; EE words and command codes in
    // route_setup_screen.hpp). The lists set up when the screen opens; whether the menus are
    // blocked (the map cursor gliding, R3 held, a transition running on channel 0 or 1); the
    // menus' pad step, and that step enabled unless blocked; one frame of the layer with its page
    // machine, giving the command code for the editing step (0 with nothing drawn while R3 is held,
    // 0 for scene 0); whether the input is on this frame; the dragging pages' warning and answer
    // (1 place, -1 back, else 0); the preset page's routes in the second map window.
    void route_setup_menus() const;
    bool route_menu_blocked(std::uint32_t scene) const;
    void route_menu_input(bool enabled) const;
    void route_menu_enable(std::uint32_t scene, bool enabled) const;
    std::uint16_t route_menu_step(std::uint32_t scene) const;
    std::uint16_t draw_route_setup(std::uint32_t scene) const;
    bool route_menu_open() const;
    std::int32_t route_drag_status() const;
    void draw_route_presets(std::uint32_t scene) const;
    // TEAM SETUP (team_setup*.cpp, EE words in team_setup_ee.hpp; team_setup above runs it unless
    // the table in use has an entry). The opening (mode 0) and closing (mode 2) fades, true on the
    // frame the fade ended; one running frame (0 stay, 1 back to the menu, 5 SUPPORT); the page
    // behind a transition (kind 1 after SUPPORT or closing, 2 opening); the open slots' marks.
    bool team_setup_transition(std::uint32_t roster, std::uint16_t code, std::int32_t mode) const;
    std::int8_t team_setup_lists(std::uint32_t roster) const;
    void team_setup_backdrop(std::uint32_t roster, std::int32_t kind) const;
    void draw_open_slot_marks() const;
    // The loadout page's frame (0, or 5 for SUPPORT); the pilot card (type 0 card only, 1 with the
    // row's sub-list drawn, 2 running it: true when it gave a result); the help line (type 2 the
    // loadout page, 3 an open sub-list); the portrait and rank bar; the pilot page's focus and
    // cursors moved to the selected pilot (`focus`: EE address of the focus word).
    std::int32_t team_setup_loadout(std::uint32_t roster) const;
    bool team_setup_pilot_card(std::uint32_t roster, std::int32_t type, std::int32_t kind) const;
    void team_setup_help_line(std::int32_t type) const;
    void draw_pilot_portrait(std::int8_t pilot) const;
    void sync_pilot_focus(std::uint32_t focus) const;
    // The sub-list of a row kind (team_setup_sublists.cpp; run 0 draws it, 1 runs a frame: 0 none,
    // entry + 1, -1 cancelled), and whether shield s is listed for pilot p's current loadout block.
    std::int32_t team_setup_sublist(std::uint32_t roster, std::int32_t kind, std::int32_t run) const;
    bool shield_is_retail(std::int32_t p, std::int32_t shield) const;
    // SUPPORT, the deployment menu's state 4 (support_screen.cpp, EE words in support_ee.hpp; the
    // table's entry runs instead when it has one): true on the frame it has closed. Its opening
    // (mode 0) and closing (mode 2) fades, true once ended; one running frame, true when the player
    // leaves; the help line of a mode (6 leaving); the two tabs; whether the other tab offers the
    // selected pilot anything; the selected pilot's used slots; a pilot's supply capacity.
    bool support_screen(std::uint32_t roster) const;
    bool support_transition(std::uint32_t roster, std::int32_t mode) const;
    bool support_frame(std::uint32_t roster) const;
    void support_help_line(std::int32_t mode) const;
    void draw_support_tabs() const;
    bool support_other_tab_has_choices() const;
    std::int32_t supply_count() const;
    std::int32_t supply_capacity(std::int32_t pilot) const;
    // SUPPORT's lists (support_lists.cpp): the supply list (mode 1 runs it: 1 replace, 2 add,
    // 3 remove, 4 or -10 the menu's second entry, -20 its first), the choices (-1 when empty, after
    // a replacement or when left), the arrangement (true when left); an item's info panel and icon
    // in the icon set (-1 for none); the selected pilot's slots put in order (class 0 first, then
    // classes 1 and 2, then 255); the lines of the choice and swap frames; the arrangement sprite
    // of each of a squad's first `count` item entries.
    std::int32_t support_loadout(std::uint32_t roster, std::int32_t mode) const;
    std::int32_t support_choices(std::uint32_t roster, std::int32_t mode) const;
    bool support_arrange() const;
    void draw_supply_info(std::int32_t id) const;
    std::int32_t supply_icon(std::int32_t id) const;
    void compact_supplies() const;
    void draw_choice_frame(std::int32_t row, std::int32_t mode) const;
    void draw_swap_frame(std::int32_t a, std::int32_t b) const;
    void squad_item_sprites(std::int32_t squad, std::int32_t count, std::vector<std::int16_t>& sprites) const;
    // The pilot page (`focus`: EE address of the focus word): run with (0, 0), drawn with (1, 2);
    // 0 nothing, 1 leave TEAM SETUP, 99 the loadout page. One frame of its three lists in a mode
    // 0..4 (the focused list's result or 99), the row marker, a NEW marker and a pilot's loadout
    // NEW markers.
    std::int32_t team_setup_pilots(std::uint32_t focus, std::int32_t no_input, std::int32_t draw_only) const;
    std::int32_t sortie_lists_step(std::int32_t mode, std::uint32_t focus, std::uint32_t list, std::uint32_t saved,
                                   std::int32_t no_input, std::int32_t marks) const;
    void draw_row_marker(std::int16_t y, std::int32_t kind) const;
    void draw_new_marker(std::int16_t x, std::int16_t y, std::int32_t n) const;
    void draw_pilot_new_markers(std::uint32_t roster, std::int32_t pilot) const;
    // The campaign header: the emblem; with `full` also the SELECT indicator and the panel.
    void campaign_header(bool full) const;
    // The SORTIE dialog (input 0 draws only): the confirmation list's result (1 YES, 2 NO, -1
    // cancel, -2 start, 0 nothing); the sortie team (mode 1) or TEAM SETUP's suit (other modes).
    std::int32_t sortie_confirm_dialog(std::int32_t input) const;
    void sortie_team_display(std::int32_t views, std::int32_t mode) const;
    // The suit's SpriteSet; the suit becomes its index within the set.
    std::uint32_t suit_sprite_set(std::int16_t& suit) const;
    // Pilot p's face sprite and second sprite; nothing for p of 30 and above.
    void pilot_face_sprites(std::int32_t pilot, std::int16_t& face, std::int16_t& second) const;
    // The radio window (mode 1 draws it) and a CellGrid with one random cell lit.
    void radio_window_draw(std::uint32_t window, std::int32_t mode) const;
    void cell_grid_draw(std::uint32_t grid, std::uint16_t priority, std::uint8_t level) const;
    // The deployment menu's steps: opening (true once faded in), main (the chosen state + 1, 0 for
    // none), closing (true once done), the layout type 0..3 (rewriting the list's items), the
    // choice of a list result (255 for none), the SORTIE check's opening (255) and the help line.
    bool deployment_menu_open() const;
    std::int32_t deployment_menu_main() const;
    bool deployment_menu_close(std::int16_t chosen) const;
    std::int32_t deployment_menu_layout() const;
    std::uint8_t deployment_menu_choice(std::uint32_t mode_byte, std::int32_t type, std::int32_t result) const;
    std::uint8_t sortie_confirm_open() const;
    void deployment_menu_help_line() const;

    // The deployment map scene (game/mission/boot/deployment_scene.cpp and
    // deployment_scene_objects.cpp; layout in deployment_scene_layout.hpp). The build and the
    // release run the table's entries when the table in use has them. The record (kind, stage
    // byte) with every object it owns; the builders each return their new object's EE address
    // (a pack: the stage's data pack whose entries they copy); the recolouring of an object's
    // texture bank chain (its word +4) in squad colour c; the AI set-up with the record's
    // selection state; the releases, each doing nothing for 0.
    void build_deployment_scene() const;
    void release_deployment_scene() const;
    std::uint32_t deployment_scene_object(std::uint8_t kind, std::uint8_t stage) const;
    std::uint32_t scene_camera_object() const;
    std::uint32_t depth_clear_object() const;
    std::uint32_t map_cursor_build(std::uint32_t pack, std::uint8_t kind) const;
    std::uint32_t route_work_area() const;
    std::uint32_t scene_model_group(std::uint32_t pack, std::uint8_t kind) const;
    std::uint32_t scene_marker_models(std::uint32_t pack, std::uint8_t kind) const;
    std::uint32_t depth_state_packet() const;
    void tint_bank_chain(std::uint32_t object, std::uint8_t colour) const;
    void scene_ai_setup(std::uint32_t record) const;
    void release_deployment_scene_object(std::uint32_t record) const;
    void release_route_work_area(std::uint32_t area) const;
    void release_model_group(std::uint32_t group) const;
    void release_marker_models(std::uint32_t markers) const;
    // Frees what the AI set-up allocated when the record's AI byte is set (and clears it).
    void release_route_entries(std::uint32_t record) const;

    // ROUTE SETUP's route tables and selection over its work area (route_tables.cpp, EE words in
    // route_tables.hpp).
    void route_tables_init(std::uint32_t work) const;
    // The route kinds the stage routes, one byte each at `out`; how many.
    std::int32_t list_player_squads(std::uint32_t out) const;
    void route_select(std::uint32_t work) const;
    void select_waypoint(std::uint32_t work, std::int16_t i) const;
    void copy_waypoint_settings(std::uint32_t work) const;
    void set_route_display_mode(std::uint32_t work, std::uint8_t mode) const;

    // The route view and its map camera (route_camera.cpp, EE words in route_view.hpp).
    void route_view_setup(std::uint8_t with_draw_buffers) const;
    std::uint32_t route_camera_create() const;
    void camera_set_angles(std::uint32_t camera, float pitch, float yaw, std::uint32_t distance) const;
    void camera_set_roll(std::uint32_t camera, float roll) const;
    void camera_set_target(std::uint32_t camera, float x, float y, std::uint32_t z) const;
    void camera_set_eye(std::uint32_t camera, float x, float y, std::uint32_t z) const;
    void camera_update(std::uint32_t camera, std::uint8_t mode, std::uint8_t with_direction) const;
    // The route view's matrices, projection and release (route_projection.cpp).
    void route_view_matrices(std::uint32_t matrices, std::uint32_t camera) const;
    // True when the point is outside the screen and must not be drawn.
    bool project_map_point(const MapPoint& point, ProjectedPoint& out, std::uint32_t matrices) const;
    void map_triangle(std::uint32_t packet, const MapPoint& a, const MapPoint& b, const MapPoint& c,
                      std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha,
                      std::uint32_t matrices) const;
    void deployment_view_setup() const;
    void route_view_release(bool note) const;
    // The ROUTE SETUP map camera's frame under the right stick (route_map_camera.cpp): zoom, yaw
    // and the target height easing to `height` - 10; the control record's layout in
    // route_setup_work.hpp.
    void route_map_camera_input(float height, std::uint32_t control, std::uint8_t mode,
                                std::uint8_t ignore_stick) const;
    // One 10 x 10-unit terrain cell (cx, cz) of the map header's tiles as a cell quad record at
    // `out` (route_map_cells.cpp, layout in route_setup_work.hpp).
    void tile_cell_quad(std::uint32_t out, std::uint32_t map, std::int16_t cx, std::int16_t cz) const;
    // Route paths on the ROUTE SETUP map (route_map_paths.cpp; path block in
    // route_setup_work.hpp): waypoint i's successor (-1 for none; a link below 250 as it stands),
    // the direction codes of a cell line (the address after the last, 0 past the capacity), the
    // run of entries of one owner, the path cache brought up to date (entries in use), and one
    // route's packet of this frame's parity.
    std::int32_t route_next_waypoint(std::uint32_t route, std::int32_t i) const;
    std::uint32_t route_line_codes(std::uint32_t buffer, std::int16_t capacity, std::int16_t x0, std::int16_t z0,
                                   std::int16_t x1, std::int16_t z1) const;
    std::int32_t path_run_length(std::uint32_t entry, std::int32_t n, std::int16_t owner) const;
    std::int32_t route_map_path(std::uint32_t block, std::uint32_t map, std::uint32_t route) const;
    void route_map_draw_path(std::uint32_t block, std::uint32_t map, std::uint32_t route, std::uint8_t route_index,
                             std::uint8_t selected, std::uint8_t near, std::uint8_t parity) const;
    // The ROUTE SETUP map's drawing steps (route_map_marks.cpp): whether cell (x, z) lies on a tile
    // the last map_update placed; whether a point is off the screen or outside the depth range
    // through the map camera (its screen position less the primitive offsets, and depth, in the
    // outputs); one line into a packet when both ends project on screen.
    bool map_tile_placed(std::uint32_t map, std::int32_t x, std::int32_t z) const;
    bool map_point_offscreen(const MapPoint& point, std::int32_t& sx, std::int32_t& sy, std::int32_t& depth) const;
    void draw_map_line(std::uint32_t packet, const MapPoint& a, const MapPoint& b, std::uint8_t red, std::uint8_t green,
                       std::uint8_t blue, std::uint8_t alpha, std::uint32_t matrices) const;
    // The ROUTE SETUP map's terrain grid into its packet of this parity (route_map_terrain.cpp;
    // grid block in route_setup_work.hpp), and a map packet queued on layer 1 (kind 2, priority 0).
    void route_map_terrain(std::uint32_t grid, std::uint32_t map, std::uint8_t near, std::uint8_t parity) const;
    void queue_map_packet(std::uint32_t packet) const;
    // The ground height under (x, z) through the Game's map view (map_view.cpp).
    float map_ground_height(float x, float z) const;
    // One front-end frame of the ROUTE SETUP map over its work area (route_map_frame.cpp): the
    // map scene reset and focused, the terrain grid, the route paths, waypoint and unit markers of
    // this frame's parity (and the previous frame's packets queued), the map window, the remaining
    // path cells, and for variant 1 the other routes, the legend and the compass.
    void route_map_frame(std::uint32_t work) const;
    // The ROUTE SETUP map's focus step over its work area: the route camera's matrices, one
    // map_update at the focused record, the map shown around it; the map value it stores.
    std::uint32_t route_map_focus(std::uint32_t work) const;
    // Waypoint models on the ROUTE SETUP map (route_map_waypoints.cpp; marker block in
    // route_setup_work.hpp): the other waypoints of a route on waypoint i's cell, plain and flagged
    // (their number, -1 for i out of range); a marker record's two instances stood on the ground at
    // (x, z), sunk by the waypoints stacked there; the focused record at the selected route's first
    // waypoint with the selected waypoint's heading; a marker record's heading.
    std::int32_t waypoint_stack_counts(std::uint32_t route, std::int16_t i, std::int16_t& plain,
                                       std::int16_t& flagged) const;
    void place_waypoint_model(float x, float z, std::uint32_t record, std::uint32_t route, std::int16_t i) const;
    void place_cursor_marker(std::uint32_t work) const;
    void set_marker_heading(float heading, std::uint32_t record) const;
    // The waypoint models of a route placed around the map origin with their draw items, and the
    // screen positions of their sprites for this parity; the sprites placed on the frame before,
    // queued at the top zoom level with their blink.
    void route_map_waypoints(std::uint32_t block, std::uint32_t map, std::uint32_t route, std::uint8_t parity,
                             std::uint32_t camera) const;
    void route_map_waypoint_marks(std::uint32_t block, std::uint8_t parity, std::uint8_t zoom_shown) const;
    // The units of the unit table as models around the map origin with rotating rings of lines in
    // the packet of this parity (at most the 32 the block holds), and their sprites placed on the
    // frame before, queued at the top zoom with their blink, then the ring packet.
    void route_map_units(std::uint32_t block, std::uint32_t map, std::uint8_t parity, std::uint8_t near) const;
    void route_map_unit_marks(std::uint32_t block, std::uint8_t parity, std::uint8_t zoom_shown) const;
    // A marker's model instance set up from its source model with the frame's parity (defined with
    // the model instances, game/mission/boot/route_map_models.cpp), and its draw item appended to
    // the map's draw items (map_view.cpp).
    void map_marker_setup(std::uint32_t instance, std::uint32_t source) const;
    void map_draw_item(std::uint32_t instance) const;

    // The map window record (map_window.cpp, fields in map_window.hpp): built from a pack's
    // entries (or files by name when the pack is 0), released with everything it owns, and the
    // routes it shows: `number` of them from the slot list {0, 1, 2}, or -1 for the sortie's squads.
    std::uint32_t build_map_window(std::uint32_t pack) const;
    void release_map_window(std::uint32_t window) const;
    void map_window_show_routes(std::uint32_t window, std::int16_t number) const;
    // Its frame (map_window_draw.cpp): placement, the slide on the SELECT button, the picture's
    // fit at a centre x, the drawing of panel and routes (selected slot -1 for none; a route's
    // selected 0xFFFF for none) and the queueing on layer 1.
    void map_window_place(std::uint32_t window, std::int16_t width, std::int16_t height, std::int16_t x,
                          std::int16_t y, std::uint8_t state, std::uint8_t marker_shown,
                          std::uint16_t priority) const;
    void map_window_slide(std::uint32_t window) const;
    MapWindowFit map_window_fit(std::uint32_t window, float centre_x) const;
    void map_window_draw(std::uint32_t window, std::uint32_t routes, std::int8_t selected) const;
    void map_window_route(std::uint32_t window, std::int16_t slot, std::uint32_t row,
                          std::uint16_t selected) const;
    void map_window_queue(std::uint32_t window) const;
    // Table operations on a route (route_entries.cpp; `route` is the EE address of a RouteRow,
    // fields in world.hpp; -1 is none). The first entry other than `skip` on cell (x, z), with
    // `placed_only` passing over path points; a fresh entry opened after `after`; the delete, giving
    // the index that now follows the removed entry (the new last when it was the last); the copy of
    // a route's entries and carried words (-1 when the destination is too small); the clamp of
    // every cell into a rectangle with each label 0..4 kept on its last holder; index - 1 for an
    // index in range; whether entry i is a path point.
    std::int16_t route_find_waypoint_at(std::uint32_t route, std::int16_t skip, std::int16_t x, std::int16_t z,
                                        bool placed_only) const;
    std::int16_t route_insert_entry(std::uint32_t route, std::int16_t after) const;
    std::int16_t route_delete_entry(std::uint32_t route, std::int16_t index) const;
    std::int32_t route_copy(std::uint32_t destination, std::uint32_t source) const;
    void route_clamp_waypoints(std::uint32_t route, std::int16_t x0, std::int16_t z0, std::int16_t x1,
                               std::int16_t z1) const;
    std::int16_t route_previous_index(std::uint32_t route, std::int16_t index) const;
    bool route_is_path_point(std::uint32_t route, std::int32_t i) const;
    // Removes the path points after entry b (up to the next placed waypoint) and before it (back
    // to the previous one); b's index afterwards.
    std::int16_t route_strip_path_points(std::uint32_t route, std::int16_t b) const;
    // The ROUTE SETUP map cursor (map_cursor.cpp; the cursor record and its glide tracks in
    // route_setup_work.hpp, EE values in map_cursor.hpp). A glide track started from `current` to
    // `target` over `frames` (fewer than 1 taken as 1) and its step (the frames left); the cursor's
    // glide to (x, z), lasting by its length up to one second; the placed waypoint of the route
    // nearest the pick point (two f32, -1 none); the cursor marker of a map window at cell (x, z);
    // the jumps along the current route of the work area (`forced` a jump kind, 0 for the pad's).
    // The cursor's frame (nothing without a cursor, map header or route view camera): the free
    // step, a glide's step kept on the map, then the turn toward the selected waypoint's facing
    // (at most the turn limit a frame); the free step: one cell a frame in the left stick's
    // direction relative to the view's heading, 155 units inside the map's edges; the restore to
    // the saved cursor cell with the selected waypoint's facing.
    void cursor_update(std::uint32_t cursor, std::uint32_t map, std::uint32_t route, std::int16_t selection,
                       std::uint32_t camera) const;
    void cursor_free_step(std::uint32_t cursor, std::uint32_t map, std::uint32_t route, std::int16_t selection,
                          std::uint32_t camera) const;
    void cursor_restore(std::uint32_t work) const;
    void glide_start(std::uint32_t track, float current, float target, std::int32_t frames) const;
    std::int32_t glide_step(std::uint32_t track) const;
    void cursor_glide_to(float x, float z, std::uint32_t cursor) const;
    std::int16_t route_pick_waypoint(std::uint32_t point, std::uint32_t route) const;
    void route_map_window_marker(std::uint32_t window, std::int16_t x, std::int16_t z, std::int16_t heading) const;
    void route_cursor_jump(std::uint32_t work, std::uint8_t forced) const;
    // The path between entries `from` and `to` of the current route (ROUTE SETUP's work area at
    // EE 0x3A8B3C) searched on the Game's map view and inserted after `from` as path points; with
    // `follow` the selection moves with the entry they push up. Failures set the no-path flag.
    // Defined with the path search (game/mission/boot/route_setup_path.cpp).
    void route_setup_path(std::uint32_t work, std::int16_t from, std::int16_t to, bool follow) const;
    // ROUTE SETUP's editing step over its work area (`scene`, EE word 0x3A8B3C; mode bytes in
    // route_setup_work.hpp; route_setup_edit.cpp, the placement check with the screen in
    // game/mission/boot/route_setup_screen.cpp). One frame: the cursor cell, the placement check,
    // the map mode swap on SQUARE, the mode's step and the cursor's hold; 1 on the frame the
    // closing fade has ended. The placement check of the cursor cell (0 or -1, also written to the
    // route status block); the idle mode's command table; the facing mode's turn and command.
    std::int32_t route_setup_update(std::uint32_t scene) const;
    std::int16_t route_placement_check(std::uint32_t scene) const;
    void route_idle_command(std::uint32_t scene, std::int16_t command) const;
    void route_facing_step(std::uint32_t scene, std::int16_t command) const;
    // The edits: a new entry after the selection at the cursor cell (-1 when the table is full);
    // the selected waypoint deleted with its paths; the route cut back to entry 0; the chosen preset
    // copied in and kept inside the map's margin; the selected waypoint's two orders and its label
    // (0..3, taken from any other holder); the cursor cell saved; one frame of a drag (-1
    // cancelled, 1 placed, 0 still dragging) and the dragged waypoint moved to the cursor cell with
    // fresh paths on both sides.
    std::int32_t route_insert_waypoint(std::uint32_t scene) const;
    void route_delete_waypoint(std::uint32_t scene) const;
    void route_reset(std::uint32_t scene) const;
    void route_load_preset(std::uint32_t scene) const;
    void route_set_behaviour(std::uint8_t first, std::uint8_t second) const;
    void route_set_label(std::uint8_t label) const;
    void route_save_cursor(std::uint32_t scene) const;
    std::int32_t route_drag_step(std::uint32_t scene) const;
    void route_drag_update(std::uint32_t scene) const;
    // The screen's frame over the work area (0, or -1 once the editing step has finished).
    std::int32_t route_setup_frame(std::uint32_t scene) const;

    // The deployment's ADVICE and INFORMATION topic screens (topic_screens.cpp, EE words in
    // topic_scenes.hpp), over the objects the deployment screen built. Each screen is called once
    // a frame by the deployment menu and returns 1 in the frame in which it has closed, else 0.
    std::int32_t advice_screen() const;
    std::int32_t information_screen() const;
    // Phase 0 opens, phase 2 closes: true once the phase's fade has finished.
    bool advice_open_close(std::int32_t phase) const;
    bool information_open_close(std::int32_t phase) const;
    // One frame of the topic list: true when the exit row was decided.
    bool advice_topics() const;
    bool information_topics() const;
    // Refill and lay out the topic list.
    void advice_list_refresh() const;
    void information_list_refresh() const;
    // The help line under the panel.
    void advice_help_text() const;
    void information_help_text() const;
    // The panel's frame sprites, its box, its palette cycle and the cursor marker (parked at the
    // bottom on the exit row and while hidden).
    void topic_panel_sprites() const;
    void topic_panel_draw() const;
    void topic_palette_cycle() const;
    void topic_cursor_marker(std::int32_t row_step, std::int32_t exit_row, bool hidden) const;

    // The scenes played before a mission (briefing_scenes.cpp). The deployment briefing and the
    // situation scene return 1 in the frame in which they have finished, else 0.
    std::int32_t deployment_briefing_scene() const;
    bool briefing_scene_open_close(std::int32_t phase) const;
    void briefing_panel_sprites(bool fading) const;
    std::int32_t situation_scene() const;
    bool situation_open_close(std::int32_t phase) const;
    // The training offer: 0 while the question is open or the closing fade runs, then the answer
    // once: 1 accepted, anything else declined (see kTrainingOfferNoScene).
    std::int32_t training_offer() const;

    // The memory-card screens over the card UI block (card_screens.cpp). Each is called once a
    // frame until it returns non-zero. LOAD: 1 loaded and acknowledged, 2 left (or no card UI
    // block). SAVE: 1 written and acknowledged or left. The menu (SAVE only when save_only is 1):
    // 1 once it has closed.
    std::int32_t load_screen() const;
    std::int32_t save_screen() const;
    std::int32_t save_load_menu(std::int32_t save_only) const;
    bool save_load_menu_open(std::int32_t save_only) const;
    // 3 SAVE chosen, 4 LOAD, 1 close, else 0.
    std::int32_t save_load_menu_choose() const;
    // The card step back to 0, when the card UI block exists.
    void card_screen_reset() const;
    // One frame of the slot list; the list's result (cursor + 1 on cross, -1 on triangle, ...).
    std::int32_t slot_list_rows(bool clear_text) const;
    // A card clock stamp (packed BCD) as "date time" in the date order (0 y/m/d, 1 m/d/y, 2 d/m/y).
    static std::string card_date_time(std::span<const std::uint8_t, 8> stamp, std::int32_t order);
    // A slot's campaign cycle as the list shows it: nothing below 2 (a badge only), at most "99".
    static std::string card_cycle_text(std::uint32_t cycle);
    // The card UI block's drawing and its prompt steps.
    void card_frame_draw(std::int32_t title) const;
    void card_message_show(std::int32_t n) const;
    void card_step_set(std::int32_t step) const;
    void card_anim_step() const;
    bool card_anim_done() const;
    // 1 cross, -1 triangle (both clear the prompt bytes), 0 otherwise or while the window grows.
    std::int32_t card_prompt_answer() const;
    // Sprite n of the card UI block's message set for the cleared-campaign prompt.
    void card_prompt_sprite(std::int32_t n) const;

    // The Game's message-scene switch (always on; also on without a Game). It lets transitions of
    // kinds 1 to 8 slide the picture's lines.
    bool message_scenes_on() const;

    // Fades and screen transitions (fades.cpp). Fade channel c: level 0 (clear) .. 128 (black)
    // moving to its target by its step per frame while frames are left. Transition channel c: a
    // kind (0 none, 1..8 line slides, 9..20 frame-buffer effects that are not drawn) and frames left.
    // The game's frame step: the step (the value's low byte, 0 counting as 1) at EE 0x3A8048 and
    // 0x3A804C, and 60 / step at EE 0x3A803C, 0x3A8040 and 0x3A8044.
    void set_frame_step(std::int32_t value) const;
    // Channel c from black (128) to clear over max(frames, 1) frames (frames as s16).
    void fade_in(std::int32_t frames, std::int32_t channel) const;
    // Both fade channels black, clearing in one frame; both transition channels idle.
    void fades_reset() const;
    // 2 while the channel has frames left, else 1 while its level is not 0, else 0.
    std::int32_t fade_level_state(std::int32_t channel) const;
    // The screens' fade: fade channel 1 with a transition on transition channel 1. Direction 1 to
    // black, 0 from black, -1 only a one-frame kind-2 transition; any other direction nothing.
    // Type 0 and 1 take two seconds to black and one from black, type 2 the game's own times.
    void screen_fade(std::int32_t direction, std::int32_t type) const;
    // Whether the screen fade of the direction has ended (any direction but 0 and 1: true).
    bool fade_done(std::int32_t direction) const;
    // Starts a transition (kind clamped to 0..20; 0 clears the channel). Kinds 1 to 8 prepare a
    // line slide; a kind that is not drawn is noted once.
    void screen_transition(std::int32_t frames, std::int32_t kind, std::int32_t channel) const;
    // 0 idle, 2 while frames are left, else 1 when the kind's last picture holds, else 0.
    std::int32_t transition_state(std::int32_t channel) const;
    // Prepares the line state of a slide of kind 1..8 over the frames (at least 1).
    void transition_setup(std::int32_t frames, std::int32_t kind) const;
    // One frame of the running slide: 0 when it had no frames left, else 1.
    int transition_lines_step(std::int32_t kind) const;

    // The boot image screen (boot_image_screen.cpp): one frame of the screen that shows picture n
    // of the boot image table (24-byte rows at EE 0x305828): build, fade in, hold for the row's
    // time or until cross, fade out, wait for its stream, release. True on the frame it has
    // released everything; START in the fade-in or the hold skips to the release. Needs the Game.
    bool boot_image_screen(std::int32_t n) const;
    // The fade starters the boot image and title screens share: channel c's colour black, then
    // from black to clear over max(frames, 1) frames, or from clear to black over the frames as
    // s16 (at least 1).
    void fade_from_black(std::int32_t frames, std::int32_t channel) const;
    void fade_to_black(std::int32_t frames, std::int32_t channel) const;
    // Origin of a Sprite at the centre of its picture, rounded down to a whole pixel.
    void sprite_centre_from_size(std::uint32_t sprite) const;

    // Sound and pad forwarders to the Game (std::logic_error without one).
    // Game::fe_sound_play: the effect's handle.
    std::uint32_t sound_play(std::int32_t effect) const;
    void sound_stop(std::uint32_t handle) const;
    // Game::fe_stream with the music enable word.
    bool stream_start(std::int32_t entry, std::uint32_t argument) const;
    std::int32_t stream_status(std::int32_t entry) const;  // -1 for all
    bool stream_stop(std::int32_t entry) const;            // fade 0
    void stream_stop_all() const;                          // fade argument 1
    // Pad 0's buttons newly pressed in this frame (u16 at EE 0x26630A).
    std::uint16_t pad_buttons() const;

    // The per-frame steps that the Game's frame step runs for channel 0 and then 1: the fade to
    // its target, then the transition's count-down with its flags for the 2D layer (the running
    // flag when a line slide moved, the holding flag when its last picture holds).
    void fade_step(std::int32_t channel) const;
    TransitionChannel transition_step(std::int32_t channel) const;

    // Draw queue. Every front-end caller queues on layer 1.
    // Zeroes each layer's entries up to its capacity (layers with an array and a positive
    // capacity), sets every count to 0 and the context selector byte to 0.
    void draw_queue_clear() const;
    // Appends {address, priority, kind, 0}; silently drops the entry when the layer has no array
    // or its count has reached its capacity.
    void draw_queue_add(std::uint32_t address, std::uint8_t kind, std::uint8_t layer,
                        std::uint16_t priority) const {
        mr::draw_queue_add(*boot, address, kind, layer, priority);
    }
    // Layer 1, kind 2, priority 0x8000.
    void draw_queue_add_default(std::uint32_t address) const {
        draw_queue_add(address, kDrawPackets, 1, kDrawPriorityNormal);
    }
    // Blanks (address 0, kind 0) every entry among the first count of each layer whose address
    // equals the given one; counts stay and no entry moves.
    void draw_queue_remove(std::uint32_t address) const { mr::draw_queue_remove(*boot, address); }

    // The window box (ui_window_box.hpp) over the front end's packet builders and frame step: 0
    // set up or still opening, 1 fill fading, 2 done.
    std::int32_t window_box_update(std::uint32_t box) const;
    // A packet holder's write position back to its buffer start (word +4 := word +0).
    void packet_rewind(std::uint32_t holder) const;
    // The float at box + 4n.
    float box_float(std::uint32_t box, std::uint32_t n) const;
    void set_box_float(std::uint32_t box, std::uint32_t n, float value) const;

    // Texture bank CLUTs in EE memory.
    // Copies the bank's 16 CLUT entries (64 bytes) to the destination.
    void bank_clut_copy(std::uint32_t bank, std::uint32_t destination) const;
    // Moves CLUT entry `entry` to place `position` (each clamped to 0..15); with entry > position
    // the entries between shift up by one, else place `position` only takes the entry's value.
    void bank_clut_move(std::uint32_t bank, std::int32_t position, std::int32_t entry) const;

    // Sprite sets: queueing, placement and appearance (sprite n of a set is array + 56n; the
    // operations that take a set and an index do nothing when that address is 0).
    void sprite_set_queue(std::uint32_t set, std::uint16_t priority, bool upload) const;
    void sprite_queue(std::uint32_t set, std::int32_t n, std::uint16_t priority) const;
    void sprite_set_apply_layout(std::uint32_t set, std::uint32_t table, std::int32_t type) const;
    void sprite_move(std::uint32_t set, std::int32_t n, std::int32_t x, std::int32_t y) const;
    // Whether sprite n of the set exists. A screen that shows fixed sprite indices (or indices from a
    // table) of a set whose size the disc's data decides leaves a sprite past the set out, noted once
    // as "<screen>: sprite n left out: <data> has m sprites in its set", rather than writing into the
    // heap behind the set's array (where another set's upload chain may lie).
    bool sprite_in_set(std::uint32_t set, std::int32_t n, const std::string& screen, const std::string& data) const;
    // That note, for sprite n of a set of `count` (sprite_move and the menu lists leave such a
    // sprite out with the screen "sprite placement" or "menu list" and the data "the UI data").
    void sprite_left_out(const std::string& screen, std::int32_t n, const std::string& data, std::int32_t count) const;
    void sprite_place(std::uint32_t sprite, std::int16_t x, std::int16_t y, std::uint32_t depth) const;
    void sprite_scale(std::uint32_t set, std::int32_t n, float x_scale, float y_scale) const;
    void sprite_rgba(std::uint32_t set, std::int32_t n, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                     std::uint8_t a) const;
    void sprite_rgba_at(std::uint32_t sprite, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                        std::uint8_t a) const;
    std::int32_t frame_counter() const;
    // Removes the sprites and the upload chain from the draw queue and frees them; the set record
    // and its bank chain stay. A released set frees nothing again.
    void sprite_set_release(std::uint32_t set) const;

    // Mission HUD elements.
    // Sets a Sprite up over the fixed map-texture area of GS memory (image 0x1180, CLUT 0x1A20).
    void init_prim_header(std::uint32_t sprite, std::uint16_t width, std::uint16_t height,
                          std::uint8_t log2_width, std::uint8_t log2_height) const;
    // Writes the byte `count` times at emit_cursor.base + emit_cursor.offset, advancing the offset.
    void emit_bytes(std::uint8_t value, std::int32_t count);
    // Fills the three row tables of the OPTIONS objects from the campaign's item arrays; each table
    // takes at most 20 entries.
    void clear_window_rows() const;
    // Places the HUD sprites of sets A and B at their points of the 608 x 416 layout.
    void hud_layout_positions() const;
    // Rebuilds the three squads' item tables from their pilots' items.
    void reset_squad_item_table() const;
    // Prepares a text record for a font code: font, glyph buffer, sprites, flags and palette.
    void text_record_setup(std::uint32_t field, std::uint32_t glyphs_per_entry, std::uint32_t entry_count,
                           std::uint8_t font_code) const;
    // The UI's base palette with red, green and blue scaled; alpha kept for entries above 4 or when
    // asked, else 0.
    void scale_palette_colours(float red, float green, float blue, std::uint32_t destination,
                               bool keep_alpha) const;

    // Menu lists (menu_lists.hpp). Input modes: 0 off, 1 wrap at both ends, 2 edge codes at both
    // ends, 3 edge code at the top and wrap at the bottom, 4 the other way round. The slot writers
    // never pass slot 63; layout and draw leave out rows past it and sprites past the set
    // (noted as sprite_left_out's "menu list").
    void list_reset(std::uint32_t list) const;
    // Slots 0, 1, ... take the values' low 16 bits; fewer than ten leave -1 up to slot 9.
    void list_set_items(std::uint32_t list, std::span<const std::int32_t> items) const;
    void list_set_items(std::uint32_t list, std::initializer_list<std::int32_t> items) const {
        list_set_items(list, std::span<const std::int32_t>(items.begin(), items.size()));
    }
    // With visible rows, slot i = the s16 at array + 2i for each item.
    void list_fill_items(std::uint32_t list, std::uint32_t array) const;
    // The same from rows held by the caller: slot i = rows[i] for each item that has a row.
    void list_fill_items(std::uint32_t list, std::span<const std::int16_t> rows) const;
    void list_set_counts(std::uint32_t list, std::int32_t count, std::int32_t visible_rows) const;
    void list_layout(std::uint32_t list, std::uint32_t set, std::int32_t x, std::int32_t y,
                     std::int32_t step) const;
    // Only a cursor below the visible rows is taken.
    void list_set_cursor(std::uint32_t list, std::int32_t n) const;
    std::uint32_t list_cursor(std::uint32_t list) const;
    void list_set_cursor_sprite(std::uint32_t list, std::uint32_t set, std::int32_t sprite, std::int32_t x,
                                std::int32_t y) const;
    // Moves the cursor sprite next to the item at the cursor (offset dx, dy pixels) and queues it.
    void list_place_cursor(std::uint32_t list, std::uint32_t item_set, std::uint32_t cursor_set,
                           std::int32_t cursor_sprite, std::int32_t dx, std::int32_t dy) const;
    // The input steps of a frame: vertical, horizontal, with shoulder-button paging, scrolling.
    std::int32_t list_input(std::uint32_t list, std::int32_t mode, bool decide_sound) const;
    std::int32_t list_input_lr(std::uint32_t list, std::int32_t mode) const;
    std::int32_t list_input_paged(std::uint32_t list, std::int32_t mode) const;
    void list_input_scroll(std::uint32_t list, std::int32_t mode) const;
    void list_scroll_to_cursor(std::uint32_t list) const;
    // Colours, places and queues the visible items and the cursor sprite by highlight mode (2 draws
    // nothing); returns list_result.
    std::int32_t list_draw(std::uint32_t list, std::uint32_t set, std::int32_t highlight) const;
    std::int32_t list_result(std::uint32_t list) const;

    // Text fields and text objects (text.hpp). Queues entry n's packet and then its sprite at
    // (x, y) pixels on layer 1; nothing for an entry out of range or a field without packets.
    void text_field_draw_line(float x, float y, std::uint32_t field, std::int16_t entry,
                              std::uint16_t priority) const;
    // Frees the field's blocks (not the font) and takes its sprites off the draw queue.
    void text_field_release(std::uint32_t field) const;
    // Current colour (r, g, b, 128); palette entries 0..14 clear and 15 the colour with the alpha
    // table's entry 15 (text_colour), or every entry the colour with its alpha table entry.
    void text_colour(std::uint32_t object, std::uint8_t red, std::uint8_t green, std::uint8_t blue) const;
    void text_colour_ramp(std::uint32_t object, std::uint8_t red, std::uint8_t green,
                          std::uint8_t blue) const;
    // Colours and lays the string out into the object's next free glyph sprites and queues them.
    // Effects: 0 the current colour, 8 the same drawn in front, 7 a typewriter reveal whose counter
    // and phase are the state slot's.
    void text_print(float x, float y, float scale, std::uint32_t object, std::uint32_t string,
                    std::int32_t slot, std::int32_t effect) const;
    // The layout step of text_print: cells, advance widths, positions (the glyph's centre) and queueing.
    void text_layout_glyphs(float x, float y, float scale, std::uint32_t object, std::uint32_t string,
                            std::uint16_t priority) const;
    // Bytes before the string's NUL.
    std::uint32_t ee_strlen(std::uint32_t address) const;
    void text_object_release(std::uint32_t object) const;

    // The title screen (title_screen.cpp): one frame of it; 0 while it runs, else its result on the
    // frame on which it has ended and released its objects: 1 idle at the prompt, 3 NEW GAME,
    // 4 CONTINUE (a save was loaded). Its whole state is in EE words; state 0 builds.
    std::int32_t title_screen() const;
    // Its steps: the build (state 0), the drawing and stream follow-up of states 1 to 8, the prompt
    // (state 2), the movie sub-states (state 6), the LOAD screen (state 7) and the release (state 9).
    void title_build() const;
    void title_draw() const;
    void title_press_start() const;
    void title_movie() const;
    void title_load() const;
    void title_release() const;
    // The campaign block (when its initial copy is flagged), deployment area, roster and new-item
    // marks back to their initial state.
    void campaign_data_reset() const;
    // Fade channel 1 from black over one second; to black over one second with every stream stopped
    // (fade 1) and the following stream blocked.
    void title_fade_in() const;
    void title_fade_out() const;
    // value += delta; a positive delta turns back down at 256 (value 510 - value), a negative one up
    // below 0 (value -value). Both are s16 words at the EE addresses.
    void title_pulse_step(std::uint32_t value_word, std::uint32_t delta_word) const;
    // Whether fade channel 1 has no frames left.
    bool fade_idle() const { return fade_level_state(1) != 2; }
    // One second in frames (EE s32 0x3A8040) as a float.
    float second_frames() const;
    // The menus (title_menu.cpp): one frame of the main menu (state 3) or the movie menu (state 4).
    void title_menu(const TitleMenu& menu) const;
    void title_second_menu(const TitleMenu& menu) const;
    // The main menu's action on item id 0 NEW GAME, 1 LOAD, 2 MOVIE (any other id: nothing).
    void title_choose(std::int32_t item) const;
    // Colour 128 (the cursor) or 64 (the others) and alpha 128 on each item's sprite.
    void title_menu_highlight(const TitleMenu& menu, std::int32_t cursor) const;
    std::int32_t title_item_id(const TitleMenu& menu, std::int32_t position) const;
    // The Sprite of the item at the position.
    std::uint32_t title_item_sprite(const TitleMenu& menu, std::int32_t position) const;
    // Formatted printing into EE memory: the game's printf (format_ee_printf) of the NUL-terminated
    // format at `format` with the 32-bit arguments (string arguments are EE addresses), written
    // with its NUL at `destination`, which must be large enough.
    void ee_sprintf(std::uint32_t destination, std::uint32_t format,
                    std::span<const std::uint32_t> arguments) const;
    void ee_sprintf(std::uint32_t destination, std::uint32_t format,
                    std::initializer_list<std::uint32_t> arguments) const {
        ee_sprintf(destination, format, std::span<const std::uint32_t>(arguments.begin(), arguments.size()));
    }
};

}  // namespace mr
