/*
 * Puts what a HUD build reads into a test's front-end data and CDA archive. add_to writes records
 * at fixed EE addresses, each chain made by bank_file, and archives the result of bundle under the
 * name it also writes as an EE string. prepare belongs to a later step: it works on a BootImage
 * and stores there the address whose bytes add_to supplied, so both are needed for the marker. The
 * public fields have to be set before add_to or bundle runs, since both read them at the call.
 */
#include "tests/support/hud_fixture.hpp"

#include "game/frontend/menu_lists.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/frontend/ui_objects.hpp"
#include "game/machine/world.hpp"
#include "game/mission/boot/hud_build.hpp"
#include "tests/support/le_bytes.hpp"
#include "tests/support/msg_scene_builder.hpp"
#include "tests/support/texture_bank_builder.hpp"

namespace mr::test {

namespace {

// Makes a bank of one picture with one byte per texel: size 64 gives 4096 image bytes, and the 16
// x 16 palette takes 1024 bytes, four per entry.
std::vector<std::uint8_t> map_picture(std::uint16_t size) {
    TibRecord picture;
    picture.psm = 0x13;
    picture.clut = tib_transfer(0, 0x3000, 16, 16, 1024);
    picture.image = tib_transfer(1, 0x2000, size, size, std::size_t(size) * size);
    return build_texture_bank({picture});
}

}  // namespace

HudFixture::HudFixture() : bank_file(&MsgSceneArchive::bank_file) {}

std::vector<std::uint8_t> HudFixture::bundle() const {
    // Offsets 0x0 .. 0x38 in a 64-byte header; members at multiples of 64.
    const std::vector<std::vector<std::uint8_t>> members = {
        bank_file(1, kGlyphsId),               // +0x0 glyphs
        std::vector<std::uint8_t>(64, 0x11),   // +0x8 font
        std::vector<std::uint8_t>(16, 0),      // +0x10 a text without entries
        bank_file(nine_set_banks, kNineSetId),  // +0x18 the 9-sprite chain
        bank_file(2, kUploadsId),              // +0x20
        bank_file(4, kSetAId),                 // +0x28 set A
        bank_file(14, kSetBId),                // +0x30 set B
        bank_file(1, kUploads2Id),             // +0x38
    };
    // The eight offsets stand 8 bytes apart, so the last one fills bytes 56 to 59 and the header
    // fits in 64.
    std::vector<std::uint8_t> file(64, 0);
    for (std::size_t k = 0; k < members.size(); ++k) {
        // The offset is the file's size before the member is appended, so the first member gets
        // 64.
        put_le32(file, 8 * k, static_cast<std::uint32_t>(file.size()));
        file.insert(file.end(), members[k].begin(), members[k].end());
        // Rounds the end up to a multiple of 64 for the next member: the 16-byte text is followed
        // by 48 zeros.
        file.resize((file.size() + 63) / 64 * 64, 0);
    }
    return file;
}

void HudFixture::add_to(FrontEndData& data, CdaArchiveBuilder& archive) const {
    data.put_string(hud_build_ee::kBundleName, kBundleName);
    archive.add(kBundleName, bundle());

    MsgSceneArchive scenes;
    scenes.scene(MsgSceneArchive::Scene(0, stage)).scene(MsgSceneArchive::Scene(4, stage));
    for (const std::uint16_t more : more_stages)
        scenes.scene(MsgSceneArchive::Scene(0, more)).scene(MsgSceneArchive::Scene(4, more));
    scenes.add_to(data, archive);

    // 0x1090 bytes from kMapRecord end at 0x4C9090, just below kPicture at 0x4C9100.
    std::vector<std::uint8_t> record(0x1090, 0);
    put_le16(record, 0xC, tiles_x);
    put_le16(record, 0xE, tiles_z);
    put_le32(record, kMapPictureChain, kPicture);
    data.put_bytes(kMapRecord, record);
    data.put32(world_ee::kMap, kMapRecord);
    data.put_bytes(kPicture, map_picture(kPictureSize));
    data.put_bytes(kIcons, bank_file(6, kIconsId)).put32(kRadioIconChainWord, kIcons);
    data.put_bytes(kNumbers, bank_file(10, kNumbersId)).put32(hud_build_ee::kNumberChain, kNumbers);
    data.put_bytes(kGlyphs, bank_file(1, kResultGlyphsId)).put32(kGlyphChainWord, kGlyphs);
    // No pointer word goes with this chain; prepare stores its address in the sprite set instead.
    data.put_bytes(kMarkerBanks, bank_file(4, kMarkerId));
    data.put_float(hud_build_ee::kMapScissorRight, 608.0f).put_float(hud_build_ee::kMapScissorBottom, 416.0f);
    data.put_float(hud_build_ee::kTimeUnit, 1.0f);
    for (std::uint32_t i = 0; i < 3; ++i) data.put_float(hud_build_ee::kPaletteScale + 4 * i, 1.0f);
}

void HudFixture::prepare(BootImage& boot) {
    const std::uint32_t set = boot.alloc_zeroed(kSpriteSetSize, 16, 192);
    boot.write32(set + 24, kMarkerBanks);
    const std::uint32_t list = boot.alloc_zeroed(4, 16, 192);
    // One byte per sprite of the set, holding 0, 1, 2, 3. The list serves only the sprite_set_init
    // call and is freed right after it.
    for (std::uint32_t i = 0; i < 4; ++i) boot.write8(list + i, i);
    sprite_set_init(boot, set, 4, list);
    boot.heap.free(list);
    boot.write32(msgee::kMarkerSet, set);
    boot.write32(msgee::kMarkerList, menu_lists_alloc(boot, 1));
}

}  // namespace mr::test
