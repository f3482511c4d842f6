#pragma once
// Pictures of the campaign fixture's screens between the briefing and the sortie, for a person to
// read: the deployment file's sprite sets (every menu item its name in letters, the frames, the
// cursor markers, the dialog and the signs a shape with their role), the 22-pixel text font with
// the letters of the fixture's 5 x 7 font, the deployment menu's help lines, and the situation
// scene's sprites.
//
// What a reader must not miss: the sets a screen draws together keep their pictures on GS pages of
// their own (menu set 0; the faces and suits; the rest), so an upload of one never overwrites the
// texels another is about to draw.

#include "tests/support/campaign_screen_files.hpp"
#include "tests/support/deployment_screen_files.hpp"
#include "tests/support/fixture_pictures.hpp"
#include "tests/support/front_end_data.hpp"
#include "tests/support/ui_data_builder.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace mr::test {

// A band of w x h pixels in `fill` with a frame in `edge` and its text centred in `ink`, as large
// as the band allows (up to font pixels of 4 x 4); a text too wide for pixels of 2 x 2 keeps them
// with one pixel between its letters instead of two, before it falls back to 1 x 1.
IndexPicture menu_band(int w, int h, const std::string& text, std::uint8_t fill, std::uint8_t edge,
                       std::uint8_t ink);
// An outline of the given thickness with its role in small letters at the top left.
IndexPicture menu_outline(int w, int h, int thickness, const std::string& role, std::uint8_t colour);
// A marker: an outline band of `band_height` in a picture h high, with arrow heads at both ends.
IndexPicture menu_marker(int w, int band_height, int h, std::uint8_t colour);

// A chain of the pictures (standard palette) on GS pages from `first_page` on, their CLUTs on the
// pages after the images.
std::vector<std::uint8_t> menu_chain(const std::vector<IndexPicture>& pictures, std::uint32_t first_page);

// Menu set 0 (the deployment menu's items, frames, markers and signs): sprite n draws bank n for
// every sprite the menu uses, so a sprite number names its picture.
// The item of sprite n ("SORTIE" for 13, "TEAM SETUP" for 8, "YES" for 44, ...); empty for a
// sprite that is no item.
std::string deployment_menu_item(std::uint32_t sprite);
IndexPicture deployment_menu_picture(std::uint32_t bank);
// Bank k of the deployment file's entry e, for the entries other than menu set 0's: faces and suits
// a shape with their number, the rest their set and bank in letters.
IndexPicture deployment_bank_picture(std::uint32_t entry, std::uint32_t bank);
// Menu set 0's layout (pixels): the frames around the menu, the map and the help line, the SORTIE
// dialog and the signs in the middle of the map; every row at scale 1.
std::vector<SpriteLayoutRow> deployment_menu_layout();
// Entry n of the menu text: the help line of each item (0 SORTIE .. 8 BACK), 24 the confirmation.
std::vector<std::string> deployment_menu_lines();
// The menu's tables: the help lines of layout types 1 and 3 that lead each item to its own line,
// and the banks whose palettes the menu cycles (kDeploymentCycleBanks).
void add_deployment_menu_tables(FrontEndData& data);
// Ends each target text's lines with an empty line and the text with a break, so that the text
// field lays the text out as an entry (without them the field has no entries and the status panel
// shows no target).
void end_target_entries(DeploymentScreenFiles& files);
// Fills the deployment screen's files with the pictures: every chain of the deployment file, the
// menu sets' layouts, the menu text and the dialog's and TEAM SETUP's texts (their lines named).
void add_deployment_menu_pictures(DeploymentScreenFiles& files);

// The 22-pixel font: the 5 x 7 letters doubled, in ink (pixel value 15) on clear. Full-width
// letters and digits and the narrow single-byte letters (lower-case drawn upper-case) have their
// letter; every other glyph is blank. The UI start-up publishes the UI data file's font, so the font
// goes there: 2 MiB, as the narrow letters are glyphs 8398 to 8455. A glyph is 242 bytes: 22 rows
// of 11 bytes, two pixels a byte, low nibble first.
std::vector<std::uint8_t> letter_glyph(std::uint32_t index);
std::vector<std::uint8_t> letter_font();
// The text objects' glyph atlas (the results screen's title, labels, numbers and rank): 44 cells
// of 32 x 32 texels, four a row, cell k at ((k mod 4) x 32, (k div 4) x 32) showing its character
// of kGlyphAtlasCharacters (the letters a to z drawn upper-case, the digits, ". : - / \" [ ]" and
// space) in white, 4 x 4 font pixels centred in the cell; 128 x 512 texels, PSMT4, at the GS
// blocks the UI data's atlas takes (image 0x2000, CLUT 0x3A00).
inline constexpr const char* kGlyphAtlasCharacters = "abcdefghijklmnopqrstuvwxyz0123456789.:-/\"[] ";
inline constexpr int kGlyphAtlasCell = 32;
IndexPicture glyph_atlas_picture();
std::vector<std::uint8_t> letter_atlas_bank();
// Gives the UI data file the letter font and the lettered glyph atlas.
void add_letter_font(UiBootFiles& files);
// The executable's words for that font: the font word left 0, which has the UI start-up publish
// the UI data file's font (the message scene and deployment fixtures set their own), and the UI base
// palette the text fields scale: 0 clear, 1..15 a grey ramp to white, opaque. After those fixtures.
void add_letter_font_words(FrontEndData& data);
// Where the letters stand in a glyph cell: font pixels of 2 x 2, the top 4 pixels down.
inline constexpr int kLetterFontScale = 2;
inline constexpr int kLetterFontTop = 4;

// The briefing screen's sprite set 0 (the briefing package's set 0): bank 0 the monitor picture, 1
// the heading, 2 a menu row's back, 3..7 the five items in letters (clear around the letters, which
// stand over their backs), 8 the chosen row's frame, 13 the cursor's arrow heads (the menu cycles
// their palette); every other bank its number. Its layout (pixels): the heading at the top left,
// every other sprite where the menu puts it.
inline constexpr std::uint32_t kBriefingMenuBanks = 16;
// The item sprite n shows, in the five-item menu's order (3 "START MISSION" .. 7 "OPTIONS"); empty
// for a sprite that is no item.
std::string briefing_menu_item(std::uint32_t sprite);
IndexPicture briefing_menu_picture(std::uint32_t bank);
std::vector<SpriteLayoutRow> briefing_menu_layout();
// The description's entries: 0..4 the items' lines, 5..8 the notices of a new pilot, new
// supplies, a new vantframe and a new program.
std::vector<std::string> briefing_description_lines();
// The menu's rows on the screen: row k's centre (the row's back, its item and, when chosen, its
// frame and the cursor), and the description line's top.
inline constexpr std::int16_t kBriefingRowX = 128, kBriefingFirstRowY = 140, kBriefingRowStep = 44;
inline constexpr float kBriefingDescriptionY = 392.0f;
// Puts set 0's chain and layout and the description in the briefing package.
void add_briefing_menu_pictures(CampaignScreenFiles& files);
// The game's data tables that slide the menu in and place its rows, items and frames.
void add_briefing_menu_tables(FrontEndData& data);

// The briefing's situation scene (the briefing package's set 1): a map of the situation with the
// sides and the objective, and three labelled markers, placed in the middle of the screen.
IndexPicture situation_picture(std::uint32_t bank);
void add_situation_pictures(CampaignScreenFiles& files);

}  // namespace mr::test
