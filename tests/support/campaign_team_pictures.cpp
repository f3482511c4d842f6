#include "tests/support/campaign_team_pictures.hpp"

#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/team_setup_ee.hpp"
#include "tests/support/campaign_menu_pictures.hpp"

#include <array>

namespace mr::test {

namespace {

// Menu set 0's TEAM SETUP sprites (the bank each shows).
constexpr std::uint32_t kTeamPanel = 3, kMoveMarker = 15, kSlotMarker = 17, kPickMarker = 18;
constexpr std::uint32_t kModeIcon = 19, kSettingIcon = 21, kSuitIcon = 22, kSupportIcon = 23, kWeaponIcon = 24;
constexpr std::uint32_t kPilotsTitle = 25, kLoadoutTitle = 26, kSortieCaption = 30, kPilotsCaption = 31;
constexpr std::uint32_t kCardCaption = 32, kFirstOpenMark = 33, kPilotRow = 36, kBack = 37, kRowCursor = 38;
constexpr std::uint32_t kMeleeRow = 49, kShieldRow = 51, kSupplyRow = 53, kNone = 54, kUp = 58, kDown = 59;
constexpr std::uint32_t kNew = 60, kCycle = 61, kRightArrow = 66, kLeftArrow = 67, kMoveCursor = 68;

// The row icons' places: a row at the card's foot; row r's icon at kIconX[r].
constexpr std::int16_t kIconY = 374;
constexpr std::array<std::int16_t, 5> kIconX = {250, 320, 390, 460, 530};
// Rows 0..4: suit, three-way setting, four-way setting, weapon, SUPPORT.
constexpr std::array<std::uint16_t, 5> kRowIconSprites = {kSuitIcon, kModeIcon, kSettingIcon, kWeaponIcon, kSupportIcon};

// Pilot colours for the portraits.
constexpr std::array<std::uint8_t, 6> kPilotInk = {ink::kBlue, ink::kRed, ink::kGreen, ink::kOrange, ink::kCyan,
                                                    ink::kYellow};

IndexPicture arrow(bool right, std::uint8_t colour) {
    IndexPicture p(16, 16);
    if (right)
        p.triangle(3, 2, 13, 8, 3, 13, colour);
    else
        p.triangle(12, 2, 2, 8, 12, 13, colour);
    return p;
}

IndexPicture caption(const std::string& text, std::uint8_t colour) {
    IndexPicture p(64, 8);
    p.text_centred(32, 0, text, 1, colour);
    return p;
}

// A weapon: a barrel and a grip, its name under it.
IndexPicture weapon_picture(std::uint32_t w) {
    IndexPicture p(64, 32);
    p.rect(8, 8, 44, 6, ink::kGrey);
    p.rect(14, 14, 8, 10, ink::kBrown);
    p.text(40, 20, std::to_string(w), 1, ink::kWhite);
    return p;
}

IndexPicture shield_picture(std::uint32_t s) {
    IndexPicture p(64, 32);
    p.disc(32, 15, 13, ink::kGreenGrey);
    p.ring(32, 15, 13, 2, ink::kWhite);
    p.text_centred(32, 12, std::to_string(s), 1, ink::kBlack);
    return p;
}

// A small band with its text in the font's own size: the row icons and the card's settings, which
// stand close together.
IndexPicture label(const std::string& text, std::uint8_t fill, std::uint8_t edge, std::uint8_t ink) {
    IndexPicture p(64, 16, fill);
    p.frame(0, 0, 64, 16, 1, edge);
    p.text_centred(32, 4, text, 1, ink);
    return p;
}

IndexPicture name_line(const std::string& text, std::uint8_t colour) {
    IndexPicture p(128, 16);
    p.text_centred(64, 4, text, 1, colour);
    return p;
}

}  // namespace

std::string campaign_pilot_name(std::uint32_t p) { return "PILOT " + std::to_string(p + 1); }

std::optional<IndexPicture> team_setup_main_picture(std::uint32_t bank) {
    switch (bank) {
        case kTeamPanel: {
            // The page behind TEAM SETUP and the SORTIE question: the map's area, dark.
            IndexPicture p(256, 128, ink::kDarkNavy);
            p.frame(0, 0, 256, 128, 1, ink::kCyan);
            return p;
        }
        case kMoveMarker: return arrow(true, ink::kWhite);
        case kSlotMarker: return arrow(true, ink::kYellow);
        case kPickMarker: return arrow(true, ink::kGreen);
        case kModeIcon: return label("MODE", ink::kNavy, ink::kCyan, ink::kWhite);
        case kSettingIcon: return label("SETTING", ink::kNavy, ink::kCyan, ink::kWhite);
        case kSuitIcon: return label("SUIT", ink::kNavy, ink::kCyan, ink::kWhite);
        case kSupportIcon: return label("SUPPORT", ink::kNavy, ink::kCyan, ink::kWhite);
        case kWeaponIcon: return label("WEAPON", ink::kNavy, ink::kCyan, ink::kWhite);
        case kPilotsTitle: return menu_band(128, 16, "PILOTS", ink::kDarkNavy, ink::kCyan, ink::kYellow);
        case kLoadoutTitle: return menu_band(128, 16, "LOADOUT", ink::kDarkNavy, ink::kCyan, ink::kYellow);
        case kPilotsCaption: return caption("PILOTS", ink::kCyan);
        case kFirstOpenMark:
        case kFirstOpenMark + 1:
        case kFirstOpenMark + 2: return menu_band(32, 16, "OPEN", ink::kBlack, ink::kGreen, ink::kGreen);
        case kPilotRow: {
            IndexPicture p(128, 16, ink::kNavy);
            p.frame(0, 0, 128, 16, 1, ink::kGrey);
            return p;
        }
        case kBack: return menu_band(64, 16, "BACK", ink::kNavy, ink::kCyan, ink::kWhite);
        case kRowCursor: return menu_marker(128, 20, 32, ink::kYellow);
        case kMeleeRow: return caption("MELEE", ink::kGrey);
        case kShieldRow: return caption("SHIELD", ink::kGrey);
        case kSupplyRow: return menu_band(128, 16, "SUPPLY", ink::kBlack, ink::kGrey, ink::kWhite);
        case kNone: return menu_band(128, 16, "NONE", ink::kBlack, ink::kGrey, ink::kGrey);
        case kUp: {
            IndexPicture p(16, 16);
            p.triangle(8, 2, 2, 13, 14, 13, ink::kWhite);
            return p;
        }
        case kDown: {
            IndexPicture p(16, 16);
            p.triangle(8, 13, 2, 2, 14, 2, ink::kWhite);
            return p;
        }
        case kNew: return menu_band(32, 16, "NEW", ink::kRed, ink::kRed, ink::kWhite);
        case kCycle: return caption("L1 L2", ink::kWhite);
        case kRightArrow: return arrow(false, ink::kYellow);
        case kLeftArrow: return arrow(true, ink::kYellow);
        case kMoveCursor: return menu_marker(128, 20, 32, ink::kOrange);
        default: break;
    }
    // The transition's decorations (46..52, but the two rows above) and the rest TEAM SETUP does
    // not draw: clear.
    // The slots' and the card's frames (the deployment menu's panel and the page frame them), the
    // transition's decorations (46..52, but the two rows above) and the rest TEAM SETUP does not
    // draw: clear.
    if (bank == kSortieCaption || bank == kCardCaption || (bank >= 46 && bank <= 52) ||
        (bank >= 61 && bank < kMenuSetBanks))
        return IndexPicture(8, 8);
    return std::nullopt;
}

void put_team_setup_layout(std::vector<SpriteLayoutRow>& rows) {
    rows.resize(std::max<std::size_t>(rows.size(), 123), SpriteLayoutRow{396, 230, 0, 1.0f, 1.0f});
    const auto at = [&rows](std::uint32_t n, int x, int y, float sx = 1.0f, float sy = 1.0f) {
        rows.at(n) = SpriteLayoutRow{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0, sx, sy};
    };
    // The page over the map's area (the map frame's place and size).
    at(kTeamPanel, 407, 230, 460.0f / 256.0f, 330.0f / 128.0f);
    for (std::size_t r = 0; r < kRowIconSprites.size(); ++r) at(kRowIconSprites[r], kIconX[r], kIconY);
    at(kPilotsTitle, 560, 18);
    at(kLoadoutTitle, 560, 18);
    at(kPilotsCaption, 60, 135);
    for (std::uint32_t s = 0; s < 3; ++s) at(kFirstOpenMark + s, 164, 65 + 26 * static_cast<int>(s));
    at(kBack, 79, 362);
    at(kMeleeRow, 536, 158);
    at(kShieldRow, 217, 304);
    at(kCycle, 188, 95);
}

std::optional<IndexPicture> team_setup_bank_picture(std::uint32_t entry, std::uint32_t bank) {
    if (entry == kFaceEntry) {
        if (bank < 21) {
            IndexPicture p(64, 64, ink::kDarkNavy);
            p.frame(0, 0, 64, 64, 1, ink::kGrey);
            p.disc(32, 26, 15, kPilotInk[bank % kPilotInk.size()]);
            p.rect(16, 44, 32, 12, ink::kBrown);
            p.text_centred(32, 22, std::to_string(bank + 1), 1, ink::kWhite);
            return p;
        }
        if (bank < 42) return menu_band(128, 16, campaign_pilot_name(bank - 21), ink::kNavy, ink::kGrey, ink::kWhite);
        return menu_band(128, 16, "EMPTY", ink::kBlack, ink::kGrey, ink::kGrey);
    }
    if (entry == kCardEntry) {
        if (bank < 27) return weapon_picture(bank);
        if (bank == 27) return name_line("TWO HANDS", ink::kOrange);
        if (bank < 44) return shield_picture(bank - 27);
        if (bank < 71) return name_line("GUN " + std::to_string(bank - 44), ink::kWhite);
        if (bank < 88) return name_line(bank == 71 ? "NO SHIELD" : "SHIELD " + std::to_string(bank - 71), ink::kWhite);
        return label("MELEE " + std::to_string(bank - 88), ink::kBlack, ink::kGrey, ink::kWhite);
    }
    if (entry == kSettingsEntry) {
        if (bank < 30) return label("SUIT " + std::to_string(bank), ink::kBlack, ink::kGreenGrey, ink::kWhite);
        if (bank < 34) return label(std::string("SETTING ") + static_cast<char>('A' + (bank - 30)), ink::kBlack, ink::kCyan, ink::kWhite);
        return label("MODE " + std::to_string(bank - 33), ink::kBlack, ink::kCyan, ink::kWhite);
    }
    return std::nullopt;
}

std::string team_setup_help_line(std::uint32_t n) {
    switch (n) {
        case 13: return "CHOOSE A SLOT  RIGHT  THE LOADOUT";
        case 14: return "CHOOSE A SLOT";
        case 15: return "CHOOSE A PILOT  RIGHT  THE LOADOUT";
        case 16: return "BACK TO THE DEPLOYMENT MENU";
        case 19: return "CROSS AGAIN  EMPTY THE SLOT";
        case 21: return "CHOOSE WHERE THE PILOT GOES";
        case 22: return "CHOOSE THE PILOT FOR THE SLOT";
        case 27: return "SUPPORT  CHOOSE THE SUPPLIES";
        default: break;
    }
    if (n >= 30 && n <= 33) return std::string("SETTING ") + static_cast<char>('A' + (n - 30));  // as the card's
    if (n >= 34 && n <= 36) return "MODE " + std::to_string(n - 33);
    if (n >= 75 && n <= 101) return "GUN " + std::to_string(n - 75);
    if (n >= 102 && n <= 131) return "SUIT " + std::to_string(n - 102);
    return {};
}

void add_team_setup_words(FrontEndData& data) {
    for (std::uint32_t p = 0; p < roster_ee::kPilots; ++p) {
        // Pilot p's face is portrait p and its name plate bank 21 + p (sprite 45 + p of the faces
        // set shows bank 21 + p for the first 21 pilots).
        data.put16(deploy_ee::kFaceSprites + 2 * p, static_cast<std::uint16_t>(p < 21 ? p : 0));
        data.put16(roster_ee::kPilotSprites + 2 * p, static_cast<std::uint16_t>(p < 21 ? p : 0));
        data.put16(team_ee::kRankIndex + 2 * p, static_cast<std::uint16_t>(p));
    }
    for (std::uint32_t j = 0; j < kTeamSetupCycleBanks.size(); ++j)
        data.put16(team_ee::kCycleBanks + 2 * j, kTeamSetupCycleBanks[j]);
    for (std::uint32_t r = 0; r < kRowIconSprites.size(); ++r) {
        data.put16(team_ee::kRowIcons + 2 * r, kRowIconSprites[r]);
        // Sprite 67 left of the icon pointing at it, 66 at its right.
        data.put16(team_ee::kRowCursors + 8 * r + 0, static_cast<std::uint16_t>(kIconX[r] - 40));
        data.put16(team_ee::kRowCursors + 8 * r + 2, static_cast<std::uint16_t>(kIconY));
        data.put16(team_ee::kRowCursors + 8 * r + 4, static_cast<std::uint16_t>(kIconX[r] + 40));
        data.put16(team_ee::kRowCursors + 8 * r + 6, static_cast<std::uint16_t>(kIconY));
    }
    // The sub-lists above their row's icon, going up from the card's middle.
    for (std::uint32_t k = 0; k < 6; ++k) {
        data.put16(team_ee::kSubListPoints + 4 * k, static_cast<std::uint16_t>(k < 5 ? kIconX[k] : kIconX[4]));
        data.put16(team_ee::kSubListPoints + 4 * k + 2, 200);
    }
    // The NEW markers beside the card's suit, settings, weapon and supplies.
    constexpr std::array<std::array<std::uint16_t, 2>, 5> kNewPlaces = {
        {{330, 60}, {420, 96}, {510, 96}, {260, 206}, {590, 212}}};
    for (std::uint32_t j = 0; j < kNewPlaces.size(); ++j) {
        data.put16(team_ee::kNewMarkerPoints + 4 * j, kNewPlaces[j][0]);
        data.put16(team_ee::kNewMarkerPoints + 4 * j + 2, kNewPlaces[j][1]);
    }
    for (std::uint32_t i = 0; i < 30; ++i) data.put8(team_ee::kNewAlphas + i, static_cast<std::uint8_t>(60 + 2 * i));
    // Ranks from grey to gold.
    for (std::uint32_t r = 0; r < 8; ++r) {
        data.put8(team_ee::kRankColours + 3 * r, static_cast<std::uint8_t>(120 + 16 * r));
        data.put8(team_ee::kRankColours + 3 * r + 1, static_cast<std::uint8_t>(120 + 12 * r));
        data.put8(team_ee::kRankColours + 3 * r + 2, static_cast<std::uint8_t>(120 - 12 * r));
    }
    data.put_float(team_ee::kHelpLineY, 392.0f);

    // The SORTIE question's team display, by the number c of the sortie's pilots (1..3): the slots'
    // coloured panels from y kPanelY[c] down, 100 apart, each with the pilot's face and the suit's
    // second view; the suits' main views in a row at the foot, 128 apart from kLargeSuitX[c] leftward,
    // centred on the map's area (x 407).
    for (std::uint32_t c = 1; c <= 3; ++c) {
        data.put16(deploy_ee::kLargeSuitX + 2 * c, static_cast<std::uint16_t>(407 + 64 * (c - 1)));
        data.put16(deploy_ee::kPanelY + 2 * c, static_cast<std::uint16_t>(c == 1 ? 130 : c == 2 ? 80 : 70));
    }
    for (std::uint32_t k = 0; k < 3; ++k) {
        data.put8(deploy_ee::kLargeSuitOffsets + k, 0);
        data.put8(deploy_ee::kSmallSuitOffsets + k, 6);
    }
}

}  // namespace mr::test
