#pragma once
// The game program's host of the console game: owns the front end's BootImage, the options, the
// pads and sound requests of the current tick, the message and note lists and, while a mission
// runs, the mission's EE RAM copy, World and Simulation. It is also the MemSource through which
// renderers and the audio side read EE memory without knowing whether a mission runs.

#include "game/frontend/game_options.hpp"
#include "game/frontend/mission_stats.hpp"
#include "game/frontend/randomizer_settings.hpp"
#include "game/frontend/session_position.hpp"
#include "game/frontend/supply_allowance.hpp"
#include "game/machine/boot_image.hpp"
#include "game/machine/ee_ram.hpp"
#include "game/machine/frame_words.hpp"
#include "game/machine/mem_source.hpp"
#include "game/machine/pad_report.hpp"
#include "game/machine/sound_request.hpp"

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mr {

class Simulation;
class TextureBank;
struct PremissionServices;
struct World;
struct MapViewCache;  // game/frontend/map_view.hpp
enum class SaveWriteStep : int;  // game/frontend/save_files.hpp

// The front end's log lists, which translated code appends to through the BootImage.
struct BootLog {
    std::vector<std::string> lines;
    std::vector<std::string> notes;
    std::vector<std::string> errors;
};

// Appends to the boot log of a BootImage; nothing when it has none.
inline void boot_log_line(BootImage& boot, std::string text) {
    if (boot.log_sink != nullptr) boot.log_sink->lines.push_back(std::move(text));
}
inline void boot_log_note(BootImage& boot, std::string text) {
    if (boot.log_sink != nullptr) boot.log_sink->notes.push_back(std::move(text));
}
// The note, unless the notes already hold it.
inline void boot_log_note_once(BootImage& boot, const std::string& text) {
    if (boot.log_sink == nullptr) return;
    for (const std::string& note : boot.log_sink->notes)
        if (note == text) return;
    boot.log_sink->notes.push_back(text);
}

// The note of a routine that the game program's start-up hands down (an entry of the pre-mission
// services, a PC step of the mission boot, a mission routine) when the table in use lacks it: the
// program's own start-up installs every one (tests/unit/host_entry holds that), so only a test
// that builds its own table meets this, and the feature is then off, not missing from the port.
inline std::string hook_not_installed(std::string_view hook, std::string_view what_is_off) {
    return std::string(hook) + " not installed: " + std::string(what_is_off);
}

// Where the game stands.
enum GamePhase : std::int32_t {
    kPhaseBoot = 0,
    kPhaseLogos = 1,
    kPhaseTitle = 2,
    kPhaseCampaign = 3,
    kPhaseMission = 4,
    kPhaseExit = 5,
};

// EE words the host reads.
inline constexpr std::uint32_t kEeTopMachineState = 0x3A82D8;  // u16
inline constexpr std::uint32_t kEeCampaignState = 0x3A82F0;    // s16, read sign-extended
inline constexpr std::uint32_t kEeMissionNumber = 0x313CE8;    // u8
inline constexpr std::uint32_t kEeProgramNumber = 0x313CE9;    // u8
inline constexpr std::uint32_t kEeRoundNumber = 0x313CEA;      // u8, counted from 0

// The top state machine (top_machine.cpp): its state, `TopMachineState`, is the s16 at
// kEeTopMachineState; a value outside 0..6 is reset to 0 by the frame that finds it.
enum TopMachineState : std::int16_t {
    kTopBoot = 0,
    kTopShutdown = 1,
    kTopLogos = 2,
    kTopBootImage = 3,
    kTopAttract = 4,
    kTopTitle = 5,
    kTopCampaign = 6,
};
inline constexpr std::uint32_t kEeContinueWord = 0x3A82DC;  // s16: 1 after CONTINUE, 0 after NEW GAME
inline constexpr std::uint32_t kEeLogosStep = 0x3A831A;     // s16: 0 first logos frame, 1 second
inline constexpr std::uint32_t kEeAttractTable = 0x304A30;  // u16 movie numbers
inline constexpr std::uint32_t kEeBootFileName = 0x267700;  // u32: EE address of the boot file's name
inline constexpr std::uint32_t kEeBootFileAddress = 0x267710;  // u32: where the boot file was loaded
inline constexpr std::uint32_t kEeFrontEndBooted = 0x3A8054;   // u8: 1 once UI and sound booted

struct GameMouse {
    std::int32_t x = -1;  // game pixels of 640 x 448; -1 outside the game area
    std::int32_t y = -1;
    std::int32_t clicks = 0;
    std::int32_t wheel = 0;
    std::uint8_t moved = 0;
};

// TEAM SETUP's own rows on top of the console screen: the shield and melee rows of the MASTER MENU,
// the sub-list kind they open (-1 none, 6 shield, 7 melee) and the suit the card previews while the
// suit list is open (-1 none). Only TEAM SETUP reads and writes it.
struct TeamSetupExtras {
    std::uint8_t shield_armed = 0;
    std::uint8_t shield_list_open = 0;
    std::uint8_t shield_at_opening = 0;
    std::uint8_t melee_armed = 0;
    std::int16_t kind_override = -1;
    std::int16_t preview_suit = -1;
};

struct TransitionChannel {
    std::uint8_t stepped = 0;
    std::uint8_t holding = 0;
};

// The front end's route map of the current frame: the route-map scene shows it and places its
// camera; the frame step clears the shown flag at its start.
struct MapScene {
    std::uint8_t shown = 0;
    float origin_x = 0.0f;
    float origin_z = 0.0f;
};

// The movie request that the movie player takes between two ticks.
struct PendingMovie {
    int number = -1;  // -1 when the pending id is in no entry of the movie table
    std::uint16_t volume = 0;
    bool skippable = false;  // START may end it
};

class Game : public MemSource {
public:
    // Loads the BootImage from the data folder (its errors pass out) and takes the options over.
    Game(const std::filesystem::path& data_folder, GameOptions options);
    ~Game() override;
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Without a mission: the BootImage's word for 0x100000..0x1FFFFFC, 0 elsewhere. With one: the
    // Simulation's read.
    std::uint32_t read32(std::uint32_t address) const override;
    void read_words(std::uint32_t address, std::uint32_t* destination, std::size_t count) const override;
    // One EE byte for host code: the front end's, masked into its image; with a mission, the
    // mission's own view of its memory (the page the mission wrote wins over its EeRam), with that
    // view's checks.
    std::uint8_t read8(std::uint32_t address) const;
    // Four words for the audio side's emitter positions; false (destination untouched) outside
    // 0x100000..0x1FFFFF0 without a mission.
    bool read_vec4(std::uint32_t address, std::uint32_t destination[4]) const;
    std::uint32_t game_clock() const { return read32(kEeGameClock); }

    // One game tick; true when the phase is exit after the frame. An error that ends a tick in which
    // the archive loader loaded a file leaves as GameFileError naming the last file loaded, its text
    // followed by "(game file being read: <file> in CDA.PAK)"; other errors leave unchanged.
    bool tick();
    // Ports other than 0 and 1 are ignored.
    void set_pad(int port, const PadReport& report);
    // Game ticks per second for the main loop: 30 with a mission, else 60 / the frame step
    // (60 for a step of 0 or below, never below 1).
    int tick_rate() const;
    GsMemory& gs_memory() { return boot_->gs_memory; }
    bool message_scenes_on() const { return options_.message_scenes; }
    bool story_scenes_skipped() const { return !options_.message_scenes || options_.randomizer.skip_story; }
    // Adds the note unless an equal one is there.
    void note_once(const std::string& text);
    // Adds a line to the message list.
    void add_message(std::string text) { messages_.push_back(std::move(text)); }
    // The command line's load slot preselects a slot on the first LOAD screen only.
    bool load_slot_used() const { return load_slot_used_; }
    void mark_load_slot_used() { load_slot_used_ = true; }

    // The cleared-campaign save prompt (campaign state 12): one frame; 1 when it is over. Its
    // answer step: 1 when the prompt has finished.
    std::int32_t cleared_save_prompt();
    std::int32_t cleared_save_answer();

    // One line describing where the game stands.
    std::string state_text() const;
    // The position the session line reports.
    SessionPosition session_position() const;

    // The BootImage's settings mirror from the options and the effective seed.
    void push_settings();
    // Settings changed in the PC menu.
    void apply_randomizer_settings(const RandomizerSettings& settings);

    // Front-end sound effects: play effect n without an emitter (its handle, 0 when refused) and
    // stop the effect of a handle.
    std::uint32_t fe_sound_play(std::int32_t n);
    void fe_sound_stop(std::uint32_t handle);
    // The front end's calls of the emulated sound driver (FeSoundSystems over the BootImage's EE
    // RAM, the stream slots and the sound requests; notes through note_once).
    void fe_sound_rpc(std::uint32_t command, std::uint32_t argument);
    // The option word's vibration bit into the vibration enable byte, and its output mode.
    void fe_options_apply();
    // Stream start request of kind 1 (music) or 0.
    bool fe_stream(std::int32_t entry, std::uint32_t repeat, bool music);
    std::int32_t fe_stream_status(std::int32_t entry);
    // The two stops let a fading stream play out its tail while message scenes are on.
    bool fe_stream_stop(std::int32_t entry, std::uint32_t fade);
    void fe_stream_stop_all(std::uint32_t fade);
    // The sound start-up of the boot state: flags, the empty stream queue and channels, the voice
    // directory "VCINFO00.IK" and the effect table of "SX_SOUND.BIN" copied into EE memory, three
    // log lines. std::runtime_error when the directory is missing or shorter than its count.
    static void sound_boot(BootImage& boot);

    // Movie requests: the request words in EE memory that the movie player answers.
    // Asks for movie number n of the table ("movie: MV%d.PSS requested ..."); with movies off the
    // request is answered at once.
    void movie_request(int number);
    void set_movie_skip_mode(std::uint8_t value);
    // The attract movie: requests it and answers false, then true on the next call once the step
    // counter is set.
    bool attract_movie_step(int number);
    // The pending request, if any; changes nothing.
    std::optional<PendingMovie> pending_movie() const;
    // The outcome of the pending request: clears the id and the volume and adds
    // "movie: MV%d.PSS <text>". Nothing without a pending request.
    void movie_done(const std::string& text);

    // Front-end pad vibration (the pattern player over the BootImage's EE RAM).
    std::int32_t vibrate(std::int32_t pattern, std::uint16_t priority);
    void vibration_stop();
    void vibration_frame(std::int32_t frame_step);
    void vibration_apply();
    void vibration_reset();
    void vibration_motor(std::int32_t motor, std::uint8_t level);

    // The tick's pad reports into the front end's pad work areas: pad 0 as reported when it is
    // analog, else neutral; pad 1 always neutral.
    void write_pads();

    // Services of other subsystems that the frame step calls.
    // One frame of the game's top state machine (front end): boot, logos, boot image, attract
    // movie, title and campaign, with the host phase of each and one generator step per frame but
    // in the shutdown state.
    void top_machine();
    // The top machine's frame as the frame step runs it: Game::top_machine. Tests of the rest of
    // the frame step put a stand-in here.
    std::function<void(Game&)> top_machine_frame;
    // The title screen and the campaign machine as the top machine calls them; empty (as made):
    // FrontEnd::title_screen and Game::campaign_step. Tests put stand-ins here.
    std::function<std::int32_t(Game&)> title_screen_frame;
    std::function<std::int32_t(Game&, std::int32_t)> campaign_frame;
    // Story progress after a won story mission of the first round: the roster for the next
    // mission, the NEW markers and the next briefing's notices, and one message line (front end).
    void story_progress();

    // The campaign state machine (campaign.cpp): one frame; 1 only from state 1 (back to the
    // title). The continue word is 1 after CONTINUE, 0 after NEW GAME.
    std::int32_t campaign_step(std::int32_t continue_word);
    // CampaignState = state (16 bits) with the entered flag set.
    void set_campaign_state(std::int32_t state);
    std::int32_t campaign_state() const;
    // The briefing assets of the current mission, then the campaign screens' common objects.
    void build_campaign_screens();

    // Program missions (program_missions.cpp). A training program's stage (41..50) swaps the
    // training template in place of the campaign's save data; the restore puts the campaign back
    // and checks it against the swap copy; the scan opens program-list entries whose conditions hold.
    void program_mission_swap_in(std::int32_t stage);
    void program_mission_restore();
    void program_list_scan();

    // The mission boot (mission boot): runs the mission load on the BootImage within the heap
    // budget, with retries, and hands the booted mission over; the restart flag changes nothing.
    // The restore of the front end's EE image after a mission: the stage set-up's image when the
    // flag is set and that image exists, else the campaign's; the save data, the stage and record
    // tables and nine state words carried over. A filled entry of `services` takes either call.
    void mission_boot(std::int32_t restart);
    void scene_teardown(std::int32_t flag);
    // The mission load that each boot attempt runs: empty (as made), mission_load on the
    // BootImage. Tests of the boot driver put stand-ins here.
    std::function<void(Game&)> mission_load_step;
    // Mission boots begun so far.
    std::int32_t boot_count() const { return boot_count_; }
    std::int32_t restart_count() const { return restart_count_; }
    // The carried-over block of a mission's end: 752 bytes of EE 0x2C5000.. and four state words
    // (768 bytes). The collect first stops the mission's sound and takes its stream slots; the
    // restore writes the block into the BootImage.
    static constexpr std::size_t kCarryOverSize = 768;
    // The stage epilogue's model instances, made on the BootImage before the mission runs: for each
    // of the stage's up to three epilogue names, the models its resource list names (mission boot).
    std::map<std::string, std::vector<std::uint32_t>> epilogue_models_setup();
    void carry_over_collect(std::vector<std::uint8_t>& block);
    void carry_over_restore(const std::vector<std::uint8_t>& block);
    // The mission number of the round (save header byte).
    std::int32_t current_mission() const;
    // What the later subsystems serve to the front end; FrontEnds made over this Game take it when
    // they have no table of their own. Tests put recording stand-ins here.
    const PremissionServices* services = nullptr;
    // TEAM SETUP's extra rows; its previewed suit is what the sortie team display shows in place of
    // the edited pilot's suit.
    TeamSetupExtras team_setup_extras;

    // Copies of the whole EE RAM taken just before and just after the stage set-up, and the
    // campaign's save data as a training program found it (32,064 bytes or empty).
    std::vector<std::uint8_t>& pre_stage_image() { return saved_images_[0]; }
    std::vector<std::uint8_t>& post_stage_image() { return saved_images_[1]; }
    std::vector<std::uint8_t>& program_swap_copy() { return saved_images_[2]; }
    // The EE RAM as the last mission boot found it, which a restart in place boots from again.
    std::vector<std::uint8_t>& boot_entry_image() { return saved_images_[3]; }
    // The last team roll's record; its `active` switches the TEAM SETUP randomizer locks on.
    SupplyAllowance& supply_allowance() { return supply_allowance_; }

    // Native saves (front end): the card system table in EE memory filled from the system file at
    // start-up; LOAD of a slot file into the save-data region and SAVE of it, with the system file
    // written after; the campaign block taken from and copied into the card table. Failures set
    // the last save error, successes empty it.
    void native_saves_load_system();
    bool native_load_slot(std::int32_t slot);
    bool native_save_slot(std::int32_t slot);
    void card_status_merge();
    void save_region_copy();
    const std::string& last_save_error() const { return save_text_; }
    // The save folder (empty when the options gave none).
    std::filesystem::path save_folder() const;
    // The PC's local time for the clock stamps of SAVE and the mission statistics file; empty: the
    // system clock. Tests set a time.
    std::function<std::tm()> card_clock;
    // card_clock's time, or the system's local time (all zero when the system has none).
    std::tm local_time() const;
    // Called by SAVE's two file writes between their steps (save_files.hpp); empty in the game.
    // Tests cut a SAVE there as a crash would.
    std::function<void(const std::filesystem::path&, SaveWriteStep)> save_write_hook;
    // Empty when the card came from an intact system file or there was none; otherwise what the
    // title tells the player: that the system file was damaged or missing and which copy was used.
    const std::string& card_notice() const { return card_notice_; }
    // Ends the running mission: its memory, World and Simulation go, the front end takes over
    // (mission boot).
    void mission_end();
    // Restarts the running mission in place (mission boot).
    void mission_restart();
    // Fills and keeps the statistics of a mission that ends or restarts; the mission must still
    // exist (PC additions).
    void record_mission_stats(std::int32_t exit_code);

    // The mission boot's hand-over: the Game takes a booted mission's memory, its World and the
    // Simulation made over the two, and runs it from the next frame on.
    void take_mission(std::unique_ptr<EeRam> memory, std::unique_ptr<World> world,
                      std::unique_ptr<Simulation> mission);
    // The mission's frame as the frame step runs it, returning the exit code: Simulation::frame.
    // Tests put a stand-in here.
    std::function<std::uint32_t(Simulation&)> simulation_frame;
    // Told of each texture bank a stage epilogue uploaded into the GS memory (at base blocks 0), so
    // that a renderer's own copy of that memory and its decoded textures follow.
    std::function<void(const TextureBank&)> texture_bank_uploaded;

    BootImage& boot() { return *boot_; }
    const BootImage& boot() const { return *boot_; }
    const GameOptions& options() const { return options_; }
    BootLog& boot_log() { return *boot_log_; }
    const std::vector<std::string>& messages() const { return messages_; }
    const std::vector<std::string>& notes() const { return notes_; }
    const std::vector<SoundRequest>& sound_requests() const { return sound_requests_; }
    std::vector<SoundRequest>& sound_requests() { return sound_requests_; }
    const PadReport& pad(int port) const { return pads_[port & 1]; }
    StreamSlotTable& stream_slots() { return stream_slots_; }
    GameMouse& mouse() { return mouse_; }
    std::uint32_t effective_seed() const { return effective_seed_; }
    std::int32_t phase() const { return phase_; }
    void set_phase(std::int32_t phase) { phase_ = phase; }
    std::uint32_t frame_counter() const { return frame_counter_; }
    Simulation* mission() const { return mission_.get(); }
    // Counts the missions handed over, so that a new mission is told from the one before even
    // where its Simulation takes the same address.
    std::int32_t mission_serial() const { return mission_serial_; }
    // The mission statistics: how many were recorded, the last one (null before the first), and
    // the LAST MISSION page's lines.
    std::uint32_t mission_stats_serial() const { return mission_stats_serial_; }
    const MissionStats* last_mission_stats() const { return has_last_mission_stats_ ? &last_mission_stats_ : nullptr; }
    const MissionTotals& mission_totals() const { return mission_totals_; }
    std::vector<std::string> mission_stats_page() const;
    const TransitionChannel& transition(int channel) const { return transitions_[channel & 1]; }
    MapScene& map_scene() { return map_scene_; }
    // The front end's map view (map_view.cpp): the cached EeRamView over the BootImage's EE RAM,
    // built on first use and again when that buffer has moved; the drop frees it (the next use
    // builds a new one). The route-map scene of a display frame: null unless the map is shown,
    // else the view with the map camera and the map's draw items. One map_update over the view
    // with the camera origin at (x, z), its writes brought into the front end's EE RAM.
    EeRamView& map_view();
    void drop_map_view();
    EeRamView* route_map_scene();
    void map_update_at(float x, float z);
    // The view, its stamp and the map's draw items (made on first use).
    MapViewCache& map_view_cache();
    std::int32_t last_exit_code() const { return last_exit_code_; }
    // The exit code of the mission that has just ended, waiting for the campaign, which resets it.
    std::int32_t ended_exit_code() const { return ended_exit_code_; }
    void set_ended_exit_code(std::int32_t code) { ended_exit_code_ = code; }

private:
    bool frame_step();
    // The mission part of a frame; true when the mission ended and the front end runs in the same
    // frame.
    bool mission_step();
    void upload_epilogue_banks(std::vector<std::string> names);

    std::optional<std::wstring> save_folder_;
    std::int32_t last_save_slot_ = -1;
    std::uint8_t save_flag_ = 0;
    std::string save_text_;
    std::string card_notice_;
    std::unique_ptr<BootLog> boot_log_;  // made before the boot image, which points at it
    std::unique_ptr<BootImage> boot_;
    GameOptions options_;
    GameMouse mouse_;
    std::uint32_t effective_seed_ = 0;
    std::uint8_t seed_flag_ = 0;
    std::int32_t phase_ = kPhaseBoot;
    std::array<PadReport, 2> pads_;
    std::unique_ptr<EeRam> mission_memory_;
    std::unique_ptr<World> mission_world_;
    std::unique_ptr<Simulation> mission_;
    std::array<std::vector<std::uint8_t>, 4> saved_images_;  // pre-stage, post-stage, program swap copy, mission boot
    SupplyAllowance supply_allowance_;
    std::int32_t restart_count_ = 0;
    std::int32_t boot_count_ = 0;
    std::int32_t mission_serial_ = 0;
    std::vector<SoundRequest> sound_requests_;
    StreamSlotTable stream_slots_{};
    std::uint8_t effects_pause_ = 0;
    std::array<TransitionChannel, 2> transitions_{};
    MapScene map_scene_;
    std::unique_ptr<MapViewCache> map_view_cache_;  // goes before the BootImage it views
    std::int32_t last_exit_code_ = 0;
    std::int32_t ended_exit_code_ = 0;
    std::vector<std::string> messages_;
    bool load_slot_used_ = false;
    std::vector<std::string> notes_;
    std::uint32_t frame_counter_ = 0;
    std::uint32_t mission_stats_serial_ = 0;
    MissionStats last_mission_stats_;
    bool has_last_mission_stats_ = false;
    MissionTotals mission_totals_;
};

}  // namespace mr
