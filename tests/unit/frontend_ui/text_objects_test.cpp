/*
 * Checks the text object, a fixed pool of glyph sprites that printing fills and puts on the draw
 * queue. The tests print through one fixture and read glyphs, colours and queue entries back from
 * EE memory. The used count at +116 carries over from print to print, so text is appended until
 * the pool is full, and tests that replay frames set it back to 0. Effects keep their progress by
 * slot in separate byte arrays, which that reset leaves alone.
 */
#include "game/frontend/front_end.hpp"
#include "game/frontend/text.hpp"
#include "game/machine/frame_words.hpp"

#include "tests/support/front_end_machine.hpp"
#include "tests/support/text_fixtures.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using mr::BootImage;
using mr::FrontEnd;
using mr::test::FrontEndData;
using mr::test::FrontEndMachine;

constexpr std::uint32_t kAtlas = 0x00600000;
constexpr std::uint32_t kObject = 0x00680000;
constexpr std::uint32_t kText = 0x00690000;
constexpr std::uint32_t kAlpha = 0x3436A8;

// The object starts with 16 colour words; its sprite set is at +64, with the glyph array's address
// at +92. Used count and capacity are at +116 and +118, the slots' counters and phases behind +120
// and +124.
struct TextObject {
    FrontEndMachine m{data()};
    explicit TextObject(std::int32_t capacity, std::uint32_t slots = 4) {
        m.boot->write32(kObject + 88, kAtlas);
        mr::text_object_init(*m.boot, kObject, capacity, slots);
    }
    static FrontEndData data() {
        FrontEndData d;
        d.put_bytes(kAtlas, mr::test::glyph_atlas_bank());
        for (std::uint32_t i = 0; i < 16; ++i) d.put8(kAlpha + i, static_cast<std::uint8_t>(0x40 + i));
        return d;
    }
    BootImage& b() const { return *m.boot; }
    FrontEnd fe() const { return m.fe(); }
    std::uint32_t glyph(std::uint32_t i) const { return b().read32(kObject + 92) + 56 * i; }
    std::int16_t used() const { return static_cast<std::int16_t>(b().read16(kObject + 116)); }
    void print(const std::string& text, float x, float scale, std::int32_t effect = 0,
               std::int32_t slot = 0) {
        b().write_string(kText, text);
        fe().text_print(x, 50.0f, scale, kObject, kText, slot, effect);
    }
    // The colour word at +52 is little-endian with alpha in its top byte, hence +55.
    std::uint32_t alpha(std::uint32_t i) const { return b().read8(glyph(i) + 55); }
    std::uint32_t rgba(std::uint32_t i) const { return b().read32(glyph(i) + 52); }
};

TEST(TextObject, InitMakesCentredGlyphCells) {
    TextObject t(12, 6);
    BootImage& b = t.b();
    EXPECT_EQ(b.read16(kObject + 118), 12);
    EXPECT_EQ(b.read32(kObject + 108), 12u);  // the set's sprite count
    EXPECT_EQ(b.read32(kObject + 112), 0x8090FE01u);
    for (std::uint32_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.read16(t.glyph(i) + 8), 32);
        EXPECT_EQ(b.read16(t.glyph(i) + 10), 32);
        // Centre and size are in 1/16 pixel: 256 is 16 pixels, half of the 32-pixel cell.
        EXPECT_EQ(b.read16(t.glyph(i) + 28), 256);
        EXPECT_EQ(b.read16(t.glyph(i) + 30), 256);
        EXPECT_EQ(b.read16(t.glyph(i) + 36), 512);
        EXPECT_EQ(b.read16(t.glyph(i) + 38), 512);
    }
    EXPECT_EQ(mr::test::heap_tag(b, b.read32(kObject + 120)), 199);
    EXPECT_EQ(mr::test::heap_tag(b, b.read32(kObject + 124)), 200);
    EXPECT_EQ(mr::test::ee_bytes(b, b.read32(kObject + 120), 6), std::vector<std::uint8_t>(6, 0));
}

TEST(TextObject, MixAtHalfScaleCentresItsGlyphs) {
    TextObject t(10);
    t.print("mix", 100.0f, 0.5f);
    ASSERT_EQ(t.used(), 3);
    const std::uint32_t x[] = {113, 132, 148};
    // Lower-case letters start at cell 0, and the atlas has 4 cells of 32 pixels to a row. The
    // letter x is cell 23, column 3 of row 5, so its corner is (96, 160) pixels, stored as 1536
    // and 2560.
    const std::uint32_t cells[] = {12, 8, 23};
    for (std::uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t.b().read16(t.glyph(i) + 20), x[i] * 16);
        EXPECT_EQ(t.b().read16(t.glyph(i) + 22), 50u * 16);
        EXPECT_EQ(t.b().read16(t.glyph(i) + 32), 16 * (cells[i] % 4) * 32);
        EXPECT_EQ(t.b().read16(t.glyph(i) + 34), 16 * (cells[i] / 4) * 32);
        EXPECT_EQ(t.b().read16(t.glyph(i) + 36), 16 * (cells[i] % 4) * 32 + 512);
        EXPECT_EQ(t.b().read_float(t.glyph(i) + 40), 0.5f);
        EXPECT_EQ(t.b().read32(t.glyph(i) + 24), 0xFFFFFFFFu);
    }
    const auto queued = mr::DrawQueue::read_layer(t.b(), 1);
    ASSERT_EQ(queued.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(queued[i].address, t.glyph(i));
        EXPECT_EQ(queued[i].priority, 0x8000);
    }
}

TEST(TextObject, CellsOfTheAtlas) {
    TextObject t(20);
    t.print("AZ09.:-/\"[] ?", 0.0f, 1.0f);
    // Digits take cells 26 to 35. A, Z and the question mark share cell 40 with the double quote,
    // and a space uses up a glyph as well.
    const std::uint32_t cells[] = {40, 40, 26, 35, 36, 37, 38, 39, 40, 41, 42, 43, 40};
    for (std::uint32_t i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t.b().read16(t.glyph(i) + 32), 16 * (cells[i] % 4) * 32);
        EXPECT_EQ(t.b().read16(t.glyph(i) + 34), 16 * (cells[i] / 4) * 32);
    }
}

TEST(TextObject, AFullObjectTakesOnlyWhatFits) {
    TextObject t(10);
    // With 8 of 10 glyphs marked as used only "ab" fits, in glyphs 8 and 9.
    t.b().write16(kObject + 116, 8);
    t.fe().text_colour(kObject, 10, 20, 30);
    t.print("abcdef", 0.0f, 1.0f);
    EXPECT_EQ(t.used(), 10);
    EXPECT_EQ(mr::DrawQueue::read_layer(t.b(), 1).size(), 2u);
    EXPECT_EQ(t.rgba(8), 0x801E140Au);
    EXPECT_EQ(t.rgba(9), 0x801E140Au);
    t.print("gh", 0.0f, 1.0f);  // full: nothing more
    EXPECT_EQ(mr::DrawQueue::read_layer(t.b(), 1).size(), 2u);
}

TEST(TextObject, TypewriterRevealOverFiveCalls) {
    TextObject t(10);
    t.fe().text_colour(kObject, 10, 20, 30);
    const auto frame = [&t] {
        // Each frame must rewrite glyphs 0 to 4. Without the reset the second call would fill 5 to
        // 9 and the third would find the object full.
        t.b().write16(kObject + 116, 0);
        t.print("abcde", 0.0f, 1.0f, 7, 2);
    };
    const auto white = 0xFFFFFFFFu;
    // The slot's counter goes up by one a call and stops at the text's length. The glyph it points
    // at is white, so call 4 whitens glyph 4 and from call 5 on none is.
    frame();  // two show, the second white
    EXPECT_EQ(t.alpha(0), 128u);
    EXPECT_EQ(t.rgba(1), white);
    for (std::uint32_t i = 2; i < 5; ++i) EXPECT_EQ(t.alpha(i), 0u) << i;
    frame();
    frame();
    frame();  // all five show, the fifth white
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(t.rgba(i), 0x801E140Au) << i;
    EXPECT_EQ(t.rgba(4), white);
    for (int call = 5; call <= 7; ++call) {
        frame();  // all at alpha 128, none white
        for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(t.rgba(i), 0x801E140Au) << call << " " << i;
    }
    EXPECT_EQ(t.b().read8(t.b().read32(kObject + 120) + 2), 5);  // slot 2's counter
    EXPECT_EQ(t.b().read8(t.b().read32(kObject + 120) + 0), 0);
    // A phase above 128 fades by one a glyph once everything shows.
    t.b().write8(t.b().read32(kObject + 124) + 2, 200);
    frame();
    EXPECT_EQ(t.alpha(0), 199u);
    EXPECT_EQ(t.alpha(4), 195u);
}

TEST(TextObject, ColoursAndPriorities) {
    TextObject t(10);
    BootImage& b = t.b();
    t.fe().text_colour(kObject, 1, 2, 3);
    for (std::uint32_t i = 0; i < 15; ++i) EXPECT_EQ(b.read32(kObject + 4 * i), 0u);
    // text_colour sets only the last of the 16 words, with the table's last alpha, 0x4F; the ramp
    // sets all 16, each with its own. A glyph printed from them still gets alpha 0x80.
    EXPECT_EQ(b.read32(kObject + 60), 0x4F030201u);
    t.fe().text_colour_ramp(kObject, 1, 2, 3);
    for (std::uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(b.read32(kObject + 4 * i), (0x40u + i) << 24 | 0x030201u);
    t.print("ab", 0.0f, 1.0f, 8);
    EXPECT_EQ(mr::DrawQueue::read_layer(b, 1)[0].priority, 0x801E);
    EXPECT_EQ(t.rgba(0), 0x80030201u);
}

TEST(TextObject, ReleaseTakesTheGlyphsOffTheQueue) {
    TextObject t(4);
    BootImage& b = t.b();
    t.fe().sprite_set_queue(kObject + 64, 0x8000, true);
    t.print("ab", 0.0f, 1.0f);
    const std::uint32_t in_use = mr::test::heap_in_use(b);
    t.fe().text_object_release(kObject);
    for (const auto& e : mr::DrawQueue::read_layer(b, 1)) {
        EXPECT_EQ(e.address, 0u);
        EXPECT_EQ(e.kind, 0);
    }
    // Four pointers are cleared and four heap blocks go with them. The text is not the object's,
    // so it can still be read afterwards.
    for (const std::uint32_t at : {64u, 92u, 120u, 124u}) EXPECT_EQ(b.read32(kObject + at), 0u) << at;
    EXPECT_EQ(mr::test::heap_in_use(b), in_use - 4);
    EXPECT_EQ(t.fe().ee_strlen(kText), 2u);
}

// Effect 3 reveals the glyphs and, from level 0, fades them from 253 down by 3 a frame step until it
// passes 128; there it holds, frame after frame, at any frame step.
TEST(TextObject, FadeDownEffectHoldsAtHalfLevel) {
    struct Case {
        std::uint32_t step;
        std::vector<std::uint32_t> alphas;  // glyph 0 frame by frame
    };
    // The level is a byte that wraps below 0: at step 1 the first frame gives 256 - 3 = 253, at
    // step 2 it gives 256 - 6 = 250.
    const Case cases[] = {
        {1, {253, 250, 247}},
        {2, {250, 244, 238}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        TextObject t(10);
        t.b().write32(mr::kEeFrameStep, c.step);
        const auto frame = [&t] {
            t.b().write16(kObject + 116, 0);
            t.print("abc", 0.0f, 1.0f, 3, 1);
            return t.alpha(0);
        };
        for (const std::uint32_t a : c.alphas) EXPECT_EQ(frame(), a);
        // With the three frames above this makes 63, enough for both steps: step 1 is at 130 on
        // frame 42 and passes 128 on frame 43, step 2 on frame 22.
        for (int i = 0; i < 60; ++i) frame();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(frame(), 128u) << i;
            EXPECT_EQ(t.alpha(2), 128u) << i;
        }
    }
}

}  // namespace
