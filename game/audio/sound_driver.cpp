/*
 * Connects the game's sound requests to the voice engine and the mixer, and loads streams on a
 * thread of its own. load must succeed before game_frame does anything; it then applies a frame's
 * requests in order and updates the voices once. Stream starts go through load_queue_ to
 * sound_stream_loader, which reads the data and installs it in the mixer. A serial per channel,
 * guarded by loader_lock_ together with the queue, tells the loader whether a finished load is
 * still wanted.
 */
#include "game/audio/sound_driver.hpp"

#include <cstdio>
#include <exception>

namespace mr::audio {

// Squares the volume as a fraction of 100, so 50 gives 0.25 and anything from 100 up gives 1.
float volume_to_gain(int volume) {
    if (volume < 0) return 0.0f;
    const float v = static_cast<float>(std::min(volume, 100)) / 100;
    return v * v;
}

// stop_ is set under the lock so that the loader cannot miss the wake-up between testing its
// condition and going to sleep. The join waits for a read in progress, because the thread uses
// this object's members; it is skipped when load never started a thread.
SoundDriver::~SoundDriver() {
    {
        std::lock_guard<std::mutex> guard(loader_lock_);
        stop_ = true;
    }
    loader_wake_.notify_all();
    if (loader_.joinable()) loader_.join();
}

bool SoundDriver::load(const std::filesystem::path& data_dir, std::string& error) {
    try {
        directory_ = std::make_unique<SoundDirectory>(data_dir);
        const int hd = directory_->find("morvex00_hd");
        const int bd = directory_->find("morvex00_bd");
        const int table = directory_->find("qel00se_ik");
        if (hd < 0 || bd < 0 || table < 0) {
            error = "the sound bank is missing from VCINFO00.IK";
            return false;
        }
        // The file contents are temporaries that live until parse returns; the bank keeps decoded
        // copies, not views into them.
        if (!bank_.parse(directory_->read_entry(hd), directory_->read_entry(bd),
                         directory_->read_entry(table), error))
            return false;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    voices_ = std::make_unique<VoiceEngine>(bank_, mixer_);
    stop_ = false;
    // Started last, as the loader uses directory_ without a lock. load may succeed only once per
    // driver: assigning to a std::thread that is still joinable terminates the program.
    loader_ = std::thread(sound_stream_loader, std::ref(*this));
    return true;
}

void SoundDriver::game_frame(const std::vector<SoundRequest>& requests, std::uint32_t clock,
                             const EmitterQuery& query) {
    if (voices_ == nullptr) return;
    for (const SoundRequest& r : requests) {
        const auto id = static_cast<std::int32_t>(r.id);
        const auto serial = static_cast<std::int32_t>(r.serial);
        const auto param = static_cast<std::int32_t>(r.param);
        const auto channel = static_cast<std::int32_t>(r.channel);
        switch (r.kind) {
            case 0:
                voices_->play_effect(id, serial, r.value, param, query);
                break;
            case 1:
                voices_->stop_effect(id, serial, 0);
                break;
            case 2:
                // Same call as kind 1, which fixes the last argument at 0.
                voices_->stop_effect(id, serial, param);
                break;
            case 3:
                voices_->stop_all();
                break;
            case 4:
                voices_->set_effects_paused(param != 0);
                break;
            case 5:
                stream_start(channel, id, param != 0);
                break;
            case 6:
                stream_stop(channel, param);
                break;
            case 7:
                mixer_.stream_pause(channel, true);
                break;
            case 8:
                mixer_.stream_pause(channel, false);
                break;
            case 9:
                // Only the value 1 selects mono; any other switches it off.
                mixer_.set_mono(param == 1);
                break;
            default:
                break;  // pad motors and anything later belong to others
        }
    }
    // Runs after the requests, so they are already applied in this frame's update, and also when
    // there were none.
    voices_->update(clock, query);
}

// Queues the read and returns without waiting for it. The new serial makes earlier loads for this
// channel stale, so of two quick starts both are read but only the second is installed. The range
// checks here let the loader index serial_ and the directory without checking again.
void SoundDriver::stream_start(int channel, int entry, bool loop) {
    if (channel < 0 || channel >= kStreamChannels || directory_ == nullptr || entry < 0 ||
        static_cast<std::size_t>(entry) >= directory_->size())
        return;
    std::lock_guard<std::mutex> guard(loader_lock_);
    const std::uint64_t serial = ++serial_[static_cast<std::size_t>(channel)];
    // What played on the channel stops now, not when the new data arrives.
    mixer_.stream_reset(channel);
    load_queue_.push_back({channel, entry, loop, serial});
    loader_wake_.notify_one();
}

void SoundDriver::stream_stop(int channel, int param) {
    if (channel < 0 || channel >= kStreamChannels) return;
    std::lock_guard<std::mutex> guard(loader_lock_);
    // If a start took serial 5, this makes it 6, and the loader drops the data it read for 5. The
    // lock is held through the mixer call so that no install can slip in between.
    ++serial_[static_cast<std::size_t>(channel)];  // a load still in flight is dropped
    if (param != 0)
        mixer_.stream_fade_out(channel);
    else
        mixer_.stream_reset(channel);
}

// Handles one request at a time, in queue order, until the driver stops.
void sound_stream_loader(SoundDriver& d) {
    for (;;) {
        StreamLoadRequest request;
        {
            std::unique_lock<std::mutex> lock(d.loader_lock_);
            d.loader_wake_.wait(lock, [&] { return d.stop_ || !d.load_queue_.empty(); });
            // Tested before the queue is used, so requests still waiting at shutdown are
            // abandoned.
            if (d.stop_) return;
            request = d.load_queue_.front();
            d.load_queue_.pop_front();
        }
        // Read without any lock: the game thread never waits for the disc file.
        SharedBytes data;
        // An exception leaving a thread's function would terminate the program, so a failed read
        // ends only this request. A reader_, when set, takes the place of the archive.
        try {
            data = std::make_shared<const std::vector<std::uint8_t>>(
                d.reader_ ? d.reader_(request.entry) : d.directory_->read_entry(request.entry));
        } catch (const std::exception&) {
            continue;  // that stream does not play
        }
        // Held from the serial check through the install; otherwise a stop arriving between the
        // two would be followed by the old stream starting to play.
        std::lock_guard<std::mutex> guard(d.loader_lock_);
        if (request.serial != d.serial_[static_cast<std::size_t>(request.channel)]) continue;
        StreamHeader header;
        std::uint64_t offset = 0, size = 0;
        // Has to come before the install, which is given the data by move.
        parse_stream_header(*data, header, offset, size);  // for the refusal's text only
        if (d.mixer_.stream_install(request.channel, std::move(data), request.loop,
                                    SoundDriver::kStreamGain) == StreamInstall::bad_rate) {
            const std::string& name = d.directory_->entry(static_cast<std::size_t>(request.entry)).name;
            std::fprintf(d.log_, "audio: stream %d \"%s\" refused: rate %u Hz is above %u Hz\n",
                         request.entry, name.c_str(), header.rate, Mixer::kMaxStreamRate);
            std::fflush(d.log_);
        }
    }
}

}  // namespace mr::audio
