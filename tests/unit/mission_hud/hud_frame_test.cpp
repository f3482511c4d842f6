// The HUD frame: the part mask, the command results, the two looping sounds, the HUD script
// request, the clock, the loss messages and the map window's mask packets.
#include "game/mission/hud/hud_frame.hpp"

#include "game/frontend/ui_text.hpp"
#include "game/gfx/gs_2d_layer.hpp"
#include "game/gfx/gs_fields.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "tests/unit/mission_hud/hud_rig.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace mr::hud_frame_tests {
namespace {

using test::HudImage;
using test::HudRig;

std::uint32_t hud_text() { return HudImage::kHudText; }
std::uint32_t glyph(std::uint32_t k) { return HudImage::kHudGlyphs + 56 * k; }

// The printed glyphs of the HUD TextObject as characters (digits, '.', ':', letters, ' ').
std::string printed(HudRig& h) {
    SimMemory m = h.mem();
    const std::uint16_t used = m.read16(hud_text() + 116);
    std::string out;
    for (std::uint32_t k = 0; k < used; ++k) {
        const std::uint32_t u = m.read16(glyph(k) + 32) / 512, v = m.read16(glyph(k) + 34) / 512;
        const std::uint32_t g = v * 4 + u;
        for (int c = 0; c < 128; ++c)
            if (ui_text::glyph_number(static_cast<std::uint8_t>(c)) == g && (c < 'A' || c > 'Z')) {
                out.push_back(static_cast<char>(c));
                break;
            }
    }
    return out;
}

TEST(HudFrame, PartMaskFromTheOptionWordAndTheHideByte) {
    const struct {
        std::uint32_t option;
        std::uint8_t hide;
        std::uint8_t mask;
    } cases[] = {
        {0, 0, 0x1F},    {0x1000, 0, 0x1B}, {0, 0x10, 0x1B},      {0x2000, 0, 0x17},
        {0, 0x04, 0x17}, {0x4000, 0, 0x0F}, {0, 0x02, 0x0F},      {0x7000, 0, 0x03},
        {0, 0x06, 0x07}, {0, 0x01, 0x1F},   {0x0100, 0x08, 0x1F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.option << " " << int{c.hide});
        HudRig h;
        h.puts.put32(0x313E50, c.option).put8(0x3A885E, c.hide);
        h.start();
        UiSystems ui = h.ui();
        EXPECT_EQ(hud_part_mask(ui), c.mask);
    }
}

// The edge cases of the frame, one row each: what is set before, what runs, what must hold after.
struct FrameCase {
    const char* name;
    std::function<void(HudRig&)> before;  // on the puts and builder
    std::uint8_t mode;
    std::function<void(HudRig&)> run;
    std::function<void(HudRig&)> check;
};

void draw(HudRig& h, std::uint16_t command) {
    UiSystems ui = h.ui();
    ui.draw_queue_clear();
    ui.hud_draw(command, 0x1F);
}
void frame(HudRig& h) { hud_frame(h.r->sim); }

TEST(HudFrame, EdgeCases) {
    const FrameCase cases[] = {
        {"mode 33 draws and plays nothing and keeps the script request",
         [](HudRig& h) { h.puts.put32(0x3A9510, 3).put16(0x340B50, 40).put16(0x3A8822, 0x0100); }, 33,
         [](HudRig& h) {
             h.r->world.groups[0].set<std::uint32_t>(12, 0);
             frame(h);
         },
         [](HudRig& h) {
             EXPECT_EQ(h.queued_count(), 0u);
             EXPECT_TRUE(h.r->sounds().empty());
             EXPECT_EQ(h.mem().read32(0x3A9510), 3u);
             EXPECT_EQ(h.mem().read8(0x3A95B4), 0u) << "the loop stance is not touched";
         }},
        {"command 0x0E05 plays 110 only", [](HudRig&) {}, 5, [](HudRig& h) { draw(h, 0x0E05); },
         [](HudRig& h) { EXPECT_EQ(h.effects(), (std::vector<std::uint32_t>{110})); }},
        {"command 0x0F00 with zoom byte 2 plays 105 and keeps 2", [](HudRig& h) { h.puts.put8(0x3112D0, 2); },
         5, [](HudRig& h) { draw(h, 0x0F00); },
         [](HudRig& h) {
             EXPECT_EQ(h.effects(), (std::vector<std::uint32_t>{105}));
             EXPECT_EQ(h.mem().read8(0x3112D0), 2u);
         }},
        {"command 0x0F00 turns zoom byte 1 to 0", [](HudRig& h) { h.puts.put8(0x3112D0, 1); }, 5,
         [](HudRig& h) { draw(h, 0x0F00); }, [](HudRig& h) { EXPECT_EQ(h.mem().read8(0x3112D0), 0u); }},
        {"command 0x0D00 plays 105, 0x0100 nothing", [](HudRig&) {}, 5,
         [](HudRig& h) {
             draw(h, 0x0D00);
             draw(h, 0x0100);
         },
         [](HudRig& h) { EXPECT_EQ(h.effects(), (std::vector<std::uint32_t>{105})); }},
        {"command 0x0605 for squad 1 copies its item entry 5",
         [](HudRig& h) {
             h.puts.put16(0x3A89B4, 1)
                 .put32(0x340BBC, 0x01030011)
                 .put32(0x340B74, 0xFFFF)
                 .put8(test::kUiScratch + 0x501, 1);
         },
         5, [](HudRig& h) { draw(h, 0x0605); },
         [](HudRig& h) {
             EXPECT_EQ(h.mem().read32(0x340B74), 0x01030011u);
             EXPECT_EQ(h.mem().read8(test::kUiScratch + 0x501), 0u);
             EXPECT_EQ(h.effects(), (std::vector<std::uint32_t>{110}));
         }},
        {"stance 9 stops the loop sound and stores 9",
         [](HudRig& h) { h.puts.put32(0x3A95B0, 0x00340002).put8(0x3A95B4, 3); }, 5,
         [](HudRig& h) {
             h.r->world.groups[0].set<std::uint32_t>(12, 9);
             draw(h, 0);
         },
         [](HudRig& h) {
             EXPECT_EQ(h.stops(), (std::vector<std::uint32_t>{0x34}));
             EXPECT_TRUE(h.effects().empty());
             EXPECT_EQ(h.mem().read32(0x3A95B0), 0u);
             EXPECT_EQ(h.mem().read8(0x3A95B4), 9u);
         }},
        {"stance 2 starts its loop sound once", [](HudRig& h) { h.puts.put16(0x340B54, 44); }, 5,
         [](HudRig& h) {
             h.r->world.groups[0].set<std::uint32_t>(12, 0x0302);
             draw(h, 0);
             draw(h, 0);
         },
         [](HudRig& h) {
             EXPECT_EQ(h.effects(), (std::vector<std::uint32_t>{44}));
             EXPECT_EQ(h.mem().read32(0x3A95B0) >> 16, 44u);
             EXPECT_EQ(h.mem().read8(0x3A95B4), 2u);
         }},
        {"outside mode 5 the loop sound stops",
         [](HudRig& h) { h.puts.put32(0x3A95B0, 0x00340002).put8(0x3A95B4, 3); }, 15,
         [](HudRig& h) { draw(h, 0); },
         [](HudRig& h) {
             EXPECT_EQ(h.stops(), (std::vector<std::uint32_t>{0x34}));
             EXPECT_EQ(h.mem().read8(0x3A95B4), 0xFFu);
         }},
        {"request 7 reads no table and ends at -1",
         [](HudRig& h) {
             h.puts.put32(0x3A9510, 7).put16(0x3349B0 + 28, 2).put16(0x3349B0 + 30, 1).put8(0x3A8D8A, 0);
         },
         5, frame,
         [](HudRig& h) {
             EXPECT_EQ(h.mem().read32(0x3A9510), 0xFFFFFFFFu);
             EXPECT_EQ(h.mem().read16(0x3A9514), 0xFFFFu);
             EXPECT_EQ(h.mem().read16(0x3A9516), 0u);
             EXPECT_EQ(h.mem().read8(0x3A8D8A), 0u) << "no entry was started";
         }},
        {"request 5 reads no table either",
         [](HudRig& h) {
             h.puts.put32(0x3A9510, 5).put16(0x3349B0 + 20, 2).put16(0x3349B0 + 22, 1).put8(0x3A8D8A, 0);
         },
         5, frame,
         [](HudRig& h) {
             EXPECT_EQ(h.mem().read16(0x3A9514), 0xFFFFu);
             EXPECT_EQ(h.mem().read8(0x3A8D8A), 0u) << "no entry was started";
         }},
        {"stance 7 starts the last loop sound of the table",
         [](HudRig& h) { h.puts.put16(0x340B50 + 14, 47).put8(0x3A95B4, 0xFF); }, 5,
         [](HudRig& h) {
             h.r->world.groups[0].set<std::uint32_t>(12, 7);
             draw(h, 0);
         },
         [](HudRig& h) {
             EXPECT_EQ(h.effects(), (std::vector<std::uint32_t>{47}));
             EXPECT_EQ(h.mem().read8(0x3A95B4), 7u);
         }},
        {"stance 8 has no loop sound",
         [](HudRig& h) { h.puts.put16(0x340B50 + 16, 48).put8(0x3A95B4, 0xFF); }, 5,
         [](HudRig& h) {
             h.r->world.groups[0].set<std::uint32_t>(12, 8);
             draw(h, 0);
         },
         [](HudRig& h) {
             EXPECT_TRUE(h.effects().empty());
             EXPECT_EQ(h.mem().read8(0x3A95B4), 8u);
         }},
        {"a window open leaves the pending entry for later",
         [](HudRig& h) { h.puts.put32(0x3A9510, 1).put8(0x3A88D0, 2).put16(0x3A9514, 4).put16(0x3A9516, 1); },
         5, frame,
         [](HudRig& h) {
             EXPECT_EQ(h.mem().read32(0x3A9510), 0xFFFFFFFFu);
             EXPECT_EQ(h.mem().read16(0x3A9514), 4u);
             EXPECT_EQ(h.mem().read16(0x3A9516), 1u);
         }},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        HudRig h;
        c.before(h);
        h.start(c.mode);
        c.run(h);
        c.check(h);
    }
}

TEST(HudFrame, TheScriptRequestPicksItsTableEntry) {
    HudRig h;
    // Request 2's entry has bit 15 set: the player ends it at once, so the frame clears it again.
    h.puts.put32(0x3A9510, 2).put16(0x3349B0 + 8, 0x8006).put16(0x3349B0 + 10, 1).put8(0x3A88D0, 2);
    h.start();
    frame(h);
    EXPECT_EQ(h.mem().read16(0x3A9514), 0xFFFFu) << "no lookup while a window is open";
    h.mem().write8(0x3A88D0, 0);
    h.mem().write32(0x3A9510, 2);
    frame(h);
    EXPECT_EQ(h.mem().read16(0x3A9514), 0xFFFFu);
    EXPECT_EQ(h.mem().read16(h.kHudScript + 0x5FCE), 0xFFFFu);
    EXPECT_EQ(h.mem().read32(0x3A9510), 0xFFFFFFFFu);
}

TEST(HudFrame, TheAlertStartsOnARiseToSixtyFourAndStopsBelowThirtyTwo) {
    HudRig h;
    h.start();
    h.r->world.groups[0].set<std::uint32_t>(12, 1);
    const struct {
        std::int8_t output;
        std::size_t alerts;  // sound 106 played so far
        std::size_t stops;
        std::uint8_t on;
    } steps[] = {{30, 0, 0, 0}, {70, 1, 0, 1}, {70, 1, 0, 1}, {31, 1, 1, 0}, {70, 2, 1, 1}};
    for (const auto& s : steps) {
        h.r->world.ai_regions[0].bytes[0] = static_cast<std::uint8_t>(s.output);
        UiSystems ui = h.ui();
        ui.sensor_alert_sound();
        const auto e = h.effects();
        EXPECT_EQ(static_cast<std::size_t>(std::count(e.begin(), e.end(), 106u)), s.alerts) << int{s.output};
        EXPECT_EQ(h.stops().size(), s.stops) << int{s.output};
        EXPECT_EQ(h.mem().read8(0x3A8C54), s.on) << int{s.output};
        EXPECT_EQ(static_cast<std::int16_t>(h.mem().read16(0x3A8C48)), s.output);
    }
    // Stance 0 stops a running alert; leaving mode 5 stops it too.
    h.r->world.groups[0].set<std::uint32_t>(12, 0);
    h.ui().sensor_alert_sound();
    EXPECT_EQ(h.mem().read8(0x3A8C54), 0u);
    EXPECT_EQ(h.stops().size(), 2u);
}

TEST(HudFrame, TheAlertStartsAtSixtyFourAndStopsOnlyBelowThirtyTwo) {
    HudRig h;
    h.start();
    h.r->world.groups[0].set<std::uint32_t>(12, 1);
    const struct {
        std::int8_t output;
        std::uint8_t on;
    } steps[] = {{63, 0}, {64, 1}, {32, 1}, {31, 0}};
    for (const auto& s : steps) {
        h.r->world.ai_regions[0].bytes[0] = static_cast<std::uint8_t>(s.output);
        h.ui().sensor_alert_sound();
        EXPECT_EQ(h.mem().read8(0x3A8C54), s.on) << int{s.output};
    }
    EXPECT_EQ(h.effects(), (std::vector<std::uint32_t>{106}));
    EXPECT_EQ(h.stops().size(), 1u);
}

TEST(HudFrame, TheViewIndicatorTurnsBelowFiftyAndAboveOneTwentyEight) {
    // Camera mode 4: the level moves by 2 a frame and turns when it is below 50 or above 128
    // before the step; sprite 9 of the HUD set takes it as its alpha.
    struct Case {
        std::uint8_t level, direction;
        std::vector<int> levels;
    };
    const Case cases[] = {{52, 0, {50, 48, 50, 52}}, {126, 1, {128, 130, 128, 126}}, {49, 0, {51, 53}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.level));
        HudRig h;
        h.puts.put16(0x3109A4, 4).put8(0x3A8F02, c.level).put8(0x3A8F03, c.direction);
        h.start();
        std::vector<int> levels;
        for (std::size_t k = 0; k < c.levels.size(); ++k) {
            draw(h, 0);
            levels.push_back(h.mem().read8(0x3A8F02));
            EXPECT_EQ(h.mem().read8(HudImage::hud_sprite(9) + 55), h.mem().read8(0x3A8F02));
        }
        EXPECT_EQ(levels, c.levels);
        EXPECT_TRUE(h.has(HudImage::hud_sprite(9)));
    }
}

// The view indicator shows in camera modes 4, 5 and 10 only.
TEST(HudFrame, TheViewIndicatorShowsInCameraModesFourFiveAndTen) {
    for (const std::uint16_t mode : {2, 3, 4, 5, 9, 10}) {
        SCOPED_TRACE(mode);
        HudRig h;
        h.puts.put16(0x3109A4, mode).put8(0x3A8F02, 60).put8(0x3A8F03, 0);
        h.start();
        draw(h, 0);
        const bool shown = mode == 4 || mode == 5 || mode == 10;
        EXPECT_EQ(h.has(HudImage::hud_sprite(9)), shown);
        EXPECT_EQ(h.mem().read8(0x3A8F02), shown ? 58u : 60u);
    }
}

// The clock's text shows while the clock part is on or a time limit runs; its sprite (7) while
// the clock part is on or no limit runs, once the clock has started.
TEST(HudFrame, TheClockAndItsSpriteByThePartBitAndTheTimeLimit) {
    const struct {
        const char* name;
        std::uint8_t mask;
        std::uint32_t limit;
        bool text, sprite;
    } cases[] = {{"clock part, no limit", 0x1F, 0xFFFFFFFF, true, true},
                 {"clock part, a limit", 0x1F, 300, true, true},
                 {"no clock part, a limit", 0x1D, 300, true, false},
                 {"no clock part, no limit", 0x1D, 0xFFFFFFFF, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HudRig h;
        h.puts.put32(0x340BF8, 7407).put32(0x313608, 1u << 22).put32(0x3A8BA8, c.limit);
        h.start();
        UiSystems ui = h.ui();
        ui.hud_draw(0, c.mask);
        EXPECT_EQ(printed(h).empty(), !c.text);
        EXPECT_EQ(h.has(HudImage::hud_sprite(7)), c.sprite);
    }
}

TEST(HudFrame, TheSensorOutputOfASquadOutsideTheRegionIsAFault) {
    HudRig h;
    h.start();
    h.r->world.ai_regions[0].bytes.resize(1);
    h.mem().write16(0x3A89B4, 2);
    UiSystems ui = h.ui();
    EXPECT_THROW(ui.sensor_alert_sound(), std::out_of_range);
}

// The clock's colour and fields by the mission time (frames x 100 / 60).
TEST(HudFrame, ClockColourAndFields) {
    const struct {
        std::int32_t frames;
        std::uint8_t r, g, b;
        const char* text;
    } cases[] = {
        {0, 180, 20, 20, "0:0.0"},       // t 0
        {3599, 180, 20, 20, "0:59.98"},  // t 5998, still under a minute
        {3600, 200, 200, 0, "1:0.0"},    // t 6000
        {7407, 200, 200, 0, "2:3.45"},   // t 12345
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        HudRig h;
        h.puts.put32(0x340BF8, static_cast<std::uint32_t>(c.frames)).put32(0x313608, 1u << 22);
        h.puts.put_float(0x3A7D0C, 0.25f).put_float(0x3A7D10, 590.0f);
        h.start();
        draw(h, 0);
        SimMemory m = h.mem();
        EXPECT_EQ(m.read8(hud_text() + 112), c.r);
        EXPECT_EQ(m.read8(hud_text() + 113), c.g);
        EXPECT_EQ(m.read8(hud_text() + 114), c.b);
        EXPECT_EQ(printed(h), c.text);
        // The hundredths at the x of EE 0x3A7D10 and y 38.
        const std::uint16_t used = m.read16(hud_text() + 116);
        EXPECT_EQ(static_cast<std::int16_t>(m.read16(glyph(used - 1u) + 22)), 38 * 16);
        EXPECT_TRUE(h.has(HudImage::hud_sprite(7))) << "the clock's sprite";
    }
}

TEST(HudFrame, NoClockTextUntilTheClockStarts) {
    HudRig h;
    h.puts.put32(0x340BF8, 7407);
    h.start();
    draw(h, 0);
    EXPECT_EQ(printed(h), "");
    EXPECT_FALSE(h.has(HudImage::hud_sprite(7)));
    EXPECT_EQ(h.mem().read8(hud_text() + 112), 200u) << "the colour is set all the same";
}

TEST(HudFrame, LossMessagesOfSquadsZeroAndTwo) {
    HudRig h;
    // Squads 0 and 2: member 0's displayed health 0 with its damage timer running; squad 1's
    // timer has run out.
    h.puts.put8(0x31360B, 0)
        .put16(0x313614, 5)
        .put8(0x31360E, 0)
        .put16(0x31361A, 0)
        .put8(0x313611, 0)
        .put16(0x313620, 299);
    h.start();
    UiSystems ui = h.ui();
    ui.draw_queue_clear();
    ui.text_object_queue(hud_text(), 1);
    ui.squad_loss_messages();
    EXPECT_EQ(printed(h), "lost alost c");
    SimMemory m = h.mem();
    const struct {
        std::uint32_t glyph;
        std::uint8_t r, g, b;
        std::int16_t y;
    } rows[] = {{0, 20, 20, 255, 240}, {5, 20, 20, 255, 240}, {6, 20, 255, 20, 260}, {11, 20, 255, 20, 260}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.glyph);
        EXPECT_EQ(m.read8(glyph(r.glyph) + 52), r.r);
        EXPECT_EQ(m.read8(glyph(r.glyph) + 53), r.g);
        EXPECT_EQ(m.read8(glyph(r.glyph) + 54), r.b);
        EXPECT_EQ(static_cast<std::int16_t>(m.read16(glyph(r.glyph) + 22)), r.y * 16);
    }
    EXPECT_TRUE(h.has(HudImage::map_buffer(0))) << "the base packet";
}

TEST(HudFrame, NoLossMessageWithoutADrop) {
    HudRig h;
    h.puts.put8(0x31360B, 0).put16(0x313614, 0);
    h.start();
    UiSystems ui = h.ui();
    ui.draw_queue_clear();
    ui.squad_loss_messages();
    EXPECT_EQ(h.queued_count(), 0u);
}

// The A+D data of register `reg` in the packet at `start` (pairs from start + 32).
std::uint64_t ad_value(SimMemory& m, std::uint32_t start, std::uint64_t reg) {
    for (std::uint32_t at = start + 32; at < start + 32 + 16 * 8; at += 16)
        if (m.read32(at + 8) == reg)
            return static_cast<std::uint64_t>(m.read32(at)) | static_cast<std::uint64_t>(m.read32(at + 4))
                                                                  << 32;
    ADD_FAILURE() << "no register " << reg;
    return 0;
}

TEST(HudFrame, NeedleSensorLightAndFocusedUnitMarker) {
    const struct {
        const char* name;
        std::uint8_t mode;
        std::uint16_t flags142;  // of the selected squad's current member
        std::uint8_t byte150;    // its byte +150
        std::uint8_t light;      // the sensor light's alpha
        std::uint16_t member = 0;  // the squad's current member
    } cases[] = {{"the sensor output", 5, 0, 0, 45},
                 {"a mission phase above 0", 15, 0, 0, 128},
                 {"the member's bit 0 of +142", 5, 1, 0, 128},
                 {"the member's bit 1 of +150", 5, 0, 2, 128},
                 {"bit 0 of +150 does not light it", 5, 0, 1, 45},
                 {"current member 1's bit 0 of +142", 5, 1, 0, 128, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HudRig h;
        h.puts.put_float(0x310924, 30.0f * 3.14159265f / 180.0f);
        h.start(c.mode);
        h.r->world.ai_regions[0].bytes[0] = 45;
        h.unit(0).set<std::uint16_t>(470, c.member);
        for (const int u : {0, int{c.member}}) {
            h.unit(u).set<float>(0, 1500.0f);
            h.unit(u).set<float>(8, 600.0f);
            h.unit(u).set<std::uint32_t>(144, h.unit(u).u32(144) | 0x200);  // shown on the map
        }
        h.unit(c.member).set<std::uint16_t>(142, c.flags142);
        h.unit(c.member).set<std::uint8_t>(150, c.byte150);
        draw(h, 0);
        SimMemory m = h.mem();
        EXPECT_EQ(m.read8(HudImage::map_sprite(2) + 55), c.light);
        // Squad 0's position for the route overlay.
        EXPECT_EQ(m.read_float(0x1EE47A8), 1500.0f);
        EXPECT_EQ(m.read_float(0x1EE47AC), 600.0f);
        EXPECT_NEAR(m.read_float(HudImage::map_sprite(1) + 48), -30.0f, 1e-3f)
            << "the needle turns against the heading";
        EXPECT_NEAR(m.read_float(HudImage::map_sprite(3) + 48), 30.0f, 1e-3f);
        // C = 16 / 30; the picture's left edge 400 - 160 C / 2, its top 300 - 120 C / 2, the offset 160.
        EXPECT_EQ(static_cast<std::int16_t>(m.read16(HudImage::map_sprite(3) + 20)), 437 * 16);
        EXPECT_EQ(static_cast<std::int16_t>(m.read16(HudImage::map_sprite(3) + 22)), 396 * 16);
        EXPECT_TRUE(h.has(HudImage::map_sprite(3)));
        EXPECT_TRUE(h.has(HudImage::map_sprite(0))) << "the overview picture's sprite";
        // The map set's bank 2 cycles: entry 14's colour moves to entry 1; bank 1 stays.
        EXPECT_EQ(m.read32(HudImage::kMapBanks + 0x80 * 2 + 32 + 4), 0x01010101u * (32 + 14));
        EXPECT_EQ(m.read32(HudImage::kMapBanks + 0x80 * 1 + 32 + 4), 0x01010101u * (16 + 1));
    }
}

// The overview picture's sprite (0 of the map set) and its marks follow the overview part alone,
// the map window's needle and sensor light (sprites 1 and 2) the map part.
TEST(HudFrame, TheOverviewAndTheMapWindowByTheirOwnParts) {
    const struct {
        std::uint8_t mask;
        bool overview, map;
    } cases[] = {{0x0F, false, true}, {0x1B, true, false}, {0x1F, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.mask});
        HudRig h;
        h.start();
        UiSystems ui = h.ui();
        ui.draw_queue_clear();
        ui.hud_draw(0, c.mask);
        EXPECT_EQ(h.has(HudImage::map_sprite(0)), c.overview);
        EXPECT_EQ(h.has(HudImage::map_sprite(2)), c.map);
    }
}

// The loss messages show in the running mission and in modes 15 to 17, not in other modes.
TEST(HudFrame, LossMessagesInModesFiveAndFifteenToSeventeen) {
    for (const std::uint8_t mode : {5, 14, 15, 17, 18}) {
        SCOPED_TRACE(int{mode});
        HudRig h;
        h.puts.put8(0x31360B, 0).put16(0x313614, 5);
        h.start(mode);
        draw(h, 0);
        const bool shown = mode == 5 || (mode >= 15 && mode <= 17);
        EXPECT_EQ(printed(h), shown ? "lost a" : "");
    }
}

TEST(HudFrame, RadioEntryOfKindTwoHidesTheFocusedUnitMarker) {
    HudRig h;
    // The radio table's current entry 2: message 3's skip class is 2.
    h.puts.put16(HudRig::kRadio + 0x5FCE, 2).put16(HudRig::kRadio + 0x5EC6 + 6, 2);
    h.start();
    draw(h, 0);
    EXPECT_FALSE(h.has(HudImage::map_sprite(3)));
    EXPECT_FALSE(h.has(HudImage::map_buffer(5))) << "nor the range circles";
}

// The map window's two mask packets on three screens: 640 x 448 without margins, with margins 8 and
// 4, and 512 wide with them. The scissor is the window's box of the 608 x 416 layout (16..182 by
// 260..the bottom word's 400) scaled to the screen less its margins; FRAME_1 takes the screen's
// width in 64-pixel units and alternates its buffer with the frame counter.
TEST(HudFrame, MapWindowMaskPackets) {
    const struct {
        std::uint32_t width, lines, mx, my;
        std::uint64_t scissor;
        std::uint64_t frame;  // FRAME_1 without its buffer and mask
    } screens[] = {
        {640, 448, 0, 0, 0x01AD011700BF0010u, 0x020A0000u},
        {640, 448, 8, 4, 0x01A9011400BC0010u, 0x020A0000u},
        {512, 448, 8, 4, 0x01A901140096000Du, 0x02080000u},
    };
    for (std::size_t i = 0; i < 2 * std::size(screens); ++i) {
        const auto& screen = screens[i / 2];
        const std::uint32_t counter = i % 2;
        SCOPED_TRACE(testing::Message() << screen.width << " x " << screen.lines << ", margins " << screen.mx
                                        << ", " << screen.my << ", counter " << counter);
        HudRig h;
        h.puts.put32(0x3A800C, counter);
        h.puts.put32(kScreenWidth, screen.width).put32(kScreenLines, screen.lines);
        h.puts.put32(kScreenMarginX, screen.mx).put32(kScreenMarginY, screen.my);
        h.start();
        draw(h, 0);
        SimMemory m = h.mem();
        const std::uint32_t first = HudImage::map_buffer(1), second = HudImage::map_buffer(4);
        const std::uint64_t fbp = counter == 0 ? 0x46 : 0;
        EXPECT_EQ(ad_value(m, first, 0x40), screen.scissor);
        EXPECT_EQ(ad_value(m, first, 0x47), 0x30003u);
        EXPECT_EQ(ad_value(m, first, 0x4C), 0x00FFFFFF00000000u | screen.frame | fbp);
        EXPECT_EQ(ad_value(m, second, 0x40), screen.scissor);
        EXPECT_EQ(ad_value(m, second, 0x47), 0x3C00Du);
        EXPECT_EQ(ad_value(m, second, 0x4C), 0xFF00000000000000u | screen.frame | fbp);
        // Sealed: three A+D pairs, the write position behind the ret tag.
        EXPECT_EQ(m.read32(HudImage::map_record(1) + 4), first + 32 + 48 + 16);
        // Queued in order: the first packet, sprite 1 of the HUD set, the second packet.
        const auto q = h.queued();
        const auto at = [&](std::uint32_t a) { return std::find(q.begin(), q.end(), a) - q.begin(); };
        ASSERT_NE(at(first), static_cast<std::ptrdiff_t>(q.size()));
        EXPECT_EQ(at(HudImage::hud_sprite(1)), at(first) + 1);
        EXPECT_EQ(at(second), at(first) + 2);
    }
}

// The 2D layer reads the two mask packets: sprite 1 of the HUD set writes only the destination
// alpha, and what the map window draws after the second packet is under the destination-alpha test.
TEST(HudFrame, TheLayerDrawsTheMapWindowInsideItsAlphaMask) {
    HudRig h;
    // Shown (flag 0x1000): sprite 1 of the HUD set, the map window's frame and its picture layers.
    for (const std::uint32_t s : {HudImage::hud_sprite(1), 0x31111Cu, 0x311154u, 0x31118Cu})
        h.puts.put16(s + 18, 0x1000);
    h.start();
    UiSystems ui = h.ui();
    ui.draw_queue_clear();
    ui.hud_draw(0, 0x07);
    Gs2dLayer layer{GsMemory{}};
    layer.build_frame(h.r->sim);
    const auto& prims = layer.prims;
    std::vector<std::size_t> alpha_only;
    for (std::size_t i = 0; i < prims.size(); ++i)
        if (prims[i].fbmsk == kAlphaOnlyMask) alpha_only.push_back(i);
    ASSERT_EQ(alpha_only.size(), 2u) << "the two triangles of sprite 1";
    EXPECT_EQ(alpha_only[1], alpha_only[0] + 1);
    for (std::size_t i = 0; i < alpha_only[0]; ++i) EXPECT_EQ(prims[i].test & kTestDate, 0u) << i;
    ASSERT_GE(prims.size(), alpha_only[1] + 7) << "the frame and the two picture layers";
    for (std::size_t i = alpha_only[1] + 1; i < alpha_only[1] + 7; ++i) {
        EXPECT_NE(prims[i].test & kTestDate, 0u) << i;
        EXPECT_EQ(prims[i].fbmsk, 0xFF000000u) << i;
    }
}

TEST(HudFrame, WithoutTheMapPartNoMaskPackets) {
    HudRig h;
    h.start();
    UiSystems ui = h.ui();
    ui.draw_queue_clear();
    ui.hud_draw(0, 0x1B);
    EXPECT_FALSE(h.has(HudImage::map_buffer(1)));
    EXPECT_FALSE(h.has(HudImage::map_buffer(4)));
    EXPECT_TRUE(h.has(HudImage::map_buffer(2))) << "the state after the map window";
}

TEST(HudFrame, TheRadarSwitchTogglesInTheRunningMission) {
    HudRig h;
    h.puts.put16(0x3A8822, 0x0100);
    h.start();
    draw(h, 0);
    EXPECT_EQ((h.mem().read32(0x313608) >> 20) & 3, 1u);
    EXPECT_EQ(h.effects(), (std::vector<std::uint32_t>{110}));
    draw(h, 0);
    EXPECT_EQ((h.mem().read32(0x313608) >> 20) & 3, 0u);
}

TEST(HudFrame, CommandPanelOffSetsItsPosition) {
    HudRig h;
    h.puts.put32(0x313E50, 0x100).put16(0x313604, 0).put32(0x313608, 1u << 18);
    h.start();
    draw(h, 0);
    EXPECT_EQ(h.mem().read16(0x313604), 0xFF80u);
    EXPECT_EQ((h.mem().read32(0x313608) >> 18) & 3, 0u) << "the slide request is cleared";
}

}  // namespace
}  // namespace mr::hud_frame_tests
