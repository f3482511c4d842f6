#pragma once
// The first mission's stage content of the campaign fixture: the squads that fight on the stage
// (two of the player's, one enemy), their unit types and weapons, and the stage's script table,
// whose objective is the enemy leader: when it is down the mission is won.

#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/front_end_data.hpp"
#include "tests/support/stage_fixture.hpp"
#include "tests/support/unit_world_builder.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace mr::test {

// Group indices of the stage: the player's squads 0 and 1, the enemy squad at the enemy side's
// first group (8), which is the script's target.
inline constexpr std::int32_t kCampaignEnemyGroup = 8;

// Where the stage content's own EE data lies (below the heap's header, beside the other fixtures').
inline constexpr std::uint32_t kCampaignStageArea = 0x4CF000;  // texts of the results, 0x700 bytes

// The result message texts: "RESULT k", but 8 (the target down, the stage's objective):
// "TARGET DESTROYED".
const std::array<std::string, 14>& campaign_result_texts();

// The unit world of the stage (StageUnitWorld's files and EE data, the stage table file's bytes).
StageUnitWorld campaign_unit_world();

// Adds the stage's unit world, its stage table file (into `stage`, before stage.add_to) and its
// script table to the executable's data and the archive.
void add_campaign_stage(StageFixture& stage, FrontEndData& data, CdaArchiveBuilder& archive);

}  // namespace mr::test
