// The message scenes played as whole screens before a mission: the deployment menu's briefing,
// the briefing screen's situation scene and the campaign's training offer. Each fades in, plays
// one entry of a scene the pre-mission screens loaded, fades out and reports; they only use the
// scenes and sprite sets, and allocate nothing.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/topic_scenes.hpp"

#include <string>

namespace mr {

namespace {

using namespace scene_ee;


// Fade channel 1, which the training offer drives itself: colour words (red, green, blue), level,
// target, step (f32) and frames left (s16).
constexpr std::uint32_t kFadeLevel1 = kEeFadeLevel + 4;
constexpr std::uint32_t kFadeTarget1 = kEeFadeTarget + 4;
constexpr std::uint32_t kFadeStep1 = kEeFadeStep + 4;
constexpr std::uint32_t kFadeFrames1 = kEeFadeFrames + 2;
// One second to black at 60 frames per second.
constexpr std::uint16_t kOfferFadeFrames = 60;
constexpr float kOfferFadeStep = 128.0f / 60.0f;

std::uint32_t panel_set(const FrontEnd& fe, std::uint32_t offset) {
    return fe.ee.read32(kPanelSets) + offset;
}

// The layout table of the briefing screen's set +48, placed and queued.
void situation_layout(const FrontEnd& fe) {
    fe.sprite_set_apply_layout(fe.ee.read32(kBriefingSets) + kSpriteSetSize, fe.ee.read32(kBriefingSetLayout),
                               1);
}

bool scenes_skipped(const FrontEnd& fe) { return fe.game != nullptr && fe.game->story_scenes_skipped(); }

}  // namespace

std::int32_t FrontEnd::deployment_briefing_scene() const {
    switch (ee.read8(kBriefingSceneState)) {
        case 0:
            if (briefing_scene_open_close(0)) {
                ee.write8(kBriefingSceneState, 1);
                message("deployment: briefing scene (FUN_001b9a40, brifng) started");
            }
            return 0;
        case 1: {
            briefing_panel_sprites(false);
            const std::uint32_t area = ee.read32(kDeploymentScene);
            const std::int32_t r = area != 0 ? MsgPlayer(*this, area).entry(0, 1) & 0xFF : 0;
            campaign_status_panel(0);
            if (r == 0) ee.write8(kBriefingSceneState, 2);
            return 0;
        }
        case 2:
            if (ee.read8(kBriefingSceneFadeFlag) != 0) {
                ee.write8(kBriefingSceneFadeFlag, 0);
                screen_fade(1, 2);
            }
            briefing_panel_sprites(true);
            campaign_status_panel(0);
            if (!fade_done(1)) return 0;
            ee.write8(kBriefingSceneFadeFlag, 1);
            ee.write8(kBriefingSceneState, 0);
            message("deployment: briefing scene (FUN_001b9a40) done");
            return 1;
        default:
            return 0;
    }
}

bool FrontEnd::briefing_scene_open_close(std::int32_t phase) const {
    if (ee.read8(kBriefingSceneFadeFlag) != 0) {
        ee.write8(kBriefingSceneFadeFlag, 0);
        if (phase == 0) {
            const std::uint16_t flags = ee.read16(kDeploymentFlags);
            if ((flags & kDeploymentBriefedBits) != 0) {
                screen_fade(0, 2);
            } else {
                // The first briefing of a deployment: from black over one second at 60 frames a second.
                set_frame_step(1);
                screen_fade(0, 1);
                ee.write8(kQuickFadeClearA, 0);
                ee.write8(kQuickFadeClearB, 0);
                ee.write16(kDeploymentFlags, flags | kDeploymentBriefed);
            }
        } else if (phase == 2) {
            screen_fade(1, 2);
        }
    }
    briefing_panel_sprites(true);
    campaign_status_panel(0);
    if (phase != 0 && phase != 2) return false;
    if (!fade_done(phase == 0 ? 0 : 1)) return false;
    ee.write8(kBriefingSceneFadeFlag, 1);
    return true;
}

void FrontEnd::briefing_panel_sprites(bool fading) const {
    const std::uint32_t frame = panel_set(*this, kSpriteSetSize);
    sprite_set_apply_layout(frame, ee.read32(kPanelLayouts + 4), 2);
    sprite_queue(frame, 0, kDrawPriorityNormal);
    const std::uint32_t border = panel_set(*this, 0);
    if (fading)
        sprite_set_apply_layout(border, ee.read32(kPanelLayouts), 2);
    else
        sprite_set_queue(border, kDrawPriorityNormal, true);
    sprite_queue(border, 0, kDrawPriorityNormal);
    sprite_queue(border, 1, kDrawPriorityNormal);
    sprite_set_queue(frame, kDrawPriorityNormal, true);
    sprite_queue(frame, 1, kDrawPriorityNormal);
    sprite_queue(frame, 2, kDrawPriorityNormal);
}

std::int32_t FrontEnd::situation_scene() const {
    if (ee.read8(kEeMissionNumber) == kMissionWithoutSituation) return 1;
    if (ee.read8(kEeRoundNumber) != 0) return 1;
    if (scenes_skipped(*this)) {
        message("briefing: story message scene (FUN_001bd778) skipped");
        return 1;
    }
    switch (ee.read8(kSituationState)) {
        case 0:
            if (situation_open_close(0)) {
                ee.write8(kSituationState, 1);
                message("briefing: situation scene (FUN_001bd778, stuat) started");
            }
            return 0;
        case 1:
            situation_layout(*this);
            if ((msg_scene_run(*this, ee.read32(kBriefingScene), 0, 0) & 0xFF) == 0)
                ee.write8(kSituationState, 2);
            return 0;
        case 2:
            if (!situation_open_close(2)) return 0;
            ee.write8(kSituationState, 0);
            message("briefing: situation scene (FUN_001bd778) done");
            return 1;
        default:
            return 1;
    }
}

bool FrontEnd::situation_open_close(std::int32_t phase) const {
    if (ee.read8(kSituationFadeFlag) != 0) {
        ee.write8(kSituationFadeFlag, 0);
        if (ee.read32(kEeFrameStep) != 1) set_frame_step(1);
        if (phase == 0)
            screen_fade(0, 2);
        else if (phase == 2)
            screen_fade(1, 2);
    }
    situation_layout(*this);
    if (phase != 0 && phase != 2) return false;
    if (!fade_done(phase == 0 ? 0 : 1)) return false;
    ee.write8(kSituationFadeFlag, 1);
    return true;
}

std::int32_t FrontEnd::training_offer() const {
    if (ee.read32(kTrainingOfferPhase) != 0) {
        // Closing: the answer once the fade has reached black.
        if (fade_level_state(1) != 1) return 0;
        ee.write32(kTrainingOfferPhase, 0);
        return static_cast<std::int32_t>(ee.read32(kTrainingOfferAnswer));
    }

    const std::uint32_t area = ee.read32(kBriefingScene);
    if (area == 0) {
        // Nothing can ask the question: the offer is declined at once rather than waited on for ever.
        if (game != nullptr)
            game->note_once("FUN_001235a0 training offer without a briefing scene: counted as declined");
        release_briefing_assets();
        ee.write32(kTrainingOfferAnswer, 0);
        return kTrainingOfferNoScene;
    }
    const std::int32_t r =
        MsgPlayer(*this, area).entry(static_cast<std::int16_t>(ee.read8(kEeMissionNumber)), 0);
    const std::int32_t answer = r >> 8;
    ee.write32(kTrainingOfferAnswer, static_cast<std::uint32_t>(answer));
    if (static_cast<std::uint32_t>(r) < 256) return 0;

    release_briefing_assets();
    for (const std::uint32_t colour : kEeFadeColours) ee.write32(colour + 4, 0);
    ee.write_float(kFadeLevel1, 0.0f);
    ee.write_float(kFadeTarget1, 128.0f);
    ee.write16(kFadeFrames1, kOfferFadeFrames);
    ee.write_float(kFadeStep1, kOfferFadeStep);
    ee.write32(kTrainingOfferPhase, ee.read32(kTrainingOfferPhase) + 1);
    message("campaign: training offer answered " + std::to_string(answer) + " (FUN_001235a0)");
    return 0;
}

}  // namespace mr
