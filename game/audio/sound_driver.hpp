#pragma once
// The native sound runtime in place of the console's sound processor. Each tick it takes the
// game's sound requests: effects go to the voice engine, streams (music and speech) are read whole
// from "SX_SOUND.BIN" by a loader thread and handed to the mixer's stream channels. The output
// device pulls the mixer from its own thread.
//
// Every stream start and stop advances its channel's serial; a load that finishes under an older
// serial is stale and dropped, so only the latest request of a channel is ever heard. Lock order:
// the loader lock before the mixer's lock, never the reverse.

#include "game/audio/mixer.hpp"
#include "game/audio/sound_bank.hpp"
#include "game/audio/sound_directory.hpp"
#include "game/audio/voice_engine.hpp"
#include "game/machine/sound_request.hpp"

#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mr::audio {

// One queued stream load.
struct StreamLoadRequest {
    int channel = 0;
    int entry = 0;
    bool loop = false;
    std::uint64_t serial = 0;  // the channel's serial when it was asked for
};

class SoundDriver;
// The loader thread's body: serves stream loads in request order until the driver stops it.
void sound_stream_loader(SoundDriver& driver);

// The master gain of a volume 0..100: a square law (100 is 1.0, 50 is 0.25, below 0 silence).
float volume_to_gain(int volume);

class SoundDriver {
public:
    static constexpr int kStreamChannels = Mixer::kStreams;
    // The gain at which streams play.
    static constexpr float kStreamGain = 96.0f / 127.0f;

    // Reads a directory entry for the loader thread.
    using EntryReader = std::function<std::vector<std::uint8_t>(int entry)>;

    SoundDriver() = default;
    // Stops and joins the loader thread; loads still queued are dropped.
    ~SoundDriver();
    SoundDriver(const SoundDriver&) = delete;
    SoundDriver& operator=(const SoundDriver&) = delete;

    // Builds the directory, parses the bank and starts the loader thread. False with the error text
    // when the sound data cannot be read; a loader thread that cannot start throws std::system_error.
    bool load(const std::filesystem::path& data_dir, std::string& error);
    // Applies the tick's requests in order, then one voice engine update.
    void game_frame(const std::vector<SoundRequest>& requests, std::uint32_t clock,
                    const EmitterQuery& query);

    Mixer& mixer() { return mixer_; }
    const SoundDirectory* directory() const { return directory_.get(); }
    VoiceEngine* voices() { return voices_.get(); }
    // The loader reads entries through this instead of the directory (set before `load`).
    void set_entry_reader(EntryReader reader) { reader_ = std::move(reader); }
    // Where the loader reports a refused stream (standard output unless set before `load`).
    void set_log(std::FILE* log) { log_ = log; }

private:
    friend void sound_stream_loader(SoundDriver& driver);
    void stream_start(int channel, int entry, bool loop);
    void stream_stop(int channel, int param);

    std::unique_ptr<SoundDirectory> directory_;
    SoundBank bank_;
    Mixer mixer_;  // its address is given to the output device and never changes
    std::unique_ptr<VoiceEngine> voices_;
    EntryReader reader_;
    std::FILE* log_ = stdout;
    std::mutex loader_lock_;  // guards the queue, the serials and stop
    std::condition_variable loader_wake_;
    std::deque<StreamLoadRequest> load_queue_;
    std::array<std::uint64_t, kStreamChannels> serial_{};
    std::thread loader_;
    bool stop_ = false;
};

}  // namespace mr::audio
