// Message panels, voices and waits over both memories: the panel's opening and its sound, portrait
// and plate codes, the timed wait that closes the panels first, voices held by a panel or silenced
// by an absent or unvoiced pilot, the wait for the panels and decide; and the refused operands.
#include "game/audio/ee_sound.hpp"
#include "tests/support/msg_code_builder.hpp"
#include "tests/support/msg_script_builder.hpp"
#include "tests/unit/mission_hud/ui_rigs.hpp"
#include "tests/unit/ui_script/ui_script_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>
#include <vector>

namespace mr {
namespace {

using test::MsgArea;
using test::MsgAreaSpec;
using test::MsgCode;
using test::MsgFaces;
using test::MsgScriptBuilder;
using test::MsgScriptEntry;
using test::UiPuts;

constexpr std::uint32_t kPlateSprites = 0x3427B8;  // s16 per plate number

template <class Rig>
struct Panels : ::testing::Test {};
TYPED_TEST_SUITE(Panels, test::UiRigs, test::UiRigName);

// A radio scene (kind 0) whose entry 0 has one step of `code`, voices on, sortie slot 0 holding
// pilot `pilot` (present).
struct PanelScene {
    UiPuts puts;
    MsgArea a;
    MsgFaces f;
    explicit PanelScene(const MsgCode& code, std::int32_t frame_delta = 1, std::uint8_t pilot = 3) {
        MsgAreaSpec spec;
        spec.kind = msgkind::kRadio;
        spec.base = test::kMsgArea1;
        spec.script = MsgScriptBuilder().entry(MsgScriptEntry().priority(0).step(code)).build();
        a = test::msg_area(puts, spec);
        f = test::msg_faces(puts);
        test::msg_voices(puts);
        puts.put32(kEeFrameStep, static_cast<std::uint32_t>(frame_delta));
        puts.put8(msgee::kSortiePilot, pilot).put8(msgee::kSortiePresent, 100).put16(msgee::kCurrentSlot, 0);
    }
    template <class Rig>
    std::int16_t s16(Rig& r, std::uint32_t field) {
        return static_cast<std::int16_t>(r.mem().read16(a.area + field));
    }
};

template <class Rig>
void prepare(Rig& r, std::int32_t frame_delta) {
    auto m = r.mem();
    stream_queue_setup(m);
    if constexpr (std::is_same_v<Rig, test::FrontUiRig>) m.write32(kEeFrameStep, static_cast<std::uint32_t>(frame_delta));
}

template <class Rig>
std::int32_t frame(Rig& r, const PanelScene& s, std::uint16_t pressed = 0) {
    r.mem().write16(kPadPressed, pressed);
    r.sounds().clear();
    r.mem().write16(kDrawQueueCounts + 2, 0);
    return test::scene_frame(r, s.a.area, 0);
}

template <class Rig>
std::vector<std::uint32_t> effects(Rig& r) {
    std::vector<std::uint32_t> ids;
    for (const SoundRequest& q : r.sounds())
        if (q.kind == 0) ids.push_back(q.id);
    return ids;
}

template <class Rig>
bool queued(Rig& r, std::uint32_t address, std::uint16_t priority) {
    auto m = r.mem();
    const std::uint32_t list = m.read32(kDrawQueueArrays + 4);
    for (std::uint32_t i = 0; i < m.read16(kDrawQueueCounts + 2); ++i)
        if (m.read32(list + 8 * i) == address && m.read16(list + 8 * i + 4) == priority) return true;
    return false;
}

TYPED_TEST(Panels, TwoPanelsOpenOverElevenFramesWithOneSound) {
    const MsgCode code = MsgCode()
                             .op("panel", {0, 10, 0, 0, 128, 128, 128, 0})
                             .op("panel", {2, 20, 0, 0, 128, 128, 128, 0})
                             .end();
    PanelScene s(code);
    s.puts.put16(0x3426B0 + 2 * 4, 30);  // the slide at counter 4
    TypeParam r(s.puts);
    prepare(r, 1);
    for (int f = 1; f <= 12; ++f) {
        SCOPED_TRACE(f);
        frame(r, s);
        const std::int16_t expected = static_cast<std::int16_t>(std::min(2 * f, 22));
        EXPECT_EQ(s.s16(r, msgwa::kPanelSize), expected);
        EXPECT_EQ(s.s16(r, msgwa::kPanelSize + 4), expected);
        EXPECT_EQ(s.s16(r, msgwa::kPanelState), f == 12 ? 2 : 1);
        EXPECT_EQ(effects(r), f == 2 ? std::vector<std::uint32_t>{25} : std::vector<std::uint32_t>{})
            << "one sound for both panels, when they pass 4";
        if (f == 2) {
            // Counter 4: panel 0's frame slides right by the table, panel 2's left.
            EXPECT_EQ(r.mem().read16(s.f.sprite(0, 0) + kSpriteX), (100u + 30) * 16);
            EXPECT_EQ(r.mem().read16(s.f.sprite(0, 18) + kSpriteX), (118u - 30) * 16);
        }
    }
}

TYPED_TEST(Panels, PanelsZeroAndOneSlideRightAndTwoAndThreeLeft) {
    // At counter 4 (the second frame) the frame sprite 9p stands at its layout row (100 + 9p) moved
    // by the slide for 4 (30): to the right for panels 0 and 1, to the left for 2 and 3.
    for (const std::int32_t panel : {0, 1, 2, 3}) {
        SCOPED_TRACE(panel);
        PanelScene s(MsgCode().op("panel", {panel, 10, 0, 0, 128, 128, 128, 0}).end());
        s.puts.put16(0x3426B0 + 2 * 4, 30);
        TypeParam r(s.puts);
        prepare(r, 1);
        frame(r, s);
        frame(r, s);
        ASSERT_EQ(s.s16(r, msgwa::kPanelSize + 2 * static_cast<std::uint32_t>(panel)), 4);
        const std::int32_t x = 100 + 9 * panel + (panel < 2 ? 30 : -30);
        EXPECT_EQ(r.mem().read16(s.f.sprite(0, 9 * panel) + kSpriteX), static_cast<std::uint32_t>(x * 16));
    }
}

TYPED_TEST(Panels, ASquadVoiceTakesTheLineOfThePilotsVoiceClass) {
    // Voice ids 100 + c for classes c = 0..18; the pilot of sortie slot 0 (pilot 5) has class
    // `voice_class` (its s16 at 0x342658 + 10). The line starts as stream entry id + 4.
    struct Case {
        std::int16_t voice_class;
        std::int16_t entry;  // 0: no line (the voice is done at once)
    };
    for (const Case c : {Case{0, 104}, Case{17, 121}, Case{18, 122}, Case{19, 0}, Case{-1, 0}}) {
        SCOPED_TRACE(c.voice_class);
        // Voice ids of classes 0..18, the wait mode (no gate), the speaker (sortie slot 0).
        const MsgCode code = MsgCode()
                                 .op("voice_squad", {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113,
                                                     114, 115, 116, 117, 118, 0, -1})
                                 .end();
        PanelScene s(code, 1, 5);
        s.puts.put16(0x342658 + 2 * 5, static_cast<std::uint16_t>(c.voice_class));
        TypeParam r(s.puts);
        prepare(r, 1);
        frame(r, s);
        EXPECT_EQ(s.s16(r, msgwa::kVoiceEntry), c.entry);
        if (c.entry == 0) {
            EXPECT_EQ(s.s16(r, msgwa::kVoiceState), 4);
        }
    }
}

TYPED_TEST(Panels, PortraitAndPlateCodes) {
    struct Case {
        std::int32_t code;
        std::int32_t portrait_set;  // 1 portraits, 2 second portraits
        std::int32_t portrait;
        std::int32_t plate;         // the plate number
    };
    for (const Case c : {Case{10, 1, 10, 0}, Case{20, 1, 20, 5}, Case{124, 2, 0, 9}, Case{128, 2, 4, 21}}) {
        SCOPED_TRACE(c.code);
        PanelScene s(MsgCode().op("panel", {1, c.code, 2, 0, 128, 128, 128, 1}).end());
        for (std::uint32_t k = 0; k < 34; ++k) s.puts.put16(kPlateSprites + 2 * k, static_cast<std::uint16_t>(50 + k));
        s.puts.put16(0x3427A8 + 4, 300).put16(0x3427AA + 4, 20);  // panel 1's plate position
        TypeParam r(s.puts);
        prepare(r, 1);
        frame(r, s);
        frame(r, s);  // command 2: fully open at once
        EXPECT_EQ(s.s16(r, msgwa::kPanelSize + 2), 22);
        const std::uint32_t portrait = s.f.sprite(c.portrait_set, c.portrait);
        EXPECT_TRUE(queued(r, portrait, 0x8000));
        EXPECT_EQ(r.mem().read16(portrait + 18) & 0x100, 0x100u) << "mirrored";
        const std::uint32_t plate = s.f.sprite(0, 50 + c.plate);
        EXPECT_TRUE(queued(r, plate, 0x80C8));
        EXPECT_EQ(r.mem().read16(plate + kSpriteX), 300u * 16);
    }
}

TYPED_TEST(Panels, TimedWaitClosesTheOpenPanelsBeforeTheEntryEnds) {
    // A wait of 60 at D = 2; the panel is open by then and closes first.
    const MsgCode code = MsgCode()
                             .op("wait_mode", {60})
                             .op("panel", {0, 10, 0, 0, 128, 128, 128, 0})
                             .op("wait", {0, 0})
                             .end();
    PanelScene s(code, 2);
    TypeParam r(s.puts);
    prepare(r, 2);
    int f = 0;
    while (s.s16(r, msgwa::kWaitTime) <= 60) {
        ASSERT_EQ(frame(r, s), 1) << f;
        ++f;
    }
    EXPECT_EQ(f, 31) << "the elapsed wait passes 60 in frame 31";
    EXPECT_EQ(s.s16(r, msgwa::kPanelState), 2);
    int closing = 0;
    while (frame(r, s) == 1) {
        EXPECT_EQ(s.s16(r, msgwa::kPanelState), 3);
        ASSERT_LT(++closing, 30);
    }
    EXPECT_EQ(closing, 12) << "the frame that turns the panel to closing, then 22 down to 0 by 2";
    EXPECT_EQ(s.s16(r, msgwa::kCurrent), -1);
}

TYPED_TEST(Panels, VoicesHeldOrSilenced) {
    {
        SCOPED_TRACE("speaker -1 for pilot 12: no voice");
        PanelScene s(MsgCode().op("voice_pilot", {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, -1}).end(), 1, 12);
        TypeParam r(s.puts);
        prepare(r, 1);
        frame(r, s);
        EXPECT_EQ(s.s16(r, msgwa::kVoiceState), 4);
        EXPECT_EQ(r.mem().read32(ee_sound::kStreamCounter), 0u);
    }
    {
        SCOPED_TRACE("wait mode 3 holds the voice until panel 1 is open");
        const MsgCode code = MsgCode().op("panel", {1, 10, 0, 0, 128, 128, 128, 0}).op("voice", {5, 3}).end();
        PanelScene s(code);
        TypeParam r(s.puts);
        prepare(r, 1);
        for (int f = 1; f <= 12; ++f) {
            SCOPED_TRACE(f);
            frame(r, s);
            EXPECT_EQ(r.mem().read32(ee_sound::kStreamCounter), f == 12 ? 1u : 0u);
            EXPECT_EQ(s.s16(r, msgwa::kVoiceEntry), f == 12 ? 9 : 0);
        }
    }
}

TYPED_TEST(Panels, WaitForThePanelsAndDecide) {
    // Wait -4 with the voice and panels done: confirm mode 1 waits for decide (sound 87); 0 goes on.
    for (const std::int16_t confirm : {1, 0}) {
        SCOPED_TRACE(confirm);
        const MsgCode code = MsgCode().op("wait_mode", {-4}).op("wait", {200, 100}).end();
        PanelScene s(code);
        s.puts.put16(s.a.area + msgwa::kCurrent, 0).put16(s.a.area + msgwa::kPanelHold, static_cast<std::uint16_t>(confirm));
        TypeParam r(s.puts);
        prepare(r, 1);
        frame(r, s);
        EXPECT_EQ(s.s16(r, msgwa::kStep), confirm == 1 ? 0 : 1);
        // The mission draws the cursor sprite (the front end's prompt marker is its own screen's).
        if constexpr (std::is_same_v<TypeParam, test::MissionUiRig>) {
            EXPECT_TRUE(queued(r, s.f.marker_sprite(0), 0x8000)) << "the cursor";
        }
        if (confirm == 1) {
            frame(r, s, pad_button::kCross);
            EXPECT_EQ(s.s16(r, msgwa::kStep), 1);
            EXPECT_EQ(effects(r), std::vector<std::uint32_t>{87});
        }
    }
}

// Wait -2 ends the step once the voice is done and no panel moves: a panel left open closes
// first (22 down to 0 by 2, then its state turns to 4), and only the frame after that ends the step.
TYPED_TEST(Panels, AWaitForTheVoiceEndsTheStepAfterThePanelsHaveClosed) {
    const MsgCode code = MsgCode()
                             .op("wait_mode", {-2})
                             .op("panel", {0, 10, 0, 0, 128, 128, 128, 0})
                             .op("voice_pilot", {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, -1})
                             .op("wait", {0, 0})
                             .end();
    PanelScene s(code, 1, 12);  // pilot 12 has no voice: the voice counts as done
    s.puts.put16(s.a.area + msgwa::kCurrent, 0).put16(s.a.area + msgwa::kPanelState, 2).put16(s.a.area + msgwa::kPanelSize, 22);
    TypeParam r(s.puts);
    prepare(r, 1);
    int f = 0;
    while (s.s16(r, msgwa::kStep) == 0 && f < 30) {
        frame(r, s);
        ++f;
        if (f == 1) {
            EXPECT_EQ(s.s16(r, msgwa::kVoiceState), 4);
            EXPECT_EQ(s.s16(r, msgwa::kPanelState), 3) << "closing";
        }
    }
    EXPECT_EQ(f, 13);
}

// A panel counter above fully open (22), as a stale work area may hold, starts again from 0.
TYPED_TEST(Panels, ACounterPastFullyOpenStartsAgainFromZero) {
    for (const std::uint16_t stale : {24, 0xFFFE}) {
        SCOPED_TRACE(stale);
        PanelScene s(MsgCode().op("panel", {0, 10, 0, 0, 128, 128, 128, 0}).end());
        s.puts.put16(s.a.area + msgwa::kCurrent, 0).put16(s.a.area + msgwa::kPanelState, 2).put16(s.a.area + msgwa::kPanelSize, stale);
        TypeParam r(s.puts);
        prepare(r, 1);
        frame(r, s);
        EXPECT_EQ(s.s16(r, msgwa::kPanelState), 2);
        EXPECT_EQ(s.s16(r, msgwa::kPanelSize), 0);
    }
}

// Refused operands write nothing past the work area's arrays or a set's sprites: panel 4, and the
// portrait codes 120..123, whose sprite index lies before the second portrait set.
TYPED_TEST(Panels, RefusedOperandsChangeNothingOutsideTheirRecords) {
    for (const std::int32_t panel : {4, 0}) {
        SCOPED_TRACE(panel);
        const std::int32_t code = panel == 4 ? 10 : 121;
        PanelScene s(MsgCode().op("panel", {panel, code, 2, 0, 128, 128, 128, 1}).end());
        TypeParam r(s.puts);
        prepare(r, 1);
        frame(r, s);
        // Just before the second portraits' sprites: sprites -3..-1 would lie here.
        const std::uint32_t before = s.f.sprite(2, 0) - 3 * 56;
        for (std::uint32_t i = 0; i < 3 * 56; i += 4) EXPECT_EQ(r.mem().read32(before + i), 0u) << i;
        EXPECT_FALSE(queued(r, before, 0x8000));
        EXPECT_FALSE(queued(r, before + 56, 0x8000));
        if (panel == 4) {
            EXPECT_EQ(s.s16(r, msgwa::kMouthFrame), 0) << "the word after the four panel states";
            EXPECT_FALSE(queued(r, s.f.sprite(0, 36), 0x8000)) << "no frame of a fifth panel";
        } else {
            EXPECT_TRUE(queued(r, s.f.sprite(0, 0), 0x8000)) << "the panel itself shows";
        }
    }
}

}  // namespace
}  // namespace mr
