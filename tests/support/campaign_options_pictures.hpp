#pragma once
// The game's own OPTIONS screen as the campaign fixture shows it: the heading "OPTIONS", six rows
// in panels (VIBRATION, SOUND, CONTROLLER, GAME SETTINGS, RECORDS, EXIT) with the first three's
// values, the hints at the foot, and, when a setting was changed, the question "SAVE THE CHANGED
// SETTINGS" over YES and NO.

#include "tests/support/fixture_pictures.hpp"
#include "tests/support/front_end_data.hpp"
#include "tests/support/ui_data_builder.hpp"

#include <cstdint>
#include <string>

namespace mr::test {

// Line n of the options labels (the text of the normal and the highlighted fields): the rows'
// names, line 20 the save question.
std::string options_label(std::uint32_t n);
// The options set's bank k (the heading, the hints, the pages' arrows; clear otherwise) and the
// prompt marker chain's (0 the messages' prompt arrow, 1 the yes/no cursor, 2 "YES", 3 "NO").
IndexPicture options_picture(std::uint32_t bank);
IndexPicture prompt_marker_picture(std::uint32_t bank);

// Gives the UI data file the labels, the options set and the prompt marker chain.
void add_options_pictures(UiBootFiles& files);
// The executable's words of the main page: its strings and flags (OptionsScreenData), the rows'
// places, colours and panels.
void add_options_words(FrontEndData& data);

}  // namespace mr::test
