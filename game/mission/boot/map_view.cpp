// The map's view modes, its instance pools, the freeing of a model instance, the map background and
// the clip volume.
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/route_view.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/boot/terrain_map.hpp"
#include "game/mission/effects/model_instances.hpp"

#include <algorithm>

namespace mr {

namespace {

using namespace terrain;

constexpr std::uint32_t kBackgroundBlock = 4480;

// Frees the heap block whose address the word holds, then clears the word so that no stale address
// stays behind. There is no test for zero here, so the heap's free receives whatever the word
// contains.
void free_word(BootImage& boot, std::uint32_t word) {
    boot.heap.free(boot.read32(word));
    boot.write32(word, 0);
}

// Works in two steps because the instances hold the addresses of their own blocks: map_object_free
// releases those first, with the models included, and then the pool block itself goes. The pool
// word is cleared but the count word keeps its old value until map_instance_pool writes a new one.
void free_pool(BootImage& boot, std::uint32_t count_word, std::uint32_t pool_word) {
    const std::uint32_t count = boot.read16(count_word);
    const std::uint32_t pool = boot.read32(pool_word);
    for (std::uint32_t i = 0; i < count; ++i) map_object_free(boot, pool + i * kModelInstanceSize, true);
    boot.heap.free(pool);
    boot.write32(pool_word, 0);
}

// The GS block offset of a background chain: its images are moved to block 4480.
std::uint32_t block_offset(const BootImage& boot, std::uint32_t chain) {
    const std::uint32_t image = chain + boot.read32(chain + 8);
    // The low 14 bits of the halfword are the image's own block. The subtraction is unsigned and
    // may wrap: an image at block 5000 gives 0xFFFFFDF8, which is -520, and adding that to 5000 in
    // background_sprite wraps back to 4480.
    return kBackgroundBlock - (boot.read16(image + 2) & 0x3FFFu);
}

// The bank's word at +4 is an offset from the bank's start to its CLUT. The first entry lies 16
// bytes into that part, and its four bytes are copied one by one.
void copy_first_clut_entry(BootImage& boot, std::uint32_t bank, std::uint32_t destination) {
    const std::uint32_t clut = bank + boot.read32(bank + 4);
    for (std::uint32_t i = 0; i < 4; ++i) boot.write8(destination + i, boot.read8(clut + 16 + i));
}

}  // namespace

// Switches the map to a view mode and rebuilds what depends on it. The mode is clamped, so -1 acts
// as 0 and 7 as 2. It has to be stored before the pools are rebuilt, because map_instance_pool
// reads it back from the map to pick the pool size. Mode 0 leaves the view state byte as it was.
void map_set_view_mode(BootImage& boot, std::uint32_t map, std::int32_t mode) {
    const std::int32_t v = std::clamp(mode, 0, 2);
    boot.write8(map + kViewMode, static_cast<std::uint32_t>(v));
    if (v == 1) boot.write8(map + kViewState, 2);
    if (v == 2) boot.write8(map + kViewState, 0);
    boot.write8(map + kByte19537, 1);
    boot.write8(map + kByte19540, 0);

    // The placements come back as loaded (objects removed in another mode reappear).
    const std::uint32_t saved = boot.read32(map + kPlacementsCopy);
    // A map without a saved copy keeps its placement table as it stands. The size is a signed
    // count of bytes, so zero or a negative value copies nothing.
    if (saved != 0) {
        const std::uint32_t table = boot.read32(map + kPlacements);
        const std::int32_t size = static_cast<std::int16_t>(boot.read16(map + kPlacementsSize));
        for (std::int32_t i = 0; i < size; ++i) boot.write8(table + i, boot.read8(saved + i));
    }

    // Mode 1 sets both the clip volume and the clip values. Mode 2 sets the clip values alone, so
    // the volume from an earlier call stays in force, and mode 0 changes neither.
    if (v == 1) {
        const std::int32_t w = boot_s32(boot, kScreenWidth), h = boot_s32(boot, kScreenLines);
        set_clip_volume(boot, -2000, w + 2000, -1000, h + 1000, 0, 10000);
        map_clip_values(boot, -400, -800, 0, 400, 800, 2000);
    } else if (v == 2) {
        map_clip_values(boot, -400, -800, 0, 400, 1600, 1000);
    }

    // Each pool is freed before its successor is made: free_pool needs the old count and address,
    // and map_instance_pool overwrites both words. Swapping the two calls would lose the old pool
    // and free the new one.
    free_pool(boot, map + kPoolACount, map + kPoolA);
    map_instance_pool(boot, map, map_ee::kPoolSizesA, map + kPoolACount, map + kPoolA, map + kTileInstances,
                      map + kTileBones, 70);
    free_pool(boot, map + kPoolBCount, map + kPoolB);
    map_instance_pool(boot, map, map_ee::kPoolSizesB, map + kPoolBCount, map + kPoolB, map + kKindInstances,
                      map + kKindBones, 71);
}

// Stores two corners as rows of four floats, with the third value of each corner in the row's
// fourth float; the floats at +0x08 and +0x18 are not written. The first two values of a corner
// are moved by 2048, the centre of the GS's 0 to 4096 drawing space, and the third is stored as
// given. Mode 1's values become 1648, 1248, 0 and 2448, 2848, 2000.
void map_clip_values(BootImage& boot, float a, float b, float c, float d, float e, float f) {
    const std::uint32_t at = map_ee::kClipValues;
    boot.write_float(at + 0x00, a + 2048.0f);
    boot.write_float(at + 0x04, b + 2048.0f);
    boot.write_float(at + 0x0C, c);
    boot.write_float(at + 0x10, d + 2048.0f);
    boot.write_float(at + 0x14, e + 2048.0f);
    boot.write_float(at + 0x1C, f);
}

// Allocates a pool and fills it with clones of one template instance. The size comes from a table
// of halfwords indexed by the map's view mode, so mode 2 reads the entry at sizes + 4. The count
// and pool words are overwritten without freeing what they described, so an existing pool must go
// through free_pool first.
void map_instance_pool(BootImage& boot, std::uint32_t map, std::uint32_t sizes, std::uint32_t count_word,
                       std::uint32_t pool_word, std::uint32_t template_word, std::uint32_t capacity_word,
                       std::uint8_t tag) {
    const std::uint32_t n = boot.read16(sizes + 2 * boot.read8(map + kViewMode));
    boot.write16(count_word, n);
    const std::uint32_t pool = boot.alloc(n * kModelInstanceSize, 16, tag);
    boot.write32(pool_word, pool);
    const std::int32_t capacity = static_cast<std::int16_t>(boot.read16(capacity_word));
    for (std::uint32_t i = 0; i < n; ++i)
        instance_clone(boot, {pool + i * kModelInstanceSize, boot.read32(template_word), capacity, 0});
}

// Releases the blocks an instance owns, chosen by the word at +52, and fills the instance with
// zeros. The instance's own memory is not freed: that is left to the caller, as free_pool does for
// a whole pool and the recursion below does for an attached instance.
void map_object_free(BootImage& boot, std::uint32_t instance, bool free_models) {
    // The top bit of the word is not part of the address. The masked value is written back because
    // free_word reads the word again and must find the plain heap address there.
    const std::uint32_t attached = boot.read32(instance + 64) & 0x7FFFFFFF;
    boot.write32(instance + 64, attached);
    // The attached instance may have one of its own, so the call recurses down the chain. Its
    // contents are released before its memory, since the zero fill at the end of the inner call
    // still writes to that memory.
    if (attached != 0) {
        map_object_free(boot, attached, free_models);
        free_word(boot, instance + 64);
    }
    const std::uint32_t kind = boot.read32(instance + 52);
    // This test looks at the low half of the word and ignores the flag bits above it. The later
    // test for +44 compares the whole word, so a value of 0x80000001 frees these four blocks but
    // keeps the one at +44.
    if ((kind & 0xFFFF) < 2)
        for (const std::uint32_t word : {56u, 60u, 36u, 40u}) free_word(boot, instance + word);
    // The fill also wipes the kind word and every block address, so it has to come after the last
    // free on each path.
    const auto zero = [&] { boot.ee().fill(instance, kModelInstanceSize, 0); };
    // With bit 30 set, the block at +32 is freed and the work ends here, whatever free_models
    // says.
    if ((kind & 0x40000000) != 0) {
        free_word(boot, instance + 32);
        zero();
        return;
    }
    if (kind < 2) free_word(boot, instance + 44);
    if (!free_models) {
        zero();
        return;
    }
    // A low half of zero means the block at +48 is left alone, even when the caller asked for the
    // models to be freed.
    if (boot.read16(instance + 52) != 0) free_word(boot, instance + 48);
    if (boot.read32(instance + 68) != 0) free_word(boot, instance + 68);
    if (boot.read32(instance + 96) != 0) free_word(boot, instance + 96);
    zero();
}

// Builds the background from a chain of three linked banks and returns the address of a 40-byte
// record. The record holds the bank handle, two GS state packets, three bank sprites, a
// screen-sized sprite and two CLUT entries. Nothing allocated here is freed here, so the record is
// the way to reach all of it later.
std::uint32_t map_background_build(BootImage& boot, std::uint32_t chain) {
    // One offset, taken from the first image, serves the upload and all three sprites. Their
    // blocks therefore move by the same distance and keep their places relative to each other.
    const std::uint32_t offset = block_offset(boot, chain);
    const std::uint32_t record = boot.alloc(kBankHandleSize, 16, 11);
    boot.write8(record + 8, 0);
    boot.write32(record, chain);
    const std::uint32_t size = bank_upload_size(boot, chain);
    const std::uint32_t upload = boot.alloc(size, 16, 11);
    boot.write32(record + 4, upload);
    bank_build_upload(boot, upload, chain, offset, size);
    // The byte at +8 is 0 while the upload is being built and becomes 1 once it is complete.
    boot.write8(record + 8, 1);

    const std::uint32_t r = boot.alloc_zeroed(40, 16, 66);
    boot.write32(r, record);
    boot.write32(r + 4, boot_state_packet(boot, 80, {{gsreg::kTex1_1, 0x60}, {gsreg::kTest1, 0x31001}}));
    boot.write32(r + 8, boot_state_packet(boot, 64, {{gsreg::kTest1, 0x32001}}));

    // Each link is an offset from the bank that contains it, so the third bank is found from the
    // second and not from the start of the chain.
    const std::uint32_t second = chain + boot.read32(chain + 12);
    const std::uint32_t third = second + boot.read32(second + 12);
    boot.write32(r + 12, background_sprite(boot, chain, 1, 1.0f, offset));
    boot.write32(r + 16, background_sprite(boot, second, 0, -1.0f, offset));
    copy_first_clut_entry(boot, second, r + 28);
    boot.write32(r + 20, background_sprite(boot, third, 1, 2.0f, offset));
    copy_first_clut_entry(boot, third, r + 32);

    const float w = static_cast<float>(boot_s32(boot, kScreenWidth));
    const float h = static_cast<float>(boot_s32(boot, kScreenLines));
    const std::uint32_t screen = boot.alloc_zeroed(kSpriteSize, 16, 10);
    boot.write32(screen + 0, 6720);
    boot.write32(screen + 4, 15360);
    boot.write8(screen + 14, 0);
    boot.write8(screen + 15, 4);
    boot.write8(screen + 16, 4);
    // The sprite covers 16 by 16 texels, and its U1 and V1 of 256 are the same 16 in sixteenths.
    // The scales divide the screen size by 16: a 640 pixel width gives 40, and 40 times 16 covers
    // the screen again.
    for (const std::uint32_t field : {8u, 10u, 12u}) boot.write16(screen + field, 16);
    boot.write16(screen + kSpriteFlags, 0x1022);
    boot.write16(screen + kSpriteU1, 256);
    boot.write16(screen + kSpriteV1, 256);
    boot.write_float(screen + kSpriteScaleX, w * 0.0625f);
    boot.write_float(screen + kSpriteScaleY, h * 0.0625f);
    for (std::uint32_t i = 52; i < 56; ++i) boot.write8(screen + i, 128);
    // The depth is kept as a float and truncated to a whole number for the sprite.
    boot.write32(screen + 24, static_cast<std::uint32_t>(
                                  static_cast<std::int32_t>(boot.read_float(route_view_ee::kDepthNear))));
    boot.write32(r + 24, screen);
    return r;
}

// Makes a sprite from a bank, moves its blocks by the same offset as the upload, and places it at
// the screen's centre. The width is always stretched to the screen; the height follows the scale
// argument. The image's width and height are divisors and must not be zero.
std::uint32_t background_sprite(BootImage& boot, std::uint32_t bank, std::int32_t flag, float scale,
                                std::uint32_t block_offset) {
    const std::uint32_t s = sprite_from_bank(boot, bank);
    boot.write32(s + 0, boot.read32(s + 0) + block_offset);
    boot.write32(s + 4, boot.read32(s + 4) + block_offset);
    const std::uint32_t w = boot.read16(s + 8), h = boot.read16(s + 10);
    const std::int32_t screen_w = boot_s32(boot, kScreenWidth), screen_h = boot_s32(boot, kScreenLines);
    // This is half the width in sixteenths, with an odd width rounded down first: 256 and 257 both
    // give 2048, which is 128 pixels. The next field gets the full height in sixteenths when the
    // flag is 1, and zero otherwise.
    boot.write16(s + 28, (w & ~1u) << 3);
    boot.write16(s + 30, flag == 1 ? h << 4 : 0);
    boot.write_float(s + kSpriteScaleX, static_cast<float>(screen_w) / static_cast<float>(w));
    // A negative scale is a marker to fit the screen height, and its size does not matter: an
    // image 224 high on 448 lines gets 2.0. Zero and positive values are used as they are.
    boot.write_float(s + kSpriteScaleY,
                     scale < 0 ? static_cast<float>(screen_h) / static_cast<float>(h) : scale);
    boot.write16(s + kSpriteX, static_cast<std::uint32_t>((screen_w / 2) << 4));
    boot.write16(s + kSpriteY, static_cast<std::uint32_t>((screen_h / 2) << 4));
    return s;
}

// Turns a screen rectangle into GS drawing coordinates by adding the primitive offset, then clamps
// its edges to the stored limits. Near and far are stored unclamped. The offset and the limits are
// read from EE RAM, so both must be set before the call.
void set_clip_volume(BootImage& boot, std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1,
                     std::int32_t near, std::int32_t far) {
    // The offsets are fixed point with four fraction bits, and the shift leaves whole pixels.
    const std::int32_t ox = boot_s32(boot, kPrimOffsetX) >> 4, oy = boot_s32(boot, kPrimOffsetY) >> 4;
    const float l0 = boot.read_float(map_ee::kClipLimits), l1 = boot.read_float(map_ee::kClipLimits + 4);
    const float l2 = boot.read_float(map_ee::kClipLimits + 8), l3 = boot.read_float(map_ee::kClipLimits + 12);
    // Values above the top become the top and negative values become 0, so a wide request such as
    // x0 = -2000 stops at the edge of the drawing space when the offset does not bring it above
    // zero.
    const auto limit = [](float v, float top) { return v > top ? top : (v < 0 ? 0.0f : v); };
    const float a = static_cast<float>(x0 + ox);
    const float b = static_cast<float>(x1 + ox);
    const float c = static_cast<float>(y0 + oy);
    const float d = static_cast<float>(y1 + oy);
    const float x_min = limit(a, l0);
    const float x_max = limit(b, l1);
    const float y_min = limit(c, b > l1 ? l1 : l2);
    const float y_max = limit(d, l3);
    const std::uint32_t r = map_ee::kClipVolume;
    boot.write_float(r + 0x0, x_min);
    boot.write_float(r + 0x4, y_min);
    boot.write_float(r + 0x10, x_max);
    boot.write_float(r + 0x14, y_max);
    boot.write_float(r + 0x1C, static_cast<float>(far));
    boot.write_float(r + 0xC, static_cast<float>(near));
}

// Builds a sealed packet of register writes in the order given. The size n must leave room for
// every register; the two calls in map_background_build ask for 64 with one register and 80 with
// two. The caller owns the returned packet.
std::uint32_t boot_state_packet(BootImage& boot, std::uint32_t n,
                                std::initializer_list<std::pair<std::uint64_t, std::uint64_t>> registers,
                                std::uint32_t eop) {
    const std::uint32_t packet = packet_alloc(boot, n);
    // The write position moves 32 bytes on, so the registers start behind that space. Sealing has
    // to follow the last register.
    boot.write32(packet + kPacketWrite, boot.read32(packet + kPacketWrite) + 32);
    for (const auto& [reg, value] : registers) packet_add_reg(boot, packet, reg, value);
    packet_buffer_seal(boot, packet, eop);
    return packet;
}

}  // namespace mr
