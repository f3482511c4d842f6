// The campaign screens' shared objects: the common file with its four sprite sets (C2 a background
// drawn at random from fourteen files), the save menu's objects, the pause-menu objects and the
// campaign window box. Built once until released; the pause-menu objects outlive the release.
#include "game/frontend/campaign_objects.hpp"

#include "game/frontend/file_members.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/menu_lists.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/frontend/ui_window_box.hpp"

#include <algorithm>
#include <string>

namespace mr {

namespace cobj = campaign_ee;

namespace {

constexpr std::uint8_t kBlockTag = 218;
constexpr std::uint8_t kMapTag = 221;
constexpr std::uint8_t kBackgroundMapTag = 219;
constexpr std::uint8_t kSaveSetTag = 213;
constexpr std::uint8_t kSaveMapTag = 214;
constexpr std::uint8_t kLayoutTag = 255;
constexpr std::uint8_t kWindowBoxTag = 192;
constexpr std::uint32_t kWindowBoxSize = 216;
constexpr std::uint32_t kLinePacketBytes = 336;
constexpr std::uint32_t kRectPacketBytes = 368;
// Common file entries.
constexpr std::uint32_t kSaveLayoutEntry = 0, kSaveSpritesEntry = 1, kC3Entry = 3, kC1Entry = 4, kC0Entry = 5;

const char* const kPauseReleaseNote = "FUN_001e1298 pause-menu objects release not translated (kept)";

// Sprites 0..count-1 at scale 1.0 without the global 2D scale.
void plain_sprites(const FrontEnd& fe, std::uint32_t set, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        sprite_set_scale(*fe.boot, set, i, 1.0f, 1.0f);
        sprite_clear_flags(*fe.boot, set, i, spriteflag::kGlobalScale);
    }
}

// A set of one sprite per bank of its chain (already at +24), through a temporary index map.
void identity_set(const FrontEnd& fe, std::uint32_t set) {
    // The bank chain must already stand at +24, since its length decides how many sprites the set
    // gets. The map holds byte i at index i, so a chain of three banks yields 0, 1, 2 and sprite i
    // uses bank i. The map is needed only until sprite_set_init returns and is freed at the end.
    BootImage& b = *fe.boot;
    const std::int32_t n = bank_chain_count(b, fe.ee.read32(set + 24));
    const std::uint32_t map = b.alloc_top(static_cast<std::uint32_t>(n), 16, kMapTag);
    for (std::int32_t i = 0; i < n; ++i)
        fe.ee.write8(map + static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i));
    sprite_set_init(b, set, n, map);
    plain_sprites(fe, set, n);
    b.heap.free(map);
}

// Picks r 0..12 from the name table and sends 13 to the separate last name: r = 12 gives 12 + 1 <
// 14, hence 0x3A0CB0 + 32 * 12 = 0x3A0E30, while r = 13 fails the test and gives 0x3A0E50.
std::uint32_t background_name(std::uint32_t r) {
    return r + 1 < cobj::kBackgroundCount ? cobj::kBackgroundNames + cobj::kBackgroundNameStride * r
                                          : cobj::kLastBackgroundName;
}

}  // namespace

// Hands the whole job to a replacement if premission_entry supplies one. Otherwise it fills the
// block's four sets, then the save menu, the pause menu and the window box, storing each address
// in its EE word.
void FrontEnd::build_campaign_objects() const {
    if (auto f = premission_entry(*this, &PremissionServices::build_campaign_objects)) return (*f)(*this);
    // A non-zero block word means the objects exist, so a repeated call changes nothing;
    // release_campaign_objects writes the 0 that lets them be built again.
    if (ee.read32(cobj::kCampaignBlock) != 0) return;
    BootImage& b = *boot;
    const std::uint32_t block = b.alloc(cobj::kCampaignBlockSize, 16, kBlockTag);
    ee.write32(cobj::kCampaignBlock, block);
    const std::uint32_t loaded = b.load_asset(b.read_string(cobj::kCommonFileName, BootImage::kNameLimit));
    // Must be stored before build_save_menu_objects runs, because that method finds the common
    // file through this word.
    ee.write32(cobj::kCommonFile, loaded);
    const GameFile file(b, loaded);

    // The chain goes in before identity_set, which reads it back from +24 to count the banks.
    ee.write32(block + cobj::kSetC0 + 24, file_bank_chain(b, file, kC0Entry));
    identity_set(*this, block + cobj::kSetC0);
    ee.write32(block + cobj::kSetC1 + 24, file_bank_chain(b, file, kC1Entry));
    identity_set(*this, block + cobj::kSetC1);

    // C2: one sprite over the background picture, centred on the screen.
    const std::uint32_t c2 = block + cobj::kSetC2;
    // Drawn once and kept, so that the message at the end names the same file that is loaded here.
    const std::uint32_t name_at = background_name(b.random(cobj::kBackgroundCount));
    // C2's chain comes from a file of its own and not from the common file, which is why the
    // release frees the word at +24 for this set alone.
    ee.write32(c2 + 24, file_as_bank_chain(b, b.load_asset(b.read_string(name_at, BootImage::kNameLimit))));
    const std::uint32_t map = b.alloc_top(1, 16, kBackgroundMapTag);
    ee.write8(map, 0);
    sprite_set_init(b, c2, 1, map);
    b.heap.free(map);
    sprite_clear_flags(b, c2, 0, spriteflag::kGlobalScale);
    sprite_set_scale(b, c2, 0, 1.0f, 1.0f);
    // The margins are signed 16-bit values: a stored 8 places the sprite at (312, 215), and a
    // stored 0xFFF8 counts as -8 and places it at (328, 231).
    sprite_move(c2, 0, 320 - static_cast<std::int16_t>(ee.read16(kScreenMarginX)),
                223 - static_cast<std::int16_t>(ee.read16(kScreenMarginY)));

    const std::uint32_t c3 = block + cobj::kSetC3;
    ee.write32(c3 + 24, file_bank_chain(b, file, kC3Entry));
    identity_set(*this, c3);
    sprite_clear_flags(b, c3, 0, spriteflag::kGlobalScale);
    // Has to follow identity_set, which gave every sprite of the set scale 1.0; sprite 0 then
    // takes its x scale from the game's data and double height.
    sprite_set_scale(b, c3, 0, ee.read_float(cobj::kC3ScaleX), 2.0f);
    sprite_move(c3, 0, 304, 208);

    build_save_menu_objects();
    pause_menu_objects_build(b);

    // The block starts zeroed, so only the fields that differ from 0 depend on the writes below.
    // The fill ends up as 255, 255, 255 in bytes 0..2 and 64 in byte 3.
    const std::uint32_t box = b.alloc_zeroed(kWindowBoxSize, 16, kWindowBoxTag);
    ee.write32(cobj::kCampaignWindowBox, box);
    ee.write8(box + window_box::kSetUp, 1);
    ee.write8(box + window_box::kCurrentFill + 3, 64);
    ee.write8(box + window_box::kCurrentFill + 2, 255);
    ee.write8(box + window_box::kDoneBits, 0);
    ee.write8(box + window_box::kCurrentFill + 0, 255);
    ee.write8(box + window_box::kCurrentFill + 1, 255);
    // The box keeps the only stored addresses of its two packets, so the release has to read them
    // from it before freeing it.
    ee.write32(box + window_box::kLinePacket, packet_alloc(b, kLinePacketBytes));
    ee.write32(box + window_box::kRectPacket, packet_alloc(b, kRectPacketBytes));

    if (game != nullptr)
        game->add_message("campaign screen: common objects built (background " +
                          b.read_string(name_at, BootImage::kNameLimit) + ") (FUN_001cc270)");
}

// Builds only while the absent byte is 1 and clears it at once, so a second call returns early.
// The common file must be loaded by then, as both the sprites and the layout are taken from it.
void FrontEnd::build_save_menu_objects() const {
    if (ee.read8(cobj::kSaveMenuAbsent) != 1) return;
    ee.write8(cobj::kSaveMenuAbsent, 0);
    BootImage& b = *boot;
    const GameFile file(b, ee.read32(cobj::kCommonFile));
    const std::uint32_t set = b.alloc(kSpriteSetSize, 16, kSaveSetTag);
    ee.write32(cobj::kSaveMenuSet, set);
    ee.write32(set + 24, file_bank_chain(b, file, kSaveSpritesEntry));
    const std::int32_t n = bank_chain_count(b, ee.read32(set + 24));
    const std::uint32_t map = b.alloc(static_cast<std::uint32_t>(n), 16, kSaveMapTag);
    for (std::int32_t i = 0; i < n; ++i)
        ee.write8(map + static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i));
    sprite_set_init(b, set, n, map);
    plain_sprites(*this, set, n);
    b.heap.free(map);

    // The bank count n is passed as the room, which ties the table's row limit to the number of
    // sprites in the set.
    ee.write32(cobj::kSaveMenuLayout, layout_table_load(file_layout(b, file, kSaveLayoutEntry), n));
    ee.write32(cobj::kSaveMenuList, menu_lists_alloc(b, 1));
}

// Allocates a table as two blocks: a header with the count at +0 and the rows' address at +4, and
// the rows themselves. The word at +2 and the row bytes are left for the caller to fill. A
// negative count asks for a rows block of 0 bytes.
std::uint32_t FrontEnd::layout_table_alloc(std::int32_t rows) const {
    const std::uint32_t header = boot->alloc(cobj::kLayoutHeaderSize, 16, kLayoutTag);
    const std::uint32_t block =
        boot->alloc(cobj::kLayoutRowSize * static_cast<std::uint32_t>(std::max(rows, 0)), 16, kLayoutTag);
    ee.write32(header + 4, block);
    ee.write16(header, static_cast<std::uint32_t>(rows));
    return header;
}

std::uint32_t FrontEnd::layout_table_load(std::uint32_t data, std::int32_t room) const {
    const std::uint32_t table = layout_table_alloc(room);
    const std::int32_t wanted = static_cast<std::int16_t>(ee.read16(data));
    // With 12 rows in the file and room for 9, 9 rows (180 bytes) are copied and the count becomes
    // 9; a negative count in the file becomes 0 and copies nothing.
    const std::int32_t rows = std::clamp(wanted, 0, std::max(room, 0));
    ee.write16(table, static_cast<std::uint32_t>(rows));
    ee.write16(table + 2, ee.read16(data + 2));
    const std::uint32_t to = ee.read32(table + 4);
    // In the file the rows follow the 4-byte head directly, whereas the table reaches them through
    // the address at +4.
    for (std::uint32_t i = 0; i < cobj::kLayoutRowSize * static_cast<std::uint32_t>(rows); ++i)
        ee.write8(to + i, ee.read8(data + 4 + i));
    return table;
}

// Frees the rows first, because their address is found only in the header. A table address of 0 is
// ignored.
void FrontEnd::layout_table_free(std::uint32_t table) const {
    if (table == 0) return;
    boot->heap.free(ee.read32(table + 4));
    ee.write32(table + 4, 0);
    boot->heap.free(table);
}

void FrontEnd::packet_buffer_release(std::uint32_t holder) const {
    if (holder == 0) return;
    // The holder's first word is what the draw queue is told to drop, so this comes before the
    // holder is freed.
    draw_queue_remove(ee.read32(holder));
    boot->heap.free(holder);
}

void FrontEnd::release_deployment_menu_objects() const {
    if (auto f = premission_entry(*this, &PremissionServices::release_deployment_menu_objects))
        return (*f)(*this);
    release_campaign_objects();
}

// Undoes the build and returns at once if the block word is 0, so it can be called twice or before
// any build.
void FrontEnd::release_campaign_objects() const {
    const std::uint32_t block = ee.read32(cobj::kCampaignBlock);
    if (block == 0) return;
    BootImage& b = *boot;
    const std::uint32_t box = ee.read32(cobj::kCampaignWindowBox);
    if (box != 0) {
        packet_buffer_release(ee.read32(box + window_box::kLinePacket));
        packet_buffer_release(ee.read32(box + window_box::kRectPacket));
        b.heap.free(box);
    }
    ee.write32(cobj::kCampaignWindowBox, 0);

    if (ee.read8(cobj::kSaveMenuAbsent) == 0) {
        // Set back to 1 so that the next build_save_menu_objects call does its work again.
        ee.write8(cobj::kSaveMenuAbsent, 1);
        b.heap.free(ee.read32(cobj::kSaveMenuList));
        const std::uint32_t set = ee.read32(cobj::kSaveMenuSet);
        // The set is released while its memory still exists; the block that holds it is freed two
        // steps later.
        sprite_set_release(set);
        layout_table_free(ee.read32(cobj::kSaveMenuLayout));
        b.heap.free(set);
        ee.write32(cobj::kSaveMenuSet, 0);
    }
    if (game != nullptr) game->note_once(kPauseReleaseNote);

    // The four sets lie inside the one campaign block, so each is released in place and the block
    // is freed once afterwards.
    for (const std::uint32_t set : {cobj::kSetC0, cobj::kSetC1, cobj::kSetC2, cobj::kSetC3})
        sprite_set_release(block + set);
    // Read out of the block, so it must come before the block is freed.
    b.heap.free(ee.read32(block + cobj::kSetC2 + 24));
    b.heap.free(block);
    ee.write32(cobj::kCampaignBlock, 0);
    // The common file goes after the sets whose bank chains were taken from it.
    b.heap.free(ee.read32(cobj::kCommonFile));
    ee.write32(cobj::kCommonFile, 0);
    draw_queue_clear();
}

}  // namespace mr
