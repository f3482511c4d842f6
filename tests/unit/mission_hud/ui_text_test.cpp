// Text objects and the game's printf over both memories, each through its own memory's entry
// points (the front end's FrontEnd, a mission's UiSystems).
#include "game/frontend/ui_text.hpp"
#include "tests/unit/mission_hud/ui_rigs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mr {
namespace {

using test::kUiScratch;
using test::UiPuts;

// Offsets inside one scratch area that must not overlap. The glyph records are 56 bytes, and
// text_object touches twelve of them: 12 * 56 = 0x2A0, so they end at 0xAA0, below the format
// string that the printf test puts at 0x1000.
constexpr std::uint32_t kObject = kUiScratch + 0x100;
constexpr std::uint32_t kGlyphs = kUiScratch + 0x800;
constexpr std::uint32_t kReveal = kUiScratch + 0x600;
constexpr std::uint32_t kLevels = kUiScratch + 0x680;
constexpr std::uint32_t kString = kUiScratch + 0x700;
constexpr std::uint32_t kOut = kUiScratch + 0x2000;
constexpr std::uint32_t kAlphas = 0x3436A8;

// A text object of `capacity` glyphs (mode-0 glyph set), colour (10, 20, 30, 128), every glyph's
// alpha 77 and the alpha table 0x40.. at EE 0x3436A8.
UiPuts text_object(std::int16_t capacity) {
    UiPuts p;
    p.sprite_set(kObject + 64, kUiScratch + 0x3000, 0, 0, kGlyphs, 0, static_cast<std::uint32_t>(capacity))
        .put16(kObject + 116, 0).put16(kObject + 118, static_cast<std::uint16_t>(capacity))
        .put32(kObject + 120, kReveal).put32(kObject + 124, kLevels)
        .put32(kObject + 112, 10 | 20 << 8 | 30 << 16 | 128u << 24);
    // Twelve records although the tests ask for a capacity of 8: the ones past the end need a
    // known alpha, so that a print running over them shows.
    for (std::uint32_t k = 0; k < 12; ++k) p.put8(kGlyphs + 56 * k + 55, 77);
    // Entry k holds 0x40 + k, so an alpha found in the object tells which table entry it came
    // from: 0x4F can only be entry 15.
    for (std::uint32_t k = 0; k < 16; ++k) p.put8(kAlphas + k, static_cast<std::uint8_t>(0x40 + k));
    return p;
}

template <class Rig>
struct Text : ::testing::Test {
    // The frame step as each memory keeps it: the front end's EE word, a mission's World copy (the
    // word itself is a typed record there).
    static void frame_step(Rig& r, std::int32_t step) {
        // The discarded branch of an if constexpr in a template is not instantiated, so a rig
        // needs only the members its own branch names. A plain if would require both sets on both
        // rigs.
        if constexpr (std::is_same_v<Rig, test::FrontUiRig>) {
            r.fe().set_frame_step(step);
        } else {
            r.world.frame_delta = static_cast<std::uint32_t>(step);
        }
    }
    static void print(Rig& r, float x, float y, float scale, std::uint8_t slot, std::uint8_t type) {
        if constexpr (std::is_same_v<Rig, test::FrontUiRig>) r.fe().text_print(x, y, scale, kObject, kString, slot, type);
        else r.ui().text_print(x, y, scale, kObject, kString, slot, type);
    }
    static void sprintf(Rig& r, std::uint32_t format, std::vector<std::uint32_t> args) {
        if constexpr (std::is_same_v<Rig, test::FrontUiRig>) r.fe().ee_sprintf(kOut, format, args);
        else r.ui().ee_sprintf(kOut, format, args);
    }
    // Reads up to the first zero byte, with the length so far as the offset. The text must be
    // terminated, as nothing else ends the loop.
    static std::string read(Rig& r, std::uint32_t at) {
        auto m = r.mem();
        std::string s;
        for (std::uint8_t c; (c = m.read8(at + static_cast<std::uint32_t>(s.size()))) != 0;) s.push_back(static_cast<char>(c));
        return s;
    }
};
TYPED_TEST_SUITE(Text, test::UiRigs, test::UiRigName);

TYPED_TEST(Text, PrintfReadsItsFormatAndStringsFromEeMemory) {
    struct Case {
        const char* format;
        std::vector<std::uint32_t> args;
        const char* out;
    };
    constexpr std::uint32_t kArgString = kUiScratch + 0x1800;
    constexpr std::uint32_t kSentinel = kUiScratch + 0x1900;
    // Precision cuts before width pads: "%5.2s" takes "ab" from "abcdef" and puts three spaces
    // before it. A missing argument prints as 0. %n, %f, %e, %g and %p print nothing but still use
    // up one argument, which is why the last %d of that row gets 5. The hh prefix does not narrow
    // (0x1FF prints as 511), and lld takes a single word.
    const Case cases[] = {
        {"%5.2s|", {kArgString}, "   ab|"},
        {"%ld", {static_cast<std::uint32_t>(-5)}, "-5"},
        {"%%d", {}, "%d"},
        {"ab%", {1}, "ab"},
        {"%d %d", {7}, "7 0"},
        {"A%nB", {kSentinel}, "AB"},
        {"%f|%e|%g|%p|%d", {1, 2, 3, 4, 5}, "||||5"},
        {"%04x/%X/%o/%u/%c", {0xAB, 0xCD, 8, 0xFFFFFFFF, 'q'}, "00ab/CD/10/4294967295/q"},
        {"%-4d|%+d|% d", {3, 4, 5}, "3   |+4| 5"},
        {"x%hhd%lld", {0x1FF, 2}, "x5112"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // The output starts as 0xFF bytes, so a short result has to bring its own NUL. The longest
        // result is 23 characters, 24 bytes with the NUL, which leaves the marker at +28 out of
        // reach.
        TypeParam r{UiPuts().put_string(kUiScratch + 0x1000, c.format).put_string(kArgString, "abcdef")
                        .put32(kSentinel, 0x5A5A5A5A).put32(kOut, 0xFFFFFFFF).put32(kOut + 28, 0xEEEEEEEE)};
        TestFixture::sprintf(r, kUiScratch + 0x1000, c.args);
        EXPECT_EQ(TestFixture::read(r, kOut), c.out);
        EXPECT_EQ(r.mem().read32(kSentinel), 0x5A5A5A5Au) << "nothing written through an argument";
        EXPECT_EQ(r.mem().read32(kOut + 28), 0xEEEEEEEEu) << "nothing past the NUL";
    }
}

TYPED_TEST(Text, GlyphsCentreInTheirSpans) {
    TypeParam r{text_object(8).put_string(kString, "HP:100")};
    TestFixture::print(r, 0.0f, 0.0f, 1.0f, 0, 0);
    // The expected cell of each character in a sheet four cells wide, 512 texture units a cell.
    // Cell 37, the colon, starts at 37 % 4 * 512 = 512 across and 37 / 4 * 512 = 4608 down.
    const std::uint32_t glyphs[] = {40, 40, 37, 27, 26, 26};
    auto m = r.mem();
    for (std::uint32_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(m.read16(kGlyphs + 56 * k + 32), glyphs[k] % 4 * 512);
        EXPECT_EQ(m.read16(kGlyphs + 56 * k + 34), glyphs[k] / 4 * 512);
        EXPECT_EQ(m.read16(kGlyphs + 56 * k + 36), glyphs[k] % 4 * 512 + 512);
        EXPECT_EQ(m.read16(kGlyphs + 56 * k + 38), glyphs[k] / 4 * 512 + 512);
        EXPECT_EQ(m.read32(kGlyphs + 56 * k + 52), 0x801E140Au) << "type 0: the object's colour";
    }
    EXPECT_EQ(m.read16(kObject + 116), 6u);

    TypeParam mi{text_object(8).put_string(kString, "mi")};
    TestFixture::print(mi, 100.0f, 50.0f, 0.5f, 0, 8);
    auto n = mi.mem();
    // Positions are stored times 16: y 50 becomes 800. The first glyph is at 1808 / 16 = 113, 13
    // to the right of the x asked for, and the second at 2112 / 16 = 132.
    EXPECT_EQ(n.read16(kGlyphs + 20), 1808u);
    EXPECT_EQ(n.read16(kGlyphs + 56 + 20), 2112u);
    EXPECT_EQ(n.read16(kGlyphs + 22), 800u);
    EXPECT_EQ(n.read_float(kGlyphs + 56 + 44), 0.5f);
    EXPECT_EQ(n.read32(kGlyphs + 24), 0xFFFFFFFFu);
    // Queue entries are 8 bytes, the address first and a 16-bit word at +4. No upload was queued
    // here, so entry 0 belongs to the first glyph and entry 1 to the second.
    EXPECT_EQ(n.read16(test::kUiQueueLists + 0x1000 + 4), 0x801Eu) << "type 8 in front";
    EXPECT_EQ(n.read32(test::kUiQueueLists + 0x1000 + 8), kGlyphs + 56);
}

TYPED_TEST(Text, AFullObjectShowsWhatFitsAndTouchesNothingBeyond) {
    // Six of eight glyphs count as used already, so only "a" and "b" of the five letters fit, in
    // records 6 and 7.
    TypeParam r{text_object(8).put16(kObject + 116, 6).put_string(kString, "abcde")};
    TestFixture::print(r, 0.0f, 0.0f, 1.0f, 0, 0);
    auto m = r.mem();
    EXPECT_EQ(m.read16(kObject + 116), 8u);
    EXPECT_EQ(m.read8(kGlyphs + 56 * 7 + 55), 128u);
    EXPECT_EQ(m.read8(kGlyphs + 56 * 8 + 55), 77u) << "the ninth sprite stays";
    EXPECT_EQ(m.read16(kGlyphs + 56 * 8 + 32), 0u);
    EXPECT_EQ(m.read16(kDrawQueueCounts + 2), 2u);
    TestFixture::print(r, 0.0f, 0.0f, 1.0f, 0, 0);
    EXPECT_EQ(m.read16(kDrawQueueCounts + 2), 2u) << "full: nothing more";
}

// What one print must leave behind: the slot's reveal byte c, its level byte l, and the alphas of
// the first glyphs.
struct Frame {
    std::int32_t c, l;
    std::vector<int> alphas;
};
struct EffectCase {
    const char* name;
    std::uint8_t type;
    std::uint32_t step;
    const char* text;
    // Start values of the slot's two bytes. The frames then run on one rig, so each starts from
    // what the frame before it left.
    std::uint8_t c0, l0;
    std::vector<Frame> frames;
};

TYPED_TEST(Text, EffectsStepTheirSlotByTheFrameStep) {
    // Blink rises by 2 * step and falls by step + 2: at step 3, 100 goes to 106 or to 95. At a
    // limit one print only turns the direction and holds the level, as at 254, where 256 would not
    // fit a byte. Flash moves by 10 * step, turns once the sum reaches 245 (225 + 20) and stops
    // falling at 128. The fading typewriter takes 3 * step off a byte that wraps, so 0 becomes
    // 250. Letter by letter reveals one glyph a print even at step 2.
    const EffectCase cases[] = {
        {"blink up", 1, 1, "abc", 0, 252, {{0, 254, {254, 254, 254}}, {1, 254, {254, 254, 254}}, {1, 251, {251, 251, 251}}}},
        {"blink down", 1, 1, "abc", 1, 3, {{1, 0, {0, 0, 0}}, {0, 0, {0, 0, 0}}, {0, 2, {2, 2, 2}}}},
        {"blink up at step 3", 1, 3, "abc", 0, 100, {{0, 106, {106, 106, 106}}, {0, 112, {112, 112, 112}}}},
        {"blink down at step 3", 1, 3, "abc", 1, 100, {{1, 95, {95, 95, 95}}, {1, 90, {90, 90, 90}}}},
        {"typewriter", 2, 2, "abc", 0, 9, {{2, 9, {128, 128, 0}}, {4, 9, {128, 128, 128}}, {4, 9, {128, 128, 128}}}},
        {"typewriter fading", 3, 2, "abc", 0, 0, {{2, 250, {250, 250, 0}}, {4, 244, {244, 244, 244}}}},
        {"typewriter fading at rest", 3, 2, "abc", 4, 100, {{4, 128, {128, 128, 128}}}},
        {"typewriter then fade", 4, 2, "abcd", 0, 200, {{2, 200, {128, 128, 128, 0}}, {4, 192, {198, 196, 194, 192}}}},
        {"typewriter with cursor", 5, 2, "abcd", 0, 0, {{2, 0, {128, 128, 255, 0}}, {4, 0, {128, 128, 128, 128}}}},
        {"flash up", 6, 2, "ab", 0, 220, {{0, 240, {240, 240}}, {1, 240, {240, 240}}, {1, 220, {220, 220}}}},
        {"flash down", 6, 2, "ab", 1, 140, {{1, 128, {128, 128}}, {1, 128, {128, 128}}}},
        {"flash turning at 245", 6, 2, "ab", 0, 225, {{1, 225, {225, 225}}}},
        {"letter by letter", 7, 2, "abc", 0, 130, {{1, 130, {128, 255, 0}}, {2, 130, {128, 128, 255}}, {3, 128, {129, 128, 128}}}},
        {"by the counters", 9, 1, "abc", 2, 0, {{2, 0, {128, 77, 128}}}},
    };
    for (const EffectCase& e : cases) {
        SCOPED_TRACE(e.name);
        TypeParam r{text_object(8).put_string(kString, e.text).put8(kReveal + 3, e.c0).put8(kLevels + 3, e.l0)
                        .put8(kReveal, 2).put8(kReveal + 1, 2)};
        TestFixture::frame_step(r, static_cast<std::int32_t>(e.step));
        // Type 9 runs on slot 0, whose reveal byte is seeded with 2 like its neighbour's. Its
        // second glyph keeps the seeded 77, so that record's alpha was left alone.
        const std::uint8_t slot = e.type == 9 ? 0 : 3;
        for (std::size_t f = 0; f < e.frames.size(); ++f) {
            SCOPED_TRACE(f);
            // Prints append to the glyphs in use. Without this reset the second frame would fill
            // later records, and the alphas read from record 0 on would be the first frame's.
            r.mem().write16(kObject + 116, 0);
            TestFixture::print(r, 0.0f, 0.0f, 1.0f, slot, e.type);
            const Frame& x = e.frames[f];
            if (e.type != 9) {
                EXPECT_EQ(r.mem().read8(kReveal + slot), x.c);
                EXPECT_EQ(r.mem().read8(kLevels + slot), x.l);
            }
            std::vector<int> alphas;
            for (std::uint32_t k = 0; k < x.alphas.size(); ++k) alphas.push_back(r.mem().read8(kGlyphs + 56 * k + 55));
            EXPECT_EQ(alphas, x.alphas);
        }
    }
}

TYPED_TEST(Text, ColoursQueueAndSlotReset) {
    TypeParam r{text_object(8).put8(kReveal + 2, 9).put8(kLevels + 2, 8).put8(kReveal + 3, 7).put16(kObject + 116, 5)};
    auto m = r.mem();
    // With true, the sixteen words at the object's start take the colour with the alpha table's
    // entries as their alphas: 0x40 in the first, 0x4F in the last.
    ui_text::text_colour(m, kObject, 1, 2, 3, true);
    EXPECT_EQ(m.read32(kObject + 112), 0x80030201u);
    EXPECT_EQ(m.read32(kObject), 0x40030201u);
    EXPECT_EQ(m.read32(kObject + 60), 0x4F030201u);
    ui_text::text_colour(m, kObject, 4, 5, 6, false);
    // With false the ramp is gone: the first word and the fifteenth are zero, and the last still
    // has the colour with alpha 0x4F.
    EXPECT_EQ(m.read32(kObject), 0u);
    EXPECT_EQ(m.read32(kObject + 56), 0u);
    EXPECT_EQ(m.read32(kObject + 60), 0x4F060504u);
    ui_text::text_slot_reset(m, kObject, 2);
    EXPECT_EQ(m.read8(kReveal + 2), 0u);
    EXPECT_EQ(m.read8(kLevels + 2), 0u);
    EXPECT_EQ(m.read8(kReveal + 3), 7u);
    // The third argument decides whether the glyph count starts over: 0 keeps the 5 and 1 clears
    // it. Both calls queue the upload.
    ui_text::text_object_queue(m, kObject, 0, std::is_same_v<TypeParam, test::FrontUiRig>);
    EXPECT_EQ(m.read16(kObject + 116), 5u);
    ui_text::text_object_queue(m, kObject, 1, std::is_same_v<TypeParam, test::FrontUiRig>);
    EXPECT_EQ(m.read16(kObject + 116), 0u);
    EXPECT_EQ(m.read16(kDrawQueueCounts + 2), 2u) << "the glyph set's upload, each time";
    EXPECT_EQ(m.read32(test::kUiQueueLists + 0x1000), kUiScratch + 0x3000);
}

TEST(MissionText, TheViewsColourAndQueueCalls) {
    test::MissionUiRig r{text_object(8).put_string(kString, "abc")};
    UiSystems ui = r.ui();
    ui.text_colour_ramp(kObject, 9, 9, 9);
    EXPECT_EQ(r.mem().read32(kObject + 4), 0x41090909u);
    ui.text_colour(kObject, 9, 9, 9);
    EXPECT_EQ(r.mem().read32(kObject + 4), 0u);
    ui.text_object_queue(kObject, 1);
    EXPECT_EQ(ui.ee_strlen(kString), 3);
    ui.text_glyph_layout(0.0f, 0.0f, 1.0f, kObject, kString, 0x8123);
    // Entry 0 is the upload queued above and entries 1 to 3 are the glyphs of "abc", so this reads
    // the word of the "c".
    EXPECT_EQ(r.mem().read16(test::kUiQueueLists + 0x1000 + 8 * 3 + 4), 0x8123u);
    ui.text_slot_reset(kObject, 0);
    EXPECT_EQ(r.mem().read16(kObject + 116), 3u);
}

}  // namespace
}  // namespace mr
