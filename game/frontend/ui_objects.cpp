/*
 * Builds the memory blocks that the radio map window, its cell grid and the window panels are
 * drawn from, and supplies the front end's side of the shared window box update. Construction goes
 * bottom up: a block is allocated from the boot image, packets and sprite sets are made, and their
 * addresses are stored at fixed offsets in the owner's record. In the radio window one scale and
 * four edges, worked out from the map picture's size, fix the cell size, both scissors, the
 * backing and the frame. The map's picture chain and the icon chain must be in memory before that
 * build starts.
 */
#include "game/frontend/ui_objects.hpp"

#include "game/frontend/front_end.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/ui_window_box.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/world.hpp"

#include <stdexcept>

namespace mr {

namespace {

// Heap tag for the blocks the radio window allocates directly; the cell grid it owns is allocated
// under 192 instead.
constexpr std::uint8_t kRadioTag = 217;

// A float truncated toward zero and kept to 16 bits.
std::int16_t trunc16(float v) { return static_cast<std::int16_t>(f2i_sat(v)); }

// The value is cut to 16 bits before it is widened, so the sign bits of a negative edge cannot
// spill into the fields above it.
std::uint64_t u16_field(std::int32_t v, unsigned shift) {
    return std::uint64_t{static_cast<std::uint16_t>(v)} << shift;
}

// A 144-byte block of GS state for drawing the map: six A+D pairs from byte 32, sealed with EOP.
std::uint32_t map_state_packet(BootImage& boot, std::uint64_t scissor) {
    const std::uint32_t block = boot.alloc(144, 16, kRadioTag);
    // Each pair takes 16 bytes, so the sixth, at 112, ends at 128, the end address handed to
    // packet_seal. The scissor stays last because kStateScissor names offset 112.
    put_ad_pair(boot, block + 32, gsreg::kZBuf1, zbuf1_masked(boot));
    put_ad_pair(boot, block + 48, gsreg::kTex1_1, 0);
    put_ad_pair(boot, block + 64, gsreg::kFba1, 0);
    put_ad_pair(boot, block + 80, gsreg::kClamp1, 0);
    put_ad_pair(boot, block + 96, gsreg::kTest1, 0x3000D);
    put_ad_pair(boot, block + 112, gsreg::kScissor1, scissor);
    packet_seal(boot, block, block + 128, 1);
    return block;
}

// A SpriteSet (48 bytes, tag 217) over a chain with the bank of sprite j named by byte j of `indices` (freed here).
std::uint32_t radio_sprite_set(BootImage& boot, std::uint32_t chain, std::uint32_t indices,
                               std::int32_t count) {
    const std::uint32_t set = boot.alloc(kSpriteSetSize, 16, kRadioTag);
    // The chain is stored before the set is initialised: sprite_set_init is not passed it and
    // could only find it in the set.
    boot.write32(set + 24, chain);
    sprite_set_init(boot, set, count, indices);
    boot.heap.free(indices);
    return set;
}

}  // namespace

std::uint32_t cell_grid_alloc(BootImage& boot, std::int32_t columns, std::int32_t rows,
                              std::int32_t cell_width, std::int32_t cell_height) {
    const std::uint32_t cells = static_cast<std::uint32_t>(columns * rows);
    const std::uint32_t grid = boot.alloc(40, 16, 192);
    // Room grows by 32 bytes a cell: 43 columns by 30 rows make 1290 cells and a packet of 41,488
    // bytes.
    const std::uint32_t packets = packet_alloc(boot, cells * 32 + 208);
    const std::uint32_t buffer = boot.alloc(cells, 16, 192);
    const std::uint16_t right = static_cast<std::uint16_t>(boot.read32(kScreenWidth) - 1);
    const std::uint16_t bottom = static_cast<std::uint16_t>(boot.read32(kScreenLines) - 1);
    boot.write32(grid, packets);
    boot.write16(grid + 4, static_cast<std::uint32_t>(columns));
    boot.write16(grid + 6, static_cast<std::uint32_t>(rows));
    boot.write16(grid + 8, static_cast<std::uint32_t>(cell_width));
    boot.write16(grid + 10, static_cast<std::uint32_t>(cell_height));
    // The same inclusive screen rectangle is stored twice, on either side of the pair at +20 and
    // +22.
    for (std::uint32_t at : {12u, 24u}) {
        boot.write16(grid + at, 0);
        boot.write16(grid + at + 2, 0);
        boot.write16(grid + at + 4, right);
        boot.write16(grid + at + 6, bottom);
    }
    boot.write16(grid + 20, 10);
    boot.write16(grid + 22, 10);
    boot.write32(grid + 32, buffer);
    boot.ee().fill(buffer, cells, 80);
    return grid;
}

std::uint32_t radio_window_build(BootImage& boot) {
    const FrontEnd fe = FrontEnd::over(boot);

    // The picture: one sprite over the first bank of the map's chain, mirrored vertically.
    const std::uint32_t window = boot.alloc(60, 16, kRadioTag);
    const std::uint32_t picture_index = boot.alloc_top(1, 16, kRadioTag);
    boot.write8(picture_index, 0);
    const std::uint32_t chain = boot.read32(boot.read32(world_ee::kMap) + kMapPictureChain);
    const std::uint32_t picture = radio_sprite_set(boot, chain, picture_index, 1);
    boot.write32(window + 20, picture);
    // Address 0 means there is no such sprite; without the test the flag would be written to
    // address 18.
    if (const std::uint32_t sprite = sprite_address(boot, picture, 0); sprite != 0)
        boot.write16(sprite + 18, boot.read16(sprite + 18) | spriteflag::kMirrorY);

    // Scale C makes the picture 396 pixels high; its edges centre it on the 640 x 448 screen.
    const std::uint32_t image = chain + boot.read32(chain + 8);
    // Only the low 12 bits of each size word count, so height and width are at most 4095.
    const std::uint32_t height = boot.read16(image + 10) & 0xFFFu;
    const std::uint32_t width = boot.read16(image + 8) & 0xFFFu;
    if (height == 0) throw std::runtime_error("radio window: zero cell size");
    // A 256 x 256 picture gives C = 1.546875 and half sizes of 198, so left is 122, right 518, top
    // 26 and bottom 422.
    const float c = 396.0f / static_cast<float>(height);
    const float half_width = static_cast<float>(width) * c * 0.5f;
    const float half_height = c * static_cast<float>(height) * 0.5f;
    const std::int32_t left = trunc16(320.0f - half_width);
    const std::int32_t right = trunc16(half_width + 320.0f);
    const std::int32_t top = trunc16(224.0f - half_height);
    const std::int32_t bottom = trunc16(half_height + 224.0f);
    boot.write16(window + 46, static_cast<std::uint32_t>(left));
    boot.write16(window + 48, static_cast<std::uint32_t>(left));
    boot.write16(window + 50, static_cast<std::uint32_t>(bottom));

    const auto margin_x = static_cast<std::int16_t>(boot.read16(kScreenMarginX));
    const auto margin_y = static_cast<std::int16_t>(boot.read16(kScreenMarginY));
    sprite_set_pos(boot, picture, 0, 320 - margin_x, 224 - margin_y);
    // The set's sprites carry the global 2D scale, so the drawn scale is C.
    sprite_set_scale(boot, picture, 0, c / boot.read_float(kGlobalScaleX),
                     c / boot.read_float(kGlobalScaleY));
    fe.sprite_rgba(picture, 0, 128, 128, 128, 128);
    boot.write_float(window + 40, c);

    // Cells of C x 10 pixels over the whole screen.
    const std::int32_t cell = trunc16(c * 10.0f);
    // C x 10 falls below one pixel once the picture is taller than 3960, and the divisions that
    // follow would then be by zero.
    if (cell == 0) throw std::runtime_error("radio window: zero cell size");
    // The extra column and row cover the remainder: with cells of 15 pixels, 640 / 15 is 42, and
    // 43 columns reach 645. When the size divides exactly, one spare column or row lies off
    // screen.
    boot.write32(window + 28, cell_grid_alloc(boot, 640 / cell + 1, 448 / cell + 1, cell, cell));
    boot.write8(window + 52, 1);

    // Scissor fields run left, right, top, bottom from the low bits up. The margin of 10 matches
    // the backing rectangle, so the frame is not clipped.
    boot.write32(window + 0,
                 map_state_packet(boot, u16_field(left - 10, 0) | u16_field(right + 10, 16) |
                                            u16_field(top - 10, 32) | u16_field(bottom + 10, 48)));
    // Left and top are omitted and so stay 0, which opens the scissor to the whole screen.
    boot.write32(
        window + 4,
        map_state_packet(boot, u16_field(static_cast<std::int32_t>(boot.read32(kScreenWidth)) - 1, 16) |
                                   u16_field(static_cast<std::int32_t>(boot.read32(kScreenLines)) - 1, 48)));
    boot.write32(window + 36, boot.alloc_zeroed(48, 16, kRadioTag));
    boot.write32(window + 8, packet_alloc(boot, 48208));

    // The black backing rectangle, 10 pixels beyond the picture.
    const std::uint32_t backing = packet_alloc(boot, 240);
    boot.write32(window + 12, backing);
    prim_packet_begin(boot, backing, 0x46, false);
    // Packet coordinates are in sixteenths of a pixel, hence the factor of 16 here and in the
    // frame.
    prim_packet_rect(boot, backing, (left - 10) * 16, (top - 10) * 16, (right + 10) * 16, (bottom + 10) * 16,
                     0, 0, 0, 128);
    prim_packet_end(boot, backing, 0xF551);

    // Icons: bank 2 for sprites 0-11, bank 1 for 12-35, bank 0 for 36-85, banks 3, 4, 5 last.
    const std::uint32_t icon_index = boot.alloc(89, 16, kRadioTag);
    for (std::uint32_t i = 0; i < 89; ++i)
        boot.write8(icon_index + i, i < 12 ? 2 : i < 36 ? 1 : i < 86 ? 0 : i - 83);
    // radio_sprite_set frees the index block, so it must not be used after this call.
    boot.write32(window + 16, radio_sprite_set(boot, boot.read32(kRadioIconChainWord), icon_index, 89));

    boot.write32(window + 24, prim_packets_alloc(boot, 10));

    // The frame: an outer and an inner outline in light green, 8 and 7 pixels outside the picture.
    const std::uint32_t frame = packet_alloc(boot, 464);
    boot.write32(window + 56, frame);
    prim_packet_begin(boot, frame, 0x49, true);
    const std::int32_t z = f2i_sat(boot.read_float(kRectDepth));
    // The two outlines touch and make a border two pixels thick: with left 122 and right 518 they
    // run from 114 to 525, then from 115 to 524.
    for (std::int32_t inset : {0, 1}) {
        const std::int32_t l = (left - 8 + inset) * 16, t = (top - 8 + inset) * 16;
        const std::int32_t r = (right + 7 - inset) * 16, b = (bottom + 7 - inset) * 16;
        prim_packet_line(boot, frame, l, t, z, l, b, z, 0x80FF80, 128);
        prim_packet_line(boot, frame, r, t, z, r, b, z, 0x80FF80, 128);
        prim_packet_line(boot, frame, l, t, z, r, t, z, 0x80FF80, 128);
        prim_packet_line(boot, frame, l, b, z, r, b, z, 0x80FF80, 128);
    }
    prim_packet_end(boot, frame, 0x4141);
    return window;
}

// The caller owns the panel's 216 bytes. Bytes +80 to +207 and +215 are not set here and keep what
// they held.
void window_panel_init(BootImage& boot, std::uint32_t panel, float left, float top, float right, float bottom,
                       std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a,
                       std::uint8_t interior_alpha) {
    // Clears corners and corner offsets together; the corners are filled in next, so only the
    // offsets at +44 to +75 stay zero.
    boot.ee().fill(panel + 12, 64, 0);
    boot.write32(panel + 0, packet_alloc(boot, 336));
    boot.write32(panel + 4, packet_alloc(boot, 368));
    const float corners[8] = {left, top, right, top, right, bottom, left, bottom};
    for (std::uint32_t i = 0; i < 8; ++i) boot.write_float(panel + 12 + 4 * i, corners[i]);
    // Each row is a byte offset in the panel followed by the four colour bytes stored there. The
    // current interior colour at +208 starts as white at alpha 64, not as the final black at +8.
    const std::uint8_t bytes[][5] = {
        {76, r, g, b, a}, {8, 0, 0, 0, interior_alpha}, {208, 255, 255, 255, 64}};
    for (const auto& colour : bytes)
        for (std::uint32_t k = 0; k < 4; ++k) boot.write8(panel + colour[0] + k, colour[k + 1]);
    boot.write8(panel + 212, 0);
    boot.write8(panel + 213, 1);
    boot.write8(panel + 214, 0);
}

}  // namespace mr

namespace mr {

namespace {

// The front end's packet builders as the window box takes them.
struct FrontBoxBuilder {
    // Held by reference, so the builder must not outlive the FrontEnd it was made from.
    const FrontEnd& fe;
    void begin(std::uint32_t packet, std::uint32_t prim) const { prim_packet_begin(*fe.boot, packet, prim, true); }
    void line(std::uint32_t packet, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint8_t r,
              std::uint8_t g, std::uint8_t b, std::uint8_t a) const {
        // Red goes in the low byte: r 0x10, g 0x20, b 0x30 pack to 0x302010. Both ends get depth
        // -1, since the box supplies only x and y.
        prim_packet_line(*fe.boot, packet, x0, y0, -1, x1, y1, -1, r | g << 8 | b << 16, a);
    }
    void rect(std::uint32_t packet, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint8_t r,
              std::uint8_t g, std::uint8_t b, std::uint8_t a) const {
        prim_packet_rect(*fe.boot, packet, x0, y0, x1, y1, r, g, b, a);
    }
    void end(std::uint32_t packet, std::uint16_t registers) const { prim_packet_end(*fe.boot, packet, registers); }
    void queue(std::uint32_t address) const { fe.draw_queue_add_default(address); }
};

}  // namespace

// The frame step is read afresh on each call and passed on as a signed number; the result of the
// shared update is returned unchanged.
std::int32_t FrontEnd::window_box_update(std::uint32_t box) const {
    EeView m = ee;
    FrontBoxBuilder build{*this};
    return window_box::update(m, box, static_cast<std::int32_t>(ee.read32(kEeFrameStep)), build);
}

// Copies the start address over the write address, so the next build overwrites the old packet;
// the bytes already there are not cleared.
void FrontEnd::packet_rewind(std::uint32_t holder) const { ee.write32(holder + 4, ee.read32(holder)); }

// Here and in set_box_float, n counts floats, not bytes: n = 3 is the float at byte 12.
float FrontEnd::box_float(std::uint32_t box, std::uint32_t n) const { return ee.read_float(box + 4 * n); }

void FrontEnd::set_box_float(std::uint32_t box, std::uint32_t n, float value) const {
    ee.write_float(box + 4 * n, value);
}

}  // namespace mr
