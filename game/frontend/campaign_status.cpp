// The campaign screens' header and status panel: the mission (or program) labels, the emblem, the
// SELECT indicator, and the panel with the mission targets, the stage picture and a percentage,
// which SELECT slides out of view and back.
#include "game/frontend/campaign.hpp"
#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/frame_words.hpp"

#include <cstdio>

namespace mr {

namespace {

namespace de = deploy_ee;

// The priorities rise in steps of 10: header and panel, then the percentage, then the SELECT
// indicator. Clip and unclip packets go in at the priority of the parts queued between them, so a
// part moved to another priority needs its own pair.
constexpr std::uint16_t kStatusHeaderPriority = 0x8014;
constexpr std::uint16_t kStatusPercentPriority = 0x801E;
constexpr std::uint16_t kStatusIndicatorPriority = 0x8028;
constexpr std::uint16_t kStatusSelectButton = 0x100;
constexpr std::int32_t kStatusSlideSound = 110;
// Offset added to the x of the panel parts when the panel is fully out; 0 is the resting place. At
// 20 per frame step the slide out reaches 400 after 20 steps, and the 21st gives 420, which is cut
// to 416.
constexpr std::int16_t kStatusPanelHidden = 416;
constexpr std::int32_t kStatusSlideStep = 20;
// Panel states.
constexpr std::int16_t kPanelShown = 0, kPanelSlidingOut = 1, kPanelHiddenState = 2, kPanelSlidingIn = 3;
// Sprites of set C0: the panel frame and the SELECT indicator while hidden and while shown.
constexpr std::int32_t kStatusPanelFrame = 38, kStatusIndicatorHidden = 39, kStatusIndicatorShown = 40;

std::int16_t panel_s16(const FrontEnd& fe, std::uint32_t address) {
    return static_cast<std::int16_t>(fe.ee.read16(address));
}

}  // namespace

// Goes through two pointers: the word holds the address of a packet object, and that object's
// kPacketStart field holds the address that enters the draw queue. The word must therefore be
// filled in before the first call.
void FrontEnd::queue_packet_word(std::uint32_t word, std::uint16_t priority) const {
    draw_queue_add(ee.read32(ee.read32(word) + kPacketStart), kDrawPackets, 1, priority);
}

// A premission service, when one is present, replaces the whole routine. Otherwise the labels are
// printed in either mode, and mode 1 also reads SELECT, moves the panel and prints the percentage.
// The state and offset it stores are what campaign_header places the panel with; this path returns
// 0.
std::int32_t FrontEnd::campaign_status_panel(std::int32_t mode) const {
    if (auto f = premission_entry(*this, &PremissionServices::campaign_status_panel))
        return (*f)(*this, mode);
    // Taken before the offset is advanced below, so the percentage is printed at the offset stored
    // by the previous call: x 500 at rest, 916 when hidden.
    const std::int16_t x_percent = static_cast<std::int16_t>(500 + panel_s16(*this, de::kPanelOffset));
    ee.write16(de::kSystemGlyphCount, 0);
    sprite_set_queue(de::kSystemGlyphs, kDrawPriorityNormal, true);

    const std::int16_t program = panel_s16(*this, roster_ee::kProgramMode);
    if (program == 0 || program == 1) {
        const bool mission = program == 0;
        if (mission)
            text_colour(de::kSystemText, 255, ee.read8(kEeRoundNumber) != 0 ? 50 : 142,
                        ee.read8(kEeRoundNumber) != 0 ? 50 : 152);
        else
            text_colour(de::kSystemText, 90, 90, 255);
        const float size = ee.read_float(mission ? de::kMissionLabelSize : de::kProgramLabelSize);
        ee_sprintf(de::kTextBuffer, mission ? de::kMissionLabel : de::kProgramLabel, {});
        text_print(61, 29, size, de::kSystemText, de::kTextBuffer, 0, 0);
        ee_sprintf(de::kTextBuffer, de::kNumberFormat,
                   {ee.read8(mission ? kEeMissionNumber : kEeProgramNumber)});
        text_print(91, 46, size, de::kSystemText, de::kTextBuffer, 0, 0);
    }
    if (mode != 1) return 0;

    std::int16_t state = panel_s16(*this, de::kPanelState);
    // SELECT counts only in the two resting states. During a slide it is ignored, so a slide runs
    // to its end before it can be reversed.
    if ((pad_buttons() & kStatusSelectButton) != 0 && (state == kPanelShown || state == kPanelHiddenState)) {
        state = state == kPanelShown ? kPanelSlidingOut : kPanelSlidingIn;
        sound_play(kStatusSlideSound);
    }
    const std::int32_t step = kStatusSlideStep * static_cast<std::int32_t>(ee.read32(kEeFrameStep));
    std::int32_t offset = panel_s16(*this, de::kPanelOffset);
    if (state == kPanelSlidingOut) {
        offset += step;
        if (offset > kStatusPanelHidden) {
            offset = kStatusPanelHidden;
            state = kPanelHiddenState;
        }
    } else if (state == kPanelSlidingIn) {
        offset -= step;
        // The last partial step snaps to 0, so the stored offset does not go negative. With a step
        // of 20 the offset falls from 416 to 36, then to 16, which is below 20 and becomes 0.
        if (offset < step) {
            offset = 0;
            state = kPanelShown;
        }
    }
    ee.write16(de::kPanelState, static_cast<std::uint16_t>(state));
    ee.write16(de::kPanelOffset, static_cast<std::uint16_t>(offset));

    queue_packet_word(de::kBasePacket, kStatusPercentPriority);
    sprite_set_queue(de::kSystemGlyphs, kStatusPercentPriority, true);
    queue_packet_word(de::kClipPacket, kStatusPercentPriority);

    const std::uint8_t t = ee.read8(de::kPercentByte);
    float value = 0.0f;
    // The byte is a fraction of 128: 64 gives 50 and 128 gives 100. Nothing caps it, so 255 would
    // print as 199. The products go through the eefp operations, which need the EeFpuScope around
    // them.
    if (t != 0) {
        EeFpuScope fpu;
        value = eefp::mulss(eefp::mulss(eefp::cvtsi2ss(t), 0.0078125f), 100.0f);
    }
    text_colour(de::kSystemText, 128, 128, 255);
    char text[32];
    std::snprintf(text, sizeof text, "%3.0f", static_cast<double>(value));
    boot->write_string(de::kTextBuffer, text);
    text_print(x_percent, 366, 0.5f, de::kSystemText, de::kTextBuffer, 1, 8);
    queue_packet_word(de::kUnclipPacket, kStatusPercentPriority);
    return 0;
}

// Without `full` only the emblem is drawn. With it come the indicator and the clipped panel, whose
// parts add the same offset to their own x and so slide as one.
void FrontEnd::campaign_header(bool full) const {
    const std::uint32_t block = ee.read32(campaign_ee::kCampaignBlock);
    const std::uint32_t c0 = block + campaign_ee::kSetC0;
    const std::uint32_t c1 = block + campaign_ee::kSetC1;
    const std::int32_t offset = panel_s16(*this, de::kPanelOffset);
    queue_packet_word(de::kBasePacket, kStatusHeaderPriority);
    sprite_set_queue(c0, kStatusHeaderPriority, true);

    const std::int16_t program = panel_s16(*this, roster_ee::kProgramMode);
    std::int32_t emblem = 0;
    if (program == 0) {
        // Mission numbers count from 1 and the emblem sprites from 0, so mission 1 takes sprite 0.
        emblem = ee.read8(kEeMissionNumber) - 1;
    } else if (program == 1) {
        // Two lookups: the chosen program gives its stage row, and the row gives the emblem. A
        // program mode other than 0 or 1 keeps emblem 0.
        const std::uint32_t row = ee.read8(kEeProgramStages + ee.read16(campaign_ee::kChosenProgram));
        emblem = static_cast<std::int8_t>(ee.read8(de::kProgramEmblems + row));
    }
    // The common file decides how many sprites C0 and C1 have; one past a set is left out.
    const auto shown = [&](std::uint32_t set, std::int32_t n) {
        return sprite_in_set(set, n, "deployment status panel", "the campaign screens' common file");
    };
    if (shown(c0, emblem)) {
        sprite_rgba(c0, emblem, 254, 128, 0, 128);
        sprite_scale(c0, emblem, 1.0f, 1.0f);
        sprite_move(c0, emblem, 376, 23);
        sprite_queue(c0, emblem, kStatusHeaderPriority);
    }
    if (!full) return;

    const std::int16_t state = panel_s16(*this, de::kPanelState);
    // No indicator is queued during a slide, which matches SELECT being ignored then.
    if (state == kPanelShown || state == kPanelHiddenState) {
        const std::int32_t indicator = state == kPanelShown ? kStatusIndicatorShown : kStatusIndicatorHidden;
        sprite_set_queue(c0, kStatusIndicatorPriority, true);
        if (shown(c0, indicator)) {
            sprite_move(c0, indicator, 547, 58);
            sprite_queue(c0, indicator, kStatusIndicatorPriority);
        }
    }
    queue_packet_word(de::kClipPacket, kStatusHeaderPriority);
    if (shown(c0, kStatusPanelFrame)) {
        sprite_move(c0, kStatusPanelFrame, offset + 376, 214);
        sprite_queue(c0, kStatusPanelFrame, kStatusHeaderPriority);
    }

    const std::uint32_t targets = ee.read32(de::kTargetField);
    const float text_x = static_cast<std::int16_t>(offset + 205);
    text_field_draw_line(text_x, 93.0f, targets, 0, kStatusHeaderPriority);
    text_field_draw_line(text_x, 183.0f, targets, 1, kStatusHeaderPriority);
    text_field_draw_line(static_cast<float>(static_cast<std::int16_t>(offset + 350)), 304.0f, targets, 2,
                         kStatusHeaderPriority);

    sprite_set_queue(c1, kStatusHeaderPriority, true);
    const std::int32_t picture =
        static_cast<std::int8_t>(ee.read8(de::kStagePictures + ee.read16(kEeStageNumber)));
    if (shown(c1, picture)) {
        sprite_move(c1, picture, offset + 255, 330);
        sprite_queue(c1, picture, kStatusHeaderPriority);
    }
    queue_packet_word(de::kUnclipPacket, kStatusHeaderPriority);
}

}  // namespace mr
