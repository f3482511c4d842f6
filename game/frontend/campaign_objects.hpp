#pragma once
// EE words of the campaign screens' shared objects (built once for the briefing, the deployment and
// the cleared-campaign save prompt) and of the briefing's own assets. Every word holds the EE
// address of a heap block, 0 while it does not exist; the screens reach the objects only through
// these words.
//
// What a reader must not miss: the layout tables get a rows block sized for as many rows as their
// sprite set has banks, and copy at most that many rows of the file's layout (the count in the
// table is the count copied), so a layout of more rows than banks never writes past its block.

#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/topic_scenes.hpp"

#include <cstdint>

namespace mr::campaign_ee {

// The campaign block: four 48-byte SpriteSets (C0 emblems and panels, C1 stage pictures, C2 the
// background, C3 one more picture).
inline constexpr std::uint32_t kCampaignBlock = 0x3A8B70;
inline constexpr std::uint32_t kCampaignBlockSize = 192;
inline constexpr std::uint32_t kSetC0 = 0, kSetC1 = 48, kSetC2 = 96, kSetC3 = 144;
inline constexpr std::uint32_t kCommonFile = 0x3A8B78;         // the loaded common file
inline constexpr std::uint32_t kCommonFileName = 0x3A0C90;     // EE string
inline constexpr std::uint32_t kCampaignWindowBox = 0x3A8B84;  // 216-byte window box
// Background names: row r (0..12) of 32-byte names, and the fourteenth name on its own.
inline constexpr std::uint32_t kBackgroundNames = 0x3A0CB0;
inline constexpr std::uint32_t kBackgroundNameStride = 32;
inline constexpr std::uint32_t kLastBackgroundName = 0x3A0E50;
inline constexpr std::uint32_t kBackgroundCount = 14;
// C3's x scale (f32).
inline constexpr std::uint32_t kC3ScaleX = 0x3A7CF0;

// The save menu's objects: SpriteSet, layout table, MenuList, and the byte that is 1 while they do
// not exist.
inline constexpr std::uint32_t kSaveMenuSet = 0x3A9590;
inline constexpr std::uint32_t kSaveMenuLayout = 0x3A9594;
inline constexpr std::uint32_t kSaveMenuList = 0x3A9598;
inline constexpr std::uint32_t kSaveMenuAbsent = 0x3A8A1E;
// The save/load menu's state byte (0 opening, 1 choosing, 2 closing, 3 SAVE screen, 4 LOAD screen)
// and its first-frame flags: 1 until its opening, and its closing, has started its fade (the game's
// data starts both at 1).
inline constexpr std::uint32_t kSaveMenuState = 0x3A8A1F;
inline constexpr std::uint32_t kSaveMenuOpenFirst = 0x3A8A20;
inline constexpr std::uint32_t kSaveMenuCloseFirst = 0x3A8A21;

// The briefing's assets.
inline constexpr std::uint32_t kBriefingFile = 0x3A8B7C;
inline constexpr std::uint32_t kBriefingFileName = 0x3A0EA8;             // EE string ("PAK_TUK_MR")
inline constexpr std::uint32_t kBriefingSets = scene_ee::kBriefingSets;  // four 48-byte SpriteSets
inline constexpr std::uint32_t kBriefingLayouts = 0x340680;     // layout tables of sets 0..2, 4 bytes apart
inline constexpr std::uint32_t kBriefingBackground = 0x3A8B5C;  // PacketBuffer
inline constexpr std::uint32_t kBriefingCaption = 0x3A8B60;     // TextObject
inline constexpr std::uint32_t kBriefingMenu = 0x3A8B58;        // MenuList
inline constexpr std::uint32_t kBriefingText = 0x3A8B64;        // TextField
inline constexpr std::uint32_t kBriefingNoise = 0x3A8B68;       // noise record
inline constexpr std::uint32_t kBriefingScene =
    scene_ee::kBriefingScene;  // the situation scene's MsgWorkArea
// Set 2's sprites 26.. take their banks from these six bytes in turn.
inline constexpr std::uint32_t kBriefingSet2Banks = 0x3A8B88;

// The briefing menu's layout tables in the game's data (s16 unless said; i a slide-in item, k a
// menu row): the slide-in's targets (x, y) at + 4 i, its sprites at + 2 i and each item's second
// sprite at + 2 i (five-item or four-item menu); the rows' positions (x, y) at + 4 k, their back
// sprites and item sprites at + 2 k; the chosen row's highlight sprite at + 2 k, placed at + 4 k;
// the y (f32) of the description line under the five-item and the four-item menu.
inline constexpr std::uint32_t kSlideTargets = 0x33D348;
inline constexpr std::uint32_t kSlideSprites = 0x33D360;
inline constexpr std::uint32_t kSlideSecondFive = 0x33D370;
inline constexpr std::uint32_t kSlideSecondFour = 0x3A8AD8;
inline constexpr std::uint32_t kRowBackSprites = 0x33D380;
inline constexpr std::uint32_t kRowPositions = 0x33D390;
inline constexpr std::uint32_t kRowItemsFive = 0x33D3A8;
inline constexpr std::uint32_t kRowItemsFour = 0x3A8AE8;
inline constexpr std::uint32_t kHighlightFive = 0x33D3B8;
inline constexpr std::uint32_t kHighlightFour = 0x3A8AF0;
inline constexpr std::uint32_t kHighlightPositions = 0x33D3C8;
inline constexpr std::uint32_t kDescriptionYFive = 0x3A7CE8;
inline constexpr std::uint32_t kDescriptionYFour = 0x3A7CEC;

// The briefing's choice: kind (u16: 0 the mission, 1 a simulator program, 2 another screen) and the
// chosen program (s16, -1 none); the notice flags (u16, bits 0..4) and the music flag (u16).
inline constexpr std::uint32_t kChoiceKind = roster_ee::kProgramMode;
inline constexpr std::uint32_t kChosenProgram = 0x340652;
inline constexpr std::uint32_t kNoticeFlags = 0x340654;
inline constexpr std::uint32_t kBriefingMusic = 0x340658;
// The briefing menu's last position (u8): the cursor is put back there; the program select leaves
// 1 or 2 in it.
inline constexpr std::uint32_t kLastMenuPosition = 0x3A8AC8;

// The monitor picture's noise record (24 bytes): +0 the picture's bank, +4 s16 band height, +6
// s16 rows, +8 s16 bytes per row, +10 s16 band position, +12 s16 amplitude, +16 a copy of the
// pixel bytes, +20 flags (bit 0 the band moves, bit 1 the whole picture is noisy).
namespace noise {
inline constexpr std::uint32_t kSize = 24;
inline constexpr std::uint32_t kBank = 0, kHeight = 4, kRows = 6, kRowBytes = 8, kPosition = 10,
                               kAmplitude = 12, kCopy = 16, kFlags = 20;
inline constexpr std::uint32_t kMoves = 1, kWhole = 2;
}  // namespace noise

// Layout tables: {s16 count, s16 flag, u32 rows}, rows of 20 bytes.
inline constexpr std::uint32_t kLayoutHeaderSize = 16;
inline constexpr std::uint32_t kLayoutRowSize = 20;

}  // namespace mr::campaign_ee
