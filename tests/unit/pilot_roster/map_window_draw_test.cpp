// The map window's frame: slide, fit, drawing of panel and routes, pulses, contacts, the position
// marker and the order of its draw-queue entries. The map picture is 512 x 256 in a 270-pixel
// window docked at (484, 238): scale 270/512 (exact), left edge 349, top edge 170.5.
#include "tests/unit/pilot_roster/map_window_rig.hpp"

#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/pad_work_area.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace mr {
namespace {

namespace mf = map_window_field;
using test::map_point;
using test::MapData;
using test::MapWindowRig;

// The quotient is 0.52734375, which a float holds exactly, so the tests can compare scaled
// positions for equality without a tolerance.
constexpr float kScale = 270.0f / 512.0f;

// A built window of the rig with show-all on and no spinning.
std::uint32_t shown_window(const MapWindowRig& r) {
    const std::uint32_t w = r.fe().build_map_window(r.map.pack);
    r.ee().write8(w + mf::kShowAll, 1);
    return w;
}

TEST(MapWindowDraw, SelectSlidesTheWindowInOverHalfASecond) {
    MapWindowRig r;
    const FrontEnd fe = r.fe();
    const std::uint32_t w = fe.build_map_window(r.map.pack);
    // The arguments after the window are width, height, docked x, centre y, state, whether the
    // marker is shown, and draw priority. Starting hidden, the window must ignore a slide call
    // made without a press, as the next checks show.
    fe.map_window_place(w, 270, 270, 484, 238, mf::kHidden, 1, 60);
    fe.map_window_slide(w);
    EXPECT_EQ(r.ee().read8(w + mf::kState), mf::kHidden);
    EXPECT_EQ(r.sounds(25), 0);

    r.ee().write16(kPadPressed, pad_button::kSelect);
    fe.map_window_slide(w);
    // The press is cleared after one call; left set, it would count as a new press in later calls.
    r.ee().write16(kPadPressed, 0);
    // Off-screen at once: 640 + 15 + 135.
    EXPECT_EQ(r.f32(w + mf::kCurrentX), 790.0f);
    EXPECT_EQ(r.sounds(25), 1);
    for (int frame = 1; frame <= 17; ++frame) {
        SCOPED_TRACE(frame);
        // The call that saw the press is already frame 1, so the loop calls the slide from frame 2
        // on.
        if (frame > 1) fe.map_window_slide(w);
        // Position and state do not finish together: x reaches 484 on frame 15, but the state
        // stays at sliding in through frame 16 and turns to shown on frame 17.
        EXPECT_EQ(r.ee().read8(w + mf::kState), frame <= 16 ? mf::kSlidingIn : mf::kShown);
        fe.map_window_draw(w, r.map.route_rows, -1);
        const float x = r.f32(w + mf::kCurrentX);
        // The map picture slides with the panel.
        EXPECT_EQ(r.s16(r.word(w, mf::kMapSprite) + kSpriteX), static_cast<std::int32_t>(x * 16));
        if (frame < 15) {
            EXPECT_NE(x, 484.0f);
            EXPECT_LT(x, 790.0f);
        } else {
            EXPECT_EQ(x, 484.0f);
        }
    }
    // The sound belongs to the press and not to the frames of the slide, so the count is still 1
    // after seventeen of them and goes to 2 with the next press.
    EXPECT_EQ(r.sounds(25), 1);

    // Shown: a press slides it out; the state passes 3 on the way.
    r.ee().write16(kPadPressed, pad_button::kSelect);
    fe.map_window_slide(w);
    r.ee().write16(kPadPressed, 0);
    EXPECT_EQ(r.ee().read8(w + mf::kState), mf::kSlidingOut);
    EXPECT_EQ(r.f32(w + mf::kTargetX), 790.0f);
    EXPECT_EQ(r.sounds(25), 2);
    // Sixteen calls after the one with the press bring the window to hidden, the same number of
    // steps as on the way in.
    for (int frame = 0; frame < 16; ++frame) fe.map_window_slide(w);
    EXPECT_EQ(r.ee().read8(w + mf::kState), mf::kHidden);
}

TEST(MapWindowDraw, PlaceRewritesTheGeometryAndTheScissor) {
    struct Case {
        std::int16_t width, height, x, y;
        std::uint64_t scissor;
    };
    // Halves toward zero: 201 / 2 = 100.
    for (const Case c : {Case{200, 100, 300, 150, 200ull | 400ull << 16 | 100ull << 32 | 200ull << 48},
                         Case{201, 99, 300, 150, 200ull | 400ull << 16 | 101ull << 32 | 199ull << 48}}) {
        SCOPED_TRACE(c.width);
        MapWindowRig r;
        const std::uint32_t w = r.fe().build_map_window(r.map.pack);
        r.fe().map_window_place(w, c.width, c.height, c.x, c.y, mf::kSlidingOut, 0, 90);
        EXPECT_EQ(r.s16(w + mf::kWidth), c.width);
        EXPECT_EQ(r.s16(w + mf::kHeight), c.height);
        EXPECT_EQ(r.s16(w + mf::kDockedX), c.x);
        EXPECT_EQ(r.s16(w + mf::kCentreY), c.y);
        // Placing moves the window to its docked position at once, even with a sliding state: the
        // state byte is stored as given and does not start a movement here.
        EXPECT_EQ(r.f32(w + mf::kCurrentX), static_cast<float>(c.x));
        EXPECT_EQ(r.ee().read8(w + mf::kState), mf::kSlidingOut);
        EXPECT_EQ(r.ee().read8(w + mf::kMarkerShown), 0);
        EXPECT_EQ(r.ee().read16(w + mf::kPriority), 90);
        const std::uint32_t state = r.start(w, mf::kGsState);
        // The state packet holds pairs of a value and a register number. Placing rewrites the
        // value at offset 96, whose register number 0x40 follows at 104, and must leave the pair
        // before it alone.
        EXPECT_EQ(r.ee().read64(state + 96), c.scissor);
        EXPECT_EQ(r.ee().read64(state + 104), 0x40u);
        // The pairs before it stay.
        EXPECT_EQ(r.ee().read64(state + 80), 0u);
        EXPECT_EQ(r.ee().read64(state + 88), 0x14u);
    }
}

TEST(MapWindowDraw, TheLongerSideOfThePictureFillsTheWindow) {
    struct Case {
        std::uint16_t width, height;
        float scale, left, top;
    };
    // The scale is 270 over the longer side, and the picture is centred on (484, 238). For 512 x
    // 256 the scaled height is 135, so the top is 238 - 67.5 = 170.5. For 128 x 512 the scaled
    // width is 67.5, so the left is 484 - 33.75 = 450.25.
    for (const Case c : {Case{512, 256, kScale, 349.0f, 170.5f}, Case{256, 256, 270.0f / 256.0f, 349.0f, 103.0f},
                         Case{128, 512, 270.0f / 512.0f, 450.25f, 103.0f}}) {
        SCOPED_TRACE(c.width);
        MapWindowRig r([&](MapData& m, test::FrontEndData&) {
            m.picture_width = c.width;
            m.picture_height = c.height;
        });
        const std::uint32_t w = r.fe().build_map_window(r.map.pack);
        const MapWindowFit fit = r.fe().map_window_fit(w, 484.0f);
        EXPECT_EQ(fit.scale, c.scale);
        EXPECT_EQ(fit.left, c.left);
        EXPECT_EQ(fit.top, c.top);
        // Width and height come back as the picture's own size, before scaling.
        EXPECT_EQ(fit.width, c.width);
        EXPECT_EQ(fit.height, c.height);
    }
}

TEST(MapWindowDraw, MarkerAngleAndPosition) {
    struct Case {
        std::int16_t angle;
        std::uint8_t spins;
        std::int16_t next;
    };
    // A spinning marker turns 10 degrees a frame and is brought back into 0 to 359: 355 becomes 5,
    // 350 becomes 0 rather than 360, and -20 becomes 350 by way of -10. Without spinning the angle
    // stays as it is.
    for (const Case c : {Case{355, 1, 5}, Case{350, 1, 0}, Case{355, 0, 355}, Case{-20, 1, 350}}) {
        SCOPED_TRACE(c.angle);
        MapWindowRig r;
        const std::uint32_t w = shown_window(r);
        r.ee().write16(w + mf::kMarkerAngle, static_cast<std::uint16_t>(c.angle));
        r.ee().write8(w + mf::kMarkerSpins, c.spins);
        r.ee().write_float(w + mf::kMarkerX, 1600.0f);
        r.ee().write_float(w + mf::kMarkerY, 800.0f);
        r.fe().map_window_draw(w, r.map.route_rows, -1);
        EXPECT_EQ(r.s16(w + mf::kMarkerAngle), c.next);
        const std::uint32_t marker = r.word(w, mf::kPositionSprite);
        EXPECT_EQ(r.f32(marker + kSpriteAngle), static_cast<float>(c.next));
        // 1600 + 349 x 16 and 800 + 170.5 x 16, in 1/16 pixel; whole pixels toward zero.
        EXPECT_EQ(r.s16(marker + kSpriteX), 7184);
        EXPECT_EQ(r.s16(marker + kSpriteY), 3528);
        // The screen position drops the sixteenths: 7184 / 16 is 449 exactly, while 3528 / 16 is
        // 220.5 and becomes 220.
        EXPECT_EQ(r.s16(w + mf::kMarkerScreenX), 449);
        EXPECT_EQ(r.s16(w + mf::kMarkerScreenY), 220);
    }
}

TEST(MapWindowDraw, ARouteIsPlacedOnThePictureAndColouredByThePulse) {
    struct Case {
        const char* name;
        std::int8_t selected;
        float level;
        std::uint8_t red, green, blue, label_alpha;
        std::uint16_t label_priority;
    };
    // Route colour 0 is (100, 50, 90); the level stays (speed 0).
    const std::vector<Case> cases = {
        {"no selection, level 3: clamped", -1, 3.0f, 255, 150, 255, 128, 62},
        {"no selection, level 2", -1, 2.0f, 200, 100, 180, 128, 62},
        {"selected, level 3", 0, 3.0f, 255, 150, 255, 128, 62},
        {"another selected: its own colour", 1, 3.0f, 100, 50, 90, 64, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapWindowRig r([](MapData& m, test::FrontEndData&) {
            m.colours[0] = {100, 50, 90};
            // The third argument is the point's marker value; 1 brings up the label marker checked
            // below. The second route has a single point, and the third has none.
            m.routes = {{map_point(10, 20, 1), map_point(30, 40)}, {map_point(5, 5)}, {}};
        });
        const std::uint32_t w = shown_window(r);
        r.ee().write_float(w + mf::kPulseLevel, c.level);
        // Drawing advances the pulse, so both speeds are set to 0; otherwise the level would have
        // moved before the colours are compared.
        r.ee().write_float(w + mf::kPulseSpeedNone, 0.0f);
        r.ee().write_float(w + mf::kPulseSpeedSelected, 0.0f);
        r.fe().map_window_draw(w, r.map.route_rows, c.selected);
        EXPECT_EQ(r.f32(w + mf::kPulseLevel), c.level);

        // Point (10, 20): 160 x scale = 84.375 and (256 - 20) x 16 x scale = 1991.25, then the edges.
        const std::uint32_t start = r.marker_sprite(w, 0, 4);
        EXPECT_EQ(r.s16(start + kSpriteX), 84 + 349 * 16);
        // Map y counts upwards and screen y downwards, hence the 256 - 20. Picture position and
        // window edge are cut to whole sixteenths separately: 1991.25 becomes 1991, and 170.5 x 16
        // is 2728.
        EXPECT_EQ(r.s16(start + kSpriteY), 1991 + 2728);
        EXPECT_NE(r.ee().read16(start + kSpriteFlags) & spriteflag::kVisible, 0);
        EXPECT_EQ(r.ee().read8(start + kSpriteColour), c.red);
        EXPECT_EQ(r.ee().read8(start + kSpriteColour + 1), c.green);
        EXPECT_EQ(r.ee().read8(start + kSpriteColour + 2), c.blue);
        // The priorities are stored per marker. The start marker stays at the window's 60 in each
        // case here, unlike the label, which moves between 61 and 62.
        EXPECT_EQ(r.ee().read16(w + mf::kMarkerPriorities + 2 * 4), 60);
        const std::uint32_t end = r.marker_sprite(w, 0, 5);
        EXPECT_EQ(r.s16(end + kSpriteX), static_cast<std::int32_t>(480 * kScale) + 349 * 16);
        // The label marker of point 0 is marker 1; markers 0, 2, 3 and 6 stay hidden.
        const std::uint32_t label = r.marker_sprite(w, 0, 1);
        EXPECT_EQ(r.s16(label + kSpriteX), 84 + 349 * 16);
        EXPECT_EQ(r.ee().read8(label + kSpriteAlpha), c.label_alpha);
        EXPECT_EQ(r.ee().read16(w + mf::kMarkerPriorities + 2 * 1), c.label_priority);
        // With the label, start and end markers 1, 4 and 5 this covers the seven markers of the
        // slot.
        for (const std::uint32_t k : {0u, 2u, 3u, 6u})
            EXPECT_EQ(r.ee().read16(r.marker_sprite(w, 0, k) + kSpriteFlags) & spriteflag::kVisible, 0) << k;
        // A one-point route has its start and end marker on the one point.
        EXPECT_NE(r.ee().read16(r.marker_sprite(w, 1, 4) + kSpriteFlags) & spriteflag::kVisible, 0);
        EXPECT_NE(r.ee().read16(r.marker_sprite(w, 1, 5) + kSpriteFlags) & spriteflag::kVisible, 0);
    }
}

TEST(MapWindowDraw, PulseLevelsBounce) {
    struct Case {
        const char* name;
        std::int8_t selected;
        float level, speed;
        float next_level, next_speed;
    };
    // 30 frames a second: a step of 2 x 0.25 with a selection, 2 x 0.0625 without.
    const std::vector<Case> cases = {
        {"rising", 0, 1.0f, 0.25f, 1.5f, 0.5f},
        {"over 4 turns down", 0, 3.75f, 0.25f, 3.75f, -0.5f},
        {"below 0 turns up", 0, 0.25f, -0.25f, 0.25f, 0.5f},
        {"without a selection the floor is 1", -1, 1.0625f, -1.0f, 1.0625f, 0.125f},
        {"without a selection, over 4", -1, 3.9375f, 1.0f, 3.9375f, -0.125f},
        {"a speed of 0 stays", -1, 2.0f, 0.0f, 2.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapWindowRig r;
        const std::uint32_t w = shown_window(r);
        // There is one level but a speed for each mode, so the test must prepare and check the
        // speed that the selection makes active.
        const std::uint32_t speed = c.selected == -1 ? mf::kPulseSpeedNone : mf::kPulseSpeedSelected;
        r.ee().write_float(w + mf::kPulseLevel, c.level);
        r.ee().write_float(w + speed, c.speed);
        r.fe().map_window_draw(w, r.map.route_rows, c.selected);
        EXPECT_EQ(r.f32(w + mf::kPulseLevel), c.next_level);
        EXPECT_EQ(r.f32(w + speed), c.next_speed);
    }
    // The position marker's pulse (1.0 .. 1.5) lights its four colour bytes.
    MapWindowRig r;
    const std::uint32_t w = shown_window(r);
    r.ee().write_float(w + mf::kMarkerPulse, 1.25f);
    r.ee().write_float(w + mf::kMarkerPulseSpeed, -1.0f);
    // The marker's pulse is advanced by the queue call, not by the draw call used for the routes
    // above.
    r.fe().map_window_queue(w);
    EXPECT_EQ(r.f32(w + mf::kMarkerPulse), 1.21875f);  // 1.25 - 2 x 0.015625
    const std::uint32_t marker = r.word(w, mf::kPositionSprite);
    // The level scales a base of 128: 128 x 1.21875 = 156, and the fourth byte, alpha, takes the
    // same value.
    for (std::uint32_t m = 0; m < 4; ++m) EXPECT_EQ(r.ee().read8(marker + kSpriteColour + m), 156) << m;
}

TEST(MapWindowDraw, OnlyKindsOneAndThreeOfTheContactsAreShown) {
    MapWindowRig r([](MapData& m, test::FrontEndData&) {
        // The second contact has a kind that is shown but an x of -1, which hides it; the third
        // has valid coordinates but kind 2. The first and the last are left to be drawn.
        m.contacts = {{100, 60, 3}, {-1, 60, 1}, {50, 50, 2}, {40, 30, 1}};
    });
    const FrontEnd fe = r.fe();
    const std::uint32_t w = shown_window(r);
    std::uint32_t sprites[4];
    for (std::uint32_t i = 0; i < 4; ++i) {
        sprites[i] = r.word(w, mf::kContactSprites + 4 * i);
        // A value no real position gives here marks each sprite, so a contact that is skipped can
        // be told from one that was placed.
        r.ee().write16(sprites[i] + kSpriteX, 0x1234);
    }
    fe.draw_queue_clear();
    fe.map_window_queue(w);
    // (100, 60) is picture pixel (50, 30): 800 x scale = 421.875, (256 - 30) x 16 x scale = 1906.875.
    EXPECT_EQ(r.s16(sprites[0] + kSpriteX), 421 + 349 * 16);
    EXPECT_EQ(r.s16(sprites[0] + kSpriteY), 1906 + 2728);
    EXPECT_EQ(r.f32(sprites[0] + kSpriteAngle), 2.0f);
    // The fade rose past 1 and turned: 2 - 1.0625, times 255.
    EXPECT_EQ(r.ee().read8(sprites[0] + kSpriteAlpha), 239);
    EXPECT_EQ(r.ee().read8(sprites[0] + kSpriteColour), 128);
    EXPECT_NE(r.s16(sprites[3] + kSpriteX), 0x1234);
    EXPECT_EQ(r.s16(sprites[1] + kSpriteX), 0x1234);
    EXPECT_EQ(r.s16(sprites[2] + kSpriteX), 0x1234);

    // The handles are indexed by contact kind, not by contact, and the word at offset 4 of a
    // handle is the address of the upload packet. A sprite and the upload of its kind have to be
    // queued together.
    const auto upload = [&](std::uint32_t kind) { return r.ee().read32(r.word(w, mf::kContactHandles + 4 * kind) + 4); };
    std::vector<std::uint32_t> queued;
    for (const DrawQueueEntry& e : DrawQueue::read_layer(r.boot(), 1)) queued.push_back(e.address);
    const auto has = [&](std::uint32_t a) { return std::find(queued.begin(), queued.end(), a) != queued.end(); };
    EXPECT_TRUE(has(sprites[0]) && has(upload(3)));
    EXPECT_TRUE(has(sprites[3]) && has(upload(1)));
    EXPECT_FALSE(has(sprites[1]) || has(sprites[2]) || has(upload(2)));

    // Single-colour mode shows no contacts.
    r.ee().write8(w + mf::kSingleColour, 1);
    fe.draw_queue_clear();
    fe.map_window_queue(w);
    // The address alone is compared here, because other entries of the window are still queued in
    // this mode.
    for (const DrawQueueEntry& e : DrawQueue::read_layer(r.boot(), 1)) EXPECT_NE(e.address, sprites[0]);
}

TEST(MapWindowDraw, OneFramesEntriesInOrderWithTheirPriorities) {
    MapWindowRig r([](MapData& m, test::FrontEndData&) {
        m.routes = {{map_point(10, 20, 1), map_point(30, 40)}, {}, {}};
        m.contacts = {{100, 60, 3}};
    });
    const FrontEnd fe = r.fe();
    const std::uint32_t w = shown_window(r);
    fe.draw_queue_clear();
    fe.map_window_draw(w, r.map.route_rows, -1);
    fe.map_window_queue(w);

    const auto upload = [&](std::uint32_t handle_field) { return r.ee().read32(r.word(w, handle_field) + 4); };
    const std::uint32_t state = r.start(w, mf::kGsState);
    const std::uint32_t marker_upload = mf::kMarkerHandles;
    using E = DrawQueueEntry;
    // The list is in the order of queueing, not sorted by priority: entries at 62 stand before
    // later ones at 60. The state packet is queued again for 60, 61, 62 and 63, so a change that
    // drops one of these repeats shows up here. Each upload comes directly before the sprite that
    // uses it.
    const std::vector<E> want = {
        {r.start(w, mf::kBackground), 60, kDrawPackets},
        {state, 60, kDrawPackets},
        {r.map.picture_uploads[0], 60, kDrawPackets},
        {r.map.picture_uploads[1], 60, kDrawPackets},
        {r.word(w, mf::kMapSprite), 60, kDrawSprite},
        {r.start(w, mf::kSquares), 60, kDrawPackets},
        {r.start(w, mf::kSquaresSelected), 62, kDrawPackets},
        {r.start(w, mf::kLines), 60, kDrawPackets},
        {r.start(w, mf::kLinesSelected), 62, kDrawPackets},
        {state, 60, kDrawPackets},
        {state, 61, kDrawPackets},
        {state, 62, kDrawPackets},
        {upload(marker_upload + 4 * 1), 62, kDrawPackets},
        {r.marker_sprite(w, 0, 1), 62, kDrawSprite},
        {upload(marker_upload + 4 * 4), 60, kDrawPackets},
        {r.marker_sprite(w, 0, 4), 60, kDrawSprite},
        {upload(marker_upload + 4 * 5), 60, kDrawPackets},
        {r.marker_sprite(w, 0, 5), 60, kDrawSprite},
        {state, 63, kDrawPackets},
        {upload(mf::kContactHandles + 4 * 3), 63, kDrawPackets},
        {r.word(w, mf::kContactSprites), 63, kDrawSprite},
        {state, 63, kDrawPackets},
        {r.start(w, mf::kAdditive), 63, kDrawPackets},
        {upload(mf::kPositionHandle), 63, kDrawPackets},
        {r.word(w, mf::kPositionSprite), 63, kDrawSprite},
        {r.start(w, mf::kFrame), 63, kDrawPackets},
    };
    const std::vector<E> got = DrawQueue::read_layer(r.boot(), 1);
    // The loop below indexes both lists with one counter, so a different length has to end the
    // test first.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].address, want[i].address) << i;
        EXPECT_EQ(got[i].priority, want[i].priority) << i;
        EXPECT_EQ(got[i].kind, want[i].kind) << i;
    }
    // The map sprite took the fit's scale.
    EXPECT_EQ(r.f32(r.word(w, mf::kMapSprite) + kSpriteScaleX), kScale);

    // A hidden window draws and queues nothing.
    r.ee().write8(w + mf::kState, mf::kHidden);
    fe.draw_queue_clear();
    // The write address of the lines packet is noted before the calls. It must not move for a
    // hidden window, which shows that the packet is not even rebuilt; the pulse level set below
    // must stand still as well.
    const std::uint32_t before = r.ee().read32(r.word(w, mf::kLines) + kPacketWrite);
    r.ee().write_float(w + mf::kPulseLevel, 2.0f);
    fe.map_window_draw(w, r.map.route_rows, -1);
    fe.map_window_queue(w);
    EXPECT_TRUE(DrawQueue::read_layer(r.boot(), 1).empty());
    EXPECT_EQ(r.ee().read32(r.word(w, mf::kLines) + kPacketWrite), before);
    EXPECT_EQ(r.f32(w + mf::kPulseLevel), 2.0f);
}

// The last `n` primitives (lines or rectangles, 32 bytes each) of a closed packet: they end where
// its DMA return tag begins, 16 bytes before its write address.
std::vector<std::array<std::uint64_t, 4>> last_primitives(const MapWindowRig& r, std::uint32_t packet, std::uint32_t n) {
    // The packet must be closed and hold at least n primitives, as there is no check here;
    // otherwise the words read are not primitives.
    const std::uint32_t end = r.ee().read32(packet + kPacketWrite) - 16;
    std::vector<std::array<std::uint64_t, 4>> out;
    // Counting down from n returns the primitives in the order they were written: for n = 2 the
    // one 64 bytes before the end comes first, then the one 32 bytes before it.
    for (std::uint32_t k = n; k > 0; --k) {
        const std::uint32_t at = end - 32 * k;
        out.push_back({r.ee().read64(at), r.ee().read64(at + 8), r.ee().read64(at + 16), r.ee().read64(at + 24)});
    }
    return out;
}

// What the panel, its frame and a route put into their packets: the route's lines join each
// waypoint to the next (the last to itself) in the pulsed colour, each waypoint has a 6-pixel
// square in that colour, the panel is a dark translucent rectangle, the frame four grey lines.
TEST(MapWindowDraw, PanelFrameLinesAndSquaresInTheirPackets) {
    MapWindowRig r([](MapData& m, test::FrontEndData&) {
        m.colours[0] = {100, 50, 90};
        m.routes = {{map_point(10, 20, 1), map_point(30, 40)}, {}, {}};
    });
    const std::uint32_t w = shown_window(r);
    r.ee().write_float(w + mf::kPulseLevel, 2.0f);
    r.ee().write_float(w + mf::kPulseSpeedNone, 0.0f);
    r.fe().map_window_draw(w, r.map.route_rows, -1);

    // The packets hold positions with the drawing offset already added, so the expected values
    // read the same offsets from memory instead of fixing them here.
    const auto ox = static_cast<std::int32_t>(r.ee().read32(kPrimOffsetX));
    const auto oy = static_cast<std::int32_t>(r.ee().read32(kPrimOffsetY));
    const std::uint64_t z = static_cast<std::uint32_t>(static_cast<std::int32_t>(r.f32(kRectDepth)));
    const auto xyz = [&](std::int32_t x, std::int32_t y) {
        // Each coordinate is cut to 16 bits before it is packed; a negative sum widened to 64 bits
        // would otherwise spill into the fields above it. The depth fills the upper half.
        return std::uint64_t{static_cast<std::uint16_t>(x + ox)} | std::uint64_t{static_cast<std::uint16_t>(y + oy)} << 16 |
               z << 32;
    };
    // The upper half is the bit pattern of the float 1.0, beside the colour in the lower half.
    const auto colour = [](std::uint64_t rgb, std::uint64_t alpha) { return rgb | alpha << 24 | 0x3F800000ull << 32; };
    using Prims = std::vector<std::array<std::uint64_t, 4>>;

    // Waypoint (10, 20) lies at (84, 1991) and (30, 40) at (253, 1822) from the picture's corner
    // (349, 170.5); colour (100, 50, 90) at level 2.
    const std::int32_t x1 = 84 + 349 * 16, y1 = 1991 + 2728, x2 = 253 + 349 * 16, y2 = 1822 + 2728;
    const std::uint64_t route = colour(200 | 100 << 8 | 180 << 16, 128);
    // A line is colour and position twice. The route has two waypoints but two lines as well,
    // since the last waypoint is joined to itself and gives a line of no length.
    EXPECT_EQ(last_primitives(r, r.word(w, mf::kLines), 2),
              (Prims{{route, xyz(x1, y1), route, xyz(x2, y2)}, {route, xyz(x2, y2), route, xyz(x2, y2)}}));
    // A rectangle is one colour, two opposite corners and a zero word that fills the 32 bytes. The
    // offset of 48 sixteenths is 3 pixels to each side of the waypoint.
    EXPECT_EQ(last_primitives(r, r.word(w, mf::kSquares), 2),
              (Prims{{route, xyz(x1 - 48, y1 - 48), xyz(x1 + 48, y1 + 48), 0},
                     {route, xyz(x2 - 48, y2 - 48), xyz(x2 + 48, y2 + 48), 0}}));

    // The 270-pixel panel round (484, 238).
    const std::int32_t left = 349 * 16, right = 619 * 16, top = 103 * 16, bottom = 373 * 16;
    const std::uint64_t dark = colour(16 | 16 << 8 | 16 << 16, 96);
    EXPECT_EQ(last_primitives(r, r.word(w, mf::kBackground), 1),
              (Prims{{dark, xyz(left, top), xyz(right, bottom), 0}}));
    const std::uint64_t grey = colour(0x808080, 128);
    EXPECT_EQ(last_primitives(r, r.word(w, mf::kFrame), 4),
              (Prims{{grey, xyz(left, top), grey, xyz(left, bottom)},
                     {grey, xyz(right, top), grey, xyz(right, bottom)},
                     {grey, xyz(left, top), grey, xyz(right, top)},
                     {grey, xyz(left, bottom), grey, xyz(right, bottom)}}));
}

// Without show-all only the selected squad's route is drawn (its markers shown); with it, every
// listed route.
TEST(MapWindowDraw, ShowAllOrOnlyTheSelectedRoute) {
    struct Case {
        std::uint8_t show_all;
        std::int8_t selected;
        std::vector<bool> shown;  // slots 0..2
    };
    std::vector<std::vector<test::RoutePoint>> routes;
    // A route of one point is enough, since its start marker, number 4, is shown as soon as the
    // route is drawn.
    for (std::int16_t n = 0; n < 3; ++n) routes.push_back({map_point(n, n)});
    // The last case has neither show-all nor a selection, so no route is left to draw.
    for (const Case& c : {Case{0, 1, {false, true, false}}, Case{0, 2, {false, false, true}},
                          Case{1, 1, {true, true, true}}, Case{0, -1, {false, false, false}}}) {
        SCOPED_TRACE(::testing::Message() << int{c.show_all} << " " << int{c.selected});
        MapWindowRig r([&](MapData& m, test::FrontEndData&) { m.routes = routes; });
        const std::uint32_t w = r.fe().build_map_window(r.map.pack);
        r.ee().write8(w + mf::kShowAll, c.show_all);
        r.fe().map_window_draw(w, r.map.route_rows, c.selected);
        for (std::uint32_t n = 0; n < 3; ++n)
            EXPECT_EQ((r.ee().read16(r.marker_sprite(w, n, 4) + kSpriteFlags) & spriteflag::kVisible) != 0,
                      c.shown[n])
                << n;
    }
}

TEST(MapWindowDraw, SixListedRoutesAndNoneThatWasNotBuilt) {
    std::vector<std::vector<test::RoutePoint>> routes;
    for (std::int16_t n = 0; n < 8; ++n) routes.push_back({map_point(n, n)});
    {
        SCOPED_TRACE("nine asked of six slots");
        MapWindowRig r([&](MapData& m, test::FrontEndData&) {
            m.slot_byte = 3;
            m.routes = routes;
        });
        const std::uint32_t w = shown_window(r);
        // Nine routes are asked for but six slots exist, so the count has to stop at 6.
        r.fe().map_window_show_routes(w, 9);
        // The list says which slot each position draws. Positions 3 to 5 are filled by hand so
        // that the six routes name six different slots.
        for (std::uint8_t i = 3; i < 6; ++i) r.ee().write8(w + mf::kSlotList + i, i);
        r.fe().map_window_draw(w, r.map.route_rows, -1);
        EXPECT_EQ(r.s16(w + mf::kRouteCount), 6);
        for (std::uint32_t n = 0; n < 6; ++n)
            EXPECT_NE(r.ee().read16(r.marker_sprite(w, n, 4) + kSpriteFlags) & spriteflag::kVisible, 0) << n;
    }
    {
        SCOPED_TRACE("a listed slot at or past the count");
        MapWindowRig r([&](MapData& m, test::FrontEndData&) { m.routes = routes; });
        const std::uint32_t w = shown_window(r);
        // Two of the three list entries now point at slots that do not exist. They have to be
        // passed over, while slot 0 in the first entry is still drawn, as the last check of this
        // block shows.
        r.ee().write8(w + mf::kSlotList + 1, 5);
        r.ee().write8(w + mf::kSlotList + 2, 0xFF);
        // A slot without sprites has sprite words of 0: its flags would be the halfword at EE 0x12.
        r.ee().write16(0x12, 0xFFFF);
        std::vector<std::uint8_t> low(64);
        // A write through a sprite address of 0 would land in these first 64 bytes, so they are
        // copied before the calls and compared afterwards.
        for (std::uint32_t a = 0; a < 64; ++a) low[a] = r.ee().read8(a);
        r.fe().map_window_draw(w, r.map.route_rows, -1);
        r.fe().map_window_queue(w);
        for (std::uint32_t a = 0; a < 64; ++a) ASSERT_EQ(r.ee().read8(a), low[a]) << a;
        EXPECT_NE(r.ee().read16(r.marker_sprite(w, 0, 4) + kSpriteFlags) & spriteflag::kVisible, 0);
    }
    {
        SCOPED_TRACE("an extra route while slot 3 was not built");
        MapWindowRig r([&](MapData& m, test::FrontEndData&) { m.extra_routes = {{map_point(10, 20)}}; });
        const std::uint32_t w = shown_window(r);
        std::vector<std::uint8_t> low(64);
        for (std::uint32_t a = 0; a < 64; ++a) low[a] = r.ee().read8(a);
        const std::uint32_t lines = r.word(w, mf::kLines);
        r.fe().map_window_draw(w, r.map.route_rows, -1);
        for (std::uint32_t a = 0; a < 64; ++a) ASSERT_EQ(r.ee().read8(a), low[a]) << a;
        // Its line is still drawn: the packet holds more than its frame.
        const std::uint32_t empty = r.ee().read32(r.word(w, mf::kLinesSelected) + kPacketWrite) -
                                    r.ee().read32(r.word(w, mf::kLinesSelected) + kPacketStart);
        EXPECT_EQ(r.ee().read32(lines + kPacketWrite) - r.ee().read32(lines + kPacketStart), empty + 32);
    }
}

TEST(MapWindowDraw, AFullRoutePacketStopsAtItsCapacity) {
    // 250 waypoints: more than the selected route's packets hold (200), fewer than the others' (600).
    std::vector<test::RoutePoint> many;
    for (std::int16_t i = 0; i < 250; ++i) many.push_back(map_point(i, i));
    // Route 0 is selected below, so its 250 lines and squares go to the smaller packets and those
    // of route 1 to the larger ones.
    MapWindowRig r([&](MapData& m, test::FrontEndData&) { m.routes = {many, many, {}}; });
    const std::uint32_t w = shown_window(r);
    const auto next_block = [&](std::uint32_t field) {
        // The packet's heap block begins 16 bytes before the packet, and the word at offset 4
        // there leads to the block that follows. That block's header is the first thing an overrun
        // would damage.
        const std::uint32_t block = r.word(w, field) - 16;
        return r.ee().read32(block + 4);
    };
    std::vector<std::uint64_t> headers;
    // Both halves of the 16-byte header are kept for each of the two packets; the loop at the end
    // walks in the same order, so one running index matches them up.
    for (const std::uint32_t field : {mf::kLinesSelected, mf::kSquaresSelected})
        for (std::uint32_t k = 0; k < 2; ++k) headers.push_back(r.ee().read64(next_block(field) + 8 * k));

    // Too many waypoints must not raise an error: what does not fit is left out and the packet is
    // still closed.
    ASSERT_NO_THROW(r.fe().map_window_draw(w, r.map.route_rows, 0));
    for (const std::uint32_t field : {mf::kLinesSelected, mf::kSquaresSelected, mf::kLines, mf::kSquares}) {
        SCOPED_TRACE(field);
        const std::uint32_t packet = r.word(w, field);
        const std::uint32_t start = r.ee().read32(packet + kPacketStart);
        const std::uint32_t end = start + r.ee().read32(packet + kPacketCapacity);
        const std::uint32_t written = r.ee().read32(packet + kPacketWrite);
        EXPECT_LE(written, end);
        // The selected route's packets are full; the others hold all 250 with room to spare.
        if (field == mf::kLinesSelected || field == mf::kSquaresSelected) {
            // Fewer than 64 bytes may be left, which shows that the packet was filled up to its
            // limit and that drawing did not give up early.
            EXPECT_GT(written + 64, end);
        } else {
            // Room for 600 less the 250 used leaves about 350 primitives of 32 bytes, so asking
            // for 300 allows for the packet's own framing.
            EXPECT_LT(written + 300 * 32, end);
        }
    }
    std::size_t h = 0;
    for (const std::uint32_t field : {mf::kLinesSelected, mf::kSquaresSelected})
        for (std::uint32_t k = 0; k < 2; ++k) EXPECT_EQ(r.ee().read64(next_block(field) + 8 * k), headers[h++]);
    EXPECT_GT(r.boot().heap.free_bytes(), 0u);
}

TEST(MapWindowDraw, ExtraRoutesInColourThreeUnlessSingleColour) {
    for (const std::uint8_t single : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(int{single});
        MapWindowRig r([](MapData& m, test::FrontEndData&) {
            m.slot_byte = 1;  // slot 3 exists
            m.colours[3] = {10, 20, 30};
            m.extra_routes = {{map_point(10, 20)}};
        });
        const std::uint32_t w = shown_window(r);
        r.ee().write8(w + mf::kSingleColour, single);
        // At this level a pulsed route would show 30, 60 and 90. Finding the plain 10 and 30 below
        // proves that the extra route does not take part in the pulse.
        r.ee().write_float(w + mf::kPulseLevel, 3.0f);
        const std::uint32_t start = r.marker_sprite(w, 3, 4);
        // In single-colour mode the extra route must not be placed at all, and this value then
        // stays in the sprite.
        r.ee().write16(start + kSpriteX, 0x1234);
        r.fe().map_window_draw(w, r.map.route_rows, -1);
        if (single == 0) {
            // Normal brightness: the extra route's selection (4) is not the none value.
            EXPECT_EQ(r.ee().read8(start + kSpriteColour), 10);
            EXPECT_EQ(r.ee().read8(start + kSpriteColour + 2), 30);
            EXPECT_EQ(r.s16(start + kSpriteX), 84 + 349 * 16);
        } else {
            EXPECT_EQ(r.s16(start + kSpriteX), 0x1234);
        }
    }
}

TEST(RouteNextIndex, LinkOrFollowingPoint) {
    MapWindowRig r([](MapData& m, test::FrontEndData&) {
        std::vector<test::RoutePoint> points(4);
        // A link of 0 is a real link, back to the first point, which is why point 3 leads to 0.
        // The values 250, 251 and 255 used here are no links, and the point that follows is taken
        // instead.
        points[0].link = 2;
        points[1].link = 250;
        points[2].link = 255;
        points[3].link = 0;
        std::vector<test::RoutePoint> last(2);
        last[1].link = 251;
        m.routes = {points, last};
    });
    struct Case {
        std::uint32_t route;
        std::int16_t i, next;
    };
    // Indices outside the route, -1 and 4 of four points, give -1. So does the last point of route
    // 1, whose 251 is no link and which has no point after it.
    for (const Case c : {Case{0, -1, -1}, Case{0, 4, -1}, Case{0, 0, 2}, Case{0, 1, 2}, Case{0, 2, 3}, Case{0, 3, 0},
                         Case{1, 1, -1}}) {
        SCOPED_TRACE(c.i);
        // The route rows are 16 bytes apart, and each row leads the routine to its own points and
        // their number.
        EXPECT_EQ(r.fe().route_next_waypoint(r.map.route_rows + 16 * c.route, c.i), c.next);
    }
}

}  // namespace
}  // namespace mr
