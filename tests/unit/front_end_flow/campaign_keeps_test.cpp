// What the player sets at the deployment outlasts each way out of it. At the first mission's
// deployment, played with the pad on the campaign fixture: SAVE writes file 05 (slot 4, the slot
// list scrolled by two rows), and OPTIONS turns VIBRATION on (its save question answered NO, so the
// change stays in effect unsaved). Then the road leaves the deployment and the campaign puts an
// earlier EE image back: the mission won, quit to the title or failed (back to the stage's image),
// BACK from the deployment menu to the briefing, or a restart in place (VIBRATION switched off in
// the mission before it and on again in the mission after it) that ends failed. After each road the
// card's table of saves still lists slot 4, so the next SAVE writes a system file listing both
// slots and both LOAD in the same run; the vibration the pad goes by is what OPTIONS shows; and the
// card screens open where the last SAVE left their slot list.
#include "game/audio/ee_sound.hpp"
#include "game/frontend/campaign.hpp"
#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/native_saves.hpp"
#include "game/frontend/options_screen.hpp"
#include "game/frontend/save_files.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/frontend/ui_options.hpp"
#include "game/machine/pad_report.hpp"
#include "game/machine/sim_memory.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/hud/ui_systems.hpp"
#include "tests/support/campaign_run.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::CampaignRun;

// The deployment menu's items on the first mission's layout.
constexpr std::uint8_t kKeepsSaveItem = 6, kKeepsOptionsItem = 7, kKeepsBackItem = 8;
// The slot the deployment's SAVE writes: five rows down the list of three, which scrolls by two.
constexpr int kDeploymentSlot = 4;
constexpr std::uint8_t kDeploymentScroll = 2;
// The slot the next SAVE writes, after the road.
constexpr int kNextSlot = 0;
// The OPTIONS screen's interactive state and its main page's exit row.
constexpr std::uint8_t kOptionsInteractive = 2;
constexpr std::uint8_t kOptionsExitRow = 5;

std::uint8_t vibration_of(const CampaignRun& run) { return run.u8(ee_sound::kVibrationEnable); }
// OPTIONS shows the option word's bit 20 as VIBRATION ON.
bool vibration_shown(const CampaignRun& run) {
    return (run.game->boot().read32(ui_options::kSettingsWord) & ui_options::kVibrationBit) != 0;
}

// SAVE on the deployment menu: its save screen, the cursor moved down to kDeploymentSlot, cross, the
// question answered yes, the report acknowledged; back on the menu.
void save_at_deployment(CampaignRun& run) {
    ASSERT_TRUE(run.choose(kKeepsSaveItem));
    ASSERT_TRUE(run.run_until([&] { return run.card_step() == 6; }));  // the slot list
    for (int i = 0; i < 16 && run.slot_cursor() != kDeploymentSlot; ++i) run.press(pad_button::kDown);
    ASSERT_EQ(run.slot_cursor(), kDeploymentSlot);
    run.press(pad_button::kCross);
    ASSERT_TRUE(run.has_message("save screen: slot 4 (empty: save?)"));
    ASSERT_TRUE(run.card_answer(pad_button::kCross));
    ASSERT_TRUE(run.run_until([&] { return run.has_message("save screen: slot 4 written"); }));
    ASSERT_TRUE(run.card_answer(pad_button::kCross));
    ASSERT_TRUE(run.run_until([&] { return run.in_menu_main(); }));
    ASSERT_EQ(run.u8(kCardMenuScroll), kDeploymentScroll);
    ASSERT_EQ(run.u8(kCardMenuCursor), kDeploymentSlot);
}

// OPTIONS on the deployment menu: cross on VIBRATION (the first row) turns it on, triangle takes the
// cursor to EXIT, cross there asks whether to save the changed settings; down to NO and cross.
void vibration_on_at_deployment(CampaignRun& run) {
    ASSERT_FALSE(vibration_shown(run));
    ASSERT_EQ(vibration_of(run), 0);
    ASSERT_TRUE(run.choose(kKeepsOptionsItem));
    ASSERT_TRUE(run.run_until([&] { return run.u8(options_fe::kState) == kOptionsInteractive; }));
    ASSERT_EQ(run.u8(ui_options::kMainRow), 0);
    run.press(pad_button::kCross);
    ASSERT_TRUE(vibration_shown(run));
    ASSERT_EQ(vibration_of(run), 1);
    run.press(pad_button::kTriangle);
    ASSERT_EQ(run.u8(ui_options::kMainRow), kOptionsExitRow);
    run.press(pad_button::kCross);
    run.press(pad_button::kDown);
    ASSERT_TRUE(
        run.run_until([&] { return run.has_message("options screen: the changed settings are not saved"); },
                      pad_button::kCross));
    ASSERT_TRUE(run.run_until([&] { return run.in_menu_main(); }));
    EXPECT_EQ(vibration_of(run), 1);
}

// A mission frame of a road: whether the player switches VIBRATION on the mission's OPTIONS first
// (the option word's bit flipped and applied, as that screen's row does), and the exit code the
// frame returns.
struct MissionFrame {
    bool switch_vibration;
    std::uint32_t exit;
};
struct KeepsRoad {
    const char* name;
    std::vector<MissionFrame> frames;  // none: BACK from the deployment menu instead of SORTIE
};

// The road from the deployment menu back to the front end; after it, the vibration byte the player
// last set.
void play_road(CampaignRun& run, const KeepsRoad& road, std::uint8_t& vibration) {
    if (road.frames.empty()) {
        ASSERT_TRUE(run.choose(kKeepsBackItem));
        ASSERT_TRUE(run.run_until([&] { return run.game->campaign_state() == 6; }));
        ASSERT_TRUE(run.has_message("deployment menu: back to the briefing"));
        return;
    }
    ASSERT_TRUE(run.sortie_by_menu());
    auto frames = std::make_shared<std::deque<MissionFrame>>(road.frames.begin(), road.frames.end());
    run.game->simulation_frame = [frames](Simulation& sim) -> std::uint32_t {
        if (frames->empty()) return 0;
        const MissionFrame f = frames->front();
        frames->pop_front();
        if (f.switch_vibration) {
            SimMemory mem = sim.memory();
            mem.write32(ui_options::kSettingsWord,
                        mem.read32(ui_options::kSettingsWord) ^ ui_options::kVibrationBit);
            UiSystems(sim).apply_sound_options();
        }
        return f.exit;
    };
    for (const MissionFrame& f : road.frames) {
        ASSERT_NE(run.game->mission(), nullptr);
        if (f.switch_vibration) vibration ^= 1;
        run.tick();
        if (f.exit == 2) {
            // The mission again from its boot, with the vibration the player left in it.
            ASSERT_NE(run.game->mission(), nullptr);
            SimMemory mem = run.game->mission()->memory();
            EXPECT_EQ(mem.read8(ee_sound::kVibrationEnable), vibration) << "in the restarted mission";
            EXPECT_EQ((mem.read32(ui_options::kSettingsWord) & ui_options::kVibrationBit) != 0,
                      vibration != 0);
        }
    }
    ASSERT_EQ(run.game->mission(), nullptr);
    ASSERT_EQ(run.game->phase(), kPhaseCampaign);
    ASSERT_EQ(run.game->last_exit_code(), static_cast<std::int32_t>(road.frames.back().exit));
}

// The slots the system file on disk lists as in use.
std::vector<int> system_file_slots(const std::filesystem::path& saves) {
    std::vector<std::uint8_t> table;
    std::string error;
    if (!read_save(system_file_path(saves), kSaveKindSystem, -1, kSystemPayloadSize, table, error))
        return {-1};
    std::vector<int> slots;
    for (int s = 0; s < kSaveSlotCount; ++s)
        if ((table[CardSystemFile::row(s) - CardSystemFile::kAddress] & CardSystemFile::kRowInUse) != 0)
            slots.push_back(s);
    return slots;
}

TEST(CampaignKeeps, WhatThePlayerSetsAtTheDeploymentOutlastsEachRoadOutOfIt) {
    const KeepsRoad roads[] = {
        {"the mission won", {{false, 4}}},
        {"the mission quit to the title", {{false, 3}}},
        {"the mission failed, back to the deployment", {{false, 5}}},
        {"BACK from the deployment menu", {}},
        {"a restart in place, then failed", {{true, 2}, {true, 5}}},
    };
    for (const KeepsRoad& road : roads) {
        SCOPED_TRACE(road.name);
        CampaignRun run;
        run.drawing = false;
        const std::filesystem::path saves = run.own_dir->path() / "saves";
        ASSERT_TRUE(run.to_deployment_menu());
        ASSERT_TRUE(run.run_until([&] { return run.in_menu_main(); }));
        save_at_deployment(run);
        if (HasFatalFailure()) return;
        vibration_on_at_deployment(run);
        if (HasFatalFailure()) return;

        std::uint8_t vibration = 1;
        play_road(run, road, vibration);
        if (HasFatalFailure()) return;

        // The vibration the pad goes by is the one OPTIONS shows, as the player last set it.
        EXPECT_EQ(vibration_of(run), vibration);
        EXPECT_EQ(vibration_shown(run), vibration != 0);
        // The card screens open where the deployment's SAVE left their slot list.
        EXPECT_EQ(run.u8(kCardMenuScroll), kDeploymentScroll);
        EXPECT_EQ(run.u8(kCardMenuCursor), kDeploymentSlot);

        // The next SAVE writes a system file that lists the deployment's slot beside its own, and
        // both slots load in the same run.
        ASSERT_TRUE(run.game->native_save_slot(kNextSlot)) << run.game->last_save_error();
        EXPECT_EQ(system_file_slots(saves), (std::vector<int>{kNextSlot, kDeploymentSlot}));
        EXPECT_TRUE(run.game->native_load_slot(kDeploymentSlot)) << run.game->last_save_error();
        EXPECT_TRUE(run.has_message("LOAD: slot 4 (mission 1, cycle 0)"));
        EXPECT_TRUE(run.game->native_load_slot(kNextSlot)) << run.game->last_save_error();
        EXPECT_EQ(system_file_slots(saves), (std::vector<int>{kNextSlot, kDeploymentSlot}));
    }
}

}  // namespace
}  // namespace mr
