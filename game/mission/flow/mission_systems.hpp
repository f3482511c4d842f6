#pragma once
// The mission flow's context `MissionSystems`: the same view as `UiSystems` (the Simulation, its
// World, its read-only EeRam and a fresh SimMemory), built on the stack for one call, owning
// nothing. Through it run the mode machine, the clock and trigger flags, the radio requests and
// result messages, banners and music channels. The EE words they share are named here.

#include "game/frontend/game.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/save_data.hpp"
#include "game/machine/boot_image.hpp"
#include "game/machine/pad_work_area.hpp"
#include "game/mission/hud/ui_systems.hpp"

#include <cstdint>
#include <ctime>
#include <vector>

namespace mr {

namespace flow_ee {
// Mission frame and mode machine.
inline constexpr std::uint32_t kExitCode = 0x3A8864;     // u32
inline constexpr std::uint32_t kMissionFlags = 0x3A8868;  // u32; bit 3 while cleared, bit 4 no radio
inline constexpr std::uint32_t kExitRequest = 0x3A9413;   // u8: 1 quit, 2 restart, 4 cleared, 5 failed
inline constexpr std::uint32_t kEndCountdown = 0x3A9410;  // s16, frames
inline constexpr std::uint32_t kHudHide = msgee::kHudHideByte;  // u8
inline constexpr std::uint32_t kWindowState = 0x3A88D0;   // u8
inline constexpr std::uint32_t kBannerKind = 0x3A890A;    // s16
inline constexpr std::uint32_t kBannerStep = 0x3A890C;    // s16, 0 when no banner shows
inline constexpr std::uint32_t kEventStep = 0x3A93A8;     // u32
using msgee::kCameraBlend;  // f32, 1.0 when blended
inline constexpr std::uint32_t kFlashState = 0x3A88EE;    // s16
inline constexpr std::uint32_t kCampaignFlags = kEeSaveData;  // the save data's first u32; bit 0 the long opening was shown
inline constexpr std::uint32_t kStageIndex = 0x3A8808;    // u32, the stage's index file
inline constexpr std::uint32_t kMissionResults = 0x3A8E80;  // u32, the MissionResults record
inline constexpr std::uint32_t kResultsScore = 0x1C;        // s32 of MissionResults
inline constexpr std::uint32_t kResultsRank = 0x24;         // s16 of MissionResults
inline constexpr std::uint32_t kEndFocusKind = 0x3A8878;  // u32
inline constexpr std::uint32_t kEndFocusUnit = 0x3A887C;  // s32
inline constexpr std::uint32_t kSecondFocus = 0x3A8880;   // u16
inline constexpr std::uint32_t kEpilogueArgument = 0x3A84EB;  // s8
inline constexpr std::uint32_t kPad0Buttons = mr::kPadPressed;  // u16 of the first pad's second work area
// Music channels: c's current track at + 4c (-1 none), its state value at + 4c.
inline constexpr std::uint32_t kBgmTrack = 0x3A9388;
inline constexpr std::uint32_t kBgmState = 0x3A9398;
inline constexpr std::uint32_t kBgmCooldown = 0x1ED8160;  // s32, shared by both channels
// Mission clock.
// The clock's words are the message player's: frames left (1/60 s), running, enabled, started,
// stopped, and the limit in 1/100 s.
using msgee::kClockEnabled;
using msgee::kClockFrames;
using msgee::kClockLimit;
using msgee::kClockRunning;
using msgee::kClockStarted;
using msgee::kClockStopped;
inline constexpr std::uint32_t kElapsedSeconds = 0x3A85D4;   // s32
inline constexpr std::uint32_t kRemainingSeconds = 0x3A85D8;  // s32
inline constexpr std::uint32_t kOutcomeDecided = 0x3A84D5;   // u8
inline constexpr std::uint32_t kTriggers = 0x30B380;         // u8 per flag; its shadow 63 bytes on
inline constexpr std::uint32_t kTriggerShadow = 63;
// Radio and result messages.
using msgee::kRadioScene;  // u32, UI script slot 0's MsgWorkArea
inline constexpr std::uint32_t kRadioRequest = 0x3A9426;  // s16, negative: none pending
inline constexpr std::uint32_t kRadioKind = 0x3A9428;     // u16
inline constexpr std::uint32_t kDefaultSpeaker = 0x3A84E2;  // u16
inline constexpr std::uint32_t kResultIndex = 0x3A8598;   // u8, 255 none
inline constexpr std::uint32_t kResultShown = 0x3A8599;   // u8
inline constexpr std::uint32_t kResultOpened = 0x3A85C8;  // u8
inline constexpr std::uint32_t kResultTexts = 0x30B088;   // 14 u32 text addresses
inline constexpr std::uint32_t kResultCount = 14;
inline constexpr std::uint32_t kStage23KillPending = 0x1ED2C30;  // stage 23: u8 per player member (3g + m)
inline constexpr std::uint32_t kStage23GroupBytes = 0x1ED2C40;   // stage 23: 16 u8
inline constexpr std::uint32_t kResultBuffer = 0x1ED2C50;  // the next buffer starts 256 bytes on
inline constexpr std::uint32_t kResultBufferSize = 256;
inline constexpr std::uint32_t kResultSuffix = 0x3A85B0;
inline constexpr std::uint32_t kResultX = 0x3A85B8;  // f32
inline constexpr std::uint32_t kResultWidth = 0x3A85C0;
inline constexpr std::uint32_t kResultHeight = 0x3A85C4;
// Mission status.
inline constexpr std::uint32_t kStage = 0x3A84D3;          // u8
inline constexpr std::uint32_t kObjectiveType = 0x3A85F8;  // s16
inline constexpr std::uint32_t kScriptPhase = 0x3A85D0;    // s16: 0 opening, 1 play, 99 end
inline constexpr std::uint32_t kSubStep = 0x3A85D2;        // s16
inline constexpr std::uint32_t kObjectiveDone = 0x3A84D6;  // u8
inline constexpr std::uint32_t kPlayTime = 0x3A8564;       // u32
// Window machine.
inline constexpr std::uint32_t kWindowTimer = 0x3A9424;    // s16
inline constexpr std::uint32_t kScriptResult = 0x3A8888;   // u32
inline constexpr std::uint32_t kPad0Status = 0x3AA220;     // u64
inline constexpr std::uint32_t kCaptureValue = 0x3A88FC;   // u32
inline constexpr std::uint32_t kCaptureSlot = 0x3A8288;    // u8, the slot that serves the request
inline constexpr std::uint32_t kCaptureRequest = 0x3A82A4;  // u32
inline constexpr std::uint32_t kCapture2Slot = 0x3A8289;    // u8
inline constexpr std::uint32_t kCapture2Request = 0x3A82A8;  // u32
inline constexpr std::uint32_t kCapture2Byte = 0x3A82AC;    // u8
inline constexpr std::uint32_t kFrameCallback = 0x3A82B0;   // u32
// The frame's two effect lists (PrimPackets) and their item counts.
inline constexpr std::uint32_t kLineList = 0x3A87D0;
inline constexpr std::uint32_t kSpriteList = 0x3A87D4;
inline constexpr std::uint32_t kLineCount = 0x3A87E4;
inline constexpr std::uint32_t kSpriteCount = 0x3A87E8;
// Rectangles go into the sprite list while it holds fewer items than this.
inline constexpr std::uint32_t kSpriteListRoom = 105;
// Objectives and the opening and end sequences.
inline constexpr std::uint32_t kTargetCount = 0x3A85E2;      // s16, entries of the target list
inline constexpr std::uint32_t kTargetList = 0x30B348;       // {s8 group, s8 member} per entry
inline constexpr std::uint32_t kTargetsRequired = 0x3A85E4;  // s16
inline constexpr std::uint32_t kTargetsLeft = 0x3A85E6;      // u16
inline constexpr std::uint32_t kTargetMessage = 0x3A85E8;    // s16: 1 gives message 8, else 13
inline constexpr std::uint32_t kTargetsActive = 0x3A85EA;    // u16
inline constexpr std::uint32_t kMembersRequired = 0x3A85EC;  // s16
inline constexpr std::uint32_t kMembersActive = 0x3A85EE;    // u16
inline constexpr std::uint32_t kObjectiveCount = 0x3A85F2;   // u16
inline constexpr std::uint32_t kGroupsLost = 0x3A84D7;       // u8
inline constexpr std::uint32_t kResultUnit1 = 0x3A8618;      // u8 group, u8 member (0xFF: none)
inline constexpr std::uint32_t kResultUnit2 = 0x3A8620;
inline constexpr std::uint32_t kOpeningTimer = 0x3A84BC;     // u32
inline constexpr std::uint32_t kEndTimer = 0x3A84C0;         // u32
inline constexpr std::uint32_t kAbleGroups = 0x308C50;       // u8 table of the image
inline constexpr std::uint32_t kPlayStarted = 0x3A835C;      // u32, zeroed when play starts
inline constexpr std::uint32_t kStageVariant = 0x3A84D2;     // u8
inline constexpr std::uint32_t kClosingLine = 0x3A8674;      // s32, the next closing line of stage 21
// Music cues.
inline constexpr std::uint32_t kCueFired = 0x1ED8150;      // u32 per cue set
inline constexpr std::uint32_t kCuePrevRequest = 0x1ED8158;  // s32
inline constexpr std::uint32_t kCuePrevTrack = 0x1ED815C;  // s32
inline constexpr std::uint32_t kCueSilence = 0x1ED8164;    // s16, frames without channel-0 music
inline constexpr std::uint32_t kCueLimit9 = 0x1ED81D4;     // s16
inline constexpr std::uint32_t kCueSet0 = 0x30C8C8;        // + 256 x block number
inline constexpr std::uint32_t kCueSet1 = 0x30E3C8;
// Channel c's pending request: track (-1 none), stream flag, state value, cooldown at + 4c each.
inline constexpr std::uint32_t kBgmRequest = 0x3A8730;
inline constexpr std::uint32_t kBgmRequestStream = 0x3A8738;
inline constexpr std::uint32_t kBgmRequestState = 0x3A8740;
inline constexpr std::uint32_t kBgmRequestCooldown = 0x3A8748;
// Camera shake and glare that units and stage scripts request.
inline constexpr std::uint32_t kGlareRequest = 0x3A888C;  // u32
inline constexpr std::uint32_t kGlareUnit = 0x3A8890;     // u16, the unit the glare comes from
// Stage scripts.
inline constexpr std::uint32_t kScriptStartWord = 0x3A85E0;  // s16, zeroed by the first pass
inline constexpr std::uint32_t kTimeLimit = 0x3A85F4;       // s32 seconds, 0 none
inline constexpr std::uint32_t kCommonTriggerTable = 0x3080A8;
inline constexpr std::int32_t kTriggerWords = 61;
// The map backdrop's band follows the camera: its offsets (s32 pixels), the view pitch (f32) and
// the yaw that scrolls the band five widths (f32, data of the image).
inline constexpr std::uint32_t kBandOffsetX = 0x3A8850;
inline constexpr std::uint32_t kBandOffsetY = 0x3A8854;
inline constexpr std::uint32_t kViewPitch = 0x3109FC;
inline constexpr std::uint32_t kBandYawScale = 0x3A770C;
}  // namespace flow_ee

struct MissionSystems : UiSystems {
    explicit MissionSystems(Simulation& sim) : UiSystems(sim) {}

    // Mode machine (mode_machine.cpp).
    void set_mission_mode(std::uint8_t mode);
    std::int32_t mission_phase();
    std::int32_t campaign_part();
    std::int32_t end_variant(bool special);
    void mode_not_ported(const char* label);
    bool try_start_play();
    void end_camera();
    float random_angle(std::uint32_t address);
    std::int32_t ending_mode_step();
    void show_banner(std::uint16_t kind);
    // Music channels.
    void bgm_start(std::int32_t channel, std::int32_t track, std::int32_t stream_flag, std::int32_t state,
                   std::int32_t cooldown);
    void bgm_stop(std::int32_t channel, std::int32_t fade);
    void bgm_stop_all();

    // Clock and trigger flags (mission_clock.cpp).
    void set_time_limit(std::int32_t seconds);
    void start_clock();
    void stop_clock();
    void clock_announcements();
    void set_trigger(std::int32_t n);
    void clear_trigger(std::int32_t n);

    // Radio and result messages (radio.cpp).
    std::uint32_t radio_block_for(std::int32_t n);
    std::uint32_t radio_message_id(std::int32_t n, std::int32_t variant);
    std::int32_t radio_message_kind(std::int32_t n);
    std::int32_t radio_request(std::int32_t n, std::int32_t flag);
    std::int32_t radio_request_line(std::uint16_t speaker, std::int32_t n);
    std::int32_t radio_request_default(std::int32_t n);
    void result_message_open(std::int32_t index);
    void result_message_place(std::uint32_t index);

    // Bearings, field of view and line of sight of the squad AI (squads/detection/bearings.cpp).
    // Degrees: 0 toward +z, 90 toward +x, 180 (or -180) toward -z.
    std::int16_t member_bearing(std::int32_t g, std::int32_t m, std::int32_t g2, std::int32_t m2);
    std::int16_t point_bearing(std::int32_t x1, std::int32_t z1, std::int32_t x2, std::int32_t z2);
    bool detection_fov_test(std::int32_t g, std::int32_t m, std::int32_t target_group, std::int32_t target_slot);
    // True when nothing on the byte height layer blocks the ray from point 1 to point 2.
    bool detection_line_of_sight(std::int32_t layer, std::int32_t x1, std::int32_t y1, std::int32_t z1,
                                 std::int32_t x2, std::int32_t y2, std::int32_t z2);

    // Detection passes of the squad AI (squads/detection/detection_passes.cpp). Side 1: the player
    // side (groups 0..7) looks at the enemy (8 and up); side 0 the other way. Groups from 40 on
    // neither look nor are looked at.
    void detection_pass(std::int32_t side);
    void detect_target(std::int32_t side, std::int32_t g, std::int32_t m, std::int32_t range, std::int32_t kind);
    std::int16_t eye_height(std::int32_t g, std::int32_t m, std::int32_t looking);
    std::int16_t group_detection_range(std::int32_t g);
    std::int32_t sensor_range(std::int32_t g, std::int32_t m, std::int32_t kind);
    std::int16_t sensor_map_penalty(std::uint32_t map_word, std::uint32_t offset_byte, std::int32_t g, std::int32_t m);
    std::uint8_t sensor_map_byte(std::uint32_t map_word, std::int32_t cell_x, std::int32_t cell_z);
    std::int32_t strength_goal(std::int32_t g, std::int32_t slot);
    std::int8_t signal_strength(std::int32_t g, std::int32_t slot);
    // Sensor fields, area events and group sensor values (squads/detection/sensor_values.cpp).
    void update_sensor_values();
    void event_distances();
    void apply_sensor_profile(std::int32_t g);
    void clear_sensor_event(std::int32_t g);
    void set_member_emitter(std::int32_t g, std::int32_t m, std::uint16_t radius, std::int8_t kind);
    // Target choice and coordination (squads/detection/target_choice.cpp).
    void target_coordination();
    void choose_target(std::int32_t g, std::int32_t m);
    void keep_target(std::int32_t g, std::int32_t m);
    bool target_timer_expired(std::int32_t g, std::int32_t m, std::int32_t target_group);
    void cap_target_timer(std::int32_t g, std::int32_t m);
    // Loss statistics and squad radio voices (squads/detection/loss_stats.cpp).
    void update_ai_stats();
    void radio_voices();

    // The camera stage (squads/camera/camera_stage.cpp): follow and blend, the matrices, the
    // listener block. Matrices are 16 floats, row after row (row vectors).
    void camera_update();
    void camera_follow();
    float* camera_view_matrix(float out[16], std::uint32_t view_record);
    float* camera_projection(float out[16], std::uint32_t view_record);
    void camera_read_vec4(float out[4], std::uint32_t address);
    void camera_read_mat4(float out[16], std::uint32_t address);
    void camera_write_mat4(std::uint32_t address, const float m[16]);

    // Objectives, opening and end sequences (objectives.cpp). The scans work on the check's count
    // n, its result message k and the two result units (group, member; group 0xFF: none).
    struct ObjectiveScan {
        std::int32_t n = 0;
        std::int32_t k = -1;
        std::uint8_t u1_group = 0xFF, u1_member = 0, u2_group = 0xFF, u2_member = 0;
    };
    void objective_check();
    void target_scan(bool marking, bool active_count, ObjectiveScan& scan);
    std::int32_t member_scan(std::int32_t first, std::int32_t end, ObjectiveScan& scan);
    bool escorts_arrived(ObjectiveScan& scan);
    bool in_target_list(std::int32_t group, std::int32_t member);
    void objective_fail(std::int32_t message, bool skip_default_speaker, const ObjectiveScan& scan);
    std::int32_t mission_failed();
    std::int32_t mission_cleared();
    void player_squads_check();
    void set_result_units(std::uint8_t g1, std::uint8_t m1, std::uint8_t g2, std::uint8_t m2);
    void opening_step();
    void end_sequence_step();
    void result_window_keep();
    void result_window_close();
    bool group_has_active(std::int32_t group);
    bool group_lost(std::int32_t group);
    void set_group24_members_byte(std::uint8_t value);
    // Squad-AI records (a group outside the World's records reads 0 and takes no writes).
    std::uint16_t squad_word(std::int32_t group, std::uint32_t offset);
    void set_squad_byte(std::int32_t group, std::uint32_t offset, std::uint8_t value);
    std::uint8_t member_status(std::int32_t group, std::int32_t member);
    // The first u32 of the mission tally (ai.stats): the objective and bonus bits.
    std::vector<std::uint8_t>& tally();
    void or_bonus_bits(std::uint32_t bits);

    // Results, records and awards (mission_results.cpp).
    void score_thresholds();
    std::int32_t add_capped(std::uint32_t address, std::int32_t value);
    bool all_bytes_one(std::uint32_t address, std::int32_t n);
    void award_raise(std::uint32_t address);
    std::int32_t mission_list_position(std::int32_t mission);

    // Stage script dispatch (stage_scripts.cpp).
    void run_mission_script();
    void run_group_handlers();
    void common_mission_script();
    void common_trigger(std::uint32_t routine);
    // Stage 0x16's and 0x17's own scripts (stage22_script.cpp, stage23_script.cpp); stage 0x42 runs
    // stage 0x17's group handlers.
    void stage22_script();
    void stage22_trigger(std::uint32_t routine);
    void stage22_groups();
    void stage23_script();
    void stage23_trigger(std::uint32_t routine);
    void stage23_groups();
    void stage23_group_handler(std::uint32_t routine);
    // Stages 1 to 6 and 0x42 (stage1_script.cpp .. stage6_script.cpp, stage66_script.cpp); stage
    // 0x42 has no group scan of its own.
    void stage1_script();
    void stage1_trigger(std::uint32_t routine);
    void stage1_groups();
    void stage2_script();
    void stage2_trigger(std::uint32_t routine);
    void stage2_groups();
    std::int32_t stage2_targets_down();
    void stage3_script();
    void stage3_trigger(std::uint32_t routine);
    void stage3_groups();
    void stage3_group_handler(std::uint32_t routine);
    void stage4_script();
    void stage4_trigger(std::uint32_t routine);
    void stage4_groups();
    void stage4_group_handler(std::int32_t g, std::uint32_t routine);
    void stage4_progress(std::int32_t k);
    void stage5_script();
    void stage5_trigger(std::uint32_t routine);
    void stage5_groups();
    void stage5_group_handler(std::uint32_t routine);
    void stage6_script();
    void stage6_trigger(std::uint32_t routine);
    void stage6_groups();
    void stage66_script();
    void stage66_trigger(std::uint32_t routine);

    // The event sequence and the script camera (event_sequence.cpp).
    void event_sequence_step();
    void event_sequence_reset();
    void freeze_step();
    bool drop_in_start();
    bool drop_in_step();
    void camera_shot(float x, std::int32_t group, std::int32_t member, std::int32_t keep, std::int32_t type,
                     std::int32_t pitch_kind, std::int32_t height);
    void hold_unit(std::int32_t unit);
    void hold_all();
    std::int32_t first_leader(std::int32_t start);
    void unit_command_here(std::int32_t unit, std::int32_t kind);
    void add_map_marker(float x, float z, std::uint32_t value, std::uint32_t list, std::uint8_t kind,
                        std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t last);
    // The glare's state machine and colour (screen_effects.cpp).
    void glare_update();
    void set_glare_colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
};

// The bearing entries of the squad AI, under the EE floating-point mode.
std::int16_t squad_member_bearing(Simulation& sim, std::int32_t g, std::int32_t m, std::int32_t g2,
                                  std::int32_t m2);
std::int16_t squad_point_bearing(Simulation& sim, std::int32_t x1, std::int32_t z1, std::int32_t x2,
                                 std::int32_t z2);

// The mode machine's step (then the music cues), and the frame's effect lists.
void mode_machine(MissionSystems& ms);
void effects_begin(UiSystems& ui);
void effects_end(UiSystems& ui);
// One window machine step.
void window_machine(UiSystems& ui);
// Window states in which the mission tick is held (a menu, radio or result window has the screen).
bool holds_tick(std::uint8_t window_state);
// The music cues after every mode-machine step: the winning cue's request, then the two channels.
void mission_music_cues(MissionSystems& ms);

// The results of a cleared mission, its best records, the pilots' records and the awards.
void compute_mission_results(MissionSystems& ms);
void record_mission_result(MissionSystems& ms);
void pilot_stats_update(MissionSystems& ms);
void update_pilot_records(MissionSystems& ms);
void campaign_unlocks(MissionSystems& ms);
// The date stamp of a best record from a local time: 0, second, minute, hour, 0, day, month, year
// mod 100 as BCD bytes, byte 0 lowest.
std::uint64_t bcd_datetime(const std::tm& local);

}  // namespace mr
