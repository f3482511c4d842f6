#pragma once
// EE words of TEAM SETUP: the screen's state bytes, the objects the deployment set-up builds for
// it (each word holds the EE address of the object), the game's tables the screen reads and the
// pilot page's state. The per-pilot sortie tables are the roster's (pilot_roster.hpp).
//
// The UI work block holds five MenuLists the screen uses: the pilot list at +0 (the deployment
// menu's own list shares it), the sortie slots at +148, the exit row at +444, the five loadout
// rows at +592 and the sub-list at +740.

#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/pilot_roster.hpp"

#include <cstdint>

namespace mr::team_ee {

// Screen state.
inline constexpr std::uint32_t kPhase = 0x3A8A92;           // u8: 0 opening, 1 running, 2 closing
inline constexpr std::uint32_t kExitCode = 0x3A959E;        // u16: the running phase's exit code
inline constexpr std::uint32_t kStartFlag = 0x3A8A93;       // u8: the transition starts its fade when set
inline constexpr std::uint32_t kPage = 0x3A8A94;            // u8: 0 new, 1 pilots, 2 loadout, 3 sub-list
inline constexpr std::uint32_t kBlinkFalling = 0x3A8A88;    // u8: 0 rising, 1 falling
inline constexpr std::uint32_t kBlinkLevel = 0x3A8A89;      // u8: 21..239
inline constexpr std::uint32_t kFocus = 0x3A8A90;           // u16: 0 slots, 1 pilot list, 2 exit row
inline constexpr std::uint32_t kBackFromSupport = deploy_ee::kMenuClosed;  // u8: 1 after SUPPORT
inline constexpr std::uint32_t kSelected = roster_ee::kTeamSetupWord;      // s8 pilot, bit 8 cleared per frame
inline constexpr std::uint32_t kSelectedKeptBits = ~0x100u;

// Objects of the deployment set-up.
inline constexpr std::uint32_t kWorkBlock = deploy_ee::kMenuLists;
inline constexpr std::uint32_t kMainSet = deploy_ee::kMenuSets;
inline constexpr std::uint32_t kCardSets = deploy_ee::kDeploymentSets;
inline constexpr std::uint32_t kRowColours = deploy_ee::kTeamBlock;
inline constexpr std::uint32_t kHelpField = scene_ee::kHelpField;
inline constexpr std::uint32_t kLayoutWord = deploy_ee::kMenuLayouts;
inline constexpr std::uint32_t kRankPacket = deploy_ee::kPanelPacket;

// Lists of the work block.
inline constexpr std::uint32_t kPilotListOffset = 0;
inline constexpr std::uint32_t kSlotsOffset = 148;
inline constexpr std::uint32_t kExitOffset = 444;
inline constexpr std::uint32_t kRowsOffset = 592;
inline constexpr std::uint32_t kSubListOffset = 740;

// Sets of the card block.
inline constexpr std::uint32_t kCardSet = 0;
inline constexpr std::uint32_t kSupplyIconSet = 48;
inline constexpr std::uint32_t kPortraitSet = 96;
inline constexpr std::uint32_t kSettingsSet = 288;

// The row colour area: the supply row palettes at +448 and +512, the five row icons' from +640.
inline constexpr std::uint32_t kSupplyPalettes = 448;
inline constexpr std::uint32_t kRowPalettes = 640;
inline constexpr std::uint32_t kPaletteSize = 64;

// The game's tables.
inline constexpr std::uint32_t kRowIcons = 0x33CCE0;        // 5 s16: sprite (and bank) of each row icon
inline constexpr std::uint32_t kCycleBanks = 0x33CCF0;      // 5 s16: banks whose palette cycles
inline constexpr std::uint32_t kRowCursors = 0x33CD00;      // 5 x 4 s16: sprite 67 x, y; sprite 66 x, y
inline constexpr std::uint32_t kRankIndex = 0x33CD90;       // s16 per pilot
inline constexpr std::uint32_t kRankColours = 0x33CDD0;     // 3 bytes per rank 0..7
inline constexpr std::uint32_t kNewMarkerPoints = 0x33CDF8; // 5 x (s16 x, s16 y): markers 10..14
inline constexpr std::uint32_t kSubListPoints = 0x33CE10;   // 6 x (s16 x, s16 y)
inline constexpr std::uint32_t kNewAlphas = 0x33CE28;       // alpha per half phase
inline constexpr std::uint32_t kHelpLineY = 0x3A7CE4;       // f32

// A supply icon from this index up is not drawn on the pilot card.
inline constexpr std::int32_t kNoSupplyIcon = 87;

// The pilot page.
inline constexpr std::uint32_t kPilotList = 0x33CEE8;       // 30 s16, -1 after the last
inline constexpr std::uint32_t kMode = 0x3A8A98;            // u8: 0 browse, 2 move, 3 pick, 4 place
inline constexpr std::uint32_t kSavedCursor = 0x3A8A96;     // s16
inline constexpr std::uint32_t kNewFalling = 0x3A8ABB;      // u8
inline constexpr std::uint32_t kNewPhase = 0x3A8ABC;        // s16: 0..56
inline constexpr std::uint32_t kNewFrame = 0x3A8AC0;        // u32: frame counter last seen

}  // namespace mr::team_ee
