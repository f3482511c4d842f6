// A briefing scene loaded from a synthetic archive and played frame by frame with scripted pads, as
// the Game's frame runs it (draw queue cleared first, the sound driver's update after): a text
// with a voice, a wait for cross once the voice has ended, then a two-item choice.
#include "game/audio/ee_sound.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/msg_scene.hpp"
#include "game/frontend/premission_services.hpp"

#include "tests/support/front_end_machine.hpp"
#include "tests/support/msg_code_builder.hpp"
#include "tests/support/msg_scene_builder.hpp"
#include "tests/support/msg_scene_fixture.hpp"
#include "tests/support/msg_script_builder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using mr::DrawQueueEntry;
using mr::test::MsgCode;
using mr::test::MsgSceneArchive;
using mr::test::MsgScriptBuilder;
using mr::test::MsgScriptEntry;
namespace msgwa = mr::msgwa;

constexpr std::uint16_t kButtonCross = 0x40, kDown = 0x4000;
constexpr std::int32_t kVoice = 5;  // sound-directory entry 9
constexpr std::uint32_t kSoundReady = 0x2C1311;

struct Played {
    std::int32_t result = 0;
    std::vector<DrawQueueEntry> layer;    // layer 1 of the draw queue after the frame
    std::vector<mr::SoundRequest> sounds;  // the frame's requests
    std::size_t markers = 0;               // prompt markers drawn so far
};

class Briefing {
public:
    Briefing() {
        MsgScriptBuilder script;
        script.entry(MsgScriptEntry()
                         .wait(1)
                         .step(MsgCode()
                                   .op("wait_mode", {-1})
                                   .op("text", {10, 20, 0, 0, 0, 0, 0})
                                   .op("voice", {kVoice, 0})
                                   .op("wait", {30, 40})
                                   .end())
                         .step(MsgCode()
                                   .op("wait_mode", {-3})
                                   .op("choice", {50, 60, 1, 0, 1, -1, 3, -8, 0, 16, 2})
                                   .op("wait", {30, 40})
                                   .end()));
        MsgSceneArchive scenes;
        scenes.scene(MsgSceneArchive::Scene(2, 8).with_script(script.build()).with_banks(4));
        mr::test::FrontEndData data = mr::test::MsgSceneSpec::default_data();
        data.put8(kSoundReady, 1);
        mr::test::CdaArchiveBuilder archive;
        scenes.add_to(data, archive);
        g_ = std::make_unique<mr::test::FrontEndGame>(data, mr::GameOptions{}, archive);
        mr::BootImage& b = g_->boot();
        mr::EeView ee = b.ee();
        mr::stream_queue_setup(ee);
        b.write32(mr::ee_sound::kClockAddress, mr::kEeGameClock);
        area = mr::msg_scene_load(b, 2, 8, 0);
        services_.draw_prompt_marker = [this](const mr::FrontEnd&, std::int32_t, std::int32_t x, std::int32_t y) {
            markers.push_back({x, y});
        };
    }

    mr::BootImage& boot() const { return g_->boot(); }
    mr::Game& game() const { return *g_->game; }
    std::int16_t s16(std::uint32_t offset) const { return static_cast<std::int16_t>(boot().read16(area + offset)); }
    std::uint32_t object(std::uint32_t n) const { return boot().read32(area + msgwa::kObjects) + 48 * n; }
    std::uint32_t sprite(std::uint32_t set, std::uint32_t n) const { return boot().read32(set + 28) + 56 * n; }
    std::uint32_t upload(std::uint32_t set) const { return boot().read32(set); }

    // One frame of the Game's front end with the scene screen calling the player.
    Played frame(std::uint16_t pressed) {
        mr::FrontEnd fe = g_->fe();
        fe.premission = &services_;
        boot().write16(mr::kPadWorkAreaSecond + mr::pad_area::kHeld, pressed);
        boot().write16(mr::kPadPressed, pressed);
        fe.draw_queue_clear();
        game().sound_requests().clear();
        Played p;
        p.result = mr::msg_scene_run(fe, area, 0, 0);
        mr::FeSoundSystems sound(game());
        sound.slot_countdown(1);
        sound.update();
        p.layer = mr::DrawQueue::read_layer(boot(), 1);
        p.sounds = game().sound_requests();
        p.markers = markers.size();
        return p;
    }

    std::uint32_t area = 0;
    std::vector<std::array<std::int32_t, 2>> markers;

private:
    std::unique_ptr<mr::test::FrontEndGame> g_;
    mr::PremissionServices services_;
};

std::vector<std::uint32_t> effects(const Played& p) {
    std::vector<std::uint32_t> ids;
    for (const mr::SoundRequest& r : p.sounds)
        if (r.kind == 0) ids.push_back(r.id);
    return ids;
}

bool queued(const Played& p, std::uint32_t address, std::uint8_t kind) {
    for (const DrawQueueEntry& e : p.layer)
        if (e.address == address && e.kind == kind && e.priority == 0x8000) return true;
    return false;
}

TEST(MsgScenePlay, TextVoiceWaitAndChoice) {
    Briefing s;
    const std::uint32_t text_set = s.object(0), choice_set = s.object(1);
    const std::uint32_t state_packet = s.boot().read32(s.area + msgwa::kStatePacket);

    // While the voice plays: the state packet, the text's upload chain and sprite; no marker.
    int frames = 0, stream_starts = 0;
    Played p;
    for (; frames < 2000; ++frames) {
        p = s.frame(0);
        ASSERT_EQ(p.result, 1);
        for (const mr::SoundRequest& r : p.sounds) {
            ASSERT_EQ(r.kind, 5) << "frame " << frames;  // only the voice's stream start
            EXPECT_EQ(r.id, static_cast<std::uint32_t>(kVoice + 4));
            ++stream_starts;
        }
        ASSERT_GE(p.layer.size(), 3u);
        EXPECT_EQ(p.layer[0].address, state_packet);
        EXPECT_EQ(p.layer[1].address, s.upload(text_set));
        EXPECT_EQ(p.layer[1].kind, mr::kDrawPackets);
        EXPECT_EQ(p.layer[2].address, s.sprite(text_set, 0));
        EXPECT_EQ(p.layer[2].kind, mr::kDrawSprite);
        EXPECT_EQ(s.boot().read16(s.sprite(text_set, 0) + 20), 10 * 16);
        EXPECT_EQ(s.boot().read16(s.sprite(text_set, 0) + 22), 20 * 16);
        if (p.markers != 0) break;  // the voice has ended: the marker shows
        EXPECT_EQ(s.s16(msgwa::kResult), 0);
    }
    ASSERT_LT(frames, 2000) << "the voice never ended";
    EXPECT_GT(frames, 1);
    EXPECT_EQ(stream_starts, 1);
    EXPECT_EQ(s.s16(msgwa::kVoiceState), 4);
    EXPECT_EQ(s.s16(msgwa::kResult), 1);
    EXPECT_EQ(s.markers.back(), (std::array<std::int32_t, 2>{30, 40}));

    // A frame without cross keeps waiting; cross ends the step with the page sound.
    p = s.frame(0);
    EXPECT_EQ(p.result, 1);
    EXPECT_TRUE(effects(p).empty());
    EXPECT_EQ(s.s16(msgwa::kStep), 0);
    p = s.frame(kButtonCross);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(effects(p), (std::vector<std::uint32_t>{87}));
    EXPECT_EQ(s.s16(msgwa::kStep), 1);
    EXPECT_EQ(s.s16(msgwa::kVoiceState), 0);

    // The choice: its items and cursor from message object 1; nothing chosen yet.
    const std::size_t markers = s.markers.size();
    p = s.frame(0);
    EXPECT_EQ(p.result, 1);
    EXPECT_TRUE(effects(p).empty());
    EXPECT_EQ(p.layer[0].address, state_packet);
    EXPECT_TRUE(queued(p, s.upload(choice_set), mr::kDrawPackets));
    EXPECT_TRUE(queued(p, s.sprite(choice_set, 0), mr::kDrawSprite));
    EXPECT_TRUE(queued(p, s.sprite(choice_set, 1), mr::kDrawSprite));
    EXPECT_TRUE(queued(p, s.sprite(choice_set, 3), mr::kDrawSprite));
    EXPECT_FALSE(queued(p, s.sprite(text_set, 0), mr::kDrawSprite));
    EXPECT_EQ(s.s16(msgwa::kChoice), 0);
    EXPECT_EQ(s.markers.size(), markers);  // wait mode -3 shows no marker

    p = s.frame(kDown);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(effects(p), (std::vector<std::uint32_t>{93}));  // the cursor moved
    EXPECT_EQ(s.s16(msgwa::kChoice), 0);

    // Decide on the second item: 88 for it, and the scene ends with 256 x 2.
    p = s.frame(kButtonCross);
    EXPECT_EQ(effects(p), (std::vector<std::uint32_t>{88}));
    EXPECT_EQ(p.result, 512);
    EXPECT_EQ(p.result >> 8, 2);
    EXPECT_EQ(s.s16(msgwa::kCurrent), -1);
    EXPECT_EQ(s.s16(msgwa::kStep), 0);
    EXPECT_EQ(s.boot().read8(mr::msgee::kSceneOpen), 0);
}

}  // namespace
