#pragma once
// The front end's one-time UI start-up: the UI, memory-card UI and pad vibration data files loaded
// into the game heap, the fonts and shared sprite banks published in fixed EE words that every
// later screen reads, the OPTIONS and records screens' shared objects, the message prompt marker
// and the memory-card screens' objects. Nothing built here is freed: it lives for the whole run.

#include "game/machine/boot_image.hpp"

#include <cstdint>

namespace mr {

// EE words the UI boot reads.
inline constexpr std::uint32_t kUiDataNameAddress = 0x3A11B8;     // archive name, at most 256 bytes
inline constexpr std::uint32_t kVibrationNameAddress = 0x399710;  // archive name, at most 256 bytes
inline constexpr std::uint32_t kCardUiNameAddress = 0x3A1B70;     // archive name, at most 256 bytes
inline constexpr std::uint32_t kFontsFirstTimeFlag = 0x3A8CF8;    // u8: build only while 1
inline constexpr std::uint32_t kCampaignResetFlag = 0x3A8D3C;     // u8
inline constexpr std::uint32_t kOptionsPanelTop = 0x3A7D18;       // f32
inline constexpr std::uint32_t kOptionsPanelBottom = 0x3A7D1C;    // f32
inline constexpr std::uint32_t kCardSpritePositions = 0x342AD0;   // s16 x, s16 y per sprite
inline constexpr std::uint32_t kCardMenuItems = 0x3A8DA0;         // three s8 sprite indices
inline constexpr std::uint32_t kCardMenuScroll = 0x3A8D98;        // s8
inline constexpr std::uint32_t kCardMenuCursor = 0x3A8D99;        // u8
// The card screens' tables in the boot executable's data.
inline constexpr std::uint32_t kCardPopInScales = 0x342B68;  // 11 f32: message sprite scale by animation counter
inline constexpr std::uint32_t kCardArrowAlphas = 0x342B98;  // 30 u8: scroll arrows' alpha by blink counter
inline constexpr std::uint32_t kCardTextSizes = 0x3A7D20;    // 5 f32: slot list texts (file, cycle, mission, date, counter)

// EE words the UI boot writes.
inline constexpr std::uint32_t kUiDataWord = 0x3A8D40;      // U, the loaded UI data file
inline constexpr std::uint32_t kGlyphChainWord = 0x3A8DD8;  // TextObject glyph bank chain
inline constexpr std::uint32_t kUiIconChainWord =
    0x3A8DCC;  // 288 UI icons (the radio window's chain: kRadioIconChainWord)
inline constexpr std::uint32_t kIconClutCopies[2] = {0x3431B8, 0x3431F8};  // 64 bytes each
// The OPTIONS objects' words. A mission's command help window and OPTIONS screens use the same
// objects: the record at kOptionsObjectsWord as the CommandHelpSet, the TextFields' base with the
// row texts' TextField at +256, the MenuList array with the list at +148 in use.
inline constexpr std::uint32_t kOptionsObjectsWord = 0x3A8CE4;
inline constexpr std::uint32_t kOptionsTextFieldsWord = 0x3A8CE8;  // three 128-byte TextFields
inline constexpr std::uint32_t kOptionsMenuListsWord = 0x3A8CE0;   // two MenuLists
// The blend state packet built at boot: the word holds a record whose first word is the packet
// (the command help window's and the OPTIONS screen's backdrop).
inline constexpr std::uint32_t kOptionsBackdropWord = 0x3A8CEC;
// Packet buffers allocated at boot that a mission's OPTIONS screen (its frames and boxes) and
// records pages (their rectangles; the page packet's record, a blend state) draw through.
inline constexpr std::uint32_t kOptionsFramesWord = 0x3A95DC;
inline constexpr std::uint32_t kOptionsBoxesWord = 0x3A8CF0;
inline constexpr std::uint32_t kRecordsRectsWord = 0x3A95F0;
inline constexpr std::uint32_t kRecordsPageWord = 0x3A95F4;
// The two other GS state packets built at boot: the whole screen's scissor, and an alpha test.
inline constexpr std::uint32_t kUiScissorPacketWord = 0x3A8CF4;
inline constexpr std::uint32_t kUiAlphaTestPacketWord = 0x3A95F8;
inline constexpr std::uint32_t kCardUiDataWord = 0x3A8D90;         // C, the loaded card UI data file
// The HUD: its bundle word and its two sprite sets.
inline constexpr std::uint32_t kHudBundleWord = 0x3A8BB0;
inline constexpr std::uint32_t kHudSetA = 0x310FF8;
inline constexpr std::uint32_t kHudSetB = 0x311028;
inline constexpr std::uint32_t kCardUiBlockWord = 0x3A8D94;        // CardUiBlock, 0 until built

// OptionsObjects (276 bytes, tag 215): +0 SpriteSet of 62 sprites, +4..+243 the options screen's
// row tables (left zero), +256 PacketBuffer of 304 bytes, +260 two WindowPanels, +264 CellGrid of
// 16 x 15 cells of 40 x 40 pixels, +268 TextObject of 256 glyphs.
struct OptionsObjects {
    static constexpr std::uint32_t kSize = 276;
    static constexpr std::uint32_t kSprites = 0;
    static constexpr std::uint32_t kPackets = 256;
    static constexpr std::uint32_t kPanels = 260;
    static constexpr std::uint32_t kCellGrid = 264;
    static constexpr std::uint32_t kText = 268;
};

// CardUiBlock (28 bytes, tag 192), for the save and load screens and the cleared-campaign prompt:
// +0 two SpriteSets in one block (messages at +0, the slot list at +48), +4 the slot list's
// TextObject, +8 the card MenuList, +12 the frame lines, +16 the dark backing rectangle, +20 GS
// state (PacketBuffers), +24 s8 card step, +25 u8 prompt sub-state, +26 s16 animation counter.
struct CardUiBlock {
    static constexpr std::uint32_t kSize = 28;
    static constexpr std::uint32_t kSpriteSets = 0;
    static constexpr std::uint32_t kText = 4;
    static constexpr std::uint32_t kMenu = 8;
    static constexpr std::uint32_t kFrameLines = 12;
    static constexpr std::uint32_t kBacking = 16;
    static constexpr std::uint32_t kGsState = 20;
    static constexpr std::uint32_t kStep = 24;
    static constexpr std::uint32_t kPromptState = 25;
    static constexpr std::uint32_t kAnimation = 26;
};

// The whole UI start-up, once per run, from the top state machine's boot state. Missing archive
// entries, a full heap and EE accesses outside the image throw and are not caught here.
void ui_boot(BootImage& boot);
// The OPTIONS and records screens' shared objects and the GS state packets; nothing unless the
// first-time byte is 1, which it clears.
void fonts_and_windows_init(BootImage& boot);
// Loads the memory-card UI data file and builds the CardUiBlock; nothing once the block exists.
void pause_menu_objects_build(BootImage& boot);

}  // namespace mr
