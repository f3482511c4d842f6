// A radio message played through the window's slot frame by frame with scripted pads: a panel that
// opens, a text, a voice that waits for the panel, a wait for decide, then a two-item choice. Each
// frame's draw-queue entries, stream starts (the driver's stream counter) and sounds, the sound pause, and the final result.
#include "game/audio/ee_sound.hpp"
#include "game/gfx/gs_2d_layer.hpp"
#include "tests/support/msg_code_builder.hpp"
#include "tests/support/msg_script_builder.hpp"
#include "tests/unit/ui_script/ui_script_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace mr {
namespace {

using test::MsgAreaSpec;
using test::MsgCode;
using test::MsgScriptBuilder;
using test::MsgScriptEntry;
using test::UiScriptRig;

constexpr std::uint32_t kVoice = 7;  // stream entry 11
constexpr std::uint8_t kRed = 200, kGreen = 100, kBlue = 50;

struct Queued {
    std::uint32_t address;
    std::uint8_t kind;
    bool operator==(const Queued&) const = default;
};

struct RadioRig : UiScriptRig {
    static MsgAreaSpec radio_message() {
        const MsgCode first = MsgCode()
                                  .op("panel", {0, 10, 0, 1, kRed, kGreen, kBlue, 0})
                                  .op("text", {40, 300, 0, 2, 0, 0, 0})
                                  .op("voice", {kVoice, 2})
                                  .op("wait_mode", {-1})
                                  .op("wait", {500, 400})
                                  .end();
        const MsgCode second = MsgCode()
                                   .op("panel", {0, 10, 2, 0, kRed, kGreen, kBlue, 0})
                                   .op("choice", {60, 320, 0, 4, 5, -1, -1, 0, 0, 20, 2})
                                   .op("wait_mode", {-3})
                                   .op("wait", {0, 0})
                                   .end();
        MsgAreaSpec s;
        s.kind = msgkind::kRadio;
        s.script = MsgScriptBuilder().entry(MsgScriptEntry().priority(0).step(first).step(second)).build();
        return s;
    }
    RadioRig() : UiScriptRig(radio_message(), MsgAreaSpec{}) {
        // Voices on; sound-pause levels 3 and 7.
        test::msg_voices(puts);
        puts.put8(0x3A8140, 3).put8(0x3A8144, 7);
        // The mouth of frame 0 is the portrait's next sprite; the panel's frame sprite is a drawn
        // 32 x 16 sprite.
        puts.put16(0x342780, 1);
        puts.put16(faces.sprite(0, 0) + 8, 32).put16(faces.sprite(0, 0) + 10, 16).put16(faces.sprite(0, 0) + 18, 0x1000);
        start();
        SimMemory m = mem();
        stream_queue_setup(m);
    }
    // One window frame with `pressed` on the pad; what it queued, its requests.
    std::int32_t frame(std::uint16_t pressed = 0) {
        SimMemory m = mem();
        m.write16(kPadPressed, pressed);
        m.write16(kDrawQueueCounts + 2, 0);
        rig->sim.sound_requests.clear();
        return window(1, 1);
    }
    std::vector<Queued> queued() {
        SimMemory m = mem();
        std::vector<Queued> q;
        const std::uint32_t list = m.read32(kDrawQueueArrays + 4);
        for (std::uint32_t i = 0; i < m.read16(kDrawQueueCounts + 2); ++i)
            q.push_back({m.read32(list + 8 * i), m.read8(list + 8 * i + 6)});
        return q;
    }
    bool has(const Queued& e) {
        const std::vector<Queued> q = queued();
        return std::find(q.begin(), q.end(), e) != q.end();
    }
    std::vector<std::uint32_t> effects() {
        std::vector<std::uint32_t> ids;
        for (const SoundRequest& s : rig->sim.sound_requests)
            if (s.kind == 0) ids.push_back(s.id);
        return ids;
    }
    std::int16_t panel_size() { return s16(radio.area, msgwa::kPanelSize); }
};

TEST(UiScriptRadio, AMessagePlayedFrameByFrame) {
    RadioRig r;
    const Queued state_packet{r.radio.packet, 2};
    const Queued text{r.radio.sprite(0, 2), 1};
    const Queued frame_sprite{r.faces.sprite(0, 0), 1};
    const Queued portrait{r.faces.sprite(1, 10), 1};
    const Queued plate_set{r.faces.upload(0), 2};

    // Frames 1..11: the panel opens by 2 a frame; the voice waits for it; sound 25 when it passes 4.
    for (int f = 1; f <= 11; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(r.frame(), 1);
        EXPECT_EQ(r.panel_size(), 2 * f);
        const std::vector<Queued> q = r.queued();
        ASSERT_FALSE(q.empty());
        EXPECT_EQ(q.front(), state_packet) << "the work area's packet leads every frame";
        EXPECT_TRUE(r.has(text));
        EXPECT_TRUE(r.has(frame_sprite));
        EXPECT_EQ(r.has(portrait), 2 * f > 11) << "the portrait shows from counter 12";
        EXPECT_EQ(r.effects(), f == 2 ? std::vector<std::uint32_t>{25} : std::vector<std::uint32_t>{});
        EXPECT_EQ(r.mem().read32(ee_sound::kStreamCounter), 0u) << "no stream started";
        EXPECT_EQ(r.s16(r.radio.area, msgwa::kVoiceState), 1);
    }
    EXPECT_EQ(r.mem().read8(0x2C1310), 7u) << "a radio entry of skip class 1 pauses the sound at level 1";

    // Frame 12: the panel is open (state 2, its plate shows) and the voice starts: stream entry 11.
    EXPECT_EQ(r.frame(), 1);
    EXPECT_EQ(r.s16(r.radio.area, msgwa::kPanelState), 2);
    EXPECT_EQ(r.mem().read32(ee_sound::kStreamCounter), 1u) << "one stream started";
    EXPECT_EQ(r.s16(r.radio.area, msgwa::kVoiceEntry), static_cast<std::int16_t>(kVoice + 4));
    EXPECT_TRUE(r.has(plate_set));

    // While the voice plays the page waits: decide does nothing yet.
    EXPECT_EQ(r.frame(pad_button::kCross), 1);
    EXPECT_EQ(r.s16(r.radio.area, msgwa::kVoiceState), 2);
    EXPECT_TRUE(r.effects().empty());
    EXPECT_EQ(r.s16(r.radio.area, msgwa::kStep), 0);

    // The stream ends: the voice is over, the page shows its cursor and waits for decide.
    SimMemory m = r.mem();
    m.write32(ee_sound::kChannelSingle + 4, kVoice + 4);
    m.write32(ee_sound::kChannelSingle + 12, 0x100);
    stream_queue_setup(m);
    EXPECT_EQ(r.frame(), 1);
    EXPECT_EQ(r.s16(r.radio.area, msgwa::kVoiceState), 4);
    EXPECT_EQ(r.s16(r.radio.area, msgwa::kResult), 1);
    EXPECT_TRUE(r.has(Queued{r.faces.marker_sprite(0), 1})) << "the page cursor";

    // Decide: the open panel starts to close with sound 87, and the page turns without a second.
    EXPECT_EQ(r.frame(pad_button::kCross), 1);
    EXPECT_EQ(r.effects(), std::vector<std::uint32_t>{87});
    EXPECT_EQ(r.s16(r.radio.area, msgwa::kStep), 1);
    EXPECT_EQ(r.mem().read8(0x3A8D89), 0u) << "the page-sound lock is spent";

    // Step 1: the panel fully open at once with the operand colour, the choice on its two items.
    EXPECT_EQ(r.frame(), 1);
    EXPECT_EQ(r.panel_size(), 22);
    const std::uint32_t base = r.faces.sprite(0, 0);
    EXPECT_EQ(r.mem().read32(base + kSpriteColour), kRed | kGreen << 8 | kBlue << 16 | 128u << 24);
    EXPECT_TRUE(r.has(Queued{r.radio.sprite(0, 4), 1}));
    EXPECT_TRUE(r.has(Queued{r.radio.sprite(0, 5), 1}));
    {
        // Depth 0 instead of the -1 the move wrote: the layer's conversion of that depth word to
        // the GS Z is out of a u32's range (a fault of the layer's own, not what is tested here).
        r.mem().write32(base + 24, 0);
        Gs2dLayer layer{GsMemory{}};
        layer.build_frame(r.rig->sim);
        bool framed = false;
        for (const LayerPrim& p : layer.prims)
            framed = framed || (p.v[0].r == kRed && p.v[0].g == kGreen && p.v[0].b == kBlue && p.v[0].a == 128);
        EXPECT_TRUE(framed) << "the panel's frame sprite drawn in the operand colour";
    }

    // Down, then decide on the second item: the panel starts to close with sound 87 (the wait is
    // negative, the voice idle), the choice plays 88, and the entry ends with 2 x 256.
    EXPECT_EQ(r.frame(pad_button::kDown), 1);
    EXPECT_EQ(r.frame(pad_button::kCross), 512);
    EXPECT_EQ(r.effects(), (std::vector<std::uint32_t>{87, 88}));
    EXPECT_EQ(r.s16(r.radio.area, msgwa::kCurrent), -1);
    EXPECT_EQ(r.mem().read8(0x2C1310), 3u) << "the sound pause returns to level 0 at the end";
}

// START in the middle of the voice ends the message and takes its voice off the stream queue.
TEST(UiScriptRadio, StartStopsTheVoiceOfTheMessageItSkips) {
    RadioRig r;
    for (int f = 1; f <= 12; ++f) EXPECT_EQ(r.frame(), 1);
    EXPECT_EQ(r.s16(r.radio.area, msgwa::kVoiceEntry), static_cast<std::int16_t>(kVoice + 4));
    EXPECT_EQ(sound_stream_status(r.rig->sim, kVoice + 4), 1) << "the voice is queued";
    EXPECT_EQ(r.frame(pad_button::kStart), 0);
    EXPECT_EQ(sound_stream_status(r.rig->sim, kVoice + 4), 0) << "and gone";
}

TEST(UiScriptRadio, RadioEntriesOfSkipClassOneOrTwoPauseTheSound) {
    // A message waiting for decide; its entry's skip class decides whether the sound pauses (at
    // level 1, the byte at 0x3A8144) when it starts.
    struct Case {
        std::uint16_t skip_class;
        std::uint8_t pause;
    };
    for (const Case c : {Case{1, 7}, Case{2, 7}, Case{3, 0xEE}, Case{0, 0xEE}}) {
        SCOPED_TRACE(c.skip_class);
        MsgAreaSpec radio;
        radio.kind = msgkind::kRadio;
        radio.script = MsgScriptBuilder()
                           .entry(MsgScriptEntry().priority(0).step(MsgCode().op("wait_mode", {-1}).op("wait", {0, 0}).end()))
                           .build();
        UiScriptRig u(radio, MsgAreaSpec{});
        u.puts.put8(0x3A8140, 3).put8(0x3A8144, 7).put8(0x2C1310, 0xEE);
        u.puts.put16(u.radio.area + msgwa::kEntryKind, c.skip_class);
        u.start();
        EXPECT_EQ(u.window(1, 0), 1);
        EXPECT_EQ(u.mem().read8(0x2C1310), c.pause);
    }
}

}  // namespace
}  // namespace mr
