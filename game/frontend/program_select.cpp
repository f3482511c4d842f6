// The briefing's program select: the list of the programs the campaign has made available, each
// with a row mark and its result badge, the stage of the program under the cursor previewed,
// faded in and out. The choice is left in EE words for the briefing.
#include "game/frontend/program_select.hpp"

#include "game/frontend/campaign.hpp"
#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/randomizer_settings.hpp"
#include "game/frontend/ui_options.hpp"
#include "game/machine/frame_words.hpp"

#include <string>

namespace mr {

namespace program_select_ee {
namespace {

constexpr std::uint16_t kSelectPriority = kDrawPriorityNormal;
// Marks in the chosen-program word that the player left without choosing. A choice is stored
// counting from 1, and 0 means nothing has been decided yet.
constexpr std::uint16_t kSelectLeft = 0xFFFF;

// F: frame pieces 0..7, arrows 8 and 9, row marks 18.., result badges from 26; E: program names,
// sprite 39 the cursor; K: stage names, K + 48 stage previews; L: the program list.
std::uint32_t frame_set(const FrontEnd& fe) { return fe.ee.read32(campaign_ee::kBriefingSets) + 96; }
std::uint32_t name_set(const FrontEnd& fe) { return fe.ee.read32(campaign_ee::kBriefingSets) + 144; }
std::uint32_t stage_set(const FrontEnd& fe) { return fe.ee.read32(campaign_ee::kCampaignBlock); }
std::uint32_t program_list(const FrontEnd& fe) { return fe.ee.read32(campaign_ee::kBriefingMenu) + 148; }
// Each entry is four bytes: the program's index from 0 as a u16, then its state as a u16 at offset
// 2.
std::uint32_t entry(std::int32_t k) { return kEntries + 4 * static_cast<std::uint32_t>(k); }

std::int32_t list_count(const FrontEnd& fe) { return static_cast<std::int16_t>(fe.ee.read16(kListed)); }

}  // namespace
}  // namespace program_select_ee

// Runs one frame of the opening (phase 0) or closing (phase 2) fade and returns true once it is
// over. A nonzero phase flag marks the first frame of a phase, where the set-up is done; later
// frames only draw and wait.
bool program_select_update(const FrontEnd& fe, std::int32_t phase) {
    using namespace program_select_ee;
    if (fe.ee.read8(kPhaseFlag) != 0) {
        fe.ee.write8(kPhaseFlag, 0);
        if (phase == 0) {
            if (fe.ee.read32(kEeFrameStep) != 1) fe.set_frame_step(1);
            fe.screen_fade(0, 2);
            const std::uint32_t list = program_list(fe);
            fe.list_reset(list);
            fe.ee.write16(campaign_ee::kChosenProgram, 0);
            // Clears the whole table, so that rows past the last listed program have state 0 and
            // get no row mark when drawn.
            for (std::int32_t k = 0; k < kPrograms; ++k) fe.ee.write32(entry(k), 0);
            const bool cheat = fe.game != nullptr && fe.game->options().randomizer.cheat_unlock;
            std::int32_t count = 0;
            for (std::int32_t p = 0; p < kPrograms; ++p) {
                // Packs the available programs together in index order. States {1, 0, 2} give the
                // entries (0, 1) and (2, 2) and a count of 2. With the cheat, program 1 is listed
                // too, with state 3 in its entry only; its own state byte stays 0.
                std::uint8_t state = fe.ee.read8(ui_options::kProgramAvailable + static_cast<std::uint32_t>(p));
                if (state == 0) {
                    if (!cheat) continue;
                    state = 3;
                }
                fe.ee.write16(entry(count), static_cast<std::uint16_t>(p));
                fe.ee.write16(entry(count) + 2, state);
                ++count;
            }
            fe.ee.write16(kListed, static_cast<std::uint16_t>(count));
            fe.list_set_cursor_sprite(list, 0, -1, 0, 0);
            // In the list object, byte 145 is the number of visible rows, byte 144 the number of
            // items and byte 146 the cursor's item.
            fe.ee.write8(list + 145, 8);
            fe.ee.write8(list + 144, static_cast<std::uint8_t>(count));
            // Puts the cursor on the program chosen last time. With programs 0, 2 and 5 listed and
            // 5 chosen last, the cursor goes to item 2.
            const auto last = static_cast<std::int8_t>(fe.ee.read8(kLastProgram));
            for (std::int32_t k = 0; k < kPrograms; ++k)
                if (static_cast<std::int16_t>(fe.ee.read16(entry(k))) == last) {
                    fe.ee.write8(list + 146, static_cast<std::uint8_t>(k));
                    break;
                }
            fe.ee.write16(campaign_ee::kNoticeFlags, 0);
            bool turned = false;
            // Turns state 1 into 2 once the list has been opened. The entries were filled before
            // this, so they keep the 1 for this visit; the notice word becomes 16 only if some
            // state changed.
            for (std::uint32_t p = 0; p < static_cast<std::uint32_t>(kPrograms); ++p)
                if (fe.ee.read8(ui_options::kProgramAvailable + p) == 1) {
                    fe.ee.write8(ui_options::kProgramAvailable + p, 2);
                    turned = true;
                }
            if (turned) fe.ee.write16(campaign_ee::kNoticeFlags, 16);
            fe.message("briefing: program select opened, " + std::to_string(count) +
                       " programs available (FUN_001bceb0)");
            draw_program_list(fe, 2);
        } else if (phase == 2) {
            // A chosen program stops the streams, and the end of the phase then also waits for the
            // stream status to reach 0. Leaving without a choice does neither.
            if (fe.ee.read16(campaign_ee::kChosenProgram) != kSelectLeft && fe.game != nullptr)
                fe.game->fe_stream_stop_all(1);
            fe.screen_fade(1, 2);
            draw_program_list(fe, 2);
        }
    } else {
        draw_program_list(fe, 2);
    }
    bool done = false;
    if (phase == 0) done = fe.fade_done(0);
    else if (phase == 2)
        done = fe.fade_done(1) &&
               (fe.ee.read16(campaign_ee::kChosenProgram) == kSelectLeft || fe.stream_status(-1) == 0);
    // Sets the flag again so that the next phase begins with its own set-up.
    if (done) fe.ee.write8(kPhaseFlag, 1);
    return done;
}

// Draws one frame, takes the input and returns 1 when the screen should close, with the outcome in
// the chosen-program word. program_select_update ignores the result during the fades; only state 1
// of program_select acts on it.
std::int32_t draw_program_list(const FrontEnd& fe, std::int32_t mode) {
    using namespace program_select_ee;
    const std::uint32_t f = frame_set(fe), e = name_set(fe), list = program_list(fe);
    // The arrows' pulse.
    std::int32_t level = fe.ee.read8(program_select_ee::kPulseLevel);
    // The level moves by 2 a frame and holds for one frame where it turns. From an even start it
    // climbs to 200, turns, falls to 30 and turns again.
    if (fe.ee.read8(program_select_ee::kPulseDirection) == 0) {
        if (level > 199) fe.ee.write8(program_select_ee::kPulseDirection, 1);
        else level += 2;
    } else {
        if (level < 31) fe.ee.write8(program_select_ee::kPulseDirection, 0);
        else level -= 2;
    }
    fe.ee.write8(program_select_ee::kPulseLevel, static_cast<std::uint8_t>(level));
    const auto l = static_cast<std::uint8_t>(level);
    fe.sprite_rgba(f, 8, l, l, l, 128);
    fe.sprite_rgba(f, 9, l, l, l, 128);
    // The cursor's palette cycles: the bank 39 links down E's chain.
    std::uint32_t bank = fe.ee.read32(e + 24);
    // The word at offset 12 of a bank is the distance to the next one, so each step adds it to the
    // address. kPrograms steps lead past the name sprites' banks to the cursor's.
    for (std::int32_t i = 0; i < kPrograms; ++i) bank += fe.ee.read32(bank + 12);
    fe.bank_clut_move(bank, 1, 15);

    const std::int32_t count = list_count(fe);
    // An empty list counts as leaving, which spares the code below from looking up a program under
    // the cursor.
    if (count == 0) {
        fe.ee.write16(campaign_ee::kChosenProgram, kSelectLeft);
        return 1;
    }
    fe.sprite_set_apply_layout(f, fe.ee.read32(kFrameLayout), 2);
    for (std::int32_t n = 0; n < 8; ++n) fe.sprite_queue(f, n, kSelectPriority);
    const std::int32_t items = static_cast<std::int8_t>(fe.ee.read8(list + 144));
    // Refills the list's item words with the program indices before layout and drawing. The words
    // start at the list's base and the scroll position sits at offset 140, so there is room for 70
    // items at most.
    if (static_cast<std::int8_t>(fe.ee.read8(list + 145)) > 0)
        for (std::int32_t k = 0; k < items; ++k) fe.ee.write16(list + 2 * static_cast<std::uint32_t>(k), fe.ee.read16(entry(k)));
    fe.list_layout(list, e, 305, 115, 20);
    fe.list_input_scroll(list, mode);
    fe.sprite_set_queue(e, kSelectPriority, true);
    // The result is kept until the frame is fully drawn: 1 or more is the chosen item counted from
    // 1, and -1 is cancel.
    const std::int32_t r = fe.list_draw(list, e, 0);

    const std::int32_t top = static_cast<std::int16_t>(fe.ee.read16(list + 140));
    const std::int32_t cursor = static_cast<std::int8_t>(fe.ee.read8(list + 146));
    // The cursor item counts from the top of the whole list, so the scroll position is taken off.
    // Item 10 with top 4 lands at 115 + 20 * 6 = 235. Origin and spacing must match those given to
    // list_layout.
    fe.sprite_move(e, 39, 305, 115 + 20 * (cursor - top));
    fe.sprite_queue(e, 39, kSelectPriority);

    fe.sprite_set_queue(f, kSelectPriority, true);
    for (std::int32_t i = 0; i < 8; ++i) {
        const std::uint16_t state = fe.ee.read16(entry(top + i) + 2);
        // States 1 and 2 get a row mark; state 3, which cheat-listed programs have, does not.
        if (state == 1 || state == 2) {
            fe.sprite_move(f, 18 + i, 180, 115 + 20 * i);
            fe.sprite_queue(f, 18 + i, kSelectPriority);
        }
    }
    if (count > 8) {
        if (top > 0) fe.sprite_queue(f, 8, kSelectPriority);
        // The second arrow shows while items remain below the window. With 12 items and 8 rows it
        // is queued at top 3 (11 < 12) and gone at top 4.
        if (top + static_cast<std::int8_t>(fe.ee.read8(list + 145)) < items) fe.sprite_queue(f, 9, kSelectPriority);
    }
    fe.sprite_set_queue(f, kSelectPriority, true);
    for (std::int32_t i = 0; i < std::min(count, 8); ++i) {
        const std::uint32_t p = fe.ee.read16(entry(top + i));
        const std::int32_t s = static_cast<std::int8_t>(fe.ee.read8(ui_options::kProgramStatus + p));
        if (s != 0) {
            // Each row has six badge sprites of its own. Status 1 is sprite 26 on row 0 and 32 on
            // row 1; a status above 6 would reach into the next row's sprites.
            fe.sprite_move(f, 25 + 6 * i + s, 435, 115 + 20 * i);
            fe.sprite_queue(f, 25 + 6 * i + s, kSelectPriority);
        }
    }
    // The stage of the program under the cursor.
    const std::uint32_t shown = fe.ee.read16(entry(cursor));
    // Indexed from 0 here, while program_select subtracts 1 because the chosen number counts from
    // 1.
    const std::uint32_t stage = fe.ee.read8(kProgramStages + shown);
    const std::uint32_t k = stage_set(fe);
    fe.sprite_set_queue(k + 48, kSelectPriority, true);
    const std::int32_t preview = fe.ee.read8(kStagePreviews + stage);
    fe.sprite_move(k + 48, preview, 443, 344);
    fe.sprite_queue(k + 48, preview, kSelectPriority);
    fe.sprite_set_queue(k, kSelectPriority, true);
    const std::int32_t name = fe.ee.read8(kStageNames + stage);
    fe.sprite_rgba(k, name, 254, 128, 0, 128);
    fe.sprite_scale(k, name, 1.0f, 1.0f);
    fe.sprite_move(k, name, 234, 343);
    fe.sprite_queue(k, name, kSelectPriority);

    if (r >= 1) {
        // The last program is stored counting from 0 and the choice from 1: picking program index
        // 7 stores 7 and 8. This keeps a choice of the first program apart from the 0 of no
        // choice.
        const std::uint16_t program = fe.ee.read16(entry(r - 1));
        fe.ee.write8(kLastProgram, static_cast<std::uint8_t>(program));
        fe.ee.write16(campaign_ee::kChosenProgram, static_cast<std::uint16_t>(program + 1));
        return 1;
    }
    if (r == -1) {
        fe.ee.write16(campaign_ee::kChosenProgram, kSelectLeft);
        fe.sound_play(kSoundCancel);
        return 1;
    }
    return 0;
}

// Steps through opening (0), list in use (1) and closing (2), one frame a call. It returns 1 only
// when the closing phase is done, and sets the state back to 0 so that the next call opens the
// list afresh.
std::int32_t FrontEnd::program_select() const {
    using namespace program_select_ee;
    // An installed entry replaces the whole screen, and the state byte is then not touched here.
    if (auto f = premission_entry(*this, &PremissionServices::program_select)) return (*f)(*this);
    switch (ee.read8(kSelectState)) {
        case 0:
            if (program_select_update(*this, 0)) ee.write8(kSelectState, 1);
            return 0;
        case 1:
            if (draw_program_list(*this, 1) != 0) ee.write8(kSelectState, 2);
            return 0;
        case 2: {
            if (!program_select_update(*this, 2)) return 0;
            list_reset(ee.read32(campaign_ee::kBriefingMenu));
            ee.write8(kSelectState, 0);
            const bool plain = ee.read8(kEeRoundNumber) != 0 || ee.read8(kEeMissionNumber) == 13;
            ee.write8(campaign_ee::kLastMenuPosition, plain ? 1 : 2);
            const std::uint16_t chosen = ee.read16(campaign_ee::kChosenProgram);
            if (chosen == kSelectLeft) {
                message("briefing: program select left (FUN_001bcdc8)");
            } else {
                const auto value = static_cast<std::int16_t>(chosen);
                message("briefing: program " + std::to_string(value) + " chosen (stage " +
                        std::to_string(ee.read8(kProgramStages - 1 + static_cast<std::uint32_t>(value))) + ")");
            }
            return 1;
        }
        default: return 0;
    }
}

}  // namespace mr
