// Sprites, sprite sets and bank palettes over both memories, and the mission's cursor and centred
// overlay.
#include "game/frontend/msg_player.hpp"
#include "game/frontend/ui_sprites.hpp"
#include "tests/unit/mission_hud/ui_rigs.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace mr {
namespace {

using test::kUiQueueLists;
using test::kUiScratch;
using test::UiPuts;

constexpr std::uint32_t kSet = kUiScratch + 0x100;
// Sprites are 56 bytes each, so four of them end at +0x2E0, below the upload packet at +0x380.
constexpr std::uint32_t kSprites = kUiScratch + 0x200;  // four sprites
constexpr std::uint32_t kUpload = kUiScratch + 0x380;
// A slot is 256 bytes apart from the next, but the 16 colours of a sprite fill only its first 64.
constexpr std::uint32_t kColours = kUiScratch + 0x400;  // four 256-byte slots
constexpr std::uint32_t kFrameBuffer = kUiScratch + 0x1000;
constexpr std::uint32_t kLayer1 = kUiQueueLists + 0x1000;

// Only the front end checks a layer's list pointer before it adds an entry, so the template picks
// the flag from the rig.
template <class Rig>
constexpr bool list_tested() {
    return std::is_same_v<Rig, test::FrontUiRig>;
}

template <class Rig>
struct Sprites : ::testing::Test {};
TYPED_TEST_SUITE(Sprites, test::UiRigs, test::UiRigName);

// One queue entry as read back from memory. The defaulted comparison lets whole lists be compared,
// so a wrong order fails as well as a wrong value.
struct Entry {
    std::uint32_t address;
    std::uint16_t priority;
    std::uint8_t kind;
    bool operator==(const Entry&) const = default;
};
// Reads as many entries as layer 1's count says, in the order they were queued. In these tests
// kind 2 marks a packet and kind 1 a sprite.
template <class M>
std::vector<Entry> layer1(M m) {
    std::vector<Entry> out;
    for (std::uint32_t i = 0; i < m.read16(kDrawQueueCounts + 2); ++i)
        out.push_back({m.read32(kLayer1 + 8 * i), m.read16(kLayer1 + 8 * i + 4), m.read8(kLayer1 + 8 * i + 6)});
    return out;
}
// The kind is widened to int because a std::uint8_t would be printed as a character.
std::ostream& operator<<(std::ostream& o, const Entry& e) {
    return o << "{" << std::hex << e.address << ", " << e.priority << ", " << int{e.kind} << "}";
}

// The base for most tests here: a set of four sprites in the given mode, with the frame counter at
// 7. Tests chain further puts after it to change single fields.
UiPuts set_of(std::uint32_t mode) {
    return UiPuts().sprite_set(kSet, kUpload, kFrameBuffer, kColours, kSprites, mode, 4).put32(kEeFrameCounter, 7);
}

TYPED_TEST(Sprites, APerFrameBufferRestartsOncePerFrame) {
    // The word at +12 is the write position in the per-frame buffer and +8 the start of the latest
    // packet. Both begin away from the buffer's start so that the restart shows.
    TypeParam r{set_of(1).put32(kSet + 8, 0x1234).put32(kSet + 12, kFrameBuffer + 0x300)};
    auto m = r.mem();
    ui_sprites::sprite_set_queue(m, kSet, 0x8000, true, list_tested<TypeParam>());
    EXPECT_EQ(m.read32(kSet + 8), kFrameBuffer);
    EXPECT_EQ(m.read32(kSet + 12), kFrameBuffer);
    // The set remembers the frame of its last restart. While this equals the frame counter,
    // further calls leave the buffer alone.
    EXPECT_EQ(m.read32(kSet + 32), 7u);
    // Rewinding now would let the next palette packet overwrite one that is already queued but not
    // yet drawn.
    m.write32(kSet + 12, kFrameBuffer + 192);  // a sprite was queued meanwhile
    ui_sprites::sprite_set_queue(m, kSet, 0x8000, true, list_tested<TypeParam>());
    EXPECT_EQ(m.read32(kSet + 12), kFrameBuffer + 192) << "no second restart in the frame";
    EXPECT_EQ(layer1(m), (std::vector<Entry>{{kUpload, 0x8000, 2}, {kUpload, 0x8000, 2}}));
    ui_sprites::sprite_set_queue(m, kSet, 0x8000, false, list_tested<TypeParam>());
    EXPECT_EQ(layer1(m).size(), 2u) << "no upload asked";

    // Mode 0, or a set without a buffer or without sprites, never restarts.
    for (UiPuts p : std::vector<UiPuts>{set_of(0), set_of(1).put32(kSet + 4, 0), set_of(1).put32(kSet + 28, 0)}) {
        TypeParam q{p.put32(kSet + 12, 0x55)};
        auto n = q.mem();
        ui_sprites::sprite_set_queue(n, kSet, 0x8000, false, list_tested<TypeParam>());
        EXPECT_EQ(n.read32(kSet + 12), 0x55u);
    }
}

TYPED_TEST(Sprites, APerFrameSpriteGoesBehindItsPalettePacket) {
    TypeParam r{set_of(1).put32(kSet + 12, kFrameBuffer).put16(kSprites + 56 * 2 + 4, 0x1A2B)};
    auto m = r.mem();
    // Both entries of a sprite share its priority, and the palette packet is queued first so that
    // the colours are in GS memory before the sprite is drawn.
    ui_sprites::sprite_queue(m, kSet, 2, 0x7000, list_tested<TypeParam>());
    ui_sprites::sprite_queue(m, kSet, 1, 0x7001, list_tested<TypeParam>());
    EXPECT_EQ(layer1(m), (std::vector<Entry>{{kFrameBuffer, 0x7000, 2},
                                             {kSprites + 112, 0x7000, 1},
                                             {kFrameBuffer + 192, 0x7001, 2},
                                             {kSprites + 56, 0x7001, 1}}));
    // The 192 bytes are a transfer packet of 128 and a TEXFLUSH packet of 64. Two sprites thus
    // move the write position to +384, while +8 stays at the second packet, +192.
    EXPECT_EQ(m.read32(kSet + 12), kFrameBuffer + 384) << "192 bytes per sprite";
    EXPECT_EQ(m.read32(kSet + 8), kFrameBuffer + 192);
    // The transfer of sprite 2's colour slot into its palette block: 16 colours, 4 quadwords.
    EXPECT_EQ(m.read64(kFrameBuffer + 32), 0x1A2Bull << 32 | 16ull << 48);
    // The palette travels as an image of 8 x 2 pixels at 32 bits: 16 colours, 64 bytes, 4
    // quadwords.
    EXPECT_EQ(m.read64(kFrameBuffer + 64), 8u | 2ull << 32);
    EXPECT_EQ(m.read16(kFrameBuffer + 112), 4u);
    // Sprite 2's colours are read from slot 2, at 2 x 256 = 512. The ref tag points at the slot
    // itself, so the colours must still be there when the chain is sent.
    EXPECT_EQ(m.read32(kFrameBuffer + 116), kColours + 512);
    // The flush follows in the same chain, because the GS could otherwise go on using texture or
    // palette data it had buffered before the transfer.
    EXPECT_EQ(m.read64(kFrameBuffer + 128 + 32), 1u) << "TEXFLUSH";
    EXPECT_EQ(m.read64(kFrameBuffer + 128 + 40), 0x3Fu);
    EXPECT_EQ(m.read8(kFrameBuffer + 176 + 3), 0x60u) << "ret";

    // In mode 0 the sprite is queued alone and the buffer stays untouched. Sprite 3 lies at 3 x 56
    // = 168.
    TypeParam plain{set_of(0).put32(kSet + 12, kFrameBuffer)};
    auto p = plain.mem();
    ui_sprites::sprite_queue(p, kSet, 3, 0x8000, list_tested<TypeParam>());
    EXPECT_EQ(layer1(p), (std::vector<Entry>{{kSprites + 168, 0x8000, 1}}));
    EXPECT_EQ(p.read32(kFrameBuffer + 32), 0u) << "mode 0 writes no packet";
}

TYPED_TEST(Sprites, ColoursCopyOnlyIntoAPerFrameSetsSprites) {
    UiPuts puts = set_of(1);
    for (std::uint32_t i = 0; i < 16; ++i) puts.put32(kUiScratch + 0x3000 + 4 * i, 0xC0DE0000 + i);
    // The set has sprites 0 to 3, so -1 and 4 lie just outside at either end and must leave slot 1
    // as it was.
    for (const std::int32_t n : {-1, 1, 4}) {
        TypeParam r{puts};
        auto m = r.mem();
        ui_sprites::sprite_colours_copy(m, kSet, n, kUiScratch + 0x3000);
        const bool copied = n == 1;
        EXPECT_EQ(m.read32(kColours + 256), copied ? 0xC0DE0000u : 0u) << n;
        // Word 15, at +60, is the last of the 16 colours; with word 0 it shows that the whole
        // palette was copied.
        EXPECT_EQ(m.read32(kColours + 256 + 60), copied ? 0xC0DE000Fu : 0u) << n;
    }
    TypeParam mode0{set_of(0)};
    auto m = mode0.mem();
    ui_sprites::sprite_colours_copy(m, kSet, 1, kUiScratch + 0x3000);
    EXPECT_EQ(m.read32(kColours + 256), 0u);
}

TYPED_TEST(Sprites, MoveAddsTheMarginToBothAxes) {
    // The margins differ so that the result tells which one was used: the x margin of 8 goes to
    // both axes, and 100 never appears in the sums below.
    TypeParam r{set_of(0).put32(kScreenMarginX, 8).put32(kScreenMarginY, 100)};
    auto m = r.mem();
    std::vector<std::array<std::int32_t, 2>> left_out;
    // The callback receives the sprite number and the set's sprite count when a move is left out.
    const auto note = [&](std::int32_t n, std::int32_t count) { left_out.push_back({n, count}); };
    ui_sprites::sprite_move(m, kSet, 1, 10, 20, note);
    // Positions are stored in sixteenths of a pixel: (10 + 8) x 16 = 288 for x and (20 + 8) x 16 =
    // 448 for y.
    EXPECT_EQ(m.read16(kSprites + 56 + 20), 288u);
    EXPECT_EQ(m.read16(kSprites + 56 + 22), 448u);
    EXPECT_EQ(m.read32(kSprites + 56 + 24), 0xFFFFFFFFu);
    ui_sprites::sprite_move(m, kSet, 0, -10, 5000, note);
    EXPECT_EQ(m.read16(kSprites + 20), 0xFFE0u) << "(-10 + 8) x 16 in 16 bits";
    // 5008 x 16 is 80128, which doesn't fit in the halfword; 80128 - 65536 = 14592 is stored.
    EXPECT_EQ(m.read16(kSprites + 22), static_cast<std::uint16_t>(5008 * 16));
    ui_sprites::sprite_move(m, kSet, 3, 1, 1, note);
    EXPECT_EQ(m.read32(kSprites + 3 * 56 + 24), 0xFFFFFFFFu) << "the set's last sprite";
    EXPECT_TRUE(left_out.empty());
    // Past the set of four: left out, nothing written where a fifth sprite would lie.
    for (const std::int32_t n : {4, 9, -1}) {
        ui_sprites::sprite_move(m, kSet, n, 1, 1, note);
        // The unsigned product wraps for -1, so this looks 56 bytes before the first sprite, just
        // as 4 looks right behind the last.
        EXPECT_EQ(m.read32(kSprites + 56 * static_cast<std::uint32_t>(n) + 24), 0u) << n;
    }
    EXPECT_EQ(left_out, (std::vector<std::array<std::int32_t, 2>>{{4, 4}, {9, 4}, {-1, 4}}));
}

TYPED_TEST(Sprites, PaletteCycling) {
    constexpr std::uint32_t kBank = kUiScratch + 0x2000;
    std::uint32_t entries[16];
    for (std::uint32_t i = 0; i < 16; ++i) entries[i] = 0xA0 + i;
    struct Case {
        std::int32_t to, from;
        std::array<std::uint32_t, 16> after;
    };
    // Moving down from 15 to 1 shifts entries 1 to 14 up by one. Moving up from 1 to 15 only
    // overwrites entry 15, so 0xA1 appears twice and 0xAF is gone. Indices are clamped to 0 and
    // 15, which makes -3 and 40 a move from 15 to 0, and equal indices change nothing.
    const Case cases[] = {
        {1, 15, {0xA0, 0xAF, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE}},
        {15, 1, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xA1}},
        {-3, 40, {0xAF, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE}},
        {4, 4, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.to << " <- " << c.from);
        TypeParam r{UiPuts().bank_palette(kBank, 0x40, entries)};
        auto m = r.mem();
        ui_sprites::bank_clut_move(m, kBank, c.to, c.from);
        // The entries start at the 16-byte bank header plus the CLUT offset: 0x10 + 0x40 = 0x50.
        for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(m.read32(kBank + 0x50 + 4 * i), c.after[i]) << i;
    }
    // Only the first and last source words are set. The zero expected at entry 1 shows that the
    // words between them replace the old colours too.
    TypeParam r{UiPuts().bank_palette(kBank, 0x40, entries).put32(kUiScratch + 0x3000, 7).put32(kUiScratch + 0x303C, 9)};
    auto m = r.mem();
    ui_sprites::bank_clut_set(m, kBank, kUiScratch + 0x3000);
    EXPECT_EQ(m.read32(kBank + 0x50), 7u);
    EXPECT_EQ(m.read32(kBank + 0x50 + 4), 0u);
    EXPECT_EQ(m.read32(kBank + 0x50 + 60), 9u);
}

// A bank without the magic, or with it and no CLUT block, has no palette: the routines read and write
// nothing there, where a damaged file's CLUT offset (or the image header right after a bank without
// a CLUT) would have them turn other bytes.
TYPED_TEST(Sprites, PaletteRoutinesLeaveABankWithoutAPalette) {
    constexpr std::uint32_t kBank = kUiScratch + 0x2000, kSource = kUiScratch + 0x3000, kOut = kUiScratch + 0x3100;
    std::uint32_t entries[16];
    for (std::uint32_t i = 0; i < 16; ++i) entries[i] = 0xA0 + i;
    const struct {
        const char* what;
        std::uint16_t magic;
        std::uint32_t offset;
    } banks[] = {{"without the magic", 0, 0x40}, {"with the magic and no CLUT block", kBankMagic, 0}};
    for (const auto& bank : banks) {
        SCOPED_TRACE(bank.what);
        TypeParam r{UiPuts().bank_palette(kBank, 0x40, entries).put16(kBank + 2, bank.magic).put32(kBank + 4, bank.offset)
                        .put32(kSource, 7).put32(kOut, 5)};
        auto m = r.mem();
        // This is where the palette would lie if the offset were followed. For offset 0 that is
        // right behind the header, so the bytes found there are noted first and compared
        // afterwards.
        const std::uint32_t at = kBank + 16 + bank.offset;
        std::vector<std::uint32_t> before;
        for (std::uint32_t i = 0; i < 16; ++i) before.push_back(m.read32(at + 4 * i));
        ui_sprites::bank_clut_move(m, kBank, 1, 15);
        ui_sprites::bank_clut_set(m, kBank, kSource);
        ui_sprites::bank_clut_copy(m, kBank, kOut);
        for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(m.read32(at + 4 * i), before[i]) << i;
        // The 5 placed in the output beforehand must remain: without a palette the copy doesn't
        // even write zeros.
        EXPECT_EQ(m.read32(kOut), 5u);
    }
}

// The mission's cursor: the pulse at frame step 2 rises to 34, turns, falls to 0 and turns again.
TEST(MissionCursor, PulsesAtTheFrameStepAndDrawsItsSprite) {
    constexpr std::uint32_t kCursorSet = kSet;
    UiPuts puts = set_of(0).put32(msgee::kMarkerSet, kCursorSet);
    // Entry c holds 100 + c, so the alpha written to the sprite tells which counter value was used
    // to look it up.
    for (std::uint32_t c = 0; c < 40; ++c) puts.put8(ui_sprites::kCursorAlphas + c, static_cast<std::uint8_t>(100 + c));
    test::MissionUiRig r(puts, test::MissionImageBuilder().frame_delta(2));
    std::vector<int> counters;
    std::vector<int> alphas;
    // The 36 frames are 17 rising steps (2 to 34), 17 falling ones (32 to 0) and two more to show
    // the second turn.
    for (int frame = 0; frame < 36; ++frame) {
        UiSystems ui = r.ui();
        // Without the clear, the entries of all the frames would pile up, and the check for
        // exactly one upload and one sprite would fail.
        ui.draw_queue_clear();  // as each frame does first
        ui.cursor_sprite(1, 10, 20);
        counters.push_back(static_cast<std::int16_t>(r.mem().read16(msgee::kMarkerPulse)));
        alphas.push_back(r.mem().read8(kSprites + 56 + 55));
    }
    std::vector<int> expected;
    for (int c = 2; c <= 34; c += 2) expected.push_back(c);
    for (int c = 32; c >= 0; c -= 2) expected.push_back(c);
    expected.push_back(2);
    expected.push_back(4);
    EXPECT_EQ(counters, expected);
    EXPECT_EQ(alphas[0], 102);
    // Frame 16 is the top of the pulse: counter 34 gives 134. The counter is stepped before the
    // lookup, which is why frame 0 already reads entry 2.
    EXPECT_EQ(alphas[16], 134);
    EXPECT_EQ(r.mem().read8(kSprites + 56 + 52), 128u);
    EXPECT_EQ(r.mem().read16(kSprites + 56 + 20), 160u);
    EXPECT_EQ(layer1(r.mem()), (std::vector<Entry>{{kUpload, 0x8000, 2}, {kSprites + 56, 0x8000, 1}}))
        << "the set's upload, then the sprite";

    const std::size_t queued = layer1(r.mem()).size();
    // The queue isn't cleared here, so the new upload adds to the two entries of the last frame.
    // The unknown kind is also reported.
    r.ui().cursor_sprite(2, 10, 20);
    EXPECT_EQ(layer1(r.mem()).size(), queued + 1) << "only the upload: kind 2 draws nothing";
    ASSERT_FALSE(r.sim.reports().empty());
    EXPECT_NE(r.sim.reports().back().find("FUN_0011d118 cursor kind > 1"), std::string::npos);
}

// The pulse turns once the counter passes 35 less a step (at 35 with frame step 1, at 33 with
// step 3) and again once it falls below a step (at 0).
TEST(MissionCursor, ThePulseTurnsAtItsTopAndFootForOtherFrameSteps) {
    const struct {
        std::uint32_t step;
        int top;
    } cases[] = {{1, 35}, {3, 33}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        UiPuts puts = set_of(0).put32(msgee::kMarkerSet, kSet);
        test::MissionUiRig r(puts, test::MissionImageBuilder().frame_delta(c.step));
        std::vector<int> counters;
        // One full pulse takes top / step frames each way, and two more show the next rise. Step 3
        // gives 2 x 33 / 3 + 2 = 24 frames, step 1 gives 72.
        const int frames = 2 * c.top / static_cast<int>(c.step) + 2;
        for (int frame = 0; frame < frames; ++frame) {
            UiSystems ui = r.ui();
            ui.draw_queue_clear();
            ui.cursor_sprite(1, 10, 20);
            counters.push_back(static_cast<std::int16_t>(r.mem().read16(msgee::kMarkerPulse)));
        }
        std::vector<int> expected;
        const int s = static_cast<int>(c.step);
        // The top itself is reached once, so the falling values start one step below it. The same
        // holds at 0, after which the rise starts at one step.
        for (int v = s; v <= c.top; v += s) expected.push_back(v);
        for (int v = c.top - s; v >= 0; v -= s) expected.push_back(v);
        expected.push_back(s);
        expected.push_back(2 * s);
        EXPECT_EQ(counters, expected);
    }
}

TEST(MissionOverlay, PulsesGreyAroundTheScreenCentre) {
    constexpr std::uint32_t kTables = kUiScratch + 0x4000;
    constexpr std::uint32_t kSprite = kSprites + 56;
    // Byte offset 72 is word 18 in both the upload table and the sprite table, while the GS state
    // packet is the first word of its own table. The phase at 0x3A9496 starts at 200 so that its
    // reset shows.
    const UiPuts puts = UiPuts()
                            .put32(kEeHudUploadTable, kTables).put32(kTables + 72, 0x1D10000)
                            .put32(kEeHudGsState, kTables + 0x100).put32(kTables + 0x100, 0x1D20000)
                            .put32(kEeHudSpriteTable, kTables + 0x200).put32(kTables + 0x200 + 72, kSprite)
                            .put16(kSprite + 8, 64).put16(kSprite + 10, 32).put16(0x3A9496, 200);
    test::MissionUiRig r(puts, test::MissionImageBuilder().frame_delta(2));
    // Argument 0 restarts the pulse at phase 0, where the grey has its base value of 64.
    r.ui().pulse_center_sprite(0);
    EXPECT_EQ(r.mem().read16(0x3A9496), 0u);
    EXPECT_EQ(r.mem().read32(kSprite + 52), 0x50404040u) << "grey 64, alpha 80";
    EXPECT_EQ(r.mem().read_float(kSprite + 40), 0.5f);
    EXPECT_EQ(r.mem().read16(kSprite + 28), 32u * 16);
    EXPECT_EQ(r.mem().read16(kSprite + 20), 320u * 16);
    EXPECT_EQ(r.mem().read16(kSprite + 22), 224u * 16);
    // All three entries have the same priority, so their order in the list matters: upload, GS
    // state, then the sprite that depends on them.
    EXPECT_EQ(layer1(r.mem()), (std::vector<Entry>{{0x1D10000, 0x8000, 2}, {0x1D20000, 0x8000, 2}, {kSprite, 0x8000, 1}}));

    std::vector<int> phases;
    std::vector<int> greys;
    for (int i = 0; i < 7; ++i) {
        r.ui().pulse_center_sprite(1);
        phases.push_back(r.mem().read16(0x3A9496));
        greys.push_back(r.mem().read8(kSprite + 52));
    }
    // The phase moves by 40 per call at this frame step and wraps at 256: 240 + 40 = 280 leaves
    // 24.
    EXPECT_EQ(phases, (std::vector<int>{40, 80, 120, 160, 200, 240, 24}));
    // Grey is 64 plus the phase on the way up and 64 plus 256 less the phase on the way down: 120
    // gives 184, 160 gives 64 + 96 = 160, and 24 after the wrap gives 88.
    EXPECT_EQ(greys, (std::vector<int>{104, 144, 184, 160, 120, 80, 88}));
}

}  // namespace
}  // namespace mr

namespace mr {
namespace {

TEST(MissionSprites, FlagsScaleAlphaAndLayoutPlacement) {
    constexpr std::uint32_t kLayout = kUiScratch + 0x5000;
    constexpr std::uint32_t kRows = kUiScratch + 0x5100;
    // The layout holds a pointer to its rows at +4. Rows are 20 bytes and begin with signed x and
    // y offsets, so row 2 at +40 moves its sprite by -3 and 7.
    test::MissionUiRig r{set_of(0).put16(kSprites + 56 * 2 + 18, 0x0102).put32(kLayout + 4, kRows)
                             .put16(kRows + 20 * 2, static_cast<std::uint16_t>(-3)).put16(kRows + 20 * 2 + 2, 7)
                             .put32(kScreenMarginX, 1)};
    UiSystems ui = r.ui();
    ui.set_sprite_flags(kSet, 2, 0x1020);
    EXPECT_EQ(r.mem().read16(kSprites + 56 * 2 + 18), 0x1122u) << "bits added, none taken";
    ui.set_sprite_scale(kSet, 2, 0.25f, 3.0f);
    EXPECT_EQ(r.mem().read_float(kSprites + 56 * 2 + 40), 0.25f);
    EXPECT_EQ(r.mem().read_float(kSprites + 56 * 2 + 44), 3.0f);
    ui.sprite_alpha(kSprites + 56, 99);
    // Only the top byte changes; the three colour bytes below it stay 0.
    EXPECT_EQ(r.mem().read32(kSprites + 56 + 52), 99u << 24);
    ui.sprite_move_layout(kSet, kLayout, 2, 100, 200);
    EXPECT_EQ(r.mem().read16(kSprites + 56 * 2 + 20), (100 - 3 + 1) * 16u);
    // The x margin of 1 is added to y as well: 200 + 7 + 1 = 208, stored in sixteenths.
    EXPECT_EQ(r.mem().read16(kSprites + 56 * 2 + 22), (200 + 7 + 1) * 16u);

    // A set without sprites: nothing anywhere.
    r.mem().write32(kSet + 28, 0);
    // The page count is taken after the write above, which may itself have added a page to the
    // copy-on-write view. If it stays the same, none of the calls below wrote to a page that was
    // still shared.
    const std::size_t pages = r.world.pages.size();
    ui.set_sprite_flags(kSet, 0, 0xFFFF);
    ui.set_sprite_scale(kSet, 0, 1.0f, 1.0f);
    ui.set_sprite_rgba(kSet, 0, 1, 2, 3, 4);
    ui.sprite_move(kSet, 0, 1, 1);
    ui.sprite_queue(kSet, 0, 1);
    EXPECT_EQ(r.world.pages.size(), pages);
    EXPECT_EQ(r.mem().read16(kDrawQueueCounts + 2), 0u);
}

}  // namespace
}  // namespace mr
