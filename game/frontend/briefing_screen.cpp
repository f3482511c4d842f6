// The briefing screen: a menu over the monitor picture with its noise, the notice panel, the menu's
// slide-in, the situation scene, the program select, OPTIONS and the save/load menu, and the title
// card that announces the chosen mission or program. All of its state lives in EE words; the
// campaign machine calls briefing_screen once a frame until it returns 1.
#include "game/frontend/campaign.hpp"
#include "game/frontend/ui_sprites.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/msg_scene.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/frontend/topic_scenes.hpp"
#include "game/frontend/ui_window_box.hpp"
#include "game/gfx/screen_fades.hpp"
#include "game/machine/frame_words.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace mr {

namespace {

namespace bse = campaign_ee;

// Briefing states.
constexpr std::uint8_t kStateSelect = 0, kStateSituation = 1, kStateProgram = 2, kStateCard = 5,
                       kStateOptions = 6, kStateSaveLoad = 7, kStateFinished = 255;
// The select's words.
constexpr std::uint32_t kSubState = 0x3A8ACC, kMenuChoice = 0x3A8ACD, kNoiseTimer = 0x3A8AC9,
                        kStreamWait = 0x3A8ACA, kNoticeFirst = 0x3A8ACE, kSlideFirst = 0x3A8AE0,
                        kFadeOutFirst = 0x3A8AF8, kNoticeCountdown = 0x3A8AD0, kSlideCountdown = 0x3A8AD4,
                        kNoticeSound = 0x3A8AD2, kNoticeOpened = 0x3A95A0, kSlideSpeed = 0x3A95A2,
                        kSlidePhase = 0x3A95A4, kLeftMission = 0x3A95A5, kLeftRound = 0x3A95A6,
                        kSlidePositions = 0x1EE2F20;
// Layout tables of the game's data.
using bse::kDescriptionYFive, bse::kDescriptionYFour, bse::kHighlightFive, bse::kHighlightFour,
    bse::kHighlightPositions, bse::kRowBackSprites, bse::kRowItemsFive, bse::kRowItemsFour, bse::kRowPositions,
    bse::kSlideSecondFive, bse::kSlideSecondFour, bse::kSlideSprites, bse::kSlideTargets;
constexpr std::uint32_t kFrameCounter = kEeFrameCounter;
constexpr std::uint32_t kFrameStepWord = kEeFrameStep;
constexpr std::uint32_t kFramesPerSecondWord = screen_fx::kFramesPerSecond;
// Fade channel 1's words.
constexpr std::uint32_t kChannel1Frames = kEeFadeFrames + 2, kChannel1Level = kEeFadeLevel + 4,
                        kChannel1Target = kEeFadeTarget + 4, kChannel1Step = kEeFadeStep + 4;
// Each colour has one word per channel, so channel 1 lies 4 bytes on. The frame counts are 16-bit,
// which is why theirs lies only 2 bytes on.
constexpr std::array<std::uint32_t, 3> kChannel1Colours = {kEeFadeColours[0] + 4, kEeFadeColours[1] + 4,
                                                           kEeFadeColours[2] + 4};
// The title card's words.
constexpr std::uint32_t kCardState = 0x3A8A68, kCardEntered = 0x3A8A69, kCardLeaveFirst = 0x3A8A6E,
                        kCardMusic = 0x3A8A50, kCardSprite = 0x3A8A54, kCardFrames = 0x3A8A58,
                        kCardAlpha = 0x3A8A5C, kCardSound = 0x3A8A60, kCardVoice = 0x3A8A64,
                        kCardWait = 0x3A8A6A, kCardCounter = 0x3A8A6C;
constexpr std::uint32_t kTitleDelay = 0x3A7CD8;  // f32 seconds before the title shows
constexpr std::uint32_t kVoiceIds = 0x33B910, kMissionVoices = 0x33BAA0, kProgramTitleSprites = 0x33B8A8;
constexpr std::uint32_t kCaptionText = 0x1EE2EE0;
constexpr std::uint32_t kMissionFormat = 0x3A0810, kTrainingFormat = 0x3A0820, kProgramFormat = 0x3A0830;
constexpr std::uint32_t kProgramSoundBytes = roster_ee::kSortiePilots;  // three bytes
// The prompt marker's alpha per phase.
constexpr std::uint32_t kMarkerAlphas = ui_sprites::kCursorAlphas;

constexpr std::int32_t kBriefingMusic = 4174;
constexpr std::int32_t kMissionMusic = 38, kProgramMusic = 37, kTrainingSound = 94;
constexpr std::uint16_t kBriefingPriority = kDrawPriorityNormal;
constexpr std::uint16_t kPadDecide = 0x40, kPadStart = 0x800, kPadCancel = 0x10;
// Programs 34 to 39 count as training: they get their own sound, caption format and numbering.
constexpr std::int32_t kLastSimulator = 33;
constexpr std::uint32_t kSimulatorCount = 39;

std::uint32_t briefing_set(const FrontEnd& fe, std::uint32_t i) {
    return fe.ee.read32(bse::kBriefingSets) + 48 * i;
}
// Reads a halfword with its sign, which positions left of the screen (-160) and the chosen program
// -1 depend on.
std::int16_t s16(const FrontEnd& fe, std::uint32_t at) { return static_cast<std::int16_t>(fe.ee.read16(at)); }
// True when the menu has no situation row, under the same conditions that keep the situation scene
// from being loaded.
bool four_items(const FrontEnd& fe) {
    return fe.ee.read8(kEeRoundNumber) != 0 ||
           fe.ee.read8(kEeMissionNumber) == scene_ee::kMissionWithoutSituation;
}
// Channel 1 carries the fade to black, so a level other than zero means the picture is still
// covered even when no frames are left to run.
bool fade1_running(const FrontEnd& fe) {
    return fe.ee.read16(kChannel1Frames) != 0 || fe.ee.read_float(kChannel1Level) != 0.0f;
}

// Programs newly opened are announced: state 1 becomes 2; true when any was.
bool announce_programs(const FrontEnd& fe) {
    bool any = false;
    for (std::uint32_t i = 0; i < kSimulatorCount; ++i) {
        if (fe.ee.read8(kEeProgramStates + 1 + i) != 1) continue;
        fe.ee.write8(kEeProgramStates + 1 + i, 2);
        any = true;
    }
    return any;
}

// The menu's cursor back at the last menu position when that row is shown.
void cursor_back(const FrontEnd& fe) {
    const std::uint32_t list = fe.ee.read32(bse::kBriefingMenu);
    const std::uint8_t last = fe.ee.read8(bse::kLastMenuPosition);
    // A stored position outside the list leaves the cursor where it is. That covers 255, which
    // briefing_menu stores while nothing is chosen, and position 4 in a list of four.
    if (static_cast<std::int32_t>(last) < static_cast<std::int8_t>(fe.ee.read8(list + 145)))
        fe.ee.write8(list + 146, last);
}

// The noise timer's step: counts down, and at 0 the whole-picture noise ends.
void noise_timer_step(const FrontEnd& fe) {
    // A timer of 30 lasts 30 calls of counting down; the 31st finds 0 and clears kWhole, after
    // which only the band is disturbed.
    const std::uint8_t t = fe.ee.read8(kNoiseTimer);
    if (t > 0) {
        fe.ee.write8(kNoiseTimer, t - 1u);
    } else {
        const std::uint32_t record = fe.ee.read32(bse::kBriefingNoise);
        fe.ee.write32(record + bse::noise::kFlags,
                      fe.ee.read32(record + bse::noise::kFlags) & ~bse::noise::kWhole);
    }
}

void briefing_log(const FrontEnd& fe, std::string text) {
    if (fe.game != nullptr) fe.game->add_message(std::move(text));
}
void briefing_note(const FrontEnd& fe, const char* text) {
    if (fe.game != nullptr) fe.game->note_once(text);
}

}  // namespace

// Runs one frame of the state in kEeBriefingState. It returns 0 until the title card has ended,
// then 1 with kind and program filled in; they are not written before that. If the services supply
// this entry, they replace the whole screen.
std::int32_t FrontEnd::briefing_screen(std::uint16_t& kind, std::uint16_t& program) const {
    if (auto f = premission_entry(*this, &PremissionServices::briefing_screen))
        return (*f)(*this, kind, program);
    draw_queue_add_default(ee.read32(ee.read32(bse::kBriefingBackground)));
    // The word keeps the stream from being restarted every frame; release_briefing_assets sets it
    // back to 0.
    if (ee.read16(bse::kBriefingMusic) == 0) {
        stream_start(kBriefingMusic, 1);
        ee.write16(bse::kBriefingMusic, 1);
    }
    switch (ee.read8(kEeBriefingState)) {
        case kStateSelect: {
            // Tests bytes 0 and 2 of the little-endian word that begins at the mission number.
            // When both are zero there is no menu and the title card comes at once.
            if ((ee.read32(kEeMissionNumber) & 0xFF00FF) == 0) {
                ee.write8(kEeBriefingState, kStateCard);
                break;
            }
            // The select returns the number of the next state itself, or 0 while it is still
            // running, so the result can be stored directly.
            const std::int32_t c = briefing_select();
            if (c != 0) {
                // Remembered so that the save/load state can tell whether a save of another
                // mission or round was loaded.
                ee.write8(kLeftRound, ee.read8(kEeRoundNumber));
                ee.write8(kLeftMission, ee.read8(kEeMissionNumber));
                ee.write8(kEeBriefingState, static_cast<std::uint32_t>(c));
            }
            break;
        }
        case kStateSituation:
            if (situation_scene() == 1) ee.write8(kEeBriefingState, kStateSelect);
            break;
        case kStateProgram:
            ee.write16(bse::kChoiceKind, 1);
            // A chosen program of -1 means the player backed out, which leads back to the menu
            // instead of the card.
            if (program_select() == 1)
                ee.write8(kEeBriefingState,
                          s16(*this, bse::kChosenProgram) == -1 ? kStateSelect : kStateCard);
            break;
        case kStateCard:
            // The frame that ends the card still returns 0. The next call finds 255, takes the
            // default branch and reports the choice.
            if (title_card()) ee.write8(kEeBriefingState, kStateFinished);
            break;
        case kStateOptions:
            if (options_screen() == 1) ee.write8(kEeBriefingState, kStateSelect);
            break;
        case kStateSaveLoad: {
            if (save_load_menu(0) != 1) break;
            ee.write8(kEeBriefingState, kStateSelect);
            // A loaded save can bring newly opened programs with it, so the notice is raised here
            // as well as when the assets are built.
            if (announce_programs(*this)) ee.write16(bse::kNoticeFlags, ee.read16(bse::kNoticeFlags) | 0x10);
            const std::uint8_t mission = ee.read8(kEeMissionNumber);
            if (mission != ee.read8(kLeftMission) || ee.read8(kEeRoundNumber) != ee.read8(kLeftRound)) {
                // A save of another mission was loaded: the briefing follows it.
                ee.write32(0x3A8250, 0x11DA00);
                // The old scene belongs to the mission that was left, so it is released before the
                // new one takes its word.
                const std::uint32_t scene = ee.read32(bse::kBriefingScene);
                if (scene != 0) {
                    msg_scene_release(scene);
                    ee.write32(bse::kBriefingScene, 0);
                }
                if (mission != scene_ee::kMissionWithoutSituation && ee.read8(kEeRoundNumber) == 0) {
                    ee.write32(bse::kBriefingScene, msg_scene_load(*boot, 1, mission, 0));
                    // Puts the cursor back on the save/load row, which is position 3 in the
                    // five-item menu and 2 in the menu without the situation row.
                    ee.write8(bse::kLastMenuPosition, 3);
                } else {
                    ee.write8(bse::kLastMenuPosition, 2);
                }
                briefing_log(*this, "briefing: a save of mission " + std::to_string(mission) +
                                        " was loaded (the briefing follows it)");
            }
            // Choosing save/load stopped all streams, so the briefing music has to be started
            // again.
            stream_start(kBriefingMusic, 1);
            ee.write32(0x3A8254, 0x11D6A0);
            break;
        }
        // Reached with 255 after the card, and with any other value that has no case. The state
        // returns to the select for the next briefing.
        default:
            kind = ee.read16(bse::kChoiceKind);
            program = ee.read16(bse::kChosenProgram);
            ee.write8(kEeBriefingState, kStateSelect);
            return 1;
    }
    return 0;
}

// Goes through notice, slide-in, menu and fade-out, one step per frame, and returns the chosen
// state once the screen is black. Each helper re-arms its own first-frame flag when it finishes,
// so the sequence can run again on the next visit.
std::int32_t FrontEnd::briefing_select() const {
    switch (ee.read8(kSubState)) {
        case 0:
            if (briefing_notice()) {
                ee.write8(kSubState, 1);
                ee.write8(kMenuChoice, 0);
            }
            return 0;
        case 1:
            if (briefing_menu_slide_in()) {
                ee.write8(kSubState, 2);
                ee.write8(kMenuChoice, 0);
            }
            return 0;
        case 2: {
            const std::int32_t d = briefing_menu(1);
            if (d != 0) {
                ee.write8(kMenuChoice, static_cast<std::uint32_t>(d));
                ee.write8(kSubState, 3);
            }
            return 0;
        }
        case 3:
            if (ee.read8(kFadeOutFirst) != 0) {
                screen_fade(1, 2);
                ee.write8(kFadeOutFirst, 0);
            }
            // The menu is still drawn during the fade, but with input 0, so the choice already
            // stored cannot change.
            briefing_menu(0);
            // Waits for black and, if the choice stopped the streams, for them to report 0 as
            // well.
            if (!fade_done(1) || (ee.read16(kStreamWait) != 0 && stream_status(-1) != 0)) return 0;
            ee.write16(kStreamWait, 0);
            // Everything is put back for the next visit before the choice is returned: the fade
            // flag, the sub-state and 30 calls of whole-picture noise.
            ee.write8(kFadeOutFirst, 1);
            ee.write8(kSubState, 0);
            ee.write8(kNoiseTimer, 30);
            return ee.read8(kMenuChoice);
        default:
            return 0;
    }
}

// Shows the picture clearing up and, if any notice bits are set, the panel that lists them. It
// returns true once there is nothing left to confirm and the fade-in is over.
bool FrontEnd::briefing_notice() const {
    const std::uint32_t record = ee.read32(bse::kBriefingNoise);
    if (ee.read8(kNoticeFirst) != 0) {
        ee.write8(kNoticeFirst, 0);
        if (static_cast<std::int32_t>(ee.read32(kFrameStepWord)) != 1) set_frame_step(1);
        cursor_back(*this);
        screen_fade(0, 2);
        // The countdown doubles as the noise amplitude: it starts at 10 and falls by one per call
        // to 2, where it stays.
        ee.write16(kNoticeCountdown, 10);
        ee.write8(kNoticeOpened, 0);
        // Disturbs the whole picture instead of the band until noise_timer_step has used up the 30
        // calls set below.
        ee.write32(record + bse::noise::kFlags, ee.read32(record + bse::noise::kFlags) | bse::noise::kWhole);
        ee.write8(kNoiseTimer, 30);
    }
    briefing_background();
    const std::uint16_t flags = ee.read16(bse::kNoticeFlags);
    std::int32_t n = 0;
    // Bit 0 is counted for the box height although the loop below draws no line for it.
    for (std::uint32_t bit = 0; bit < 5; ++bit) n += (flags >> bit) & 1;
    const std::int16_t countdown = s16(*this, kNoticeCountdown);
    if (countdown >= 0) ee.write16(record + bse::noise::kAmplitude, static_cast<std::uint16_t>(countdown));
    monitor_noise(record, true);
    // Behind the black only the picture is kept going; the sound, the timers and the panel wait
    // until channel 1 is clear.
    if (fade1_running(*this)) return false;

    // The flag holds the sound to once per visit; it is set again when the notice step ends.
    if (n > 0 && ee.read8(kNoticeSound) == 1) {
        sound_play(kSoundCancel);
        ee.write8(kNoticeSound, 0);
    }
    noise_timer_step(*this);
    if (countdown > 2) ee.write16(kNoticeCountdown, static_cast<std::uint16_t>(countdown - 1));

    if (flags != 0) {
        const std::uint32_t box = ee.read32(bse::kCampaignWindowBox);
        // Each counted bit adds 28 to the height and bit 4 adds 28 more. Flags 0x14 give n = 2, so
        // three rows and a bottom edge of 239.
        const float bottom = static_cast<float>(28 * ((flags & 0x10) != 0 ? n + 1 : n) + 155);
        const float corners[8] = {120, 140, 520, 140, 520, bottom, 120, bottom};
        for (std::uint32_t i = 0; i < 8; ++i) set_box_float(box, window_box::kCorners / 4 + i, corners[i]);
        const std::uint8_t line[4] = {64, 255, 64, 128}, fill[4] = {1, 1, 1, 96};
        for (std::uint32_t i = 0; i < 4; ++i) {
            ee.write8(box + window_box::kLineColour + i, line[i]);
            ee.write8(box + window_box::kTargetFill + i, fill[i]);
        }
        ee.write8(box + window_box::kMode, 0);
        window_box_update(box);
        draw_prompt_marker(0, 500, 400);
        const std::uint32_t text = ee.read32(bse::kBriefingText);
        float y = 150;
        for (std::uint32_t bit = 1; bit <= 4; ++bit) {
            if ((flags & (1u << bit)) == 0) continue;
            text_field_draw_line(140, y, text, static_cast<std::int16_t>(bit + 4), kBriefingPriority);
            y += 28;
        }
        // One press dismisses all notices together. The panel is gone on the next frame, when the
        // flags read 0.
        if ((pad_buttons() & (kPadStart | kPadDecide | kPadCancel)) != 0) {
            ee.write16(bse::kNoticeFlags, 0);
            sound_play(87);
        }
        return false;
    }
    if (!fade_done(0)) return false;
    ee.write8(kNoticeFirst, 1);
    ee.write8(kNoticeSound, 1);
    return true;
}

// Brings the rows in from the left at one height, then lets them drop to their places. kSlidePhase
// is 0 for the sideways move and 1 for the drop; the menu follows when the last row has landed and
// the fade-in is done.
bool FrontEnd::briefing_menu_slide_in() const {
    const bool four = four_items(*this);
    const std::uint32_t count = four ? 4 : 5;
    const std::uint32_t record = ee.read32(bse::kBriefingNoise);
    const std::uint32_t set = briefing_set(*this, 0);
    if (ee.read8(kSlideFirst) != 0) {
        ee.write8(kSlideFirst, 0);
        cursor_back(*this);
        // Each position is a pair of halfwords, x then y. All five are reset even when only four
        // rows are shown.
        for (std::uint32_t i = 0; i < 5; ++i) {
            ee.write16(kSlidePositions + 4 * i, static_cast<std::uint16_t>(-160));
            ee.write16(kSlidePositions + 4 * i + 2, 81);
        }
        ee.write16(kSlideCountdown, 10);
        ee.write16(kSlideSpeed, 2);
        ee.write8(kSlidePhase, 0);
    }
    briefing_background();
    noise_timer_step(*this);
    const std::int16_t countdown = s16(*this, kSlideCountdown);
    if (countdown >= 0) ee.write16(record + bse::noise::kAmplitude, static_cast<std::uint16_t>(countdown));
    monitor_noise(record, true);

    const std::int32_t step = static_cast<std::int32_t>(ee.read32(kFrameStepWord));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t at = kSlidePositions + 4 * i;
        std::int32_t x = s16(*this, at), y = s16(*this, at + 2);
        if (ee.read8(kSlidePhase) == 0) {
            // The min stops a row exactly at its target, which the equality tests below rely on.
            // At a frame step of 1 the first call moves x from -160 to -140.
            x = std::min(x + 20 * step, static_cast<std::int32_t>(s16(*this, kSlideTargets + 4 * i)));
        } else {
            y = std::min(y + s16(*this, kSlideSpeed),
                         static_cast<std::int32_t>(s16(*this, kSlideTargets + 4 * i + 2)));
            // The speed grows after each row, not once per frame, so lower rows fall faster. At a
            // step of 1 the first drop moves the rows by 2, 4, 6 and 8, as long as none reaches
            // its target.
            ee.write16(kSlideSpeed, static_cast<std::uint16_t>(s16(*this, kSlideSpeed) + 2 * step));
        }
        ee.write16(at, static_cast<std::uint16_t>(x));
        ee.write16(at + 2, static_cast<std::uint16_t>(y));
        const std::int32_t first = s16(*this, kSlideSprites + 2 * i);
        const std::int32_t second = s16(*this, (four ? kSlideSecondFour : kSlideSecondFive) + 2 * i);
        sprite_move(set, first, x, y);
        sprite_queue(set, first, kBriefingPriority);
        sprite_move(set, second, x, y);
        sprite_rgba(set, second, 128, 128, 128, 64);
        sprite_queue(set, second, kBriefingPriority);
    }
    // Offset 12 is the x of row 3, which exists in both menus. Its arrival starts the drop for all
    // rows.
    if (s16(*this, kSlidePositions + 12) == s16(*this, kSlideTargets + 12)) ee.write8(kSlidePhase, 1);
    if (countdown > 2) ee.write16(kSlideCountdown, static_cast<std::uint16_t>(countdown - 1));

    const std::uint32_t last = count - 1;
    if (s16(*this, kSlidePositions + 4 * last + 2) != s16(*this, kSlideTargets + 4 * last + 2) ||
        !fade_done(0))
        return false;
    // Re-armed only on the way out, so the next visit starts again from the left edge.
    ee.write8(kSlideFirst, 1);
    ee.write16(record + bse::noise::kAmplitude, 2);
    const std::uint32_t list = ee.read32(bse::kBriefingMenu);
    // cursor_back checks the position against the byte at 145, so the counts are written before it
    // is called. briefing_menu then writes the real count on each of its frames.
    ee.write8(list + 144, 5);
    ee.write8(list + 145, 5);
    cursor_back(*this);
    return true;
}

// Draws the menu for one frame and returns the next state, or 0 if nothing was chosen. With input
// 0 it only draws, which briefing_select uses while fading out.
std::int32_t FrontEnd::briefing_menu(std::int32_t input) const {
    const bool four = four_items(*this);
    const std::int32_t count = four ? 4 : 5;
    const std::uint32_t set = briefing_set(*this, 0);
    // The colour table of bank 13, which the cursor sprite uses, is moved only on even frame
    // counts.
    if ((ee.read32(kFrameCounter) & 1) == 0)
        bank_clut_move(bank_chain_nth(*boot, ee.read32(set + 24), 13), 1, 15);
    noise_timer_step(*this);
    monitor_noise(ee.read32(bse::kBriefingNoise), true);

    const std::uint32_t list = ee.read32(bse::kBriefingMenu);
    list_set_cursor_sprite(list, set, -1, 0, 0);
    list_layout(list, set, 0, 0, 0);
    briefing_background();
    sprite_queue(set, 1, kBriefingPriority);
    ee.write8(list + 144, static_cast<std::uint32_t>(count));
    ee.write8(list + 145, static_cast<std::uint32_t>(count));
    // Item 4 is the situation row and is left out of the short list.
    if (four)
        list_set_items(list, {3, 5, 6, 7});
    else
        list_set_items(list, {3, 4, 5, 6, 7});
    // Both menus use the same row positions and back sprites; only the item sprites come from
    // separate tables.
    for (std::uint32_t k = 0; k < static_cast<std::uint32_t>(count); ++k) {
        const std::int32_t x = s16(*this, kRowPositions + 4 * k), y = s16(*this, kRowPositions + 4 * k + 2);
        const std::int32_t back = s16(*this, kRowBackSprites + 2 * k);
        sprite_move(set, s16(*this, (four ? kRowItemsFour : kRowItemsFive) + 2 * k), x, y);
        sprite_move(set, back, x, y);
        sprite_queue(set, back, kBriefingPriority);
    }
    list_input(list, input, true);
    const std::int32_t r = list_draw(list, set, 0);
    list_place_cursor(list, set, set, 13, 2, -2);

    const std::uint32_t o = static_cast<std::uint32_t>(static_cast<std::int8_t>(ee.read8(list + 146)));
    // A choice r is stored as the zero-based row r - 1. Without one, r = 0 becomes 255, which
    // cursor_back ignores. Skipping this at input 0 keeps the stored row through the fade-out.
    if (input != 0) ee.write8(bse::kLastMenuPosition, static_cast<std::uint32_t>(r - 1) & 0xFF);
    const std::int32_t highlight = s16(*this, (four ? kHighlightFour : kHighlightFive) + 2 * o);
    sprite_move(set, highlight, s16(*this, kHighlightPositions + 4 * o),
                s16(*this, kHighlightPositions + 4 * o + 2));
    sprite_rgba(set, highlight, 128, 128, 128, 128);
    sprite_queue(set, highlight, kBriefingPriority);
    static constexpr std::array<std::int16_t, 4> kFourLines = {0, 2, 3, 4};
    const std::int16_t line =
        four ? (o < 4 ? kFourLines[o] : static_cast<std::int16_t>(-1)) : static_cast<std::int16_t>(o);
    text_field_draw_line(45, ee.read_float(four ? kDescriptionYFour : kDescriptionYFive),
                         ee.read32(bse::kBriefingText), line, kBriefingPriority);

    // The choice: the mission (title card), the situation scene, the program select, save/load or
    // OPTIONS.
    const auto choose = [&](std::uint16_t kind, std::int32_t state, bool stop_streams) {
        // The kind is stored at the moment of choice because the title card and its caption read
        // it later. The wait flag makes briefing_select hold back until the stopped streams are
        // silent.
        ee.write16(bse::kChoiceKind, kind);
        if (stop_streams) {
            stream_stop_all();
            ee.write16(kStreamWait, 1);
        }
        return state;
    };
    // Rows from the second on move up by one, so both menus share the switch: row 2 of four
    // becomes item 3, the program select, while row 1 stays the mission.
    const std::int32_t item = four && r >= 2 ? r + 1 : r;  // the four-item menu has no situation row
    switch (item) {
        case 1:
            // A mission is reported with program 0; the program select fills in this word for kind
            // 1.
            ee.write16(bse::kChosenProgram, 0);
            return choose(0, kStateCard, true);
        case 2:
            return choose(2, kStateSituation, false);
        case 3:
            return choose(1, kStateProgram, false);
        case 4:
            return choose(2, kStateSaveLoad, true);
        case 5:
            return choose(2, kStateOptions, false);
        default:
            return 0;
    }
}

// The layout is applied first and sprite 0 moved afterwards, so that its fixed place at (336, 208)
// is the one that counts.
void FrontEnd::briefing_background() const {
    const std::uint32_t set = briefing_set(*this, 0);
    sprite_set_apply_layout(set, ee.read32(bse::kBriefingLayouts), 2);
    sprite_move(set, 0, 336, 208);
    sprite_queue(set, 0, kBriefingPriority);
}

// Disturbs the monitor picture by writing into the pixels of its bank. With restore set the clean
// copy is put back first, which removes the rows shifted on the previous frame.
void FrontEnd::monitor_noise(std::uint32_t record, bool restore) const {
    namespace nz = bse::noise;
    const std::uint32_t bank = ee.read32(record + nz::kBank);
    // The pixels follow a 16-byte header, the same layout from which briefing_sprite_set took the
    // copy.
    const std::uint32_t pixels = bank + ee.read32(bank + 8) + 16;
    const std::uint32_t copy = ee.read32(record + nz::kCopy);
    const std::int32_t rows = s16(*this, record + nz::kRows);
    const std::int32_t row_bytes = s16(*this, record + nz::kRowBytes);
    if (restore)
        for (std::int32_t k = 0; k < rows * row_bytes; ++k)
            ee.write8(pixels + static_cast<std::uint32_t>(k), ee.read8(copy + static_cast<std::uint32_t>(k)));
    const std::uint32_t flags = ee.read32(record + nz::kFlags);
    const std::int32_t half = s16(*this, record + nz::kHeight) / 2;
    std::int32_t position = s16(*this, record + nz::kPosition);
    if ((flags & nz::kMoves) != 0) {
        // The band moves down one row per call and starts again above the picture once it has left
        // at the bottom. With 100 rows and a half height of 8 the position runs from -8 to 108.
        position = position - half < rows ? position + 1 : -half;
        ee.write16(record + nz::kPosition, static_cast<std::uint16_t>(position));
    }
    std::int32_t first = 0, end = rows;
    // Clips the band to the picture: position 3 with half 8 gives rows 0 to 10, and position -8
    // gives none.
    if ((flags & nz::kWhole) == 0) {
        first = std::max(position - half, 0);
        end = std::min(position + half, rows);
    }
    const std::int16_t amplitude = s16(*this, record + nz::kAmplitude);
    // The range is made odd so that shifts to both sides are equally wide. Amplitude 10 gives 11,
    // and a w from 0 to 10 then yields shifts from -5 to 5.
    const std::uint32_t odd = static_cast<std::uint16_t>((amplitude - (amplitude >> 15)) | 1);
    // All bytes of a row share one random shift and are read from the clean copy, so rows already
    // written do not affect the result.
    for (std::int32_t i = first; i < end; ++i) {
        const std::int32_t w = static_cast<std::int32_t>(boot->random(odd));
        const std::int16_t shift = static_cast<std::int16_t>(w - amplitude / 2);
        const std::uint32_t row = static_cast<std::uint32_t>(i * row_bytes);
        for (std::int32_t k = 0; k < row_bytes; ++k)
            ee.write8(pixels + row + static_cast<std::uint32_t>(k),
                      ee.read8(copy + row + static_cast<std::uint32_t>(k + shift)));
    }
}

// Announces the choice in three states: 0 opens the card and starts its sound, 1 shows title and
// caption until the audio ends or a button is pressed, 2 fades to black. It returns true once,
// after resetting its words for the next card.
bool FrontEnd::title_card() const {
    const std::uint32_t h = ee.read32(bse::kCampaignBlock);
    const std::uint32_t back = h + bse::kSetC3;
    const std::uint16_t kind = ee.read16(bse::kChoiceKind);
    const std::int32_t program = s16(*this, bse::kChosenProgram);
    const std::uint32_t mission = ee.read8(kEeMissionNumber);
    // Read afresh on each use, because state 0 changes the sprite number and state 1 the alpha
    // within the same call.
    const auto sprite_f = [&] { return static_cast<std::int32_t>(ee.read32(kCardSprite)); };
    const auto alpha = [&] { return static_cast<std::uint8_t>(ee.read32(kCardAlpha)); };
    const auto program_byte = [&] {
        return ee.read8(kEeProgramStages + static_cast<std::uint32_t>(program));
    };

    switch (ee.read8(kCardState)) {
        case 0: {
            // The entered byte is left at 1 by the previous card, so it differs from state 0 on
            // the first frame only. Writing 0 makes the two equal until the fade-in is over.
            if (ee.read8(kCardState) != ee.read8(kCardEntered)) {
                ee.write8(kCardEntered, 0);
                ee.write16(bse::kNoticeFlags, 0);
                if (announce_programs(*this)) ee.write16(bse::kNoticeFlags, 16);
                screen_fade(0, 1);
                // The briefing music is stopped only if it reports 1 or 2; state 2 later waits
                // until it reports 0.
                const std::int32_t status = stream_status(kBriefingMusic);
                if (status == 1 || status == 2) stream_stop(kBriefingMusic);
                if (kind == 0) {
                    ee.write32(kCardMusic, kMissionMusic);
                    stream_start(kMissionMusic, 0);
                } else if (kind == 1 && program > kLastSimulator) {
                    // A music word of 0 marks a training card: it plays a sound instead of a
                    // stream, ends by the frame count in state 1 and stops the sound through the
                    // stored handle.
                    ee.write32(kCardMusic, 0);
                    ee.write32(kCardSound, sound_play(kTrainingSound));
                    for (std::uint32_t i = 0; i < 3; ++i) ee.write8(kProgramSoundBytes + i, 255);
                } else if (kind == 1) {
                    ee.write32(kCardMusic, kProgramMusic);
                    stream_start(kProgramMusic, 0);
                } else if (kind == 2 && ee.read32(kCardMusic) != 0) {
                    stream_start(static_cast<std::int32_t>(ee.read32(kCardMusic)), 0);
                }
                // Missions count from 1 and title sprites from 0, so mission 5 uses sprite 4;
                // mission 0 shares sprite 0 with mission 1. Programs look theirs up through their
                // stage byte, and kind 2 keeps the sprite already stored.
                if (kind == 0)
                    ee.write32(kCardSprite, mission == 0 ? 0 : mission - 1);
                else if (kind == 1)
                    ee.write32(kCardSprite, static_cast<std::uint32_t>(static_cast<std::int8_t>(
                                                ee.read8(kProgramTitleSprites + program_byte()))));
                sprite_scale(h, sprite_f(), 2.0f, 2.0f);
                sprite_move(h, sprite_f(),
                            (static_cast<std::int32_t>(ee.read32(kScreenWidth)) >> 1) -
                                static_cast<std::int32_t>(ee.read32(kScreenMarginX)),
                            static_cast<std::int32_t>(ee.read32(kScreenLines)) / 2);
                sprite_rgba(h, sprite_f(), 255, 255, 255, alpha());
            }
            sprite_set_queue(back, kBriefingPriority, true);
            sprite_queue(back, 0, kBriefingPriority);
            // The card moves on only when the black has gone completely, so state 1 counts its
            // frames from a visible picture.
            if (!fade1_running(*this)) {
                ee.write8(kCardEntered, 1);
                const std::uint32_t caption = ee.read32(bse::kBriefingCaption);
                ee.write8(ee.read32(caption + 120), 0);
                ee.write8(ee.read32(caption + 124), 0);
                ee.write8(kCardState, 1);
            }
            return false;
        }
        case 1: {
            sprite_set_queue(back, kBriefingPriority, true);
            sprite_queue(back, 0, kBriefingPriority);
            sprite_set_queue(h, kBriefingPriority, true);
            const std::uint32_t frames = ee.read32(kCardFrames);
            ee.write32(kCardFrames, frames + 1);
            // The delay is stored in seconds and turned into frames: at 60 frames per second a
            // value of 1.5 would hold the title back for 90 frames.
            const float delay =
                static_cast<float>(static_cast<std::int32_t>(ee.read32(kFramesPerSecondWord))) *
                ee.read_float(kTitleDelay);
            if (static_cast<float>(static_cast<std::int32_t>(frames)) > delay) {
                // The title fades in by 4 per call, so it takes 32 calls from 0 to the cap of 128.
                ee.write32(kCardAlpha, std::min<std::uint32_t>(ee.read32(kCardAlpha) + 4, 128));
                sprite_rgba(h, sprite_f(), 255, 255, 255, alpha());
                sprite_queue(h, sprite_f(), kBriefingPriority);
            }
            const std::int16_t n = s16(*this, kCardCounter);
            // The counter rises by one per call and equals this value once, so the voice starts a
            // single time: after 310 calls for a mission, 220 otherwise.
            if (n == (kind != 0 ? 220 : 310)) {
                const std::uint32_t v =
                    kind != 0 ? program_byte()
                              : static_cast<std::uint32_t>(s16(*this, kMissionVoices + 2 * mission));
                ee.write32(kCardVoice, ee.read32(kVoiceIds + 4 * v));
                stream_start(static_cast<std::int32_t>(ee.read32(kCardVoice)), 0);
            }
            ee.write16(kCardCounter, static_cast<std::uint16_t>(n + 1));
            title_caption();
            // Zero in both c and d means the audio is over. With music and voice known they are
            // the real stream states; otherwise a wait of 541 calls stands in, during which 2 is
            // reported as if something were playing.
            std::int32_t c = 0, d = 0;
            const std::int32_t music = static_cast<std::int32_t>(ee.read32(kCardMusic));
            const std::int32_t voice = static_cast<std::int32_t>(ee.read32(kCardVoice));
            if (music != 0 && voice != 0) {
                c = stream_status(music);
                d = stream_status(voice);
            } else if (s16(*this, kCardWait) < 541) {
                ee.write16(kCardWait, static_cast<std::uint16_t>(s16(*this, kCardWait) + 1));
                c = d = 2;
            }
            // Start or decide ends the card at once; without them it stays while either state is
            // not 0.
            if ((pad_buttons() & (kPadStart | kPadDecide)) == 0 && (c != 0 || d != 0)) return false;
            ee.write16(kCardWait, 0);
            ee.write16(kCardCounter, 0);
            // Only a training card has a sound to stop here; streams are stopped in state 2.
            if (music == 0) sound_stop(ee.read32(kCardSound));
            ee.write8(kCardState, 2);
            return false;
        }
        case 2: {
            const std::int32_t music = static_cast<std::int32_t>(ee.read32(kCardMusic));
            const std::int32_t voice = static_cast<std::int32_t>(ee.read32(kCardVoice));
            const auto playing = [&](std::int32_t id) {
                const std::int32_t s = stream_status(id);
                return s == 1 || s == 2;
            };
            // Sets up the fade once by writing channel 1 directly: from 0 to 128 in 30 frames,
            // which is the step of about 4.267, with all three colour words at 0 for black.
            if (ee.read8(kCardLeaveFirst) != 0) {
                ee.write8(kCardLeaveFirst, 0);
                for (const std::uint32_t word : kChannel1Colours) ee.write32(word, 0);
                ee.write_float(kChannel1Level, 0.0f);
                ee.write_float(kChannel1Target, 128.0f);
                ee.write_float(kChannel1Step, 4.2666669f);
                ee.write16(kChannel1Frames, 30);
                if (playing(music)) stream_stop(music);
                if (playing(voice)) stream_stop(voice);
            }
            sprite_set_queue(back, kBriefingPriority, true);
            sprite_queue(back, 0, kBriefingPriority);
            title_caption();
            sprite_set_queue(h, kBriefingPriority, true);
            sprite_rgba(h, sprite_f(), 255, 255, 255, alpha());
            sprite_queue(h, sprite_f(), kBriefingPriority);
            // All three streams must report 0 and the fade must have reached black, so neither
            // sound nor picture of the card runs on into what follows.
            if (stream_status(music) != 0 || stream_status(kBriefingMusic) != 0 ||
                stream_status(voice) != 0 || fade_level_state(1) != 1)
                return false;
            // The words are reset on the way out. An alpha left at 128 would show the next title
            // without its fade-in.
            ee.write8(kCardLeaveFirst, 1);
            ee.write8(kCardState, 0);
            ee.write32(kCardFrames, 0);
            ee.write32(kCardAlpha, 0);
            briefing_log(*this, "briefing: title card done (FUN_001bc400)");
            return true;
        }
        default:
            return false;
    }
}

// Writes the line for the current choice into one shared buffer and prints it. States 1 and 2 of
// the card call it every frame, so the text is formatted anew each time.
void FrontEnd::title_caption() const {
    const std::uint32_t caption = ee.read32(bse::kBriefingCaption);
    sprite_set_queue(caption + 64, kBriefingPriority, true);
    ee.write16(caption + 116, 0);
    const std::uint16_t kind = ee.read16(bse::kChoiceKind);
    const std::int32_t program = s16(*this, bse::kChosenProgram);
    std::uint8_t r = 0, g = 0, b = 0;
    if (kind == 0) {
        ee_sprintf(kCaptionText, kMissionFormat, {ee.read8(kEeMissionNumber)});
        // The colour tells a first round from a later one.
        if (ee.read8(kEeRoundNumber) == 0) {
            r = 255, g = 142, b = 152;
        } else {
            r = 255, g = 50, b = 50;
        }
    } else if (kind == 1 && program > kLastSimulator) {
        // Training programs are numbered from 1 in the caption: program 34 appears as 1, program
        // 39 as 6.
        ee_sprintf(kCaptionText, kTrainingFormat, {static_cast<std::uint32_t>(program - kLastSimulator)});
        r = 220, g = 220, b = 0;
    } else if (kind == 1) {
        ee_sprintf(kCaptionText, kProgramFormat, {static_cast<std::uint32_t>(program)});
        r = 90, g = 90, b = 255;
    } else {
        briefing_note(*this,
                      "FUN_001bca30 caption for choice 2 uses the previous registers (not reproduced)");
    }
    text_colour_ramp(caption, r, g, b);
    text_print(30.0f, 150.0f, 0.75f, caption, kCaptionText, 0, 7);
}

// Draws marker n, 0 or 1, with an alpha that rises and falls. The pulse and its direction are
// shared words, so each call advances them for whichever marker is drawn.
void FrontEnd::draw_prompt_marker(std::int32_t n, std::int32_t x, std::int32_t y) const {
    if (auto f = premission_entry(*this, &PremissionServices::draw_prompt_marker))
        return (*f)(*this, n, x, y);
    if (n >= 2) {
        briefing_note(*this, "FUN_001f0d40 prompt index > 1 (FUN_0011d118 error) not simulated");
        return;
    }
    const std::int32_t step = static_cast<std::int32_t>(ee.read32(kFrameStepWord));
    std::int32_t phase = s16(*this, msgee::kMarkerPulse);
    const std::uint8_t direction = ee.read8(msgee::kMarkerDirection);
    if (direction == 0) phase += step;
    if (direction == 1) phase -= step;
    ee.write16(msgee::kMarkerPulse, static_cast<std::uint16_t>(phase));
    // The direction turns one step before the end, which keeps the phase within the alpha table's
    // range of 0 to 35. At a step of 1 it turns down at 35 and up again at 0.
    if (phase > 35 - step)
        ee.write8(msgee::kMarkerDirection, 1);
    else if (phase < step)
        ee.write8(msgee::kMarkerDirection, 0);
    const std::uint32_t set = ee.read32(msgee::kMarkerSet);
    // Without a marker set nothing is drawn, but the pulse has already moved on.
    if (set == 0) return;
    sprite_set_queue(set, kBriefingPriority, true);
    sprite_rgba(set, n, 128, 128, 128, ee.read8(kMarkerAlphas + static_cast<std::uint32_t>(phase)));
    sprite_move(set, n, x, y);
    sprite_queue(set, n, kBriefingPriority);
}

// FrontEnd::program_select is the program select's (program_select.cpp).
// FrontEnd::options_screen is the OPTIONS screen's (options_screen.cpp).

}  // namespace mr
