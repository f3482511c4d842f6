// The mission's sound entries on the Simulation: effects, the emulated IOP driver and the stream
// queue over the mission's copy-on-write memory, the slot take-over and the pad vibration player.
#include "game/audio/ee_sound.hpp"
#include "game/machine/simulation.hpp"

namespace mr {

using namespace ee_sound;

// Each entry point below builds one of these for a single call, or for one frame in sound_frame,
// and drops it again. Whatever must last between calls therefore has to live in the Simulation,
// not in this object. The two callbacks capture the Simulation by reference, so the object must
// not outlive it.
SoundSystems::SoundSystems(Simulation& s)
    : EeSoundDriver<SimMemory>(
          s.memory(), s.stream_slots, s.sound_requests, [&s](const char* text) { s.count_hit(text); },
          [&s](const std::string& text) { s.report_not_ported(text, -1); }, false),
      sim(&s) {}

std::int32_t sound_rpc(Simulation& sim, std::uint32_t command, std::uint32_t argument) {
    return SoundSystems(sim).iop_sound_rpc(command, argument);
}

// Differs from sound_music_start only in the leading 0 given to start_entry, where music passes 1.
bool sound_stream_start(Simulation& sim, std::int32_t entry, std::int32_t repeat) {
    return SoundSystems(sim).start_entry(0, entry, static_cast<std::uint32_t>(repeat));
}

bool sound_music_start(Simulation& sim, std::int32_t entry, std::int32_t repeat) {
    return SoundSystems(sim).start_entry(1, entry, static_cast<std::uint32_t>(repeat));
}

std::int32_t sound_stream_status(Simulation& sim, std::int32_t entry) {
    return SoundSystems(sim).stream_status(entry);
}

bool sound_stream_stop(Simulation& sim, std::int32_t entry, std::int32_t fade) {
    return SoundSystems(sim).stream_stop(entry, static_cast<std::uint32_t>(fade));
}

void sound_stream_stop_all(Simulation& sim, std::int32_t fade) {
    SoundSystems(sim).stream_stop_all(static_cast<std::uint32_t>(fade));
}

void sound_streams_pause(Simulation& sim, std::int32_t index) { SoundSystems(sim).streams_pause(index); }

void Simulation::set_stream_slots(const StreamSlotTable& slots) {
    stream_slots = slots;
    // Keeps the next sound_frame from rebuilding slots out of the channel words and writing over
    // the ones just handed in.
    stream_slots_imported = 1;
}

void Simulation::sound_frame() {
    SoundSystems sound(*this);
    SimMemory& mem = sound.memory();
    if (stream_slots_imported == 0) {
        // Not handed the Game's slots: rebuild them from the game's busy stream channels.
        stream_slots_imported = 1;
        for (const std::uint32_t channel : {kChannelPair, kChannelPair + kChannelSize, kChannelSingle}) {
            const std::uint32_t slot = mem.read32(channel + 8);
            // A channel counts as busy only while its first word is 0x100. The slot number is
            // compared unsigned, so a word such as 0xFFFFFFFF is turned away along with 4 and
            // above, and stream_slots is not indexed with it.
            if (mem.read32(channel) != 0x100 || slot >= 4) continue;
            StreamSlot& s = stream_slots[slot];
            s.active = 1;
            s.no_countdown = 1;
            s.paused = 0;
            s.entry = static_cast<std::int32_t>(mem.read32(channel + 4));
            s.state = mem.read32(channel + 12);
            s.frames_left = 0;
        }
    }
    // Stands after the import, so the one rebuild takes place on the first frame even when the
    // ready byte is still 0.
    if (mem.read8(kSoundReady) == 0) return;
    sound.slot_countdown(static_cast<std::int32_t>(world().frame_delta));
    sound.driver_update();
}

std::uint32_t Simulation::sound_play(std::int32_t n, std::uint32_t emitter) {
    SimMemory mem = memory();
    return effect_play(mem, sound_requests, n, emitter);
}

void Simulation::sound_stop(std::uint32_t handle) { effect_stop(sound_requests, handle); }

// Turns a time into a count of frames by dividing by the frame delta: time 100 at delta 3 gives
// 33, the rest being cut off. A delta of 0 divides as 1.
void Simulation::sound_fade_out(std::uint32_t handle, std::int32_t time) {
    const auto delta = static_cast<std::int32_t>(world().frame_delta);
    // The EE's divide gives INT_MIN for INT_MIN / -1 where the host's traps; a damaged frame delta
    // of 0xFFFFFFFF must not end the game.
    const std::int32_t ticks = delta == -1 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(time))
                                           : time / (delta == 0 ? 1 : delta);
    effect_fade_out(sound_requests, handle, ticks);
}

// Only queues a request of kind 3 behind those already waiting; nothing is stopped here.
void Simulation::sound_stop_all() {
    SoundRequest r;
    r.kind = 3;
    sound_requests.push_back(r);
}

std::int32_t Simulation::vibrate(std::int32_t pattern, std::uint16_t priority) {
    return VibrationPlayer<SimMemory>(memory(), sound_requests).vibrate(pattern, priority);
}

void Simulation::vibrate_on_hit(std::int32_t unit, std::int32_t kind) {
    const auto u = static_cast<std::uint16_t>(unit);
    // Bit 15 of focused_unit is masked off before the comparison, so a unit of -1, which becomes
    // 0xFFFF, never matches.
    if (u != (world().focused_unit & 0x7FFF) || unit >= 9) return;
    // Kind 1 plays pattern 3 at priority 1, kind 0 pattern 2 at priority 0, and every other kind
    // pattern 4 at priority 2.
    if (kind == 1) {
        vibrate(3, 1);
    } else if (kind == 0) {
        vibrate(2, 0);
    } else {
        vibrate(4, 2);
    }
}

void Simulation::vibration_stop() { VibrationPlayer<SimMemory>(memory(), sound_requests).reset(); }

void Simulation::vibration_frame() {
    VibrationPlayer<SimMemory>(memory(), sound_requests)
        .player_step(static_cast<std::int32_t>(world().frame_delta));
}

}  // namespace mr
