#pragma once
// The ROUTE SETUP screen's own EE words: its state and build flag, the order menus' page machine
// (the page byte, the input-enabled byte, the pending command, the repeat-insert request), the
// help line table and the numbers' format; and the command codes the order menus give the
// editing step. The work area these act on is laid out in route_setup_work.hpp, the route status
// block in route_tables.hpp; the seven menu lists' base word is deploy_ee::kRouteLists.

#include <cstdint>

namespace mr::route_setup_ee {

inline constexpr std::uint32_t kScreenState = 0x3A8A6F;  // u8: screen_state below
inline constexpr std::uint32_t kBuildFlag = 0x3A8A70;    // u8: not 0 = the next opening builds the menus

inline constexpr std::uint32_t kMenuInput = 0x3A8F18;      // u8: the menus take input this frame
inline constexpr std::uint32_t kPage = 0x3A8F19;           // u8: the order menus' page, 0..17
inline constexpr std::uint32_t kPreviousPage = 0x3A8F1A;   // s16: the page shown on the frame before
inline constexpr std::uint32_t kPresetShown = 0x3A8F1C;    // s16: the preset highlighted on page 2
inline constexpr std::uint32_t kPendingCommand = 0x3A8F1E; // s16: given out when a confirmation says YES
inline constexpr std::uint32_t kRepeatInsert = 0x3A8F20;   // u8: insert again after a new waypoint's facing

inline constexpr std::uint32_t kHelpLines = 0x345CF8;     // s16 x 18: a page's first help line
inline constexpr std::uint32_t kNumberFormat = 0x3A8F28;  // string for ee_sprintf
inline constexpr std::uint32_t kNumberBuffer = 0x1EE50C8; // the numbers' text buffer
// f64: the route view's heading in radians to the map window marker's degrees.
inline constexpr std::uint32_t kHeadingFactor = 0x3A36F0;
// f32: where the two numbers print (x and size of each) and the help line's y.
inline constexpr std::uint32_t kFreeEntriesX = 0x3A7DA8, kFreeEntriesSize = 0x3A7DAC;
inline constexpr std::uint32_t kBudgetX = 0x3A7DB0, kBudgetSize = 0x3A7DB4;
inline constexpr std::uint32_t kHelpLineY = 0x3A7DB8;

// The screen's two sprite sets among the deployment menu's six (deploy_ee::kMenuSets, layout
// tables at deploy_ee::kMenuLayouts + 4 x index): the frame (A) and the menus, icons and warnings (B).
inline constexpr std::uint32_t kFrameSetIndex = 0;
inline constexpr std::uint32_t kMenuSetIndex = 5;
inline constexpr std::uint32_t kListCount = 7;  // MenuLists at deploy_ee::kRouteLists; 1..6 in use
inline constexpr std::uint8_t kPageCount = 18;

namespace screen_state {
inline constexpr std::uint8_t kOpening = 0, kOpen = 1, kClosing = 2;
}  // namespace screen_state

}  // namespace mr::route_setup_ee

namespace mr::route_command {

// What the order menus hand the editing step. Codes not named here (3, 5, 6, 8, 12, 16, 22, 30,
// 31, 34, 35, 36) mark answers that need no action.
inline constexpr std::int16_t kNone = 0;
inline constexpr std::int16_t kInsert = 1;
inline constexpr std::int16_t kMove = 2;
inline constexpr std::int16_t kReset = 4;
inline constexpr std::int16_t kDelete = 7;
inline constexpr std::int16_t kClose = 10;
inline constexpr std::int16_t kPresetFirst = 13;  // 13..15: presets 0..2
inline constexpr std::int16_t kPresetCancelled = 12;
inline constexpr std::int16_t kOrdersInherited = 17;  // both orders 2
inline constexpr std::int16_t kOrders10 = 18, kOrders11 = 19, kOrders00 = 20, kOrders01 = 21;
inline constexpr std::int16_t kLabelRemove = 23;
inline constexpr std::int16_t kLabelFirst = 24;  // 24..27: labels 0..3
inline constexpr std::int16_t kMoveFacing = 30, kMoveCancelled = 31;
inline constexpr std::int16_t kFacingConfirmMove = 32, kFacingBackMove = 33;
inline constexpr std::int16_t kFacingConfirmInsert = 37, kFacingBackInsert = 38;

}  // namespace mr::route_command
