#pragma once
// The Simulation: a running mission. It holds, or points to, everything the translated mission code
// needs besides EE memory: the World and the mission's read-only EeRam, the guard ranges that
// SimMemory enforces, the tick and frame counters, the game's linear generator, the pads of this
// frame, the sound requests, the mission mode, the state the host reads, and the diagnostics for
// paths of the console game that have no translation (hit counters and not-ported reports).
//
// It is also a MemSource: the renderers and the Game read a running mission's memory through it,
// each read through a fresh SimMemory view that creates no pages.
//
// The routines of the mission subsystems that the frame and the tick call are reached through
// `routines` (mission_routines.hpp); tests put stand-ins there.

#include "game/machine/ee_ram.hpp"
#include "game/machine/mem_source.hpp"
#include "game/machine/mission_routines.hpp"
#include "game/machine/pad_report.hpp"
#include "game/machine/sim_memory.hpp"
#include "game/machine/sound_request.hpp"
#include "game/machine/world.hpp"

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mr {

// The view-projection matrix of the main view: 16 floats, rows of (X, Y, Z, W), that the camera
// writes each tick and everything drawn in the tick reads.
inline constexpr std::uint32_t kEeViewProjection = 0x310D70;

class CdaArchive;

namespace fx {
struct State;
}
struct EpilogueScene;

// Where the booted game keeps what the Simulation reads at construction.
namespace sim_ee {
inline constexpr std::uint32_t kUnitTypeTable = 0x3A89C8;  // 348-byte type entries
inline constexpr std::uint32_t kUnitTypeCount = 0x3A89C4;
inline constexpr std::array<std::uint32_t, 4> kStartTables = {kUnitTypeTable, 0x3A89D4, 0x3A868C, 0x3A93AC};
inline constexpr std::uint32_t kPlaneTable = 0x3A9614;
inline constexpr std::uint32_t kMissionMode = 0x3A9412;
inline constexpr std::array<std::uint32_t, 2> kUnitLockState = {0x3A8920, 0x3A8922};
inline constexpr std::uint32_t kTerrainResult = 0x313A90;
inline constexpr std::size_t kTerrainResultSize = 64;
inline constexpr std::array<std::uint32_t, 3> kTerrainSquadState = {0x3A960C, 0x3A960E, 0x3A9610};
inline constexpr std::uint32_t kUnitTypeSize = 348;
inline constexpr std::uint32_t kUnitTypeParameters = 4;  // word of a type entry
inline constexpr std::uint32_t kUnitType = 44;           // s16 of a unit record
inline constexpr std::uint32_t kUnitState = 54;          // s16 of a unit record, above 0 when active
}  // namespace sim_ee

// What the game's bone-drawing code hands back per bone to draw (36 bytes in the game).
struct BoneDrawRecord {
    std::int32_t bone = 0;
    std::uint32_t address = 0;     // the bone's VU1 input: 256 bytes at +24, 16 bytes at +284
    std::uint32_t draw_flags = 0;  // bit 7: default environment; bit 0: environment in bits 1-4
    std::int32_t draw_value = 0;
    std::uint8_t patch = 0;
    std::int32_t patch_offset = 0;
    std::array<std::uint32_t, 3> patch_values{};
};

// A snapshot of the mission flow for the Game's status line (Simulation::mission_status).
struct MissionStatus {
    std::uint32_t stage = 0;
    std::int32_t objective_type = 0;
    std::int32_t phase = 0;  // the script phase word: 0 opening, 1 play, 99 end sequence
    std::int32_t sub_step = 0;
    std::uint32_t mode = 0;
    std::uint32_t window_state = 0;
    bool objective_done = false;
    bool outcome_decided = false;
    std::uint32_t result_message = 0;  // 0..13, 255 none
    std::uint32_t exit_request = 0;
    std::int32_t active_enemies = 0;
    std::int32_t remaining_seconds = 0;
    std::int32_t score = 0;
    std::int32_t rank = 0;
    std::uint32_t play_time = 0;
    std::string message_text;  // the result message in plain ASCII
};

// The per-line state of a running screen slide (one for both transition slots). The line offsets
// themselves are the Simulation's `raster_table` (640 words; the low halfword the offset of kinds
// 1..4, the high halfword that of kinds 5..8), which the 2D layer reads.
struct TransitionRecord {
    std::vector<float> positions;
    std::vector<float> speeds;
    std::uint64_t frames_left = 0;
    float lower = 0;
    float upper = 0;
    std::uint32_t seed = 0;
};

// The report list keeps at most this many entries.
inline constexpr std::size_t kMaxReports = 1000;

class Simulation : public MemSource {
public:
    // A request to draw one EE model instance (32 bytes).
    struct DrawItem {
        std::uint32_t instance = 0;  // ModelInstance address
        std::uint32_t table_kind = 0;
        std::uint32_t table_word = 0;  // EE address of the image of the instance's model file
        std::int32_t draw_class = 0;   // 10..13 for the map's models
        std::uint32_t type_entry = 0;  // 0 when none
        std::uint8_t flag = 0;
        std::uint64_t draw_key = 0;  // 0: no key
    };

    // EE region of a unit model slot.
    struct SlotRegion {
        std::uint32_t address = 0;
        std::uint32_t size = 0;
    };
    // The model state of one unit: its four instance addresses (+24..+36) and model mode (+58).
    struct UnitModelRefs {
        std::array<std::uint32_t, 4> instances{};
        std::uint16_t model_mode = 0;
    };
    // Statistics of far_map_draws: tiles examined, tiles culled, tiles outside the map, batches
    // handed over, tile, object and slot instances handed over.
    struct FarMapStats {
        std::array<std::uint32_t, 7> counters{};
    };
    using DrawItemBatch = std::function<void(const std::vector<DrawItem>&)>;

    // The draw-side queries of the scene renderer, as one table of the routines that answer them
    // (the methods of the same names below call through it); tests put stand-ins there.
    struct DrawQueries {
        std::function<std::vector<DrawItem>(Simulation&)> map_model_list;
        std::function<std::vector<BoneDrawRecord>(Simulation&, std::uint32_t, std::uint32_t)> draw_bones;
        std::function<void(Simulation&)> save_for_draw;
        std::function<void(Simulation&)> restore_after_draw;
        std::function<FarMapStats(Simulation&, std::int32_t, float, const DrawItemBatch&, std::int32_t)>
            far_map_draws;
        std::function<std::vector<DrawItem>(Simulation&, std::int32_t)> unit_model_list;
        std::function<std::int32_t(Simulation&)> draw_item_threshold;
        std::function<std::vector<std::int32_t>(Simulation&, float, std::int32_t)> far_unit_candidates;
        std::function<std::vector<std::int32_t>(Simulation&)> free_model_slots;
        std::function<void(Simulation&, std::int32_t, std::int32_t)> create_unit_models;
        std::function<void(Simulation&, std::int32_t)> update_model_slot;
        std::function<std::vector<SlotRegion>(Simulation&, std::int32_t)> unit_slot_regions;
        std::function<void(Simulation&, std::uint32_t, std::uint32_t, std::vector<std::uint8_t>&)>
            read_ee_bytes;
        std::function<void(Simulation&, std::uint32_t, const std::uint8_t*, std::size_t)> write_ee_bytes;
        std::function<UnitModelRefs(Simulation&, std::int32_t)> unit_model_refs;
        std::function<void(Simulation&, std::int32_t, const UnitModelRefs&)> set_unit_model_refs;
        std::function<std::uint32_t(Simulation&, std::int32_t)> unit_model_key;
        std::function<std::string(Simulation&, std::uint32_t, std::int32_t)> name_in_table;
    };
    // The game's answers (draw preparation).
    static DrawQueries mission_draw_queries();

    // Item of the wide-hint record (12 bytes): a Sprite's address, its position in 1/16 pixel and
    // its colour.
    struct WideHintItem {
        std::uint32_t sprite = 0;
        std::int16_t x = 0;
        std::int16_t y = 0;
        std::uint32_t rgba = 0;
    };
    // Filled by the mission's HUD code, read by the frame-build task.
    struct WideHints {
        std::vector<std::pair<std::uint32_t, std::int32_t>> pairs;  // sprite address, x shift
        std::vector<WideHintItem> items;
        std::uint32_t start = 0;  // EE addresses of two DMA-chain entries
        std::uint32_t end = 0;
        std::uint32_t tick = 0;  // the tick counter of the tick that filled them
    };

    // Written around the scene renderer's tick by the display's field-of-view widening.
    struct SavedProjection {
        std::array<float, 16> matrix{};
        std::uint32_t flag = 0;
    };

    // The strict constructor (the mission boot). Refuses, with std::runtime_error: a terrain map
    // header or plane table address outside EE RAM ("simulation: terrain map or plane table outside
    // EE RAM"), a start table address outside EE RAM ("simulation: static table pointer outside EE
    // RAM"), an active unit without type parameters ("simulation: active unit has no type
    // parameters (unit i, type t, types n)"); a type entry read past 32 MiB is std::out_of_range.
    // The World and the EeRam are not owned and must outlive the Simulation.
    Simulation(World& world, const EeRam& ram);
    // The lenient form (the front end's map preview over a terrain-only World): no plane table and
    // no start table checks.
    static std::unique_ptr<Simulation> Simulation_lenient(World& world, const EeRam& ram);

    ~Simulation() override;
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    // MemSource: terrain images come from the World, everything else through a fresh SimMemory
    // (checked; its errors pass out).
    std::uint32_t read32(std::uint32_t address) const override;
    void read_words(std::uint32_t address, std::uint32_t* destination, std::size_t count) const override;
    float read_float(std::uint32_t address) const;
    void write32(std::uint32_t address, std::uint32_t value);
    // 16 bytes for a sound emitter's position: from the native unit records inside the unit array
    // (false when the bytes would cross a record's end or the record does not exist), else through a
    // fresh view; any error gives false.
    bool read_vec4(std::uint32_t address, std::uint8_t* destination) const;

    // A fresh view over the mission's memory.
    SimMemory memory() const { return SimMemory(&world_->pages, ram_, &guards_); }

    // One game frame; its result is the mission's exit code (0 while it runs). Only the mission
    // frame calls `tick`.
    std::uint32_t frame();
    void tick();

    // Adds one to the counter of a text and returns it. The text must outlive the Simulation (a
    // string literal): counters are cached by the text's address, and equal texts at different
    // addresses share one counter.
    std::uint64_t& count_hit(const char* text);
    // Records one pass through a path of the console game that has no translation (unit -1: none).
    void report_not_ported(std::string_view text, std::int32_t unit);

    // Terrain queries (their routines live with the unit code, game/mission/units/terrain_query.hpp),
    // each under an EeFpuScope of its own. `terrain_query`: true when the point is on or below the
    // ground or inside a map object; the other entries store and return a field of the result
    // record (`terrain_result`): ground_height and ground_kind query from y = 200.
    bool terrain_query(float x, float y, float z, float margin, bool store, bool skip);
    float ground_height(float x, float z);
    float ground_height_below(float x, float y, float z);
    std::uint16_t ground_kind(float x, float z);
    std::uint8_t terrain_layer_value(float x, float z, std::uint8_t layer);
    float probe_ground_height(float x, float z);

    // The mission's vibration and sound steps, and the unlimited-ammo refill.
    void vibration_frame();
    // Slot take-over from EE on the first call without handed-over slots, then (once the sound
    // set-up is done) the slot countdown by the frame delta and the stream update.
    void sound_frame();

    // Sound effects (handles as in the front end; emitter: EE address of a 16-byte position, 0 none).
    std::uint32_t sound_play(std::int32_t n, std::uint32_t emitter);
    void sound_stop(std::uint32_t handle);
    // Stops the effect once `time` has passed (in ticks of the frame delta).
    void sound_fade_out(std::uint32_t handle, std::int32_t time);
    void sound_stop_all();

    // Pad vibration: the pattern player over the mission's memory.
    std::int32_t vibrate(std::int32_t pattern, std::uint16_t priority);
    void vibrate_on_hit(std::int32_t unit, std::int32_t kind);
    void vibration_stop();

    // Unit sounds: positional effects at a unit, at most once per effect and tick, and the two
    // sound slots of each unit (+496 motion loop, +500 weapon loop).
    std::uint32_t unit_sound(std::int32_t effect, std::int32_t unit, std::int32_t delay);
    void unit_event_sound(std::int32_t unit, std::int32_t kind);
    std::uint32_t unit_slot_sound(std::int32_t effect, std::int32_t unit, std::int32_t slot);
    void unit_motion_sound(std::int32_t unit, std::int32_t state);
    void unit_sounds_reset();
    void unit_sounds_stop();
    void unit_sounds_frame();
    // The unit's weapon: 0 ready, 1 or 2 while slot 0 or 1 reloads, 3 when flag bit 47 is set; the
    // two percentages go to the outputs. A service of the unit code.
    std::int32_t weapon_status(std::int32_t unit, std::int16_t* fill, std::int16_t* progress,
                               std::int32_t flag);
    void refill_squad_magazines();
    // Asks effect handle n (0..7) of a unit to stop and forgets it (effects).
    void stop_effect(std::int32_t unit, std::int32_t n);
    // The impact glare as the display frame draws it (mission flow): enabled by the EE word at
    // 0x3A8894, the strength float at 0x3A889C, the colour bytes at 0x3A88A0 and the alpha, the
    // distance scale (0x3A9438) times the level (0x3A8898) truncated to a byte. Only reads.
    struct GlareParams {
        bool enabled = false;
        float strength = 0;
        std::uint8_t red = 0;
        std::uint8_t green = 0;
        std::uint8_t blue = 0;
        std::uint8_t alpha = 0;
    };
    GlareParams glare_params() const;
    // The mission flow (mission/flow): the snapshot for the Game's status line (reads only); the
    // mission mode and its EE mirror; the phase for the HUD (1 failing, 2 and 3 failed, 4 ending);
    // the campaign part (0..3) of the mission number; the end variant (0 no epilogue, 2 the special
    // missions, else 1).
    MissionStatus mission_status() const;
    void set_mission_mode(std::uint8_t mode);
    std::int32_t mission_phase();
    std::int32_t campaign_part();
    std::int32_t end_variant();
    // The mission clock: one tick's step (two console frames) and the time left in 1/100 s.
    void mission_clock_step();
    std::int32_t mission_time();
    // The radio table of the mission (message numbers from 1) and the radio request.
    std::int32_t radio_message_kind(std::int32_t n);
    std::uint32_t radio_message_id(std::int32_t n, std::int32_t variant);
    std::int32_t radio_request(std::int32_t n, std::int32_t flag);
    // The stage's mission script and its group handlers (squad_ai runs both each tick), and the
    // check for an able player squad (run after the squad member sync).
    void run_mission_script();
    void run_group_handlers();
    void player_squads_check();
    // Places and queues the stage's panorama band after the camera has moved.
    void backdrop_update();
    // The script camera of the story shots and the training script (mission flow): a shot on a
    // squad member (distance factor, group, member, keep-HUD flag, shot type, pitch kind, height
    // argument); the sequence back to idle with every hold taken off; the focus save (once, while
    // nothing is saved) and its restore (false when nothing is saved); one unit held.
    void script_camera_shot(float distance_factor, std::int32_t group, std::int32_t member, std::int32_t keep_hud,
                            std::int32_t shot_type, std::int32_t pitch_kind, std::int32_t height);
    void event_sequence_clear();
    void focus_save();
    bool focus_restore(bool keep_hud);
    void event_hold_unit(std::int32_t unit);
    // One frame of the stage epilogue while the event sequence hands it the frames, and its end:
    // sounds stopped, the event sequence idle, the view-record words and draw list back to their
    // defaults (mission flow).
    void epilogue_frame();
    void epilogue_release();
    // Releases the mission's effect objects (effects).
    void clear_effects();
    // The mission's effect GS packets as 128-bit GIF quadwords; empty before the effect state exists.
    std::vector<std::array<std::uint64_t, 2>> effect_packets() const;
    // The effect state (mission/effects), made and readied on first use; the entry points that
    // start, steer, query and stop effects. Owners are unit indices, handle numbers 0..7.
    fx::State& effects_state();
    void spawn_effect_at_bone(std::uint32_t instance, std::int32_t bone, std::uint8_t kind, float scale,
                              std::uint32_t amount, std::uint8_t parameter_byte);
    void spawn_effect_at_instance(std::uint32_t instance, std::uint8_t kind, float scale, std::uint32_t amount,
                                  std::uint8_t parameter_byte);
    void spawn_effect_at_point(float x, float y, float z, float angle_a, float angle_b, std::uint8_t parameter_byte);
    void set_effect_handle(std::int32_t owner, std::int32_t n, std::int32_t handle);
    bool effect_alive(std::int32_t owner, std::int32_t n);
    void set_effect_params(std::int32_t owner, std::int32_t n, std::int32_t word, std::uint8_t byte);
    void stop_effect_object(std::int32_t object);
    std::int32_t start_unit_effect(std::int32_t unit, std::int32_t type, const std::int32_t* variants);
    void unit_part_models(std::int32_t unit);
    std::int32_t spawn_model_effect(std::int32_t kind, std::int32_t owner, float x, float y, float z, float yaw);
    std::int32_t model_effect_half(std::int32_t n) const;
    std::int32_t model_effect_word(std::int32_t n) const;
    std::shared_ptr<fx::State> effects;
    // Copies the front end's stream slots in and marks them handed over.
    void set_stream_slots(const StreamSlotTable& slots);

    // Draw-side access for the scene renderer (through `draw_queries`).
    std::vector<DrawItem> map_model_list() { return draw_queries.map_model_list(*this); }
    std::vector<BoneDrawRecord> draw_bones(std::uint32_t instance, std::uint32_t table_kind) {
        return draw_queries.draw_bones(*this, instance, table_kind);
    }
    void save_for_draw() { draw_queries.save_for_draw(*this); }
    void restore_after_draw() { draw_queries.restore_after_draw(*this); }
    FarMapStats far_map_draws(std::int32_t factor, float radius, const DrawItemBatch& callback,
                              std::int32_t widening) {
        return draw_queries.far_map_draws(*this, factor, radius, callback, widening);
    }
    std::vector<DrawItem> unit_model_list(std::int32_t unit) {
        return draw_queries.unit_model_list(*this, unit);
    }
    std::int32_t draw_item_threshold() { return draw_queries.draw_item_threshold(*this); }
    std::vector<std::int32_t> far_unit_candidates(float factor, std::int32_t count) {
        return draw_queries.far_unit_candidates(*this, factor, count);
    }
    std::vector<std::int32_t> free_model_slots() { return draw_queries.free_model_slots(*this); }
    void create_unit_models(std::int32_t unit, std::int32_t slot) {
        draw_queries.create_unit_models(*this, unit, slot);
    }
    void update_model_slot(std::int32_t slot) { draw_queries.update_model_slot(*this, slot); }
    std::vector<SlotRegion> unit_slot_regions(std::int32_t slot) {
        return draw_queries.unit_slot_regions(*this, slot);
    }
    void read_ee_bytes(std::uint32_t address, std::uint32_t size, std::vector<std::uint8_t>& bytes) {
        draw_queries.read_ee_bytes(*this, address, size, bytes);
    }
    void write_ee_bytes(std::uint32_t address, const std::uint8_t* bytes, std::size_t size) {
        draw_queries.write_ee_bytes(*this, address, bytes, size);
    }
    UnitModelRefs unit_model_refs(std::int32_t unit) { return draw_queries.unit_model_refs(*this, unit); }
    void set_unit_model_refs(std::int32_t unit, const UnitModelRefs& refs) {
        draw_queries.set_unit_model_refs(*this, unit, refs);
    }
    std::uint32_t unit_model_key(std::int32_t unit) { return draw_queries.unit_model_key(*this, unit); }
    std::string name_in_table(std::uint32_t entry, std::int32_t n) {
        return draw_queries.name_in_table(*this, entry, n);
    }

    // The draw bracket's saved state (Simulation::save_for_draw .. restore_after_draw): the World's
    // pages, map header bytes and unit records, the generator and the number of sound requests.
    struct DrawSave {
        std::uint8_t saved = 0;
        PageMap pages;
        std::vector<std::uint8_t> map_header;
        std::vector<UnitRecord> units;
        std::uint32_t seed = 0;
        std::uint32_t draw_count = 0;
        std::size_t sound_requests = 0;
    };
    DrawSave draw_save;
    // The draw threshold's override (draw_item_threshold answers it while the flag is set), and the
    // epilogue's switch, which makes the threshold 0 while set.
    std::uint8_t threshold_override_flag = 0;
    std::uint32_t threshold_override = 0;
    std::uint8_t epilogue_switch = 0;
    // The camera origin map_update uses instead of the camera words while the flag is set.
    std::uint8_t origin_override = 0;
    float origin_override_x = 0;
    float origin_override_z = 0;

    // Map objects (draw preparation, mission/effects): damages the map object of the last terrain
    // query (its entry at +36 of `terrain_result`), and turns an entry into its destroyed kind.
    void damage_map_object(std::uint8_t damage);
    void destroy_map_object(std::uint32_t entry);
    // Spawns an effect of a kind at an EE position vector and EE matrix, keeping the owner value in
    // the effect object; the object's index or -1. Reached through `routines`.
    std::int32_t spawn_effect_at_matrix(std::int32_t kind, std::uint32_t owner, std::uint32_t position,
                                        std::uint32_t matrix, std::uint8_t b1, std::uint32_t i, float f,
                                        std::uint8_t b2) {
        return routines.spawn_effect_at_matrix(*this, {kind, owner, position, matrix, b1, i, f, b2});
    }
    // The game's table words for the HUD: 0x3A89C8 (k 0), 0x3A89D4 (1), 0x3A89DC (2), else 0x3A89E4.
    std::uint32_t ee_table_address(std::int32_t k) const;
    // Adds one to the counter kept under a text (apart from the hit counters).
    void count_by_name(std::string_view text);
    const std::map<std::string, std::uint64_t, std::less<>>& by_name_counters() const noexcept {
        return by_name_counters_;
    }

    World& world() const noexcept { return *world_; }
    const EeRam& ram() const noexcept { return *ram_; }
    const std::vector<GuardRange>& guards() const noexcept { return guards_.ranges(); }
    std::uint32_t tick_counter() const noexcept { return tick_counter_; }
    std::uint32_t frame_counter() const noexcept { return frame_counter_; }

    // Diagnostics.
    const std::map<std::string, std::uint64_t>& hit_counters() const noexcept { return hit_counters_; }
    const std::map<std::string, std::uint64_t>& not_ported_by_text() const noexcept {
        return not_ported_by_text_;
    }
    const std::vector<std::string>& reports() const noexcept { return reports_; }
    // Every report made, also those the full list no longer keeps. The unit loop compares it
    // before and after a unit's turn to roll the unit back.
    std::uint64_t report_count() const noexcept { return report_count_; }
    const std::map<std::int32_t, std::uint64_t>& not_ported_by_unit() const noexcept {
        return not_ported_by_unit_;
    }
    const std::map<std::int32_t, std::string>& last_report_by_unit() const noexcept {
        return last_report_by_unit_;
    }

    // The routines the frame and the tick call.
    MissionRoutines routines = mission_routines();

    // View records and what goes with them (the stage epilogue redirects the three addresses).
    std::array<std::uint32_t, 3> view_records = {kEeViewProjection, 0x310CB0, 0x310C98};
    std::uint32_t fog_colour_address = 0;
    std::vector<DrawItem> view_record_draws;
    // The front-end map's value and its flag byte (set by the ROUTE SETUP map's focus step).
    std::uint32_t map_value = 0;
    std::uint8_t map_value_flag = 0;
    // The stage epilogue's scene (made by its start), the dummy-texture names of its resource
    // lists, and the map offset the map drawing uses while the flag is set.
    std::shared_ptr<EpilogueScene> epilogue_state;
    std::vector<std::string> dummy_textures;
    float map_offset_x = 0;
    float map_offset_z = 0;
    std::uint8_t map_offset_flag = 0;

    // The game's linear generator; the frame steps it as seed * 7 + 5, the tick copies it into the
    // World. Every draw (the frame's own step included) adds one to the draw count, which a unit's
    // roll-back keeps while it restores the seed.
    std::uint32_t seed = 0;
    std::uint32_t draw_count = 0;
    // The handle of the last unit effect started (the unit code's event effects).
    std::int32_t last_effect_handle = -1;

    // Writes a unit's command (order kind, goal point and heading) unless order kind 1 is pending;
    // under the EE floating-point mode (the unit code, game/mission/units/).
    void set_unit_command(float x, float z, float heading, std::int32_t unit, std::int16_t kind);

    // The draw queries, and the draw settings and unit-drawing flag that the scene renderer sets
    // for them.
    DrawQueries draw_queries = mission_draw_queries();
    float draw_distance_factor = 1.0f;
    std::uint8_t extended_fog = 0;
    std::int32_t extra_view_width = 0;
    // Horizontal screen offset in pixels that the effects' frame-buffer reads add. Nothing on this
    // port sets it: the mission view's layer already moves positions and frame-buffer texel
    // positions one side column in at 16:9.
    std::int32_t screen_offset_x = 0;
    std::uint8_t unit_drawing = 0;
    // The model stage's eased light offsets and its fog choice, read by the bone draws: the
    // offsets are in the light block only while `offsets_applied` is set.
    std::uint32_t draw_fog_block = 0x310C98;
    std::uint32_t draw_fog_flags = 0;
    std::array<float, 3> light_offsets{};
    std::uint8_t offsets_applied = 0;

    // Effect projectile list and its refill source. The tick empties the list in modes 32..37.
    std::vector<DrawItem> effect_projectiles;
    std::vector<DrawItem> effect_projectile_source;

    // Read from the image at construction.
    std::array<std::uint32_t, 4> start_tables{};  // unit type table, then three static tables
    std::uint8_t mission_mode = 0;                // kept in step with EE by the mode machine
    std::array<std::uint16_t, 2> unit_lock_state{};
    // Camera mode 2's copies of the focused unit's +118 (its camera control kind) and +120, taken at
    // the mode's last cut.
    std::int16_t camera_control_kind = 0;
    std::int16_t camera_control_target = 0;
    std::array<std::uint8_t, sim_ee::kTerrainResultSize> terrain_result{};
    std::array<std::uint16_t, 3> terrain_squad_state{};

    // Pads of this frame (pad 0, pad 1) and whether each is connected.
    std::array<PadReport, 2> pads = {make_neutral_pad_report(), make_neutral_pad_report()};
    std::array<std::uint8_t, 2> pad_connected = {1, 0};

    // State the host reads or writes.
    std::array<std::uint8_t, 2> frame_flags{};  // cleared by every frame; set by the transition steps
    std::uint8_t in_frame = 0;                  // 1 while the mission frame runs
    // 1 from the frame's pad work-area step to the end of its mission frame: the tick's input
    // stage then leaves the work areas as the frame wrote them.
    std::uint8_t pads_written = 0;
    SavedProjection saved_projection;
    std::int32_t widescreen_margin = 0;  // 107 or 0
    std::uint8_t capture = 0;
    std::uint8_t show_captured = 0;
    // Per transition slot: bit 0 the slot stepped its lines this frame (running), bit 8 its finished
    // kind leaves the screen covered; both cleared by each step of the slot.
    std::array<std::uint16_t, 2> raster_modes{};
    std::vector<std::uint32_t> raster_table;  // per-line words: the running slide's line offsets
    TransitionRecord transition;
    WideHints wide_hints;

    // Sound.
    StreamSlotTable stream_slots{};
    std::uint8_t stream_slots_imported = 0;
    std::vector<SoundRequest> sound_requests;

    // What the mission hands the host after a frame: the texture banks (archive names) that the
    // stage epilogue wants uploaded into the front end's GS memory, and whether the mission counts
    // toward the story (set by the mission results).
    std::vector<std::string> epilogue_texture_banks;
    std::uint8_t story_progress = 0;
    // The local time of the best records' date stamps; empty: the host's clock. The Game hands on
    // its card clock; tests set a time.
    std::function<std::tm()> local_clock;

    // The disc archive the stage epilogue loads its files through (not owned); null when the story
    // scenes are skipped.
    const CdaArchive* archive = nullptr;

    // Cheats, set by the mission boot and by the PC CHEATS page.
    std::uint8_t cheat_unlimited_ammo = 0;
    std::uint8_t cheat_infinite_hp = 0;
    // Rounds the unlimited-ammo refill has put back.
    std::uint32_t ammo_refilled = 0;

private:
    struct Lenient {};
    Simulation(World& world, const EeRam& ram, Lenient);
    void init(bool lenient);

    World* world_;
    const EeRam* ram_;
    std::uint32_t tick_counter_ = 0;
    std::uint32_t frame_counter_ = 0;

    std::map<std::string, std::uint64_t> hit_counters_;
    std::map<std::string, std::uint64_t> not_ported_by_text_;
    std::vector<std::string> reports_;
    std::uint64_t report_count_ = 0;
    std::map<std::int32_t, std::uint64_t> not_ported_by_unit_;
    std::map<std::int32_t, std::string> last_report_by_unit_;
    std::map<std::string, std::uint64_t, std::less<>> by_name_counters_;

    GuardList guards_;

    std::unordered_map<const char*, std::uint64_t*> hit_cache_;
    const Simulation* hit_cache_owner_ = nullptr;
};

// The per-call context of the unit code, built on the stack from a Simulation.
struct UnitSystems {
    explicit UnitSystems(Simulation& sim);

    Simulation* sim;
    World* world;
    const EeRam* ram;
    std::uint32_t* seed;  // the Simulation's generator
    std::uint32_t* draw_count;
    SimMemory mem;
    std::int32_t frame_delta;
    float frame_delta_float;
    std::int16_t focused_unit;
    // Line-of-sight and trace scratch of the unit code.
    std::array<std::int32_t, 2> sight_scratch = {-1, -1};
    std::int32_t trace_scratch = -9;

    // One draw of the generator: seed := seed * 7 + 5 and one more draw counted; the new seed.
    std::uint32_t draw() {
        *seed = *seed * 7 + 5;
        ++*draw_count;
        return *seed;
    }

    // Sets up a ModelInstance from a 328-byte source instance (model instances and animation;
    // reached through the Simulation's `routines`).
    void instance_setup(std::uint32_t instance, std::uint32_t source, std::uint32_t a, std::uint32_t b,
                        std::uint16_t flags) {
        sim->routines.instance_setup(*this, {instance, source, a, b, flags});
    }
};

// The merged guard ranges of a World: every typed record's masked range and the terrain result
// record, sorted by start; touching or overlapping ranges merge, empty ones guard nothing.
std::vector<GuardRange> merged_guard_ranges(const World& world);

}  // namespace mr
