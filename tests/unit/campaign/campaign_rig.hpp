// A Game whose later subsystems are recording stand-ins: the briefing and the deployment menu
// answer what the test scripts, the stage set-up, mission boot and scene teardown only record
// their calls, and the team roll and spoiler log keep what they were given. The campaign's EE
// words are reached through small helpers named as the campaign names them.
#pragma once

#include "game/frontend/campaign.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/topic_scenes.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "tests/support/front_end_machine.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mr::test {

struct SpoilerBlock {
    std::string title;
    std::vector<std::string> lines;
};

struct CampaignRig {
    FrontEndGame g;
    PremissionServices services;
    std::vector<std::string> calls;

    // What the stand-ins answer: the briefing (result, choice, entry) and the deployment menu.
    std::int32_t briefing_result = 0;
    std::uint16_t briefing_choice = 0;
    std::uint16_t briefing_entry = 0;
    std::int32_t menu_result = 0;
    // The team roll writes these lines; the fresh seed of a per-mission seed.
    std::vector<std::string> roll_lines;
    std::uint32_t fresh_seed = 0;
    std::vector<SpoilerBlock> spoiler_blocks;
    // The settings the roll was given (its seed) and its round and mission.
    std::vector<std::string> rolls;

    explicit CampaignRig(GameOptions options = {}, const FrontEndData& data = FrontEndData())
        : g(data, std::move(options)) {
        auto record = [this](std::string text) { calls.push_back(std::move(text)); };
        services.build_briefing_assets = [record](const FrontEnd&, std::int32_t m) {
            record("build_briefing_assets " + std::to_string(m));
        };
        services.build_campaign_objects = [record](const FrontEnd&) { record("build_campaign_objects"); };
        services.briefing_screen = [this, record](const FrontEnd&, std::uint16_t& choice,
                                                  std::uint16_t& entry) {
            record("briefing_screen " + std::to_string(choice) + " " + std::to_string(entry));
            choice = briefing_choice;
            entry = briefing_entry;
            return briefing_result;
        };
        services.release_briefing_assets = [record](const FrontEnd&) { record("release_briefing_assets"); };
        services.deployment_menu = [this, record](const FrontEnd&) {
            record("deployment_menu");
            return menu_result;
        };
        services.deployment_setup = [record](const FrontEnd&) { record("deployment_setup"); };
        services.build_deployment_assets = [record](const FrontEnd&) { record("build_deployment_assets"); };
        services.release_deployment_assets = [record](const FrontEnd&) {
            record("release_deployment_assets");
        };
        services.release_deployment_menu_objects = [record](const FrontEnd&) {
            record("release_deployment_menu_objects");
        };
        services.stage_setup = [record](const FrontEnd& fe, std::int32_t type) {
            fe.boot->write8(kEeStageType, static_cast<std::uint32_t>(type));
            record("stage_setup " + std::to_string(type));
        };
        services.mission_boot = [record](const FrontEnd&, std::int32_t restart) {
            record("mission_boot " + std::to_string(restart));
        };
        services.scene_teardown = [record](const FrontEnd&, std::int32_t flag) {
            record("scene_teardown " + std::to_string(flag));
        };
        services.new_random_seed = [this] { return fresh_seed; };
        services.roll_team_loadouts = [this, record](const FrontEnd&, const RandomizerSettings& s,
                                                     std::uint32_t round, std::uint32_t mission,
                                                     SupplyAllowance& allowance,
                                                     std::vector<std::string>& lines) {
            record("roll_team_loadouts");
            rolls.push_back("seed " + std::to_string(s.seed) + " round " + std::to_string(round) +
                            " mission " + std::to_string(mission));
            allowance.active = s.supplies;
            lines.insert(lines.end(), roll_lines.begin(), roll_lines.end());
        };
        services.append_spoiler_block = [this](const RandomizerSettings&, const std::string& title,
                                               const std::vector<std::string>& lines) {
            spoiler_blocks.push_back({title, lines});
        };
        game().services = &services;
    }

    Game& game() const { return *g.game; }
    BootImage& boot() const { return g.boot(); }
    std::int32_t step(std::int32_t continue_word = 0) const { return game().campaign_step(continue_word); }

    // The state as the machine would stand in it after its entry work (entered flag clear).
    void stand_in(std::int32_t state) const {
        game().set_campaign_state(state);
        boot().write32(kEeCampaignEntered, 0);
    }
    std::uint32_t entered() const { return boot().read32(kEeCampaignEntered); }

    std::uint8_t mission() const { return boot().read8(kEeMissionNumber); }
    void set_mission(std::uint8_t m) const { boot().write8(kEeMissionNumber, m); }
    std::uint8_t round_count() const { return boot().read8(kEeRoundNumber); }
    void set_round_count(std::uint8_t n) const { boot().write8(kEeRoundNumber, n); }
    std::uint16_t stage() const { return boot().read16(kEeStageNumber); }
    void set_stage(std::uint16_t s) const { boot().write16(kEeStageNumber, s); }
    std::uint32_t flags() const { return boot().read32(kEeSaveData); }
    void set_flags(std::uint32_t f) const { boot().write32(kEeSaveData, f); }
    std::uint32_t training_index() const { return (flags() >> 4) & 0xF; }
    void set_training_index(std::uint32_t k) const { set_flags((flags() & ~0xF0u) | (k << 4)); }
    std::uint32_t block() const { return boot().read32(kEeCampaignBlock); }
    void set_block(std::uint32_t b) const { boot().write32(kEeCampaignBlock, b); }
    std::uint8_t kind() const { return boot().read8(kEeDeploymentKind); }
    void set_kind(std::uint8_t k) const { boot().write8(kEeDeploymentKind, k); }
    void set_mission_stage(std::int32_t m, std::uint8_t s) const {
        boot().write8(kEeMissionStages + static_cast<std::uint32_t>(m), s);
    }
    void set_program_stage(std::int32_t p, std::uint8_t s) const {
        boot().write8(kEeProgramStages + static_cast<std::uint32_t>(p), s);
    }

    // The training offer's closing phase with its answer: the next call returns the answer once the
    // screen is black.
    void offer_answered(std::int32_t answer) const {
        boot().write32(scene_ee::kTrainingOfferPhase, 1);
        boot().write32(scene_ee::kTrainingOfferAnswer, static_cast<std::uint32_t>(answer));
        boot().write_float(kFadeLevels + 4, 128.0f);  // fade channel 1 black, no frames left
        boot().write16(kFadeFramesLeft + 2, 0);
    }
    static constexpr std::uint32_t kFadeLevels = kEeFadeLevel;
    static constexpr std::uint32_t kFadeFramesLeft = kEeFadeFrames;

    // Messages and notes added since the mark.
    std::size_t mark() const { return game().messages().size(); }
    std::vector<std::string> messages_since(std::size_t at) const {
        return {game().messages().begin() + static_cast<std::ptrdiff_t>(at), game().messages().end()};
    }
    bool noted(const std::string& text) const {
        return std::find(game().notes().begin(), game().notes().end(), text) != game().notes().end();
    }
    std::vector<std::string> take_calls() { return std::exchange(calls, {}); }
};

}  // namespace mr::test
