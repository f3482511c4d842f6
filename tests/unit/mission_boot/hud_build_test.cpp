// The HUD build of the mission boot on a front-end image with the HUD fixture: the gauges of the
// player squads, set B's index runs for the unit count (and its list inside its block), the route
// markers and the kinds they show, the map frame and scissor, the objects made once per image and
// the boot log line.
#include "game/frontend/game.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/msg_work_area.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/machine/world.hpp"
#include "game/mission/boot/hud_build.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/hud_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::HudFixture;
namespace hb = hud_build_ee;

struct HudRoutePoint {
    std::int16_t x, z;
    std::uint8_t kind;
};

struct HudRig {
    test::FrontEndData data;
    test::CdaArchiveBuilder archive;
    std::unique_ptr<test::FrontEndMachine> m;
    BootLog log;
    std::uint32_t units = 0;

    explicit HudRig(std::int16_t unit_count = 6, std::int16_t groups = 2) {
        HudFixture().add_to(data, archive);
        for (std::uint32_t v = 0; v < 3; ++v) data.put8(msgee::kSortiePilot + v, 255);
        data.put16(kEeStageNumber, HudFixture().stage);
        m = std::make_unique<test::FrontEndMachine>(data, archive);
        b().log_sink = &log;
        HudFixture::prepare(b());
        units = b().alloc_zeroed(512 * 40, 16, 1);
        b().write32(world_ee::kUnitArray, units);
        b().write16(world_ee::kUnitCount, static_cast<std::uint16_t>(unit_count));
        b().write16(world_ee::kGroupCount, static_cast<std::uint16_t>(groups));
        const std::uint32_t rows = b().alloc_zeroed(3, 16, 1);
        for (std::uint32_t v = 0; v < 3; ++v) b().write8(rows + v, 0xFF);
        b().write32(world_ee::kRouteIndexTable, rows);
        b().write32(world_ee::kRouteTable, b().alloc_zeroed(16 * 4, 16, 1));
    }
    BootImage& b() const { return *m->boot; }

    // Player group v's route (row r of the route table) and its sortie pilot.
    void route(std::uint32_t v, std::uint32_t r, std::uint8_t pilot,
               const std::vector<HudRoutePoint>& points) {
        const std::uint32_t row = b().read32(world_ee::kRouteTable) + 16 * r;
        const std::uint32_t at = b().alloc_zeroed(16 * static_cast<std::uint32_t>(points.size()), 16, 1);
        for (std::size_t k = 0; k < points.size(); ++k) {
            b().write16(at + 16 * k, static_cast<std::uint16_t>(points[k].x));
            b().write16(at + 16 * k + 2, static_cast<std::uint16_t>(points[k].z));
            b().write8(at + 16 * k + 8, points[k].kind);
        }
        b().write32(row, at);
        b().write16(row + 4, static_cast<std::uint16_t>(points.size()));
        b().write8(b().read32(world_ee::kRouteIndexTable) + v, r);
        b().write8(msgee::kSortiePilot + v, pilot);
        b().write16(roster_ee::kPilotCampaignIndex + 2u * pilot, 0);
    }
    float marker(std::uint32_t v, std::uint32_t k, std::uint32_t field) const {
        return b().read_float(hb::kMarkers + hb::kMarkerGroupStride * v + hb::kMarkerSize * k + 4 * field);
    }
};

TEST(HudBuild, GaugesGivePercentOfMaxHpAnd255ForMissingGroups) {
    const struct {
        std::int8_t hp, max;
        std::uint8_t gauge;
    } units[6] = {{5, 8, 62}, {0, 0, 0}, {9, -3, 0}, {120, 100, 100}, {-4, 10, 0}, {10, 10, 100}};
    HudRig r(6, 2);
    BootImage& b = r.b();
    for (std::uint32_t u = 0; u < 9; ++u) {
        b.write8(r.units + 512 * u + 0x84, static_cast<std::uint8_t>(u < 6 ? units[u].hp : 50));
        b.write8(r.units + 512 * u + 0x87, static_cast<std::uint8_t>(u < 6 ? units[u].max : 50));
        b.write16(hb::kGaugeWords + 2 * u, 0xBEEF);
    }
    hud_build(b);
    for (std::uint32_t u = 0; u < 9; ++u) {
        SCOPED_TRACE(u);
        const std::uint8_t want = u < 6 ? units[u].gauge : 255;
        EXPECT_EQ(b.read8(hb::kGaugePercent + u), want);
        EXPECT_EQ(b.read8(msgee::kSortiePresent + u), want);
        EXPECT_EQ(b.read16(hb::kGaugeWords + 2 * u), 0);
    }
}

// Set B's index list: 0, 1, 2, 10, 21 threes, three 13s, (n - 24) fours, 21 sevens, three 13s,
// (n - 24) eights, n nines, 12 sixes, 750 fives; the set takes the first 3n + 766 entries.
std::vector<std::uint8_t> set_b_indices(std::int32_t n) {
    const std::int32_t extra = n > 24 ? n - 24 : 0;
    std::vector<std::uint8_t> list = {0, 1, 2, 10};
    const auto run = [&](std::uint8_t value, std::int32_t count) { list.insert(list.end(), count, value); };
    run(3, 21);
    run(13, 3);
    run(4, extra);
    run(7, 21);
    run(13, 3);
    run(8, extra);
    run(9, n);
    run(6, 12);
    run(5, 750);
    list.resize(static_cast<std::size_t>(3 * n + 766));
    return list;
}

TEST(HudBuild, SetBFollowsTheUnitCountAndItsListStaysInItsBlock) {
    const struct {
        std::int16_t units;
        std::uint32_t sprites;
        std::uint16_t runs[3];
    } cases[] = {{24, 838, {28, 28, 52}}, {30, 856, {28, 34, 58}}, {10, 796, {28, 28, 52}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        HudRig r(c.units, 3);
        BootImage& b = r.b();
        // A block right above where the list goes: a list written past its block reaches it.
        const std::uint32_t guard = b.alloc_top(64, 16, 77);
        for (std::uint32_t i = 0; i < 64; ++i) b.write8(guard + i, 0xA5);
        // Its header past the previous-block word: next block, free link, number and tag.
        std::uint32_t header[4] = {};
        for (std::uint32_t i = 1; i < 4; ++i) header[i] = b.read32(guard - 16 + 4 * i);
        hud_build(b);
        for (std::uint32_t i = 0; i < 64; ++i) ASSERT_EQ(b.read8(guard + i), 0xA5) << i;
        for (std::uint32_t i = 1; i < 4; ++i) EXPECT_EQ(b.read32(guard - 16 + 4 * i), header[i]) << i;
        EXPECT_LT(b.read32(guard - 16), guard - 16);  // the previous block still lies below
        EXPECT_EQ(b.read32(hb::kSetB + 44), c.sprites);
        for (std::uint32_t k = 0; k < 3; ++k) EXPECT_EQ(b.read16(hb::kSetBRuns + 2 * k), c.runs[k]) << k;
        // Sprite j shows the bank its index names: bank i of set B's chain has its image at GS block
        // 0x200 + i.
        const std::vector<std::uint8_t> want = set_b_indices(c.units);
        const std::uint32_t array = b.read32(hb::kSetB + 28);
        std::uint32_t wrong = 0;
        for (std::uint32_t j = 0; j < c.sprites; ++j)
            if (b.read32(array + 56 * j) != 0x200u + want[j] && wrong++ < 5)
                ADD_FAILURE() << "sprite " << j << " block " << b.read32(array + 56 * j);
        EXPECT_EQ(b.read32(hb::kSetA + 44), 104u);
    }
}

TEST(HudBuild, RouteMarkersSetTheKindsTheRouteShows) {
    HudRig r(6, 2);
    BootImage& b = r.b();
    r.route(0, 1, 4, {{2, 3, 0}, {7, -1, 9}, {4, 4, 2}});
    // Group 1's route has points but no valid pilot; group 2 has no route row.
    r.route(1, 2, 5, {{1, 1, 1}});
    b.write16(roster_ee::kPilotCampaignIndex + 2 * 5, 0xFFFF);
    b.write8(hb::kRouteKinds, 0xF0);
    b.write_float(hb::kMarkers + hb::kMarkerGroupStride, 99.0f);
    hud_build(b);

    EXPECT_EQ(b.read8(hb::kRouteKinds), 0x05);
    EXPECT_EQ(b.read8(hb::kRouteKindCount), 2);
    EXPECT_EQ(b.read16(hb::kKindIcons), 11);
    EXPECT_EQ(b.read16(hb::kKindIcons + 2), 13);
    EXPECT_EQ(b.read16(hb::kKindIconCount), 5);
    const std::uint16_t shown[4] = {1, 0, 1, 0};
    for (std::uint32_t k = 0; k < 4; ++k) EXPECT_EQ(b.read16(hb::kKindShown + 2 * k), shown[k]) << k;

    const std::uint16_t counts[3] = {3, 1, 1};
    for (std::uint32_t v = 0; v < 3; ++v) EXPECT_EQ(b.read16(hb::kMarkerCounts + 2 * v), counts[v]) << v;
    const float want[3][3] = {{25, 35, 0}, {75, -5, 1}, {45, 45, 0}};
    for (std::uint32_t k = 0; k < 3; ++k)
        for (std::uint32_t f = 0; f < 3; ++f) EXPECT_EQ(r.marker(0, k, f), want[k][f]) << k << "," << f;
    EXPECT_EQ(r.marker(0, 3, 2), 3.0f);   // the kind of the last point lands one record further
    EXPECT_EQ(r.marker(1, 0, 0), 99.0f);  // no valid pilot: no point filled
}

// The map frame, its sprite and the two scissors on three screens: 640 x 448 without margins, the
// same screen with margins (and other map scissor limits), and a narrower screen. The map is 20 x 15
// tiles.
TEST(HudBuild, MapFrameAndScissorsFollowTheScreenItsMarginsAndTheMap) {
    const struct {
        std::int32_t w, h, mx, my;
        float right, bottom;            // the map scissor's limits in the 608 x 416 layout
        std::int16_t frame_x, frame_y;  // in 1/16 pixel, margins included
        std::int32_t sprite_x, sprite_y;
        float left, top;
        std::uint64_t map_scissor;
    } screens[] = {
        {640, 448, 0, 0, 608, 416, 8676, 5639, 542, 352, 462, 292,
         472ull | 639ull << 16 | 290ull << 32 | 447ull << 48},
        {640, 448, 16, 12, 600, 400, 8715, 5679, 528, 342, 464, 294,
         461ull | 614ull << 16 | 282ull << 32 | 418ull << 48},
        {512, 448, 8, 24, 608, 416, 6958, 5720, 426, 333, 354, 297,
         372ull | 503ull << 16 | 274ull << 32 | 423ull << 48},
    };
    for (const auto& c : screens) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", margins " << c.mx << ", " << c.my);
        HudRig r;
        BootImage& b = r.b();
        b.write32(kScreenWidth, static_cast<std::uint32_t>(c.w));
        b.write32(kScreenLines, static_cast<std::uint32_t>(c.h));
        b.write32(kScreenMarginX, static_cast<std::uint32_t>(c.mx));
        b.write32(kScreenMarginY, static_cast<std::uint32_t>(c.my));
        b.write_float(hb::kMapScissorRight, c.right);
        b.write_float(hb::kMapScissorBottom, c.bottom);
        hud_build(b);
        EXPECT_EQ(static_cast<std::int16_t>(b.read16(0x3110F8)), c.frame_x);
        EXPECT_EQ(static_cast<std::int16_t>(b.read16(0x3110FA)), c.frame_y);
        EXPECT_EQ(b.read32(0x3110FC), 0xFFFF20u);
        EXPECT_EQ(b.read_float(hb::kMapWidth), 200.0f);
        EXPECT_EQ(b.read_float(hb::kMapDepth), 150.0f);
        EXPECT_FLOAT_EQ(b.read_float(hb::kFrameScale), 0.8f);
        EXPECT_FLOAT_EQ(b.read_float(hb::kFrameLeft), c.left);
        EXPECT_FLOAT_EQ(b.read_float(hb::kFrameTop), c.top);
        const std::uint32_t first = hb::kFrameSprites[0];
        EXPECT_EQ(b.read16(first + 8), 200);
        EXPECT_EQ(b.read8(first + 15), 8);  // ceil(log2 200)
        EXPECT_EQ(b.read8(first + 16), 8);  // ceil(log2 150)
        EXPECT_EQ(b.read16(first + 18), 0x1022 | 0x608);
        EXPECT_EQ(b.read16(first + 28), 200 << 3);
        EXPECT_EQ(b.read16(hb::kFrameSprites[1] + 18), 0x1022 | 0xE08);
        EXPECT_EQ(b.read16(hb::kFrameSprites[3] + 8), 1);

        const auto ad_data = [&](std::uint32_t word) { return b.ee().read64(b.read32(b.read32(word)) + 32); };
        const auto ad_reg = [&](std::uint32_t word) { return b.ee().read64(b.read32(b.read32(word)) + 40); };
        EXPECT_EQ(ad_reg(hb::kScissorPacket), 0x40u);
        EXPECT_EQ(ad_data(hb::kScissorPacket),
                  static_cast<std::uint64_t>(c.w - 1) << 16 | static_cast<std::uint64_t>(c.h - 1) << 48);
        EXPECT_EQ(ad_reg(hb::kMapScissorPacket), 0x40u);
        EXPECT_EQ(ad_data(hb::kMapScissorPacket), c.map_scissor);
        EXPECT_EQ(ad_reg(hb::kStatePacket1), 0x4Eu);
        EXPECT_EQ(ad_data(hb::kStatePacket1), 0x10000008Cull);
        // The blended draws' state (number sprites and the HUD's own): the last register is ALPHA_1,
        // (Cs - Cd) * As + Cd.
        for (const std::uint32_t word : {hb::kStatePacket2, hb::kStatePacket3}) {
            const std::uint32_t alpha = b.read32(b.read32(word)) + 32 + 16 * 5;
            EXPECT_EQ(b.ee().read64(alpha + 8), 0x42u) << std::hex << word;
            EXPECT_EQ(b.ee().read64(alpha), 0x44u) << std::hex << word;
        }

        // The map frame sprite: placed at the layout point, its placing adding the x margin to both
        // coordinates; scale 160 / 200 / 2.
        const std::uint32_t frame = b.read32(b.read32(hb::kFrameSet) + 28);
        EXPECT_EQ(static_cast<std::int16_t>(b.read16(frame + 20)), (c.sprite_x + c.mx) * 16);
        EXPECT_EQ(static_cast<std::int16_t>(b.read16(frame + 22)), (c.sprite_y + c.mx) * 16);
        EXPECT_FLOAT_EQ(b.read_float(frame + 40), 0.4f);
        EXPECT_NE(b.read16(frame + 18) & 0x200, 0);
    }
}

// The two bank chains' uploads: the first carries the bundle's chain at +0x20 (two banks), the
// second the chain at +0x38 (picture B's one bank); each transfer names its GS block in BITBLTBUF.
TEST(HudBuild, EachBankChainUploadCarriesItsOwnTextures) {
    HudRig r;
    BootImage& b = r.b();
    hud_build(b);
    const auto destinations = [&](std::uint32_t k) {
        const std::uint32_t chain = b.read32(hb::kChains + 4 * k);
        const std::uint32_t upload = b.read32(hb::kChains + 8 + 4 * k);
        std::vector<std::uint32_t> blocks;
        // 128 bytes per transfer, then the 64-byte flush; BITBLTBUF (0x50) is the transfer's first
        // A+D pair.
        for (std::uint32_t at = upload; at + 64 < upload + bank_upload_size(b, chain); at += 128) {
            EXPECT_EQ(b.ee().read64(at + 40), 0x50u);
            blocks.push_back(static_cast<std::uint32_t>(b.ee().read64(at + 32) >> 32 & 0x3FFF));
        }
        return blocks;
    };
    // Each bank: its CLUT (blocks from 0x3800), then its image.
    EXPECT_EQ(destinations(0), (std::vector<std::uint32_t>{0x3800, HudFixture::kUploadsId, 0x3801,
                                                           HudFixture::kUploadsId + 1u}));
    EXPECT_EQ(destinations(1), (std::vector<std::uint32_t>{0x3800, HudFixture::kUploads2Id}));
}

// The HUD's timing steps: the time unit over 30 and over 15 frames.
TEST(HudBuild, TimeStepsDivideTheTimeUnit) {
    HudRig r;
    BootImage& b = r.b();
    b.write_float(hb::kTimeUnit, 3.0f);
    hud_build(b);
    EXPECT_FLOAT_EQ(b.read_float(hb::kTimeStep30), 0.1f);
    EXPECT_FLOAT_EQ(b.read_float(hb::kTimeStep15), 0.2f);
    EXPECT_FLOAT_EQ(b.read_float(hb::kTimeStepCopy), 0.1f);
    EXPECT_EQ(b.read16(hb::kTicks30), 30);
    EXPECT_EQ(b.read16(hb::kTicks15), 15);
}

// The HUD menu: four items showing sprites 2, 3, 5 and 4 of the 9-sprite set in that order, its
// cursor on the top row, its frame sprite (0) at (300, 164); the prompt marker's list of two items
// (sprites 2 and 3) starts on its second row.
TEST(HudBuild, TheHudMenusListTheirItemsInOrder) {
    HudRig r;
    BootImage& b = r.b();
    // The prompt marker's list that an earlier scene left (the stage's message scenes may make a new one).
    const std::uint32_t marker = b.read32(msgee::kMarkerList);
    hud_build(b);
    const std::uint32_t menu = b.read32(hb::kMenuList);
    const std::int16_t items[] = {2, 3, 5, 4, -1, -1, -1};
    for (std::uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(static_cast<std::int16_t>(b.read16(menu + 2 * i)), items[i]) << i;
    EXPECT_EQ(b.read8(menu + 0x90), 4);
    EXPECT_EQ(b.read8(menu + 0x91), 4);
    EXPECT_EQ(b.read16(menu + 0x82), 1);
    EXPECT_EQ(b.read8(menu + 0x92), 0);
    const std::uint32_t frame = sprite_address(b, b.read32(hb::kNineSet), 0);
    ASSERT_NE(frame, 0u);
    EXPECT_EQ(b.read16(frame + 20), 300 << 4);
    EXPECT_EQ(b.read16(frame + 22), 164 << 4);

    const std::int16_t marker_items[] = {2, 3, -1, -1, -1, -1, -1};
    for (std::uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(static_cast<std::int16_t>(b.read16(marker + 2 * i)), marker_items[i]) << i;
    EXPECT_EQ(b.read8(marker + 0x91), 2);
    EXPECT_EQ(b.read8(marker + 0x92), 1);
}

// The number sprites: sprites 78..87 show the digits 0..9 (banks 0..9), and the 200 sprites from 88
// on show the digits of the game's digit map, ten at a time.
TEST(HudBuild, NumberSpritesFollowTheDigitMap) {
    HudRig r;
    BootImage& b = r.b();
    for (std::uint32_t k = 0; k < 10; ++k) b.write8(hb::kDigitMap + k, static_cast<std::uint8_t>((k * 7 + 3) % 10));
    hud_build(b);
    const std::uint32_t set = b.read32(hb::kNumberSet);
    const auto texture = [&](std::int32_t j) { return b.read32(sprite_address(b, set, j)); };
    for (std::int32_t d = 1; d < 10; ++d) EXPECT_NE(texture(78 + d), texture(78)) << "digit " << d;
    for (std::int32_t i = 0; i < 200; ++i)
        EXPECT_EQ(texture(88 + i), texture(78 + static_cast<std::int32_t>(b.read8(hb::kDigitMap + i % 10)))) << i;
    EXPECT_EQ(b.read16(hb::kNumberOffset), 0xFF80);
}

// The results panel: a rule at y 240 from x 60 to 580 pixels and the box behind it from (0, 0) to
// (640, 448), in 1/16 pixel with the screen offsets added.
TEST(HudBuild, ResultsPanelHoldsItsRuleAndItsBox) {
    HudRig r;
    BootImage& b = r.b();
    hud_build(b);
    const auto ox = static_cast<std::int32_t>(b.read32(0x3A7FD8)), oy = static_cast<std::int32_t>(b.read32(0x3A7FDC));
    const auto has_vertex = [&](std::uint32_t buffer, std::int32_t x, std::int32_t y) {
        for (std::uint32_t a = b.read32(buffer); a + 8 <= b.read32(buffer + 4); a += 8) {
            const std::uint64_t w = b.ee().read64(a);
            if ((w & 0xFFFF) == static_cast<std::uint16_t>(x + ox) && (w >> 16 & 0xFFFF) == static_cast<std::uint16_t>(y + oy))
                return true;
        }
        return false;
    };
    const std::uint32_t rule = b.read32(b.read32(flow_ee::kMissionResults) + 4);
    EXPECT_TRUE(has_vertex(rule, 60 << 4, 240 << 4));
    EXPECT_TRUE(has_vertex(rule, 580 << 4, 240 << 4));
    const std::uint32_t box = b.read32(hb::kResultsPanel);
    EXPECT_TRUE(has_vertex(box, 0, 0));
    EXPECT_TRUE(has_vertex(box, 640 << 4, 448 << 4));
}

TEST(HudBuild, NumberSpritesAndResultsObjectsAreMadeOncePerImage) {
    HudRig r;
    BootImage& b = r.b();
    hud_build(b);
    const std::uint32_t numbers = b.read32(hb::kNumberSet);
    const std::uint32_t results = b.read32(hb::kResultsText);
    const std::uint32_t panel = b.read32(flow_ee::kMissionResults);
    ASSERT_NE(numbers, 0u);
    ASSERT_NE(results, 0u);
    ASSERT_NE(panel, 0u);
    EXPECT_EQ(b.read32(numbers + 44), 288u);
    const std::uint32_t lists = b.read32(hb::kNumberLists);
    for (std::uint32_t i = 0; i < 9; ++i) EXPECT_EQ(b.read8(lists + 148 * i + 0x93), 9) << i;
    hud_build(b);
    EXPECT_EQ(b.read32(hb::kNumberSet), numbers);
    EXPECT_EQ(b.read32(hb::kResultsText), results);
    EXPECT_EQ(b.read32(flow_ee::kMissionResults), panel);
}

TEST(HudBuild, LogLineNamesTheBundleTheSetsAndTheDatabases) {
    HudRig r(30, 3);
    BootImage& b = r.b();
    hud_build(b);
    ASSERT_EQ(r.log.lines.size(), 1u);
    const std::uint32_t radio = b.read32(msgee::kRadioWindow);
    const std::uint32_t scene0 = b.read32(msgee::kRadioScene);
    const std::uint32_t scene4 = b.read32(hb::kOrderScene);
    EXPECT_NE(radio, 0u);
    EXPECT_NE(scene0, 0u);
    EXPECT_NE(scene4, 0u);
    EXPECT_NE(scene0, scene4);
    EXPECT_EQ(b.read8(scene0 + msgwa::kKind), 0) << "the radio's messages";
    EXPECT_EQ(b.read8(scene4 + msgwa::kKind), 4) << "the HUD's orders";
    EXPECT_EQ(r.log.lines[0], "HUD: hud/hud_bundle.bin " + hex32_text(b.read32(hb::kBundle)) +
                                  ", sets A/B 104/856 sprites, radio window " + hex32_text(radio) +
                                  ", message databases " + hex32_text(scene0) + " / " + hex32_text(scene4) +
                                  " (FUN_001cd560)");
    EXPECT_TRUE(r.log.notes.empty());
}

}  // namespace
}  // namespace mr
