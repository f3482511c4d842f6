// Sound-effect plays and stops of both memories, and the pad vibration player.
#include "game/audio/ee_sound.hpp"

#include <algorithm>

namespace mr {

using namespace ee_sound;

template <class Memory>
std::uint32_t effect_play(Memory& memory, std::vector<SoundRequest>& requests, std::int32_t n,
                          std::uint32_t emitter) {
    // The serial is used up before any check, so a refused play still takes one; 0 is never used.
    const std::uint16_t last = memory.read16(kEffectSerial);
    const std::uint16_t serial = last == 0xFFFF ? 1 : static_cast<std::uint16_t>(last + 1);
    memory.write16(kEffectSerial, serial);
    if (memory.read32(kEffectsEnable) == 0) return 0;
    memory.write32(kPlayCounter, memory.read32(kPlayCounter) + 1);
    if (n < 0 || n >= static_cast<std::int32_t>(memory.read32(kEffectTable))) return 0;

    SoundRequest r;
    r.kind = 0;
    r.id = static_cast<std::uint32_t>(n);
    r.serial = serial;
    r.value = emitter;
    requests.push_back(r);
    return static_cast<std::uint32_t>(n) << 16 | serial;
}

template std::uint32_t effect_play(EeView&, std::vector<SoundRequest>&, std::int32_t, std::uint32_t);
template std::uint32_t effect_play(SimMemory&, std::vector<SoundRequest>&, std::int32_t, std::uint32_t);

void effect_stop(std::vector<SoundRequest>& requests, std::uint32_t handle) {
    if (handle == 0) return;
    SoundRequest r;
    r.kind = 1;
    r.id = handle >> 16;
    r.serial = handle & 0xFFFF;
    requests.push_back(r);
}

void effect_fade_out(std::vector<SoundRequest>& requests, std::uint32_t handle, std::int32_t ticks) {
    if (handle == 0) return;
    SoundRequest r;
    r.kind = 2;
    r.id = handle >> 16;
    r.serial = handle & 0xFFFF;
    r.param = static_cast<std::uint32_t>(ticks);
    requests.push_back(r);
}

// ---- Pad vibration ------------------------------------------------------------------------------
//
// Pattern table at T (EE word 0x3A82E8): five 8-byte entries, the first word of entry i the offset
// of pattern i from T. A pattern is 4-byte commands {opcode, a, b, c}: 0 end, 1 set (hold a + 1
// units at levels b, c), 2 ramp (to b, c over a + 1 units), 3 jump (to command a); any other opcode
// is read again every frame. Player state (28 bytes at 0x304800): +0 u32 pattern address (0 none),
// +4 u16 priority, +6 i16 command number, +8 f32 level 0, +12 f32 level 1, +16 f32 and +20 f32 the
// ramp's change per unit, +24 i16 countdown, +26 u8 opcode of the last command, +27 u8 0.

namespace {

constexpr std::uint32_t kStatePattern = kVibrationState;
constexpr std::uint32_t kStatePriority = kVibrationState + 4;
constexpr std::uint32_t kStateCommand = kVibrationState + 6;
constexpr std::uint32_t kStateLevel0 = kVibrationState + 8;
constexpr std::uint32_t kStateLevel1 = kVibrationState + 12;
constexpr std::uint32_t kStateChange0 = kVibrationState + 16;
constexpr std::uint32_t kStateChange1 = kVibrationState + 20;
constexpr std::uint32_t kStateCountdown = kVibrationState + 24;
constexpr std::uint32_t kStateOpcode = kVibrationState + 26;

template <class Memory>
void clear_state(Memory& mem) {
    for (std::uint32_t i = 0; i < kVibrationStateSize; i += 4) mem.write32(kVibrationState + i, 0);
}

float clamp_level(float level) { return std::clamp(level, 0.0f, 255.0f); }

}  // namespace

template <class Memory>
std::int32_t VibrationPlayer<Memory>::vibrate(std::int32_t pattern, std::uint16_t priority) {
    if (mem_.read8(kVibrationEnable) == 0) return 1;
    const std::uint32_t table = mem_.read32(kPatternTable);
    if (table == 0) return 0;
    const std::uint32_t i = static_cast<std::uint32_t>(std::clamp(pattern, 0, 4));
    const std::uint32_t offset = mem_.read32(table + 8 * i);
    if (mem_.read8(kVibrationEnable) == 0) return 1;
    if (priority < mem_.read16(kStatePriority)) return 0;
    clear_state(mem_);
    mem_.write32(kStatePattern, table + offset);
    mem_.write16(kStatePriority, priority);
    return 1;  // the first command runs in the next player step
}

template <class Memory>
void VibrationPlayer<Memory>::player_step(std::int32_t step) {
    const std::uint32_t pattern = mem_.read32(kStatePattern);
    if (pattern == 0) return;
    if (static_cast<std::int16_t>(mem_.read16(kStateCountdown)) <= 0) {
        const auto index = static_cast<std::int16_t>(mem_.read16(kStateCommand));
        const std::uint32_t command =
            pattern + 4 * static_cast<std::uint32_t>(static_cast<std::int32_t>(index));
        const std::uint8_t opcode = mem_.read8(command);
        const std::uint8_t a = mem_.read8(command + 1);
        const std::uint8_t b = mem_.read8(command + 2);
        const std::uint8_t c = mem_.read8(command + 3);
        switch (opcode) {
            case 0:  // end
                reset();
                break;
            case 1:  // set
                mem_.write16(kStateCountdown, a + 1u);
                mem_.write_float(kStateLevel0, static_cast<float>(b));
                mem_.write_float(kStateLevel1, static_cast<float>(c));
                apply();
                mem_.write16(kStateCommand, static_cast<std::uint16_t>(index + 1));
                break;
            case 2: {  // ramp
                mem_.write16(kStateCommand, static_cast<std::uint16_t>(index + 1));
                const auto units = static_cast<float>(a + 1);
                mem_.write16(kStateCountdown, a + 1u);
                mem_.write_float(kStateChange0,
                                 (static_cast<float>(b) - mem_.read_float(kStateLevel0)) / units);
                mem_.write_float(kStateChange1,
                                 (static_cast<float>(c) - mem_.read_float(kStateLevel1)) / units);
                break;
            }
            case 3:  // jump
                mem_.write16(kStateCountdown, 0);
                mem_.write16(kStateCommand, a);
                break;
            default:
                break;
        }
        mem_.write8(kStateOpcode, opcode);
    }
    mem_.write16(kStateCountdown, static_cast<std::uint16_t>(mem_.read16(kStateCountdown) - step));
    if (mem_.read8(kStateOpcode) == 2) {
        const auto units = static_cast<float>(step);
        mem_.write_float(kStateLevel0,
                         clamp_level(mem_.read_float(kStateLevel0) + mem_.read_float(kStateChange0) * units));
        mem_.write_float(kStateLevel1,
                         clamp_level(mem_.read_float(kStateLevel1) + mem_.read_float(kStateChange1) * units));
        apply();
    }
}

template <class Memory>
void VibrationPlayer<Memory>::apply() {
    if (mem_.read8(kVibrationEnable) == 0) {
        reset();
        return;
    }
    motor(0, mem_.read_float(kStateLevel0) >= 128.0f ? 1 : 0);
    motor(1, static_cast<std::uint8_t>(static_cast<std::int32_t>(mem_.read_float(kStateLevel1))));
}

template <class Memory>
void VibrationPlayer<Memory>::reset() {
    clear_state(mem_);
    motor(0, 0);
    motor(1, 0);
}

template <class Memory>
void VibrationPlayer<Memory>::motor(std::int32_t m, std::uint8_t level) {
    mem_.write8(kMotors + static_cast<std::uint32_t>(m), level);
    SoundRequest r;
    r.kind = kSoundPadMotors;
    r.param = mem_.read8(kMotors);
    r.channel = mem_.read8(kMotors + 1);
    requests_->push_back(r);
}

template class VibrationPlayer<EeView>;
template class VibrationPlayer<SimMemory>;

}  // namespace mr
