/*
 * Turns requests for effects into mixer voices, with distance, direction and relative motion
 * setting volume, pan and pitch. A play first waits in a small queue, and each update moves at
 * most two of them to channels, where channel i drives mixer voice i. The update also steers what
 * is already playing, carries out delayed stops and frees channels whose voice has ended. Stops
 * given between updates are timed from the clock of the last update, so update has to run
 * regularly for delays and channel states to advance.
 */
#include "game/audio/voice_engine.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mr::audio {

namespace {

bool finite3(const Vec4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool running(const EffectChannel& c) {
    return c.state == EffectChannel::State::Starting || c.state == EffectChannel::State::Playing;
}

// A delayed stop is due once the clock has advanced by its delay (unsigned 32-bit difference).
bool stop_due(std::uint32_t clock, std::uint32_t stop_tick, int delay) {
    // The difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ticks, so a
    // delay of 30 is due.
    return clock - stop_tick >= static_cast<std::uint32_t>(delay);
}

// Volume 0 at centre pan, the answer when the positions cannot be used.
constexpr std::pair<std::uint8_t, std::uint8_t> kUnreadable{0, 64};
constexpr int kNoPitchChange = 0x4000;

}  // namespace

std::uint32_t VoiceEngine::effect_loop(int id) const {
    const EffectRecord* fx = bank_->effect(id);
    return fx != nullptr ? fx->loop : 0;
}

// Closes the gap by shifting the later entries down, which keeps the order of arrival. A caller
// walking the queue must look at index i again afterwards, and i must be below queue_size_.
void VoiceEngine::remove_queued(std::size_t i) {
    std::move(queue_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
              queue_.begin() + static_cast<std::ptrdiff_t>(queue_size_),
              queue_.begin() + static_cast<std::ptrdiff_t>(i));
    --queue_size_;
}

std::pair<std::uint8_t, std::uint8_t> VoiceEngine::volume_pan_3d(int max_distance, std::uint32_t emitter,
                                                                 int base_volume,
                                                                 const EmitterQuery& query) const {
    Vec4 source;
    if (emitter == 0 || !query(emitter, source)) {
        // A sound without a usable position is centred at its base volume plus 64, so a base of 20
        // plays at 84.
        const auto raw = static_cast<std::int16_t>(static_cast<std::uint32_t>(base_volume) + 64);
        return {static_cast<std::uint8_t>(std::clamp<int>(raw, 0, 96)), 64};
    }
    Vec4 listener, heading;
    if (!query(kListenerPosition, listener) || !query(kListenerHeading, heading)) return kUnreadable;
    if (max_distance <= 0 || !finite3(source) || !finite3(listener) || !std::isfinite(heading.y))
        return kUnreadable;

    const float dx = source.x - listener.x;
    const float dy = source.y - listener.y;
    const float dz = source.z - listener.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Positions so far apart that their distance is no float are as unreadable as missing ones.
    if (!std::isfinite(d)) return kUnreadable;

    const auto limit = static_cast<float>(max_distance);
    int raw = 0;
    // Volume falls in a straight line by 96 over the limit. With base 0, limit 192 and distance
    // 64, fall is 32 and the volume 64; a base of -10 makes it 54. Beyond the limit it is 0,
    // whatever the base.
    if (!(d > limit)) {
        // d <= limit keeps the product within 0..96 (and a rounding step), well inside an int.
        const auto fall = static_cast<std::uint32_t>(static_cast<int>(96.0f / limit * d));
        raw = static_cast<std::int16_t>(static_cast<std::uint32_t>(base_volume) - fall + 96);
    }
    const auto volume = static_cast<std::uint8_t>(std::clamp(raw, 0, 96));
    // So close to the listener, a small step would swing the angle widely, so the pan stays
    // centred.
    if (d <= 5.0f) return {volume, 64};

    // Turns the offset into the listener's frame, then maps its angle from the x axis to a pan: 96
    // at +x, 0 at -x and 48 on the z axis. Only x and the length enter the angle, so front and
    // back sound alike. A source straight above or below has r = 0 and gets the 48 as well.
    const float a = -heading.y;
    const float x = std::cos(a) * dx + std::sin(a) * dz;
    const float z = std::cos(a) * dz - std::sin(a) * dx;
    const float r = std::sqrt(x * x + z * z);
    const float t = r > 0 ? std::acos(std::clamp(x / r, -1.0f, 1.0f)) : 1.5707964f;
    const int pan = 96 - static_cast<int>(t * 96 / 3.141592f + 0.5f);
    return {volume, static_cast<std::uint8_t>(pan)};
}

int VoiceEngine::doppler_pitch(std::uint32_t emitter, const EmitterQuery& query) const {
    Vec4 source, listener, velocity;
    if (emitter == 0 || !query(emitter, source) || !query(kListenerPosition, listener) ||
        !query(kListenerVelocity, velocity))
        return kNoPitchChange;
    if (!finite3(source) || !finite3(listener) || !finite3(velocity)) return kNoPitchChange;

    const float s = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    // The factors come to 55.296 per unit of speed, so a speed of 10 shifts the pitch by 552.
    const float shift = s * 30 * 3600 / 10000 * 2048 / 400;
    const float dx = listener.x - source.x;
    const float dy = listener.y - source.y;
    const float dz = listener.z - source.z;
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (dist == 0 || s == 0) return kNoPitchChange;
    const float c = (dx * velocity.x + dy * velocity.y + dz * velocity.z) / (dist * s);
    const float t = std::acos(std::clamp(c, -1.0f, 1.0f)) * 180 / 3.1415927f;
    // Any shift of 0x4000 or more saturates the result; capping it first keeps huge speeds in range.
    const int whole = shift >= 32768.0f ? 32768 : static_cast<int>(shift);
    // The angle lies between the listener's velocity and the line from source to listener, so a
    // small one means moving away and lowers the pitch, while a large one raises it. At speed 10
    // this gives 15832 or 16936. Between 88 and 92 degrees the pitch stays unchanged. The source's
    // own motion plays no part.
    if (t >= 0 && t <= 88) return std::max(kNoPitchChange - whole, 0);
    if (t >= 92 && t <= 180) return std::min(kNoPitchChange + whole, 0x7F7F);
    return kNoPitchChange;
}

bool VoiceEngine::play_effect(int id, int serial, std::uint32_t emitter, int param,
                              const EmitterQuery& query) {
    const EffectRecord* fx = bank_->effect(id);
    if (fx == nullptr) return false;
    auto [volume, pan] = volume_pan_3d(fx->max_distance, emitter, fx->volume, query);
    if (effects_paused_ && fx->loop != 0) volume = 0;
    // A silent play with a serial is still queued, because with an emitter update_3d follows it
    // and it may become audible later.
    if (volume == 0 && serial == 0) return false;
    if (queue_size_ == kQueueSize) {
        std::size_t lowest = 0;
        // Finds the lowest priority, the oldest entry winning a tie. The new play replaces it at
        // equal or higher priority: with 3, 2, 2 queued, another 2 pushes out the first 2, while a
        // 1 is refused. Each queued id has passed the lookup above, so the bank must keep those
        // records while entries wait.
        for (std::size_t i = 1; i < queue_size_; ++i)
            if (bank_->effect(queue_[i].id)->priority < bank_->effect(queue_[lowest].id)->priority)
                lowest = i;
        if (bank_->effect(queue_[lowest].id)->priority > fx->priority) return false;
        remove_queued(lowest);
    }
    // New plays go to the end whatever their priority, which decides only who is pushed out, not
    // who starts first.
    EffectInstance& e = queue_[queue_size_++];
    e = EffectInstance{};
    e.id = id;
    e.serial = serial;
    e.emitter = emitter;
    e.param = param;
    e.volume = volume;
    e.pan = pan;
    return true;
}

// Reaches each match, both waiting and sounding. A delay below 1 acts at once; otherwise the stop
// is only noted here and update carries it out.
void VoiceEngine::stop_effect(int id, int serial, int delay) {
    for (std::size_t i = 0; i < queue_size_;) {
        EffectInstance& e = queue_[i];
        if (e.id != id || e.serial != serial) {
            ++i;
        } else if (delay < 1) {
            remove_queued(i);
        } else {
            e.stop_pending = true;
            e.stop_tick = tick_;
            e.stop_delay = delay;
            ++i;
        }
    }
    for (int i = 0; i < kChannels; ++i) {
        EffectChannel& c = channels_[static_cast<std::size_t>(i)];
        // Idle channels keep their old id and serial, so without the running test a finished sound
        // could match.
        if (!running(c) || c.id != id || c.serial != serial) continue;
        if (delay < 1) {
            // The channel keeps its state until update sees that the mixer's voice has ended.
            mixer_->key_off(i);
        } else {
            c.stop_pending = true;
            c.stop_tick = tick_;
            c.stop_delay = delay;
        }
    }
}

void VoiceEngine::stop_all() {
    queue_size_ = 0;
    for (int i = 0; i < kChannels; ++i) {
        mixer_->key_off(i);
        channels_[static_cast<std::size_t>(i)] = EffectChannel{};
    }
}

// The order matters: tick_ is set first for later stops, and ended voices free their channels
// before new plays look for one. A channel that is still Starting is not steered, and a delayed
// stop on it waits until it is Playing.
void VoiceEngine::update(std::uint32_t clock, const EmitterQuery& query) {
    tick_ = clock;
    for (int i = 0; i < kChannels; ++i) {
        EffectChannel& c = channels_[static_cast<std::size_t>(i)];
        if (c.state != EffectChannel::State::Playing) continue;
        if (c.serial != 0 && c.emitter != 0) {
            update_3d(i, query);
        } else {
            const EffectRecord* fx = bank_->effect(c.id);
            const int base = fx != nullptr ? fx->volume : 0;
            // A pause mutes only looping effects here; one-shots play on.
            const std::uint8_t v = effects_paused_ && effect_loop(c.id) != 0
                                       ? 0
                                       : static_cast<std::uint8_t>(static_cast<std::uint32_t>(base) + 64);
            if (v != c.volume) {
                c.volume = v;
                mixer_->set_volume(i, v);
            }
        }
        // The pending flag stays set, so the key-off is repeated on each update until the voice is
        // found inactive.
        if (c.stop_pending && stop_due(clock, c.stop_tick, c.stop_delay)) mixer_->key_off(i);
    }

    for (std::size_t i = 0; i < queue_size_;) {
        const EffectInstance& e = queue_[i];
        // A delayed stop can come due while the play still waits, which then never sounds.
        if (e.stop_pending && stop_due(clock, e.stop_tick, e.stop_delay))
            remove_queued(i);
        else
            ++i;
    }

    for (int i = 0; i < kChannels; ++i) {
        EffectChannel& c = channels_[static_cast<std::size_t>(i)];
        const bool active = mixer_->voice_active(i);
        if (c.state == EffectChannel::State::Playing && !active) {
            c.state = EffectChannel::State::Idle;
            c.stop_pending = false;
        } else if (c.state == EffectChannel::State::Starting) {
            if (active)
                c.state = EffectChannel::State::Playing;
            else if (clock - c.start_tick > 32)
                c.state = EffectChannel::State::Idle;
        }
    }

    for (int n = 0; n < 2 && queue_size_ > 0; ++n) {
        // Copied because remove_queued overwrites the front entry. A play that key_on refuses is
        // lost, and it uses up one of the two turns.
        const EffectInstance instance = queue_[0];
        remove_queued(0);
        key_on(instance, query, clock);
    }
}

bool VoiceEngine::key_on(const EffectInstance& instance, const EmitterQuery& query, std::uint32_t clock) {
    const EffectRecord* fx = bank_->effect(instance.id);
    if (fx == nullptr) return false;
    if (fx->loop == 1) {
        // One looping sound per handle.
        for (const EffectChannel& c : channels_)
            if (running(c) && c.serial == instance.serial && c.id == instance.id) return false;
    }

    int chosen = -1;
    for (int i = 0; i < kChannels && chosen < 0; ++i)
        if (channels_[static_cast<std::size_t>(i)].state == EffectChannel::State::Idle) chosen = i;
    if (chosen < 0) {
        // Steal the quietest one-shot channel below 96 that has been seen playing.
        for (int i = 0; i < kChannels; ++i) {
            const EffectChannel& c = channels_[static_cast<std::size_t>(i)];
            if (c.state == EffectChannel::State::Starting || effect_loop(c.id) != 0 || c.volume >= 96)
                continue;
            if (chosen < 0 || c.volume < channels_[static_cast<std::size_t>(chosen)].volume) chosen = i;
        }
        // With no channel fit to steal, channel 0 is the candidate, even if it loops or is just
        // starting.
        if (chosen < 0) chosen = 0;
        const EffectChannel& victim = channels_[static_cast<std::size_t>(chosen)];
        // A one-shot gets the channel only if it is at least as loud as the victim and the victim
        // is at 63 or less: against 40, a 40 wins and a 39 is refused. A looping effect takes the
        // channel regardless.
        if (fx->loop == 0 && (instance.volume < victim.volume || victim.volume > 63)) return false;
        mixer_->key_off(chosen);
    }

    EffectChannel& c = channels_[static_cast<std::size_t>(chosen)];
    c.state = EffectChannel::State::Starting;
    c.serial = instance.serial;
    c.emitter = instance.emitter;
    c.id = instance.id;
    c.param = instance.param;
    c.start_tick = clock;
    // The stop keeps its original tick, so time spent in the queue counts towards the delay.
    c.stop_pending = instance.stop_pending;
    c.stop_tick = instance.stop_tick;
    c.stop_delay = instance.stop_delay;
    c.volume = instance.volume;
    c.pan = instance.pan;
    c.doppler = instance.param != 0;
    c.pitch = c.doppler ? doppler_pitch(instance.emitter, query) : kNoPitchChange;
    mixer_->voice_start(chosen, bank_->find_split(fx->note), c.volume, c.pan, c.pitch);
    return true;
}

void VoiceEngine::update_3d(int channel, const EmitterQuery& query) {
    EffectChannel& c = channels_[static_cast<std::size_t>(channel)];
    const EffectRecord* fx = bank_->effect(c.id);
    if (fx == nullptr) return;
    const auto [volume, pan] = volume_pan_3d(fx->max_distance, c.emitter, fx->volume, query);
    // For a positioned sound a pause mutes one-shots as well as loops.
    const int e = effects_paused_ ? 0 : volume;
    // Small changes are not sent: from 50, a 58 is ignored and a 59 applied. The comparison is
    // with the last value sent, so a slow drift still gets through once it adds up. During a pause
    // any difference counts, or a sound at volume 5 would stay audible.
    if (std::abs(c.volume - e) >= 9 || (effects_paused_ && c.volume != e)) {
        c.volume = static_cast<std::uint8_t>(e);
        mixer_->set_volume(channel, c.volume);
    }
    if (std::abs(c.pan - pan) >= 9) {
        c.pan = pan;
        mixer_->set_pan(channel, pan);
    }
    if (c.doppler && c.param != 0) {
        const int p = doppler_pitch(c.emitter, query);
        // The pitch has a dead band too: a difference of 127 is ignored, 128 is sent.
        if (std::abs(c.pitch - p) > 127) {
            c.pitch = p;
            mixer_->set_pitch(channel, p);
        }
    }
}

}  // namespace mr::audio
