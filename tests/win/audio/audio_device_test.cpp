// The XAudio2 output device under Wine's null ALSA device: it opens, its render thread pulls the
// mixer in real time, close joins it, and a failed engine creation reaches start-up's message.
#include "game/audio/mixer.hpp"
#include "game/audio/win/audio_device.hpp"
#include "game/host/app_state.hpp"
#include "game/host/audio_runtime.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/sound_data_builder.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <thread>

namespace mr::audio {
namespace {

SoundSplit fifty_milliseconds() {
    SoundSplit s;
    s.rate = 48000;
    s.pcm.assign(2400, 8000);
    s.volume = 127;
    s.sample_volume = 127;
    s.key_high = 127;
    s.has_data = true;
    return s;
}

TEST(AudioDevice, TheRenderThreadPullsAVoiceToItsEndAndCloseJoins) {
    Mixer mixer;
    AudioDevice device;
    std::string error;
    ASSERT_TRUE(device.open(mixer, error)) << error;
    EXPECT_TRUE(device.is_open());
    const SoundSplit split = fifty_milliseconds();
    const auto start = std::chrono::steady_clock::now();
    mixer.voice_start(0, &split, 127, 64, 0x4000);
    while (mixer.voice_active(0) && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(mixer.voice_active(0)) << "2,400 frames still playing after 300 ms";
    device.close();
    EXPECT_FALSE(device.is_open());
    // Once closed nothing pulls the mixer any more.
    mixer.voice_start(1, &split, 127, 64, 0x4000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(mixer.voice_active(1));
    // It opens again on the module loaded before.
    ASSERT_TRUE(device.open(mixer, error)) << error;
    device.close();
}

long failing_engine(IXAudio2** engine) {
    *engine = nullptr;
    return E_FAIL;
}

TEST(AudioDevice, AFailedEngineCreationIsReportedByStartUp) {
    test::TempDir dir("device");
    test::IecsBankBuilder bank;
    test::IecsBankBuilder::Sample s;
    s.adpcm = test::adpcm_constant_blocks(2, 1, 0, 1);
    bank.add_split({0, 127, 127, 0, bank.add_sample(s)});
    test::SoundArchiveBuilder archive;
    archive.add_effect_bank(bank, {{}});
    archive.write(dir);

    AppState app;
    app.audio_device = std::make_unique<AudioDevice>(&failing_engine);
    test::CapturedOutput out;
    audio_start(app, dir.path(), out.file());
    EXPECT_EQ(out.text(), "audio: no output device (XAudio2Create failed (no audio device?))\n");
    EXPECT_EQ(app.sound_driver, nullptr);
    EXPECT_FALSE(static_cast<AudioDevice&>(*app.audio_device).is_open());
}

}  // namespace
}  // namespace mr::audio
