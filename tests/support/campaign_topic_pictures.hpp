#pragma once
// The deployment's INFORMATION and ADVICE screens as the campaign fixture shows them: each a title
// over the panel, a list of its topics in letters at the deployment menu's place (the exit row
// "BACK" under them), and a help line for a topic and for the exit. The topics' rows are the
// deployment scene's second and third sprite sets (INFORMATION's files follow the scene's first
// twelve entries, ADVICE's hints are chosen by each mission's topic mask).

#include "tests/support/campaign_screen_files.hpp"
#include "tests/support/deployment_screen_files.hpp"
#include "tests/support/fixture_pictures.hpp"
#include "tests/support/front_end_data.hpp"
#include "tests/support/msg_scene_builder.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace mr::test {

// The topics, top to bottom.
const std::vector<std::string>& campaign_information_topics();
const std::vector<std::string>& campaign_advice_topics();

// The rows' sprite sets (bank k the topic k's row) as texture bank files, on GS pages of their own.
std::vector<std::uint8_t> information_rows_bank_file();
std::vector<std::uint8_t> advice_rows_bank_file();

// The deployment scene (kind 2) with the topics: twelve entries and one per INFORMATION topic, the
// rows' sets as its second and third bank files. Entry 0 (BRIEFING) waits for cross; the others
// close by themselves.
MsgSceneArchive::Scene campaign_deployment_scene(std::uint32_t stage, bool later_cycle);

// The panel's titles: menu sets 2 (INFORMATION) and 3 (ADVICE), laid out in pixels.
void add_topic_panel_pictures(DeploymentScreenFiles& files);

// The help lines 9..12 (a topic, the exit; INFORMATION's, then ADVICE's); empty for another line.
std::string topic_help_line(std::uint32_t n);

// The executable's words: ADVICE's topic counts, masks and row sprites for missions 1 and 2, both
// help lines' heights.
void add_topic_words(FrontEndData& data);

}  // namespace mr::test
