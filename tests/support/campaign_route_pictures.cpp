#include "tests/support/campaign_route_pictures.hpp"

#include "game/frontend/route_setup_screen.hpp"
#include "tests/support/campaign_menu_pictures.hpp"

#include <array>
#include <stdexcept>

namespace mr::test {

namespace {

// The set's sprites by role (Part of the screen's drawing: lists 1..6, their cursors, the status
// icons, the frames and the warnings).
constexpr std::uint32_t kOptionOn = 0, kRouteTitle = 1, kOrdersTitle = 2, kBudgetLabel = 8, kFreeLabel = 9;
constexpr std::uint32_t kFirstSquadIcon = 10;  // 10..12
constexpr std::uint32_t kFirstOrder = 13;      // 13..20: list 1
constexpr std::uint32_t kFirstPreset = 21;     // 21..23: list 3
constexpr std::uint32_t kFirstOrders = 24;     // 24..28: list 4 (banks 25..28 also the orders icon)
constexpr std::uint32_t kFirstLabelItem = 29;  // 29..33: list 5
constexpr std::uint32_t kYes = 34, kNo = 35;
constexpr std::uint32_t kFirstLabelIcon = 36;  // 36..40
constexpr std::uint32_t kOrdersCaption = 41, kOrdersAsBefore = 42;
constexpr std::uint32_t kMainCursor = 43, kPresetCursor = 44, kLabelCursor = 45, kAnswerCursor = 46;
constexpr std::uint32_t kOptionOff = 47, kPlaceMessage = 48, kFacing = 49, kStatusBox = 54;

struct RouteNamed {
    std::uint32_t sprite;
    const char* text;
};
constexpr RouteNamed kRouteItems[] = {
    {13, "RESET"},       {14, "PRESETS"},     {15, "ADD POINT"},   {16, "DELETE"},       {17, "MOVE"},
    {18, "ORDERS"},      {19, "LABEL"},       {20, "CLOSE"},       {21, "PRESET 1"},     {22, "PRESET 2"},
    {23, "PRESET 3"},    {24, "AS BEFORE"},   {25, "ORDERS 1 0"},  {26, "ORDERS 1 1"},   {27, "ORDERS 0 0"},
    {28, "ORDERS 0 1"},  {29, "NO LABEL"},    {30, "LABEL A"},     {31, "LABEL B"},      {32, "LABEL C"},
    {33, "LABEL D"},     {34, "YES"},         {35, "NO"},          {36, "NO LABEL"},     {37, "LABEL A"},
    {38, "LABEL B"},     {39, "LABEL C"},     {40, "LABEL D"},     {41, "ORDERS"},       {42, "AS BEFORE"},
    {10, "SQUAD 1"},     {11, "SQUAD 2"},     {12, "SQUAD 3"},     {0, "OPTION ON"},     {47, "OPTION OFF"},
    {1, "ROUTE SETUP"},  {2, "ORDERS"},       {8, "BUDGET"},       {9, "FREE POINTS"},   {49, "FACING"},
    {48, "PLACE THE POINT"},
    {50, "CANNOT STAND HERE"},
    {51, "TAKE THE LABEL"},
    {52, "NO ORDERS ON POINT 1"},
    {53, "NO ROOM FOR POINTS"},
    {55, "CHOOSE A POINT FIRST"},
    {56, "NOT ON POINT 1"},
    {57, "ROUTE TOO LONG"},
    {58, "NO PATH TO HERE"},
};

// Where the items stand: the orders in the deployment menu's panel (16..144 x 32..288), the
// sub-lists and messages in the map's left part, the status box under the panel.
constexpr std::int16_t kRouteMenuX = 80, kFirstOrderY = 92, kOrderStep = 24;
constexpr std::int16_t kRouteSubX = 262, kRouteFirstSubY = 130, kRouteSubStep = 24;
// Route colours of the squads (the map window's colours 0..2: blue, yellow, red).
constexpr std::array<std::uint8_t, 3> kSquadInk = {ink::kBlue, ink::kYellow, ink::kRed};

// A message of two lines (its words split where the halves come out nearest), framed.
IndexPicture message(const std::string& text, std::uint8_t colour) {
    IndexPicture p(128, 32, ink::kBlack);
    p.frame(0, 0, 128, 32, 1, colour);
    std::size_t cut = std::string::npos;
    for (std::size_t k = text.find(' '); k != std::string::npos; k = text.find(' ', k + 1))
        if (cut == std::string::npos || (k > cut ? k - text.size() / 2 : text.size() / 2 - k) <
                                            (cut > text.size() / 2 ? cut - text.size() / 2 : text.size() / 2 - cut))
            cut = k;
    if (cut == std::string::npos) {
        p.text_centred(64, 9, text, 2, colour);
    } else {
        p.text_centred(64, 2, text.substr(0, cut), 2, colour);
        p.text_centred(64, 17, text.substr(cut + 1), 2, colour);
    }
    return p;
}

}  // namespace

std::string route_setup_item(std::uint32_t sprite) {
    for (const RouteNamed& n : kRouteItems)
        if (n.sprite == sprite) return n.text;
    return {};
}

IndexPicture route_setup_picture(std::uint32_t bank) {
    const std::string text = route_setup_item(bank);
    if (bank >= kFirstSquadIcon && bank < kFirstSquadIcon + 3)
        return menu_band(64, 16, text, kSquadInk[bank - kFirstSquadIcon], ink::kWhite, ink::kBlack);
    if (bank >= kFirstLabelIcon && bank <= kFirstLabelIcon + 4)
        return menu_band(64, 16, text, ink::kBlack, ink::kGreenGrey, ink::kGreenGrey);
    switch (bank) {
        case kRouteTitle:
            return menu_band(128, 16, text, ink::kDarkNavy, ink::kCyan, ink::kYellow);
        case kOrdersTitle:
            return menu_band(128, 16, text, ink::kBlack, ink::kBlack, ink::kGrey);
        case kOrdersCaption: {
            // A frame around the waypoint's orders icon.
            IndexPicture p(128, 32);
            p.frame(0, 6, 128, 20, 1, ink::kGrey);
            return p;
        }
        case kOptionOn:
        case kOptionOff:
            return menu_band(64, 16, text, ink::kBlack, ink::kGrey, bank == kOptionOn ? ink::kWhite : ink::kGrey);
        case kFreeLabel:
        case kBudgetLabel:
            return menu_band(128, 16, text, ink::kBlack, ink::kBlack, ink::kOrange);
        case kMainCursor:
            return menu_marker(128, 20, 32, ink::kYellow);
        case kAnswerCursor:
        case kPresetCursor:
        case kLabelCursor:
            return menu_marker(128, 20, 32, ink::kOrange);
        case kFacing: {
            IndexPicture p = menu_band(128, 16, text, ink::kNavy, ink::kCyan, ink::kWhite);
            p.triangle(2, 8, 12, 2, 12, 13, ink::kYellow);
            p.triangle(125, 8, 115, 2, 115, 13, ink::kYellow);
            return p;
        }
        case kPlaceMessage:
            return message(text, ink::kCyan);
        case kStatusBox:
            return menu_outline(128, 64, 1, "POINT", ink::kCyan);
        default:
            break;
    }
    if (bank >= 50 && bank <= 58) return message(text, ink::kRed);
    if (!text.empty()) return menu_band(128, 16, text, ink::kNavy, ink::kCyan, ink::kWhite);
    // Sprites the screen never draws (the lists' set-up cursors 3, 5, 6, 7).
    return IndexPicture(8, 8);
}

std::vector<SpriteLayoutRow> route_setup_layout() {
    std::vector<SpriteLayoutRow> rows(kRouteSetupBanks, SpriteLayoutRow{kRouteSubX, kRouteFirstSubY, 0, 1.0f, 1.0f});
    const auto at = [&rows](std::uint32_t n, int x, int y) {
        rows.at(n) = SpriteLayoutRow{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0, 1.0f, 1.0f};
    };
    at(kRouteTitle, 512, 18);
    at(kOrdersTitle, kRouteMenuX, 70);
    for (std::uint32_t i = 0; i < 8; ++i) at(kFirstOrder + i, kRouteMenuX, kFirstOrderY + kOrderStep * static_cast<int>(i));
    // The sub-lists, one at a time, in the map's left part; their cursor sprites frame the first row.
    for (std::uint32_t i = 0; i < 3; ++i) at(kFirstPreset + i, kRouteSubX, kRouteFirstSubY + kRouteSubStep * static_cast<int>(i));
    for (std::uint32_t i = 0; i < 5; ++i) {
        // List 4's items in the list's order: 24, 27, 28, 25, 26.
        static constexpr std::uint32_t kOrdersRows[5] = {24, 27, 28, 25, 26};
        at(kOrdersRows[i], kRouteSubX, kRouteFirstSubY + kRouteSubStep * static_cast<int>(i));
        at(kFirstLabelItem + i, kRouteSubX, kRouteFirstSubY + kRouteSubStep * static_cast<int>(i));
    }
    at(kYes, kRouteSubX, kRouteFirstSubY);
    at(kNo, kRouteSubX, kRouteFirstSubY + kRouteSubStep);
    // The cursors' markers (the screen puts them beside the chosen row).
    for (const std::uint32_t c : {kPresetCursor, kLabelCursor, kAnswerCursor}) at(c, kRouteSubX, kRouteFirstSubY);
    at(kMainCursor, kRouteMenuX, kFirstOrderY);
    at(kFacing, 302, 355);
    // The status box under the panel: the squad and the label on its first row, the orders on its
    // second (the screen puts the orders icon at (70, 323) itself), the option at its foot.
    rows.at(kStatusBox) = SpriteLayoutRow{kRouteMenuX, 332, 0, 1.0f, 1.25f};  // 16..144 x 292..372
    for (std::uint32_t i = 0; i < 3; ++i) at(kFirstSquadIcon + i, 48, 305);
    for (std::uint32_t i = 0; i < 5; ++i) at(kFirstLabelIcon + i, 112, 305);
    at(kOrdersCaption, 70, 323);
    at(kOrdersAsBefore, 70, 323);
    at(kOptionOn, kRouteMenuX, 350);
    at(kOptionOff, kRouteMenuX, 350);
    // The numbers' labels at the top right, the numbers after them.
    at(kFreeLabel, 520, 80);
    at(kBudgetLabel, 520, 97);
    // Messages over the map.
    at(kPlaceMessage, 396, 84);
    for (std::uint32_t w = 50; w <= 58; ++w)
        if (w != kStatusBox) at(w, 396, w == 51 ? 108 : 200);
    return rows;
}

std::vector<std::string> route_setup_help_lines() {
    return {
        // Page 0, by the orders' cursor.
        "RESET  START THE ROUTE AGAIN", "PRESETS  TAKE A READY ROUTE", "ADD A POINT AFTER THIS ONE",
        "DELETE THIS POINT", "MOVE THIS POINT", "ORDERS  WHAT THE SQUAD DOES HERE", "LABEL  MARK THIS POINT",
        "CLOSE  BACK TO THE MENU",
        // Pages 1..4.
        "RESET THE ROUTE", "CHOOSE A PRESET ROUTE", "TAKE THIS PRESET", "DELETE THIS POINT",
        // Page 5, by the orders' cursor.
        "KEEP THE ORDERS OF THE POINT BEFORE", "ORDERS 0 0", "ORDERS 0 1", "ORDERS 1 0", "ORDERS 1 1",
        // Page 6, by the labels' cursor.
        "NO LABEL", "LABEL A", "LABEL B", "LABEL C", "LABEL D",
        // Pages 7 and 8 (none), 9..17.
        "", "", "STICK  MOVE THE POINT  CROSS  PLACE", "LEFT RIGHT  TURN  CROSS  DONE",
        "CHOOSE A POINT FIRST", "TAKE THE LABEL FROM THE OTHER POINT", "NOT ON THE FIRST POINT",
        "THE FIRST POINT HAS NO ORDERS", "STICK  MOVE THE POINT  CROSS  PLACE", "LEFT RIGHT  TURN  CROSS  DONE",
        "NO ROOM FOR ANOTHER POINT"};
}

void add_route_setup_words(FrontEndData& data) {
    // Each page's first line: page 0's eight, one each for 1..4, five for 5 and for 6, 7..17 one each.
    constexpr std::array<std::uint16_t, route_setup_ee::kPageCount> kFirst = {
        0, 8, 9, 10, 11, 12, 17, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    if (kFirst.back() >= route_setup_help_lines().size()) throw std::logic_error("route setup help lines");
    for (std::uint32_t p = 0; p < kFirst.size(); ++p)
        data.put16(route_setup_ee::kHelpLines + 2 * p, static_cast<std::uint16_t>(kRouteHelpFirst + kFirst[p]));
    data.put_float(route_setup_ee::kHelpLineY, 392.0f);
    data.put_string(route_setup_ee::kNumberFormat, "%d");
    data.put_float(route_setup_ee::kFreeEntriesX, 596.0f).put_float(route_setup_ee::kFreeEntriesSize, 0.5f);
    data.put_float(route_setup_ee::kBudgetX, 596.0f).put_float(route_setup_ee::kBudgetSize, 0.5f);
}

}  // namespace mr::test
