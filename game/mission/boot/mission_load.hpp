#pragma once
// The console game's mission load sequence, run once per boot attempt on the BootImage after the
// stage set-up: stage textures and map, objects, stage tables, squad AI, camera, HUD and UI state,
// and last the terrain height under the focused unit. Nothing is caught: heap exhaustion and
// missing archive entries reach the boot driver.

#include "game/machine/boot_image.hpp"

#include <cstdint>
#include <functional>

namespace mr {

inline constexpr std::uint32_t kStageBundleName = 0x39C1F8;  // string: the stage bundle's archive name

void mission_load(BootImage& boot);

// The PC additions' last step of the mission load: the mission dump, when dumps are on. The game
// program fills it at start-up; without it (a test) the load notes once that it is not installed.
struct MissionLoadPcRoutines {
    std::function<void(BootImage&)> write_mission_dump;
};
MissionLoadPcRoutines& mission_load_pc_routines();

// Its fixed steps.
// Frame-rate words, fog colour, the (unsent) GS state packet and the clip volume.
void mission_display_init(BootImage& boot);
// Marks the first member of group g that is alive or flagged as the focused unit; nothing for an
// empty or masked group, and a group without such a member is emptied.
void group_focus_select(BootImage& boot, std::int32_t group);
// The four shared model instances and their six clones.
void common_models_setup(BootImage& boot);
void camera_state_init(BootImage& boot);
void mission_ui_state_init(BootImage& boot);
// Stages 41..50: the training words, a cleared 96-byte block, and the sortie pilots and suits from
// the StageTable's slot flags.
void training_stage_setup(BootImage& boot);
// The terrain height under the focused unit, measured with a temporary World and Simulation over a
// copy of the EE RAM, into the camera's target height, with the boot log's camera line.
void focus_height_measure(BootImage& boot);

}  // namespace mr
