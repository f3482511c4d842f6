// The records pages of the in-mission OPTIONS screen over a mission's memory: the buffer built from
// the progress tables, page moves and row scrolls with their arrows, leaving, and the arrow pulse.
#include "game/audio/ee_sound.hpp"
#include "game/machine/pad_work_area.hpp"
#include "tests/support/ui_layer_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace mr::records_pages_test {
namespace {

using test::kUiScratch;
using test::UiPuts;

// Steps the records screen frame by frame on simulated mission memory and checks what it leaves
// there: buffer, state bytes, sprites, glyphs and sound effects. A Progress becomes initial memory
// through records_data, and RecordsRig loads it and feeds the pad words. The first frame builds
// the buffer, so tests run one idle frame before they set a page or row and press a button. Moves
// take further frames, which settle() runs until the animating byte is zero.
constexpr std::uint32_t kW = kUiScratch + 0x100;
constexpr std::uint32_t kSet = kUiScratch + 0x300;
constexpr std::uint32_t kSprites = kUiScratch + 0x400;
constexpr std::uint32_t kPackets = kUiScratch + 0x2000;
constexpr std::uint32_t kText = kUiScratch + 0x3000;
constexpr std::uint32_t kGlyphs = kUiScratch + 0x10000;
constexpr std::int16_t kGlyphCapacity = 600;
constexpr std::uint32_t kBlock = 0x1800000;
// The run-time block's start plus 0xF200, the offset RecordsRig hands over. Three pages of 434
// bytes take 1302 bytes, within the 1536 left before the block's end at 0xF800.
constexpr std::uint32_t kBuffer = kBlock + 0xF200;

// The first is a 32-bit word, zero again once the screen has left; the others are bytes. Bit n of
// kPresent stands for page n, so 5 means pages 0 and 2.
constexpr std::uint32_t kBufferWord = 0x3A95FC, kPresent = 0x3A9600, kCurrent = 0x3A9606, kTarget = 0x3A9607;
constexpr std::uint32_t kFirstRow = 0x3A9602, kTargetRow = 0x3A9604, kFirstCall = 0x3A8E32, kAnimating = 0x3A8E33;

constexpr std::uint16_t kUp = 0x1000, kDown = 0x4000, kLeft = 0x8000, kRight = 0x2000, kTriangle = 0x10;

struct Progress {
    Progress(std::vector<std::uint8_t> states, std::uint32_t campaign_word = 0, std::uint8_t count = 0,
             std::vector<std::uint32_t> entries = {})
        : page0_states(std::move(states)), campaign(campaign_word), page1_count(count), page2_entries(std::move(entries)) {}
    std::vector<std::uint8_t> page0_states;  // from entry 0
    std::uint32_t campaign;                  // bit 1: page 1; bit 2: page 1 full
    std::uint8_t page1_count;
    std::vector<std::uint32_t> page2_entries;
};

// Lays out what the screen reads: sprites, packets, text object and formats, then the progress
// tables. A test may append its own put to the result to replace one of these values.
UiPuts records_data(const Progress& g) {
    UiPuts p;
    p.put32(ee_sound::kEffectsEnable, 1).put32(ee_sound::kEffectTable, 200);
    p.put32(0x3A8CE4, kW).put32(kW, kSet).sprite_set(kSet, kUiScratch + 0x380, 0, 0, kSprites, 0, 62);
    p.put32(0x3A95F4, kPackets).put32(kPackets, kPackets + 0x10);
    p.put32(0x3A95F0, kPackets + 0x20).prim_packet(kPackets + 0x20, kPackets + 0x100);
    // The pulse starts at 10 and moves by 4, which is why tests below expect alpha 14 after one
    // frame.
    p.put8(kFirstCall, 1).put8(0x3A8E74, 10).put8(0x3A8E75, 4);
    // The screen's TextObject, so that the rows' texts are laid out (the text scales stay 0).
    p.put32(kW + 268, kText).text_object(kText, kUiScratch + 0x3100, kGlyphs, kGlyphCapacity, kUiScratch + 0x3200, kUiScratch + 0x3300);
    p.put16(kDrawQueueCapacities + 2, 1000);
    p.put_string(0x3A8E60, "%d").put_string(0x3A8E70, "%d").put_string(0x3A1FB8, "%d %d %d");  // 3 bytes before the pulse
    // At most thirteen states fit: 0x33344E + 13 is 0x33345B, where page 1's states begin, and the
    // next loop would overwrite a fourteenth.
    for (std::uint32_t k = 0; k < g.page0_states.size(); ++k) p.put8(0x33344E + k, g.page0_states[k]);
    // All thirteen entries are filled whatever the progress says, so page 1's row count has to
    // come from the campaign word and the count byte.
    for (std::uint32_t k = 0; k < 13; ++k) {
        // Values of 100 + k for page 0 and 200 + k for page 1 tell which table and entry a copied
        // number came from: 202 is page 1's entry 2.
        p.put8(0x33345B + k, 1).put16(0x333538 + 2 * k, static_cast<std::uint16_t>(100 + k));
        p.put16(0x333552 + 2 * k, static_cast<std::uint16_t>(200 + k));
    }
    p.put32(0x333330, g.campaign).put8(0x313CE8, g.page1_count);
    for (const std::uint32_t k : g.page2_entries) {
        // Page 2 is sparse: entries 3, 10 and 32 become rows 0, 1 and 2. Their value is 300 + k,
        // so entry 10 gives 310.
        p.put8(0x333334 + k, 1).put8(0x333608 + k, 2).put16(0x333B2A + 2 * k, static_cast<std::uint16_t>(300 + k));
    }
    return p;
}

struct RecordsRig {
    test::MissionUiRig rig;
    explicit RecordsRig(const Progress& g, bool block = true) : RecordsRig(records_data(g), block) {}
    explicit RecordsRig(const UiPuts& puts, bool block = true) : rig(puts) {
        rig.world.run_time_block = block ? RunTimeBlock{static_cast<std::int32_t>(kBlock), 0xF200, static_cast<std::int32_t>(kBlock + 0xF800)}
                                         : RunTimeBlock{};
        rig.world.frame_delta = 1;
    }
    // Returns 0 while the screen stays open and 1 when it leaves. Both pad words are rewritten, so
    // a button lasts one frame unless passed again. The sound list is cleared first, so effects()
    // must be read before the next frame, settle() included.
    std::uint8_t frame(std::uint16_t pressed = 0, std::uint16_t repeat = 0) {
        rig.sounds().clear();
        auto m = rig.mem();
        m.write16(kPadPressed, pressed);
        m.write16(kPadRepeat, repeat);
        return rig.ui().records_buffer(0);
    }
    std::int32_t s16(std::uint32_t at) { return static_cast<std::int16_t>(rig.mem().read16(at)); }
    std::uint8_t byte(std::uint32_t at) { return rig.mem().read8(at); }
    // Page n begins at 434 * n: a 16-bit row count, entry numbers from byte 2, state bytes from
    // 80, value a from 120, value d from 354 and the flag byte at 432.
    std::int32_t rows(std::uint32_t page) { return s16(kBuffer + 434 * page); }
    std::uint8_t flag(std::uint32_t page) { return byte(kBuffer + 434 * page + 432); }
    std::vector<std::uint32_t> effects() { return test::effect_ids(rig.sounds()); }
    // Frames until no move runs (at most 200).
    std::int32_t settle() {
        // The limit keeps a move that does not end from hanging the test.
        std::int32_t n = 0;
        while (byte(kAnimating) != 0 && n < 200) {
            frame();
            ++n;
        }
        return n;
    }
};

std::vector<std::uint8_t> ones(std::size_t n) { return std::vector<std::uint8_t>(n, 1); }

// Pages 0 and 1 lose their flag at thirteen rows, and page 1 has none while absent. Page 2
// differs: it is flagged while it has no entries, though absent, and unflagged with three.
TEST(RecordsPages, BufferFromTheProgressTables) {
    struct Case {
        const char* name;
        Progress progress;
        std::uint8_t present;
        std::int32_t rows0, rows1, rows2;
        std::uint8_t flag0, flag1, flag2;
    };
    // States 1, 1, 2, 0, 1 give three rows, as the zero at entry 3 ends the count. Behind thirteen
    // ones lies page 1's first state, also non-zero, so there the count has to stop by its limit.
    // Progress 200 must be read as unsigned, since as a signed byte it would be -56.
    const Case cases[] = {
        {"page 0 stops at the first zero state after entry 0", {{1, 1, 2, 0, 1}}, 1, 3, 0, 0, 1, 0, 1},
        {"entry 0 counts even in state 0", {{0, 1, 0}}, 1, 2, 0, 0, 1, 0, 1},
        {"thirteen cleared missions: no flag", {ones(13)}, 1, 13, 0, 0, 0, 0, 1},
        {"page 1 with progress 0: present, empty, flagged", {ones(1), 2, 0}, 3, 1, 0, 0, 1, 1, 1},
        {"page 1 with progress 200 keeps 13 rows", {ones(1), 2, 200}, 3, 1, 13, 0, 1, 0, 1},
        {"page 1 full by its bit", {ones(1), 6, 4}, 3, 1, 13, 0, 1, 0, 1},
        {"page 1 by its progress", {ones(1), 2, 4}, 3, 1, 4, 0, 1, 1, 1},
        {"page 2 from its flagged entries", {ones(1), 0, 0, {3, 10, 32}}, 5, 1, 0, 3, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordsRig r(c.progress);
        EXPECT_EQ(r.frame(), 0);
        EXPECT_EQ(r.rig.mem().read32(kBufferWord), kBuffer);
        EXPECT_EQ(r.byte(kPresent), c.present);
        EXPECT_EQ(r.rows(0), c.rows0);
        EXPECT_EQ(r.rows(1), c.rows1);
        EXPECT_EQ(r.rows(2), c.rows2);
        EXPECT_EQ(r.flag(0), c.flag0);
        EXPECT_EQ(r.flag(1), c.flag1);
        EXPECT_EQ(r.flag(2), c.flag2);
    }
}

// Per row, 16-bit fields advance by 2 bytes and states by 1. Looking past row 0 catches a wrong
// stride, and on page 2 it separates row from entry, since row 1 holds entry 10.
TEST(RecordsPages, RowsCarryTheirEntryStateAndValues) {
    RecordsRig r({{1, 2}, 2, 3, {3, 10}});
    r.frame();
    EXPECT_EQ(r.s16(kBuffer + 2 + 2), 1) << "page 0 row 1: entry 1";
    EXPECT_EQ(r.byte(kBuffer + 80 + 1), 2);
    EXPECT_EQ(r.s16(kBuffer + 120 + 2), 101) << "value a of entry 1";
    EXPECT_EQ(r.s16(kBuffer + 434 + 120 + 4), 202) << "page 1 row 2: value a of entry 2";
    EXPECT_EQ(r.s16(kBuffer + 868 + 2 + 2), 10) << "page 2 row 1: entry 10";
    EXPECT_EQ(r.byte(kBuffer + 868 + 80 + 1), 2);
    EXPECT_EQ(r.s16(kBuffer + 868 + 354 + 2), 310) << "value d of entry 10";
}

// The press sets the target, starts the slide and plays effect 93 in one frame; the current page
// follows when the slide ends. Absent pages are stepped over, and right on the last present page
// does not wrap round to page 0.
TEST(RecordsPages, PageMoves) {
    struct Case {
        const char* name;
        Progress progress;
        std::uint8_t from;
        std::uint16_t pressed;
        std::uint8_t target;
        bool moves;
    };
    const Case cases[] = {
        {"only page 0: right does nothing", {ones(2)}, 0, kRight, 0, false},
        {"only page 0: left does nothing", {ones(2)}, 0, kLeft, 0, false},
        {"pages 0 and 2: right on page 0 goes to 2", {ones(2), 0, 0, {1}}, 0, kRight, 2, true},
        {"pages 0 and 2: left on page 2 goes to 0", {ones(2), 0, 0, {1}}, 2, kLeft, 0, true},
        {"pages 0 and 1: right on page 0 goes to 1", {ones(2), 2, 3}, 0, kRight, 1, true},
        {"page 1: right goes to 2", {ones(2), 2, 3, {1}}, 1, kRight, 2, true},
        {"page 1: left goes to 0", {ones(2), 2, 3, {1}}, 1, kLeft, 0, true},
        {"page 1 without page 2: right does nothing", {ones(2), 2, 3}, 1, kRight, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordsRig r(c.progress);
        r.frame();
        // Current and target are equal at rest, so both are set; otherwise the rig would start
        // with a move half done.
        r.rig.mem().write8(kCurrent, c.from);
        r.rig.mem().write8(kTarget, c.from);
        r.frame(c.pressed);
        EXPECT_EQ(r.byte(kTarget), c.target);
        EXPECT_EQ(r.effects(), c.moves ? std::vector<std::uint32_t>{93} : std::vector<std::uint32_t>{});
        EXPECT_EQ(r.byte(kAnimating), c.moves ? 1 : 0);
        if (c.moves) {
            EXPECT_GT(r.settle(), 20) << "the slide takes its frames";
            EXPECT_EQ(r.byte(kCurrent), c.target);
            EXPECT_EQ(r.s16(kFirstRow), 0);
        }
    }
}

// Six rows fit, so the last allowed first row is the row count less 6: 0 for six rows, 1 for
// seven. Up wins over down, so both together at row 3 give 2.
TEST(RecordsPages, RowScrolls) {
    struct Case {
        const char* name;
        std::size_t rows;
        std::int16_t first;
        std::uint16_t repeat;
        std::int16_t target;
    };
    const Case cases[] = {
        {"6 rows: no scroll", 6, 0, kDown, 0},
        {"7 rows: one step down", 7, 0, kDown, 1},
        {"7 rows at row 1: no further", 7, 1, kDown, 1},
        {"7 rows at row 1: up", 7, 1, kUp, 0},
        {"up and down together: up only", 13, 3, kUp | kDown, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordsRig r(Progress(ones(c.rows)));
        r.frame();
        r.rig.mem().write16(kFirstRow, static_cast<std::uint16_t>(c.first));
        r.rig.mem().write16(kTargetRow, static_cast<std::uint16_t>(c.first));
        r.frame(0, c.repeat);
        EXPECT_EQ(r.s16(kTargetRow), c.target);
        const bool moves = c.target != c.first;
        EXPECT_EQ(r.effects(), moves ? std::vector<std::uint32_t>{93} : std::vector<std::uint32_t>{});
        if (moves) {
            r.settle();
            EXPECT_EQ(r.s16(kFirstRow), c.target);
        }
    }
}

// The rows' glyphs: their line (pixels) and colour.
struct RowGlyph {
    std::int32_t y;
    std::array<int, 3> rgb;
};
std::vector<RowGlyph> row_glyphs(RecordsRig& r) {
    std::vector<RowGlyph> out;
    SimMemory m = r.rig.mem();
    for (std::uint32_t k = 0; k < m.read16(kText + 116); ++k) {
        const std::uint32_t g = kGlyphs + 56 * k;
        out.push_back({static_cast<std::int16_t>(m.read16(g + 22)) / 16, {m.read8(g + 52), m.read8(g + 53), m.read8(g + 54)}});
    }
    return out;
}

TEST(RecordsPages, APageShowsSixRowsWithNegativeRecordsInRed) {
    // Thirteen cleared entries; entry 1's value a is 0, entry 2's is -3. Rows stand 43 pixels
    // apart from line 130: six rows reach line 345, a seventh would stand at 388.
    UiPuts p = records_data(Progress(ones(13)));
    // Replaces the 101 and 102 of entries 1 and 2. The -3 is stored as 0xFFFD, which turns red
    // only if the screen reads it as signed.
    p.put16(0x333538 + 2, 0).put16(0x333538 + 4, static_cast<std::uint16_t>(-3));
    RecordsRig r(p);
    r.frame();
    std::vector<std::int32_t> lines;
    for (const RowGlyph& g : row_glyphs(r))
        if (std::find(lines.begin(), lines.end(), g.y) == lines.end()) lines.push_back(g.y);
    std::sort(lines.begin(), lines.end());
    // Each row's label and values on its line (the fixture's title, headings and states are empty).
    EXPECT_EQ(lines, (std::vector<std::int32_t>{130, 173, 216, 259, 302, 345}));
    // The colours on a row's line: the label's (the fixture's page style, black), then the values'.
    const auto colours_on = [&](std::int32_t y) {
        // Keeps first-seen order, so the expected lists also fix that the label is laid out before
        // the values.
        std::vector<std::array<int, 3>> out;
        for (const RowGlyph& g : row_glyphs(r))
            if (g.y == y && std::find(out.begin(), out.end(), g.rgb) == out.end()) out.push_back(g.rgb);
        return out;
    };
    using Colours = std::vector<std::array<int, 3>>;
    EXPECT_EQ(colours_on(130), (Colours{{0, 0, 0}, {200, 200, 200}})) << "a of 100";
    EXPECT_EQ(colours_on(173), (Colours{{0, 0, 0}, {200, 200, 200}})) << "a of 0";
    EXPECT_EQ(colours_on(216), (Colours{{0, 0, 0}, {255, 50, 50}})) << "a of -3 (b, c, d all 0: the fixture's empty fallback)";
}

TEST(RecordsPages, RowsScrollByEightPixelsAFrameStep) {
    // Seven rows, Down with auto-repeat at row 0: the rows scroll up from offset 43 toward 0;
    // Up at row 1 scrolls them down from 0 toward 43. The offset moves by 8 per frame step.
    struct Case {
        std::uint32_t frame_step;
        std::int16_t first;
        std::uint16_t repeat;
        std::vector<std::int32_t> offsets;
    };
    // Down with step 1 goes 35, 27, 19, 11, 3; the next would be -5, so the scroll ends at 0. Up
    // with step 2 goes 16, 32; the next, 48, passes 43, so the offset returns to 0 and the first
    // row changes instead.
    const Case cases[] = {
        {1, 0, kDown, {35, 27, 19, 11, 3, 0}},
        {2, 0, kDown, {27, 11, 0}},
        {2, 1, kUp, {16, 32, 0}},
        {3, 1, kUp, {24, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame_step);
        RecordsRig r(Progress(ones(7)));
        r.rig.world.frame_delta = c.frame_step;
        r.frame();
        r.rig.mem().write16(kFirstRow, static_cast<std::uint16_t>(c.first));
        r.rig.mem().write16(kTargetRow, static_cast<std::uint16_t>(c.first));
        r.frame(0, c.repeat);
        std::vector<std::int32_t> offsets;
        // Sampling starts after the press frame, which leaves the offset at its start. The last
        // sample comes from the frame that clears the animating byte, hence the closing 0 in the
        // lists.
        while (r.byte(kAnimating) != 0 && offsets.size() < 20) {
            r.frame();
            offsets.push_back(r.s16(0x3A8E5A));
        }
        EXPECT_EQ(offsets, c.offsets);
        EXPECT_EQ(r.s16(kFirstRow), c.repeat == kDown ? 1 : 0);
    }
}

TEST(RecordsPages, TriangleIsIgnoredDuringASlideThenLeaves) {
    RecordsRig r({ones(2), 0, 0, {1}});
    r.frame();
    r.frame(kRight);
    ASSERT_EQ(r.byte(kAnimating), 1);
    EXPECT_EQ(r.frame(kTriangle), 0);
    EXPECT_EQ(r.effects(), std::vector<std::uint32_t>{});
    r.settle();
    EXPECT_EQ(r.frame(kTriangle), 1);
    EXPECT_EQ(r.effects(), std::vector<std::uint32_t>{88});
    EXPECT_EQ(r.rig.mem().read32(kBufferWord), 0u);
    // This byte makes the next frame start over, on page 0 although page 2 was showing when the
    // screen left.
    EXPECT_EQ(r.byte(kFirstCall), 1);
    // Opening again builds the buffer again, on page 0.
    EXPECT_EQ(r.frame(), 0);
    EXPECT_EQ(r.byte(kCurrent), 0);
    EXPECT_EQ(r.rig.mem().read32(kBufferWord), kBuffer);
}

// Going up, frame f shows 10 + 4 * (f + 1), so frame 28 shows 126. The next step, 130, passes 128,
// so the value goes back to 126 and the direction turns. Falling by 4 it meets 10 at frame 58, so
// 120 frames hold both ends.
TEST(RecordsPages, TheArrowPulseRunsBetweenTenAndAHundredAndTwentyEight) {
    RecordsRig r(Progress(ones(2)));
    std::vector<std::int32_t> seen;
    for (int f = 0; f < 120; ++f) {
        r.frame();
        seen.push_back(r.byte(0x3A8E74));
    }
    EXPECT_EQ(*std::min_element(seen.begin(), seen.end()), 10);
    EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 126);
    EXPECT_EQ(seen[0], 14);
    EXPECT_EQ(seen[28], 126) << "up by 4 a frame";
    EXPECT_EQ(seen[29], 126) << "130 turns back to 126";
    EXPECT_EQ(seen[30], 122);
}

// What the first frame of a page shows besides its rows: the flag mark (sprite 48 at (300, 400))
// on a page whose flag is set, the row arrows (20 up, 17 down) when it has more than six rows, and
// the page arrows (18 left, 19 right) when other pages exist; the arrows at the pulse's alpha (14).
TEST(RecordsPages, TheFlagMarkAndTheArrowsShowWhereTheyApply) {
    struct Case {
        const char* name;
        Progress progress;
        std::vector<std::int32_t> shown;  // sprites placed, of 17..20 and 48
    };
    const Case cases[] = {
        {"a short flagged page: the mark alone", {{1, 1, 2, 0, 1}}, {48}},
        {"thirteen cleared missions: down arrow, no mark", {ones(13)}, {17}},
        {"a flagged page with page 2 beside it: right arrow and mark", {ones(1), 0, 0, {3}}, {19, 48}},
    };
    const std::array<std::int32_t, 4> where[] = {
        {17, 304, 360, 14}, {18, 0, 208, 14}, {19, 608, 208, 14}, {20, 304, 40, 14}, {48, 300, 400, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordsRig r(c.progress);
        r.frame();
        std::vector<std::int32_t> shown;
        for (const auto& [n, x, y, alpha] : where) {
            const std::uint32_t sprite = kSprites + 56 * static_cast<std::uint32_t>(n);
            // A sprite without all ones at offset 24 was not placed, so its position and colour
            // are not compared.
            if (r.rig.mem().read32(sprite + 24) != 0xFFFFFFFFu) continue;
            shown.push_back(n);
            EXPECT_EQ(r.rig.mem().read16(sprite + 20), 16 * x) << n;
            EXPECT_EQ(r.rig.mem().read16(sprite + 22), 16 * y) << n;
            EXPECT_EQ(r.rig.mem().read32(sprite + 52), 0x808080u | static_cast<std::uint32_t>(alpha) << 24) << n;
        }
        EXPECT_EQ(shown, c.shown);
    }
    // While the pages slide the mark is not shown.
    RecordsRig r({ones(1), 0, 0, {3}});
    r.frame();
    r.frame(kRight);
    // The first frame placed the mark and left all ones here. With the word zeroed in mid-slide,
    // all ones afterwards would mean that the next frame placed it.
    r.rig.mem().write32(kSprites + 56 * 48 + 24, 0);
    r.frame();
    ASSERT_EQ(r.byte(kAnimating), 1);
    EXPECT_EQ(r.rig.mem().read32(kSprites + 56 * 48 + 24), 0u);
}

// The first-call byte stays 1 and no buffer address is stored, so nothing half open remains. The
// counter is looked up by its exact text, which must match the string the screen counts under.
TEST(RecordsPages, WithoutARunTimeBlockTheScreenLeavesAtOnce) {
    RecordsRig r(Progress(ones(2)), false);
    EXPECT_EQ(r.frame(), 1);
    EXPECT_EQ(r.byte(kFirstCall), 1);
    EXPECT_EQ(r.rig.mem().read32(kBufferWord), 0u);
    EXPECT_EQ(r.rig.sim.hit_counters().count("FUN_001ed058 records buffer (no run-time block: bare boot)"), 1u);
}

}  // namespace
}  // namespace mr::records_pages_test
