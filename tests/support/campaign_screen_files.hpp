#pragma once
// The campaign screens' files for tests: the common file (save menu layout and sprites, three
// sprite sets' bank chains), the fourteen background pictures and the briefing's package (four
// bank chains, three layouts and the description text), added to an archive under names that the
// boot executable's data gives them.
//
// Every file is a pack of blocks (title_pack: a {u32 offset, u32 size} row per block, then the
// blocks), as the game's packages are. Banks are small PSMT4 banks (clut_bank_chain) except the
// briefing's monitor picture, bank 0 of set 0, whose size the noise record is made from.

#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/front_end_data.hpp"
#include "tests/support/msg_code_builder.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mr::test {

// One 20-byte row of a sprite layout table: the sprite's centre (pixels, or 608 x 416 layout units
// when the table's flag is not 0), its kind (0 shown, 1 palette cycling, 2 half alpha, 3 placed
// only) and its scales (read only when the flag is 0).
struct SpriteLayoutRow {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t kind = 0;
    float x_scale = 1.0f;
    float y_scale = 1.0f;
};

struct CampaignScreenFiles {
    std::string common_name = "usr/ovo/dat/cmn.bin";
    // Background r is "usr/ovo/dat/bgNN.bin", a chain of 1 + r % 4 banks.
    static std::string background_name(std::uint32_t r);
    std::uint32_t save_menu_banks = 3;
    std::int16_t save_menu_rows = 3;  // rows of the save menu layout (may exceed the banks)
    std::vector<std::uint8_t> save_menu_chain;  // in place of save_menu_banks small banks, when not empty
    // The save menu layout's rows in screen pixels at their scales, in place of save_menu_rows
    // filler rows (in layout units, at half size), when not empty.
    std::vector<SpriteLayoutRow> save_menu_layout;
    std::uint32_t c0_banks = 4, c1_banks = 13, c3_banks = 2;
    // The chains of sets C0 and C3 and of the backgrounds in place of small banks, when not empty.
    std::vector<std::uint8_t> c0_chain, c3_chain;
    std::vector<std::vector<std::uint8_t>> background_chains;  // background r's, when given

    std::string briefing_name = "usr/ovo/dat/PAK_TUK_MR.bin";
    // Banks of the briefing's sets 0..3; set 0 needs 14 (the menu cycles bank 13's palette).
    std::array<std::uint32_t, 4> briefing_banks = {16, 4, 18, 2};
    // Rows of the layouts of sets 0..2 (-1: as many as the set has banks).
    std::array<std::int16_t, 3> briefing_rows = {-1, -1, -1};
    // Set 1 (the situation scene's sprites): its chain in place of small banks and its layout's
    // rows in place of counted bytes, when not empty (briefing_banks[1] should then count the
    // chain's banks).
    std::vector<std::uint8_t> briefing_set1_chain;
    std::vector<SpriteLayoutRow> briefing_set1_layout;
    // Set 0 (the monitor picture and the menu's sprites): its chain in place of the monitor picture
    // and small banks, and its layout's rows (pixels) in place of counted bytes, when not empty.
    std::vector<std::uint8_t> briefing_set0_chain;
    std::vector<SpriteLayoutRow> briefing_set0_layout;
    // The monitor picture: its format (PSMT4 0x14, PSMT8 0x13 or PSMCT32 0), its image transfer's
    // width word and rows, and the height word of its image header when it should say otherwise than
    // the rows its data holds (a damaged picture).
    std::uint16_t picture_psm = 0x14;
    std::uint16_t picture_width_word = 0x0080;
    std::uint16_t picture_rows = 64;
    std::optional<std::uint16_t> picture_height_word;
    // Entries of the description text, one row each (entry i: i + 1 units).
    std::uint32_t description_entries = 9;
    // The description's entries in full-width letters, one row each, in place of counted units when
    // not empty (description_entries is then not read).
    std::vector<std::string> description_lines;
    // Missions 1..situation_scenes have a situation scene (situation number n loads scene n;
    // MsgSceneArchive): entry 0 plays for 20 frames, entries 1..3 (the training offers of missions
    // 1..3) wait for a choice.
    std::uint32_t situation_scenes = 12;
    // Situation scene n's third bank file in place of small banks, by n: the file the deployment
    // scene of the same number loads as its third too (one name for both).
    std::map<std::uint32_t, std::vector<std::uint8_t>> situation_third_banks;
    // Their script in place of that one, when not empty.
    std::vector<std::uint8_t> situation_script;
    // Their object 1's bank file (the sprites of the training offer's choice) and their text source
    // in place of the standard ones, when not empty.
    std::vector<std::uint8_t> situation_choice_bank;
    std::vector<std::uint8_t> situation_text;
};

// The situation scenes' script: entry 0 (the situation talk) plays for 20 frames; entries 1..3
// (the training offers of missions 1..3) wait for a choice, running `offer_step` each frame, and
// end with it. The standard scenes' offer step only waits (a test sets the choice).
std::vector<std::uint8_t> situation_script(const MsgCode& offer_step);

// A layout of `rows` rows, row i's 20 bytes counting up from 16 i + `seed`.
std::vector<std::uint8_t> layout_data(std::int16_t rows, std::int16_t flag, std::uint8_t seed);

// A layout of the rows given.
std::vector<std::uint8_t> layout_data(const std::vector<SpriteLayoutRow>& rows, std::int16_t flag);
// The common file and the briefing package.
std::vector<std::uint8_t> common_file(const CampaignScreenFiles& files);
std::vector<std::uint8_t> briefing_file(const CampaignScreenFiles& files);

// The words the briefing screen starts from in the game's data: the title card's and the select's
// first-frame flags, the title's delay (0.5 s), the screens' fades of 15 frames and the closing
// slide (transition kind 1) that holds its last picture.
void add_briefing_screen_words(FrontEndData& data);

// Adds the files and the situation scenes to the archive and their names to the data; the save
// menu's absent byte is 1, its first-frame flags of opening and closing 1, and C3's x scale 1.5.
void add_campaign_screen_files(const CampaignScreenFiles& files, FrontEndData& data,
                               CdaArchiveBuilder& archive);

}  // namespace mr::test
