#pragma once
// What the mission boot's HUD build reads besides the mission's units and routes: the HUD bundle
// (named at EE 0x3A0F00) in the archive, the two message scenes of the stage (kinds 0 and 4), the
// map record with its picture (the map word 0x3A8870 points at it), the radio icons,
// the number sprites' and the glyphs' bank chains, and the screen's map scissor words. After the
// BootImage exists, prepare() gives it the prompt marker's list and set that an earlier scene
// leaves behind.
//
// Bundle members (s32 offsets in the header): +0x0 the glyph chain, +0x8 the font, +0x10 a text
// source without entries, +0x18 the 9-sprite chain, +0x20 and +0x38 two upload chains, +0x28 set
// A's chain, +0x30 set B's chain. Every chain is MsgSceneArchive::bank_file of a few banks.

#include "game/machine/boot_image.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/front_end_data.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mr::test {

struct HudFixture {
    // Where the fixture's EE data lies (below the game heap, above the stage fixture's).
    static constexpr std::uint32_t kMapRecord = 0x4C8000;  // 0x1090 bytes
    static constexpr std::uint32_t kPicture = 0x4C9100;    // the map picture's bank
    static constexpr std::uint32_t kIcons = 0x4CA800;      // six radio icon banks
    static constexpr std::uint32_t kNumbers = 0x4CB000;    // the number sprites' chain
    static constexpr std::uint32_t kGlyphs = 0x4CC000;     // the glyph chain of the results text
    static constexpr std::uint32_t kMarkerBanks = 0x4CC400;
    static constexpr const char* kBundleName = "hud/hud_bundle.bin";
    static constexpr std::uint16_t kPictureSize = 64;  // the map picture: 64 x 64 texels
    // The GS block of each chain's first image (bank k's at the block after k more), as bank_file
    // is given it: the bundle's members and the EE chains.
    static constexpr std::uint16_t kGlyphsId = 0x100, kNineSetId = 0x140, kUploadsId = 0x180, kSetAId = 0x1C0,
                                   kSetBId = 0x200, kUploads2Id = 0x240, kIconsId = 0x280, kNumbersId = 0x2C0,
                                   kResultGlyphsId = 0x300, kMarkerId = 0x340;

    std::uint16_t stage = 5;
    // Further stages whose missions show the same HUD (their message scenes, the same as stage's).
    std::vector<std::uint16_t> more_stages;
    // Banks of the 9-sprite chain (the pause menu's set; a sprite past them shows bank 0).
    std::uint32_t nine_set_banks = 3;
    // The map record's tile counts (u16 +0xC, +0xE).
    std::uint16_t tiles_x = 20;
    std::uint16_t tiles_z = 15;

    // Makes each bank chain of `banks` banks whose first image is at GS block `id` (default
    // MsgSceneArchive::bank_file; a fixture a person looks at gives pictures).
    std::function<std::vector<std::uint8_t>(std::uint32_t banks, std::uint16_t id)> bank_file;

    HudFixture();
    void add_to(FrontEndData& data, CdaArchiveBuilder& archive) const;
    std::vector<std::uint8_t> bundle() const;
    // The prompt marker's one-element MenuList and four-sprite SpriteSet.
    static void prepare(BootImage& boot);
};

}  // namespace mr::test
