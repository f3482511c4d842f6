// The title screen: its build over the title pack, the per-frame drawing, the prompt, the idle end,
// the movie and LOAD states, the release and the campaign data reset of each build.
#include "tests/unit/title_screen/title_rig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using mr::test::TitleRig;
using mr::test::TitleSetup;
namespace tt = mr::titleee;

using tt::kCross;
using tt::kStart;

// ---- The build

TEST(TitleBuild, CountsTheSavesAndSizesTheMainMenu) {
    const struct {
        std::int32_t saves;
        std::int16_t items;
        std::int16_t cursor_after_prompt;
        const char* message;
    } cases[] = {
        {0, 2, 0, "title: screen built (2 menu items, 0 saves)"},
        {1, 3, 1, "title: screen built (3 menu items, 1 saves)"},
        {2, 3, 1, "title: screen built (3 menu items, 2 saves)"},
        {15, 3, 1, "title: screen built (3 menu items, 15 saves)"},
    };
    for (const auto& c : cases) {
        TitleSetup setup;
        setup.saves = c.saves;
        TitleRig t(setup);
        EXPECT_EQ(t.frame(), 0);
        EXPECT_TRUE(t.has_message(c.message)) << c.saves;
        EXPECT_EQ(t.word(tt::kSaveCount), c.saves);
        EXPECT_EQ(t.word(tt::kMainCount), c.items);
        t.to_main_menu();
        ASSERT_EQ(t.state(), 3);
        EXPECT_EQ(t.cursor(), c.cursor_after_prompt) << c.saves;
    }
}

TEST(TitleBuild, MovieMenuHasFourItemsWhenClearedOrUnlocked) {
    const struct {
        bool cleared, unlock;
        std::int16_t items;
    } cases[] = {{false, false, 2}, {true, false, 4}, {false, true, 4}, {true, true, 4}};
    for (const auto& c : cases) {
        TitleSetup setup;
        setup.cleared = c.cleared;
        setup.cheat_unlock = c.unlock;
        TitleRig t(setup);
        t.frame();
        EXPECT_EQ(t.word(tt::kMovieCount), c.items) << c.cleared << c.unlock;
    }
}

TEST(TitleBuild, EachObjectTakesItsRowsBlockPlaceAndFlags) {
    TitleSetup setup;
    setup.files.block_sizes = std::vector<std::uint16_t>(31, 8);
    setup.files.block_sizes[30] = 16;  // object 0's block: a 16 x 16 background
    TitleRig t(setup);
    const std::uint32_t before = t.heap_in_use();
    t.frame();
    mr::BootImage& b = t.boot();
    for (std::int32_t i = 0; i < tt::kObjects; ++i) {
        SCOPED_TRACE(i);
        const std::uint32_t h = t.handle(i), s = t.sprite(i);
        ASSERT_NE(h, 0u);
        ASSERT_NE(s, 0u);
        // The handle owns a copy of the row's block, not the pack.
        const auto block = mr::test::title_pack_block(30 - i, i == 0 ? 16 : 8);
        std::vector<std::uint8_t> copy(block.size());
        b.ee().read_bytes(b.read32(h), copy);
        EXPECT_EQ(copy, block);
        EXPECT_EQ(b.read8(h + 8), 1);
        // Placed by the row, centred on the picture, alpha blending from the row's flags.
        EXPECT_EQ(static_cast<std::int16_t>(b.read16(s + mr::kSpriteX)), (16 + i) * 16);
        EXPECT_EQ(static_cast<std::int16_t>(b.read16(s + mr::kSpriteY)), (8 + 2 * i) * 16);
        const std::uint16_t size = i == 0 ? 16 : 8;
        EXPECT_EQ(b.read16(s + 28), size * 8);
        EXPECT_EQ(b.read16(s + 30), size * 8);
        EXPECT_NE(b.read16(s + mr::kSpriteFlags) & 0x0008, 0);
        const bool hidden_by_row = (i >= 4 && i <= 14) || (i >= 18 && i <= 25);
        EXPECT_EQ(t.shown(s), !hidden_by_row);
    }
    // The background spans the screen's width (640 / 512) at its own height.
    const std::uint32_t bg = t.sprite(0);
    EXPECT_EQ(b.read_float(bg + mr::kSpriteScaleX), 1.25f);
    EXPECT_EQ(b.read_float(bg + mr::kSpriteScaleY), 1.0f);
    // The pack is gone: what stays is two packets, 31 handles with their copies and upload
    // chains, and 31 sprites.
    EXPECT_EQ(b.read32(tt::kPackWord), 0u);
    EXPECT_GT(t.heap_in_use(), before);
    EXPECT_NE(b.read32(tt::kPacketA), 0u);
    EXPECT_NE(b.read32(tt::kPacketB), 0u);
}

TEST(TitleBuild, ClearedCampaignExchangesItsPictures) {
    TitleRig plain;
    plain.frame();
    TitleSetup setup;
    setup.cleared = true;
    TitleRig cleared(setup);
    cleared.frame();
    // The same heap history gives the same addresses; the exchange shows in the tables alone.
    const std::vector<std::pair<std::int32_t, std::int32_t>> handles = {{1, 30}, {30, 1}, {20, 29}, {29, 20}};
    for (const auto& [i, from] : handles) EXPECT_EQ(cleared.handle(i), plain.handle(from)) << i;
    EXPECT_EQ(cleared.sprite(20), plain.sprite(29));
    EXPECT_EQ(cleared.sprite(29), plain.sprite(20));
    EXPECT_EQ(cleared.sprite(1), plain.sprite(1));
    EXPECT_EQ(cleared.sprite(30), plain.sprite(30));
}

TEST(TitleBuild, MissingPackThrowsTheLoadersError) {
    TitleSetup setup;
    setup.data = [](mr::test::FrontEndData& d) { d.put_string(tt::kPackName, "usr/ovo/dat/nothere.bin"); };
    TitleRig t(setup);
    try {
        t.frame();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "CDA.PAK has no entry usr/ovo/dat/nothere.bin");
    }
}

TEST(TitleBuild, StartsTheOpeningStreamOnce) {
    TitleRig t;
    t.frame();
    EXPECT_EQ(t.word(tt::kStream), 4);
    EXPECT_EQ(t.stream_starts(), 1u);
    EXPECT_NE(t.game().fe_stream_status(4), 0);
}

// ---- Campaign data reset

TEST(CampaignDataReset, RestoresTheFlaggedInitialCopyAndClearsTheRest) {
    for (const bool flagged : {false, true}) {
        SCOPED_TRACE(flagged);
        TitleRig t;
        mr::BootImage& b = t.boot();
        b.ee().fill(0x313CE0, 0x31BA44 + 32052 - 0x313CE0, 0x5A);  // header, data and initial copy
        b.write8(0x313CEC, flagged ? 0x03 : 0x02);
        for (std::uint32_t k = 1; k < 12; ++k) b.write8(0x313CEC + k, 0x10 + k);
        b.write32(0x31BA44, 0x11223344);
        b.write32(0x31BA44 + 32048, 0x55667788);
        b.write32(0x31BA44 + 0x313E50 - 0x313D10, 0x00100000);  // the copy's option word: vibration on
        b.write8(0x3A82D5, 7);
        b.ee().fill(0x33DA48, 270, 0xEE);

        t.fe().campaign_data_reset();

        if (flagged) {
            // Bit 1 set on the copied first byte; the other header bytes as copied.
            EXPECT_EQ(b.read8(0x313CE0), 0x03 | 0x02);
            for (std::uint32_t k = 1; k < 12; ++k) EXPECT_EQ(b.read8(0x313CE0 + k), 0x10 + k);
            EXPECT_EQ(b.read32(0x313D10), 0x11223344u);
            EXPECT_EQ(b.read32(0x313D10 + 32048), 0x55667788u);
            EXPECT_EQ(b.read8(0x3A82D5), 1);
        } else {
            EXPECT_EQ(b.read8(0x313CE0), 0x5A);
            EXPECT_EQ(b.read32(0x313D10), 0x5A5A5A5Au);
            EXPECT_EQ(b.read8(0x3A82D5), 7);
        }
        // The deployment area (after the option word) and the new-item marks are cleared, the
        // bytes after them are not; the roster's reset then writes its defaults into the area:
        // the team-setup byte, the remembered sortie and the sortie slots (pilots 0 and 1), their
        // availability, the saved band indices and the empty supply lists.
        const auto value_after_reset = [](std::uint32_t a) -> std::uint8_t {
            if (a == 0x313E72) return 33;
            if (a == 0x313E92 || a == 0x316CDC) return 1;
            if (a == 0x313E93 || a == 0x316CDD) return 255;
            if (a == 0x313F09 || a == 0x313F0A) return 2;
            if (a >= 0x316DB0 && a < 0x316DB0 + 300) return 255;
            // Without a UI data file the records read as zeros: no band holds rank 0 (index 63).
            if (a >= 0x313EEB && a < 0x313EEB + 30) return 63;
            return 0;
        };
        std::uint32_t differing = 0;
        for (std::uint32_t a = 0x313E70; a < 0x313E70 + 12396; ++a)
            if (b.read8(a) != value_after_reset(a) && ++differing < 5) ADD_FAILURE() << std::hex << a;
        EXPECT_EQ(differing, 0u);
        EXPECT_EQ(b.read8(0x313E70 + 12396), 0x5A);
        for (std::uint32_t k = 0; k < 270; ++k) EXPECT_EQ(b.read8(0x33DA48 + k), 0) << k;
        EXPECT_EQ(b.read8(0x33DA48 + 270), 0);  // never written
        // The roster reset runs without the pre-mission screens' table: nothing is noted.
        EXPECT_TRUE(t.game().notes().empty());
    }
}

TEST(CampaignDataReset, EachTitleRecountsTheSavesAndResetsAgain) {
    TitleSetup setup;
    setup.saves = 1;
    TitleRig t(setup);
    t.fe().set_frame_step(2);
    mr::BootImage& b = t.boot();
    b.write8(0x313E70, 9);
    t.frame();
    EXPECT_EQ(b.read8(0x313E70), 0);
    EXPECT_EQ(t.word(tt::kSaveCount), 1);
    // Idle to the end (result 1), as before an attract movie.
    std::int32_t result = 0;
    for (int i = 0; i < 3000 && result == 0; ++i) result = t.frame();
    ASSERT_EQ(result, 1);
    ASSERT_EQ(t.state(), 0);
    b.write8(0x313E70, 9);
    b.write8(mr::test::kCardRows + 12, 1);
    t.frame();
    EXPECT_EQ(b.read8(0x313E70), 0);
    EXPECT_EQ(t.word(tt::kSaveCount), 2);
    EXPECT_TRUE(t.has_message("title: screen built (3 menu items, 2 saves)"));
}

// ---- Fade-in and prompt

TEST(TitleFadeIn, TakesOneSecondUnlessStartEndsItInOneFrame) {
    // frame (1-based) at which the prompt state begins: the build, then 60 fade frames.
    TitleRig plain;
    plain.frame();
    EXPECT_EQ(plain.run_while([&] { return plain.state() == 1; }), 60);

    TitleRig skipped;
    skipped.frame();
    skipped.frame();
    skipped.frame(kStart);
    EXPECT_EQ(skipped.state(), 1);
    EXPECT_EQ(skipped.fade_level(), 0.0f);  // clear after the START frame's fade step
    skipped.frame();
    EXPECT_EQ(skipped.state(), 2);
}

TEST(TitlePrompt, ZoomsInWaitsBlinksOnStartAndZoomsOut) {
    TitleRig t;
    t.run_to(2);
    const std::uint32_t p = t.sprite(tt::kPrompt);
    EXPECT_FALSE(t.shown(p));
    t.frame();  // sub-state 0 and the first zoom-in frame
    EXPECT_TRUE(t.shown(p));
    EXPECT_EQ(t.sub(), 1);
    // Zoom in over trunc(60 x 0.25) frames: y scale 0 -> 1, x scale 5 -> 1, clamped as stored.
    const int zoom_in = 1 + t.run_while([&] { return t.sub() == 1; });
    EXPECT_EQ(zoom_in, 15);
    EXPECT_NEAR(t.boot().read_float(p + mr::kSpriteScaleY), 1.0f, 1e-5);
    EXPECT_EQ(t.boot().read_float(p + mr::kSpriteScaleX), 1.0f);  // clamped
    // Waiting: the alpha pulses with delta 4.
    t.frame();
    const std::uint8_t a1 = t.alpha(p);
    t.frame();
    EXPECT_EQ(t.alpha(p), a1 + 4);
    // START or cross: sound 37 and half a second of blinking between 255 and 0.
    t.frame(kCross);
    EXPECT_EQ(t.sounds(), std::vector<std::int32_t>{37});
    EXPECT_EQ(t.sub(), 3);
    std::vector<std::uint8_t> blink;
    while (t.sub() == 3) {
        blink.push_back(t.alpha(p));
        t.frame();
    }
    EXPECT_EQ(blink.size(), 30u);
    for (std::size_t i = 0; i < blink.size(); ++i) EXPECT_EQ(blink[i], i % 2 == 0 ? 255 : 0) << i;
    // Zoom out for trunc(60 x T[2]) = 7 frames at the speed of T[3] (1 / 7.5 a frame), then the
    // main menu.
    EXPECT_EQ(t.sub(), 4);
    const int zoom_out = t.run_while([&] { return t.sub() == 4; });
    EXPECT_EQ(zoom_out, 7);
    EXPECT_NEAR(t.boot().read_float(p + mr::kSpriteScaleX), 1.0f + 7.0f * 4.0f / 7.5f, 1e-4);
    EXPECT_NEAR(t.boot().read_float(p + mr::kSpriteScaleY), 1.0f - 7.0f / 7.5f, 1e-4);
    t.frame();
    EXPECT_FALSE(t.shown(p));
    EXPECT_EQ(t.state(), 3);
}

TEST(TitlePrompt, IdleEndsTheTitleWithResultOneAfterTwentyFiveSeconds) {
    for (const std::int32_t step : {1, 2}) {
        SCOPED_TRACE(step);
        TitleRig t;
        t.fe().set_frame_step(step);
        const std::uint32_t heap_before = t.heap_in_use();
        t.run_to(2, 2);
        const std::int32_t second = 60 / step;
        // Frames spent waiting before the idle end.
        const int waiting = t.run_while([&] { return t.sub() == 2; });
        EXPECT_EQ(waiting, 25 * second);
        EXPECT_EQ(t.sub(), 6);
        EXPECT_EQ(t.word(tt::kStreamStopped), 1);
        EXPECT_EQ(t.fade_frames(), second - 1);  // fading to black
        t.frame();
        EXPECT_EQ(t.state(), 8);
        EXPECT_FALSE(t.shown(t.sprite(tt::kPrompt)));
        // The rest of the fade to black, then the release with result 1.
        std::int32_t result = 0;
        int tail = 0;
        while (result == 0 && tail < 1000) {
            result = t.frame();
            ++tail;
        }
        EXPECT_EQ(result, 1);
        EXPECT_EQ(tail, second);
        EXPECT_EQ(t.fade_level(), 128.0f);
        EXPECT_EQ(t.state(), 0);
        EXPECT_EQ(t.heap_in_use(), heap_before);
    }
}

// ---- Drawing

TEST(TitleDraw, QueuesTheStateTheBackgroundThenEveryObjectInOrder) {
    TitleRig t;
    t.frame();
    t.frame();
    std::vector<mr::DrawQueueEntry> expected;
    const auto add = [&](std::uint32_t a, std::uint8_t kind) { expected.push_back({a, 0x8000, kind}); };
    mr::BootImage& b = t.boot();
    add(b.read32(b.read32(tt::kPacketA)), mr::kDrawPackets);
    add(b.read32(t.handle(0) + 4), mr::kDrawPackets);
    add(t.sprite(0), mr::kDrawSprite);
    add(b.read32(b.read32(tt::kPacketB)), mr::kDrawPackets);
    for (std::int32_t i = 1; i < tt::kObjects; ++i) {
        add(b.read32(t.handle(i) + 4), mr::kDrawPackets);
        add(t.sprite(i), mr::kDrawSprite);
    }
    const auto layer = mr::DrawQueue::read_layer(b, 1);
    ASSERT_EQ(layer.size(), expected.size());
    for (std::size_t k = 0; k < layer.size(); ++k) {
        EXPECT_EQ(layer[k].address, expected[k].address) << k;
        EXPECT_EQ(layer[k].kind, expected[k].kind) << k;
        EXPECT_EQ(layer[k].priority, 0x8000) << k;
    }
    EXPECT_TRUE(mr::DrawQueue::read_layer(b, 0).empty());
    EXPECT_TRUE(mr::DrawQueue::read_layer(b, 2).empty());

    // With the draw flag 0 nothing is queued and the following stream is not started.
    t.boot().write16(tt::kDrawFlag, 0);
    t.game().fe_stream_stop(4, 0);
    const std::uint32_t starts = t.stream_starts();
    t.frame();
    EXPECT_TRUE(mr::DrawQueue::read_layer(b, 1).empty());
    EXPECT_EQ(t.stream_starts(), starts);
}

TEST(TitleDraw, BackgroundWindowMovesAQuarterTexelAFrameAndWraps) {
    // 8 x 8 background: W = H = 128 in 1/16 texel.
    const struct {
        std::uint16_t u0, v0;
        std::uint16_t width;
        std::uint16_t want_u0, want_v0, want_u1, want_v1;
    } cases[] = {
        {0, 0, 8, 4, 0, 132, 128},
        {124, 5, 8, 0, 5, 128, 133},
        {126, 200, 8, 2, 72, 130, 200},
        {10, 20, 0, 10, 20, 99, 99},  // no width: unchanged
    };
    for (const auto& c : cases) {
        TitleRig t;
        t.frame();
        mr::BootImage& b = t.boot();
        const std::uint32_t bg = t.sprite(0);
        b.write16(bg + 8, c.width);
        b.write16(bg + mr::kSpriteU0, c.u0);
        b.write16(bg + mr::kSpriteV0, c.v0);
        b.write16(bg + mr::kSpriteU1, 99);
        b.write16(bg + mr::kSpriteV1, 99);
        t.frame();
        EXPECT_EQ(b.read16(bg + mr::kSpriteU0), c.want_u0) << c.u0;
        EXPECT_EQ(b.read16(bg + mr::kSpriteV0), c.want_v0) << c.u0;
        EXPECT_EQ(b.read16(bg + mr::kSpriteU1), c.want_u1) << c.u0;
        EXPECT_EQ(b.read16(bg + mr::kSpriteV1), c.want_v1) << c.u0;
    }
}

TEST(TitleDraw, EmblemShowsEachOfItsTwelveFramesForFourFrames) {
    TitleRig t;
    t.frame();
    std::vector<int> shown_frame;
    for (int f = 0; f < 50; ++f) {
        t.frame();
        int visible = -1, count = 0;
        for (int e = 0; e < 12; ++e)
            if (t.shown(t.sprite(tt::kEmblemFirst + e))) {
                visible = e;
                ++count;
            }
        ASSERT_EQ(count, 1) << f;
        shown_frame.push_back(visible);
    }
    // After draw k (1-based) the phase is k / 4: frame trunc(k / 4) mod 12.
    for (int f = 0; f < 50; ++f) EXPECT_EQ(shown_frame[static_cast<std::size_t>(f)], ((f + 1) / 4) % 12) << f;
}

TEST(TitleDraw, FollowingStreamStartsOnceTheOpeningOneHasEnded) {
    TitleRig t;
    t.frame();
    t.frame();
    EXPECT_EQ(t.word(tt::kStream), 4);  // still queued
    EXPECT_EQ(t.stream_starts(), 1u);
    t.game().fe_stream_stop(4, 0);
    t.frame();
    EXPECT_EQ(t.word(tt::kStream), 4175);
    EXPECT_EQ(t.stream_starts(), 2u);
    t.frame();
    EXPECT_EQ(t.stream_starts(), 2u);  // once

    // Stopped by the fade-out, the following stream does not start.
    TitleRig stopped;
    stopped.frame();
    stopped.fe().title_fade_out();
    EXPECT_EQ(stopped.game().fe_stream_status(4), 0);
    stopped.frame();
    EXPECT_EQ(stopped.word(tt::kStream), 4);
    EXPECT_EQ(stopped.stream_starts(), 1u);
}

// ---- LOAD, release, other states

TEST(TitleLoad, BackedOutLoadReopensTheMainMenuOnItsSecondItemWithStreamFour) {
    TitleSetup setup;
    setup.saves = 2;
    TitleRig t(setup);
    t.to_main_menu();
    t.run_to(3, 2);
    ASSERT_EQ(t.cursor(), 1);  // LOAD, with saves
    t.frame(kCross);
    t.run_to(7);
    EXPECT_TRUE(t.has_message("title: LOAD chosen"));
    EXPECT_EQ(t.word(tt::kStreamStopped), 1);
    const std::uint32_t starts = t.stream_starts();
    // Without the card UI block the LOAD screen is left at once.
    t.run_to(7, 2);
    EXPECT_EQ(t.word(tt::kDrawFlag), 0);
    EXPECT_TRUE(t.has_message("title: LOAD cancelled"));
    t.frame();
    EXPECT_EQ(t.stream_starts(), starts + 1);
    EXPECT_EQ(t.word(tt::kStream), 4);
    EXPECT_EQ(t.word(tt::kStreamStopped), 0);
    EXPECT_EQ(t.word(tt::kDrawFlag), 1);
    EXPECT_EQ(t.fade_frames(), 59);  // fading in over one second
    t.run_to(3);
    EXPECT_EQ(t.cursor(), 1);
    EXPECT_EQ(t.sub(), 0);
    t.frame();
    EXPECT_EQ(t.boot().read8(t.sprite(20) + 52), 128);  // LOAD highlighted
    EXPECT_EQ(t.boot().read8(t.sprite(19) + 52), 64);
}

TEST(TitleRelease, FreesEveryObjectAndTakesItOffTheQueue) {
    TitleRig t;
    const std::uint32_t before = t.heap_in_use();
    t.frame();
    t.frame();
    ASSERT_FALSE(mr::DrawQueue::read_layer(t.boot(), 1).empty());
    t.boot().write16(tt::kResult, 3);
    t.boot().write16(tt::kState, 9);
    // Without clearing the queue first: the release blanks the entries itself.
    t.game().sound_requests().clear();
    EXPECT_EQ(t.fe().title_screen(), 3);
    EXPECT_EQ(t.state(), 0);
    EXPECT_EQ(t.heap_in_use(), before);
    for (std::int32_t i = 0; i < tt::kObjects; ++i) {
        EXPECT_EQ(t.handle(i), 0u);
        EXPECT_EQ(t.sprite(i), 0u);
    }
    EXPECT_EQ(t.boot().read32(tt::kPacketA), 0u);
    EXPECT_EQ(t.boot().read32(tt::kPacketB), 0u);
    EXPECT_TRUE(mr::DrawQueue::draw_order(t.boot(), 1).empty());
}

TEST(TitleScreen, StatesOutsideTheMachineDoNothing) {
    for (const std::int16_t state : {10, -1, 0x7FFF}) {
        TitleRig t;
        t.boot().write16(tt::kState, static_cast<std::uint16_t>(state));
        EXPECT_EQ(t.frame(), 0);
        EXPECT_EQ(t.state(), state);
        EXPECT_TRUE(mr::DrawQueue::read_layer(t.boot(), 1).empty());
        EXPECT_EQ(t.heap_in_use(), 0u);
    }
}

TEST(TitlePulseStep, BouncesBetweenZeroAndTwoHundredFiftyFive) {
    const struct {
        std::int16_t value, delta, want_value, want_delta;
    } cases[] = {
        {0, 4, 4, 4},        {252, 4, 254, -4},  {254, 4, 252, -4}, {255, 4, 251, -4},
        {2, -4, 2, 4},       {4, -4, 0, -4},     {0, 255, 255, 255}, {255, 255, 0, -255},
        {0, -255, 255, 255}, {10, 0, 10, 0},     {-10, 0, -10, 0},
    };
    TitleRig t;
    for (const auto& c : cases) {
        t.boot().write16(tt::kPulseValue, static_cast<std::uint16_t>(c.value));
        t.boot().write16(tt::kPulseDelta, static_cast<std::uint16_t>(c.delta));
        t.fe().title_pulse_step(tt::kPulseValue, tt::kPulseDelta);
        EXPECT_EQ(t.word(tt::kPulseValue), c.want_value) << c.value << " " << c.delta;
        EXPECT_EQ(t.word(tt::kPulseDelta), c.want_delta) << c.value << " " << c.delta;
    }
}

}  // namespace
