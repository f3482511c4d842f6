// The squad AI's set-up at boot: grid words and passability grid, the buffers once per heap life,
// the clock and stage defaults, the seeding and the AI random sources.
#include "game/mission/boot/ai_setup.hpp"
#include "game/frontend/game.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"
#include "tests/unit/mission_boot/ai_boot_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using mr::test::AiBoot;
using mr::test::kRouteFile;
using mr::test::layer_byte;

constexpr std::uint32_t kSquads = 0x3A84C8;
constexpr std::uint32_t kRoutes = 0x3A935C;
constexpr std::uint32_t kPathWork = 0x3A8660;
constexpr std::uint32_t kGrid = 0x3A8664;
constexpr std::uint32_t kRng = 0x3A85FA;
constexpr std::uint32_t kLinearSeed = 0x3A7E80;
constexpr std::uint32_t kCampaignSeed = 0x313CE4;

TEST(AiSetup, TwentyByFourteenMapGivesGridWordsBorderAndLogLine) {
    AiBoot a;
    a.map(20, 14);
    mr::ai_setup(a.b);
    const std::array<std::uint32_t, 8> words = {200, 140, 20, 14, 10, 189, 10, 129};
    for (std::uint32_t i = 0; i < words.size(); ++i) EXPECT_EQ(a.b.read32(0x3A86AC + 4 * i), words[i]) << i;
    for (std::uint32_t r = 0; r < 140; ++r)
        for (std::uint32_t c = 0; c < 200; ++c) {
            const bool border = r < 10 || r >= 130 || c < 10 || c >= 190;
            ASSERT_EQ(a.cell(c, r), border ? 0xFFu : layer_byte(c, r)) << c << "," << r;
        }
    // The path work grid is zeroed and both grids are 200 x 140 cells of 2 bytes.
    const std::uint32_t work = a.b.read32(kPathWork);
    EXPECT_EQ(mr::test::heap_tag(a.b, work), 97);
    EXPECT_EQ(mr::test::heap_tag(a.b, a.b.read32(kGrid)), 98);
    EXPECT_GE(mr::test::heap_size(a.b, a.b.read32(kGrid)), 200u * 140 * 2);
    EXPECT_EQ(a.b.read16(work + 2 * 1234), 0u);
    // The table of squares.
    const std::uint32_t squares = a.b.read32(0x3A8678);
    EXPECT_EQ(a.b.read16(squares + 2 * 255), 255u * 255);
    EXPECT_EQ(a.b.read16(squares + 2 * 7), 49u);

    char expected[96];
    std::snprintf(expected, sizeof expected, "AI: squads 0x%08X, routes 0x%08X, grid 200x140 (FUN_0014a6d8)",
                  a.b.read32(kSquads), a.b.read32(kRoutes));
    ASSERT_FALSE(a.log.lines.empty());
    EXPECT_EQ(a.log.lines.back(), expected);
    EXPECT_NE(a.b.read32(kSquads), 0u);
    EXPECT_NE(a.b.read32(kRoutes), 0u);
}

TEST(AiSetup, MapBelowTwoTilesInADirectionIsAllBorder) {
    for (const auto& [tx, tz] : std::array<std::pair<std::int16_t, std::int16_t>, 3>{{{1, 5}, {6, 1}, {1, 1}}}) {
        AiBoot a;
        a.map(tx, tz);
        mr::ai_setup(a.b);
        for (std::uint32_t r = 0; r < static_cast<std::uint32_t>(tz * 10); ++r)
            for (std::uint32_t c = 0; c < static_cast<std::uint32_t>(tx * 10); ++c)
                ASSERT_EQ(a.cell(c, r), 0xFFu) << tx << "x" << tz << " at " << c << "," << r;
    }
}

TEST(AiSetup, BuffersCarryTheirTagsAndSizes) {
    AiBoot a;
    a.map(20, 14);
    mr::ai_setup(a.b);
    struct Row {
        std::uint32_t word, size;
        std::uint8_t tag;
    };
    const Row rows[] = {{0x3A865C, 1536, 100}, {0x3A8658, 1024, 102}, {0x3A8678, 512, 103},
                        {0x3A84C8, 116640, 104}, {0x3A8558, 160, 105}, {0x3A853C, 80, 106},
                        {0x3A8540, 13200, 107}, {0x3A852C, 40, 109}, {0x3A8538, 40, 109},
                        {0x3A8530, 40, 110}, {0x3A8548, 40, 110}, {0x3A8544, 40, 110},
                        {0x3A8690, 40, 111}, {0x3A8504, 40, 108}, {0x3A8578, 1440, 112},
                        {0x3A857C, 1440, 112}, {0x3A867C, 160, 113}, {0x3A868C, 480, 113},
                        {0x3A8694, 200, 111}, {0x3A8680, 280, 99}, {0x3A8688, 280, 99},
                        {0x3A935C, 1024, 101}, {0x3A854C, 180, 114}, {0x3A859C, 1024, 115}};
    for (const Row& r : rows) {
        const std::uint32_t at = a.b.read32(r.word);
        ASSERT_NE(at, 0u) << std::hex << r.word;
        EXPECT_EQ(at % 16, 0u) << std::hex << r.word;
        EXPECT_EQ(mr::test::heap_tag(a.b, at), r.tag) << std::hex << r.word;
        EXPECT_GE(mr::test::heap_size(a.b, at), r.size) << std::hex << r.word;
        EXPECT_LT(mr::test::heap_size(a.b, at), r.size + 16) << std::hex << r.word;
    }
    // Allocated in the table's order: the per-group bytes of tag 109 rise from map_bonus on.
    EXPECT_LT(a.b.read32(0x3A852C), a.b.read32(0x3A8518));
    EXPECT_LT(a.b.read32(0x3A8534), a.b.read32(0x3A8538));
    EXPECT_LT(a.b.read32(0x3A8694), a.b.read32(0x3A8680));
    EXPECT_LT(a.b.read32(0x3A8688), a.b.read32(0x3A935C));
}

TEST(AiSetup, SecondCallAllocatesNothingSkipsStageTablesAndRebuildsGrid) {
    AiBoot a;
    a.map(20, 14);
    mr::ai_setup(a.b);
    EXPECT_EQ(a.b.read16(0x30BCF0 + 12 * 20), 0u);
    const std::uint32_t in_use = mr::test::heap_in_use(a.b);
    const std::uint32_t squads = a.b.read32(kSquads);
    a.b.write16(a.b.read32(kGrid) + 2 * (50 * 200 + 60), 0x1234);
    a.b.write16(a.b.read32(kGrid) + 2 * 3, 0);
    // A changed AI data file is not read again: the stage AI tables run only with new buffers.
    a.b.write16(a.b.read32(0x3A8814) + a.b.read32(a.b.read32(0x3A8814) + 0x0C) + 12 * 20, 4321);
    a.b.write32(squads + 0x22C, 7);  // the parked position in the record past the (no) groups
    a.log = {};
    mr::ai_setup(a.b);
    EXPECT_EQ(a.b.read16(0x30BCF0 + 12 * 20), 0u);
    // Only the squad set-up's route index block and its copy of the route file are new.
    EXPECT_EQ(mr::test::heap_in_use(a.b), in_use + 2);
    EXPECT_EQ(mr::test::heap_tag(a.b, a.b.read32(0x3A9358)), 74);
    EXPECT_EQ(a.b.read32(kSquads), squads);
    EXPECT_EQ(a.cell(60, 50), layer_byte(60, 50));
    EXPECT_EQ(a.cell(3, 0), 0xFFu);
    EXPECT_EQ(a.b.read32(squads + 0x22C), 99995u);
    EXPECT_EQ(a.b.read8(0x3A8698), 0u);
    ASSERT_EQ(a.log.lines.size(), 1u);
}

TEST(AiSetup, StageWithoutUnitsStopsAfterTheGrid) {
    AiBoot a;
    a.map(20, 14, false);
    a.b.write32(0x3A8BA8, 777);
    a.b.write8(0x3A8698, 5);
    mr::ai_setup(a.b);
    EXPECT_EQ(a.cell(0, 0), 0xFFu);
    EXPECT_EQ(a.cell(20, 20), layer_byte(20, 20));
    EXPECT_TRUE(a.log.lines.empty());
    EXPECT_EQ(a.b.read32(kSquads), 0u);
    EXPECT_EQ(a.b.read32(0x3A8BA8), 777u);
    EXPECT_EQ(a.b.read8(0x3A8698), 0u);
    EXPECT_TRUE(a.log.notes.empty());
}

TEST(AiSetup, LargerSecondMapGetsNewGridBlocks) {
    AiBoot a;
    a.map(3, 3);
    mr::ai_setup(a.b);
    const std::uint32_t work = a.b.read32(kPathWork), grid = a.b.read32(kGrid);
    // A map of the same size or smaller keeps the blocks.
    a.map(2, 3);
    mr::ai_setup(a.b);
    EXPECT_EQ(a.b.read32(kPathWork), work);
    EXPECT_EQ(a.b.read32(kGrid), grid);
    a.map(20, 14);
    mr::ai_setup(a.b);
    EXPECT_NE(a.b.read32(kPathWork), work);
    EXPECT_NE(a.b.read32(kGrid), grid);
    EXPECT_GE(mr::test::heap_size(a.b, a.b.read32(kPathWork)), 200u * 140 * 2);
    EXPECT_GE(mr::test::heap_size(a.b, a.b.read32(kGrid)), 200u * 140 * 2);
    EXPECT_EQ(mr::test::heap_tag(a.b, a.b.read32(kGrid)), 98);
    EXPECT_EQ(a.cell(150, 120), layer_byte(150, 120));
}

TEST(AiSetup, ResetsClockAndStageState) {
    for (const std::uint8_t closing : {std::uint8_t{3}, std::uint8_t{4}}) {
        AiBoot a;
        a.map(20, 14);
        a.b.write16(0x313E54, 0x0215);
        mr::test::put_stage_routes(a.b, 0x15, kRouteFile, a.route_descriptor);
        a.b.write8(0x313CEA, 2);
        a.b.write8(0x3A8674, closing);
        for (std::uint32_t w : {0x3A8564u, 0x340C00u, 0x340BFCu, 0x3A85D0u}) a.b.write32(w, 0xFFFFFFFF);
        a.b.write8(0x3A8598, 3);
        a.b.write8(0x1ED2C50, 9);
        mr::ai_setup(a.b);
        EXPECT_EQ(a.b.read8(0x340C07), 1u);
        EXPECT_EQ(a.b.read32(0x3A8BA8), 9999900u);
        EXPECT_EQ(a.b.read32(0x340BF8), 5999940u);
        EXPECT_EQ(a.b.read32(0x340C00), 0u);
        EXPECT_EQ(a.b.read32(0x340BFC), 0u);
        EXPECT_EQ(a.b.read32(0x3A8564), 0u);  // all 32 bits
        EXPECT_EQ(a.b.read32(0x3A85D0), 0u);
        EXPECT_EQ(a.b.read8(0x3A84D3), 0x15u);
        EXPECT_EQ(a.b.read8(0x3A84D2), 2u);
        EXPECT_EQ(a.b.read8(0x3A8674), closing > 3 ? 0u : closing);
        EXPECT_EQ(a.b.read8(0x3A84D0), 1u);
        EXPECT_EQ(a.b.read8(0x3A84D1), 1u);
        for (std::uint32_t w : {0x3A8618u, 0x3A8619u, 0x3A8620u, 0x3A8621u}) EXPECT_EQ(a.b.read8(w), 0xFFu);
        EXPECT_EQ(a.b.read8(0x3A8598), 0xFFu);
        EXPECT_EQ(a.b.read8(0x1ED2C50), 0u);
    }
}

TEST(AiSetup, HeapExhaustionPassesOut) {
    AiBoot a;
    a.map(20, 14);
    // Fill the heap until the squad array no longer fits.
    for (;;) {
        try {
            a.b.alloc(100000, 16, 7);
        } catch (const std::runtime_error&) {
            break;
        }
    }
    a.b.write32(kPathWork, 0);
    EXPECT_THROW(mr::ai_setup(a.b), std::runtime_error);
}

TEST(AiStateReset, FillsSineAndCosineTables) {
    AiBoot a;
    a.map(20, 14);
    a.b.write_float(0x3A7288, 3.14159265f / 180.0f);
    mr::ai_setup(a.b);
    const std::uint32_t sine = a.b.read32(0x3A8578), cosine = a.b.read32(0x3A857C);
    const auto at = [&](std::uint32_t table, int degrees) {
        return static_cast<std::int32_t>(a.b.read32(table + 4 * static_cast<std::uint32_t>(degrees + 179)));
    };
    struct Row {
        int degrees;
        std::int32_t sine, cosine;
    };
    for (const Row& r : {Row{0, 0, 65536}, Row{90, 65536, 0}, Row{-90, -65536, 0}, Row{30, 32768, 56756},
                         Row{180, 0, -65536}, Row{-179, -1143, -65526}})
        {
        EXPECT_NEAR(at(sine, r.degrees), r.sine, 2) << r.degrees;
        EXPECT_NEAR(at(cosine, r.degrees), r.cosine, 2) << r.degrees;
    }
    // Truncation toward zero, not rounding: never past the unit circle.
    for (int d = -179; d <= 180; ++d) {
        EXPECT_LE(std::abs(at(sine, d)), 65536) << d;
        EXPECT_LE(std::abs(at(cosine, d)), 65536) << d;
    }
}

// The tables hold sin and cos of j x a with the product rounded to nearest. Rounded toward zero,
// the angles of j = +-30, +-47, +-111, +-120, +-137 and +-142 fall one float lower and one entry of
// each comes out one off. The expected entries are the exact sine and cosine of the nearest
// product, as the single-precision functions give them (+-47, where the game's polynomial and
// the exact value part in the last bit, is left out).
TEST(AiStateReset, SineAndCosineOfTheAnglesRoundedToNearest) {
    AiBoot a;
    a.map(20, 14);
    const float degree = 3.14159265f / 180.0f;
    a.b.write_float(0x3A7288, degree);
    mr::ai_setup(a.b);
    const std::uint32_t sine = a.b.read32(0x3A8578), cosine = a.b.read32(0x3A857C);
    const auto at = [&](std::uint32_t table, int j) {
        return static_cast<std::int32_t>(a.b.read32(table + 4 * static_cast<std::uint32_t>(j + 179)));
    };
    volatile float scale = degree;  // a product made at run time, in the default rounding
    const auto fixed = [](double v) { return static_cast<std::int32_t>(static_cast<float>(v) * 65536.0f); };
    for (const int j : {30, -30, 111, -111, 120, -120, 137, -137, 142, -142}) {
        const double x = static_cast<double>(static_cast<float>(j) * scale);
        EXPECT_EQ(at(sine, j), fixed(std::sin(x))) << j;
        EXPECT_EQ(at(cosine, j), fixed(std::cos(x))) << j;
    }
    // The same by hand: sin 30 degrees is 32768 (32767 toward zero), cos 120 degrees -32768.
    EXPECT_EQ(at(sine, 30), 32768);
    EXPECT_EQ(at(cosine, 120), -32768);
}

TEST(AiStateReset, ResetsGroupArraysRecordsAndSideCodes) {
    AiBoot a;
    a.map(20, 14);
    a.b.ee().fill(0x30B380, 63, 5);  // live trigger flags: the reset loads the cleared copy
    mr::ai_setup(a.b);
    // Dirty everything the reset owns, then run the set-up again on the same buffers.
    const std::uint32_t squads = a.b.read32(kSquads);
    a.b.ee().fill(squads, 116640, 0x5A);
    for (std::uint32_t w : {0x3A8518u, 0x3A8528u, 0x3A8530u, 0x3A8544u, 0x3A8548u})
        a.b.ee().fill(a.b.read32(w), 40, 7);
    a.b.ee().fill(a.b.read32(0x3A854C), 180, 9);
    a.b.ee().fill(0x30B380, 63, 5);
    mr::ai_setup(a.b);
    for (std::uint32_t i = 0; i < 63; ++i) ASSERT_EQ(a.b.read8(0x30B380 + i), 0u) << i;
    for (std::uint32_t g : {0u, 39u}) {
        EXPECT_EQ(a.b.read8(a.b.read32(0x3A8528) + g), 1u);  // ai.timer
        for (std::uint32_t w : {0x3A8518u, 0x3A8530u, 0x3A8544u, 0x3A8548u}) EXPECT_EQ(a.b.read8(a.b.read32(w) + g), 0u);
        EXPECT_EQ(a.b.read16(a.b.read32(0x3A853C) + 2 * g), 0xFFFFu);
        EXPECT_EQ(a.b.read16(a.b.read32(0x3A8540) + 330 * g + 322), 0xFFFFu);
    }
    const std::uint32_t stats = a.b.read32(0x3A854C);
    EXPECT_EQ(a.b.read16(stats + 8), 2000u);
    EXPECT_EQ(a.b.read16(stats + 10), 0u);
    for (std::uint32_t c : {0u, 39u}) {
        const std::uint32_t rec = squads + 2916 * c;
        for (std::uint32_t m = 0; m < 4; ++m) {
            const std::uint32_t b = rec + 720 * m;
            EXPECT_EQ(a.b.read16(b + 0x2A4), 0xFFFFu);
            EXPECT_EQ(a.b.read16(b + 0x222), 0xFFFFu);
            EXPECT_EQ(a.b.read16(b + 0x270), 3u);
            EXPECT_EQ(a.b.read8(b + 0x1BB), 0xFFu);
            EXPECT_EQ(a.b.read8(b + 0x2C9), 2u);
            EXPECT_EQ(a.b.read8(b + 0x28D), 1u);
            EXPECT_EQ(a.b.read16(b + 0x008), 9999u);
            EXPECT_EQ(a.b.read16(b + 0x146), 9999u);
            EXPECT_EQ(a.b.read16(b + 0x148), 0u);
            EXPECT_EQ(a.b.read8(b + 0x2BE), 0u);
        }
        EXPECT_EQ(a.b.read32(rec + 0xB40), 0x2000u);
        EXPECT_EQ(a.b.read8(rec + 0xB4B), 5u);
        EXPECT_EQ(a.b.read8(rec + 0xB58), 0xFFu);
        EXPECT_EQ(a.b.read8(rec + 0xB63), 0u);
    }
    const std::pair<std::uint32_t, std::uint8_t> sides[] = {{0, 0}, {2, 0}, {3, 1}, {7, 1}, {8, 2}, {39, 2}};
    for (const auto& [c, side] : sides) EXPECT_EQ(a.b.read8(squads + 2916 * c + 0xB52), side) << c;
}

TEST(AiRouteTables, MissionRulesSetTheClock) {
    struct Case {
        std::vector<std::uint32_t> rules;
        std::uint32_t earlier_limit;  // s32 0x3A85F4 before
        std::uint32_t clock_limit, frames;
        std::uint8_t enabled;
        std::uint32_t hud;  // bits 22, 23 of 0x313608 after (both set before)
    };
    const Case cases[] = {
        {{1, 600, 0, 0}, 0, 60000, 36000, 1, 1u << 22},
        {{5, 600, 0, 0}, 0, 9999900, 5999940, 0, 0},    // not word 1: the limit stays 0
        {{5, 0, 0, 0}, 30, 3000, 1800, 1, 1u << 22},      // ... or the earlier 30 s
        {{1, 0, 0, 0}, 30, 9999900, 5999940, 0, 0},
    };
    for (const Case& c : cases) {
        AiBoot a;
        a.ai.rules = c.rules;
        a.b.write32(0x3A85F4, c.earlier_limit);
        a.b.write32(0x313608, 3u << 22 | 1u);
        a.map(20, 14);
        mr::ai_setup(a.b);
        EXPECT_EQ(a.b.read32(0x3A8BA8), c.clock_limit) << c.rules[0] << " " << c.rules[1];
        EXPECT_EQ(a.b.read32(0x340BF8), c.frames);
        EXPECT_EQ(a.b.read8(0x340C05), c.enabled);
        EXPECT_EQ(a.b.read32(0x313608), c.hud | 1u);
    }
}

TEST(AiRouteTables, RouteChoicesAreStoredMinusOne) {
    AiBoot a;
    a.ai.route_choices = {{0, 3, 1, 0xFE, 9}, {5, 5, 5, 5, 0x80}};
    a.map(20, 14);
    mr::ai_setup(a.b);
    EXPECT_EQ(a.b.read16(0x3A8670), 2u);
    const std::uint32_t t = a.b.read32(0x3A8694);
    const std::uint8_t expected[] = {0xFF, 2, 0, 0xFE, 9, 4, 4, 4, 4, 0x80};
    for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ(a.b.read8(t + i), expected[i]) << i;
}

TEST(AiRouteTables, EquipmentScalesSensorRanges) {
    struct Case {
        std::uint8_t kind;
        std::int16_t value;
        std::uint32_t word;  // range word of group 0
        std::uint32_t after;
    };
    const Case cases[] = {{0, 20, 2, 360}, {0, -50, 2, 150}, {1, 20, 3, 360}, {3, -50, 5, 150}, {2, 77, 4, 77}};
    for (const Case& c : cases) {
        AiBoot a;
        a.b.write8(0x316CDB, 2);  // squad 0 uses item set 2
        a.b.ee().fill(0x316DB0 + 20, 10, 0xFF);
        a.b.write8(0x316DB0 + 20 + 3, 70);
        a.b.write8(0x30A6B0 + 4 * 70 + 1, c.kind);
        a.b.write16(0x30A6B0 + 4 * 70 + 2, static_cast<std::uint16_t>(c.value));
        for (std::uint32_t k = 1; k <= 5; ++k) a.b.write16(0x30AA18 + 2 * k, 300);  // suit 0
        a.map(20, 14);
        mr::ai_setup(a.b);
        for (std::uint32_t k = 1; k <= 5; ++k)
            EXPECT_EQ(a.b.read16(0x30BCF0 + 2 * k), k == c.word ? c.after : 300u) << int{c.kind} << " " << k;
        // Item 70 is of class 1: squad 0's first item and its current item id.
        EXPECT_EQ(a.b.read16(0x340B80), 70u);
        EXPECT_EQ(a.b.read16(a.b.read32(0x3A853C)), 70u);
    }
}

// Equipment of kinds 4, 5 and 6 sets one byte of the player squad's AI: the two per-group tables
// of the alert threshold and reduction (in that order of the AI buffers), and the tail byte +0xB60 of
// its squad record; only the value's low byte is kept.
TEST(AiRouteTables, EquipmentOfKindsFourToSixSetsTheSquadsAlertBytes) {
    for (const std::uint8_t kind : {4, 5, 6}) {
        AiBoot a;
        a.b.write8(0x316CDB + 1, 2);  // squad 1 uses item set 2
        a.b.ee().fill(0x316DB0 + 20, 10, 0xFF);
        a.b.write8(0x316DB0 + 20 + 5, 71);
        a.b.write8(0x30A6B0 + 4 * 71 + 1, kind);
        a.b.write16(0x30A6B0 + 4 * 71 + 2, 0x1234);
        a.map(20, 14);
        mr::ai_setup(a.b);
        const std::uint32_t record = a.b.read32(kSquads) + 2916;
        EXPECT_EQ(a.b.read8(a.b.read32(0x3A8548) + 1), kind == 4 ? 0x34u : 0u) << int{kind};
        EXPECT_EQ(a.b.read8(a.b.read32(0x3A8544) + 1), kind == 5 ? 0x34u : 0u) << int{kind};
        EXPECT_EQ(a.b.read8(record + 0xB60), kind == 6 ? 0x34u : 0u) << int{kind};
        for (const std::uint32_t g : {0u, 2u}) {
            EXPECT_EQ(a.b.read8(a.b.read32(0x3A8548) + g), 0u) << "squad " << g;
            EXPECT_EQ(a.b.read8(a.b.read32(0x3A8544) + g), 0u) << "squad " << g;
        }
    }
}

// A squad's item list keeps the items of class 1 (65..88) and class 2 (129..158) in their order,
// each with the value byte of its class table row; the current item is the first.
TEST(AiRouteTables, SquadItemListsKeepClassOneAndTwoItems) {
    AiBoot a;
    a.b.write8(0x316CDB + 2, 6);  // squad 2 uses item set 6
    const std::uint8_t set[10] = {64, 70, 130, 88, 89, 158, 159, 128, 0xFF, 65};
    for (std::uint32_t k = 0; k < 10; ++k) a.b.write8(0x316DB0 + 60 + k, set[k]);
    for (const std::uint32_t x : {65u, 70u, 88u}) a.b.write8(0x340EE0 + 6 * (x - 65) + 1, x + 1);
    for (const std::uint32_t x : {130u, 158u}) a.b.write8(0x340F70 + 6 * (x - 129) + 1, x - 100);
    a.map(20, 14);
    mr::ai_setup(a.b);
    const std::uint32_t list = 0x340B80 + 80;
    const std::uint16_t ids[] = {70, 130, 88, 158, 65, 0xFFFF};
    const std::uint8_t values[] = {71, 30, 89, 58, 66};
    for (std::uint32_t e = 0; e < 6; ++e) {
        EXPECT_EQ(a.b.read16(list + 4 * e), ids[e]) << e;
        if (e < 5) {
            EXPECT_EQ(a.b.read8(list + 4 * e + 2), values[e]) << e;
            EXPECT_EQ(a.b.read8(list + 4 * e + 3), 1) << e;
        }
    }
    EXPECT_EQ(a.b.read16(0x340B70 + 8), 70u);
    EXPECT_EQ(a.b.read8(0x340B70 + 8 + 2), 71u);
    EXPECT_EQ(a.b.read16(a.b.read32(0x3A853C) + 4), 70u);
}

// The player squads' sensor ranges come from their suit's row (suits 33 and up: none) and their
// members' parameter bytes from their pilot's rows less the pilot's wear (pilots 30 and up, or
// none: zeros); the leader takes the first four bytes of the row, the two members the next four.
TEST(AiRouteTables, SuitAndPilotSetTheSquadsSensorsAndMemberParameters) {
    AiBoot a;
    for (std::uint32_t n = 0; n < 34; ++n)
        for (std::uint32_t k = 1; k <= 5; ++k) a.b.write16(0x30AA18 + 12 * n + 2 * k, 100 * n + k);
    for (std::uint32_t q = 0; q < 32; ++q) {
        for (std::uint32_t l = 0; l < 8; ++l) a.b.write8(0x30ABA8 + 8 * q + l, 10 + l);
        for (std::uint32_t w = 0; w < 16; ++w) a.b.write8(0x30AC98 + 16 * q + w, w);
    }
    a.b.write8(0x313E73 + 29, 20);  // pilot 29's wear index: above 15, so 15
    a.b.write8(0x313E73 + 4, 12);   // pilot 4's: 12
    const std::uint8_t suits[3] = {32, 33, 5};
    const std::uint8_t pilots[3] = {29, 30, 4};
    for (std::uint32_t j = 0; j < 3; ++j) {
        a.b.write8(0x3A8510 + j, suits[j]);
        a.b.write8(0x3A8508 + j, pilots[j]);
    }
    a.map(20, 14);
    mr::ai_setup(a.b);
    for (std::uint32_t j = 0; j < 3; ++j)
        for (std::uint32_t k = 1; k <= 5; ++k)
            EXPECT_EQ(a.b.read16(0x30BCF0 + 12 * j + 2 * k), suits[j] >= 33 ? 0u : 100u * suits[j] + k)
                << j << " " << k;
    const std::uint32_t params = a.b.read32(0x3A868C);
    // Squad 0: rows 10..17 less wear 15, at least 0; squad 1: zeros; squad 2: less wear 12.
    for (std::uint32_t m = 0; m < 3; ++m)
        for (std::uint32_t l = 0; l < 4; ++l) {
            const std::uint32_t source = 10 + l + (m == 0 ? 0 : 4);
            EXPECT_EQ(a.b.read8(params + 4 * m + l), source > 15 ? source - 15 : 0u) << m << " " << l;
            EXPECT_EQ(a.b.read8(params + 12 + 4 * m + l), 0u) << m << " " << l;
            EXPECT_EQ(a.b.read8(params + 24 + 4 * m + l), source > 12 ? source - 12 : 0u) << m << " " << l;
        }
}

// Equipment of kind 2 sets range word 4 unless the stage condition (byte 3 of its word, low five
// bits) lies in 7..16.
TEST(AiRouteTables, KindTwoEquipmentDependsOnTheStageCondition) {
    for (const std::uint8_t condition : {6, 7, 16, 17}) {
        SCOPED_TRACE(int{condition});
        AiBoot a;
        a.b.write8(0x316CDB, 2);
        a.b.ee().fill(0x316DB0 + 20, 10, 0xFF);
        a.b.write8(0x316DB0 + 20, 70);
        a.b.write8(0x30A6B0 + 4 * 70 + 1, 2);
        a.b.write16(0x30A6B0 + 4 * 70 + 2, 77);
        a.b.write16(0x30AA18 + 8, 300);
        a.ai.condition = {0, 0, 0, static_cast<std::uint8_t>(condition | 0x40), 0};
        a.map(20, 14);
        mr::ai_setup(a.b);
        EXPECT_EQ(a.b.read16(0x30BCF0 + 8), condition >= 7 && condition <= 16 ? 300u : 77u);
    }
}

// Group 7's sensors are switched off; the enemy groups (8 and up) get the stage's bonus on each
// member parameter byte, kept within 0..7.
TEST(AiRouteTables, EnemyGroupsGetTheBonusWithinZeroToSeven) {
    AiBoot a;
    for (std::uint32_t g = 6; g < 8; ++g)
        for (std::uint32_t k = 0; k < 6; ++k)
            a.ai.sensor_ranges[6 * g + k] = static_cast<std::int16_t>(50 + k);
    const std::int8_t bonus[4] = {2, 5, -3, 0};
    for (std::uint32_t l = 0; l < 4; ++l) a.b.write8(0x3A8988 + l, static_cast<std::uint8_t>(bonus[l]));
    const std::uint8_t bytes[4] = {4, 3, 2, 9};
    for (std::uint32_t g = 7; g < 10; ++g)
        for (std::uint32_t i = 0; i < 12; ++i) a.ai.member_params[12 * g + i] = bytes[i % 4];
    a.groups(10);
    a.map(20, 14);
    mr::ai_setup(a.b);
    for (std::uint32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(a.b.read16(0x30BCF0 + 12 * 6 + 2 * k), 50u + k) << k;
        EXPECT_EQ(a.b.read16(0x30BCF0 + 12 * 7 + 2 * k), 0u) << k;
    }
    const std::uint32_t params = a.b.read32(0x3A868C);
    // 4 + 2 = 6, 3 + 5 = 8 -> 7, 2 - 3 -> 0, 9 + 0 -> 7; group 7 keeps its bytes.
    const std::uint8_t expected[4] = {6, 7, 0, 7};
    for (std::uint32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(a.b.read8(params + 12 * 7 + i), bytes[i % 4]) << i;
        EXPECT_EQ(a.b.read8(params + 12 * 8 + i), expected[i % 4]) << i;
        EXPECT_EQ(a.b.read8(params + 12 * 9 + i), expected[i % 4]) << i;
    }
}

// The objective counters by type: live members (aux status above 0) of the groups each type counts.
TEST(AiRouteTables, ObjectiveTypesCountTheirGroupsLiveMembers) {
    // Live: group 0 two members, group 2 one, group 3 three, group 6 one, group 7 two, group 9 one.
    const std::vector<std::uint32_t> live = {0, 1, 6, 9, 10, 11, 18, 21, 22, 27};
    // Types 0 and 1 aim at every enemy (groups 8 on), type 8 at groups 3..6 and every enemy.
    const struct {
        std::uint16_t type;
        std::uint16_t counted;  // 0x3A85EE, and 0x3A85EC after it
        std::uint16_t enemies;  // 0x3A85E8 and 0x3A85EA
    } cases[] = {{5, 2 + 1 + 3 + 1, 0}, {3, 3 + 1, 0}, {4, 3 + 1, 0}, {9, 2 + 1, 0},
                 {0, 0, 1},         {1, 0, 1},     {8, 3 + 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        AiBoot a;
        a.ai.rules = {0, 2, c.type, 0};
        a.groups(10);
        for (const std::uint32_t u : live) a.b.write16(a.b.read32(0x3A8980) + 60 * u, 3);
        a.map(20, 14);
        mr::ai_setup(a.b);
        EXPECT_EQ(a.b.read16(0x3A85F8), c.type);
        EXPECT_EQ(a.b.read16(0x3A85EE), c.counted);
        EXPECT_EQ(a.b.read16(0x3A85EC), c.counted);
        EXPECT_EQ(a.b.read16(0x3A85F2), 1u) << "the enemy count: group 9's one";
        EXPECT_EQ(a.b.read16(0x3A85E8), c.enemies);
        EXPECT_EQ(a.b.read16(0x3A85EA), c.enemies);
    }
}

// A target naming a whole group (member 0xFF) counts the group's live members; one naming a
// member counts one whatever its state.
TEST(AiRouteTables, WholeGroupTargetsCountTheirLiveMembers) {
    AiBoot a;
    // Objective type 2, two targets: group 9 whole (two live members), then group 8 member 1.
    a.ai.rules = {0, 2, 2, 10, 2, 10, 2, 11, 9, 0xFF, 11, 8, 1};
    a.groups(10);
    for (const std::uint32_t u : {27u, 29u}) a.b.write16(a.b.read32(0x3A8980) + 60 * u, 3);
    a.map(20, 14);
    mr::ai_setup(a.b);
    EXPECT_EQ(a.b.read16(0x30B348), 0xFF09u);
    EXPECT_EQ(a.b.read16(0x30B34A), 0x0108u);
    EXPECT_EQ(a.b.read16(0x3A85EA), 3u);
    EXPECT_EQ(a.b.read16(0x3A85E8), 3u);
}

TEST(AiRouteTables, EmptyItemSetLeavesNoItem) {
    AiBoot a;
    a.b.write8(0x316CDB + 1, 4);
    a.b.ee().fill(0x316DB0 + 40, 10, 0xFF);
    a.b.ee().fill(0x340B80, 120, 0x11);
    a.map(20, 14);
    mr::ai_setup(a.b);
    for (std::uint32_t e = 0; e < 10; ++e) EXPECT_EQ(a.b.read16(0x340B80 + 40 + 4 * e), 0xFFFFu) << e;
    EXPECT_EQ(a.b.read16(0x340B70 + 4), 0xFFFFu);
    EXPECT_EQ(a.b.read16(a.b.read32(0x3A853C) + 2), 0xFFFFu);
}

TEST(AiRouteTables, TargetListStartingWithANegativeGroupCountsNothing) {
    AiBoot a;
    // Objective type 2, two targets: group -1, then group 9 whole.
    a.ai.rules = {0, 2, 2, 10, 2, 10, 1, 11, 0xFF, 0, 11, 9, 0xFF};
    a.b.write32(0x3A85EC, 0x00050005);
    a.map(20, 14);
    mr::ai_setup(a.b);
    EXPECT_EQ(a.b.read16(0x3A85F8), 2u);
    EXPECT_EQ(a.b.read16(0x3A85E2), 2u);
    EXPECT_EQ(a.b.read16(0x3A85E4), 1u);
    EXPECT_EQ(a.b.read16(0x3A85EC), 0u);
    EXPECT_EQ(a.b.read16(0x3A85EE), 0u);
    EXPECT_EQ(a.b.read16(0x3A85EA), 0u);
    EXPECT_EQ(a.b.read16(0x30B34A), 0xFF09u);
    EXPECT_EQ(a.b.read16(0x30B34C), 0xFFFFu);
}

TEST(AiRouteTables, OverlongCountsAreClampedWithANote) {
    AiBoot a;
    a.ai.route_choices.assign(41, {1, 1, 1, 1, 1});
    a.ai.rules = {0, 2, 2, 10, 9, 0};
    for (int t = 0; t < 9; ++t) a.ai.rules.insert(a.ai.rules.end(), {11, 3, 0xFF});
    a.map(20, 14);
    mr::ai_setup(a.b);
    EXPECT_EQ(a.b.read16(0x3A8670), 40u);
    EXPECT_EQ(a.b.read16(0x3A85E2), 8u);
    EXPECT_EQ(a.b.read16(0x30B348 + 14), 0xFF03u);
    EXPECT_EQ(a.b.read8(0x30B348 + 16), 1u);  // the state after the list, as the reset left it
    EXPECT_TRUE(a.noted("AI set-up: 41 route-choice rows in the stage AI data; the route-choice table holds 40"));
    EXPECT_TRUE(a.noted("AI set-up: 9 objective targets in the stage AI data; the target list holds 8"));
}

TEST(AiRouteTables, SectionLeavingTheFileIsRefused) {
    for (const std::uint32_t entry : {0x0Cu, 0x18u, 0x20u}) {
        AiBoot a;
        a.map(20, 14);
        const std::uint32_t f = a.b.read32(0x3A8814);
        a.b.write32(f + entry, mr::test::heap_size(a.b, f) - 3);
        try {
            mr::ai_setup(a.b);
            ADD_FAILURE() << "entry " << entry << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("AI.DAT"), std::string::npos) << e.what();
        }
    }
    // A rules section running off the file's end.
    AiBoot a;
    a.ai.rules = {1};
    a.map(20, 14);
    const std::uint32_t f = a.b.read32(0x3A8814);
    a.b.write32(f + 0x1C, mr::test::heap_size(a.b, f) - 4);
    a.b.write32(f + mr::test::heap_size(a.b, f) - 4, 1);
    EXPECT_THROW(mr::ai_setup(a.b), std::runtime_error);
}

// The reference generator: the formulas over plain ints.
struct RefRng {
    int s1, s2, s3;
    int a, b;
    std::uint32_t linear;
    int wh(int mul = -1) {
        const auto cut = [](long v) { return static_cast<int>(static_cast<std::int16_t>(v & 0xFFFF)); };
        if (mul >= 0) {
            s1 = cut(long{s1} * mul);
            s2 = cut(long{s2} * mul);
            s3 = cut(long{s3} * mul);
        }
        const auto step = [&](int s, int k, int q, int m, int mod) {
            int v = cut(long{k} * (s % q) - long{m} * (s / q));
            return v < 0 ? v + mod : v;
        };
        s1 = step(s1, 171, 177, 2, 30269);
        s2 = step(s2, 172, 176, 35, 30307);
        s3 = step(s3, 170, 178, 63, 30323);
        return (s1 * 65536 / 30269 + s2 * 65536 / 30307 + s3 * 65536 / 30323) & 0xFFFF;
    }
    static int byte_step(int& x) {
        x = static_cast<std::int8_t>(static_cast<std::uint8_t>(x * 5 + 1));
        return x;
    }
    int lin() {
        linear = linear * 7 + 5;
        return static_cast<int>((linear >> 16) % 0xFFFF);
    }
};

TEST(AiRandomAtBoot, CampaignWordZeroZeroesWichmannHillAndLeavesByteSteps) {
    AiBoot a;
    a.map(20, 14);
    a.set_rng(1234, 4321, 999, 7, 0x80);
    a.b.write32(kCampaignSeed, 0);
    mr::ai_setup(a.b);
    EXPECT_EQ(a.b.read8(kRng + 6), 0u);  // the seeding flag is cleared again
    EXPECT_EQ(a.b.read8(kRng + 20), 36u);               // 7 * 5 + 1
    EXPECT_EQ(a.b.read8(kRng + 21), (0x80 * 5 + 1) & 0xFF);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(mr::ai_wichmann_hill(a.b), 0u);
    EXPECT_EQ(mr::ai_byte_random_a(a.b), static_cast<std::int8_t>(36 * 5 + 1));
}

TEST(AiRandomAtBoot, SeedingMultipliesFromTheCampaignWord) {
    AiBoot a;
    a.map(20, 14);
    const std::uint32_t v = 0x12349;  // & 0x1F = 9, >> 7 = 0x246, mod 7 = 5
    a.b.write32(kCampaignSeed, v);
    a.set_rng(100, 200, 300, 3, 250);
    a.b.write32(kLinearSeed, 11);
    mr::ai_setup(a.b);
    EXPECT_EQ(a.b.read16(kRng + 8), 9u);
    EXPECT_EQ(a.b.read16(kRng + 10), 0x246u);
    EXPECT_EQ(a.b.read16(kRng + 12), 5u);
    RefRng ref{100, 200, 300, 3, 250 - 256, 11};
    ref.wh(9);
    ref.a = static_cast<std::int8_t>(static_cast<std::uint8_t>(ref.a * 0x46));
    RefRng::byte_step(ref.a);
    ref.b = static_cast<std::int8_t>(static_cast<std::uint8_t>(ref.b * 5));
    RefRng::byte_step(ref.b);
    ref.lin();
    EXPECT_EQ(static_cast<std::int16_t>(a.b.read16(kRng + 14)), ref.s1);
    EXPECT_EQ(static_cast<std::int16_t>(a.b.read16(kRng + 16)), ref.s2);
    EXPECT_EQ(static_cast<std::int16_t>(a.b.read16(kRng + 18)), ref.s3);
    EXPECT_EQ(static_cast<std::int8_t>(a.b.read8(kRng + 20)), ref.a);
    EXPECT_EQ(static_cast<std::int8_t>(a.b.read8(kRng + 21)), ref.b);
    EXPECT_EQ(a.b.read32(kLinearSeed), ref.linear);
}

TEST(AiRandomAtBoot, Random7RotatesThroughFourSourcesAndMatchesReference) {
    AiBoot a;
    a.set_rng(12345, 23456, 3456, 0x91, 0x17);
    a.b.write32(kRng + 2, 0);
    a.b.write32(kLinearSeed, 0x2468ACE);
    RefRng ref{12345, 23456, 3456, static_cast<std::int8_t>(0x91), 0x17, 0x2468ACE};
    for (int round = 0; round < 3; ++round)
        for (int m = 0; m < 4; ++m) {
            int x = 0, y = 0;
            switch (m) {
                case 0: x = ref.wh(); y = RefRng::byte_step(ref.a); break;
                case 1: x = ref.wh(); y = RefRng::byte_step(ref.b); break;
                case 2: x = RefRng::byte_step(ref.a); y = ref.lin(); break;
                case 3: x = RefRng::byte_step(ref.b); y = ref.lin(); break;
            }
            ASSERT_EQ(mr::ai_random7(a.b), (x + y) & 0x7F) << round << "/" << m;
            EXPECT_EQ(a.b.read32(kRng + 2), static_cast<std::uint32_t>((m + 1) & 3));
            EXPECT_EQ(a.b.read32(kLinearSeed), ref.linear) << m;
        }
    // A rotation outside 0..3 draws nothing and gives 0.
    a.b.write32(kRng + 2, 9);
    EXPECT_EQ(mr::ai_random7(a.b), 0);
    EXPECT_EQ(a.b.read32(kRng + 2), 2u);
    EXPECT_EQ(a.b.read32(kLinearSeed), ref.linear);
}

}  // namespace
