// The front end's OPTIONS records pages: the lists built from the campaign data, the page arrows
// and slides, the incomplete mark, the buffer from the game heap.
#include "tests/unit/briefing/options_rig.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using mr::test::FrontEndData;
using mr::test::kPadCross;
using mr::test::kPadLeft;
using mr::test::kPadRight;
using mr::test::kPadTriangle;
using mr::test::OptionsRig;
namespace uo = mr::ui_options;

constexpr std::uint32_t kCampaignFlags = 0x333330;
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
