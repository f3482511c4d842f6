/*
 * Plays the mixer's output through XAudio2. The open method builds a chain of engine, mastering
 * voice, source voice, wake event and render thread, each step relying on the ones before it, and
 * a failed step undoes the rest through close. The render thread and the XAudio2 callback share
 * one Impl: the callback signals the event at a buffer end, and the thread wakes, counts what is
 * still queued and mixes more. Closing raises the stop flag, wakes and joins the thread, and then
 * destroys the voices before the engine.
 */
#include "game/audio/win/audio_device.hpp"

#include "common/win/com_ptr.hpp"
#include "common/win/handle.hpp"
#include "game/audio/mixer.hpp"

#include <windows.h>
#include <objbase.h>
#include <xaudio2.h>

#include <array>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace mr::audio {

namespace {

constexpr UINT32 kRate = 48000;
constexpr UINT32 kChannels = 2;
constexpr std::size_t kFrames = 480;  // 10 milliseconds per buffer
constexpr std::size_t kBuffers = 4;
// One less than kBuffers, because XAudio2 reads the submitted memory in place. With buffers 0, 1
// and 2 queued, the next one written is 3, and buffer 0 is reused once it has ended.
constexpr UINT32 kQueued = 3;
constexpr DWORD kWakeMillis = 20;
constexpr UINT32 kDefaultProcessor = 1;
constexpr DWORD kVersionInfo = 0x0A000010;

using CreateFn = HRESULT(WINAPI*)(IXAudio2**, UINT32, XAUDIO2_PROCESSOR);
using CreateWithVersionFn = HRESULT(WINAPI*)(IXAudio2**, UINT32, XAUDIO2_PROCESSOR, DWORD);

// "xaudio2_9.dll" from the system folder and its two ways in, looked up once per process.
struct XAudio2Module {
    HMODULE module = nullptr;
    CreateWithVersionFn create_with_version = nullptr;
    CreateFn create = nullptr;
};

const XAudio2Module& xaudio2_module() {
    // The static is filled once, even with several threads calling, and a failed load is
    // remembered as well. The module is not freed, so the two pointers stay valid.
    static const XAudio2Module m = [] {
        XAudio2Module x;
        x.module = LoadLibraryExA("xaudio2_9.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (x.module != nullptr) {
            x.create_with_version = reinterpret_cast<CreateWithVersionFn>(
                reinterpret_cast<void*>(GetProcAddress(x.module, "XAudio2CreateWithVersionInfo")));
            x.create = reinterpret_cast<CreateFn>(
                reinterpret_cast<void*>(GetProcAddress(x.module, "XAudio2Create")));
        }
        return x;
    }();
    return m;
}

// Prefers the entry point that takes a version and falls back to the plain one. E_FAIL covers both
// a DLL that did not load and one with neither export.
HRESULT create_engine(IXAudio2** engine) {
    const XAudio2Module& m = xaudio2_module();
    const auto processor = static_cast<XAUDIO2_PROCESSOR>(kDefaultProcessor);
    if (m.create_with_version != nullptr) return m.create_with_version(engine, 0, processor, kVersionInfo);
    if (m.create != nullptr) return m.create(engine, 0, processor);
    return E_FAIL;
}

}  // namespace

// This object is itself the callback given to the source voice, so it must outlive that voice.
struct AudioDevice::Impl final : IXAudio2VoiceCallback {
    win::ComPtr<IXAudio2> xaudio;
    IXAudio2MasteringVoice* master = nullptr;
    IXAudio2SourceVoice* source = nullptr;
    Mixer* mixer = nullptr;
    win::Handle buffer_end;  // auto-reset: set by each buffer end and by close
    std::thread render_thread;
    std::atomic<bool> stop{false};
    std::array<std::vector<float>, kBuffers> buffers;
    int next = 0;

    void STDMETHODCALLTYPE OnVoiceProcessingPassStart(UINT32) override {}
    void STDMETHODCALLTYPE OnVoiceProcessingPassEnd() override {}
    void STDMETHODCALLTYPE OnStreamEnd() override {}
    void STDMETHODCALLTYPE OnBufferStart(void*) override {}
    // Runs on XAudio2's own thread, which must not be held up, so the mixing is left to the render
    // thread.
    void STDMETHODCALLTYPE OnBufferEnd(void*) override { SetEvent(buffer_end.get()); }
    void STDMETHODCALLTYPE OnLoopEnd(void*) override {}
    void STDMETHODCALLTYPE OnVoiceError(void*, HRESULT) override {}
};

// The render thread: keeps three buffers queued, each mixed as it is submitted, until told to stop.
void audio_render_thread(AudioDevice::Impl& d) {
    while (!d.stop.load()) {
        XAUDIO2_VOICE_STATE state{};
        // The flag skips the played-sample count, which is not needed here and costs extra time.
        d.source->GetState(&state, XAUDIO2_VOICE_NOSAMPLESPLAYED);
        for (UINT32 queued = state.BuffersQueued; queued < kQueued; ++queued) {
            std::vector<float>& buffer = d.buffers[static_cast<std::size_t>(d.next)];
            // Allocates on the first use of each buffer; later the size is already 960 floats, so
            // the memory stays where it is.
            buffer.resize(kFrames * kChannels);
            d.mixer->mix(buffer.data(), kFrames);
            XAUDIO2_BUFFER submit{};
            submit.AudioBytes = static_cast<UINT32>(buffer.size() * sizeof(float));
            submit.pAudioData = reinterpret_cast<const BYTE*>(buffer.data());
            if (FAILED(d.source->SubmitSourceBuffer(&submit))) break;  // tried again after the wait
            // Reached after a successful submit, so a refused buffer is the one mixed into again.
            d.next = (d.next + 1) % static_cast<int>(kBuffers);
        }
        // Several buffer ends may merge into one wake-up, which does no harm because the queue
        // length is read afresh. The timeout is shorter than the 30 milliseconds that three
        // buffers hold.
        WaitForSingleObject(d.buffer_end.get(), kWakeMillis);
    }
}

AudioDevice::AudioDevice(CreateEngine create) : create_(create) {}

AudioDevice::~AudioDevice() { close(); }

bool AudioDevice::open(Mixer& mixer, std::string& error) {
    // Reopening starts from a new Impl, whose stop flag is false again.
    close();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // already initialised otherwise is fine
    impl_ = std::make_unique<Impl>();
    impl_->mixer = &mixer;

    IXAudio2** engine = impl_->xaudio.put();
    const HRESULT created =
        create_ != nullptr ? static_cast<HRESULT>(create_(engine)) : create_engine(engine);
    if (FAILED(created) || !impl_->xaudio) {
        error = "XAudio2Create failed (no audio device?)";
        close();
        return false;
    }
    if (FAILED(impl_->xaudio->CreateMasteringVoice(&impl_->master, kChannels, kRate, 0, nullptr, nullptr,
                                                   AudioCategory_GameEffects))) {
        // Here and for the source voice below, close destroys any voice whose pointer is not null.
        impl_->master = nullptr;
        error = "no audio output device (CreateMasteringVoice failed)";
        close();
        return false;
    }
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    format.nChannels = kChannels;
    format.nSamplesPerSec = kRate;
    // 48000 * 2 * 4 = 384000 bytes per second, in blocks of 8 bytes.
    format.nAvgBytesPerSec = kRate * kChannels * sizeof(float);
    format.nBlockAlign = kChannels * sizeof(float);
    format.wBitsPerSample = 32;
    if (FAILED(impl_->xaudio->CreateSourceVoice(&impl_->source, &format, 0, 2.0f, impl_.get(), nullptr,
                                                nullptr))) {
        impl_->source = nullptr;
        error = "CreateSourceVoice failed";
        close();
        return false;
    }
    impl_->buffer_end.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    impl_->source->Start(0);
    // Comes last because the thread uses the voice, the event and the mixer at once. If it throws,
    // open_ stays false and the next close clears what was built.
    impl_->render_thread = std::thread(audio_render_thread, std::ref(*impl_));
    open_ = true;
    return true;
}

void AudioDevice::close() {
    if (!impl_) return;
    impl_->stop.exchange(true);
    // Ends the thread's wait at once instead of after the timeout.
    if (impl_->buffer_end) SetEvent(impl_->buffer_end.get());
    // The thread calls into the source voice, so it has to be gone before that voice is destroyed.
    if (impl_->render_thread.joinable()) impl_->render_thread.join();
    if (impl_->source != nullptr) {
        impl_->source->Stop(0);
        // Returns once XAudio2 has finished with the voice, so no callback reaches Impl
        // afterwards. The mastering voice must follow, as it cannot go while another voice still
        // sends to it.
        impl_->source->DestroyVoice();
    }
    if (impl_->master != nullptr) impl_->master->DestroyVoice();
    impl_->xaudio.reset();  // the engine after its voices
    impl_.reset();          // then the event and the buffers
    open_ = false;
}

}  // namespace mr::audio
