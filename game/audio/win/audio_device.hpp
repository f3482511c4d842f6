#pragma once
// The XAudio2 2.9 output device: a 48 kHz stereo float source voice kept fed by a render thread,
// which mixes 480 frames (10 milliseconds) at a time under the mixer's lock and keeps three of four
// buffers queued, waking at each buffer end or every 20 milliseconds. "xaudio2_9.dll" is loaded
// from the system folder only, once per process.

#include "game/audio/output_device.hpp"

#include <memory>
#include <string>

struct IXAudio2;

namespace mr::audio {

class AudioDevice final : public OutputDevice {
public:
    struct Impl;
    // Makes the engine, returning an HRESULT. Without one the device uses the DLL's entry
    // points; tests pass one that fails.
    using CreateEngine = long (*)(IXAudio2** engine);

    explicit AudioDevice(CreateEngine create = nullptr);
    ~AudioDevice() override;
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Error texts: "XAudio2Create failed (no audio device?)", "no audio output device
    // (CreateMasteringVoice failed)", "CreateSourceVoice failed". Starting the render thread may
    // throw std::system_error.
    bool open(Mixer& mixer, std::string& error) override;
    // Stops and joins the render thread, then releases the voices and the engine.
    void close() override;
    bool is_open() const { return open_; }

private:
    CreateEngine create_;
    std::unique_ptr<Impl> impl_;
    bool open_ = false;
};

// The render thread's body.
void audio_render_thread(AudioDevice::Impl& device);

}  // namespace mr::audio
