// The sound driver: loading the sound data, start-up with its three outcomes, and the volume file.
#include "game/audio/audio_runtime.hpp"
#include "game/audio/output_device.hpp"
#include "game/audio/sound_driver.hpp"
#include "game/host/app_state.hpp"
#include "game/host/host_paths.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/sound_data_builder.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace mr::audio {
namespace {

// A bank with one looping split and three effects.
test::IecsBankBuilder small_bank() {
    test::IecsBankBuilder b;
    test::IecsBankBuilder::Sample s;
    s.adpcm = test::adpcm_constant_blocks(40, 1, 0, 0x03);
    s.adpcm[1] = 0x04;
    b.add_split({0, 127, 127, 0, b.add_sample(s)});
    return b;
}

const std::vector<test::EffectSpec> kEffects = {{60, 0, 0, 100, 0}, {60, 1, 0, 100, 0}, {60, 0, 10, 100, 0}};

// A data folder with the bank; `streams` adds stream entries after it.
void write_folder(const test::TempDir& dir, bool with_archive = true,
                  const std::vector<std::vector<std::uint8_t>>& streams = {}) {
    test::SoundArchiveBuilder archive;
    archive.add_effect_bank(small_bank(), kEffects);
    for (std::size_t i = 0; i < streams.size(); ++i) archive.add("stream" + std::to_string(i), streams[i]);
    archive.write(dir, with_archive);
}

class FakeDevice final : public OutputDevice {
public:
    explicit FakeDevice(std::string error = {}) : error_(std::move(error)) {}
    bool open(Mixer& mixer, std::string& error) override {
        opened = &mixer;
        if (!error_.empty()) error = error_;
        return error_.empty();
    }
    void close() override { ++closes; }
    Mixer* opened = nullptr;
    int closes = 0;

private:
    std::string error_;
};

TEST(SoundDriver, LoadsTheBankFromTheDataFolder) {
    test::TempDir dir("driver");
    write_folder(dir);
    SoundDriver d;
    std::string error;
    ASSERT_TRUE(d.load(dir.path(), error)) << error;
    EXPECT_EQ(d.directory()->size(), 3u);
    ASSERT_NE(d.voices(), nullptr);
    EXPECT_TRUE(d.voices()->play_effect(2, 1, 0, 0, [](std::uint32_t, Vec4&) { return false; }));
}

TEST(SoundDriver, LoadFailuresCarryTheirTexts) {
    const struct {
        const char* what;
        std::function<void(const test::TempDir&)> make;
        std::function<std::string(const test::TempDir&)> error;
    } cases[] = {
        {"no SX_SOUND.BIN", [](const test::TempDir& d) { write_folder(d, false); },
         [](const test::TempDir& d) { return "missing " + path_text(d / "SX_SOUND.BIN"); }},
        {"no VCINFO00.IK",
         [](const test::TempDir& d) {
             write_folder(d);
             std::filesystem::remove(d / "VCINFO00.IK");
         },
         [](const test::TempDir& d) { return "missing " + path_text(d / "VCINFO00.IK"); }},
        {"no bank body",
         [](const test::TempDir& d) {
             test::SoundArchiveBuilder a;
             a.add("morvex00_hd", small_bank().hd()).add("qel00se_ik", test::effect_table(kEffects));
             a.write(d);
         },
         [](const test::TempDir&) { return std::string("the sound bank is missing from VCINFO00.IK"); }},
        {"a damaged header",
         [](const test::TempDir& d) {
             test::SoundArchiveBuilder a;
             a.add("morvex00_hd", std::vector<std::uint8_t>(100, 0))
                 .add("morvex00_bd", small_bank().bd())
                 .add("qel00se_ik", test::effect_table(kEffects));
             a.write(d);
         },
         [](const test::TempDir&) { return std::string("morvex00.hd: not an IECS HD file"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir("driver");
        c.make(dir);
        SoundDriver d;
        std::string error;
        EXPECT_FALSE(d.load(dir.path(), error));
        EXPECT_EQ(error, c.error(dir));
    }
}

TEST(AudioStart, WithoutTheSoundArchiveAudioIsOffAndNoDriverIsKept) {
    test::TempDir dir("driver");
    write_folder(dir, false);
    AppState app;
    auto device = std::make_unique<FakeDevice>();
    FakeDevice* fake = device.get();
    app.audio_device = std::move(device);
    test::CapturedOutput out;
    audio_start(app, dir.path(), out.file());
    EXPECT_EQ(out.text(), "audio: off (missing " + path_text(dir / "SX_SOUND.BIN") + ")\n");
    EXPECT_EQ(app.sound_driver, nullptr);
    EXPECT_EQ(fake->opened, nullptr);
}

TEST(AudioStart, OpensTheDeviceOnTheDriversMixerAtTheVolumesGain) {
    test::TempDir dir("driver");
    write_folder(dir);
    AppState app;
    app.volume = 70;
    auto device = std::make_unique<FakeDevice>();
    FakeDevice* fake = device.get();
    app.audio_device = std::move(device);
    test::CapturedOutput out;
    audio_start(app, dir.path(), out.file());
    EXPECT_EQ(out.text(), "audio: on (3 sound files, volume 70 %)\n");
    ASSERT_NE(app.sound_driver, nullptr);
    EXPECT_EQ(fake->opened, &app.sound_driver->mixer());
    EXPECT_EQ(app.sound_driver->mixer().master_gain(), 0.7f * 0.7f);
}

TEST(AudioStart, ADeviceThatDoesNotOpenLeavesTheGameSilent) {
    test::TempDir dir("driver");
    write_folder(dir);
    AppState app;
    app.audio_device = std::make_unique<FakeDevice>("no card here");
    test::CapturedOutput out;
    audio_start(app, dir.path(), out.file());
    EXPECT_EQ(out.text(), "audio: no output device (no card here)\n");
    EXPECT_EQ(app.sound_driver, nullptr);
}

TEST(VolumeToGain, IsASquareLawOverZeroTo100) {
    EXPECT_EQ(volume_to_gain(100), 1.0f);
    EXPECT_EQ(volume_to_gain(50), 0.25f);
    EXPECT_EQ(volume_to_gain(0), 0.0f);
    EXPECT_EQ(volume_to_gain(-1), 0.0f);
    EXPECT_EQ(volume_to_gain(250), 1.0f);
}

// ---- the volume file ----

struct VolumeRig {
    test::TempDir dir{"volume"};
    AppState app;
    test::CapturedOutput out;
    VolumeRig() {
        app.volume_file = dir / "launcher.ini";
        app.sound_driver = std::make_unique<SoundDriver>();
    }
    // Writes the file with a write time that differs from the last one.
    void write(const std::string& text) {
        dir.write("launcher.ini", text);
        touch();
    }
    void touch() {
        static int step = 0;
        std::filesystem::last_write_time(app.volume_file, std::filesystem::file_time_type::clock::now() +
                                                              std::chrono::seconds(++step));
    }
    float gain() { return app.sound_driver->mixer().master_gain(); }
};

TEST(VolumeFile, TheFirstVolumeLineGivesTheVolumeClampedTo0To100) {
    const struct {
        const char* text;
        int volume;
        const char* printed;
    } cases[] = {
        {"volume=150\n", 100, "audio: volume 100 %\n"},
        {"volume=-5\n", 0, "audio: volume 0 %\n"},
        {"volume=loud\n", 0, "audio: volume 0 %\n"},
        {"volume=\n", 0, "audio: volume 0 %\n"},
        {"volume=99999999999999999999\n", 100, "audio: volume 100 %\n"},
        {"volume=-99999999999999999999\n", 0, "audio: volume 0 %\n"},
        {"game=1\nvolume_x=3\nvolume=70\nvolume=20\n", 70, "audio: volume 70 %\n"},
        {"volume=42 percent\r\n", 42, "audio: volume 42 %\n"},
        {" volume=10\nvolumes=5\n", 80, ""},
        {"volume=80\n", 80, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        VolumeRig r;
        r.app.volume = 80;
        r.write(c.text);
        volume_file_poll(r.app, r.out.file());
        EXPECT_EQ(r.app.volume, c.volume);
        EXPECT_EQ(r.out.text(), c.printed);
        EXPECT_EQ(r.gain(), volume_to_gain(c.volume));
    }
}

TEST(VolumeFile, ATouchReappliesTheGainAndPrintsNothing) {
    VolumeRig r;
    r.write("volume=60\n");
    volume_file_poll(r.app, r.out.file());
    EXPECT_EQ(r.out.text(), "audio: volume 60 %\n");
    r.app.sound_driver->mixer().set_master_gain(1.0f);
    volume_file_poll(r.app, r.out.file());  // same write time: not read again
    EXPECT_EQ(r.gain(), 1.0f);
    r.touch();
    volume_file_poll(r.app, r.out.file());
    EXPECT_EQ(r.gain(), 0.36f);
    EXPECT_EQ(r.out.text(), "audio: volume 60 %\n");
}

TEST(VolumeFile, AMissingFileOrNoFileChangesNothing) {
    VolumeRig r;
    r.app.volume = 30;
    r.app.sound_driver->mixer().set_master_gain(0.5f);
    volume_file_poll(r.app, r.out.file());  // the file does not exist
    r.app.volume_file.clear();
    volume_file_poll(r.app, r.out.file());
    EXPECT_EQ(r.app.volume, 30);
    EXPECT_EQ(r.gain(), 0.5f);
    EXPECT_EQ(r.out.text(), "");
    EXPECT_EQ(r.app.volume_file_time, 0);
}

TEST(VolumeFile, WorksWithoutADriver) {
    VolumeRig r;
    r.app.sound_driver.reset();
    r.write("volume=5\n");
    volume_file_poll(r.app, r.out.file());
    EXPECT_EQ(r.app.volume, 5);
}

}  // namespace
}  // namespace mr::audio
