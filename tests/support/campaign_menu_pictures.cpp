#include "tests/support/campaign_menu_pictures.hpp"

#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/text.hpp"
#include "game/frontend/text_field_layout.hpp"
#include "game/frontend/route_setup_screen.hpp"
#include "tests/support/campaign_route_pictures.hpp"
#include "tests/support/campaign_team_pictures.hpp"
#include "tests/support/campaign_topic_pictures.hpp"
#include "tests/support/text_fixtures.hpp"
#include "tests/support/texture_bank_builder.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <stdexcept>

namespace mr::test {

namespace {

// GS pages of the chains (a page holds 128 x 128 PSMT4 texels; the text fields' image and palette
// lie on pages 140 and 209, the campaign screens' pictures below page 50): menu set 0 and the
// situation scene (never drawn together), the faces and the suits, the two large sets, the rest.
// Pages the front end's screens keep for themselves: the campaign screens' pictures below 50, the
// map picture and the text fields' image on page 140 and their palettes on 209, the glyph atlas on
// 256, 264, 272 and 280 and its palette on 464, the stage's ground and sky (ROUTE SETUP's 3D map)
// on 400..418, the card screens' palettes on 511.
constexpr std::uint32_t kOtherPage = 50;
constexpr std::uint32_t kMenuPage = 56, kMenuEndPage = 140;
// ROUTE SETUP's set, and the suits (never drawn on the same frames): pages of their own.
constexpr std::uint32_t kRoutePage = 141, kRouteEndPage = 209;
constexpr std::uint32_t kSuitPage = 141, kSuitEndPage = 209;
// The sets TEAM SETUP draws from GS memory as menu set 0 left it.
constexpr std::uint32_t kFacePage = 210, kFaceEndPage = 256;
constexpr std::uint32_t kCardPage = 281, kCardEndPage = 400;
constexpr std::uint32_t kSettingsPage = 420, kSettingsEndPage = 464;
constexpr std::uint32_t kLargeSetPage = 410;
// The briefing screen's set 0 shares the faces' pages: TEAM SETUP never draws with the briefing.
constexpr std::uint32_t kBriefingPage = kFacePage;
constexpr std::uint32_t kSituationPage = kMenuPage;

// The deployment sets by their entries: set 2 the faces, sets 7..11 the suits (six a set), sets 0
// and 1 the large ones.
using Files = DeploymentScreenFiles;
constexpr std::uint32_t kFirstSuitEntry = Files::kDeploymentSetEntry[7],
                        kLastSuitEntry = Files::kDeploymentSetEntry[11];
constexpr std::uint32_t kSuitsPerSet = 6;
bool large_set(std::uint32_t entry) {
    return entry == Files::kDeploymentSetEntry[0] || entry == Files::kDeploymentSetEntry[1];
}

struct Item {
    std::uint32_t sprite;
    const char* name;
};
// The name of the item that sprite n shows; empty for a sprite that is none of them.
std::string item_name(std::span<const Item> items, std::uint32_t sprite) {
    for (const Item& i : items)
        if (i.sprite == sprite) return i.name;
    return {};
}
// Menu set 0's items: the menu's (the program missions' BACK is 37) and the dialog's YES and NO.
constexpr Item kItems[] = {{13, "SORTIE"},     {5, "BRIEFING"}, {8, "TEAM SETUP"}, {9, "ROUTE SETUP"},
                           {6, "INFORMATION"}, {7, "ADVICE"},   {10, "SAVE"},      {11, "OPTIONS"},
                           {12, "BACK"},       {37, "BACK"},    {44, "YES"},       {45, "NO"}};
// Help lines 0..8 follow the items of the longest layout, top to bottom.
constexpr const char* kHelpLines[] = {
    "SORTIE  START THE MISSION",    "BRIEFING  HEAR THE ORDERS AGAIN", "TEAM SETUP  CHOOSE PILOTS AND SUITS",
    "ROUTE SETUP  PLAN THE ROUTES", "INFORMATION  READ THE FILES",     "ADVICE  HEAR A HINT",
    "SAVE  SAVE THE CAMPAIGN",      "OPTIONS  CHANGE THE SETTINGS",    "BACK  RETURN TO THE BRIEFING"};
constexpr std::uint32_t kConfirmLine = 24;
// The layout and text file's texts: the menu's, the SORTIE dialog's and TEAM SETUP's.
constexpr std::uint32_t kMenuTextEntry = 0, kDialogTextEntry = 1, kTeamTextEntry = 12;
constexpr std::uint32_t kMenuLines = kRouteHelpFirst + 33;

// Menu set 0's sprites with a role of their own.
constexpr std::uint32_t kMenuPanel = 0, kTopBar = 1, kHelpBar = 2, kDialog = 3, kMapFrame = 4, kCursor = 14,
                        kDialogMarker = 39, kNoPilot = 40, kDialogBox = 42, kNoTeam = 57;

}  // namespace

namespace {

// The records of menu_chain, and the page after their CLUTs.
std::vector<TibRecord> menu_records(const std::vector<IndexPicture>& pictures, std::uint32_t first_page,
                                    std::uint32_t* end_page = nullptr) {
    std::uint32_t pages = 0;
    for (const IndexPicture& p : pictures) pages += picture_pages(p);
    if (end_page) *end_page = first_page + pages + static_cast<std::uint32_t>(pictures.size() + 31) / 32;
    return picture_records(pictures, standard_palette(), first_page,
                           static_cast<std::uint16_t>(32 * (first_page + pages)));
}

}  // namespace

std::vector<std::uint8_t> menu_chain(const std::vector<IndexPicture>& pictures, std::uint32_t first_page) {
    return build_texture_bank(menu_records(pictures, first_page));
}

IndexPicture menu_band(int w, int h, const std::string& text, std::uint8_t fill, std::uint8_t edge,
                       std::uint8_t ink) {
    IndexPicture p(w, h, fill);
    p.frame(0, 0, w, h, 1, edge);
    for (int scale = 4; scale >= 2; --scale)
        if (text_width(text, scale) <= w - 4 && kGlyphHeight * scale <= h - 2) {
            p.text_centred(w / 2, (h - kGlyphHeight * scale) / 2, text, scale, ink);
            return p;
        }
    const int pitch = 2 * kGlyphWidth + 1;
    const int condensed = static_cast<int>(text.size()) * pitch - 1;
    if (condensed <= w - 4 && 2 * kGlyphHeight <= h - 2) {
        for (std::size_t k = 0; k < text.size(); ++k)
            p.text((w - condensed) / 2 + static_cast<int>(k) * pitch, (h - 2 * kGlyphHeight) / 2,
                   std::string(1, text[k]), 2, ink);
        return p;
    }
    p.text_centred(w / 2, (h - kGlyphHeight) / 2, text, 1, ink);
    return p;
}

IndexPicture menu_outline(int w, int h, int thickness, const std::string& role, std::uint8_t colour) {
    IndexPicture p(w, h);
    p.frame(0, 0, w, h, thickness, colour);
    p.text(thickness + 2, thickness + 2, role, 1, colour);
    return p;
}

IndexPicture menu_marker(int w, int band_height, int h, std::uint8_t colour) {
    IndexPicture p(w, h);
    const int top = (h - band_height) / 2;
    p.frame(0, top, w, band_height, 2, colour);
    p.triangle(0, top, 6, h / 2, 0, top + band_height - 1, colour);
    p.triangle(w - 1, top, w - 7, h / 2, w - 1, top + band_height - 1, colour);
    return p;
}

namespace {

std::string set_name(std::uint32_t entry) {
    for (std::uint32_t j = 0; j < 6; ++j)
        if (DeploymentScreenFiles::kMenuSetEntry[j] == entry) return "M" + std::to_string(j);
    for (std::uint32_t i = 0; i < 12; ++i)
        if (DeploymentScreenFiles::kDeploymentSetEntry[i] == entry) return "D" + std::to_string(i);
    return "E" + std::to_string(entry);
}

}  // namespace

std::string deployment_menu_item(std::uint32_t sprite) { return item_name(kItems, sprite); }

IndexPicture deployment_menu_picture(std::uint32_t bank) {
    if (std::optional<IndexPicture> team = team_setup_main_picture(bank)) return *team;
    if (const std::string item = deployment_menu_item(bank); !item.empty())
        return menu_band(item.size() <= 3 ? 64 : 128, 16, item, ink::kNavy, ink::kCyan, ink::kWhite);
    switch (bank) {
        case kMenuPanel:
            return menu_outline(128, 128, 2, "MENU", ink::kCyan);  // drawn twice as high
        case kTopBar:
            return menu_band(256, 16, "DEPLOYMENT", ink::kDarkNavy, ink::kCyan, ink::kYellow);
        case kHelpBar:
            return menu_outline(512, 32, 1, "", ink::kCyan);
        case kMapFrame:
            return menu_outline(256, 128, 2, "MAP", ink::kGreenGrey);
        case kDialog: {
            IndexPicture p = menu_outline(256, 128, 3, "", ink::kOrange);
            p.text_centred(128, 8, "SORTIE CONFIRMATION", 1, ink::kOrange);
            return p;
        }
        case kCursor:
            return menu_marker(128, 20, 32, ink::kYellow);
        case kDialogMarker:  // also the topic lists' marker, beside rows of 128 pixels
            return menu_marker(128, 20, 32, ink::kYellow);
        case kDialogBox:
            return menu_outline(128, 64, 1, "ANSWER", ink::kGrey);
        case kNoTeam:
            return menu_band(256, 32, "NO TEAM", ink::kBlack, ink::kRed, ink::kRed);
        case kNoPilot:
            return menu_band(128, 16, "NO PILOT", ink::kBlack, ink::kRed, ink::kRed);
        default:
            return menu_band(64, 16, "M0 " + std::to_string(bank), ink::kDarkNavy, ink::kGrey, ink::kGrey);
    }
}

IndexPicture deployment_bank_picture(std::uint32_t entry, std::uint32_t bank) {
    if (std::optional<IndexPicture> team = team_setup_bank_picture(entry, bank)) return *team;
    if (entry == kFaceEntry) {
        IndexPicture p(64, 64, ink::kDarkNavy);
        p.frame(0, 0, 64, 64, 1, ink::kGrey);
        p.disc(32, 26, 14, ink::kOrange);
        p.rect(16, 42, 32, 12, ink::kBrown);
        p.text_centred(32, 56, "FACE " + std::to_string(bank), 1, ink::kWhite);
        return p;
    }
    if (entry >= kFirstSuitEntry && entry <= kLastSuitEntry) {
        IndexPicture p(64, 64);
        p.triangle(32, 4, 8, 48, 56, 48, ink::kGreenGrey);
        p.rect(22, 30, 20, 18, ink::kGrey);
        // Banks 0..5 the suits' main views, 6..11 their second views.
        const std::uint32_t suit = kSuitsPerSet * (entry - kFirstSuitEntry) + bank % kSuitsPerSet;
        p.text_centred(32, 54, "SUIT " + std::to_string(suit) + (bank < kSuitsPerSet ? "" : " B"), 1,
                       ink::kWhite);
        return p;
    }
    return menu_band(64, 16, set_name(entry) + " " + std::to_string(bank), ink::kDarkNavy, ink::kGrey,
                ink::kWhite);
}

std::vector<SpriteLayoutRow> deployment_menu_layout() {
    // Every sprite stands in the middle of the map until a screen moves it.
    std::vector<SpriteLayoutRow> rows(kMenuSetBanks, SpriteLayoutRow{396, 230, 0, 1.0f, 1.0f});
    rows[kMenuPanel] = {80, 160, 0, 1.0f, 2.0f};
    rows[kTopBar] = {396, 40, 0, 1.0f, 1.0f};
    rows[kHelpBar] = {300, 400, 0, 1.0f, 1.0f};
    put_team_setup_layout(rows);
    // The radio window's clip rectangle, 438 x 330 pixels from (178, 65), and on to the right edge
    // of the 270-pixel map window that ROUTE SETUP docks at the screen's right (x 365..635).
    rows[kMapFrame] = {407, 230, 0, 460.0f / 256.0f, 330.0f / 128.0f};
    return rows;
}

std::vector<std::string> deployment_menu_lines() {
    std::vector<std::string> lines;
    const std::vector<std::string> route = route_setup_help_lines();
    for (std::uint32_t n = 0; n < kMenuLines; ++n)
        lines.push_back(n < std::size(kHelpLines)                      ? kHelpLines[n]
                        : n == kConfirmLine                            ? "SORTIE WITH THIS TEAM"
                        : n >= kRouteHelpFirst && n - kRouteHelpFirst < route.size() ? route[n - kRouteHelpFirst]
                        : !team_setup_help_line(n).empty()             ? team_setup_help_line(n)
                        : !topic_help_line(n).empty()                  ? topic_help_line(n)
                                                                       : "LINE " + std::to_string(n));
    return lines;
}

void add_deployment_menu_tables(FrontEndData& data) {
    for (std::uint32_t i = 0; i < kDeploymentCycleBanks.size(); ++i)
        data.put16(deploy_ee::kCycleBanks + 2 * i, kDeploymentCycleBanks[i]);
    // Type 1 has no ADVICE, type 3 neither INFORMATION nor ADVICE: the lines of the items they show.
    const std::uint16_t type1[] = {0, 1, 2, 3, 4, 6, 7, 8};
    const std::uint16_t type3[] = {0, 1, 2, 3, 6, 7, 8};
    for (std::uint32_t k = 0; k < std::size(type1); ++k)
        data.put16(deploy_ee::kHelpLinesType1 + 2 * k, type1[k]);
    for (std::uint32_t k = 0; k < std::size(type3); ++k) {
        data.put16(deploy_ee::kHelpLinesType3 + 2 * k, type3[k]);
        data.put16(deploy_ee::kHelpLinesProgram + 2 * k, type3[k]);
    }
}

void add_deployment_menu_pictures(DeploymentScreenFiles& f) {
    const std::uint32_t menu_entry = DeploymentScreenFiles::kMenuSetEntry[0];
    const std::uint32_t route_entry = DeploymentScreenFiles::kMenuSetEntry[route_setup_ee::kMenuSetIndex];
    f.banks[route_entry] = kRouteSetupBanks;
    f.banks[menu_entry] = kMenuSetBanks;
    f.banks[kFaceEntry] = kFaceBanks;
    f.banks[kCardEntry] = kCardBanks;
    f.banks[kSettingsEntry] = kSettingsBanks;
    // Each entry's records on its GS pages; a screen's sets never share a page (see kMenuPage).
    std::uint32_t suit_page = kSuitPage;
    std::vector<std::vector<TibRecord>> records(f.banks.size());
    for (std::uint32_t e = 0; e < f.banks.size(); ++e) {
        const std::uint32_t banks = f.banks[e];
        if (banks == 0) continue;
        std::vector<IndexPicture> pictures;
        for (std::uint32_t k = 0; k < banks; ++k)
            pictures.push_back(e == menu_entry    ? deployment_menu_picture(k)
                               : e == route_entry ? route_setup_picture(k)
                                                  : deployment_bank_picture(e, k));
        std::uint32_t page = kOtherPage;
        if (e == menu_entry) {
            page = kMenuPage;
        } else if (e == route_entry) {
            page = kRoutePage;
        } else if (e == kFaceEntry) {
            page = kFacePage;
        } else if (e == kCardEntry) {
            page = kCardPage;
        } else if (e == kSettingsEntry) {
            page = kSettingsPage;
        } else if (e >= kFirstSuitEntry && e <= kLastSuitEntry) {
            page = suit_page;
        } else if (large_set(e)) {
            page = kLargeSetPage;
        }
        std::uint32_t end = 0;
        records[e] = menu_records(pictures, page, &end);
        if (e >= kFirstSuitEntry && e <= kLastSuitEntry) suit_page = end;
        if ((e == menu_entry && end > kMenuEndPage) || (e == kFaceEntry && end > kFaceEndPage) ||
            (e == kCardEntry && end > kCardEndPage) || (e == kSettingsEntry && end > kSettingsEndPage) ||
            (e == route_entry && end > kRouteEndPage) || (e == kLastSuitEntry && end > kSuitEndPage))
            throw std::logic_error("the deployment file's pictures run past their GS pages (entry " +
                                   std::to_string(e) + ")");
        f.chains[e] = build_texture_bank(records[e]);
    }
    // TEAM SETUP draws the faces, the card and the settings without uploading them (the console's
    // pack loader left them in GS memory, which this system does not do): menu set 0's chain, which
    // every deployment screen uploads each frame, carries their records too, the same pictures to
    // the same pages.
    std::vector<TibRecord> carried = records[menu_entry];
    for (const std::uint32_t e : {kFaceEntry, kCardEntry, kSettingsEntry})
        carried.insert(carried.end(), records[e].begin(), records[e].end());
    f.chains[menu_entry] = build_texture_bank(carried);
    f.menu_layouts[0] = deployment_menu_layout();
    f.menu_layouts[route_setup_ee::kMenuSetIndex] = route_setup_layout();
    f.menu_layout_flags[route_setup_ee::kMenuSetIndex] = 0;
    auto& menu = f.texts[kMenuTextEntry];
    menu.clear();
    for (const std::string& line : deployment_menu_lines()) menu.push_back(full_width_codes(line));
    f.texts[kDialogTextEntry] = {full_width_codes("DIALOG LINE 0"), full_width_codes("DIALOG LINE 1")};
    f.texts[kTeamTextEntry] = {full_width_codes("TEAM SETUP LINE 0")};
}

void end_target_entries(DeploymentScreenFiles& f) {
    for (auto& [name, bytes] : f.targets) {
        // Before the closing zero: the empty line that ends the entry, and the break with which a
        // next entry would begin, which ends the text.
        const bool closed = !bytes.empty() && bytes.back() == 0;
        if (closed) bytes.pop_back();
        bytes.insert(bytes.end(), {0x0D, 0x0A, 0x0D, 0x0A});
        if (closed) bytes.push_back(0);
    }
}

namespace {

constexpr int kCell = 22;
// Glyph cells: full-width letters and digits draw columns 4..19 of the cell, the narrow letters
// 0..13; the letter stands centred in them, four pixels from the top.
constexpr std::uint32_t kFullLetters = 220, kFullDigits = 203, kNarrowUpper = 8398, kNarrowLower = 8430;
constexpr int kFullLeft = 4, kFullWidth = 16, kNarrowWidth = 14;
constexpr int kLetterWidth = kLetterFontScale * kGlyphWidth;

char glyph_char(std::uint32_t index) {
    if (index >= kFullLetters && index < kFullLetters + 26)
        return static_cast<char>('A' + index - kFullLetters);
    if (index >= kFullDigits && index < kFullDigits + 10) return static_cast<char>('0' + index - kFullDigits);
    if (index >= kNarrowUpper && index < kNarrowUpper + 26)
        return static_cast<char>('A' + index - kNarrowUpper);
    if (index >= kNarrowLower && index < kNarrowLower + 26)
        return static_cast<char>('A' + index - kNarrowLower);
    return ' ';
}

int letter_left(std::uint32_t index) {
    return index >= kNarrowUpper ? (kNarrowWidth - kLetterWidth) / 2
                                 : kFullLeft + (kFullWidth - kLetterWidth) / 2;
}

}  // namespace

std::vector<std::uint8_t> letter_glyph(std::uint32_t index) {
    IndexPicture cell(kCell, kCell);
    cell.text(letter_left(index), kLetterFontTop, std::string(1, glyph_char(index)), kLetterFontScale, 15);
    return pack_nibbles(cell.index);
}

std::vector<std::uint8_t> letter_font() {
    std::vector<std::uint32_t> glyphs;
    for (std::uint32_t i = 0; i < 26; ++i)
        for (const std::uint32_t first : {kFullLetters, kNarrowUpper, kNarrowLower})
            glyphs.push_back(first + i);
    for (std::uint32_t d = 0; d < 10; ++d) glyphs.push_back(kFullDigits + d);
    const std::uint32_t bytes = text_field_layout::kGlyphBytes22;
    std::vector<std::uint8_t> font((kNarrowLower + 26) * bytes, 0);
    for (const std::uint32_t g : glyphs) {
        const std::vector<std::uint8_t> glyph = letter_glyph(g);
        std::copy(glyph.begin(), glyph.end(), font.begin() + g * bytes);
    }
    return font;
}

IndexPicture glyph_atlas_picture() {
    constexpr int kScale = 4;
    const std::string characters = kGlyphAtlasCharacters;
    IndexPicture p(4 * kGlyphAtlasCell, 16 * kGlyphAtlasCell);
    for (std::size_t k = 0; k < characters.size(); ++k) {
        const int left = static_cast<int>(k % 4) * kGlyphAtlasCell, top = static_cast<int>(k / 4) * kGlyphAtlasCell;
        const int x = left + (kGlyphAtlasCell - kGlyphWidth * kScale) / 2;
        const int y = top + (kGlyphAtlasCell - kGlyphHeight * kScale) / 2;
        const char c = characters[k];
        if (c == '"') {
            // The font has no double quote: two ticks.
            p.rect(x + kScale, y, kScale, 2 * kScale, ink::kWhite);
            p.rect(x + 3 * kScale, y, kScale, 2 * kScale, ink::kWhite);
        } else if (c == '[' || c == ']') {
            p.text(x, y, c == '[' ? "(" : ")", kScale, ink::kWhite);
        } else {
            p.text(x, y, std::string(1, c), kScale, ink::kWhite);
        }
    }
    return p;
}

std::vector<std::uint8_t> letter_atlas_bank() {
    constexpr std::uint16_t kAtlasImageBlock = 0x2000, kAtlasClutBlock = 0x3A00;
    return build_texture_bank({picture_record(glyph_atlas_picture(), standard_palette(), kAtlasImageBlock,
                                              kAtlasClutBlock)});
}

void add_letter_font(UiBootFiles& files) {
    files.ui.font22 = letter_font();
    files.ui.glyph_chain = letter_atlas_bank();
}

void add_letter_font_words(FrontEndData& data) {
    data.put32(kFontBankWord, 0);
    for (std::uint32_t i = 0; i < 16; ++i) {
        const auto v = static_cast<std::uint8_t>(17 * i);
        data.put32(text_field_layout::kBasePalette + 4 * i, i == 0 ? 0 : rgba(v, v, v));
    }
}

IndexPicture situation_picture(std::uint32_t bank) {
    switch (bank) {
        case 0: {
            IndexPicture p(512, 256);
            p.checker(32, ink::kDarkGreen, ink::kGreenGrey);
            p.frame(0, 0, 512, 256, 4, ink::kWhite);
            p.text_centred(256, 12, "SITUATION", 5, ink::kWhite);
            p.compass_rose(448, 170, 40, ink::kRed, ink::kWhite);
            p.disc(90, 190, 18, ink::kBlue);
            p.disc(140, 200, 18, ink::kBlue);
            p.triangle(330, 80, 310, 120, 350, 120, ink::kRed);
            p.ring(250, 150, 22, 5, ink::kYellow);
            p.line(115, 190, 250, 150, 4, ink::kCyan);
            return p;
        }
        case 1:
            return menu_band(256, 32, "FRIENDLY", ink::kNavy, ink::kBlue, ink::kWhite);
        case 2:
            return menu_band(256, 32, "ENEMY", ink::kBlack, ink::kRed, ink::kRed);
        case 3:
            return menu_band(256, 32, "OBJECTIVE", ink::kBlack, ink::kYellow, ink::kYellow);
        default:
            return menu_band(256, 32, "MARKER " + std::to_string(bank), ink::kBlack, ink::kGrey, ink::kWhite);
    }
}

void add_situation_pictures(CampaignScreenFiles& files) {
    std::vector<IndexPicture> pictures;
    for (std::uint32_t k = 0; k < files.briefing_banks[1]; ++k) pictures.push_back(situation_picture(k));
    files.briefing_set1_chain = menu_chain(pictures, kSituationPage);
    // Layout units (608 x 416); the sprites draw at half size: the map in the middle, the labels
    // in a row under it.
    files.briefing_set1_layout = {{304, 170, 0, 1.0f, 1.0f}};
    for (std::uint32_t k = 1; k < files.briefing_banks[1]; ++k)
        files.briefing_set1_layout.push_back(
            {static_cast<std::int16_t>(304 + 160 * (static_cast<int>(k) - 2)), 330, 0, 1.0f, 1.0f});
}

namespace {

// The briefing menu's sprites with a role of their own, and its items in the five-item menu's order.
constexpr std::uint32_t kMonitor = 0, kHeading = 1, kRowBack = 2, kRowFrame = 8, kMenuCursor = 13;
constexpr std::array<Item, 5> kBriefingItems = {
    {{3, "START MISSION"}, {4, "SITUATION"}, {5, "PROGRAMS"}, {6, "SAVE / LOAD"}, {7, "OPTIONS"}}};
// The four-item menu leaves out SITUATION.
constexpr std::array<std::int16_t, 4> kFourItems = {3, 5, 6, 7};
// Row backs: sprite 2 and sprites 14..17, which show bank 2.
constexpr std::array<std::int16_t, 5> kRowBacks = {2, 14, 15, 16, 17};
// A row's band: 192 x 28 pixels in the middle of a 256 x 32 picture; the monitor picture's screen
// starts 40 pixels into it (its centre stands 208 pixels right of the rows').
constexpr int kRowWidth = 256, kRowHeight = 32, kBandLeft = 32, kBandWidth = 192, kMonitorLeft = 40;

}  // namespace

std::string briefing_menu_item(std::uint32_t sprite) { return item_name(kBriefingItems, sprite); }

IndexPicture briefing_menu_picture(std::uint32_t bank) {
    IndexPicture p(kRowWidth, kRowHeight);
    if (const std::string item = briefing_menu_item(bank); !item.empty()) {
        p.text_centred(kRowWidth / 2, (kRowHeight - 2 * kGlyphHeight) / 2, item, 2, ink::kWhite);
        return p;
    }
    switch (bank) {
        case kMonitor: {
            // The screen takes the picture's right part, clear of the menu's rows at its left.
            IndexPicture m(256, 256);
            m.checker(32, ink::kDarkNavy, ink::kNavy);
            m.rect(0, 0, kMonitorLeft, 256, ink::kClear);
            m.frame(kMonitorLeft, 0, 256 - kMonitorLeft, 256, 3, ink::kCyan);
            m.text_centred(148, 10, "MONITOR", 3, ink::kCyan);
            m.compass_rose(210, 190, 32, ink::kRed, ink::kWhite);
            m.disc(82, 200, 14, ink::kBlue);
            m.disc(116, 214, 14, ink::kBlue);
            m.triangle(160, 80, 142, 114, 178, 114, ink::kRed);
            return m;
        }
        case kHeading:
            p.text_centred(kRowWidth / 2, (kRowHeight - 3 * kGlyphHeight) / 2, "BRIEFING", 3, ink::kYellow);
            return p;
        case kRowBack:
            p.rect(kBandLeft, 2, kBandWidth, kRowHeight - 4, ink::kNavy);
            p.frame(kBandLeft, 2, kBandWidth, kRowHeight - 4, 1, ink::kGrey);
            return p;
        case kRowFrame:
            p.frame(kBandLeft - 2, 0, kBandWidth + 4, kRowHeight, 2, ink::kYellow);
            return p;
        case kMenuCursor:
            p.triangle(8, 4, 24, 16, 8, 27, ink::kOrange);
            p.triangle(kRowWidth - 9, 4, kRowWidth - 25, 16, kRowWidth - 9, 27, ink::kOrange);
            return p;
        default:
            p.text_centred(kRowWidth / 2, (kRowHeight - kGlyphHeight) / 2, "B0 " + std::to_string(bank), 1,
                           ink::kGrey);
            return p;
    }
}

std::vector<SpriteLayoutRow> briefing_menu_layout() {
    std::vector<SpriteLayoutRow> rows(kBriefingMenuBanks, SpriteLayoutRow{kBriefingRowX, kBriefingFirstRowY, 0, 1.0f, 1.0f});
    rows[kMonitor] = {336, 208, 0, 1.0f, 1.0f};
    rows[kHeading] = {kBriefingRowX, 96, 0, 1.0f, 1.0f};
    return rows;
}

std::vector<std::string> briefing_description_lines() {
    return {"START THE MISSION",     "HEAR THE SITUATION AGAIN", "PLAY A SIMULATOR PROGRAM",
            "SAVE OR LOAD THE GAME", "CHANGE THE SETTINGS",      "A NEW PILOT HAS JOINED",
            "NEW SUPPLIES ARRIVED",  "A NEW VANTFRAME IS READY", "A NEW PROGRAM IS OPEN"};
}

void add_briefing_menu_pictures(CampaignScreenFiles& files) {
    std::vector<IndexPicture> pictures;
    for (std::uint32_t k = 0; k < kBriefingMenuBanks; ++k) pictures.push_back(briefing_menu_picture(k));
    files.briefing_banks[0] = kBriefingMenuBanks;
    files.briefing_set0_chain = menu_chain(pictures, kBriefingPage);
    files.briefing_set0_layout = briefing_menu_layout();
    files.description_lines = briefing_description_lines();
}

void add_briefing_menu_tables(FrontEndData& data) {
    namespace bce = campaign_ee;
    data.put_float(bce::kDescriptionYFive, kBriefingDescriptionY).put_float(bce::kDescriptionYFour, kBriefingDescriptionY);
    for (std::uint32_t k = 0; k < kBriefingItems.size(); ++k) {
        const auto y = static_cast<std::uint16_t>(kBriefingFirstRowY + kBriefingRowStep * static_cast<int>(k));
        const auto item = static_cast<std::uint16_t>(kBriefingItems[k].sprite);
        for (const std::uint32_t table : {bce::kSlideTargets, bce::kRowPositions, bce::kHighlightPositions})
            data.put16(table + 4 * k, static_cast<std::uint16_t>(kBriefingRowX)).put16(table + 4 * k + 2, y);
        data.put16(bce::kSlideSprites + 2 * k, static_cast<std::uint16_t>(kRowBacks[k]))
            .put16(bce::kRowBackSprites + 2 * k, static_cast<std::uint16_t>(kRowBacks[k]))
            .put16(bce::kSlideSecondFive + 2 * k, item)
            .put16(bce::kRowItemsFive + 2 * k, item)
            .put16(bce::kHighlightFive + 2 * k, static_cast<std::uint16_t>(kRowFrame));
        if (k < kFourItems.size()) {
            const auto four = static_cast<std::uint16_t>(kFourItems[k]);
            data.put16(bce::kSlideSecondFour + 2 * k, four)
                .put16(bce::kRowItemsFour + 2 * k, four)
                .put16(bce::kHighlightFour + 2 * k, static_cast<std::uint16_t>(kRowFrame));
        }
    }
}

}  // namespace mr::test
