#include "tests/support/campaign_options_pictures.hpp"

#include "tests/support/campaign_menu_pictures.hpp"
#include "tests/support/options_screen_data.hpp"
#include "tests/support/text_fixtures.hpp"

#include <array>

namespace mr::test {

namespace {

// The options set: 49 banks (its sprites 49..61 repeat banks 21, 24, 25 and 26).
constexpr std::uint32_t kOptionsBanks = 49;
constexpr std::uint32_t kOptionsHeading = 29, kOptionsHeadingBar = 38, kHintEnter = 42, kHintChange = 44, kHintToggle = 45,
                        kHintBack = 47;
// GS pages: clear of everything the OPTIONS screen draws with (the campaign screens' pictures
// below 50, the text fields' on 140 and 209, the glyph atlas's), on ROUTE SETUP's and the suits'
// pages, which never show with it.
constexpr std::uint32_t kOptionsPage = 141, kPromptMarkerPage = 194;
constexpr std::uint32_t kLabelLines = 21, kSaveQuestionLine = 20;
// The values' strings (beside OptionsScreenData's).
constexpr std::uint32_t kOptionsStrings = OptionsScreenData::kStrings + 0x800;

// The rows of the main page: y of row 0 and the step; the panels from x 80 to 560.
constexpr std::int16_t kOptionsRowX = 100, kOptionsFirstRowY = 118, kOptionsRowStep = 45;

IndexPicture options_arrow(bool right) {
    IndexPicture p(16, 16);
    if (right)
        p.triangle(3, 2, 13, 8, 3, 13, ink::kWhite);
    else
        p.triangle(12, 2, 2, 8, 12, 13, ink::kWhite);
    return p;
}

}  // namespace

std::string options_label(std::uint32_t n) {
    static const std::array<const char*, 6> kRows = {"VIBRATION", "SOUND", "CONTROLLER", "GAME SETTINGS", "RECORDS",
                                                     "EXIT"};
    if (n < kRows.size()) return kRows[n];
    if (n == kSaveQuestionLine) return "SAVE THE CHANGED SETTINGS";
    return "LINE " + std::to_string(n);
}

IndexPicture options_picture(std::uint32_t bank) {
    switch (bank) {
        case kOptionsHeading: return menu_band(128, 16, "OPTIONS", ink::kDarkNavy, ink::kCyan, ink::kYellow);
        case kOptionsHeadingBar: {
            IndexPicture p(128, 8);
            p.rect(0, 6, 128, 2, ink::kCyan);
            return p;
        }
        // The hints stand 90 pixels apart.
        case kHintEnter: return menu_band(64, 16, "ENTER", ink::kBlack, ink::kGrey, ink::kWhite);
        case kHintChange: return menu_band(64, 16, "UP DOWN", ink::kBlack, ink::kGrey, ink::kWhite);
        case kHintToggle: return menu_band(64, 16, "CHANGE", ink::kBlack, ink::kGrey, ink::kWhite);
        case kHintBack: return menu_band(64, 16, "BACK", ink::kBlack, ink::kGrey, ink::kWhite);
        default: break;
    }
    // The pages' blinking arrows: 17, 19 and 22 point left, 18, 20 and 23 right.
    if (bank >= 17 && bank <= 23 && bank != 21) return options_arrow(bank == 18 || bank == 20 || bank == 23);
    return IndexPicture(8, 8);
}

IndexPicture prompt_marker_picture(std::uint32_t bank) {
    switch (bank) {
        case 0: {
            IndexPicture p(16, 16);
            p.triangle(2, 3, 13, 3, 8, 12, ink::kWhite);
            return p;
        }
        case 1: {
            // The yes/no list's cursor stands between its two rows: a frame around both.
            IndexPicture p(64, 64);
            p.frame(0, 8, 64, 48, 2, ink::kYellow);
            return p;
        }
        case 2: return menu_band(64, 16, "YES", ink::kNavy, ink::kCyan, ink::kWhite);
        default: return menu_band(64, 16, "NO", ink::kNavy, ink::kCyan, ink::kWhite);
    }
}

void add_options_pictures(UiBootFiles& files) {
    TextSourceWriter labels;
    for (std::uint32_t n = 0; n < kLabelLines; ++n) labels.row(full_width_codes(options_label(n))).end_entry();
    files.ui.labels = labels.end_text().data();
    std::vector<IndexPicture> options;
    for (std::uint32_t k = 0; k < kOptionsBanks; ++k) options.push_back(options_picture(k));
    files.ui.options_sprites = menu_chain(options, kOptionsPage);
    std::vector<IndexPicture> marker;
    for (std::uint32_t k = 0; k < 4; ++k) marker.push_back(prompt_marker_picture(k));
    files.ui.prompt_marker = menu_chain(marker, kPromptMarkerPage);
}

void add_options_words(FrontEndData& data) {
    OptionsScreenData::add(data);
    // The values print in the glyph atlas's letters, which are lower-case (drawn upper-case).
    std::uint32_t at = kOptionsStrings;
    const auto string = [&](const std::string& text) {
        data.put_string(at, text);
        const std::uint32_t here = at;
        at += 16;
        return here;
    };
    const char* values[4] = {"off", "on", "mono", "stereo"};
    for (std::uint32_t i = 0; i < 4; ++i) data.put32(0x3A10F0 + 4 * i, string(values[i]));
    for (std::uint32_t t = 0; t < 8; ++t) data.put32(0x341788 + 4 * t, string("type " + std::to_string(t + 1)));
    for (std::uint32_t r = 0; r < 6; ++r) {
        const auto y = static_cast<std::uint16_t>(kOptionsFirstRowY + kOptionsRowStep * static_cast<int>(r));
        // Label: x, x offset, y, the label's line.
        data.put16(0x3A10A8 + 8 * r, kOptionsRowX).put16(0x3A10A8 + 8 * r + 2, 0).put16(0x3A10A8 + 8 * r + 4, y);
        data.put16(0x3A10A8 + 8 * r + 6, static_cast<std::uint16_t>(r));
        // The value's colour, normal then highlighted (rows 0..2, which have values; the table's
        // room for rows 3..5 is the toggle rows' value strings).
        const std::uint8_t colours[6] = {160, 160, 160, 255, 255, 120};
        if (r < 3)
            for (std::uint32_t k = 0; k < 6; ++k) data.put8(0x3A10D8 + 6 * r + k, colours[k]);
        // The row's panel.
        data.put16(0x3A1100 + 8 * r, 80).put16(0x3A1100 + 8 * r + 2, static_cast<std::uint16_t>(y - 6));
        data.put16(0x3A1100 + 8 * r + 4, 560).put16(0x3A1100 + 8 * r + 6, static_cast<std::uint16_t>(y + 30));
    }
    // The toggle rows' values 300 pixels right of their labels.
    for (std::uint32_t k = 0; k < 4; ++k) data.put16(0x3A8D20 + 2 * k, 300);
    // Panels: dark blue, the chosen row's lighter.
    const std::uint8_t panel[6] = {24, 24, 64, 40, 80, 150};
    for (std::uint32_t k = 0; k < 6; ++k) data.put8(0x3A8D28 + k, panel[k]);
}

}  // namespace mr::test
