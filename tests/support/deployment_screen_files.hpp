#pragma once
// The deployment screen's files for tests: the deployment file (24 entries: the bank chains of the
// 12 deployment sets and the 6 menu sets), the layout and text file (the menu, dialog and TEAM
// SETUP texts and the six menu layouts) and the mission target texts, added to an archive under
// the names the boot executable's data gives them; and the EE words the screen reads (glyph,
// font and icon chains, the status panel's labels and sizes, the SORTIE dialog's tables).
//
// Every file is a pack of blocks (title_pack); every chain is clut_bank_chain, so bank k of a
// chain draws from GS block 32 (k + 1) and its sprites can be told apart.

#include "tests/support/campaign_screen_files.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/front_end_data.hpp"
#include "tests/support/map_data_builder.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mr::test {

struct DeploymentScreenFiles {
    // The deployment file's entries of menu sets 0..5 and of deployment sets 0..11, and the layout
    // and text file's entries of the menu sets' layouts.
    static constexpr std::array<std::uint32_t, 6> kMenuSetEntry = {6, 2, 3, 1, 10, 5};
    static constexpr std::array<std::uint32_t, 12> kDeploymentSetEntry = {18, 20, 0,  21, 22, 23,
                                                                          12, 13, 14, 15, 16, 17};
    static constexpr std::array<std::uint32_t, 6> kMenuLayoutEntry = {7, 3, 4, 2, 10, 6};
    std::string deployment_name = "usr/ovo/dat/PAK_TUK_BRF.bin";
    std::string layout_name = "usr/ovo/dat/PAK_TUK_LAY.bin";
    // Banks of the deployment file's entries 0..23 (0: an entry without a chain).
    std::array<std::uint32_t, 24> banks = {43, 3,  3,  3,  0,  4,  61, 0, 0,  0, 26, 0,
                                           37, 12, 12, 12, 12, 12, 88, 0, 97, 2, 2,  2};
    // Chains in place of small banks, by entry of the deployment file (banks[entry] should then
    // count the chain's banks).
    std::map<std::uint32_t, std::vector<std::uint8_t>> chains;
    // Rows of the layouts of menu sets 0..5 (-1: as many as the set has banks).
    std::array<std::int16_t, 6> menu_rows = {-1, -1, -1, -1, -1, -1};
    // The layouts of menu sets 0..5 in place of counted bytes, when not empty, with their table
    // flags (not 0: positions in layout units and sprites at half size; 0: pixels and each row's
    // scale).
    std::array<std::vector<SpriteLayoutRow>, 6> menu_layouts;
    std::array<std::int16_t, 6> menu_layout_flags = {0, 1, 2, 3, 4, 5};
    // Entries of the menu text (the help lines and the dialog lines; line 24 the confirmation).
    std::uint32_t menu_entries = 26;
    // Texts of the layout and text file by entry (0 the menu text, 1 the dialog's, 12 TEAM SETUP's),
    // each entry one row of Shift-JIS units, in place of counted units (for entry 0 menu_entries is
    // then not read).
    std::map<std::uint32_t, std::vector<std::vector<std::uint16_t>>> texts;
    // The target texts: the directory, the template, and the files by name.
    std::string target_directory = "tgt/";
    std::string target_template = "%starget_%02d.txt";
    std::map<std::string, std::vector<std::uint8_t>> targets;
    // Where the chains the UI start-up would publish are put: the glyph atlas, the 22-pixel font,
    // the UI icons.
    static constexpr std::uint32_t kGlyphChain = 0x1E00000;
    static constexpr std::uint32_t kFont = 0x1E10000;
    static constexpr std::uint32_t kIcons = 0x1E20000;

    // A target text of CR LF lines of single bytes (one entry per line).
    static std::vector<std::uint8_t> target_lines(const std::vector<std::string>& lines);
};

std::vector<std::uint8_t> deployment_file(const DeploymentScreenFiles& files);
std::vector<std::uint8_t> deployment_layout_file(const DeploymentScreenFiles& files);

// Adds the files to the archive and their names, the chains and the screen's EE tables to the data.
void add_deployment_screen_files(const DeploymentScreenFiles& files, FrontEndData& data,
                                 CdaArchiveBuilder& archive);

// The deployment screen's whole front end for stage and mission 3: a 640 x 448 screen, the standard
// roster with every squad deployed, the UI start-up's and the campaign screens' files (no situation
// scenes), the files (with the target texts of stage 3 in both cycles, "A", "B", "C" and "A2",
// "B2", "C2", when none are given), the map window's data (also the radio window's map record)
// with its textures as files, stage 3's briefing scene in both cycles (one entry that waits 20
// frames), the screens' fades of 15 frames and closing slides that hold their last picture.
inline constexpr std::uint16_t kDeploymentStage = 3;
FrontEndData deployment_front_end(DeploymentScreenFiles& files, const MapData& map, CdaArchiveBuilder& archive);

}  // namespace mr::test
