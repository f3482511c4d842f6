#pragma once
// TEAM SETUP as the campaign fixture shows it: the pilot page (the sortie slots and the pilot list
// in the deployment menu's panel, each pilot a name plate, the exit row "BACK") and the loadout
// page (the selected pilot's card: name plate, portrait, suit, the two settings, weapon, shield,
// melee class, supplies, and the big views of the suit in the middle; the five row icons in a row
// at the card's foot), every sprite a picture that says what it is, and the screen's help lines.
//
// What a reader must not miss: menu set 0 is shared with the deployment menu and the SORTIE
// dialog, one layout for all, so a TEAM SETUP sprite stands where it belongs on every screen that
// draws it; the faces set's banks 21..41 are both the pilots' name plates (the lists' entries) and
// the card's second portrait, as the game uses them.

#include "tests/support/campaign_screen_files.hpp"
#include "tests/support/fixture_pictures.hpp"
#include "tests/support/front_end_data.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mr::test {

// Banks of menu set 0 (its sprites 61..68 show banks of their own).
inline constexpr std::uint32_t kMenuSetBanks = 69;
// The banks of menu set 0 whose palettes the two screens over it cycle: TEAM SETUP its transition's
// decorations, the deployment menu four banks that show nothing (the first named twice: its table
// has five rows); all of them clear pictures. A palette a screen turns stays turned in the set the
// two share, so neither table may name a picture either screen shows in fixed colours (the menu's
// items, its cursor and its panel, which TEAM SETUP draws too).
inline constexpr std::array<std::uint16_t, 5> kTeamSetupCycleBanks = {46, 47, 48, 50, 52};
inline constexpr std::array<std::uint16_t, 5> kDeploymentCycleBanks = {62, 63, 64, 65, 62};
// Menu set 0's TEAM SETUP pictures by bank; none for a bank that is the deployment menu's.
std::optional<IndexPicture> team_setup_main_picture(std::uint32_t bank);
// Their layout rows (pixels), over the deployment menu's.
void put_team_setup_layout(std::vector<SpriteLayoutRow>& rows);

// The deployment file's entries TEAM SETUP draws from, with their bank counts and pictures: the
// faces (entry 0: portraits 0..20, name plates 21..41, the empty slot 42), the card (entry 18:
// weapons 0..26, "TWO HANDS" 27, shields 28..43, weapon names 44..70, shield names 71..87, melee
// classes 88..92) and the settings (entry 12: suit names 0..29, four-way settings 30..33,
// three-way settings 34..36).
inline constexpr std::uint32_t kFaceEntry = 0, kCardEntry = 18, kSettingsEntry = 12;
inline constexpr std::uint32_t kFaceBanks = 43, kCardBanks = 93, kSettingsBanks = 37;
std::optional<IndexPicture> team_setup_bank_picture(std::uint32_t entry, std::uint32_t bank);
// Pilot p's name ("PILOT p + 1").
std::string campaign_pilot_name(std::uint32_t p);

// TEAM SETUP's help lines by their number in the menu text (13 .. 131); empty for a number the
// screen does not use.
std::string team_setup_help_line(std::uint32_t n);

// The executable's tables TEAM SETUP reads: each pilot's face and name plate, the banks whose
// palettes cycle, the row icons, the row cursors' and the sub-lists' places, the NEW markers'
// places and alphas, the rank colours, each pilot's rank, the help line's height; and the places
// of the SORTIE question's team display (the sortie's pilots as TEAM SETUP shows them).
void add_team_setup_words(FrontEndData& data);

}  // namespace mr::test
