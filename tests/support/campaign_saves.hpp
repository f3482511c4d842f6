#pragma once
// The campaign fixture's memory-card screens in letters: the card UI data's message sprites (each
// says what the LOAD and SAVE screens ask or report with it), the slot list's sprites (the screens'
// titles, the row panels, the scroll arrows and the cleared badges) and the campaign menus'
// save/load menu (SAVE, LOAD, EXIT and its cursor), so that a person sees on the screen which
// question is asked and which item is chosen. And the training offer that comes between a won
// mission and the campaign menus, answered with the pad.

#include "tests/support/fixture_pictures.hpp"
#include "tests/support/front_end_data.hpp"
#include "tests/support/front_end_folder.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace mr::test {

// Message sprite n (0..35) of the card screens, and the words it carries.
inline constexpr std::uint32_t kCardMessages = 36;
std::string card_message_text(std::uint32_t n);
IndexPicture card_message_picture(std::uint32_t n);
// Bank k (0..5) of the slot list: 0 "LOAD" and 1 "SAVE", the screens' titles; 2 a row panel; 3 the
// cleared badge; 4 and 5 the scroll arrows, up and down.
inline constexpr std::uint32_t kSlotListBanks = 6;
IndexPicture slot_list_picture(std::uint32_t k);
// Where a row panel's frame lies in its picture (x, y, width, height): the screens print a row's
// texts from 150 pixels across and from 6 above the row's centre to 45 below it, and the panel's
// picture is centred on the row, so its frame takes the right and lower part of the picture.
struct PictureRect {
    int x, y, width, height;
};
inline constexpr PictureRect kRowPanelFrame = {96, 44, 352, 80};
// The sizes of the slot list's texts (file, cycle, mission, date, page), as scales of the glyph
// atlas's 32-pixel cells: the file and mission lines 16 pixels a letter, the rest 12.
inline constexpr float kSlotTextSizes[5] = {0.5f, 0.375f, 0.5f, 0.375f, 0.375f};
// Sprite k (0..5) of the save/load menu: 0 its panel, 1 its heading, 2..4 the items "SAVE", "LOAD",
// "EXIT" (in the menu's order), 5 the cursor.
inline constexpr std::uint32_t kSaveMenuSprites = 6;
IndexPicture save_menu_picture(std::uint32_t k);

// The situation scenes' script: entry 0, the situation talk, plays for 20 frames; entries 1..3, the
// training offers of missions 1..3, ask their question (the scenes' text, a line each) over a
// two-item choice (object 1's sprites 0 "take the training" and 1 "decline", no cursor sprite; the
// chosen item at full brightness, the other at half): Down moves to the second item, cross answers.
std::vector<std::uint8_t> campaign_situation_script();
// The question's lines, the choice's items (sprite k of object 1) and where they stand: the
// question's lines from (kOfferQuestionX, kOfferQuestionY), kOfferLineStep apart; the items centred
// on (kOfferChoiceX, kOfferChoiceY + kOfferItemStep k).
std::vector<std::string> training_offer_question();
inline constexpr std::uint32_t kOfferItems = 2;
IndexPicture training_offer_item(std::uint32_t k);
inline constexpr std::int32_t kOfferQuestionX = 120, kOfferQuestionY = 200, kOfferLineStep = 30;
inline constexpr std::int32_t kOfferChoiceX = 320, kOfferChoiceY = 300, kOfferItemStep = 40;

// Where the card screens put their sprites, in the boot executable's data: the message sprites
// (centred on their positions) with "MEMORY CARD" and its size at the top right, the questions and
// reports under the slot list and the button hints under them; the slot list's rows, all three row
// panels (sprites 2, 6 and 7, which show bank 2); the pop-in scales, reaching 1 (the picture's own
// size) once the window has grown; the scroll arrows' blink; the slot list texts' sizes (1: the
// letter font's own size). After the UI start-up's files, whose positions they replace.
void add_campaign_card_words(FrontEndData& data);

// The initial save header and save data that the game's data holds and each title build copies
// over the save header and the save data: a copy of what `data` holds there, the header's first
// byte with bit 0 set, as it must be for the copy to count and for a SAVE to mark its slot row in
// use; and the training template, the same save (a training program's mission is played on the
// campaign's team). Called once the rest of the data is in place.
void add_campaign_initial_save(FrontEndData& data);

// Puts those pictures in the front end's files, their images on GS pages from `first_page` on, and
// the situation scenes' script, text and choice pictures.
void add_campaign_saves_files(FrontEndFiles& files, std::uint32_t first_page);

}  // namespace mr::test
