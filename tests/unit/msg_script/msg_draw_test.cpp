// The message player's drawing instructions, each run on an instruction placed in EE memory.
#include "game/frontend/front_end.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/ui_objects.hpp"

#include "tests/support/msg_code_builder.hpp"
#include "tests/support/msg_scene_fixture.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using mr::DrawQueue;
using mr::DrawQueueEntry;
using mr::MsgPlayer;
using mr::test::MsgCode;
using mr::test::MsgScene;
using mr::test::MsgSceneSpec;
namespace msgwa = mr::msgwa;

// Pad bits as s.pad takes them: the first argument is the buttons held, the second those newly
// pressed. The scroll test holds cross with pad(kCross, 0), while the choice test presses it with
// pad(0, kCross).
constexpr std::uint16_t kCross = 0x40, kDown = 0x4000, kTriangle = 0x10;

// Entries come back in the order they are drawn, so tests can check sequence as well as content.
// The queue keeps growing across instruction calls until draw_queue_clear, which is why some tests
// clear it between frames and others count the accumulated entries.
std::vector<DrawQueueEntry> queued(const MsgScene& s) { return DrawQueue::read_layer(s.boot(), 1); }

// The sprites (kind 1) queued on layer 1, in order.
std::vector<std::uint32_t> queued_sprites(const MsgScene& s) {
    std::vector<std::uint32_t> out;
    for (const DrawQueueEntry& e : queued(s))
        if (e.kind == mr::kDrawSprite) out.push_back(e.address);
    return out;
}

// The helpers below read a sprite record straight from EE memory. Scales are floats at 40 and 44,
// positions are halfwords at 20 and 22, and alpha is the byte at 55, the last of the 56-byte
// record.
float x_scale(const MsgScene& s, std::uint32_t record) { return s.boot().read_float(record + 40); }
float y_scale(const MsgScene& s, std::uint32_t record) { return s.boot().read_float(record + 44); }
// Positions are stored in sixteenths of a pixel, so expected values are written as pixels * 16.
// The cast to int16_t restores the sign before widening; without it a position left of the origin
// would read as a large positive number.
std::int32_t pos_x(const MsgScene& s, std::uint32_t record) { return static_cast<std::int16_t>(s.boot().read16(record + 20)); }
std::int32_t pos_y(const MsgScene& s, std::uint32_t record) { return static_cast<std::int16_t>(s.boot().read16(record + 22)); }
std::uint32_t alpha(const MsgScene& s, std::uint32_t record) { return s.boot().read8(record + 55); }

// The grow-in table: row i is {0.1 x (i + 1), 0.2 x (i + 1)}, and the two rows before it too.
mr::test::FrontEndData grow_table() {
    mr::test::FrontEndData d = MsgSceneSpec::default_data();
    // Starting at -2 fills the two rows below the table, which the shrink mode can reach. The
    // conversion of 8 * i to unsigned wraps, so adding it subtracts: row -2 lands 16 bytes before
    // the table and holds {-0.1, -0.2}.
    for (std::int32_t i = -2; i < 20; ++i) {
        d.put_float(mr::msgee::kGrowTable + static_cast<std::uint32_t>(8 * i), 0.1f * static_cast<float>(i + 1));
        d.put_float(mr::msgee::kGrowTable + static_cast<std::uint32_t>(8 * i + 4), 0.2f * static_cast<float>(i + 1));
    }
    return d;
}

// ---- Text sprites

struct TextCase {
    const char* what;
    std::uint8_t kind;
    std::int32_t object, sprite, condition;
    std::int16_t voice_state;
    bool shown;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

class MsgTextSprite : public ::testing::TestWithParam<TextCase> {};

TEST_P(MsgTextSprite, ShownOrNot) {
    const TextCase& c = GetParam();
    MsgSceneSpec spec;
    spec.kind = c.kind;
    // Four sets exist, so object 3 is a valid index by count. The cases that hide it in kinds 1
    // and 2 but show it in kind 5 therefore test the scene kind, while object 4 tests the count.
    spec.objects = 4;
    MsgScene s(spec);
    s.set16(msgwa::kVoiceState, c.voice_state);
    // Operands are x, y, object, sprite, grow mode, one value left at 0 here, and the voice
    // condition.
    const std::uint32_t op = s.place(MsgCode().op("text", {40, 30, c.object, c.sprite, 0, 0, c.condition}));
    s.player().op_text(op);
    if (!c.shown) {
        // A hidden sprite must not leave its set's upload chain behind either, so the whole layer
        // is checked and not just the sprites.
        EXPECT_TRUE(queued(s).empty());
        return;
    }
    const std::uint32_t set = s.object(static_cast<std::uint32_t>(c.object));
    const std::uint32_t record = s.sprite(set, c.sprite);
    const auto q = queued(s);
    ASSERT_EQ(q.size(), 2u);
    // The texture upload has to precede the sprite that uses it, so the order of the two entries
    // matters. The first word of the set is the address of that chain.
    EXPECT_EQ(q[0].address, s.boot().read32(set));  // the set's upload chain first
    EXPECT_EQ(q[0].kind, mr::kDrawPackets);
    EXPECT_EQ(q[1].address, record);
    EXPECT_EQ(q[1].priority, 0x8000);
    EXPECT_EQ(pos_x(s, record), 40 * 16);
    EXPECT_EQ(pos_y(s, record), 30 * 16);
    EXPECT_EQ(x_scale(s, record), 1.0f);  // grow mode 0: full size
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MsgTextSprite,
    ::testing::Values(TextCase{"briefing object 1 sprite 3", 2, 1, 3, 0, 0, true},
                      TextCase{"situation scene object 3", 1, 3, 0, 0, 0, false},
                      TextCase{"briefing scene object 3", 2, 3, 0, 0, 0, false},
                      TextCase{"other scene object 3", 5, 3, 0, 0, 0, true},
                      TextCase{"sprite past the set", 5, 0, 4, 0, 0, false},
                      TextCase{"negative sprite", 5, 0, -1, 0, 0, false},
                      TextCase{"object past the count", 5, 4, 0, 0, 0, false},
                      TextCase{"negative object", 5, -1, 0, 0, 0, false},
                      TextCase{"until the voice ends: playing", 2, 0, 0, 1, 2, true},
                      TextCase{"until the voice ends: ended", 2, 0, 0, 1, 4, false},
                      TextCase{"after the voice: playing", 2, 0, 0, 2, 2, false},
                      TextCase{"after the voice: ended", 2, 0, 0, 2, 4, true},
                      TextCase{"after the voice: idle", 2, 0, 0, 2, 0, false}));

// A grow mode and counter with the scale expected afterwards. Where the instruction leaves the
// scale alone, the expected pair is 7 and 9, the values the test writes beforehand.
struct GrowCase {
    const char* what;
    std::int32_t mode;
    std::uint8_t counter;
    float x, y;  // expected scale; NaN-free: -1 means unchanged (the scale written before)
};
void PrintTo(const GrowCase& c, std::ostream* os) { *os << c.what; }
class MsgTextGrow : public ::testing::TestWithParam<GrowCase> {};

TEST_P(MsgTextGrow, ScaleFromTheTable) {
    const GrowCase& c = GetParam();
    MsgSceneSpec spec;
    spec.data = grow_table();
    MsgScene s(spec);
    s.set8(msgwa::kGrowCounter, c.counter);
    const std::uint32_t record = s.sprite(s.object(0), 1);
    // Neither 7 nor 9 can come from the table, whose largest row is {2.0, 4.0}, or from the full
    // size of 1.0. An untouched scale is therefore told apart from a written one.
    s.boot().write_float(record + 40, 7.0f);
    s.boot().write_float(record + 44, 9.0f);
    s.player().op_text(s.place(MsgCode().op("text", {0, 0, 0, 1, c.mode})));
    EXPECT_FLOAT_EQ(x_scale(s, record), c.x);
    EXPECT_FLOAT_EQ(y_scale(s, record), c.y);
}

// Mode 1 reads the row of the counter: row 5 gives 0.1 * 6 = 0.6 and 0.2 * 6 = 1.2. Mode 2 reads
// row 11 minus the counter, so counter 13 reaches row -2 and gives -0.1 and -0.2. Mode 3 ignores
// the counter and sets 1.0.
INSTANTIATE_TEST_SUITE_P(Cases, MsgTextGrow,
                         ::testing::Values(GrowCase{"grow row 5", 1, 5, 0.6f, 1.2f},
                                           GrowCase{"grow done at 20", 1, 20, 7.0f, 9.0f},
                                           GrowCase{"shrink from row 11", 2, 0, 1.2f, 2.4f},
                                           GrowCase{"shrink row 11 - 3", 2, 3, 0.9f, 1.8f},
                                           GrowCase{"shrink past the table's start", 2, 13, -0.1f, -0.2f},
                                           GrowCase{"full size", 3, 5, 1.0f, 1.0f}));

TEST(MsgDelayedSprite, CountsItsDelayThenShowsWithItsOwnGrowIn) {
    MsgSceneSpec spec;
    spec.data = grow_table();
    MsgScene s(spec);
    // The last two operands are the delay, 45, and the slot, 7. The first call arms the slot and
    // draws nothing; state is a byte per slot and the limit a halfword, hence the offsets 7 and
    // 14.
    const std::uint32_t op = s.place(MsgCode().op("delayed_sprite", {20, 10, 1, 2, 1, 0, 0, 45, 7}));
    s.player().op_delayed_sprite(op);
    EXPECT_EQ(s.u8(msgwa::kDelayState + 7), 1);
    EXPECT_EQ(s.s16(msgwa::kDelayLimit + 14), 45);
    EXPECT_TRUE(queued(s).empty());

    // State 2 stands for a delay that has run out; the test sets it by hand because the drawing
    // instruction does not advance the delay itself. The two grow counters are given different
    // values to show which is used: row 4 gives 0.5, row 9 would give 1.0.
    s.set8(msgwa::kDelayState + 7, 2);
    s.set8(msgwa::kDelayGrow + 7, 4);
    s.set8(msgwa::kGrowCounter, 9);
    s.player().op_delayed_sprite(op);
    const std::uint32_t record = s.sprite(s.object(1), 2);
    EXPECT_EQ(queued_sprites(s), std::vector<std::uint32_t>{record});
    EXPECT_EQ(pos_x(s, record), 20 * 16);
    EXPECT_FLOAT_EQ(x_scale(s, record), 0.5f);  // row 4, not the step's counter

    // A slot outside 0..9 does nothing.
    MsgScene t(spec);
    t.player().op_delayed_sprite(t.place(MsgCode().op("delayed_sprite", {20, 10, 1, 2, 1, 0, 0, 45, 10})));
    for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ(t.u8(msgwa::kDelayState + i), 0);
    // An unchecked slot 10 would set its state byte here and so corrupt the grow counter of slot
    // 0.
    EXPECT_EQ(t.u8(msgwa::kDelayState + 10), 0);  // the byte after the slots (delay_grow[0])
}

// ---- Animated sprites

TEST(MsgAnim, ShowsTheRowsCurrentFrame) {
    MsgScene s;
    // Row 2: frames {3, 1, -1}; at frame 1.
    s.set16(msgwa::kFrameTable + 512 * 2 + 0, 3);
    // A frame table row is 512 bytes, room for 256 halfword sprite numbers. The per-row arrays for
    // frame, count and ticks hold a halfword per row, so row 2 is at offset 4 in each.
    s.set16(msgwa::kFrameTable + 512 * 2 + 2, 1);
    s.set16(msgwa::kFrameTable + 512 * 2 + 4, -1);
    s.set16(msgwa::kAnimFrame + 4, 1);
    // Operands are x, y, object, frame count, ticks per frame, row and voice condition.
    const std::uint32_t op = s.place(MsgCode().op("anim", {50, 60, 2, 3, 0, 2, 0}));
    s.player().op_anim(op);
    EXPECT_EQ(s.s16(msgwa::kAnimCount + 4), 3);
    EXPECT_EQ(s.s16(msgwa::kAnimTicks + 4), 1);  // a length of 0 counts as 1
    const std::uint32_t record = s.sprite(s.object(2), 1);
    EXPECT_EQ(queued_sprites(s), std::vector<std::uint32_t>{record});
    EXPECT_EQ(pos_x(s, record), 50 * 16);

    s.set16(msgwa::kAnimFrame + 4, 2);  // the frame's sprite is -1
    s.player().op_anim(op);
    // The queue was not cleared after the first call, so a size still at 1 means that the second
    // call added no sprite.
    EXPECT_EQ(queued_sprites(s).size(), 1u);
}

// Condition 1 shows the sprite while the voice plays, but not when it is idle (0) or ended (4).
// The row's tick length is stored even when the sprite stays hidden, so the animation's set-up
// does not depend on the voice.
TEST(MsgAnim, VoiceConditionAndRowRange) {
    struct Case {
        std::int32_t condition;
        std::int16_t voice;
        bool shown;
    };
    for (const Case c : {Case{1, 2, true}, Case{1, 4, false}, Case{1, 0, false}, Case{0, 4, true},
                         Case{2, 2, false}}) {
        MsgScene s;
        s.set16(msgwa::kVoiceState, c.voice);
        s.player().op_anim(s.place(MsgCode().op("anim", {0, 0, 0, 2, 5, 4, c.condition})));
        EXPECT_EQ(queued_sprites(s).size(), c.shown ? 1u : 0u) << c.condition << " " << c.voice;
        EXPECT_EQ(s.s16(msgwa::kAnimTicks + 8), 5);
    }
    MsgScene s;
    s.player().op_anim(s.place(MsgCode().op("anim", {0, 0, 0, 2, 5, 10, 0})));
    EXPECT_TRUE(queued(s).empty());
    // Row 10 is one past the last row. Its count would be written on top of the tick length of row
    // 0, so that halfword must stay 0.
    EXPECT_EQ(s.s16(msgwa::kAnimTicks), 0);  // the first halfword after the counts
}

// ---- Palette cycling

TEST(MsgClut, SourceFifteenToOneRotatesEachTimeTheTimerExpires) {
    MsgScene s;
    // Bank block 2 of object 1.
    const std::uint32_t op = s.place(MsgCode().op("clut", {1, 15, 30, 1, 2, 4}));
    // Blocks of a bank are chained by size: the word at 12 is the distance to the next block, so
    // two steps lead from block 0 to block 2. The word at 4 is the offset of the palette part,
    // whose entries follow a 16-byte header.
    std::uint32_t block = s.boot().read32(s.object(1) + 24);
    for (int i = 0; i < 2; ++i) block += s.boot().read32(block + 12);
    const std::uint32_t clut = block + s.boot().read32(block + 4) + 16;
    // Reads the palette afresh on each call, since the instruction rotates it in place.
    auto entries = [&] {
        std::vector<std::uint32_t> e;
        for (std::uint32_t i = 0; i < 16; ++i) e.push_back(s.boot().read32(clut + 4 * i));
        return e;
    };
    // Guards the premise of the test: entry i of this block starts as 0x2000 + i. The rotation
    // checks below mean nothing if the wrong block was found.
    ASSERT_EQ(entries()[5], 0x2005u);

    s.player().op_clut(op);  // the timer is only armed
    EXPECT_EQ(s.s16(msgwa::kWaitState + 8), 1);
    EXPECT_EQ(s.s16(msgwa::kWaitLimit + 8), 30);
    EXPECT_EQ(entries()[1], 0x2001u);

    for (std::uint32_t turn = 1; turn <= 2; ++turn) {
        // State 2 is written by hand to stand for an expired timer. The call then rotates once and
        // puts the state back to 1, so each further turn needs a new expiry.
        s.set16(msgwa::kWaitState + 8, 2);  // expired
        s.player().op_clut(op);
        const auto e = entries();
        EXPECT_EQ(e[0], 0x2000u);
        // The 15 entries 1 to 15 move up one place per turn and the last wraps to the first; entry
        // 0 stays put. After turn 1, entry 1 holds (1 + 14 - 1) % 15 + 1 = 15 and entry 2 holds 15
        // % 15 + 1 = 1. After turn 2, entry 1 holds 14.
        for (std::uint32_t i = 1; i < 16; ++i) EXPECT_EQ(e[i], 0x2000u + (i + 14 - turn) % 15 + 1) << i;
        // The rotated palette must also stand, word for word, at this fixed address.
        for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(s.boot().read32(0x1EE47D0 + 4 * i), e[i]);
        EXPECT_EQ(s.s16(msgwa::kWaitState + 8), 1);
    }
}

TEST(MsgClut, OutOfRangeSlotOrObjectDoesNothing) {
    MsgSceneSpec spec;
    spec.kind = 5;
    MsgScene s(spec);
    s.player().op_clut(s.place(MsgCode().op("clut", {1, 15, 30, 1, 0, 10})));
    s.player().op_clut(s.place(MsgCode().op("clut", {1, 15, 30, 1, 0, -1})));
    s.player().op_clut(s.place(MsgCode().op("clut", {1, 15, 30, 3, 0, 0})));
    for (std::uint32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(s.s16(msgwa::kWaitState + 2 * i), 0);
        EXPECT_EQ(s.s16(msgwa::kWaitLimit + 2 * i), 0);
    }
    // Slot -1 would put its limit in the halfword just before the array, which the loop over the
    // limits does not cover.
    EXPECT_EQ(s.s16(msgwa::kWaitLimit - 2), 0);
}

// ---- The scene object

TEST(MsgTracks, SetsTheSceneObjectAndUpdatesItsCamera) {
    MsgScene s;
    // The first four operands are the left, top, right and bottom edges. They are expanded to four
    // x, y corners, going round from the top left: (10, -20), (30, -20), (30, 40), (10, 40).
    s.player().op_tracks(s.place(MsgCode().op("tracks", {10, -20, 30, 40, 0x1FF, 2, 3})));
    const std::uint32_t o = s.scene_object;
    const float expected[8] = {10, -20, 30, -20, 30, 40, 10, 40};
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(s.boot().read_float(o + 12 + 4 * i), expected[i]) << i;
    // The colour operand 0x1FF is cut to its low byte, 0xFF, and the fourth byte is a fixed alpha
    // of 128.
    EXPECT_EQ(mr::test::ee_bytes(s.boot(), o + 76, 4), (std::vector<std::uint8_t>{0xFF, 2, 3, 128}));
    EXPECT_EQ(mr::test::ee_bytes(s.boot(), o + 8, 4), (std::vector<std::uint8_t>{1, 1, 1, 96}));
    EXPECT_EQ(s.camera_updates, std::vector<std::uint32_t>{o});
}

TEST(MsgTracks, WithoutACameraEntryTheObjectIsAWindowBox) {
    MsgScene s;
    // Without a camera entry the same object is used as a window panel, so its line and rectangle
    // lists must exist before the instruction runs.
    mr::window_panel_init(s.boot(), s.scene_object, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    mr::FrontEnd fe = s.fe();
    fe.premission = nullptr;  // the Game has no table either
    MsgPlayer player(fe, s.area);
    const std::uint32_t op = s.place(MsgCode().op("tracks", {40, 30, 600, 200, 255, 64, 0}));
    player.op_tracks(op);
    EXPECT_TRUE(queued(s).empty()) << "the set-up call draws nothing";
    player.op_tracks(op);
    const std::uint32_t lines = s.boot().read32(s.scene_object);
    const std::uint32_t rects = s.boot().read32(s.scene_object + 4);
    const auto q = queued(s);
    ASSERT_EQ(q.size(), 2u);
    // The rectangles are queued before the lines, so that the outline is drawn over the fill.
    EXPECT_EQ(q[0].address, s.boot().read32(rects));
    EXPECT_EQ(q[1].address, s.boot().read32(lines));
    const auto ox = static_cast<std::int32_t>(s.boot().read32(mr::kPrimOffsetX));
    const auto oy = static_cast<std::int32_t>(s.boot().read32(mr::kPrimOffsetY));
    // The first line starts 192 bytes into the packet as colour, position, colour, position, eight
    // bytes each. That puts its end points at offsets 8 and 24.
    const std::uint32_t first = s.boot().read32(lines) + 192;
    // The low word is the colour from the operands, red 255, green 64 and blue 0 under alpha 0x80;
    // the high word is the float 1.0.
    EXPECT_EQ(s.boot().ee().read64(first), 0x3F800000'800040FFull) << "the line colour, alpha 128";
    // A vertex packs x in the low 16 bits and y above it, in sixteenths of a pixel plus the
    // primitive offset. The top edge runs from (40, 30), or 640 and 480, to (600, 30), or 9600 and
    // 480.
    EXPECT_EQ(s.boot().ee().read64(first + 8) & 0xFFFFFFFF, static_cast<std::uint32_t>(640 + ox) | (480u + oy) << 16);
    EXPECT_EQ(s.boot().ee().read64(first + 24) & 0xFFFFFFFF, static_cast<std::uint32_t>(9600 + ox) | (480u + oy) << 16);
    EXPECT_TRUE(s.game().notes().empty());
    EXPECT_TRUE(s.camera_updates.empty());
}

// ---- Text lines

TEST(MsgTextLine, StillLineAndFades) {
    MsgSceneSpec spec;
    spec.text_lines = 3;
    MsgScene s(spec);
    const std::uint32_t sprites = s.boot().read32(s.text + 76);
    const std::uint32_t packets = s.boot().read32(s.text + 96);
    s.player().op_text_line(s.place(MsgCode().op("text_line", {8, 9, 2, 0})));
    auto q = queued(s);
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].address, s.state_packet);
    EXPECT_EQ(q[1].address, packets + 640);
    EXPECT_EQ(q[2].address, sprites + 112);
    EXPECT_EQ(pos_x(s, sprites + 112), 8 * 16);

    // Fade in of line 1 at frame step 2: progress 0 -> 40 -> 80 -> 120 -> (128 reached) stays.
    s.frame_step(2);
    const std::uint32_t fade_in = s.place(MsgCode().op("text_line", {8, 9, 1, 1}));
    const std::uint32_t line1 = sprites + 56;
    // Each frame draws with the progress it finds and then adds 20 times the frame step, here 40.
    // At 120 another 40 would pass 128, so the line shows at full alpha and the progress stays at
    // 120 instead of being stored as 160.
    const std::uint32_t expected_alpha[] = {0, 40, 80, 128, 128};
    const std::uint32_t expected_progress[] = {40, 80, 120, 120, 120};
    for (int f = 0; f < 5; ++f) {
        s.fe().draw_queue_clear();
        s.player().op_text_line(fade_in);
        EXPECT_EQ(alpha(s, line1), expected_alpha[f]) << f;
        EXPECT_EQ(s.boot().read16(s.text + 112), expected_progress[f]) << f;
        q = queued(s);
        ASSERT_EQ(q.size(), 3u);
        EXPECT_EQ(q[1].address, packets + 320);
        EXPECT_EQ(q[2].address, line1);
    }

    // Fade out of line 0 once the progress is full: alpha 0, nothing but the state packet queued.
    s.fe().draw_queue_clear();
    s.player().op_text_line(s.place(MsgCode().op("text_line", {8, 9, 0, 2})));
    EXPECT_EQ(queued(s).size(), 1u);
    // From progress 0 the outgoing line shows at 128 - 0.
    s.boot().write16(s.text + 112, 0);
    s.fe().draw_queue_clear();
    s.player().op_text_line(s.place(MsgCode().op("text_line", {8, 9, 0, 2})));
    EXPECT_EQ(queued(s).size(), 3u);
    EXPECT_EQ(alpha(s, sprites), 128u);
    // A line past the field's count, or mode 3: only the state packet.
    s.fe().draw_queue_clear();
    s.player().op_text_line(s.place(MsgCode().op("text_line", {8, 9, 3, 1})));
    s.player().op_text_line(s.place(MsgCode().op("text_line", {8, 9, 0, 3})));
    // The queue was cleared once before two calls, so the two entries are one state packet from
    // each.
    EXPECT_EQ(queued(s).size(), 2u);
}

TEST(MsgScrollText, ThreePixelsAFrameThenFiveWithCrossHeld) {
    MsgSceneSpec spec;
    spec.text_lines = 1;
    MsgScene s(spec);
    const std::uint32_t sprite = s.boot().read32(s.text + 76);
    // Scissor (10, 20)-(300, 60); line 0 anchored at the bottom, slot 3.
    const std::uint32_t op = s.place(MsgCode().op("scroll_text", {10, 20, 300, 60, 0, 0, 3}));
    s.pad(kCross, 0);
    // Cross is held from the first frame, yet the offset moves by 3 up to 12 and by 5 from then
    // on. The last step is cut short, 37 + 5 becoming 40, where the line has reached the top edge
    // at y = 60 - 40 = 20, and the scroll state turns from 1 to 4.
    const std::int32_t expected[] = {3, 6, 9, 12, 17, 22, 27, 32, 37, 40, 40};
    for (std::size_t f = 0; f < std::size(expected); ++f) {
        s.fe().draw_queue_clear();
        s.player().op_scroll_text(op);
        EXPECT_EQ(s.s16(msgwa::kScrollOffset + 6), expected[f]) << f;
        EXPECT_EQ(s.s16(msgwa::kScrollState), expected[f] == 40 ? 4 : 1) << f;
        EXPECT_EQ(pos_y(s, sprite), (60 - expected[f]) * 16) << f;
        const auto q = queued(s);
        ASSERT_EQ(q.size(), 4u);
        // The scissor packet must come first and its reset last. Otherwise the text would not be
        // clipped, or later drawing on the layer would be.
        EXPECT_EQ(q[0].address, s.scissor);
        EXPECT_EQ(q[3].address, s.scissor_reset);
    }
    const auto pair = mr::test::ad_pair(s.boot(), s.scissor + 32);
    // Register 0x40 is the GS SCISSOR_1 register, which takes the x range in its low half and the
    // y range in its high half: 10 to 300 and 20 to 60.
    EXPECT_EQ(pair.reg, 0x40u);
    EXPECT_EQ(pair.data, 10u | 300ull << 16 | 20ull << 32 | 60ull << 48);
    EXPECT_EQ(mr::test::gif_tag(s.boot(), s.scissor + 16).eop, 1u);

    // Without cross: 3 a frame; anchored at the top; slot 10 does nothing.
    MsgScene t(spec);
    const std::uint32_t top = t.place(MsgCode().op("scroll_text", {10, 20, 300, 60, 0, 1, 9}));
    for (int f = 1; f <= 5; ++f) {
        t.player().op_scroll_text(top);
        EXPECT_EQ(t.s16(msgwa::kScrollOffset + 18), 3 * f);
    }
    // Anchored at the top, the line starts at y = 20 and five frames of 3 pixels bring it to 5.
    EXPECT_EQ(pos_y(t, t.boot().read32(t.text + 76)), (20 - 15) * 16);
    t.fe().draw_queue_clear();
    t.player().op_scroll_text(t.place(MsgCode().op("scroll_text", {10, 20, 300, 60, 0, 1, 10})));
    EXPECT_TRUE(queued(t).empty());
    EXPECT_EQ(t.s16(msgwa::kScrollOffset + 20), 0);
}

// ---- The choice

TEST(MsgChoice, DecideOnTheSecondItemAndCancel) {
    MsgScene s;
    // Items are sprites 1 and 2 of object 0, the cursor sprite 3; two rows 20 pixels apart.
    const std::uint32_t op = s.place(MsgCode().op("choice", {100, 50, 0, 1, 2, -1, 3, -8, 0, 20, 2}));
    // The item operands are three places, with -1 for an unused one, followed by the cursor sprite
    // and its offset, the row spacing and the row count. The byte at 146 of the menu is the
    // selected row, which persists between calls.
    s.pad(0, kDown);
    s.player().op_choice(op);
    EXPECT_EQ(s.s16(msgwa::kChoice), 0);
    EXPECT_EQ(s.boot().read8(s.menu + 146), 1);
    EXPECT_EQ(s.boot().read8(s.menu + 144), 2);
    EXPECT_EQ(s.boot().read8(s.menu + 145), 2);
    EXPECT_EQ(pos_y(s, s.sprite(s.object(0), 2)), 70 * 16);
    s.pad(0, kCross);
    s.player().op_choice(op);
    // The result is the selected row plus one, so that 0 can mean no decision yet.
    EXPECT_EQ(s.s16(msgwa::kChoice), 2);
    EXPECT_EQ(s.sounds(), (std::vector<std::uint32_t>{93, 88}));

    s.pad(0, kTriangle);
    s.player().op_choice(op);
    EXPECT_EQ(s.s16(msgwa::kChoice), 0);
    // Cancelling clears the result without a sound, so the count stays at the two already played.
    ASSERT_EQ(s.sounds().size(), 2u);
    // Decide on the first item: sound 87.
    s.pad(0, 0x1000);  // up
    s.player().op_choice(op);
    s.pad(0, kCross);
    s.player().op_choice(op);
    EXPECT_EQ(s.s16(msgwa::kChoice), 1);
    EXPECT_EQ(s.sounds().back(), 87u);
}

// ---- Sounds

TEST(MsgSound, OncePerStepAfterTheVoiceAndOnAFrame) {
    MsgScene s;
    // The second operand says when to play: -1 is once in the step, -2 once after the voice has
    // ended, and a sprite number of 0 or more is when the animation row in the third operand shows
    // that sprite.
    const std::uint32_t once = s.place(MsgCode().op("sound", {31, -1}));
    s.player().op_sound(once);
    s.player().op_sound(once);
    EXPECT_EQ(s.sounds(), std::vector<std::uint32_t>{31});

    MsgScene v;
    const std::uint32_t after_voice = v.place(MsgCode().op("sound", {32, -2}));
    v.set16(msgwa::kVoiceState, 2);
    v.player().op_sound(after_voice);
    EXPECT_TRUE(v.sounds().empty());
    v.set16(msgwa::kVoiceState, 4);
    v.player().op_sound(after_voice);
    v.player().op_sound(after_voice);
    EXPECT_EQ(v.sounds(), std::vector<std::uint32_t>{32});

    // Row 1 shows sprite 5 at frame 0: the sound plays while the frame has just changed.
    MsgScene a;
    a.set16(msgwa::kFrameTable + 512, 5);
    const std::uint32_t on_frame = a.place(MsgCode().op("sound", {33, 5, 1}));
    a.player().op_sound(on_frame);
    // A counter other than 0 means that the frame has been up for a while, so the second call is
    // silent. Sprite 6 is not the one shown and row 10 is past the table, which leaves 33 as the
    // sole sound.
    a.set8(msgwa::kAnimCounter + 1, 1);
    a.player().op_sound(on_frame);
    a.set8(msgwa::kAnimCounter + 1, 0);
    a.player().op_sound(a.place(MsgCode().op("sound", {34, 6, 1})));
    a.player().op_sound(a.place(MsgCode().op("sound", {35, 5, 10})));
    EXPECT_EQ(a.sounds(), std::vector<std::uint32_t>{33});
}

// ---- Fades

TEST(MsgFade, MovesTheAlphaOncePerPeriodUpToTheTarget) {
    MsgScene s;
    // From 60 towards 70 in steps of 2 (frame step 1), slot 4, sprite 2 of object 1.
    const std::uint32_t op = s.place(MsgCode().op("fade", {60, 70, 8, 1, 2, 0, 4}));
    const std::uint32_t record = s.sprite(s.object(1), 2);
    std::vector<std::uint32_t> alphas;
    for (int period = 0; period < 7; ++period) {
        s.player().op_fade(op);
        alphas.push_back(alpha(s, record));
        EXPECT_EQ(s.s16(msgwa::kFadeTimer + 8), 1);
        EXPECT_EQ(s.s16(msgwa::kFadePeriod + 8), 8);
        s.player().op_fade(op);  // the timer runs: no change
        EXPECT_EQ(alpha(s, record), alphas.back());
        // Clearing the timer by hand ends the period; the next call may then move the alpha once
        // and restart the timer at 1.
        s.set16(msgwa::kFadeTimer + 8, 0);  // the period is over
    }
    EXPECT_EQ(alphas, (std::vector<std::uint32_t>{62, 64, 66, 68, 70, 70, 70}));
    EXPECT_EQ(s.s16(msgwa::kFadeBase + 8), 60);

    // With the loop flag the level returns to the base on reaching the target.
    MsgScene l;
    const std::uint32_t loop = l.place(MsgCode().op("fade", {60, 64, 8, 1, 2, 1, 4}));
    std::vector<std::uint32_t> looped;
    for (int period = 0; period < 4; ++period) {
        l.player().op_fade(loop);
        looped.push_back(alpha(l, l.sprite(l.object(1), 2)));
        l.set16(msgwa::kFadeTimer + 8, 0);
    }
    // The target itself is shown for a period: 64 appears before the level drops back to 60.
    EXPECT_EQ(looped, (std::vector<std::uint32_t>{62, 64, 60, 62}));

    // Down from 100 towards 94: 2 a period, and no step past the target.
    MsgScene d;
    const std::uint32_t down = d.place(MsgCode().op("fade", {100, 94, 8, 1, 2, 0, 4}));
    std::vector<std::uint32_t> fading;
    for (int period = 0; period < 4; ++period) {
        d.player().op_fade(down);
        fading.push_back(alpha(d, d.sprite(d.object(1), 2)));
        d.set16(msgwa::kFadeTimer + 8, 0);
    }
    EXPECT_EQ(fading, (std::vector<std::uint32_t>{98, 96, 94, 94}));

    // A slot past 9 does nothing.
    MsgScene o;
    o.player().op_fade(o.place(MsgCode().op("fade", {60, 64, 8, 1, 2, 1, 10})));
    EXPECT_EQ(o.s16(msgwa::kFadeTimer + 20), 0);
    EXPECT_EQ(o.s16(msgwa::kFadeBase), 0);
}

}  // namespace

namespace {

TEST(MsgChoiceMend, ARowCountPastTheListWritesNoSpritePastTheSet) {
    // Items 0, 1, 2 of object 0 (four sprites), no cursor, at (100, 50), rows 20 apart, and a row
    // count byte of 78: rows 64.. of the list are its own fields, row 67 its y (50). Sprite 50 of
    // the set would lie in the heap behind the set's array: the rows past the list are left out,
    // and the three items are laid out and drawn.
    MsgScene s;
    const std::uint32_t op = s.place(MsgCode().op("choice", {100, 50, 0, 0, 1, 2, -1, 0, 0, 20, 78}));
    const std::uint32_t array = s.boot().read32(s.object(0) + 28);
    // The snapshot covers records 4 to 63 behind the four real ones, 56 bytes each, so a write to
    // the supposed sprite 50 would fall inside it.
    const std::vector<std::uint8_t> before(s.boot().ee_ram.begin() + array + 56 * 4, s.boot().ee_ram.begin() + array + 56 * 64);
    s.player().op_choice(op);
    const std::vector<std::uint8_t> after(s.boot().ee_ram.begin() + array + 56 * 4, s.boot().ee_ram.begin() + array + 56 * 64);
    EXPECT_TRUE(before == after) << "nothing past the set's fourth sprite";
    EXPECT_EQ(pos_y(s, s.sprite(s.object(0), 2)), 90 * 16);
    EXPECT_EQ(queued_sprites(s), (std::vector<std::uint32_t>{s.sprite(s.object(0), 0), s.sprite(s.object(0), 1), s.sprite(s.object(0), 2)}));
}

// Each operand list breaks one rule: item 4 in a set of four sprites, item -2, which is neither a
// sprite nor the unused mark -1, cursor sprite 9, and object 5. The instruction must refuse the
// whole menu, not just the bad entry.
TEST(MsgChoiceMend, ItemsOrCursorPastTheSetDoNothing) {
    for (const auto& operands : {std::vector<std::int32_t>{100, 50, 0, 1, 4, -1, 3, -8, 0, 20, 2},
                                 std::vector<std::int32_t>{100, 50, 0, 1, 2, -2, 3, -8, 0, 20, 2},
                                 std::vector<std::int32_t>{100, 50, 0, 1, 2, -1, 9, -8, 0, 20, 2},
                                 std::vector<std::int32_t>{100, 50, 5, 1, 2, -1, 3, -8, 0, 20, 2}}) {
        MsgScene s;
        MsgCode c;
        // The instruction is assembled word by word: its opcode, 10, and then the operands, with
        // negative ones stored as their unsigned bit patterns.
        c.words({10});
        for (std::int32_t v : operands) c.words({static_cast<std::uint32_t>(v)});
        // With cross pressed, an accepted menu would decide at once and play a sound. The zero
        // result and the silence therefore show that the input was not looked at either.
        s.pad(0, kCross);
        s.player().op_choice(s.place(c));
        EXPECT_TRUE(queued(s).empty());
        EXPECT_EQ(s.boot().read8(s.menu + 144), 0);
        EXPECT_EQ(s.s16(msgwa::kChoice), 0);
        EXPECT_TRUE(s.sounds().empty());
    }
}

}  // namespace
