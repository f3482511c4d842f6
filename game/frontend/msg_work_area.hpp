#pragma once
// MsgWorkArea: the 24,572-byte game-heap block (zero-filled, alignment 16, tag 192) that holds one
// loaded message scene: the address of its compiled script, its message objects, text field, 3D
// scene object, list widget and GS packets, and every state word of the player.
//
// The block lives in EE memory and is reached by address: code reads and writes it through the
// EE accessors at area + one of the offsets below. The packed struct is the layout's one
// statement; the offsets are checked against it, so a field cannot drift. Arrays of 16-bit words
// are not 2-aligned everywhere (delay_time at +0x48BA): always go through the byte accessors.

#include <cstddef>
#include <cstdint>

namespace mr {

#pragma pack(push, 1)
struct MsgWorkArea {
    std::uint32_t script;                  // EE address of the script database
    std::uint32_t objects;                 // EE address of 1, 2 or 3 consecutive 48-byte SpriteSets
    std::int16_t object_count;             // 1, 2 or 3 by kind
    std::uint8_t unused_0x0a[2];           //
    std::uint32_t text;                    // EE address of the scene's 128-byte TextField
    std::uint32_t scene_object;            // EE address of the 216-byte 3D scene object
    std::uint32_t menu;                    // EE address of the scene's MenuList
    std::uint32_t state_packet;            // 144-byte GS state packet, queued every frame
    std::uint32_t scissor_reset_packet;    // 64-byte packet setting the full-frame scissor
    std::uint32_t scissor_packet;          // 64-byte packet filled by the scrolling text
    std::int16_t entry_flags[128][3];      // from prefix 27; {1, 0, 0} by default
    std::int16_t camera_unit[128];         // read by the camera instruction of the radio scene
    std::uint8_t unused_0x424[0x4000];     //
    std::int16_t wait_limit[256];          // wait timer limits (slots 0..9 are counted)
    std::int16_t wait_state[256];          // 0 idle, 1 counting, 2 expired
    std::uint8_t grow_counter;             // 0..20, grow-in of the current step
    std::uint8_t entry_options[128];       // from prefix 24; 1 by default
    std::uint8_t clock_request;            // 0 none, 1 stop, 2 resume, 3 start, 4 start at the end
    std::uint8_t delay_state[10];          // 0 idle, 1 counting, 2 expired
    std::uint8_t delay_grow[10];           // grow-in of delayed sprites, 0..20
    std::int16_t delay_time[10];           //
    std::int16_t delay_limit[10];          //
    std::int16_t scroll_offset[10];        //
    std::int16_t step_cleared[10];         // cleared at step changes, otherwise not used
    std::int16_t voice_entry;              // sound-directory entry of the step's stream, 0 none
    std::int16_t voice_state;              // 0 idle, 1 requested, 2 playing, 4 finished
    std::int16_t scroll_state;             // 0 idle, 1 scrolling, 4 done
    std::int16_t frame_table[10][256];     // sprite per animation row and frame
    std::int16_t anim_frame[10];           //
    std::int16_t anim_count[10];           // 0 = row off
    std::int16_t anim_ticks[10];           // length of one frame in 1/60 s
    std::uint8_t anim_counter[10];         //
    std::uint8_t fade_counter[10];         //
    std::uint8_t wait_counter[10];         //
    std::uint8_t unused_0x5d6a[10];        //
    std::int16_t fade_timer[10];           // 1 while running, 0 when fired
    std::int16_t fade_base[10];            //
    std::int16_t fade_offset[10];          //
    std::int16_t fade_period[10];          // in 1/60 s
    std::int16_t sound_mark;               // one-shot sound mark of the step
    std::int16_t choice;                   // value of the last choice, 0 none
    std::int16_t priority[128];            // from prefix 14; 0 by default
    std::int16_t entry_kind[128];          // from prefix 24; 1 by default
    std::int16_t wait_mode;                // 1 after every step change
    std::int16_t wait_time;                // frames counted while wait_mode > 0
    std::int16_t entry_count;              // from the database header
    std::int16_t current;                  // current entry, -1 none
    std::int16_t result;                   // result word of the current step
    std::int16_t panel_state[4];           // 0 closed, 1 opening, 2 open, 3 closing, 4 closed again
    std::int16_t panel_size[4];            // 0..22 in steps of 2
    std::int16_t mouth_frame[4];           // 0..19
    std::int16_t mouth_time[4];            //
    std::int16_t panel_hold;               // -1 or above 0: wait mode -4 also waits for decide
    std::int16_t step;                     // current step of the current entry
    std::uint8_t kind;                     // 0 radio, 1 situation, 2 briefing, 3 tips, 4 HUD script, 5 other
    std::uint8_t speaker_pilot;            // pilot of the current sortie slot, refreshed every frame
    std::uint32_t flags;                   // low byte: the preset-squad flag; msgflag bits above
};
#pragma pack(pop)

// Field offsets (bytes from the area's EE address) and array strides.
namespace msgwa {
inline constexpr std::uint32_t kSize = 24572;
inline constexpr std::uint32_t kEntries = 128;      // entries the per-entry tables hold
inline constexpr std::uint32_t kSlots = 10;         // animation rows, delay, fade, wait and scroll slots
inline constexpr std::uint32_t kWaitSlots = 256;    // wait timers cleared at a step change
inline constexpr std::uint32_t kFrameColumns = 256;  // frame_table columns per row
inline constexpr std::uint32_t kPanels = 4;

inline constexpr std::uint32_t kScript = 0x0;
inline constexpr std::uint32_t kObjects = 0x4;
inline constexpr std::uint32_t kObjectCount = 0x8;
inline constexpr std::uint32_t kText = 0xC;
inline constexpr std::uint32_t kSceneObject = 0x10;
inline constexpr std::uint32_t kMenu = 0x14;
inline constexpr std::uint32_t kStatePacket = 0x18;
inline constexpr std::uint32_t kScissorResetPacket = 0x1C;
inline constexpr std::uint32_t kScissorPacket = 0x20;
inline constexpr std::uint32_t kEntryFlags = 0x24;  // s16[128][3]: entry n's flag j at + 6n + 2j
inline constexpr std::uint32_t kCameraUnit = 0x324;  // s16[128]
inline constexpr std::uint32_t kWaitLimit = 0x4424;
inline constexpr std::uint32_t kWaitState = 0x4624;
inline constexpr std::uint32_t kGrowCounter = 0x4824;
inline constexpr std::uint32_t kEntryOptions = 0x4825;
inline constexpr std::uint32_t kClockRequest = 0x48A5;
inline constexpr std::uint32_t kDelayState = 0x48A6;
inline constexpr std::uint32_t kDelayGrow = 0x48B0;
inline constexpr std::uint32_t kDelayTime = 0x48BA;
inline constexpr std::uint32_t kDelayLimit = 0x48CE;
inline constexpr std::uint32_t kScrollOffset = 0x48E2;
inline constexpr std::uint32_t kStepCleared = 0x48F6;
inline constexpr std::uint32_t kVoiceEntry = 0x490A;
inline constexpr std::uint32_t kVoiceState = 0x490C;
inline constexpr std::uint32_t kScrollState = 0x490E;
inline constexpr std::uint32_t kFrameTable = 0x4910;  // s16[10][256]: row r, column c at + 512r + 2c
inline constexpr std::uint32_t kAnimFrame = 0x5D10;
inline constexpr std::uint32_t kAnimCount = 0x5D24;
inline constexpr std::uint32_t kAnimTicks = 0x5D38;
inline constexpr std::uint32_t kAnimCounter = 0x5D4C;
inline constexpr std::uint32_t kFadeCounter = 0x5D56;
inline constexpr std::uint32_t kWaitCounter = 0x5D60;
inline constexpr std::uint32_t kFadeTimer = 0x5D74;
inline constexpr std::uint32_t kFadeBase = 0x5D88;
inline constexpr std::uint32_t kFadeOffset = 0x5D9C;
inline constexpr std::uint32_t kFadePeriod = 0x5DB0;
inline constexpr std::uint32_t kSoundMark = 0x5DC4;
inline constexpr std::uint32_t kChoice = 0x5DC6;
inline constexpr std::uint32_t kPriority = 0x5DC8;
inline constexpr std::uint32_t kEntryKind = 0x5EC8;
inline constexpr std::uint32_t kWaitMode = 0x5FC8;
inline constexpr std::uint32_t kWaitTime = 0x5FCA;
inline constexpr std::uint32_t kEntryCount = 0x5FCC;
inline constexpr std::uint32_t kCurrent = 0x5FCE;
inline constexpr std::uint32_t kResult = 0x5FD0;
inline constexpr std::uint32_t kPanelState = 0x5FD2;
inline constexpr std::uint32_t kPanelSize = 0x5FDA;
inline constexpr std::uint32_t kMouthFrame = 0x5FE2;
inline constexpr std::uint32_t kMouthTime = 0x5FEA;
inline constexpr std::uint32_t kPanelHold = 0x5FF2;
inline constexpr std::uint32_t kStep = 0x5FF4;
inline constexpr std::uint32_t kKind = 0x5FF6;
inline constexpr std::uint32_t kSpeakerPilot = 0x5FF7;
inline constexpr std::uint32_t kFlags = 0x5FF8;

// Values a loaded area starts with; every other byte is 0.
inline constexpr std::int16_t kDefaultEntryFlags[3] = {1, 0, 0};
inline constexpr std::uint8_t kDefaultEntryOption = 1;
inline constexpr std::int16_t kDefaultEntryKind = 1;
inline constexpr std::int16_t kDefaultPriority = 0;
inline constexpr std::int16_t kDefaultWaitMode = 1;
inline constexpr std::int16_t kNoEntry = -1;  // `current` with no entry
}  // namespace msgwa

// Bits of `flags` above the preset-squad byte.
namespace msgflag {
inline constexpr std::uint32_t kPresetSquad = 0x00FF;  // the byte given at load
inline constexpr std::uint32_t kPanelActive = 0x0100;  // a speaker panel is active
inline constexpr std::uint32_t kCameraRan = 0x0200;    // the camera instruction of this step has run
inline constexpr std::uint32_t kFocusRestore = 0x0400;  // restore the camera focus at result 5
inline constexpr std::uint32_t kFrameEnded = 0x0800;   // the step reached its end-of-frame instruction
inline constexpr std::uint32_t kOpened = 0x1000;       // the scene has been opened
inline constexpr std::uint32_t kPanelSound = 0x2000;   // the panel sound of this step has played
}  // namespace msgflag

// Scene kinds (`kind`).
namespace msgkind {
inline constexpr std::uint32_t kRadio = 0;
inline constexpr std::uint32_t kSituation = 1;
inline constexpr std::uint32_t kBriefing = 2;
inline constexpr std::uint32_t kTips = 3;
inline constexpr std::uint32_t kHudScript = 4;
inline constexpr std::uint32_t kOther = 5;
}  // namespace msgkind

// Result word values (`result`).
namespace msgresult {
inline constexpr std::int16_t kRun = 0;         // keep running the step
inline constexpr std::int16_t kWaitDecide = 1;  // wait for the decide button
inline constexpr std::int16_t kEndStep = 2;     // 2 and 4 end the step
inline constexpr std::int16_t kEndScene = 3;    // end the scene with `choice`
inline constexpr std::int16_t kEndStepToo = 4;
inline constexpr std::int16_t kEndStepFocus = 5;  // end the step, restoring the focus on 0x400
inline constexpr std::int16_t kSkipped = -1;      // START skipped the scene
}  // namespace msgresult

static_assert(sizeof(MsgWorkArea) == msgwa::kSize);
static_assert(offsetof(MsgWorkArea, script) == msgwa::kScript);
static_assert(offsetof(MsgWorkArea, objects) == msgwa::kObjects);
static_assert(offsetof(MsgWorkArea, object_count) == msgwa::kObjectCount);
static_assert(offsetof(MsgWorkArea, text) == msgwa::kText);
static_assert(offsetof(MsgWorkArea, scene_object) == msgwa::kSceneObject);
static_assert(offsetof(MsgWorkArea, menu) == msgwa::kMenu);
static_assert(offsetof(MsgWorkArea, state_packet) == msgwa::kStatePacket);
static_assert(offsetof(MsgWorkArea, scissor_reset_packet) == msgwa::kScissorResetPacket);
static_assert(offsetof(MsgWorkArea, scissor_packet) == msgwa::kScissorPacket);
static_assert(offsetof(MsgWorkArea, entry_flags) == msgwa::kEntryFlags);
static_assert(offsetof(MsgWorkArea, camera_unit) == msgwa::kCameraUnit);
static_assert(offsetof(MsgWorkArea, wait_limit) == msgwa::kWaitLimit);
static_assert(offsetof(MsgWorkArea, wait_state) == msgwa::kWaitState);
static_assert(offsetof(MsgWorkArea, grow_counter) == msgwa::kGrowCounter);
static_assert(offsetof(MsgWorkArea, entry_options) == msgwa::kEntryOptions);
static_assert(offsetof(MsgWorkArea, clock_request) == msgwa::kClockRequest);
static_assert(offsetof(MsgWorkArea, delay_state) == msgwa::kDelayState);
static_assert(offsetof(MsgWorkArea, delay_grow) == msgwa::kDelayGrow);
static_assert(offsetof(MsgWorkArea, delay_time) == msgwa::kDelayTime);
static_assert(offsetof(MsgWorkArea, delay_limit) == msgwa::kDelayLimit);
static_assert(offsetof(MsgWorkArea, scroll_offset) == msgwa::kScrollOffset);
static_assert(offsetof(MsgWorkArea, step_cleared) == msgwa::kStepCleared);
static_assert(offsetof(MsgWorkArea, voice_entry) == msgwa::kVoiceEntry);
static_assert(offsetof(MsgWorkArea, voice_state) == msgwa::kVoiceState);
static_assert(offsetof(MsgWorkArea, scroll_state) == msgwa::kScrollState);
static_assert(offsetof(MsgWorkArea, frame_table) == msgwa::kFrameTable);
static_assert(offsetof(MsgWorkArea, anim_frame) == msgwa::kAnimFrame);
static_assert(offsetof(MsgWorkArea, anim_count) == msgwa::kAnimCount);
static_assert(offsetof(MsgWorkArea, anim_ticks) == msgwa::kAnimTicks);
static_assert(offsetof(MsgWorkArea, anim_counter) == msgwa::kAnimCounter);
static_assert(offsetof(MsgWorkArea, fade_counter) == msgwa::kFadeCounter);
static_assert(offsetof(MsgWorkArea, wait_counter) == msgwa::kWaitCounter);
static_assert(offsetof(MsgWorkArea, fade_timer) == msgwa::kFadeTimer);
static_assert(offsetof(MsgWorkArea, fade_base) == msgwa::kFadeBase);
static_assert(offsetof(MsgWorkArea, fade_offset) == msgwa::kFadeOffset);
static_assert(offsetof(MsgWorkArea, fade_period) == msgwa::kFadePeriod);
static_assert(offsetof(MsgWorkArea, sound_mark) == msgwa::kSoundMark);
static_assert(offsetof(MsgWorkArea, choice) == msgwa::kChoice);
static_assert(offsetof(MsgWorkArea, priority) == msgwa::kPriority);
static_assert(offsetof(MsgWorkArea, entry_kind) == msgwa::kEntryKind);
static_assert(offsetof(MsgWorkArea, wait_mode) == msgwa::kWaitMode);
static_assert(offsetof(MsgWorkArea, wait_time) == msgwa::kWaitTime);
static_assert(offsetof(MsgWorkArea, entry_count) == msgwa::kEntryCount);
static_assert(offsetof(MsgWorkArea, current) == msgwa::kCurrent);
static_assert(offsetof(MsgWorkArea, result) == msgwa::kResult);
static_assert(offsetof(MsgWorkArea, panel_state) == msgwa::kPanelState);
static_assert(offsetof(MsgWorkArea, panel_size) == msgwa::kPanelSize);
static_assert(offsetof(MsgWorkArea, mouth_frame) == msgwa::kMouthFrame);
static_assert(offsetof(MsgWorkArea, mouth_time) == msgwa::kMouthTime);
static_assert(offsetof(MsgWorkArea, panel_hold) == msgwa::kPanelHold);
static_assert(offsetof(MsgWorkArea, step) == msgwa::kStep);
static_assert(offsetof(MsgWorkArea, kind) == msgwa::kKind);
static_assert(offsetof(MsgWorkArea, speaker_pilot) == msgwa::kSpeakerPilot);
static_assert(offsetof(MsgWorkArea, flags) == msgwa::kFlags);

}  // namespace mr
