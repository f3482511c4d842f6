// A scripted scene played frame by frame as the Game's frame plays it (the player's frame, then
// the stream countdown and the sound driver's update), with scripted pads: a text, a voice, a
// wait for cross and a two-item choice. Each frame's draw queue and sound requests are checked.
#include "game/audio/ee_sound.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/msg_player.hpp"

#include "tests/support/msg_code_builder.hpp"
#include "tests/support/msg_scene_fixture.hpp"
#include "tests/support/msg_script_builder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using mr::test::MsgCode;
using mr::test::MsgScene;
using mr::test::MsgSceneSpec;
namespace msgwa = mr::msgwa;

constexpr std::uint16_t kButtonCross = 0x40, kButtonDown = 0x4000;
constexpr std::int32_t kVoice = 3;  // stream entry 7

struct Queued {
    std::uint8_t kind;
    std::uint32_t address;
    bool operator==(const Queued&) const = default;
};
struct Request {
    std::uint8_t kind;
    std::uint32_t id;
    bool operator==(const Request&) const = default;
};
void PrintTo(const Queued& q, std::ostream* os) { *os << "{kind " << int{q.kind} << ", 0x" << std::hex << q.address << "}"; }
void PrintTo(const Request& r, std::ostream* os) { *os << "{kind " << int{r.kind} << ", id " << r.id << "}"; }

struct Frame {
    std::int32_t result = 0;
    std::vector<Queued> queue;
    std::vector<Request> requests;
    std::size_t markers = 0;
};

MsgSceneSpec scripted_scene() {
    // Entries begin with the wait-mode prefix, as the game's do: a step table right at the entry's
    // start whose first offset happened to be a prefix opcode would be read as that prefix.
    mr::test::MsgScriptEntry e;
    e.wait(0xFFFFFFFFu);
    // Step 0: a text, a voice, and the wait for cross once the voice has ended.
    e.steps.push_back(MsgCode()
                          .op("wait_mode", {-1})
                          .op("text", {40, 30, 0, 1})
                          .op("voice", {kVoice, 0})
                          .op("wait", {70, 80})
                          .end());
    // Step 1: two items (sprites 1 and 2 of object 0, cursor sprite 3); the choice ends the scene.
    e.steps.push_back(MsgCode()
                          .op("wait_mode", {-3})
                          .op("choice", {100, 50, 0, 1, 2, -1, 3, -8, 0, 20, 2})
                          .op("wait", {0, 0})
                          .end());
    MsgSceneSpec spec;
    spec.kind = mr::msgkind::kBriefing;
    spec.script = mr::test::MsgScriptBuilder().entry(e).build();
    // The voice plays 1,000 bytes of mono PS-ADPCM at 48 kHz: three frames.
    std::vector<mr::test::SoundEntryFields> voices(MsgSceneSpec::kVoiceEntries);
    for (auto& v : voices) {
        v.kind = 1;
        v.priority = 1;
        v.wait = 100;
        v.rate = 48000;
        v.channels = 1;
        v.byte_size = 1000;
    }
    spec.data = mr::test::FrontEndData().sound_words(1, 1, 1, 200).sound_directory(voices).sound_records(voices);
    spec.data.put8(mr::ee_sound::kSoundReady, 1);
    return spec;
}

Frame play(MsgScene& s, std::uint16_t pressed) {
    s.game().sound_requests().clear();
    s.fe().draw_queue_clear();
    s.markers.clear();
    s.pad(pressed, pressed);
    Frame f;
    f.result = s.player().entry(0, 0);
    mr::FeSoundSystems sound(s.game());
    sound.slot_countdown(1);
    sound.update();
    for (const mr::DrawQueueEntry& e : mr::DrawQueue::read_layer(s.boot(), 1)) f.queue.push_back({e.kind, e.address});
    for (const mr::SoundRequest& r : s.game().sound_requests()) f.requests.push_back({r.kind, r.id});
    f.markers = s.markers.size();
    return f;
}

TEST(MsgScriptPlay, TextVoiceWaitAndChoiceFrameByFrame) {
    MsgScene s(scripted_scene());
    const std::uint32_t set = s.object(0);
    const std::uint32_t upload = s.boot().read32(set);
    const Queued state{2, s.state_packet}, chain{2, upload};
    const Queued text{1, s.sprite(set, 1)};
    const std::vector<Queued> talking = {state, chain, text};
    const std::vector<Queued> choosing = {state, chain, {1, s.sprite(set, 3)}, {1, s.sprite(set, 1)},
                                          {1, s.sprite(set, 2)}};

    struct Expected {
        std::uint16_t pressed;
        std::int32_t result;
        std::vector<Queued> queue;
        std::vector<Request> requests;
        std::size_t markers;
        std::int16_t voice_state;
    };
    const Expected frames[] = {
        // 1: the voice is queued; 2: the driver starts it (one start a frame, the single channel on
        // the second); 3 to 6: it plays its three frames; 7: it has ended, the marker shows.
        {0, 1, talking, {}, 0, 2},
        {0, 1, talking, {{5, 7}}, 0, 2},
        {0, 1, talking, {}, 0, 2},
        {0, 1, talking, {}, 0, 2},
        {0, 1, talking, {}, 0, 2},
        {0, 1, talking, {}, 0, 2},
        {0, 1, talking, {}, 1, 4},
        // 8: cross ends the step with the page sound.
        {kButtonCross, 1, talking, {{0, 87}}, 1, 0},
        // 9: the choice; 10: the cursor moves down; 11: decide on the second item ends the scene.
        {0, 1, choosing, {}, 0, 0},
        {kButtonDown, 1, choosing, {{0, 93}}, 0, 0},
        {kButtonCross, 512, choosing, {{0, 88}}, 0, 0},
    };
    int n = 0;
    for (const Expected& x : frames) {
        ++n;
        const Frame f = play(s, x.pressed);
        EXPECT_EQ(f.result, x.result) << "frame " << n;
        EXPECT_EQ(f.queue, x.queue) << "frame " << n;
        EXPECT_EQ(f.requests, x.requests) << "frame " << n;
        EXPECT_EQ(f.markers, x.markers) << "frame " << n;
        EXPECT_EQ(s.s16(msgwa::kVoiceState), x.voice_state) << "frame " << n;
    }
    // The scene has ended with the choice 2: result 256 x 2, no current entry.
    EXPECT_EQ(s.s16(msgwa::kCurrent), -1);
    EXPECT_EQ(s.s16(msgwa::kStep), 0);
    EXPECT_EQ(s.sprite(set, 1), text.address);
}

}  // namespace
