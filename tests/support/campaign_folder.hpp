#pragma once
// The campaign fixture: the minimal front end (front_end_folder.hpp) with pictures a person can
// judge, written as the launcher's disc folder holds it. The boot image is a small landscape with
// its name in letters; every title object carries its role in letters (the title, the prompt, each
// menu item), over a checker background, with a turning emblem; the campaign screens' title card
// names its mission. NEW GAME leads through the briefing to the first mission's deployment.

#include "tests/support/fixture_pictures.hpp"
#include "tests/support/front_end_folder.hpp"
#include "tests/support/roster_data_builder.hpp"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace mr::test {

// Title object i's picture and where it stands.
struct TitlePicture {
    IndexPicture picture{8, 8};
    std::int16_t x = 0;  // centre, pixels
    std::int16_t y = 0;
    std::uint8_t shown = 1;
};

// The title's 31 objects: 0 the background, 1 and 2 the title and its subtitle, 3..14 the emblem's
// frames, 15..17 footer labels, 18 "PRESS START", 19..21 "NEW GAME", "LOAD", "MOVIE", 22..25
// "MOVIE 1".."MOVIE 4", 26..30 labelled alternates, hidden.
std::array<TitlePicture, 31> campaign_title_pictures();
// The boot image.
IndexPicture campaign_boot_picture();

// The campaign screens' pictures: bank k of set C0, the mission title cards ("MISSION k + 1"), and
// of set C3, the card's backdrop (a framed band, "CARD BACKDROP k"); the backgrounds are checkers
// named "BG r" and "BANK k".
IndexPicture campaign_card_picture(std::uint32_t k);
IndexPicture campaign_card_backdrop(std::uint32_t k);

// The pilot roster of the UI data file: the standard roster, whose story pilots 0 and 1 (the new
// game's sortie) carry the second-option flag, so each title build gives them option A 2 and the
// sortie full squads of three (the stage allows the second squad two of them).
RosterData campaign_roster();

// The front end's files with those pictures (title object i drawn from pack block i).
FrontEndFiles campaign_front_end_files();

// The executable's starting words that the campaign's screens need beyond the minimal front end's:
// the briefing screen's (add_briefing_screen_words), the scene screens' fade-start flags and the
// deployment menu's first-frame flag.
void add_campaign_screen_words(FrontEndData& data);

// The stage of the first mission (its number) and its deployment: the stage's files and tables
// (StageFixture's small map with one-bone models), the pilots, the deployment screen's files with
// the stage's target text, the deployment scene's pack and the stage's briefing scene.
inline constexpr std::uint16_t kFirstMissionStage = 5;
// Its target text, in the status panel's full-width letters.
inline constexpr const char* kFirstMissionTarget = "REACH THE BEACON";
void add_campaign_first_mission(FrontEndData& data, CdaArchiveBuilder& archive);

// What the road from the deployment menu into the mission needs of the executable's starting words
// and tables: the story pilots available on every mission of the round (so the deployment set-up
// keeps the new game's team in its sortie slots), each pilot's campaign record index its own
// number, the sortie team without shield or melee weapon, the first-frame flags of the deployment menu's
// closing, TEAM SETUP's transition and ROUTE SETUP's build, and TEAM SETUP's tables.
void add_campaign_road_words(FrontEndData& data);

// Writes the folder from the front end's files given: "SLUS_907.41", "CDA.PAK", "VCINFO00.IK".
// std::runtime_error naming the file when one cannot be written.
void write_campaign_folder(const std::filesystem::path& folder,
                           const FrontEndFiles& front_end = campaign_front_end_files());

}  // namespace mr::test
