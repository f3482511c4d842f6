// The window box instruction (opcode 6) over the mission's box routine, and the choice over both
// memories.
#include "game/frontend/ui_window_box.hpp"
#include "tests/support/msg_code_builder.hpp"
#include "tests/support/msg_script_builder.hpp"
#include "tests/unit/mission_hud/ui_rigs.hpp"
#include "tests/unit/ui_script/ui_script_rig.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace mr {
namespace {

using test::MsgArea;
using test::MsgAreaSpec;
using test::MsgCode;
using test::UiPuts;

constexpr std::uint32_t kLone = 0x9800;  // a lone instruction, in the area's scratch

struct LoneScene {
    UiPuts puts;
    MsgArea a;
    test::MsgFaces faces;
    LoneScene() {
        MsgAreaSpec spec;
        spec.kind = msgkind::kHudScript;
        spec.base = test::kMsgArea1;
        a = test::msg_area(puts, spec);
        faces = test::msg_faces(puts);
        puts.put32(kEeFrameStep, 1);
    }
    std::uint32_t place(const MsgCode& code) {
        for (std::size_t i = 0; i < code.code().size(); ++i)
            puts.put32(a.area + kLone + 4 * static_cast<std::uint32_t>(i), code.code()[i]);
        return a.area + kLone;
    }
};

TEST(UiScriptBox, TheInstructionSetsTheBoxUpAndRunsItInMode0) {
    LoneScene s;
    const std::uint32_t box = s.a.area + 0xC000;
    s.puts.put32(s.a.area + msgwa::kSceneObject, box).put8(box + window_box::kSetUp, 1).put8(box + window_box::kMode, 3);
    s.puts.prim_packet(box + 0x100, box + 0x1000).prim_packet(box + 0x110, box + 0x2000);
    s.puts.put32(box + window_box::kLinePacket, box + 0x100).put32(box + window_box::kRectPacket, box + 0x110);
    const std::uint32_t op = s.place(MsgCode().op("tracks", {40, 30, 600, 200, 0x1C8, 2, 3}));
    test::MissionUiRig r(s.puts);
    SimMemory m = r.mem();
    test::with_player(r, s.a.area, [&](auto& p) { p.op_tracks(op); });
    const float corners[8] = {40, 30, 600, 30, 600, 200, 40, 200};
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(m.read_float(box + window_box::kCorners + 4 * i), corners[i]) << i;
    EXPECT_EQ(m.read32(box + window_box::kLineColour), 0xC8u | 2u << 8 | 3u << 16 | 128u << 24);
    EXPECT_EQ(m.read32(box + window_box::kTargetFill), 1u | 1u << 8 | 1u << 16 | 96u << 24);
    EXPECT_EQ(m.read8(box + window_box::kMode), 0u);
    EXPECT_EQ(m.read8(box + window_box::kSetUp), 0u) << "the box routine ran its set-up";
    EXPECT_EQ(m.read_float(box + window_box::kTargetEdges + 8), 600.0f) << "the top edge's right end";
    EXPECT_EQ(m.read16(kDrawQueueCounts + 2), 0u) << "the set-up call draws nothing";
    // The next frame's call opens the box at once and queues its two packets.
    test::with_player(r, s.a.area, [&](auto& p) { p.op_tracks(op); });
    EXPECT_EQ(m.read8(box + window_box::kDoneBits), 15u);
    EXPECT_EQ(m.read32(box + window_box::kCurrentFill), m.read32(box + window_box::kTargetFill));
    EXPECT_EQ(m.read16(kDrawQueueCounts + 2), 2u);
}

TEST(UiScriptBox, NoBoxNoEffect) {
    LoneScene s;
    s.puts.put32(s.a.area + msgwa::kSceneObject, 0);
    const std::uint32_t op = s.place(MsgCode().op("tracks", {40, 30, 600, 200, 1, 2, 3}));
    test::MissionUiRig r(s.puts);
    test::with_player(r, s.a.area, [&](auto& p) { p.op_tracks(op); });
    EXPECT_EQ(r.mem().read16(kDrawQueueCounts + 2), 0u);
}

template <class Rig>
struct Choice : ::testing::Test {};
TYPED_TEST_SUITE(Choice, test::UiRigs, test::UiRigName);

// Three items (sprites 1..3 of object 0); decide on the third gives 3 without a sound of its own
// (reached by Down twice, or by Up from the first, which wraps), on the first 1 with sound 87, on
// the second 2 with sound 88; cancel and START give no answer.
TYPED_TEST(Choice, AnswersAndTheirSounds) {
    struct Case {
        std::vector<std::uint16_t> pads;  // one call each
        std::int16_t answer;
        std::vector<std::uint32_t> sounds;  // of the last call
    };
    for (const Case& c : {Case{{0x4000, 0x4000, 0x40}, 3, {}}, Case{{0x40}, 1, {87}}, Case{{0x4000, 0x40}, 2, {88}},
                          Case{{0x1000, 0x40}, 3, {}},
                          Case{{0x10}, 0, {}}, Case{{0x800}, 0, {}}}) {
        SCOPED_TRACE(c.answer);
        LoneScene s;
        s.puts.put16(s.a.menu + 130, 0xFFFF);
        const std::uint32_t op = s.place(MsgCode().op("choice", {100, 50, 0, 1, 2, 3, -1, 0, 0, 20, 3}));
        TypeParam r(s.puts);
        for (const std::uint16_t pad : c.pads) {
            r.sounds().clear();
            r.mem().write16(kPadPressed, pad);
            test::with_player(r, s.a.area, [&](auto& p) { p.op_choice(op); });
        }
        EXPECT_EQ(static_cast<std::int16_t>(r.mem().read16(s.a.area + msgwa::kChoice)), c.answer);
        std::vector<std::uint32_t> effects;
        for (const SoundRequest& q : r.sounds())
            if (q.kind == 0) effects.push_back(q.id);
        EXPECT_EQ(effects, c.sounds);
    }
}

// The choice's cursor mark (sprite 4) is placed at the instruction's cursor x and y; the items
// from (100, 50) a row step apart.
TYPED_TEST(Choice, TheCursorMarkStandsAtItsOwnPlace) {
    LoneScene s;
    const std::uint32_t op = s.place(MsgCode().op("choice", {100, 50, 0, 1, 2, 3, 4, 7, 9, 20, 3}));
    TypeParam r(s.puts);
    test::with_player(r, s.a.area, [&](auto& p) { p.op_choice(op); });
    auto m = r.mem();
    const auto at = [&](std::int32_t n, std::uint32_t field) {
        return static_cast<std::int32_t>(static_cast<std::int16_t>(m.read16(s.a.sprite(0, n) + field)));
    };
    // Relative to item 1 at (100, 50), whatever margin the screen adds.
    EXPECT_EQ(at(4, 20) - at(1, 20), (7 - 100) * 16);
    EXPECT_EQ(at(4, 22) - at(1, 22), (9 - 50) * 16);
    EXPECT_EQ(at(3, 22) - at(1, 22), 2 * 20 * 16) << "the third item two row steps down";
    EXPECT_EQ(static_cast<std::int16_t>(m.read16(s.a.menu + 130)), 4);
    EXPECT_EQ(m.read32(s.a.sprite(0, 1) + kSpriteColour), 0x80808080u) << "the answer under the cursor is lit";
    EXPECT_EQ(m.read32(s.a.sprite(0, 2) + kSpriteColour), 0x80404040u) << "the others are dimmed";
}

// Set selector 2 takes the choice's items from the face panels' set (the first of the sets at
// EE 0x3A8D80), not from the script's own set 2.
TYPED_TEST(Choice, SelectorTwoDrawsTheFacePanelsItems) {
    LoneScene s;
    const std::uint32_t op = s.place(MsgCode().op("choice", {100, 50, 2, 1, 2, 3, -1, 0, 0, 20, 3}));
    TypeParam r(s.puts);
    test::with_player(r, s.a.area, [&](auto& p) { p.op_choice(op); });
    auto m = r.mem();
    const auto y = [&](std::uint32_t sprite) { return static_cast<std::int16_t>(m.read16(sprite + 22)); };
    EXPECT_EQ(y(s.faces.sprite(0, 3)) - y(s.faces.sprite(0, 1)), 2 * 20 * 16);
    EXPECT_EQ(y(s.a.sprite(2, 3)) - y(s.a.sprite(2, 1)), 0) << "the script's set 2 stays where it was";
}

}  // namespace
}  // namespace mr
