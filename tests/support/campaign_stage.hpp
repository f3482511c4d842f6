#pragma once
// The first mission's stage content of the campaign fixture: the squads that fight on the stage
// (two of the player's, one enemy, each side its own one-bone model), their unit types and weapons
// with the parameters to walk, aim and fire, the squads' sensors and routes, the mission's HUD data,
// and the stage's script table, whose objective is the enemy leader: when it is down the mission is
// won. The squads and the enemy hold at their routes' first points (a hold of kind 0) out of each
// other's sight until the player gives the first one-shot order (circle), which sends both on to
// meet; the player's squads win the fight. Also the executable's constants that a running mission
// reads: the camera's blend rates, the sticks' shaping, the able-squad table, no default target,
// the one-shot order's button, the result message texts and the results screen's texts.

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
// The script's trigger that watches the target; the script sets it when its opening ends.
inline constexpr std::int32_t kCampaignTargetTrigger = 51;

// Where the stage content's own EE data lies (below the heap's header, beside the other fixtures').
inline constexpr std::uint32_t kCampaignStageArea = 0x4CF000;  // texts of the results, 0x700 bytes

// The result message texts: "RESULT k", but 8 (the target down, the stage's objective):
// "TARGET DESTROYED".
const std::array<std::string, 14>& campaign_result_texts();

// The story camera's opening shots (the squads' drop-in, the landing, the second squad, the cut
// home, the scene and quick shots): from behind and above the focused unit, the first one
// kCampaignOpeningDistance away, so that the mission's first frame shows the squads on the ground.
inline constexpr float kCampaignOpeningDistance = 150.0f;
void add_campaign_opening_camera(FrontEndData& data);

// The unit world of the stage (StageUnitWorld's files and EE data, the stage table file's bytes).
StageUnitWorld campaign_unit_world();

// Makes the stage's ground level: every tile flat at height 0 with nothing placed on it, and the
// height layer's zero at 0, so every unit stands at 0 whether it holds a model slot or not.
void flatten_campaign_ground(StageMap& map);

// What the player's pad acts on in a mission (the bindings a player presses and the stick camera's
// tables): START opens the pause menu; the left stick walks the focused unit, ahead, to the sides
// and back relative to the camera, in eight directions of 45 degrees; R1 locks on and fires, R2 and
// L2 switch to the next and the previous squad.
inline constexpr std::uint16_t kCampaignFireButton = 0x0008;          // R1
inline constexpr std::uint16_t kCampaignNextSquadButton = 0x0002;     // R2
inline constexpr std::uint16_t kCampaignPreviousSquadButton = 0x0001;  // L2
void add_campaign_player_controls(FrontEndData& data);

// The training the offer before mission 2 leads to: two programs on the same stage and team, whose
// scripts each frame their target with a shrinking box. The first program's box frames the
// player's leader until the player has walked it (the left stick) and let it stand again; the
// second's frames the enemy leader until the player presses fire (R1). Each program then ends as
// cleared (exit 4), the first leading to the second and the second back to the campaign's briefing.
void add_campaign_training(FrontEndData& data);

// Adds all of it to the executable's data and the archive; the stage table file goes into `stage`
// (call before stage.add_to).
void add_campaign_stage(StageFixture& stage, FrontEndData& data, CdaArchiveBuilder& archive);

}  // namespace mr::test
