/*
 * Builds small texture banks in EE memory, turns them into sprite sets or single sprites, and
 * compares the resulting records byte field by byte field. Data runs from a bank chain through the
 * set, which owns an upload chain and an array of 56-byte sprites, to the draw queue. The tests
 * cover set creation, GS block addresses, placement, layout tables with palette cycling, and
 * release. A chain must be in place before a set is made from it, and a set before its sprites are
 * placed or queued.
 */
#include "game/frontend/sprites.hpp"

#include "game/frontend/front_end.hpp"
#include "game/frontend/texture_banks.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/texture_bank_builder.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using mr::BootImage;
using mr::DrawQueue;
using mr::DrawQueueEntry;
using mr::test::FrontEndData;
using mr::test::FrontEndMachine;
using mr::test::TibRecord;

// Scratch addresses in EE memory: the bank chain, the set record, the bank index list, the layout
// table and the table's rows.
constexpr std::uint32_t kChain = 0x00600000;
constexpr std::uint32_t kSet = 0x00610000;
constexpr std::uint32_t kIndex = 0x00610100;
constexpr std::uint32_t kTable = 0x00610200;
constexpr std::uint32_t kRows = 0x00610300;

using mr::test::tib_transfer;

// Three banks: 33 x 18 PSMT8 with a CLUT, 16 x 16 PSMT8 with a CLUT, 8 x 4 PSMCT32 without one;
// the image headers carry log2 of the texture size in their top bits.
std::vector<std::uint32_t> place_three(BootImage& b) {
    // The three differ on purpose in size, format and CLUT, so a sprite filled from the wrong bank
    // does not match. Bank 0 is 33 x 18 with size bits 6 and 5, a 64 x 32 texture, which also
    // covers an odd width and sizes that are not powers of two.
    TibRecord r0, r1, r2;
    r0.psm = r1.psm = 0x13;
    r2.psm = 0x00;
    r0.clut = tib_transfer(0, 0x21, 16, 16, 1024);
    r0.image = tib_transfer(2, 0x301, 0x6000 | 33, 0x5000 | 18, 33 * 18);
    r1.clut = tib_transfer(0, 0x22, 16, 16, 1024);
    r1.image = tib_transfer(1, 0x302, 0x4000 | 16, 0x4000 | 16, 256);
    r2.image = tib_transfer(1, 0x303, 0x3000 | 8, 0x2000 | 4, 128);
    std::vector<std::uint32_t> offsets;
    const auto bytes = mr::test::build_texture_bank({r0, r1, r2}, &offsets);
    mr::test::put_bytes(b, kChain, bytes);
    // The builder gives offsets from the start of the chain; adding its address makes them EE
    // addresses.
    for (auto& o : offsets) o += kChain;
    return offsets;
}

// The values that depend on the bank: block addresses of image and CLUT, size in pixels, format,
// and log2 of the texture size. What depends on how the sprite was made is passed to expect_sprite
// separately.
struct SpriteWant {
    std::uint32_t tbp0, cbp;
    std::uint16_t w, h;
    std::uint8_t psm, tw, th;
};

// Compares a freshly made sprite with its bank. Position and depth must still be 0, so it does not
// suit a sprite that has been moved.
void expect_sprite(const BootImage& b, std::uint32_t s, const SpriteWant& want, std::uint16_t flags,
                   float scale, bool centred) {
    EXPECT_EQ(b.read32(s + 0), want.tbp0);
    EXPECT_EQ(b.read32(s + 4), want.cbp);
    EXPECT_EQ(b.read16(s + 8), want.w);
    EXPECT_EQ(b.read16(s + 10), want.h);
    // The buffer width in units of 64 pixels: 16 stands for 1024.
    EXPECT_EQ(b.read16(s + 12), 16);
    EXPECT_EQ(b.read8(s + 14), want.psm);
    EXPECT_EQ(b.read8(s + 15), want.tw);
    EXPECT_EQ(b.read8(s + 16), want.th);
    EXPECT_EQ(b.read8(s + 17), centred ? 1 : 0);
    EXPECT_EQ(b.read16(s + 18), flags);
    EXPECT_EQ(b.read32(s + 20), 0u);  // position
    EXPECT_EQ(b.read32(s + 24), 0u);  // depth
    // The centre in sixteenths of a pixel, from the size rounded down to an even number. Width 33
    // becomes 32, and 32 x 8 = 256 is 16 pixels; a sprite that is not centred has 0 here.
    EXPECT_EQ(b.read16(s + 28), centred ? (want.w & ~1) * 8 : 0);
    EXPECT_EQ(b.read16(s + 30), centred ? (want.h & ~1) * 8 : 0);
    EXPECT_EQ(b.read32(s + 32), 0u);  // U0, V0
    // The far texture corner in sixteenths of a texel, taken from the real size and not the
    // rounded one: 33 gives 528.
    EXPECT_EQ(b.read16(s + 36), 16 * want.w);
    EXPECT_EQ(b.read16(s + 38), 16 * want.h);
    EXPECT_EQ(b.read_float(s + 40), scale);
    EXPECT_EQ(b.read_float(s + 44), scale);
    EXPECT_EQ(b.read_float(s + 48), 0.0f);
    // Four bytes of 0x80: neutral colour and full alpha.
    EXPECT_EQ(b.read32(s + 52), 0x80808080u);
}

// Tables for the banks of place_three. The block addresses equal those in the transfers, as a
// set's sprites start from the given blocks without an offset.
const SpriteWant kBank0{0x301, 0x21, 33, 18, 0x13, 6, 5};
const SpriteWant kBank1{0x302, 0x22, 16, 16, 0x13, 4, 4};
const SpriteWant kBank2{0x303, 0x1234 & 0x3FFF, 8, 4, 0x00, 3, 2};  // no CLUT: the halfword at EE 2

// Makes a set of four sprites from three banks through an index list, so banks can be repeated and
// reordered.
TEST(SpriteSets, InitFillsEverySpriteFromItsBank) {
    FrontEndMachine m;
    BootImage& b = *m.boot;
    place_three(b);
    // The third bank has no CLUT, and its sprite then takes the block number from address 0 plus
    // the field's offset 2. Writing a known value there makes that result predictable.
    b.write16(2, 0x1234);
    // The record starts as all ones, so each field expected to be 0 below must have been cleared
    // by the call.
    std::vector<std::uint8_t> ones(48, 0xFF);
    mr::test::put_bytes(b, kSet, ones);
    // The chain address goes in by hand after the fill: sprite_set_init reads it from the set
    // instead of taking it as an argument.
    b.write32(kSet + 24, kChain);
    // Index 5 is beyond the three banks. It is replaced by 0, in the list itself too, so the
    // second sprite repeats bank 0.
    mr::test::put_bytes(b, kIndex, std::vector<std::uint8_t>{0, 5, 2, 1});

    mr::sprite_set_init(b, kSet, 4, kIndex);
    EXPECT_EQ(mr::test::ee_bytes(b, kIndex, 4), (std::vector<std::uint8_t>{0, 0, 2, 1}));
    for (std::uint32_t at : {4u, 16u, 20u, 32u, 36u}) EXPECT_EQ(b.read32(kSet + at), 0u) << at;
    EXPECT_EQ(b.read32(kSet + 44), 4u);
    EXPECT_EQ(b.read32(kSet + 24), kChain);
    // The set holds two heap blocks: the upload chain at offset 0 and the sprite array at offset
    // 28. Their tags and sizes are compared to see that each is the expected block.
    const std::uint32_t upload = b.read32(kSet);
    EXPECT_EQ(mr::test::heap_tag(b, upload), 193);
    EXPECT_EQ(mr::test::heap_size(b, upload), mr::bank_upload_size(b, kChain));
    const std::uint32_t array = b.read32(kSet + 28);
    EXPECT_EQ(mr::test::heap_tag(b, array), 194);
    EXPECT_EQ(mr::test::heap_size(b, array), 4u * 56);
    const SpriteWant want[] = {kBank0, kBank0, kBank2, kBank1};
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        expect_sprite(b, array + 56 * j, want[j], 0x1C2A, 0.5f, true);
    }

    // The upload chain is the chain's, at base block 0.
    mr::bank_build_upload(b, 0x00680000, kChain, 0, mr::bank_upload_size(b, kChain));
    EXPECT_EQ(mr::test::ee_bytes(b, upload, mr::bank_upload_size(b, kChain)),
              mr::test::ee_bytes(b, 0x00680000, mr::bank_upload_size(b, kChain)));
}

// The shorter way to a set: no index list is given, and sprite n comes from bank n. Scale is 1 and
// not 0.5, and flag 0x0800 is absent.
TEST(SpriteSets, FromChainMakesOneUnscaledSpritePerBank) {
    FrontEndMachine m;
    BootImage& b = *m.boot;
    place_three(b);
    b.write16(2, 0x1234);
    // Taken before the set is made, so that the difference counts the blocks the call leaves
    // behind.
    const std::uint32_t in_use = mr::test::heap_in_use(b);
    mr::sprite_set_from_chain(b, kSet, kChain);
    EXPECT_EQ(b.read32(kSet + 24), kChain);
    EXPECT_EQ(b.read32(kSet + 44), 3u);
    EXPECT_EQ(mr::test::heap_in_use(b), in_use + 2);  // upload chain and sprites; the index array is freed
    const std::uint32_t array = b.read32(kSet + 28);
    const SpriteWant want[] = {kBank0, kBank1, kBank2};
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        expect_sprite(b, array + 56 * j, want[j], 0x142A, 1.0f, true);
    }
}

// Makes a single sprite without a set. Its block addresses come from the transfer's base block and
// its destination position, as looked up in the block tables in EE memory.
TEST(SpriteSets, SpriteFromBankAddressesItsBlocksInA1024PixelBuffer) {
    FrontEndMachine m;
    BootImage& b = *m.boot;
    TibRecord r;
    r.psm = 0x13;
    r.clut = tib_transfer(0, 0x1A20, 16, 16, 1024);
    r.image = tib_transfer(2, 0x1180, 0x6000 | 64, 0x5000 | 32, 64 * 32);
    mr::test::put_bytes(b, kChain, mr::test::build_texture_bank({r}));
    // Position 0, 0 still adds the first byte of the format's table to the base block, which is
    // why the expected values read the tables.
    const std::uint32_t s = mr::sprite_from_bank(b, kChain);
    EXPECT_EQ(mr::test::heap_tag(b, s), 10);
    expect_sprite(b, s, {0x1180u + b.read8(0x267E08), 0x1A20u + b.read8(0x267D48), 64, 32, 0x13, 6, 5},
                  0x1022, 1.0f, false);

    // Destinations inside the buffer pick the block that holds the destination's first texel.
    const std::uint32_t image = kChain + 16 + 16 + 1024, clut = kChain + 16;
    b.write16(image + 4, 200);
    b.write16(image + 6, 100);
    b.write16(clut + 4, 72);
    b.write16(clut + 6, 40);
    const std::uint32_t moved = mr::sprite_from_bank(b, kChain);
    // In this format a page is 128 x 64 pixels, so 200, 100 lies in page column 1, row 1. With 8
    // pages across 1024 pixels that is page 9, or 288 blocks on, plus the block's place within the
    // page.
    EXPECT_EQ(b.read32(moved), mr::GsMemory::block_address(0x1180, 16, 0x13, 200, 100));
    EXPECT_EQ(b.read32(moved + 4), mr::GsMemory::block_address(0x1A20, 16, 0x00, 72, 40));

    // A bank without a CLUT block reads its own header in its place (DBP from the magic's field,
    // position 0, the image's format); the magic is not tested.
    b.write32(kChain + 4, 0);
    // This overwrites half of the magic as well, which is what makes sprite_init_from_bank refuse
    // the bank further down.
    b.write16(kChain + 2, 0x0040);
    const std::uint32_t bare = mr::sprite_from_bank(b, kChain);
    EXPECT_EQ(b.read32(bare + 4), 0x40u + b.read8(0x267E08));
    EXPECT_EQ(b.read16(bare + 8), 64);

    // sprite_init_from_bank leaves a record alone without the magic.
    std::vector<std::uint8_t> junk(56, 0x77);
    mr::test::put_bytes(b, kSet, junk);
    mr::sprite_init_from_bank(b, kChain, kSet);
    EXPECT_EQ(mr::test::ee_bytes(b, kSet, 56), junk);
}

// Compares the table-based lookup with the GS memory model over many positions, then covers the
// formats that share tables.
TEST(SpriteSets, BlockAddressesFollowTheGsArrangement) {
    FrontEndMachine m;
    const BootImage& b = *m.boot;
    const std::uint32_t psms[] = {0x00, 0x02, 0x13, 0x14};
    const std::uint32_t widths[] = {64, 256, 640, 1024};
    // Steps of 7 and 13 do not divide the block sizes, so the samples fall at varying places
    // inside blocks and pages. The second function takes the width in units of 64 pixels, hence
    // the division.
    for (std::uint32_t psm : psms)
        for (std::uint32_t width : widths)
            for (std::uint32_t y = 0; y < 300; y += 7)
                for (std::uint32_t x = 0; x < width; x += 13) {
                    if (psm >= 0x13 && width < 128) continue;  // narrower than one page
                    ASSERT_EQ(mr::gs_block_address(b, 0x200, width, x, y, psm),
                              mr::GsMemory::block_address(0x200, width / 64, psm, x, y))
                        << psm << " " << width << " " << x << "," << y;
                }
    // Formats of the same page shape share a table or use their own.
    const struct {
        // The last column is the EE address of the 32-byte table the format is expected to use.
        std::uint32_t psm, x, y, table;
    } shares[] = {{0x01, 24, 16, 0x267D48}, {0x1B, 24, 16, 0x267D48}, {0x24, 24, 16, 0x267D48},
                  {0x2C, 24, 16, 0x267D48}, {0x30, 24, 16, 0x267D68}, {0x31, 24, 16, 0x267D68},
                  {0x32, 48, 40, 0x267DA8}, {0x0A, 48, 40, 0x267DC8}, {0x3A, 48, 40, 0x267DE8}};
    for (const auto& s : shares) {
        const bool ct32_page = s.table <= 0x267D68;
        // Pages of 32-bit shape have 8 columns of blocks 8 x 8, the 16-bit ones 4 columns of
        // blocks 16 x 8. Position 24, 16 gives 2 x 8 + 3 = 19 in the first, and 48, 40 gives 5 x 4
        // + 3 = 23 in the second.
        const std::uint32_t index =
            ct32_page ? (s.y >> 3 & 3) * 8 + (s.x >> 3 & 7) : (s.y >> 3 & 7) * 4 + (s.x >> 4 & 3);
        // Adding 128 to x moves two pages of 64 pixels to the right, which is the 2 x 32 blocks in
        // the expected value.
        EXPECT_EQ(mr::gs_block_address(b, 0x40, 1024, s.x + 128, s.y, s.psm),
                  0x40 + 2 * 32 + b.read8(s.table + index))
            << s.psm;
    }
    // An unknown format gives 0, without even the base block.
    EXPECT_EQ(mr::gs_block_address(b, 0x40, 1024, 24, 16, 0x07), 0u);
}

// Sets a fixed screen and unequal margins, then runs the setters of one sprite in turn, each
// compared right after its call.
TEST(SpriteSets, PlacementInPixelsAndLayoutUnits) {
    FrontEndData data;
    data.screen(640, 448).margins(16, 8);
    FrontEndMachine m(data);
    BootImage& b = *m.boot;
    place_three(b);
    mr::sprite_set_from_chain(b, kSet, kChain);
    const std::uint32_t s1 = mr::sprite_address(b, kSet, 1);
    const auto fe = m.fe();

    // x is (10 + 16) x 16 = 416 and y is (20 + 16) x 16 = 576; with the y margin of 8 it would be
    // 448.
    fe.sprite_move(kSet, 1, 10, 20);  // the x margin serves both axes
    EXPECT_EQ(b.read16(s1 + 20), 416);
    EXPECT_EQ(b.read16(s1 + 22), 576);
    EXPECT_EQ(b.read32(s1 + 24), 0xFFFFFFFFu);

    // Layout units span 608 by 416, so 304 and 208 are the middle. The pixel range they map to is
    // 623 by 439 for this screen and these margins.
    EXPECT_EQ(mr::layout_x(b, 304.0f), 311.5f);  // 623 x 0.5
    EXPECT_EQ(mr::layout_y(b, 208.0f), 219.5f);  // 439 x 0.5
    mr::sprite_set_pos_layout(b, kSet, 1, 304.0f, 208.0f);
    // The fraction is dropped before the margin is added: 311.5 becomes 311, then 327 pixels.
    EXPECT_EQ(b.read16(s1 + 20), (311 + 16) * 16);
    EXPECT_EQ(b.read16(s1 + 22), (219 + 16) * 16);

    // Takes stored units as they are: no margin is added and nothing is multiplied by 16, so -5
    // stays -5.
    fe.sprite_place(s1, -5, 7, 99);
    EXPECT_EQ(static_cast<std::int16_t>(b.read16(s1 + 20)), -5);
    EXPECT_EQ(b.read16(s1 + 22), 7);
    EXPECT_EQ(b.read32(s1 + 24), 99u);
    fe.sprite_scale(kSet, 1, 0.25f, 4.0f);
    EXPECT_EQ(b.read_float(s1 + 40), 0.25f);
    EXPECT_EQ(b.read_float(s1 + 44), 4.0f);
    fe.sprite_rgba(kSet, 1, 1, 2, 3, 4);
    // Red is the lowest byte and alpha the highest.
    EXPECT_EQ(b.read32(s1 + 52), 0x04030201u);
    fe.sprite_rgba_at(s1, 9, 8, 7, 6);
    EXPECT_EQ(b.read32(s1 + 52), 0x06070809u);
    mr::sprite_clear_flags(b, kSet, 1, 0x1002);
    // Clears the given bits of 0x142A and leaves the others: 0x1000 and 0x0002 go, 0x0428 remains.
    EXPECT_EQ(b.read16(s1 + 18), 0x0428);
    b.write32(mr::kEeFrameCounter, 0xFFFFFFFE);
    // The counter is read as a signed number, which matters for the negative frames in the palette
    // test.
    EXPECT_EQ(fe.frame_counter(), -2);

    // A set without sprites: index 0 names address 0, and nothing is written.
    const std::uint32_t empty = 0x00611000;
    const auto before = b.ee_ram;
    // The whole of EE memory is compared afterwards, so a write through address 0 would show
    // wherever it landed.
    fe.sprite_move(empty, 0, 1, 1);
    fe.sprite_scale(empty, 0, 1, 1);
    fe.sprite_rgba(empty, 0, 1, 1, 1, 1);
    fe.sprite_queue(empty, 0, 0x8000);
    fe.sprite_set_queue(empty, 0x8000, true);
    EXPECT_TRUE(b.ee_ram == before);
}

// Entries come in the order they were queued and not sorted by priority, as the release test
// relies on.
std::vector<DrawQueueEntry> layer1(const BootImage& b) { return DrawQueue::read_layer(b, 1); }

// A layout table of four rows at kTable: kinds 0, 2, 3, 1.
void put_layout(BootImage& b, bool units) {
    // The header holds the row count, the units flag and the address of the rows, which may lie
    // elsewhere.
    b.write16(kTable, 4);
    b.write16(kTable + 2, units ? 1 : 0);
    b.write32(kTable + 4, kRows);
    // Row n belongs to sprite n. Kind 0 is queued plainly, kind 2 at half alpha, kind 3 is placed
    // but not queued, and kind 1 cycles its palette.
    const struct {
        std::int16_t x, y;
        std::uint16_t kind;
        float sx, sy;
        std::uint8_t entry, period;
    } rows[] = {{10, 20, 0, 2.0f, 3.0f, 0, 0},
                {304, 208, 2, 1.5f, 1.5f, 0, 0},
                {-4, 30, 3, 0.75f, 0.5f, 0, 0},
                {50, 60, 1, 1.0f, 1.0f, 4, 0}};
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Rows are 20 bytes apart, so row 3 starts at offset 60, as the palette test uses it.
        const std::uint32_t r = kRows + 20 * i;
        b.write16(r, static_cast<std::uint16_t>(rows[i].x));
        b.write16(r + 2, static_cast<std::uint16_t>(rows[i].y));
        b.write16(r + 4, rows[i].kind);
        b.write_float(r + 8, rows[i].sx);
        b.write_float(r + 12, rows[i].sy);
        b.write8(r + 16, rows[i].entry);
        b.write8(r + 17, rows[i].period);
    }
}

// Four banks with distinct CLUTs so that a sprite of each row has its own.
void place_four(BootImage& b) {
    // Each CLUT is 8 x 2 entries of four bytes, 64 bytes in total. The four bytes of an entry are
    // equal and name bank and entry: entry 5 of bank 2 is 0x25 throughout, so a moved entry can be
    // recognised.
    std::vector<TibRecord> records(4);
    for (std::uint16_t i = 0; i < 4; ++i) {
        records[i].psm = 0x13;
        records[i].clut = tib_transfer(0, 0x20 + i, 8, 2, 64);
        for (std::uint8_t k = 0; k < 64; ++k)
            records[i].clut->data[k] = static_cast<std::uint8_t>(16 * i + k / 4);
        records[i].image = tib_transfer(1, 0x100 * (i + 1), 16, 16, 256);
    }
    mr::test::put_bytes(b, kChain, mr::test::build_texture_bank(records));
}

// The type decides what is queued: 1 queues the upload and the sprites, 2 the upload alone, 3
// nothing. Placing happens in each case.
TEST(SpriteSets, ApplyLayoutPlacesAndQueuesByType) {
    struct Case {
        std::int32_t type;
        bool units;
        bool upload_queued;
        std::vector<int> sprites_queued;
    };
    const Case cases[] = {
        {1, false, true, {0, 1, 3}},
        {2, false, true, {}},
        {3, false, false, {}},
        {1, true, true, {0, 1, 3}},
    };
    for (const Case& c : cases) {
        // Two numbers in one trace value: 11 is type 1 with layout units, 10 the same type in
        // pixels.
        SCOPED_TRACE(c.type * 10 + c.units);
        FrontEndData data;
        data.screen(640, 448).margins(16, 8);
        FrontEndMachine m(data);
        BootImage& b = *m.boot;
        place_four(b);
        mr::sprite_set_from_chain(b, kSet, kChain);
        put_layout(b, c.units);
        b.write32(mr::kEeFrameCounter, 12);
        const auto fe = m.fe();
        fe.sprite_set_apply_layout(kSet, kTable, c.type);

        std::vector<DrawQueueEntry> want;
        // The upload comes first in the queue, ahead of the sprites that use its textures. Kind 2
        // marks an upload chain, kind 1 a sprite.
        if (c.upload_queued) want.push_back({b.read32(kSet), 0x8000, 2});
        for (int n : c.sprites_queued) want.push_back({mr::sprite_address(b, kSet, n), 0x8000, 1});
        const auto got = layer1(b);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].address, want[i].address) << i;
            EXPECT_EQ(got[i].priority, want[i].priority) << i;
            EXPECT_EQ(got[i].kind, want[i].kind) << i;
        }

        const struct {
            std::int32_t x, y;
            float sx, sy;
        } placed[] = {
            {10, 20, 2.0f, 3.0f}, {304, 208, 1.5f, 1.5f}, {-4, 30, 0.75f, 0.5f}, {50, 60, 1.0f, 1.0f}};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const std::uint32_t s = mr::sprite_address(b, kSet, i);
            // With units, x 10 becomes 623 x 10 / 608 = 10.2 and is cut to 10. The cast cuts
            // toward zero, so -4 gives -4 and not -5.
            const std::int32_t x =
                c.units ? static_cast<std::int32_t>(623.0f * (placed[i].x / 608.0f)) : placed[i].x;
            const std::int32_t y =
                c.units ? static_cast<std::int32_t>(439.0f * (placed[i].y / 416.0f)) : placed[i].y;
            EXPECT_EQ(static_cast<std::int16_t>(b.read16(s + 20)), static_cast<std::int16_t>((x + 16) * 16));
            EXPECT_EQ(static_cast<std::int16_t>(b.read16(s + 22)), static_cast<std::int16_t>((y + 16) * 16));
            // In layout units the scale in the row is ignored for 0.5, and flag 0x0800 is set; in
            // pixels the row's own scale is used and the flags stay.
            EXPECT_EQ(b.read_float(s + 40), c.units ? 0.5f : placed[i].sx);
            EXPECT_EQ(b.read_float(s + 44), c.units ? 0.5f : placed[i].sy);
            EXPECT_EQ(b.read16(s + 18), c.units ? 0x1C2A : 0x142A);
        }
        // The half-alpha row dims its sprite only when it is queued.
        EXPECT_EQ(b.read8(mr::sprite_address(b, kSet, 1) + 55), c.type == 1 ? 64 : 128);
    }
}

// Runs the cycling row over a series of frames, comparing its CLUT before and after each call.
TEST(SpriteSets, PaletteCyclingStepsWhenTheCounterIsAMultipleOfPeriodPlusOne) {
    FrontEndMachine m;
    BootImage& b = *m.boot;
    place_four(b);
    mr::sprite_set_from_chain(b, kSet, kChain);
    put_layout(b, false);
    b.write8(kRows + 60 + 16, 20);  // row 3: entry 20 is clamped to 15 and written back
    b.write8(kRows + 60 + 17, 3);   // every fourth frame
    // Finds the colours as the code under test must: the fourth bank, its offset to the CLUT
    // block, then past the 16-byte transfer header.
    const std::uint32_t bank3 = mr::bank_chain_nth(b, kChain, 3);
    const std::uint32_t clut = bank3 + b.read32(bank3 + 4) + 16;
    const std::uint32_t sprite3 = mr::sprite_address(b, kSet, 3);
    const auto fe = m.fe();
    // Frames 0, 4, 8 and -4 step and the rest do not. Including -3 and -4 shows that the rule
    // holds below zero.
    for (std::int32_t frame : {0, 1, 2, 3, 4, 5, 7, 8, -3, -4}) {
        SCOPED_TRACE(frame);
        b.write32(mr::kEeFrameCounter, static_cast<std::uint32_t>(frame));
        // Gives the sprite a colour the step would replace, so the reset to 0x80808080 can be told
        // from no change.
        fe.sprite_rgba(kSet, 3, 1, 1, 1, 1);
        // Taken anew for each frame, because the steps add up from one frame to the next.
        const auto before = mr::test::ee_bytes(b, clut, 64);
        fe.draw_queue_clear();
        // Type 2 leaves the sprites out of the queue, yet the palette still steps.
        fe.sprite_set_apply_layout(kSet, kTable, 2);
        const bool step = frame % 4 == 0;
        std::vector<std::uint8_t> want = before;
        if (step) {  // entry 15 moves to place 1, entries 1..14 move up
            // Entry 0 keeps its place; just 1 to 15 rotate. Both copies read from the old bytes,
            // so their order does not matter.
            std::copy(before.begin() + 60, before.begin() + 64, want.begin() + 4);
            std::copy(before.begin() + 4, before.begin() + 60, want.begin() + 8);
        }
        EXPECT_EQ(mr::test::ee_bytes(b, clut, 64), want);
        EXPECT_EQ(b.read32(sprite3 + 52), step ? 0x80808080u : 0x01010101u);
        EXPECT_EQ(b.read8(kRows + 60 + 16), 15);
    }
}

// A released set must leave no pointer to its freed blocks in the draw queue, and a second release
// must find nothing to do.
TEST(SpriteSets, ReleaseTakesSpritesOffTheQueueAndFreesOnce) {
    FrontEndMachine m;
    BootImage& b = *m.boot;
    place_three(b);
    const std::uint32_t in_use = mr::test::heap_in_use(b);
    mr::sprite_set_from_chain(b, kSet, kChain);
    const auto fe = m.fe();
    fe.sprite_set_queue(kSet, 0x801E, true);
    // With false the call adds no entry, or the count below would be five.
    fe.sprite_set_queue(kSet, 0x801E, false);
    fe.sprite_queue(kSet, 2, 40);
    fe.sprite_queue(kSet, 0, 0x8000);
    // An entry that does not belong to the set, to show that the release leaves others alone.
    fe.draw_queue_add(0x00123450, 2, 1, 0x8000);
    ASSERT_EQ(layer1(b).size(), 4u);
    EXPECT_EQ(layer1(b)[0].address, b.read32(kSet));
    EXPECT_EQ(layer1(b)[0].kind, 2);
    EXPECT_EQ(layer1(b)[1].address, mr::sprite_address(b, kSet, 2));
    EXPECT_EQ(layer1(b)[1].priority, 40);
    EXPECT_EQ(layer1(b)[1].kind, 1);

    fe.sprite_set_release(kSet);
    const auto after = layer1(b);
    // Entries are not removed: those of the set keep their place with address 0, and the foreign
    // one stays fourth.
    ASSERT_EQ(after.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(after[i].address, 0u) << i;
    EXPECT_EQ(after[3].address, 0x00123450u);
    EXPECT_EQ(b.read32(kSet), 0u);
    EXPECT_EQ(b.read32(kSet + 28), 0u);
    EXPECT_EQ(b.read32(kSet + 24), kChain);  // the chain stays
    // Back to the count from before the set was made, so both its blocks are freed.
    EXPECT_EQ(mr::test::heap_in_use(b), in_use);

    // A copy of the whole memory, since a second free could change the heap's own records and not
    // just the set.
    const auto image = b.ee_ram;
    fe.sprite_set_release(kSet);
    EXPECT_TRUE(b.ee_ram == image);
}

}  // namespace
