#pragma once
// The voice engine: which sound effects play, on which of the mixer's 16 effect voices, how loud,
// where in the stereo field and at what pitch. Play requests wait in a queue of at most 64 and
// each update starts at most two, which spreads bursts of effects over several ticks. Effects with
// an emitter (the EE address of a position) fall off with distance, follow the listener's heading
// and may follow the listener's motion in pitch. Main thread only; every change to a voice goes
// through the mixer's own locked operations.
//
// Positions come from the game through the emitter-position query; anything it cannot read, and
// any distance limit of 0 or less or position that is not a finite number, counts as unreadable.

#include "game/audio/mixer.hpp"
#include "game/audio/sound_bank.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

namespace mr::audio {

// Four floats in which the game answers an emitter-position query.
struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

// Fills the Vec4 from the EE address and returns true when the address could be read.
using EmitterQuery = std::function<bool(std::uint32_t, Vec4&)>;

struct EffectInstance {
    int id = 0;
    int serial = 0;
    std::uint32_t emitter = 0;  // 0: not positioned
    int param = 0;              // not 0: the pitch follows the listener's motion
    std::uint8_t volume = 0;
    std::uint8_t pan = 64;
    int pitch = 0x4000;
    bool stop_pending = false;
    std::uint32_t stop_tick = 0;
    int stop_delay = 0;
};

struct EffectChannel {
    enum class State { Idle, Starting, Playing };
    State state = State::Idle;
    int serial = 0;
    int id = 0;
    std::uint32_t emitter = 0;
    int param = 0;
    bool doppler = false;
    std::uint8_t volume = 64;
    std::uint8_t pan = 64;
    int pitch = 0x4000;
    std::uint32_t start_tick = 0;
    bool stop_pending = false;
    std::uint32_t stop_tick = 0;
    int stop_delay = 0;
};

class VoiceEngine {
public:
    static constexpr std::size_t kQueueSize = 64;
    static constexpr int kChannels = 16;
    // Listener records in EE memory.
    static constexpr std::uint32_t kListenerPosition = 0x1ED81A0;
    static constexpr std::uint32_t kListenerHeading = 0x1ED81B0;  // y: the yaw in radians
    static constexpr std::uint32_t kListenerVelocity = 0x1ED81C0;

    VoiceEngine(const SoundBank& bank, Mixer& mixer) : bank_(&bank), mixer_(&mixer) {}

    // Queues an effect; false when it is refused.
    bool play_effect(int id, int serial, std::uint32_t emitter, int param, const EmitterQuery& query);
    // Stops the effect (id, serial): at once when delay < 1, else once the clock has advanced by
    // delay since the latest update.
    void stop_effect(int id, int serial, int delay);
    void stop_all();
    void update(std::uint32_t clock, const EmitterQuery& query);
    bool key_on(const EffectInstance& instance, const EmitterQuery& query, std::uint32_t clock);

    // (volume, pan) of an effect with this distance limit and base volume at the emitter.
    std::pair<std::uint8_t, std::uint8_t> volume_pan_3d(int max_distance, std::uint32_t emitter,
                                                        int base_volume, const EmitterQuery& query) const;
    int doppler_pitch(std::uint32_t emitter, const EmitterQuery& query) const;
    void update_3d(int channel, const EmitterQuery& query);

    void set_effects_paused(bool paused) { effects_paused_ = paused; }
    bool effects_paused() const { return effects_paused_; }
    const EffectChannel& channel(int i) const { return channels_[static_cast<std::size_t>(i)]; }
    std::size_t queued() const { return queue_size_; }
    const EffectInstance& queued_at(std::size_t i) const { return queue_[i]; }

private:
    void remove_queued(std::size_t i);
    std::uint32_t effect_loop(int id) const;

    const SoundBank* bank_;
    Mixer* mixer_;
    std::array<EffectInstance, kQueueSize> queue_{};  // in queue order, queue_size_ of them
    std::size_t queue_size_ = 0;
    std::array<EffectChannel, kChannels> channels_{};
    bool effects_paused_ = false;
    std::uint32_t tick_ = 0;
};

}  // namespace mr::audio
