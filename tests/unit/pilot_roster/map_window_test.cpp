// The map window record: its build from a pack or from files, its route slots, its release and the
// choice of the routes it shows.
#include "tests/unit/pilot_roster/map_window_rig.hpp"

#include "game/gfx/ee_draw_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace mr {
namespace {

namespace mf = map_window_field;
using test::MapData;
using test::MapWindowRig;

// Runs the build twice with identical expectations, so a window built from the pack and one built
// from the archive files have to end up the same in every field checked below.
TEST(MapWindow, BuildOnA640By448ScreenFromAPackOrFromFiles) {
    for (const bool with_pack : {true, false}) {
        SCOPED_TRACE(with_pack ? "pack" : "files");
        MapWindowRig r;
        // The rig puts the textures in both places, so the argument alone picks the source: the
        // pack's address, or 0 for the files.
        const std::uint32_t w = r.fe().build_map_window(with_pack ? r.map.pack : 0);
        ASSERT_NE(w, 0u);
        EXPECT_EQ(r.s16(w + mf::kWidth), 270);
        EXPECT_EQ(r.s16(w + mf::kHeight), 270);
        EXPECT_EQ(r.s16(w + mf::kDockedX), 484);
        EXPECT_EQ(r.s16(w + mf::kCentreY), 238);
        EXPECT_EQ(r.f32(w + mf::kCurrentX), 484.0f);
        EXPECT_EQ(r.ee().read8(w + mf::kState), mf::kShown);
        EXPECT_EQ(r.s16(w + mf::kRouteCount), 3);
        for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(r.ee().read8(w + mf::kSlotList + i), i);
        EXPECT_EQ(r.s16(w + mf::kSlotCount), 3);
        EXPECT_EQ(r.ee().read16(w + mf::kPriority), 60);
        EXPECT_EQ(r.ee().read8(w + mf::kMarkerShown), 1);
        EXPECT_EQ(r.ee().read8(w + mf::kSlotMode), 1);
        EXPECT_EQ(r.f32(w + mf::kPulseSpeedSelected), 0.25f);
        EXPECT_EQ(r.f32(w + mf::kPulseSpeedNone), r.map.pulse_start_none);
        EXPECT_EQ(r.f32(w + mf::kMarkerPulseSpeed), r.map.pulse_start_marker);
        EXPECT_EQ(r.f32(w + mf::kContactFadeSpeed), r.map.pulse_start_contacts);
        EXPECT_EQ(r.f32(w + mf::kPulseLevel), 1.0f);
        EXPECT_EQ(r.f32(w + mf::kMarkerPulse), 1.0f);  // the position marker starts at its dimmest
        EXPECT_EQ(r.word(w, mf::kOwnMapTexture), 0u);

        // The GS state packet: its pairs after 32 free bytes, the scissor of the docked window.
        const std::uint32_t state = r.start(w, mf::kGsState);
        // Each pair is a GS register value followed by the register's number. 0x3000D passes
        // pixels with alpha above 0 and lets the depth test always pass; bit 32 of the 0x4E value
        // masks depth writes and bits 24 and up carry the rig's Z format 2. The scissor is the
        // docked window's edges, inclusive start to end: 484 - 135 = 349 and 484 + 135 = 619
        // across, 238 - 135 = 103 and 238 + 135 = 373 down.
        const std::uint64_t pairs[5][2] = {{0x44, 0x42},
                                           {0x3000D, 0x47},
                                           {(std::uint64_t{2} << 24) | 0x10000008Cull, 0x4E},
                                           {0, 0x14},
                                           {349ull | 619ull << 16 | 103ull << 32 | 373ull << 48, 0x40}};
        // Pairs lie 16 bytes apart behind the free 32, so pair 4, the scissor, has its value at
        // byte 96 and its register number at byte 104.
        for (std::uint32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(r.ee().read64(state + 32 + 16 * i), pairs[i][0]) << "pair " << i;
            EXPECT_EQ(r.ee().read64(state + 40 + 16 * i), pairs[i][1]) << "pair " << i;
        }
        const std::uint32_t additive = r.start(w, mf::kAdditive);
        // Against the 0x44 of the state packet, 0x48 replaces the subtracted destination colour by
        // zero, so the source times its alpha is added to what is already on screen.
        EXPECT_EQ(r.ee().read64(additive + 32), 0x48u);
        EXPECT_EQ(r.ee().read64(additive + 40), 0x42u);

        // The map picture over its fixed GS blocks, centred.
        const std::uint32_t map = r.word(w, mf::kMapSprite);
        EXPECT_EQ(r.ee().read32(map), 4480u);
        EXPECT_EQ(r.ee().read32(map + 4), 6688u);
        // The mask compares just the two expected flag bits and leaves the others free to differ.
        EXPECT_EQ(r.ee().read16(map + kSpriteFlags) & 0x208, 0x208);
        EXPECT_EQ(r.ee().read8(map + kSpriteAlpha), 96);
        // Origins are in sixteenths of a texel, so half of a 512 texel side is 512 * 16 / 2 = 512
        // * 8.
        EXPECT_EQ(r.s16(map + kSpriteOriginX), 512 * 8);
        EXPECT_EQ(r.s16(map + kSpriteOriginY), 256 * 8);

        // Route marker k is (8 + k) texels wide: the origin drops the odd widths' half texel.
        for (std::uint32_t k = 0; k < mf::kMarkerKinds; ++k) {
            const std::uint32_t handle = r.word(w, mf::kMarkerHandles + 4 * k);
            EXPECT_EQ(r.ee().read8(handle + 8), 1) << k;
            // Slot 2 is the last of the three slots this build makes, so its sprites also show
            // that the loop over the slots ran to its end.
            const std::uint32_t sprite = r.marker_sprite(w, 2, k);
            EXPECT_EQ(r.ee().read16(sprite + kSpriteWidth), 8 + k);
            // Half a width in sixteenths is width * 8, and the mask clears the fraction. For k = 1
            // the width 9 gives 72, cut to 64 or 4 whole texels; for k = 2 the width 10 gives 80,
            // which stays at 5 texels.
            EXPECT_EQ(r.s16(sprite + kSpriteOriginX), static_cast<std::int16_t>(((8 + k) * 8) & 0xFFF0)) << k;
            EXPECT_EQ(r.ee().read16(sprite + kSpriteFlags) & 0x8, 0x8) << k;
        }
        // Every contact sprite shows contact texture 0 until the drawing uploads another.
        for (const std::uint32_t i : {0u, 31u}) {
            const std::uint32_t sprite = r.word(w, mf::kContactSprites + 4 * i);
            EXPECT_EQ(r.ee().read16(sprite + kSpriteHeight), 8);
            EXPECT_EQ(r.ee().read16(sprite + kSpriteFlags) & 0x408, 0x408);
            EXPECT_EQ(r.ee().read8(sprite + kSpriteShape), 1);
        }
        const std::uint32_t marker = r.word(w, mf::kPositionSprite);
        EXPECT_EQ(r.ee().read16(marker + kSpriteWidth), 12);
        EXPECT_EQ(r.ee().read16(marker + kSpriteFlags) & 0x408, 0x408);
        EXPECT_EQ(r.ee().read8(marker + kSpriteShape), 1);
    }
}

// The slot count is the byte plus 3, capped at 64: 1 gives 4, 61 gives exactly 64 and 255 is cut
// down to 64. The cap matters because the sprite pointers sit in a fixed array inside the window
// record.
TEST(MapWindow, TheCountByteSetsTheRouteSlotsUpTo64) {
    struct Case {
        std::uint8_t byte;
        std::uint32_t slots;
    };
    for (const Case c : {Case{1, 4}, Case{61, 64}, Case{255, 64}}) {
        SCOPED_TRACE(int{c.byte});
        // The setup callback runs before the rig writes the map data into the machine, so the
        // build already sees this byte.
        MapWindowRig r([&](MapData& m, test::FrontEndData&) { m.slot_byte = c.byte; });
        const std::uint32_t w = r.fe().build_map_window(r.map.pack);
        EXPECT_EQ(r.s16(w + mf::kSlotCount), static_cast<std::int16_t>(c.slots));
        std::uint32_t sprites = 0;
        // Walks the whole array rather than just the slots in use, so a sprite made beyond the
        // slot count would raise the sum. Seven kinds for 4 slots give 28 sprites, for 64 slots
        // 448.
        for (std::uint32_t n = 0; n < mf::kMaxSlots; ++n)
            for (std::uint32_t k = 0; k < mf::kMarkerKinds; ++k) sprites += r.marker_sprite(w, n, k) != 0 ? 1 : 0;
        EXPECT_EQ(sprites, 7 * c.slots);
        // The priorities behind the sprite array are untouched by the build.
        for (std::uint32_t b = mf::kMarkerPriorities; b < mf::kRouteCount; b += 4) ASSERT_EQ(r.word(w, b), 0u) << b;
        // The packets of the unselected routes grow with the slots, 6400 bytes for each plus 208
        // fixed: 4 slots need 25808 bytes and 64 need 409808. The packets of the selected route
        // hold one route whatever the count, hence 6400 + 208 = 6608.
        const std::uint32_t others = c.slots * 6400 + 208;
        EXPECT_EQ(r.ee().read32(r.word(w, mf::kLines) + kPacketCapacity), others);
        EXPECT_EQ(r.ee().read32(r.word(w, mf::kSquares) + kPacketCapacity), others);
        EXPECT_EQ(r.ee().read32(r.word(w, mf::kLinesSelected) + kPacketCapacity), 6608u);
        EXPECT_EQ(r.ee().read32(r.word(w, mf::kSquaresSelected) + kPacketCapacity), 6608u);
        if (c.byte == 1) {
            EXPECT_EQ(others, 25808u);
            // Takes a window with a slot count other than the default three through the release as
            // well.
            r.fe().release_map_window(w);
        }
    }
}

// Compares the heap and draw queue layer 1 before and after a full cycle of build, draw, queue and
// release. The second pass zeroes the position sprite's word first, to show that the release skips
// an empty pointer.
TEST(MapWindow, ReleaseGivesBackEveryBlockAndTakesItsEntriesOffTheQueue) {
    for (const bool without_marker : {false, true}) {
        SCOPED_TRACE(without_marker ? "marker sprite word 0" : "whole window");
        MapWindowRig r;
        const FrontEnd fe = r.fe();
        // Starts from an empty queue, so every entry found later comes from this window's draw and
        // queue calls.
        fe.draw_queue_clear();
        const std::uint32_t free_before = r.boot().heap.free_bytes();
        // The free byte count alone would not show blocks left split after the release, so the
        // length of the heap's chain is compared too.
        const std::uint32_t chain_before = r.heap_chain_length();
        const std::uint32_t w = fe.build_map_window(r.map.pack);
        ASSERT_LT(r.boot().heap.free_bytes(), free_before);
        fe.map_window_draw(w, r.map.route_rows, -1);
        fe.map_window_queue(w);
        const std::vector<DrawQueueEntry> queued = DrawQueue::read_layer(r.boot(), 1);
        // Guards the comparison at the end, which would mean little if hardly anything had been
        // queued.
        ASSERT_GT(queued.size(), 10u);
        // Packet addresses are read now because the release gives back the window record that
        // holds them.
        const std::uint32_t state = r.start(w, mf::kGsState), additive = r.start(w, mf::kAdditive);

        std::uint32_t marker = 0;
        if (without_marker) {
            marker = r.word(w, mf::kPositionSprite);
            r.ee().write32(w + mf::kPositionSprite, 0);
        }
        fe.release_map_window(w);
        // With its word zeroed the sprite is unknown to the release, so the test frees it by hand;
        // otherwise the heap totals could not match.
        if (without_marker) r.boot().heap.free(marker);
        EXPECT_EQ(r.boot().heap.free_bytes(), free_before);
        EXPECT_EQ(r.heap_chain_length(), chain_before);
        // What stays queued: the map header's picture uploads, the two state packets (freed
        // without touching the queue) and the skipped marker sprite.
        std::vector<std::uint32_t> left, want;
        // A removed entry keeps its place in the layer and is told apart by its kind, so these are
        // filtered out before comparing.
        for (const DrawQueueEntry& e : DrawQueue::read_layer(r.boot(), 1))
            if (e.kind != kDrawRemoved) left.push_back(e.address);
        // The expected list is picked from the earlier snapshot in queue order, so the comparison
        // also catches reordered or lost duplicate entries.
        for (const DrawQueueEntry& e : queued)
            if (e.address == state || e.address == additive || e.address == r.map.picture_uploads[0] ||
                e.address == r.map.picture_uploads[1] || (without_marker && e.address == marker))
                want.push_back(e.address);
        EXPECT_EQ(left, want);
        EXPECT_EQ(std::count(want.begin(), want.end(), r.map.picture_uploads[1]), 1);
    }
    MapWindowRig r;
    const std::uint32_t free_before = r.boot().heap.free_bytes();
    // Releasing window 0 must leave the heap as it was.
    r.fe().release_map_window(0);
    EXPECT_EQ(r.boot().heap.free_bytes(), free_before);
}

// A number other than -1 rewrites the list to start 0, 1, 2 and sets the shown count, limited to 0
// to 6. With -1 the list is made from the sortie word, four bits a squad from the low end: in
// 0x0707 squads 0 and 2 hold 7 and stay out, squads 1 and 3 hold 0 and are listed.
TEST(MapWindow, ShowRoutesTakesTheSlotListOrTheSortieSquads) {
    struct Case {
        const char* name;
        std::uint16_t sortie;
        std::int16_t number;
        std::int16_t shown;
        std::vector<std::uint8_t> list;  // the first list bytes afterwards
    };
    const std::vector<Case> cases = {
        {"two of 0, 1, 2", 0x0000, 2, 2, {0, 1, 2, 9, 9, 9}},
        {"nine: the six of the list", 0x0000, 9, 6, {0, 1, 2, 9, 9, 9}},
        {"below zero: none", 0x0000, -5, 0, {0, 1, 2, 9, 9, 9}},
        {"-1: squads 1 and 3 go out", 0x0707, -1, 2, {1, 3, 9, 9, 9, 9}},
        {"-1: all four", 0x0000, -1, 4, {0, 1, 2, 3, 9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapWindowRig r([&](MapData&, test::FrontEndData& data) { test::put_stage_sortie(data, c.sortie, 0xFFFFFFFF); });
        const std::uint32_t w = r.fe().build_map_window(r.map.pack);
        // No case writes a 9, so any 9 still there afterwards marks a byte the call left alone. It
        // also wipes the list made by the build, so a 0, 1, 2 found later was written by the call
        // itself.
        r.ee().fill(w + mf::kSlotList, 6, 9);
        r.fe().map_window_show_routes(w, c.number);
        EXPECT_EQ(r.s16(w + mf::kRouteCount), c.shown);
        for (std::uint32_t i = 0; i < c.list.size(); ++i) EXPECT_EQ(r.ee().read8(w + mf::kSlotList + i), c.list[i]) << i;
    }
}

TEST(MapWindow, TestAndZBufferPairs) {
    MapWindowRig r;
    BootImage& b = r.boot();
    const std::uint32_t packet = packet_alloc(b, 64);
    // The write position is taken before the call, which moves it on by two pairs of 16 bytes.
    const std::uint32_t at = r.ee().read32(packet + kPacketWrite);
    packet_add_test_zbuf(b, packet);
    EXPECT_EQ(r.ee().read32(packet + kPacketWrite), at + 32);
    EXPECT_EQ(r.ee().read64(at), 0x3000Du);
    EXPECT_EQ(r.ee().read64(at + 8), 0x47u);
    // Made of the depth write mask in bit 32, format 2 from bit 24 and the base 0x8C, the same
    // value the window's state packet carries.
    EXPECT_EQ(r.ee().read64(at + 16), 0x10200008Cu);
    EXPECT_EQ(r.ee().read64(at + 24), 0x4Eu);
}

}  // namespace
}  // namespace mr
