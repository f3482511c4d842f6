// The sound driver: loading the sound data, start-up with its three outcomes, and the volume file.
#include "game/audio/output_device.hpp"
#include "game/audio/sound_driver.hpp"
#include "game/host/app_state.hpp"
#include "game/host/audio_runtime.hpp"
#include "game/machine/host_paths.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/sound_data_builder.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <memory>
#include <string>

namespace mr::audio {
namespace {

// A bank with one looping split and three effects.
test::IecsBankBuilder small_bank() {
    test::IecsBankBuilder b;
    test::IecsBankBuilder::Sample s;
    // The fill replaces the whole adpcm buffer, so the patch of byte 1 below has to come after it.
    s.adpcm = test::adpcm_constant_blocks(40, 1, 0, 0x03);
    s.adpcm[1] = 0x04;
    // add_sample runs while the split's fields are being built, and its result becomes the split's
    // last field, so the sample is in the bank before the split refers to it.
    b.add_split({0, 127, 127, 0, b.add_sample(s)});
    return b;
}

// A row's position is the effect id that the requests use. Row 1 differs from row 0 in its second
// field alone, and the pause test relies on that: effect 1 drops to volume 0 while effect 0 stays
// at 64. Row 2 differs from row 0 in its third field, the 10 that comes back in the expected
// volume of the AudioGameFrame test.
const std::vector<test::EffectFields> kEffects = {
    {60, 0, 0, 100, 0}, {60, 1, 0, 100, 0}, {60, 0, 10, 100, 0}};

// A data folder with the bank; `streams` adds stream entries after it.
void write_folder(const test::TempDir& dir, bool with_archive = true,
                  const std::vector<std::vector<std::uint8_t>>& streams = {}) {
    test::SoundArchiveBuilder archive;
    // The bank goes in first and takes entries 0 to 2, so streams[0] becomes entry 3. The
    // constants kLow, kHigh and kStereo depend on this order.
    archive.add_effect_bank(small_bank(), kEffects);
    for (std::size_t i = 0; i < streams.size(); ++i) archive.add("stream" + std::to_string(i), streams[i]);
    archive.write(dir, with_archive);
}

// Output device without hardware. It stores the mixer and pulls no samples from it, so a test
// decides when something is mixed. An empty error text makes open succeed, any other text makes it
// fail with that text.
class FakeDevice final : public OutputDevice {
public:
    explicit FakeDevice(std::string error = {}) : error_(std::move(error)) {}
    bool open(Mixer& mixer, std::string& error) override {
        // Stored before the outcome is decided, so a non-null pointer proves that open was called,
        // not that it succeeded.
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
    // The three entries are the bank header, the bank body and the effect table.
    EXPECT_EQ(d.directory()->size(), 3u);
    ASSERT_NE(d.voices(), nullptr);
    // The position callback finds nothing, and the effect is still expected to start.
    EXPECT_TRUE(d.voices()->play_effect(2, 1, 0, 0, [](std::uint32_t, Vec4&) { return false; }));
}

TEST(SoundDriver, LoadFailuresCarryTheirTexts) {
    // The expected text is a function of the folder because some messages contain its path, which
    // is known only once the case has made its temporary directory.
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
             // Header and effect table are present and only the body is left out, so the load has
             // to get past the archive files and fail on the missing entry.
             test::SoundArchiveBuilder a;
             a.add("morvex00_hd", small_bank().hd()).add("qel00se_ik", test::effect_table(kEffects));
             a.write(d);
         },
         [](const test::TempDir&) { return std::string("the sound bank is missing from VCINFO00.IK"); }},
        {"a damaged header",
         [](const test::TempDir& d) {
             // All three entries exist, but the header is 100 zero bytes, so the failure must come
             // from reading the header and not from a missing entry.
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
    // The raw pointer is taken before the move, which leaves the local unique_ptr null. The app
    // owns the device from then on.
    FakeDevice* fake = device.get();
    app.audio_device = std::move(device);
    test::CapturedOutput out;
    audio_start(app, dir.path(), out.file());
    EXPECT_EQ(out.text(), "audio: off (missing " + path_text(dir / "SX_SOUND.BIN") + ")\n");
    EXPECT_EQ(app.sound_driver, nullptr);
    // A failed load must end the start-up before the device is touched.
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
    // 70 % gives 0.7 squared, about 0.49. The comparison is exact, so the expected value is built
    // from the same float product and not written as a decimal.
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
    // The sound data loaded here, so a driver did exist; it must be dropped once the device
    // refuses. The text in brackets above is the device's own error.
    EXPECT_EQ(app.sound_driver, nullptr);
}

TEST(VolumeToGain, IsASquareLawOverZeroTo100) {
    EXPECT_EQ(volume_to_gain(100), 1.0f);
    // 50 % is 0.5, and 0.5 * 0.5 = 0.25.
    EXPECT_EQ(volume_to_gain(50), 0.25f);
    EXPECT_EQ(volume_to_gain(0), 0.0f);
    // Without the clamp the square would turn -1 into a small positive gain of 0.0001, and 250
    // into 6.25.
    EXPECT_EQ(volume_to_gain(-1), 0.0f);
    EXPECT_EQ(volume_to_gain(250), 1.0f);
}

// ---- requests of a tick ----

// Mono streams that loop one value: entry 3 plays 4096, entry 4 plays 8192; entry 5 is stereo
// with 4096 on the left and silence on the right.
std::vector<std::vector<std::uint8_t>> test_streams() {
    // The order of this list fixes the entry numbers: index 0 becomes entry 3, after the three
    // entries of the bank.
    return {test::stream_entry(48000, 1, 16, test::adpcm_constant_blocks(8, 1, 0)),
            test::stream_entry(48000, 1, 16, test::adpcm_constant_blocks(8, 2, 0)),
            test::stream_entry(
                48000, 2, 16,
                test::interleave_rows(
                    {test::adpcm_constant_blocks(8, 1, 0), test::adpcm_constant_blocks(8, 0, 0)}, 16))};
}
constexpr int kLow = 3, kHigh = 4, kStereo = 5;
// A 16-bit sample is scaled by 32768: 4096 / 32768 = 0.125 and 8192 / 32768 = 0.25, each then
// multiplied by the stream gain. The looped value is constant, so any mixed frame can be compared
// exactly.
const float kLowLevel = 0.125f * SoundDriver::kStreamGain;
const float kHighLevel = 0.25f * SoundDriver::kStreamGain;

// Builds a request from the fields a test cares about; mind that param and channel come before
// serial and value. As the tests use them, kinds 0 to 4 concern effects: start, stop, stop after a
// delay, stop all, pause or resume. Kinds 5 to 8 concern streams: start, stop or fade, pause,
// resume. Kind 9 sets the output mode.
SoundRequest request(std::uint8_t kind, std::uint32_t id = 0, std::uint32_t param = 0,
                     std::uint32_t channel = 0, std::uint32_t serial = 0, std::uint32_t value = 0) {
    SoundRequest r;
    r.kind = kind;
    r.id = id;
    r.serial = serial;
    r.value = value;
    r.param = param;
    r.channel = channel;
    return r;
}

const EmitterQuery kNoPositions = [](std::uint32_t, Vec4&) { return false; };

// Reads entries through the directory, holding the reads of one entry until released.
struct HeldReader {
    std::mutex m;
    std::condition_variable cv;
    bool released = false;
    int held = -1;
    std::atomic<int> held_calls{0};
    std::atomic<int> calls{0};

    SoundDriver::EntryReader reader(SoundDriver& driver) {
        // The callable keeps this object's address and a reference to the driver, so both must
        // outlive every read made through it.
        return [this, &driver](int entry) {
            ++calls;
            if (entry == held) {
                // Counted before the wait begins, so a test that sees held_calls reach 1 knows the
                // read has started and cannot finish until release.
                ++held_calls;
                std::unique_lock<std::mutex> lock(m);
                // The predicate covers a release that comes before the wait: released stays true,
                // so this read and later reads of the entry pass without blocking.
                cv.wait(lock, [this] { return released; });
            }
            return driver.directory()->read_entry(entry);
        };
    }
    void release() {
        {
            // Setting the flag under the mutex keeps the change from falling between the waiter's
            // check and its sleep, where the notification would be lost.
            std::lock_guard<std::mutex> guard(m);
            released = true;
        }
        cv.notify_all();
    }
};

// Polls a condition that another thread brings about, once per millisecond for up to 10 seconds,
// and returns false on timeout. The condition runs many times; those that call frame() use up a
// mixed frame on each try, which does no harm with streams that loop one value.
template <typename F>
bool eventually(F&& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// One mixed frame.
std::pair<float, float> frame(Mixer& m) {
    // Left and right samples of one frame, interleaved. Each call moves the mixer on by a frame.
    float out[2];
    m.mix(out, 1);
    return {out[0], out[1]};
}

// A loaded driver over the bank and the three test streams, with its entry reads going through a
// HeldReader. Pass an entry number to hold that entry's load until held.release().
struct DriverRig {
    test::TempDir dir{"driver"};
    SoundDriver driver;
    HeldReader held;
    explicit DriverRig(int held_entry = -1) {
        write_folder(dir, true, test_streams());
        // held is a plain int that the loader's thread reads, so it is set before any request can
        // start a load.
        held.held = held_entry;
        driver.set_entry_reader(held.reader(driver));
        std::string error;
        // ASSERT macros return from the function and cannot be used in a constructor, so a failed
        // load throws, which fails the test.
        if (!driver.load(dir.path(), error)) throw std::runtime_error(error);
    }
    // A test that stops at a failed ASSERT may leave the loader waiting inside a held read; the
    // release lets that read go on.
    ~DriverRig() { held.release(); }
    void tick(std::vector<SoundRequest> requests, std::uint32_t clock = 0) {
        driver.game_frame(requests, clock, kNoPositions);
    }
};

TEST(SoundDriverRequests, TwoStartsOnOneChannelInOneTickInstallOnlyTheSecond) {
    DriverRig r(kHigh);
    r.tick({request(5, kLow, 1, 0), request(5, kHigh, 1, 0)});
    // The loader has finished the first load and waits inside the second.
    ASSERT_TRUE(eventually([&] { return r.held.held_calls == 1; }));
    // Silence shows that the finished load of kLow was discarded, since installing it would make
    // this frame read kLowLevel.
    EXPECT_EQ(frame(r.driver.mixer()).first, 0.0f);
    r.held.release();
    ASSERT_TRUE(eventually([&] { return frame(r.driver.mixer()).first != 0.0f; }));
    EXPECT_EQ(frame(r.driver.mixer()).first, kHighLevel);
}

TEST(SoundDriverRequests, AStartSilencesItsChannelBeforeTheNewDataArrives) {
    DriverRig r(kHigh);
    r.tick({request(5, kLow, 1, 0)});
    // The low stream must be audible first, otherwise the silence checked later would prove
    // nothing.
    ASSERT_TRUE(eventually([&] { return frame(r.driver.mixer()).first == kLowLevel; }));
    r.tick({request(5, kHigh, 1, 0)});
    // The loader holds the new entry's read: what played on the channel has stopped already.
    ASSERT_TRUE(eventually([&] { return r.held.held_calls == 1; }));
    EXPECT_EQ(frame(r.driver.mixer()).first, 0.0f);
    r.held.release();
    ASSERT_TRUE(eventually([&] { return frame(r.driver.mixer()).first != 0.0f; }));
    EXPECT_EQ(frame(r.driver.mixer()).first, kHighLevel);
}

TEST(SoundDriverRequests, AStopDuringALoadLeavesTheChannelSilent) {
    DriverRig r(kHigh);
    r.tick({request(5, kHigh, 1, 1)});
    ASSERT_TRUE(eventually([&] { return r.held.held_calls == 1; }));
    // The stop arrives while the read is still held, so the channel has nothing installed yet;
    // what must be cancelled is the pending load.
    r.tick({request(6, 0, 0, 1)});
    r.held.release();
    // A later load on another channel shows the loader has dealt with the stopped one.
    r.tick({request(5, kLow, 1, 2)});
    ASSERT_TRUE(eventually([&] { return frame(r.driver.mixer()).first != 0.0f; }));
    // Had the stopped stream been installed after all, kHighLevel would be added to this value.
    EXPECT_EQ(frame(r.driver.mixer()).first, kLowLevel);
}

TEST(SoundDriverRequests, AStreamWithADamagedRateIsRefusedWithALineNamingIt) {
    test::TempDir dir("driver_rate");
    // The rate field holds the largest 32-bit value, which the log must print unsigned as
    // 4294967295. The only stream is entry 3, the number the line names.
    write_folder(dir, true, {test::stream_entry(0xFFFFFFFFu, 1, 16, test::adpcm_constant_blocks(8, 1, 0))});
    test::CapturedOutput log;
    SoundDriver driver;
    driver.set_log(log.file());
    std::string error;
    ASSERT_TRUE(driver.load(dir.path(), error)) << error;
    driver.game_frame({request(5, kLow, 1, 0)}, 0, kNoPositions);
    const std::string line = "audio: stream 3 \"stream0\" refused: rate 4294967295 Hz is above 96000 Hz\n";
    // The refusal is written during the load, after game_frame has handed the request over, so the
    // text is polled for and not read once.
    ASSERT_TRUE(eventually([&] { return log.flushed_text() == line; })) << log.flushed_text();
    EXPECT_EQ(frame(driver.mixer()).first, 0.0f);
}

TEST(SoundDriverRequests, OutputModeIsMonoOnlyForParam1) {
    DriverRig r;
    r.tick({request(5, kStereo, 1, 0)});
    ASSERT_TRUE(eventually([&] { return frame(r.driver.mixer()).first != 0.0f; }));
    // The stereo stream has kLowLevel on the left and silence on the right, so mono gives
    // (kLowLevel + 0) * 0.5 on both sides. Params 2 and 0 each follow a mono step, so each has to
    // switch stereo back on by itself.
    const struct {
        std::uint32_t param;
        float left, right;
    } cases[] = {{1, kLowLevel * 0.5f, kLowLevel * 0.5f},
                 {2, kLowLevel, 0.0f},
                 {1, kLowLevel * 0.5f, kLowLevel * 0.5f},
                 {0, kLowLevel, 0.0f}};
    for (const auto& c : cases) {
        r.tick({request(9, 0, c.param)});
        // Mixed without waiting: the mode must hold from the first frame after the tick.
        const auto [left, right] = frame(r.driver.mixer());
        EXPECT_EQ(left, c.left) << "param " << c.param;
        EXPECT_EQ(right, c.right) << "param " << c.param;
    }
}

TEST(SoundDriverRequests, StreamsPauseResumeFadeAndStop) {
    DriverRig r;
    // Channels 0 and 7 are the first and last valid ones. Their levels add up in the mix, so the
    // sum shows that both play.
    r.tick({request(5, kLow, 1, 0), request(5, kHigh, 1, 7)});
    ASSERT_TRUE(eventually([&] { return frame(r.driver.mixer()).first == kLowLevel + kHighLevel; }));
    r.tick({request(7, 0, 0, 7)});
    EXPECT_EQ(frame(r.driver.mixer()).first, kLowLevel);
    r.tick({request(8, 0, 0, 7)});
    EXPECT_EQ(frame(r.driver.mixer()).first, kLowLevel + kHighLevel);
    r.tick({request(6, 0, 3, 7)});  // fades out
    // Two floats per frame: out[2 * n] is the left sample of frame n. Frame 0 must be near full
    // level, frame 16 already lower, and by frame 59999 only channel 0 is left.
    std::vector<float> out(2 * 60000);
    r.driver.mixer().mix(out.data(), 60000);
    EXPECT_GT(out[0] - kLowLevel, 0.99f * kHighLevel);  // still sounding as the fade begins
    EXPECT_LT(out[2 * 16] - kLowLevel, kHighLevel);
    EXPECT_EQ(out[2 * 59999], kLowLevel);
    r.tick({request(6, 0, 0, 0)});  // stops at once
    EXPECT_EQ(frame(r.driver.mixer()).first, 0.0f);
}

TEST(SoundDriverRequests, RequestsOutsideTheChannelsOrTheDirectoryAreIgnored) {
    DriverRig r;
    // Channels run from 0 to 7, so 8 and 9 are out of range. The directory has six entries, three
    // of the bank and three streams, which makes 6 the first bad id; 0xFFFFFFFF would be -1 if
    // taken as a signed number.
    r.tick({request(5, kLow, 1, 8), request(5, 6, 1, 0), request(5, 0xFFFFFFFF, 1, 0), request(10, 0, 1, 200),
            request(11), request(6, 0, 0, 9), request(7, 0, 0, 8)});
    r.tick({request(5, kLow, 1, 3)});
    ASSERT_TRUE(eventually([&] { return frame(r.driver.mixer()).first != 0.0f; }));
    // The one read belongs to the valid start on channel 3, so no bad request reached the loader.
    // It also shows that load() itself does not read through the entry reader.
    EXPECT_EQ(r.held.calls, 1);
    EXPECT_EQ(frame(r.driver.mixer()).first, kLowLevel);
}

TEST(SoundDriverRequests, EffectRequestsReachTheVoiceEngine) {
    DriverRig r;
    VoiceEngine& v = *r.driver.voices();
    r.tick({request(0, 0, 0, 0, 11), request(0, 1, 0, 0, 12), request(0, 2, 0, 0, 13)}, 1);
    EXPECT_EQ(v.channel(0).serial, 11);  // two start per update
    EXPECT_EQ(v.channel(1).serial, 12);
    EXPECT_EQ(v.queued(), 1u);
    // The stop names its target by serial 13, the third start, which is still in the queue.
    r.tick({request(1, 2, 0, 0, 13), request(4, 0, 1)}, 2);  // the waiting one is stopped
    EXPECT_EQ(v.queued(), 0u);
    EXPECT_TRUE(v.effects_paused());
    r.tick({}, 3);
    EXPECT_EQ(v.channel(1).volume, 0);  // a looping sound falls silent while paused
    EXPECT_EQ(v.channel(0).volume, 64);
    r.tick({request(4, 0, 0), request(2, 0, 5, 0, 11)}, 3);
    EXPECT_FALSE(v.effects_paused());
    // A delayed stop leaves the channel running with the delay noted; it does not go idle in this
    // tick.
    EXPECT_TRUE(v.channel(0).stop_pending);
    EXPECT_EQ(v.channel(0).stop_delay, 5);
    // Kind 3 ends both channels at once, including the one whose delayed stop has not run out.
    r.tick({request(3)}, 4);
    EXPECT_EQ(v.channel(0).state, EffectChannel::State::Idle);
    EXPECT_EQ(v.channel(1).state, EffectChannel::State::Idle);
}

// The game as the sound runtime sees it.
struct FakeGame final : SoundFrameSource {
    std::vector<SoundRequest> requests;
    std::uint32_t clock = 0;
    std::map<std::uint32_t, std::array<float, 4>> positions;
    const std::vector<SoundRequest>& tick_requests() const override { return requests; }
    std::uint32_t game_clock() const override { return clock; }
    // Looks up the exact address and copies four floats, 16 bytes. For an unknown address it
    // returns false and leaves the destination as it was.
    bool read_vec4(std::uint32_t address, std::uint8_t* destination) const override {
        const auto it = positions.find(address);
        if (it == positions.end()) return false;
        std::memcpy(destination, it->second.data(), 16);
        return true;
    }
};

TEST(AudioGameFrame, HandsTheGamesRequestsClockAndPositionsToTheDriver) {
    test::TempDir dir("driver");
    write_folder(dir);
    AppState app;
    app.audio_device = std::make_unique<FakeDevice>();
    test::CapturedOutput out;
    audio_start(app, dir.path(), out.file());
    ASSERT_NE(app.sound_driver, nullptr);

    FakeGame game;
    game.positions[VoiceEngine::kListenerPosition] = {0, 0, 0, 1};
    game.positions[VoiceEngine::kListenerHeading] = {0, 0, 0, 0};
    game.positions[0x345670] = {-50, 0, 0, 1};  // behind the listener, half the limit away
    // The last argument is the address of the emitter's position, the key stored in positions
    // above.
    game.requests = {request(0, 2, 0, 0, 1, 0x345670)};
    game.clock = 77;
    audio_game_frame(app, nullptr);  // no game: nothing
    EXPECT_EQ(app.sound_driver->voices()->queued(), 0u);
    audio_game_frame(app, &game);
    const EffectChannel& c = app.sound_driver->voices()->channel(0);
    EXPECT_EQ(c.state, EffectChannel::State::Starting);
    EXPECT_EQ(c.start_tick, 77u);
    // The sum is 58; its 10 is the third field of effect 2 in kEffects.
    EXPECT_EQ(c.volume, 10 - 48 + 96);
    EXPECT_EQ(c.pan, 0);

    Vec4 v;
    EXPECT_TRUE(emitter_position(game, 0x345670, v));
    EXPECT_EQ(v.x, -50.0f);
    EXPECT_EQ(v.w, 1.0f);
    // Four bytes into the stored vector is not a key of the map, so the failed read must come back
    // as false.
    EXPECT_FALSE(emitter_position(game, 0x345674, v));

    // No driver was ever started here; the call just has to return.
    AppState silent;
    audio_game_frame(silent, &game);  // no driver: nothing
}

// ---- the volume file ----

struct VolumeRig {
    test::TempDir dir{"volume"};
    AppState app;
    test::CapturedOutput out;
    VolumeRig() {
        // Only the path is set. The file does not exist until write() is called, which the
        // missing-file test relies on.
        app.volume_file = dir / "launcher.ini";
        // The driver loads no data; these tests need just its mixer, to read the master gain.
        app.sound_driver = std::make_unique<SoundDriver>();
    }
    // Writes the file with a write time that differs from the last one.
    void write(const std::string& text) {
        dir.write("launcher.ini", text);
        // Must follow the write, which would otherwise replace the stamp with the current time.
        touch();
    }
    void touch() {
        // The poll notices a change by the write time. The step is static and grows by a second
        // with every call, so each stamp is later than the last even when two writes fall within
        // the file system's time resolution.
        static int step = 0;
        std::filesystem::last_write_time(
            app.volume_file, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++step));
    }
    float gain() { return app.sound_driver->mixer().master_gain(); }
};

TEST(VolumeFile, TheFirstVolumeLineGivesTheVolumeClampedTo0To100) {
    // Starting from 80, the cases pin these rules: the key must begin the line and match exactly,
    // the first match wins, text after the number is ignored, a value without digits counts as 0,
    // and a number too large to hold clamps according to its sign. An unchanged volume prints
    // nothing.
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
        // Checked for the silent cases too: with the volume left at 80 the gain must still be 0.8
        // squared, about 0.64.
        EXPECT_EQ(r.gain(), volume_to_gain(c.volume));
    }
}

TEST(VolumeFile, ATouchReappliesTheGainAndPrintsNothing) {
    VolumeRig r;
    r.write("volume=60\n");
    volume_file_poll(r.app, r.out.file());
    EXPECT_EQ(r.out.text(), "audio: volume 60 %\n");
    // A gain that does not belong to 60 % serves as a marker: it survives a poll that skips the
    // file and is overwritten by one that reads it again.
    r.app.sound_driver->mixer().set_master_gain(1.0f);
    volume_file_poll(r.app, r.out.file());  // same write time: not read again
    EXPECT_EQ(r.gain(), 1.0f);
    r.touch();
    volume_file_poll(r.app, r.out.file());
    // 0.6 * 0.6 = 0.36, applied although the volume number did not change.
    EXPECT_EQ(r.gain(), 0.36f);
    EXPECT_EQ(r.out.text(), "audio: volume 60 %\n");
}

TEST(VolumeFile, AMissingFileOrNoFileChangesNothing) {
    VolumeRig r;
    r.app.volume = 30;
    // 0.5 is not the gain of volume 30, which is 0.09, so a poll that reapplied the volume would
    // show up here.
    r.app.sound_driver->mixer().set_master_gain(0.5f);
    volume_file_poll(r.app, r.out.file());  // the file does not exist
    r.app.volume_file.clear();
    volume_file_poll(r.app, r.out.file());
    EXPECT_EQ(r.app.volume, 30);
    EXPECT_EQ(r.gain(), 0.5f);
    EXPECT_EQ(r.out.text(), "");
    // A file that cannot be found must not leave a write time behind.
    EXPECT_EQ(r.app.volume_file_time, 0);
}

TEST(VolumeFile, WorksWithoutADriver) {
    VolumeRig r;
    // The volume must still be taken over into the app state when there is no mixer to apply it
    // to.
    r.app.sound_driver.reset();
    r.write("volume=5\n");
    volume_file_poll(r.app, r.out.file());
    EXPECT_EQ(r.app.volume, 5);
}

}  // namespace
}  // namespace mr::audio
