#pragma once
// EE words of the deployment screen: its menu's state, the objects its asset build publishes (each
// word holds the EE address of a heap block, 0 while it does not exist), the status panel and
// header, the SORTIE dialog's tables and the mission target text.
//
// What a reader must not miss: the release leaves two of the command window's words (its lists and
// its state packet) holding the freed blocks' addresses; only the sprite set's word tells whether
// those objects exist.
#include "game/frontend/menu_lists.hpp"
#include "game/frontend/topic_scenes.hpp"
#include "game/frontend/ui_boot.hpp"

#include <cstdint>

namespace mr::deploy_ee {

// The menu: state (u8: 0 top menu, 1 briefing scene, 2 INFORMATION, 3 ADVICE, 4 the screen before
// TEAM SETUP, 5 ROUTE SETUP, 6 nothing, 7 OPTIONS, 8 save/load, 9 TEAM SETUP, 10 sortie, 11 back),
// the top menu's sub-state (0 opening, 1 main, 2 closing), the opening's first-frame flag, the
// top menu mode (0 list, 9 sortie check, 12 confirmation), the closing's first-frame flag, the
// chosen value (s16, state + 1) and the closed word (s16).
inline constexpr std::uint32_t kMenuState = 0x3A8B50;
inline constexpr std::uint32_t kTopState = 0x3A8A28;
inline constexpr std::uint32_t kOpenFirst = 0x3A8A29;
inline constexpr std::uint32_t kTopMode = 0x3A8A2A;
inline constexpr std::uint32_t kCloseFirst = 0x3A8A2B;
inline constexpr std::uint32_t kChosen = 0x3A959C;
inline constexpr std::uint32_t kMenuClosed = 0x3A8A8E;
// The status panel: state (s16: 0 shown, 1 sliding out, 2 hidden, 3 sliding in) and offset (s16).
inline constexpr std::uint32_t kPanelState = scene_ee::kQuickFadeClearA;
inline constexpr std::uint32_t kPanelOffset = scene_ee::kQuickFadeClearB;
// Menu set 0's banks whose CLUTs cycle (five s16), and the help-line tables by cursor (s16) of
// layout type 1, type 3 and type 3 in a program mission.
inline constexpr std::uint32_t kCycleBanks = 0x33B5E8;
inline constexpr std::uint32_t kHelpLinesType1 = 0x33B5F8;
inline constexpr std::uint32_t kHelpLinesType3 = 0x33B60A;
inline constexpr std::uint32_t kHelpLinesProgram = 0x33B61C;
// f32 y of the menu TextField's lines: the no-team line, the confirmation line, the closing
// confirmation line and the help line.
inline constexpr std::uint32_t kNoTeamLineY = 0x3A7CC0;
inline constexpr std::uint32_t kConfirmLineY = 0x3A7CC4;
inline constexpr std::uint32_t kClosingLineY = 0x3A7CC8;
inline constexpr std::uint32_t kHelpLineY = 0x3A7CD4;

// The published objects.
inline constexpr std::uint32_t kMenuLists = scene_ee::kTopicBlock;  // 7 MenuLists; +148 the confirmation
inline constexpr std::uint32_t kConfirmList = kMenuListSize;         // the second: the SORTIE confirmation
inline constexpr std::uint32_t kRouteLists = 0x3A8B00;              // 7 MenuLists of ROUTE SETUP
inline constexpr std::uint32_t kPanelPacket = scene_ee::kPanelBox;  // PacketBuffer (528)
inline constexpr std::uint32_t kTeamPacket = 0x3A8B08;              // PacketBuffer (528) of TEAM SETUP
inline constexpr std::uint32_t kDarkPanelPacket = 0x3A8B0C;         // PacketBuffer (368)
inline constexpr std::uint32_t kClipPacket = 0x3A8B10;              // PacketBuffer (128)
inline constexpr std::uint32_t kUnclipPacket = 0x3A8B14;            // PacketBuffer (128)
inline constexpr std::uint32_t kBasePacket = 0x3A8B18;              // PacketBuffer (128)
inline constexpr std::uint32_t kCellGrid = 0x3A8B1C;                // CellGrid 16 x 15 of 40 x 40
inline constexpr std::uint32_t kDeploymentSets = 0x3A8B20;          // 12 SpriteSets
inline constexpr std::uint32_t kFields = scene_ee::kHelpField;    // two TextFields: menu +0, TEAM SETUP +128
inline constexpr std::uint32_t kDialogField = 0x3A8B2C;           // TextField
inline constexpr std::uint32_t kMenuSets = scene_ee::kPanelSets;  // 6 SpriteSets
inline constexpr std::uint32_t kMenuLayouts = scene_ee::kPanelLayouts;  // layout table of menu set j at + 4j
inline constexpr std::uint32_t kRadioWindow = 0x3A8B34;
inline constexpr std::uint32_t kScene = scene_ee::kDeploymentScene;  // MsgWorkArea, kind 2
inline constexpr std::uint32_t kDeploymentFile = 0x3A8B40;
inline constexpr std::uint32_t kDeploymentFileName = 0x3A0B78;  // EE string
inline constexpr std::uint32_t kLayoutFile = 0x3A8B44;          // freed again at the end of the build
inline constexpr std::uint32_t kLayoutFileName = 0x3A0B98;      // EE string
inline constexpr std::uint32_t kTeamBlock = 0x3A8B48;           // 1,280 bytes of TEAM SETUP
inline constexpr std::uint32_t kTargetField = 0x3A8B4C;         // TextField of the mission targets
// The command window objects, shared with the mission HUD: SpriteSet of 288 sprites, nine
// MenuLists and a 144-byte state packet; the chain of the sprites and the ten digit banks.
inline constexpr std::uint32_t kCommandSet = 0x3A8DC0;
inline constexpr std::uint32_t kCommandLists = 0x3A8DC4;
inline constexpr std::uint32_t kCommandPacket = 0x3A8DC8;
inline constexpr std::uint32_t kCommandChain = kUiIconChainWord;
inline constexpr std::uint32_t kDigitBanks = 0x343138;

// The system TextObject, its glyph SpriteSet (chain word at +24) and glyph counter (s16).
inline constexpr std::uint32_t kSystemText = 0x3401B0;
inline constexpr std::uint32_t kSystemGlyphs = 0x3401F0;
inline constexpr std::uint32_t kSystemGlyphChain = 0x340208;
inline constexpr std::uint32_t kSystemGlyphCount = 0x340224;

// The status panel and header: the percentage byte (value / 128), the mission label, the number
// format and the program label (EE format strings), their text sizes (f32), the buffer texts are
// formatted into, the program emblem tables (program index -> byte -> s8 sprite) and the stage
// pictures (s8 by stage).
inline constexpr std::uint32_t kPercentByte = 0x3A86A9;
inline constexpr std::uint32_t kMissionLabel = 0x3A8A30;
inline constexpr std::uint32_t kNumberFormat = 0x3A8A38;
inline constexpr std::uint32_t kProgramLabel = 0x3A8A40;
inline constexpr std::uint32_t kMissionLabelSize = 0x3A7CCC;
inline constexpr std::uint32_t kProgramLabelSize = 0x3A7CD0;
inline constexpr std::uint32_t kTextBuffer = 0x1EE2E60;
inline constexpr std::uint32_t kProgramEmblems = 0x33B3F0;
inline constexpr std::uint32_t kStagePictures = 0x33B388;

// The SORTIE dialog and team display: face sprite of pilot p (s16 at + 2p), x of the first large
// suit and y of the first panel by the last filled slot c (s16 at + 2c), and the slots' sprite
// offsets of the large and the small suit views (s8 at + k).
inline constexpr std::uint32_t kFaceSprites = 0x33CE48;
inline constexpr std::uint32_t kLargeSuitX = 0x3A8A9E;
inline constexpr std::uint32_t kPanelY = 0x3A8AA6;
inline constexpr std::uint32_t kLargeSuitOffsets = 0x3A8AB0;
inline constexpr std::uint32_t kSmallSuitOffsets = 0x3A8AB8;

// The mission target text: the directory (EE string) and the file-name template.
inline constexpr std::uint32_t kTargetDirectory = 0x3A0B20;
inline constexpr std::uint32_t kTargetTemplate = 0x3A0B48;

}  // namespace mr::deploy_ee
