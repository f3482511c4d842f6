/*
 * Builds 56-byte sprite records in EE memory from texture banks, groups them into sets, and
 * places, tints, scales, queues and frees them. A set begins with a bank chain: its initialiser
 * builds the chain's upload packets and fills one record per sprite, which later calls edit in
 * place. Sprites and sets are passed as EE addresses, so the free functions and the FrontEnd
 * methods work on the same stored fields. Initialise a set before addressing its sprites, and
 * release it before initialising it again, since initialising overwrites the pointers to its two
 * allocations.
 */
#include "game/frontend/sprites.hpp"

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/frontend/ui_sprites.hpp"
#include "game/machine/ee_float.hpp"

namespace mr {

namespace {

// Sprite fields.
constexpr std::uint32_t kTbp0 = 0, kCbp = 4, kWidth = 8, kHeight = 10, kTbw = 12, kPsm = 14, kTw = 15,
                        kTh = 16, kShape = 17, kFlags = 18, kX = 20, kY = 22, kDepth = 24, kOriginX = 28,
                        kOriginY = 30, kU1 = 36, kV1 = 38, kScaleX = 40, kScaleY = 44, kSpriteColour = 52;
// SpriteSet fields.
using ui_sprites::kSetArray;
using ui_sprites::kSetChain;
using ui_sprites::kSetCount;
using ui_sprites::kSetMode;
using ui_sprites::kSetUpload;

constexpr std::uint16_t kBankFlags = spriteflag::kVisible | spriteflag::kUv | spriteflag::kTexture;  // 0x1022
// Added on top of kBankFlags for the sprites of a set, which gives 0x1C2A; sprite_set_from_chain
// then takes kGlobalScale out again, leaving 0x142A.
constexpr std::uint16_t kSetFlags = spriteflag::kAlphaBlend | spriteflag::kRotate | spriteflag::kGlobalScale;

// One GS block arrangement table (32 bytes, the blocks of a page in the GS's numbering) per family.
struct BlockLayout {
    // EE address of the table, which is read from the boot image at run time and not copied here.
    std::uint32_t table;
    // In pixels. Page and block sizes must divide a page into exactly 32 blocks, for example 128 x
    // 64 by 16 x 16 gives 8 x 4, or an index could run past the 32-byte table.
    std::uint32_t page_width, page_height;
    std::uint32_t block_width, block_height;  // block columns per page row = page_width / block_width
};

// Picks the arrangement by pixel format. For a format without a table it returns false and leaves
// `out` unset, so the caller must test the result before reading it.
bool block_layout(std::uint32_t psm, BlockLayout& out) {
    switch (psm) {
        // These five formats share one table and the 64 x 32 page of 8 x 8 blocks.
        case 0x00:
        case 0x01:
        case 0x1B:
        case 0x24:
        case 0x2C:
            out = {0x267D48, 64, 32, 8, 8};
            return true;
        case 0x30:
        case 0x31:
            out = {0x267D68, 64, 32, 8, 8};
            return true;
        case 0x02:
            out = {0x267D88, 64, 64, 16, 8};
            return true;
        case 0x32:
            out = {0x267DA8, 64, 64, 16, 8};
            return true;
        case 0x0A:
            out = {0x267DC8, 64, 64, 16, 8};
            return true;
        case 0x3A:
            out = {0x267DE8, 64, 64, 16, 8};
            return true;
        case 0x13:
            out = {0x267E08, 128, 64, 16, 16};
            return true;
        case 0x14:
            out = {0x267E28, 128, 128, 32, 16};
            return true;
        default:
            return false;
    }
}

void set_colour(BootImage& boot, std::uint32_t sprite, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                std::uint8_t a) {
    boot.write8(sprite + kSpriteColour, r);
    boot.write8(sprite + kSpriteColour + 1, g);
    boot.write8(sprite + kSpriteColour + 2, b);
    boot.write8(sprite + kSpriteColour + 3, a);
}

// The fields a sprite takes from its bank, with the two GS blocks given.
void fill_from_bank(BootImage& boot, std::uint32_t bank, std::uint32_t sprite, std::uint32_t image,
                    std::uint32_t tbp0, std::uint32_t cbp) {
    // Clearing comes first because the writes below skip some fields: position, depth, origin, U0,
    // V0, angle and shape stay 0 until a caller sets them.
    boot.ee().fill(sprite, kSpriteSize, 0);
    const std::uint16_t w = boot.read16(image + 8);
    const std::uint16_t h = boot.read16(image + 10);
    boot.write32(sprite + kTbp0, tbp0);
    boot.write32(sprite + kCbp, cbp);
    boot.write8(sprite + kPsm, boot.read16(bank) & 0x3Fu);
    // The bank packs two values in each size halfword: the top four bits go to TW or TH and the
    // low twelve are the size in pixels. A w of 0x8100 gives TW 8 and width 256.
    boot.write8(sprite + kTw, w >> 12);
    boot.write8(sprite + kTh, h >> 12);
    boot.write16(sprite + kWidth, w & 0xFFFu);
    boot.write16(sprite + kHeight, h & 0xFFFu);
    // 16 units of 64 texels make 1024, the buffer width sprite_from_bank passes to
    // gs_block_address; the two must stay equal.
    boot.write16(sprite + kTbw, 16);
    boot.write16(sprite + kFlags, kBankFlags);
    // Sixteenths of a texel, with U0 and V0 left at 0: width 256 gives U1 4096. The largest size,
    // 4095, gives 65520 and still fits the halfword.
    boot.write16(sprite + kU1, 16u * (w & 0xFFFu));
    boot.write16(sprite + kV1, 16u * (h & 0xFFFu));
    boot.write_float(sprite + kScaleX, 1.0f);
    boot.write_float(sprite + kScaleY, 1.0f);
    set_colour(boot, sprite, 128, 128, 128, 128);
}

void set_scales(BootImage& boot, std::uint32_t sprite, float x, float y) {
    boot.write_float(sprite + kScaleX, x);
    boot.write_float(sprite + kScaleY, y);
}

}  // namespace

// Finds the page first and then the block inside it through the table. For format 0x13, width 1024
// and texel (144, 80), the page is 1 + 1 * 8 = 9 and the index 1 * 8 + 1 = 9, so the result is
// base + 288 + table byte 9.
std::uint32_t gs_block_address(const BootImage& boot, std::uint32_t base, std::uint32_t width,
                               std::uint32_t x, std::uint32_t y, std::uint32_t psm) {
    BlockLayout l;
    if (!block_layout(psm, l)) return 0;
    const std::uint32_t columns = l.page_width / l.block_width;
    const std::uint32_t page = x / l.page_width + (y / l.page_height) * (width / l.page_width);
    const std::uint32_t index =
        ((y / l.block_height) % (l.page_height / l.block_height)) * columns + (x / l.block_width) % columns;
    return base + (page & 0x1FFFFF) * 32 + boot.read8(l.table + index);
}

void sprite_init_from_bank(BootImage& boot, std::uint32_t bank, std::uint32_t sprite) {
    // Without the magic the sprite record is left as it was, not cleared.
    if (boot.read16(bank + 2) != kBankMagic) return;
    // A missing block is read at EE address 0, as the game's null block pointer reads it.
    const std::uint32_t clut_offset = boot.read32(bank + 4);
    // Offsets count from the start of the bank, so 0 means the bank has no such block.
    const std::uint32_t image_offset = boot.read32(bank + 8);
    const std::uint32_t clut = clut_offset == 0 ? 0 : bank + clut_offset;
    const std::uint32_t image = image_offset == 0 ? 0 : bank + image_offset;
    fill_from_bank(boot, bank, sprite, image, boot.read16(image + 2) & 0x3FFFu,
                   boot.read16(clut + 2) & 0x3FFFu);
}

// Unlike sprite_init_from_bank, this does not test the bank magic, and it works out the blocks
// from the destination x and y instead of taking the base blocks as stored. The new record belongs
// to the caller.
std::uint32_t sprite_from_bank(BootImage& boot, std::uint32_t bank) {
    const std::uint32_t sprite = boot.alloc(kSpriteSize, 16, 10);
    // A bank without a block stands in for it with its own header.
    const std::uint32_t clut = bank + boot.read32(bank + 4);
    const std::uint32_t image = bank + boot.read32(bank + 8);
    const std::uint32_t tbp0 =
        gs_block_address(boot, boot.read16(image + 2) & 0x3FFFu, 1024, boot.read16(image + 4),
                         boot.read16(image + 6), boot.read16(bank) & 0x3Fu);
    // The CLUT's format comes from its own header, while the image's format comes from the bank's
    // first halfword.
    const std::uint32_t cbp =
        gs_block_address(boot, boot.read16(clut + 2) & 0x3FFFu, 1024, boot.read16(clut + 4),
                         boot.read16(clut + 6), boot.read16(clut) & 0x3Fu);
    fill_from_bank(boot, bank, sprite, image, tbp0, cbp);
    return sprite;
}

// Reads the chain from the set, so the user must have stored it at +24 first. The index array is
// needed only during this call and stays the caller's.
void sprite_set_init(BootImage& boot, std::uint32_t set, std::int32_t count, std::uint32_t index_bytes) {
    boot.write32(set + 32, 0);
    boot.write32(set + kSetCount, static_cast<std::uint32_t>(count));
    boot.write32(set + kSetMode, 0);
    const std::uint32_t chain = boot.read32(set + kSetChain);
    const std::int32_t banks = bank_chain_count(boot, chain);

    const std::uint32_t size = bank_upload_size(boot, chain);
    // The upload chain is sized from the whole bank chain, so banks that no sprite uses are
    // uploaded too.
    const std::uint32_t upload = boot.alloc_zeroed(size, 16, 193);
    boot.write32(set + kSetUpload, upload);
    bank_build_upload(boot, upload, chain, 0, size);

    const std::uint32_t array = boot.alloc(static_cast<std::uint32_t>(count) * kSpriteSize, 16, 194);
    boot.write32(set + kSetArray, array);
    boot.write32(set + 16, 0);
    boot.write32(set + 4, 0);
    boot.write32(set + 20, 0);

    for (std::int32_t j = 0; j < count; ++j) {
        std::uint8_t index = boot.read8(index_bytes + j);
        // With 3 banks, index 3 becomes 0. The correction is written back, so the caller's array
        // then agrees with the sprites made.
        if (index >= banks) {
            index = 0;
            boot.write8(index_bytes + j, 0);
        }
        const std::uint32_t sprite = array + kSpriteSize * j;
        sprite_init_from_bank(boot, bank_chain_nth(boot, chain, index), sprite);
        boot.write8(sprite + kShape, 1);
        // Half the size in sixteenths of a pixel, size / 2 * 16. Dropping the low bit keeps the
        // centre on a whole pixel: width 33 counts as 32 and gives 256, or 16 pixels.
        boot.write16(sprite + kOriginX, (boot.read16(sprite + kWidth) & ~1u) * 8);
        boot.write16(sprite + kOriginY, (boot.read16(sprite + kHeight) & ~1u) * 8);
        // Must follow sprite_init_from_bank, which clears the record and would wipe shape, origin
        // and these flags.
        boot.write16(sprite + kFlags, boot.read16(sprite + kFlags) | kSetFlags);
        set_scales(boot, sprite, 0.5f, 0.5f);
    }
}

// Reuses sprite_set_init with the index array 0, 1, 2 and so on, then undoes its half size and
// global scale. The chain has to be stored before that call, which reads it back from the set.
void sprite_set_from_chain(BootImage& boot, std::uint32_t set, std::uint32_t chain) {
    boot.write32(set + kSetChain, chain);
    const std::int32_t banks = bank_chain_count(boot, chain);
    const std::uint32_t indices = boot.alloc_zeroed(static_cast<std::uint32_t>(banks), 16, 192);
    for (std::int32_t i = 0; i < banks; ++i) boot.write8(indices + i, i);
    sprite_set_init(boot, set, banks, indices);
    const std::uint32_t array = boot.read32(set + kSetArray);
    for (std::int32_t i = 0; i < banks; ++i) {
        const std::uint32_t sprite = array + kSpriteSize * i;
        boot.write16(sprite + kFlags, boot.read16(sprite + kFlags) & ~spriteflag::kGlobalScale);
        set_scales(boot, sprite, 1.0f, 1.0f);
    }
    // The sprites hold copies of what the indices selected, so the temporary array can go.
    boot.heap.free(indices);
}

// Plain address arithmetic without a check of n against the count; callers must keep n within 0 to
// count - 1.
std::uint32_t sprite_address(const BootImage& boot, std::uint32_t set, std::int32_t n) {
    return boot.read32(set + kSetArray) + kSpriteSize * static_cast<std::uint32_t>(n);
}

std::int32_t sprite_set_count(const BootImage& boot, std::uint32_t set) {
    return static_cast<std::int32_t>(boot.read32(set + kSetCount));
}

// The callback supplies the boot log note when the move leaves a sprite out.
void sprite_set_pos(BootImage& boot, std::uint32_t set, std::int32_t n, std::int32_t x, std::int32_t y) {
    EeView m = boot.ee();
    ui_sprites::sprite_move(m, set, n, x, y,
                            [&boot](std::int32_t k, std::int32_t count) { sprite_left_out(boot, ui_sprites::kPlacementNote, k, count); });
}

void sprite_left_out(BootImage& boot, const std::string& screen, std::int32_t n, std::int32_t count) {
    boot_log_note_once(boot, ui_sprites::sprite_left_out(screen, n, ui_sprites::kSpriteSource, count));
}

float layout_x(const BootImage& boot, float x) {
    EeConstView m = boot.ee();
    return ui_sprites::layout_x(m, x);
}

float layout_y(const BootImage& boot, float y) {
    EeConstView m = boot.ee();
    return ui_sprites::layout_y(m, y);
}

void sprite_set_pos_layout(BootImage& boot, std::uint32_t set, std::int32_t n, float x, float y) {
    // Both coordinates are turned into whole pixels here; sprite_set_pos then adds the margin and
    // goes to sixteenths. By the header's formula, width 640, margin 0 and x 304 give 319.5, so
    // 319.
    sprite_set_pos(boot, set, n, f2i_sat(layout_x(boot, x)), f2i_sat(layout_y(boot, y)));
}

void sprite_set_scale(BootImage& boot, std::uint32_t set, std::int32_t n, float x_scale, float y_scale) {
    const std::uint32_t sprite = sprite_address(boot, set, n);
    if (sprite != 0) set_scales(boot, sprite, x_scale, y_scale);
}

// Clears just the given bits: 0x1C2A with kVisible cleared becomes 0x0C2A.
void sprite_clear_flags(BootImage& boot, std::uint32_t set, std::int32_t n, std::uint16_t bits) {
    const std::uint32_t sprite = sprite_address(boot, set, n);
    if (sprite != 0) boot.write16(sprite + kFlags, boot.read16(sprite + kFlags) & ~bits);
}

void FrontEnd::sprite_set_queue(std::uint32_t set, std::uint16_t priority, bool upload) const {
    EeView m = ee;
    ui_sprites::sprite_set_queue(m, set, priority, upload, true);
}

void FrontEnd::sprite_queue(std::uint32_t set, std::int32_t n, std::uint16_t priority) const {
    EeView m = ee;
    ui_sprites::sprite_queue(m, set, n, priority, true);
}

void FrontEnd::sprite_move(std::uint32_t set, std::int32_t n, std::int32_t x, std::int32_t y) const {
    EeView m = ee;
    ui_sprites::sprite_move(m, set, n, x, y, [this](std::int32_t k, std::int32_t count) {
        sprite_left_out(ui_sprites::kPlacementNote, k, ui_sprites::kSpriteSource, count);
    });
}

// A test for callers to make before they touch sprite n: on false the note has already been made
// and the caller has only to skip the sprite.
bool FrontEnd::sprite_in_set(std::uint32_t set, std::int32_t n, const std::string& screen,
                             const std::string& data) const {
    EeView m = ee;
    if (ui_sprites::sprite_in_set(m, set, n)) return true;
    sprite_left_out(screen, n, data, sprite_set_count(*boot, set));
    return false;
}

void FrontEnd::sprite_left_out(const std::string& screen, std::int32_t n, const std::string& data,
                               std::int32_t count) const {
    note_once(ui_sprites::sprite_left_out(screen, n, data, count));
}

// Takes a sprite address and coordinates already in sixteenths of a pixel. No margin is added,
// unlike sprite_move, and negative values keep their bit pattern: -16, one pixel left, is stored
// as 0xFFF0.
void FrontEnd::sprite_place(std::uint32_t sprite, std::int16_t x, std::int16_t y, std::uint32_t depth) const {
    ee.write16(sprite + kX, static_cast<std::uint16_t>(x));
    ee.write16(sprite + kY, static_cast<std::uint16_t>(y));
    ee.write32(sprite + kDepth, depth);
}

void FrontEnd::sprite_scale(std::uint32_t set, std::int32_t n, float x_scale, float y_scale) const {
    sprite_set_scale(*boot, set, n, x_scale, y_scale);
}

void FrontEnd::sprite_rgba(std::uint32_t set, std::int32_t n, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                           std::uint8_t a) const {
    EeView m = ee;
    ui_sprites::set_sprite_rgba(m, set, n, r, g, b, a);
}

void FrontEnd::sprite_rgba_at(std::uint32_t sprite, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                              std::uint8_t a) const {
    set_colour(*boot, sprite, r, g, b, a);
}

std::int32_t FrontEnd::frame_counter() const { return static_cast<std::int32_t>(ee.read32(kEeFrameCounter)); }

// Applies a layout table to a set, row i to sprite i. The table holds the row count at +0, the
// units switch at +2 and the address of the 20-byte rows at +4, so the set needs at least as many
// sprites as there are rows.
void FrontEnd::sprite_set_apply_layout(std::uint32_t set, std::uint32_t table, std::int32_t type) const {
    // Types: 1 place and queue, 2 place only, 3 place only and leave the upload chain alone.
    // Row kinds: 0 shown, 1 shown with palette cycling, 2 at half alpha (type 1), 3 placed only.
    if (type != 3 && ee.read32(set + kSetArray) != 0)
        draw_queue_add(ee.read32(set + kSetUpload), kDrawPackets, 1, kDrawPriorityNormal);
    const auto rows = static_cast<std::int16_t>(ee.read16(table));
    const bool layout_units = ee.read16(table + 2) != 0;
    const std::uint32_t row0 = ee.read32(table + 4);
    for (std::int32_t i = 0; i < rows; ++i) {
        const std::uint32_t row = row0 + 20u * i;
        const std::uint32_t sprite = sprite_address(*boot, set, i);
        auto x = static_cast<std::int32_t>(static_cast<std::int16_t>(ee.read16(row)));
        auto y = static_cast<std::int32_t>(static_cast<std::int16_t>(ee.read16(row + 2)));
        if (sprite != 0) {
            const std::uint16_t flags = ee.read16(sprite + kFlags);
            // In layout units the sprite gets half size and the global scale, and the row's own
            // two scale floats are ignored; otherwise those floats apply and the global scale is
            // switched off.
            if (layout_units) {
                ee.write16(sprite + kFlags, flags | spriteflag::kGlobalScale);
                set_scales(*boot, sprite, 0.5f, 0.5f);
            } else {
                set_scales(*boot, sprite, ee.read_float(row + 8), ee.read_float(row + 12));
                ee.write16(sprite + kFlags, flags & ~spriteflag::kGlobalScale);
            }
        }
        if (layout_units) {
            x = f2i_sat(layout_x(*boot, static_cast<float>(x)));
            y = f2i_sat(layout_y(*boot, static_cast<float>(y)));
        }
        sprite_move(set, i, x, y);

        const std::uint16_t kind = ee.read16(row + 4);
        // A row of kind 3 has its flags, scale and position set by now, but is not queued.
        if (kind == 3) continue;
        // For other types a row of kind 2 falls through and keeps its colour.
        if (kind == 2 && type == 1) {
            sprite_rgba(set, i, 128, 128, 128, 64);
            sprite_queue(set, i, kDrawPriorityNormal);
            continue;
        }
        if (kind == 1) {
            const std::int32_t period = ee.read8(row + 17);
            // The added 1 prevents a division by zero: period 0 moves the palette on every frame
            // value, period 3 when the counter is a multiple of 4. This runs for types 2 and 3 as
            // well.
            if (frame_counter() % (period + 1) == 0) {
                std::uint8_t entry = ee.read8(row + 16);
                // The limit is stored in the row, so the table itself is changed.
                if (entry > 15) {
                    entry = 15;
                    ee.write8(row + 16, entry);
                }
                // Takes bank i of the chain for sprite i, which matches sets whose index array
                // runs 0, 1, 2, as sprite_set_from_chain makes them.
                bank_clut_move(bank_chain_nth(*boot, ee.read32(set + kSetChain), i), 1, entry);
                sprite_rgba(set, i, 128, 128, 128, 128);
            }
        }
        if (type != 2 && type != 3) sprite_queue(set, i, kDrawPriorityNormal);
    }
}

// Frees the sprite array and upload chain but not the set record or its bank chain. Both pointers
// end up 0, so a second call frees nothing.
void FrontEnd::sprite_set_release(std::uint32_t set) const {
    const std::uint32_t array = ee.read32(set + kSetArray);
    if (array != 0) {
        // Sprites are taken off the draw queue before the array is freed, or the queue could keep
        // addresses of freed memory; the upload chain below follows the same order.
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(ee.read32(set + kSetCount)); ++i)
            draw_queue_remove(array + kSpriteSize * i);
        boot->heap.free(array);
        ee.write32(set + kSetArray, 0);
    }
    const std::uint32_t upload = ee.read32(set + kSetUpload);
    if (upload != 0) {
        draw_queue_remove(upload);
        boot->heap.free(upload);
    }
    ee.write32(set + kSetUpload, 0);
}

}  // namespace mr
