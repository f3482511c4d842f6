#pragma once
// The console game's sound driver as the game sees it in EE memory: the effect plays and stops, the
// emulated IOP sound driver (four stream slots behind a remote-procedure-call dispatcher), the stream
// queue with its three stream channels, and the pad vibration player.
//
// Every routine here exists once and runs over either of the game's memories: the front end's flat
// EE RAM (an `EeView` of the BootImage) or a running mission's copy-on-write `SimMemory`. The memory
// type is the template's parameter; what else differs between the two (who owns the slots and the
// request list, where notes go, the stop's fade tail) is given to the context when it is built:
//
//   point              front end (`FeSoundSystems`)         mission (`SoundSystems`)
//   memory             flat EE RAM                          SimMemory (range errors pass out)
//   slots, requests    the Game's                           the Simulation's
//   emulation note     none                                 counted per text
//   other notes        Game::note_once                      report_not_ported, unit -1
//   fade tail          message scenes on, in the two stops  never
//
// The queue's links are the game's own EE data: every walk along them stops after the 16 nodes the
// queue can hold, as if it had reached its end, so a damaged queue cannot hang the game.

#include "game/machine/ee_ram.hpp"
#include "game/machine/sim_memory.hpp"
#include "game/machine/sound_request.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mr {

class Game;
class Simulation;

namespace ee_sound {
// The unit sounds' table of effects already started this frame (count, then the table's address;
// one word per entry, -1 free), which the stage tables set up at boot.
inline constexpr std::uint32_t kUnitSoundTableCount = 0x3A9578;    // i32
inline constexpr std::uint32_t kUnitSoundTableAddress = 0x3A957C;  // u32
// The units' motion sounds: 16 move effect kinds x 17 rows of {i32 effect, i32 m}.
inline constexpr std::uint32_t kMotionSoundRows = 0x337E88;
// The selected player squad (s16), which the unit sounds and the squad AI read.
inline constexpr std::uint32_t kSelectedSquad = 0x3A89B4;
// Effects.
inline constexpr std::uint32_t kEffectSerial = 0x3A80EC;   // u16, the serial of the last play
inline constexpr std::uint32_t kEffectsEnable = 0x3A80D8;  // i32, 0 = effects off
inline constexpr std::uint32_t kStreamEnable = 0x3A80DC;   // i32 per stream kind: 0 streams, 1 music
inline constexpr std::uint32_t kPlayCounter = 0x3A80E4;    // i32
inline constexpr std::uint32_t kStreamCounter = 0x3A80E8;  // u32
inline constexpr std::uint32_t kEffectTable = 0x2C2BB0;    // copy of the effect table; first word the count
// Sound set-up.
inline constexpr std::uint32_t kEffectsPaused = 0x2C1310;  // u8
inline constexpr std::uint32_t kSoundReady = 0x2C1311;     // u8, the set-up is done
inline constexpr std::uint32_t kSetupBusy = 0x2C1313;      // u8
inline constexpr std::uint32_t kClockAddress = 0x2C1314;   // u32, EE address of the clock word; 0 = none
// IOP driver.
inline constexpr std::uint32_t kReplyWord = 0x4070C0;     // i32; +4i the state of slot i after 0x8550
inline constexpr std::uint32_t kSoundRecords = 0x26A100;  // 64 bytes per sound-directory entry
inline constexpr std::uint32_t kSoundRecordSize = 64;
inline constexpr std::uint32_t kOptionWord = 0x313E50;
inline constexpr std::uint32_t kVibrationEnable = 0x3A82D5;  // u8
// Stream queue and channels.
inline constexpr std::uint32_t kQueueHead = 0x2C5000;   // sentinel node
inline constexpr std::uint32_t kQueueTail = 0x2C5028;   // sentinel node
inline constexpr std::uint32_t kQueueNodes = 0x2C5050;  // 16 nodes of 36 bytes
inline constexpr std::uint32_t kQueueNodeSize = 36;
inline constexpr std::uint32_t kQueueNodeCount = 16;
inline constexpr std::uint32_t kChannelPair = 0x2C5290;    // two 32-byte channel records
inline constexpr std::uint32_t kChannelSingle = 0x2C52D0;  // one channel record
inline constexpr std::uint32_t kChannelSize = 32;
inline constexpr std::uint32_t kDirectory = 0x2C52F0;  // u32 entry count, then 24-byte entries
inline constexpr std::uint32_t kDirectoryEntrySize = 24;
inline constexpr std::uint32_t kPauseCommands = 0x3A8148;  // u32 per pause index
inline constexpr std::uint32_t kAlternation = 0x3A8160;    // u8
// Vibration.
inline constexpr std::uint32_t kPatternTable = 0x3A82E8;  // u32, EE address of the pattern table
inline constexpr std::uint32_t kVibrationState = 0x304800;
inline constexpr std::uint32_t kVibrationStateSize = 28;
inline constexpr std::uint32_t kMotors = 0x3AA1C0;  // u8 motor 0 (0/1), u8 motor 1 (0..255)

constexpr std::uint32_t directory_entry(std::uint32_t n) { return kDirectory + 4 + kDirectoryEntrySize * n; }
constexpr std::uint32_t sound_record(std::uint32_t n) { return kSoundRecords + kSoundRecordSize * n; }
}  // namespace ee_sound

// Effect handle: (effect number << 16) | serial; 0 = no sound.
// Play: advances the serial (0xFFFF -> 1) whatever happens, then refuses (0) when effects are off,
// counts the play, refuses an effect outside the effect table, and appends {kind 0, id, serial,
// value = emitter}.
template <class Memory>
std::uint32_t effect_play(Memory& memory, std::vector<SoundRequest>& requests, std::int32_t n,
                          std::uint32_t emitter);
// Stop (kind 1) and delayed stop (kind 2, param = ticks); handle 0 appends nothing.
void effect_stop(std::vector<SoundRequest>& requests, std::uint32_t handle);
void effect_fade_out(std::vector<SoundRequest>& requests, std::uint32_t handle, std::int32_t ticks);

// The emulated IOP sound driver and the game's stream logic over one memory. Built on the stack for
// one call; owns only its two note callables.
template <class Memory>
class EeSoundDriver {
public:
    using EmulationNote = std::function<void(const char*)>;
    using NoteSink = std::function<void(const std::string&)>;

    EeSoundDriver(Memory memory, StreamSlotTable& slots, std::vector<SoundRequest>& requests,
                  EmulationNote emulation_note, NoteSink note_sink, bool fade_tail);

    // One call of the IOP driver: command (its low four bits an argument of its own) and argument.
    std::int32_t iop_sound_rpc(std::uint32_t command, std::uint32_t argument);
    // The per-frame countdown of the active slots that are neither taken over nor paused.
    void slot_countdown(std::int64_t step);

    // Start request of stream kind 0 (streams) or 1 (music): refused when the kind's enable word is
    // 0, else counted and passed to stream_request.
    bool start_entry(std::int32_t kind, std::int32_t entry, std::uint32_t repeat);
    bool stream_request(std::int32_t n, std::uint32_t repeat);
    bool stream_admit(std::uint32_t entry, std::uint32_t first_channel, std::uint32_t channels);
    bool stream_enqueue(std::uint32_t entry, std::int32_t n, std::uint32_t repeat);
    void queue_unlink(std::uint32_t node);
    void queue_reset(std::int32_t argument);
    void queue_expire();
    std::int32_t stream_status(std::int32_t n);
    bool stream_stop(std::int32_t n, std::uint32_t fade);
    void stream_stop_all(std::uint32_t fade);
    void streams_pause(std::int32_t index);
    // The per-frame update of the stream channels (nothing until the sound set-up is done).
    void update();

    Memory& memory() { return mem_; }

private:
    std::int32_t stream_start(std::uint32_t record);
    void stream_stop_slot(std::uint32_t slot, std::uint32_t fade);
    void append(const SoundRequest& request) { requests_->push_back(request); }
    void note(const std::string& text) {
        if (note_sink_) note_sink_(text);
    }
    std::uint32_t clock();
    std::int32_t priority_of(std::uint32_t node_or_channel_entry_address);
    // The first node after the head whose entry word is n, or 0.
    std::uint32_t queued_node(std::int32_t n);
    bool entry_valid(std::int32_t n);

    Memory mem_;
    StreamSlotTable* slots_;
    std::vector<SoundRequest>* requests_;
    EmulationNote emulation_note_;
    NoteSink note_sink_;
    bool fade_tail_;
};

// The empty stream queue (both sentinels linked to each other, 16 free nodes) and three idle
// channels that never played, as the sound boot leaves them.
template <class Memory>
void stream_queue_setup(Memory& memory);

extern template class EeSoundDriver<EeView>;
extern template class EeSoundDriver<SimMemory>;

// The front end's context: the BootImage's EE RAM, the Game's slots and requests, notes kept once
// in the Game's note list.
class FeSoundSystems : public EeSoundDriver<EeView> {
public:
    explicit FeSoundSystems(Game& game, bool fade_tail = false);
};

// A mission's context: a SimMemory view of the Simulation, its slots and requests; the emulation
// note is counted, other notes are not-ported reports of unit -1.
class SoundSystems : public EeSoundDriver<SimMemory> {
public:
    explicit SoundSystems(Simulation& sim);
    void driver_update() { update(); }

    Simulation* sim;
};

// The mission's sound entry points, each over a SoundSystems built for the call.
std::int32_t sound_rpc(Simulation& sim, std::uint32_t command, std::uint32_t argument);
bool sound_stream_start(Simulation& sim, std::int32_t entry, std::int32_t repeat);
bool sound_music_start(Simulation& sim, std::int32_t entry, std::int32_t repeat);
std::int32_t sound_stream_status(Simulation& sim, std::int32_t entry);
bool sound_stream_stop(Simulation& sim, std::int32_t entry, std::int32_t fade);
void sound_stream_stop_all(Simulation& sim, std::int32_t fade);
void sound_streams_pause(Simulation& sim, std::int32_t index);

// The pad vibration player over one memory: the pattern table, the 28-byte player state and the two
// motor bytes are the game's EE data; every motor change appends one kind-10 request carrying both
// motors' levels.
template <class Memory>
class VibrationPlayer {
public:
    VibrationPlayer(Memory memory, std::vector<SoundRequest>& requests)
        : mem_(memory), requests_(&requests) {}

    // Starts pattern (clamped to 0..4) at a priority: 1 when started or vibration is off, 0 when
    // refused (no pattern table, or a more urgent pattern runs).
    std::int32_t vibrate(std::int32_t pattern, std::uint16_t priority);
    // One frame of the running pattern, `step` frame units long.
    void player_step(std::int32_t step);
    // Both levels to the motors (reset instead when vibration is off): two requests.
    void apply();
    // State cleared, both motors off: two requests.
    void reset();
    void motor(std::int32_t motor, std::uint8_t level);

private:
    Memory mem_;
    std::vector<SoundRequest>* requests_;
};

extern template class VibrationPlayer<EeView>;
extern template class VibrationPlayer<SimMemory>;

}  // namespace mr
