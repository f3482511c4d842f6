// The front end's OPTIONS records pages: the lists built from the campaign data, the page arrows
// and slides, the incomplete mark, the buffer from the game heap.
#include "tests/support/printed_text.hpp"
#include "tests/unit/briefing/options_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

using mr::test::FrontEndData;
using mr::test::kPadCross;
using mr::test::kPadDown;
using mr::test::kPadLeft;
using mr::test::kPadRight;
using mr::test::kPadTriangle;
using mr::test::kPadUp;
using mr::test::OptionsRig;
namespace uo = mr::ui_options;

constexpr std::uint32_t kCampaignFlags = 0x333330;
// The pages' animation words: the slide's x offset, the scroll's y offset, the arrows' pulse.
constexpr std::uint32_t kSlideX = 0x3A8E56, kScrollY = 0x3A8E5A, kPulseLevel = 0x3A8E74, kPulseStep = 0x3A8E75;
const std::string kNoBuffer = "FUN_001ed058 records buffer (no run-time block: bare boot)";

// The records row opened: the pages' first frame runs with the cross that opens them.
void open_records(OptionsRig& r) {
    ASSERT_TRUE(r.run_to_state(2));
    r.boot().write8(uo::kMainRow, 4);
    r.frame(kPadCross);
    r.frame();
}

std::uint32_t list_at(const OptionsRig& r, std::uint32_t l) {
    return r.boot().read32(uo::kRecordsBufferWord) + uo::kRecordsListBytes * l;
}

// Whether sprite n of the options SpriteSet was queued in the last frame.
bool sprite_queued(const OptionsRig& r, std::int32_t n) {
    const std::uint32_t set = r.boot().read32(r.options_block());
    const std::uint32_t sprite = r.boot().read32(set + 28) + 56 * static_cast<std::uint32_t>(n);
    for (const mr::DrawQueueEntry& e : r.layer)
        if (e.address == sprite && e.kind == mr::kDrawSprite) return true;
    return false;
}

// Frames without input until the animation has ended (at most n).
bool settle(OptionsRig& r, int n = 100) {
    for (int i = 0; i < n; ++i) {
        r.frame();
        if (r.boot().read8(uo::kRecordsBusy) == 0) return true;
    }
    return false;
}

TEST(FrontRecords, OnlyTheFirstListHasNoPageArrows) {
    OptionsRig r([](FrontEndData& d) { d.put8(0x33344E, 1).put8(0x33344F, 1); });
    open_records(r);
    EXPECT_EQ(r.boot().read8(uo::kRecordsPresent), 1);
    EXPECT_EQ(r.boot().read16(list_at(r, 0)), 2);
    EXPECT_FALSE(sprite_queued(r, 18));
    EXPECT_FALSE(sprite_queued(r, 19));
    r.frame(kPadRight);
    EXPECT_EQ(r.boot().read8(uo::kRecordsTargetPage), 0);
    EXPECT_TRUE(r.effects().empty());
}

TEST(FrontRecords, RightSlidesPastAnAbsentSecondList) {
    OptionsRig r([](FrontEndData& d) { d.put8(0x333334 + 4, 2).put8(0x333334 + 9, 1); });
    open_records(r);
    EXPECT_EQ(r.boot().read8(uo::kRecordsPresent), 5);
    EXPECT_TRUE(sprite_queued(r, 19));
    r.frame(kPadRight);
    EXPECT_TRUE(r.played(93));
    EXPECT_EQ(r.boot().read8(uo::kRecordsTargetPage), 2);
    r.frame(kPadTriangle);  // ignored while the page slides
    EXPECT_EQ(r.boot().read8(uo::kPageOpen), 1);
    EXPECT_NE(r.boot().read32(uo::kRecordsBufferWord), 0u);
    ASSERT_TRUE(settle(r));
    EXPECT_EQ(r.boot().read8(uo::kRecordsPage), 2);
    EXPECT_EQ(r.boot().read16(list_at(r, 2)), 2);
    EXPECT_EQ(r.boot().read16(list_at(r, 2) + uo::kRecordsEntry + 2), 9) << "program 9, the second listed";
    r.frame(kPadLeft);
    EXPECT_EQ(r.boot().read8(uo::kRecordsTargetPage), 0);
    ASSERT_TRUE(settle(r));
    EXPECT_EQ(r.boot().read8(uo::kRecordsPage), 0);
}

// A row's texts (formats "%d", "%d %d %d", missing texts "-" and "- - -"): its number is the entry
// + 1; a value when its status is not 0; the three group values when any of them is not 0. The last
// row's texts stay in the number and scratch buffers after the frame.
TEST(FrontRecords, ARowShowsItsNumberValueAndGroupValues) {
    struct Case {
        const char* name;
        std::uint8_t status;
        std::int16_t value, b, c, d;
        const char* number;
        const char* scratch;
    };
    const Case cases[] = {
        {"group values", 1, 123, 0, 0, 5, "8", "0 0 5"},
        {"a value, no group values", 1, 42, 0, 0, 0, "8", "42"},
        {"no status: no value", 0, 42, 0, 0, 0, "8", "LIST0 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptionsRig r;
        open_records(r);
        const std::uint32_t list = list_at(r, 0);
        r.boot().write16(list, 1);
        r.boot().write16(list + uo::kRecordsEntry, 7);
        r.boot().write8(list + uo::kRecordsStatus, c.status);
        const std::int16_t values[4] = {c.value, c.b, c.c, c.d};
        for (std::uint32_t v = 0; v < 4; ++v)
            r.boot().write16(list + uo::kRecordsValues[v], static_cast<std::uint16_t>(values[v]));
        r.frame();
        EXPECT_EQ(r.boot().read_string(mr::options_fe::kRecordsNumber, 32), c.number);
        EXPECT_EQ(r.boot().read_string(mr::options_fe::kScratch, 32), c.scratch);
    }
}

// The page's title and three column headings: the game's four strings stored inline at 0x3A8E38,
// 0x3A8E40, 0x3A8E48 and 0x3A8E50, all on the line at y 85.
TEST(FrontRecords, TheTitleAndTheThreeHeadingsAreTheGamesFourStrings) {
    OptionsRig r([](FrontEndData& d) {
        d.put_string(0x3A8E38, "title").put_string(0x3A8E40, "rank").put_string(0x3A8E48, "score");
        d.put_string(0x3A8E50, "group");
    });
    open_records(r);
    r.frame();
    const std::uint32_t text = r.boot().read32(r.options_block() + mr::options_fe::kTextObject);
    const auto runs = mr::test::printed_runs(r.boot(), text);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0], (mr::test::PrintedRun{85, "titlerankscoregroup"}));
}

// Each list's rows take their four values from the four progress tables of their kind: the
// missions of both rounds (tables at 0x333538, 0x3338D4, 0x333908 and 0x33393C, entry 13 + i for
// the second round's row i) and the programs (0x333768, 0x333A8E, 0x333ADC and 0x333B2A).
TEST(FrontRecords, ARowsFourValuesComeFromTheFourTablesOfItsKind) {
    const std::array<std::uint32_t, 4> missions = {0x333538, 0x3338D4, 0x333908, 0x33393C};
    const std::array<std::uint32_t, 4> programs = {0x333768, 0x333A8E, 0x333ADC, 0x333B2A};
    OptionsRig r([&](FrontEndData& d) {
        d.put32(kCampaignFlags, 2).put8(mr::kEeMissionNumber, 3);  // the second round: three rows
        d.put8(0x333334 + 4, 2);                                    // program 4 listed
        for (std::uint32_t v = 0; v < 4; ++v) {
            for (std::uint32_t k = 0; k < 26; ++k)
                d.put16(missions[v] + 2 * k, static_cast<std::uint16_t>(1000 * (v + 1) + k));
            d.put16(programs[v] + 2 * 4, static_cast<std::uint16_t>(5000 + v));
        }
    });
    open_records(r);
    const struct {
        const char* name;
        std::uint32_t list, row;
        std::array<std::int32_t, 4> values;
    } rows[] = {
        {"the first mission", 0, 0, {1000, 2000, 3000, 4000}},
        {"the second round's third mission", 1, 2, {1015, 2015, 3015, 4015}},
        {"program 4", 2, 0, {5000, 5001, 5002, 5003}},
    };
    for (const auto& row : rows) {
        for (std::uint32_t v = 0; v < 4; ++v)
            EXPECT_EQ(static_cast<std::int16_t>(r.boot().read16(list_at(r, row.list) + uo::kRecordsValues[v] + 2 * row.row)),
                      row.values[v])
                << row.name << ", value " << v;
    }
}

TEST(FrontRecords, TheProgramsMarkCountsThirtyTwo) {
    struct Case {
        int at_one;  // of the 33 listed programs, how many have status 1
        std::uint8_t mark;
    };
    for (const Case c : {Case{32, 0}, Case{33, 0}, Case{31, 1}}) {
        SCOPED_TRACE(c.at_one);
        OptionsRig r([&](FrontEndData& d) {
            for (std::uint32_t p = 0; p < 33; ++p)
                d.put8(0x333334 + p, 2).put8(0x333608 + p, p < static_cast<std::uint32_t>(c.at_one) ? 1 : 2);
        });
        open_records(r);
        EXPECT_EQ(r.boot().read16(list_at(r, 2)), 33);
        EXPECT_EQ(r.boot().read8(list_at(r, 2) + uo::kRecordsMark), c.mark);
    }
}

TEST(FrontRecords, TheSecondRoundTakesAtMostThirteenRows) {
    struct Case {
        std::uint32_t flags;
        std::uint8_t mission;
        std::uint16_t rows;
    };
    // Open and incomplete: the mission byte, at most 13; complete: 13.
    for (const Case c : {Case{2, 20, 13}, Case{2, 5, 5}, Case{2, 0, 0}, Case{6, 2, 13}}) {
        SCOPED_TRACE(static_cast<int>(c.mission));
        OptionsRig r([&](FrontEndData& d) { d.put32(kCampaignFlags, c.flags); });
        r.boot().write8(mr::kEeMissionNumber, c.mission);
        open_records(r);
        EXPECT_EQ(r.boot().read16(list_at(r, 1)), c.rows);
        EXPECT_EQ(r.boot().read8(uo::kRecordsPresent) & 2, 2);
        EXPECT_EQ(r.boot().read16(list_at(r, 2)), 0) << "list 2 untouched by list 1";
    }
}

// Rows scroll by 8 pixels a frame step: down from offset 43 toward 0, up from 0 toward 43; the
// scroll draws rows 1..6 (the last numbered 7): those it moves to down from row 0, those it leaves
// up from row 1.
TEST(FrontRecords, RowsScrollByEightPixelsAFrameStep) {
    struct Case {
        std::uint32_t frame_step;
        std::uint16_t first, pad;
        std::vector<std::int32_t> offsets;
    };
    const Case cases[] = {
        {1, 0, kPadDown, {43, 35, 27, 19, 11, 3, 0}},
        {2, 0, kPadDown, {43, 27, 11, 0}},
        {2, 1, kPadUp, {16, 32, 0}},
        {3, 1, kPadUp, {24, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frame_step << " " << c.pad);
        OptionsRig r([](FrontEndData& d) {
            for (std::uint32_t m = 0; m < 7; ++m) d.put8(0x33344E + m, 1);
        });
        open_records(r);
        ASSERT_EQ(r.boot().read16(list_at(r, 0)), 7);
        r.fe().set_frame_step(c.frame_step);
        r.boot().write16(uo::kRecordsFirstRow, c.first);
        r.boot().write16(uo::kRecordsTargetRow, c.first);
        r.frame(c.pad);
        ASSERT_EQ(r.boot().read8(uo::kRecordsBusy), 1);
        std::vector<std::int32_t> offsets;
        while (r.boot().read8(uo::kRecordsBusy) != 0 && offsets.size() < 20) {
            r.frame();
            offsets.push_back(static_cast<std::int16_t>(r.boot().read16(kScrollY)));
            if (offsets.size() == 1) {
                EXPECT_EQ(r.boot().read_string(mr::options_fe::kRecordsNumber, 32), "7");
            }
        }
        EXPECT_EQ(offsets, c.offsets);
        EXPECT_EQ(r.boot().read16(uo::kRecordsFirstRow), c.pad == kPadDown ? 1 : 0);
    }
}

// A page slide: the old page leaves to the left by 32 pixels a frame until it is past -640, the
// new page comes in from the right and starts at its first row; the incomplete mark waits for it.
TEST(FrontRecords, ThePageSlidesOutLeftAndTheNewOneInFromTheRightAtItsFirstRow) {
    OptionsRig r([](FrontEndData& d) {
        for (std::uint32_t m = 0; m < 7; ++m) d.put8(0x33344E + m, 1);
        d.put8(0x333334 + 4, 2);
    });
    open_records(r);
    r.boot().write16(uo::kRecordsFirstRow, 1);
    r.boot().write16(uo::kRecordsTargetRow, 1);
    r.frame(kPadRight);
    ASSERT_EQ(r.boot().read8(uo::kRecordsTargetPage), 2);
    std::vector<std::int32_t> offsets;
    bool mark = false;
    while (r.boot().read8(uo::kRecordsBusy) != 0 && offsets.size() < 60) {
        r.frame();
        offsets.push_back(static_cast<std::int16_t>(r.boot().read16(kSlideX)));
        if (r.boot().read8(uo::kRecordsBusy) != 0) mark = mark || sprite_queued(r, 48);
    }
    ASSERT_EQ(offsets.size(), 42u);
    EXPECT_EQ(offsets[0], -32);
    EXPECT_EQ(offsets[20], 640) << "past -640: the new page waits off the right edge";
    EXPECT_EQ(offsets[21], 608);
    EXPECT_EQ(offsets[40], 0) << "then slides in to 0";
    EXPECT_EQ(offsets[41], 0);
    EXPECT_FALSE(mark) << "the incomplete mark waits while the pages slide";
    EXPECT_TRUE(sprite_queued(r, 48)) << "the programs' incomplete mark once the page stands";
    EXPECT_EQ(r.boot().read8(uo::kRecordsPage), 2);
    EXPECT_EQ(r.boot().read16(uo::kRecordsFirstRow), 0);
}

// The arrows' pulse runs from 10 up to 126 by its step, turns at 130 into 126, and turns at 6
// into 14.
TEST(FrontRecords, TheArrowPulseRunsBetweenTenAndAHundredAndTwentyEight) {
    OptionsRig r([](FrontEndData& d) { d.put8(0x33344E, 1); d.put8(0x333334 + 4, 2); });
    open_records(r);
    r.boot().write8(kPulseLevel, 10);
    r.boot().write8(kPulseStep, 4);
    std::vector<std::int32_t> seen;
    for (int f = 0; f < 62; ++f) {
        r.frame();
        seen.push_back(r.boot().read8(kPulseLevel));
    }
    EXPECT_EQ(seen[0], 14);
    EXPECT_EQ(seen[28], 126);
    EXPECT_EQ(seen[29], 126) << "130 turns back to 126";
    EXPECT_EQ(seen[30], 122);
    EXPECT_EQ(seen[58], 10);
    EXPECT_EQ(seen[59], 14) << "6 turns back to 14";
    EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 126);
    EXPECT_EQ(*std::min_element(seen.begin(), seen.end()), 10);
}

// The colours of a page: the six row separators grey and translucent; on a row, the status text
// in its status's colour and the first value in light grey, or red when it is negative.
TEST(FrontRecords, SeparatorsStatusesAndNegativeValuesInTheirColours) {
    OptionsRig r([](FrontEndData& d) {
        d.put8(0x33344E, 1).put8(0x33344F, 1);
        d.put16(0x333538, 42).put16(0x333538 + 2, static_cast<std::uint16_t>(-3));
        d.put8(0x344640 + 8 + 4, 10).put8(0x344640 + 8 + 5, 20).put8(0x344640 + 8 + 6, 30);  // status 1's
    });
    open_records(r);
    r.frame();

    // The rectangles' packet ends with the six separators and the two white lines.
    const std::uint32_t rects = r.boot().read32(mr::kRecordsRectsWord);
    const std::uint32_t end = r.boot().read32(rects + mr::kPacketWrite) - 16;
    for (std::uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(r.boot().ee().read64(end - 32 * (8 - i)), 0x3F800000'64808080ull) << "separator " << i;

    // The glyphs about each row's line (130 and 173, 43 pixels apart) and their colours.
    const std::uint32_t text = r.boot().read32(r.options_block() + mr::options_fe::kTextObject);
    const std::uint32_t glyphs = r.boot().read32(text + mr::ui_text::kGlyphArray);
    const auto colours_on = [&](std::int32_t line) {
        std::vector<std::array<int, 3>> out;
        for (std::uint32_t k = 0; k < r.boot().read16(text + mr::ui_text::kUsed); ++k) {
            const std::uint32_t g = glyphs + 56 * k;
            const std::int32_t y = static_cast<std::int16_t>(r.boot().read16(g + 22)) / 16;
            if (y < line - 20 || y >= line + 20) continue;
            const std::array<int, 3> rgb = {r.boot().read8(g + 52), r.boot().read8(g + 53), r.boot().read8(g + 54)};
            if (std::find(out.begin(), out.end(), rgb) == out.end()) out.push_back(rgb);
        }
        return out;
    };
    using Colours = std::vector<std::array<int, 3>>;
    EXPECT_EQ(colours_on(130), (Colours{{0, 0, 0}, {10, 20, 30}, {200, 200, 200}}));
    EXPECT_EQ(colours_on(173), (Colours{{0, 0, 0}, {10, 20, 30}, {255, 50, 50}, {200, 200, 200}}));
}

TEST(FrontRecords, WithoutHeapThePagesCloseAndTryAgain) {
    OptionsRig r;
    ASSERT_TRUE(r.run_to_state(2));
    // Fill the heap.
    std::vector<std::uint32_t> blocks;
    for (std::uint32_t size = 1u << 24; size >= 16; size >>= 1)
        while (const std::uint32_t b = r.boot().heap.alloc_bottom(size, 16, 1)) blocks.push_back(b);
    r.boot().write8(uo::kMainRow, 4);
    for (int i = 0; i < 2; ++i) {
        r.frame(kPadCross);
        r.frame();
        EXPECT_EQ(r.boot().read8(uo::kPageOpen), 0) << "the page closed at once";
        EXPECT_EQ(r.boot().read8(uo::kRecordsStart), 1);
        EXPECT_EQ(r.boot().read32(uo::kRecordsBufferWord), 0u);
    }
    EXPECT_EQ(r.notes(kNoBuffer), 1u);
    for (const std::uint32_t b : blocks) r.boot().heap.free(b);
    r.frame(kPadCross);
    r.frame();
    EXPECT_EQ(r.boot().read8(uo::kPageOpen), 1);
    const std::uint32_t buffer = r.boot().read32(uo::kRecordsBufferWord);
    EXPECT_NE(buffer, 0u);
    // Triangle leaves and gives the buffer back.
    r.frame(kPadTriangle);
    EXPECT_EQ(r.boot().read8(uo::kPageOpen), 0);
    EXPECT_EQ(r.boot().read32(uo::kRecordsBufferWord), 0u);
    EXPECT_TRUE(r.played(88));
    EXPECT_EQ(r.boot().heap.alloc_bottom(1302, 16, 1), buffer) << "the buffer's block is free again";
}

}  // namespace
