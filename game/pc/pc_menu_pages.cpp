// The PC menu's RANDOMIZER, QUALITY OF LIFE, CHEATS and LAST MISSION pages, and the quit prompt.
#include "game/frontend/randomizer_settings.hpp"
#include "game/machine/pad_report.hpp"
#include "game/pc/pc_menu.hpp"

#include <random>

namespace mr {

using namespace pad_button;

namespace {

// Rows 0..8 hold the settings and row 9 is BACK. The number is a logical row, not a screen line,
// because hidden rows keep their numbers; draw_randomizer, the switch in randomizer_input and
// randomizer_row_shown must agree on them.
constexpr int kRandomizerBackRow = 9;
// Counts the BACK row too: rows 0..3 act and row 4 goes back. The same holds for kCheatRows.
constexpr int kQolRows = 5;
constexpr int kCheatRows = 5;
constexpr std::uint32_t kSeedLimit = 1000000000;  // seeds are below this

constexpr const char* kBackHelp = "Back to the main page.";

// A new seed from two values of the system's random device.
std::uint32_t menu_random_seed() {
    std::random_device device;
    // Both values are widened to 64 bits so that the shift by 16 keeps the high bits of a. The mix
    // spans up to 48 bits, which makes the remainder far more even than that of one 32-bit value,
    // where 2^32 is only about 4.3 times kSeedLimit.
    const std::uint64_t a = device();
    const std::uint64_t b = device();
    return static_cast<std::uint32_t>(((a << 16) ^ b) % kSeedLimit);
}

// Maps a row of the CHEATS page to the switch it flips, as a pointer into s so that the caller can
// change it in place. The order must match the rows of draw_cheats; nullptr means the BACK row.
bool* cheat_switch(RandomizerSettings& s, int row) {
    switch (row) {
        case 0:
            return &s.cheat_ammo;
        case 1:
            return &s.cheat_hp;
        case 2:
            return &s.cheat_master;
        case 3:
            return &s.cheat_unlock;
        default:
            return nullptr;
    }
}

// Left one down (not below `low`), Right one up (not above `high`), Cross or Circle one on with
// wrapping to `low`.
std::int32_t step_value(std::int32_t v, std::int32_t low, std::int32_t high, PadButtons presses) {
    // Left is tested first, so it wins when both directions are pressed.
    if (presses & kLeft) return v > low ? v - 1 : low;
    if (presses & kRight) return v < high ? v + 1 : high;
    // Only this path wraps: with the range 0..3, a 3 becomes 0 on Cross but stays 3 on Right.
    return v >= high ? low : v + 1;
}

}  // namespace

// Index 0 is Off, 1..13 are the missions of Round 1 and 14..26 those of Round 2, the numbering
// qol_input steps through. Index 20 gives (20 - 1) % 13 + 1 = Mission 7; the round is taken from
// start_round.
std::string mission_select_label(const RandomizerSettings& settings) {
    const std::int32_t index = settings.mission_select_index();
    if (index == 0) return "Off";
    return "Round " + std::to_string(settings.start_round) + ", Mission " +
           std::to_string((index - 1) % 13 + 1);
}

// Decides both which rows are drawn and where the cursor may stop, so the two can't disagree. With
// the randomizer off, or with no settings attached, just the switch and BACK remain.
bool PcMenu::randomizer_row_shown(int at_row) const {
    // These two rows are shown in every state, which is what lets the cursor loops in
    // randomizer_input end.
    if (at_row == 0 || at_row == kRandomizerBackRow) return true;
    if (randomizer == nullptr || !randomizer->enabled || at_row < 0 || at_row > kRandomizerBackRow)
        return false;
    // The seed row has a use only in the mode with one seed for the run; row 6 likewise needs the
    // supplies switch on.
    if (at_row == 3) return randomizer->seed_mode == 0;
    if (at_row == 6) return randomizer->supplies;
    return true;
}

void PcMenu::randomizer_row(std::vector<std::string>& lines, int at_row, const std::string& text) const {
    if (randomizer_row_shown(at_row)) lines.push_back(menu_cursor_mark(at_row) + text);
}

// Moves the cursor or changes the setting under it. Up and Down are handled here and not by
// shared_step, because hidden rows have to be skipped; a true return from shared_step means the
// presses are dealt with and r is the answer.
PcMenuResult PcMenu::randomizer_input(PadButtons presses) {
    PcMenuResult r;
    if (randomizer == nullptr) return r;
    RandomizerSettings& s = *randomizer;
    if (presses & kUp) {
        // Steps up until a shown row is reached. With seed_mode 1, Up from row 4 passes the hidden
        // row 3 and stops on row 2; from row 0 it jumps straight to BACK, which needs no test.
        do {
            if (row == 0) {
                row = kRandomizerBackRow;
                break;
            }
            --row;
        } while (!randomizer_row_shown(row));
        r.sound = kMenuSoundCursor;
        return r;
    }
    if (presses & kDown) {
        // The same walk downwards, wrapping from BACK to row 0. With the randomizer off, Down from
        // row 0 runs through 1..8 and stops on row 9.
        do row = row >= kRandomizerBackRow ? 0 : row + 1;
        while (!randomizer_row_shown(row));
        r.sound = kMenuSoundCursor;
        return r;
    }
    if (shared_step(presses, 0, 1, r)) return r;

    // True when neither Left nor Right is pressed; the seed row uses it to tell a new draw from a
    // step.
    const bool choose = (presses & (kLeft | kRight)) == 0;
    // The copy is compared with s after the switch, so a press that changes nothing, such as Left
    // on difficulty 0, reports no change and sets no sound. A setting that operator== left out
    // would change without being reported.
    const RandomizerSettings before = s;
    switch (row) {
        case 0:
            // Left, Right and Cross all flip a switch. Switching off hides rows 1..8 but keeps
            // their values, and the cursor stays on a shown row; rows 2 and 5 also hide only a row
            // other than their own.
            s.enabled = !s.enabled;
            break;
        case 1:
            s.difficulty = step_value(s.difficulty, 0, 3, presses);
            break;
        case 2:
            s.seed_mode = s.seed_mode == 0 ? 1 : 0;
            break;
        case 3:
            // The seed stays in 0..999999999 and wraps both ways: Left on 0 gives 999999999 and
            // Right on 999999999 gives 0.
            if (choose)
                s.seed = menu_random_seed();
            else if (presses & kLeft)
                s.seed = s.seed == 0 ? kSeedLimit - 1 : s.seed - 1;
            else
                s.seed = s.seed >= kSeedLimit - 1 ? 0 : s.seed + 1;
            break;
        case 4:
            s.players = !s.players;
            break;
        case 5:
            s.supplies = !s.supplies;
            break;
        case 6:
            // Left and Right stop at the ends of 0..20, while Cross on 20 starts again at 0.
            s.supply_types = step_value(s.supply_types, 0, 20, presses);
            break;
        case 7:
            s.enemies = !s.enemies;
            break;
        case 8:
            s.enemy_weapons = !s.enemy_weapons;
            break;
        default:
            // Row 9 returns from here, so leaving the page skips the comparison below.
            return back_row(presses, 1);
    }
    if (!(s == before)) {
        r.randomizer_changed = true;
        r.sound = kMenuSoundChoose;
    }
    return r;
}

// No row is hidden on this page, so shared_step gets the row count. Rows 0..2 change a setting and
// fall through to the common ending; LAST MISSION and BACK return on their own.
PcMenuResult PcMenu::qol_input(PadButtons presses) {
    PcMenuResult r;
    if (randomizer == nullptr) return r;
    RandomizerSettings& s = *randomizer;
    if (shared_step(presses, kQolRows, 2, r)) return r;

    switch (row) {
        case 0: {
            // Adding 26 modulo 27 is one step back without a negative remainder. Left from Off (0)
            // gives 26, Round 2 Mission 13, and one step on from 26 gives 27 % 27 = 0, Off.
            const std::int32_t index = (s.mission_select_index() + ((presses & kLeft) ? 26 : 1)) % 27;
            if (index == 0) {
                // Off is stored in start_round alone; start_mission keeps its last value.
                s.start_round = 0;
            } else {
                // Index 13 is Round 1 Mission 13 and index 14 is Round 2 Mission 1.
                s.start_round = index <= 13 ? 1 : 2;
                s.start_mission = (index - 1) % 13 + 1;
            }
            break;
        }
        case 1:
            s.skip_story = !s.skip_story;
            break;
        case 2:
            s.stats_popup = !s.stats_popup;
            break;
        case 3:
            // Left and Right have nothing to step on this row, so they leave the page open and
            // report no change.
            if ((presses & (kLeft | kRight)) != 0) return r;
            page = kPageLastMission;
            row = 0;
            // Tells last_mission_input that the page was entered from here, so leaving it returns
            // to this page instead of closing the menu.
            opened_to_last_mission = false;
            r.sound = kMenuSoundChoose;
            return r;
        default:
            return back_row(presses, 2);
    }
    // No comparison is needed as on the randomizer page: a step around the 27 positions or a
    // flipped switch always alters the value.
    r.randomizer_changed = true;
    r.sound = kMenuSoundChoose;
    return r;
}

PcMenuResult PcMenu::cheats_input(PadButtons presses) {
    PcMenuResult r;
    // The null test comes first, since cheat_switch below needs settings to point into.
    if (randomizer == nullptr || shared_step(presses, kCheatRows, 3, r)) return r;
    bool* cheat = cheat_switch(*randomizer, row);
    // Row 4 has no switch, so it is BACK.
    if (cheat == nullptr) return back_row(presses, 3);
    *cheat = !*cheat;
    r.randomizer_changed = true;
    r.sound = kMenuSoundChoose;
    return r;
}

// The page has a single action, so there is no cursor to move. Start closes the menu however the
// page was reached; Triangle, Circle and Cross undo the way in, closing the menu or going back one
// page.
PcMenuResult PcMenu::last_mission_input(PadButtons presses) {
    PcMenuResult r;
    if (presses & kStart) return close();
    if (presses & (kTriangle | kCircle | kCross)) {
        if (opened_to_last_mission) return close();
        page = kPageQualityOfLife;
        // Puts the cursor back on LAST MISSION, the row that qol_input opens this page from.
        row = 3;
        r.sound = kMenuSoundChoose;
    }
    return r;
}

std::vector<std::string> PcMenu::draw_randomizer() const {
    const RandomizerSettings empty;
    // Without attached settings the page is drawn from default ones. The default object is a named
    // local so that the reference stays valid to the end of the function.
    const RandomizerSettings& s = randomizer ? *randomizer : empty;
    std::vector<std::string> lines{"RANDOMIZER (PC)", ""};
    // The mark passed to menu_value_row is empty because randomizer_row puts the cursor mark in
    // front itself, once it knows the row is shown.
    randomizer_row(lines, 0, menu_value_row("", "RANDOMIZER", menu_on_off(s.enabled)));
    randomizer_row(lines, 1, menu_value_row("", "DIFFICULTY", difficulty_name(s.difficulty)));
    randomizer_row(
        lines, 2,
        menu_value_row("", "SEED MODE",
                       s.seed_mode != 0 ? "New seed every mission" : "One seed for Round 1 and 2"));
    randomizer_row(lines, 3, menu_value_row("", "SEED", std::to_string(s.seed)));
    randomizer_row(lines, 4, menu_value_row("", "YOUR LOADOUTS", menu_on_off(s.players)));
    randomizer_row(lines, 5, menu_value_row("", "YOUR SUPPLIES", menu_on_off(s.supplies)));
    randomizer_row(lines, 6, menu_value_row("", "SUPPLY CHOICES", std::to_string(s.supply_types)));
    randomizer_row(lines, 7, menu_value_row("", "ENEMY SQUADS", menu_on_off(s.enemies)));
    randomizer_row(lines, 8, menu_value_row("", "ENEMY WEAPONS", menu_on_off(s.enemy_weapons)));
    // The 9 must stay equal to kRandomizerBackRow, or the row would lose its always-shown status
    // and its cursor.
    randomizer_row(lines, 9, "< BACK");
    lines.emplace_back();
    switch (row) {
        case 0:
            lines.emplace_back(s.enabled ? "Round 1 and 2 missions are randomized; TEAM SETUP keeps the roll."
                                         : "The normal game; TEAM SETUP's lists open again.");
            break;
        case 1:
            // A difficulty other than 0, 1 or 2 gets the Brutal text.
            lines.emplace_back(
                s.difficulty == 0 ? "Easy: every pilot gets the ARMOR x2 upgrade; no enemy beam weapons."
                : s.difficulty == 1
                    ? "Normal: no changes to toughness; 1 or 2 enemies a mission have beam weapons."
                : s.difficulty == 2 ? "Hard: enemy squads have 1.5x HP (the game's own armour bonus)."
                                    : "Brutal: enemy squads have 2x HP (the game's own armour bonus).");
            break;
        case 2:
            lines.emplace_back(
                s.seed_mode != 0 ? "Each new mission draws its own seed (a retry keeps the mission's rolls)."
                                 : "Your pilots keep one loadout for the whole run; the seed also decides "
                                   "each mission's enemies.");
            break;
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8: {
            // One text for each of rows 3..8, in row order; a new row in that range needs an entry
            // at the same place.
            static constexpr const char* kHelp[] = {
                "Cross: a new random seed. Left / right: one down / up.",
                "Every pilot's suit, weapon, melee weapon and shield.",
                "Every pilot's support items.",
                "The most kinds of supplies a pilot can choose from (0..20).",
                "Every enemy squad becomes a random vantframe.",
                "Enemy squads get random weapons too.",
            };
            // Row 3 reads entry 0 and row 8 reads entry 5, the last.
            lines.emplace_back(kHelp[row - 3]);
            break;
        }
        default:
            lines.emplace_back(kBackHelp);
            break;
    }
    lines.emplace_back("Changes apply from the next mission's deployment.");
    lines.emplace_back(kMenuKeysLine);
    return lines;
}

std::vector<std::string> PcMenu::draw_qol() const {
    const RandomizerSettings empty;
    const RandomizerSettings& s = randomizer ? *randomizer : empty;
    // Built once and used twice, so the row and the help line below it name the same mission.
    const std::string label = mission_select_label(s);
    std::vector<std::string> lines{"QUALITY OF LIFE (PC)", ""};
    lines.push_back(menu_value_row(menu_cursor_mark(0), "MISSION SELECT", label));
    lines.push_back(menu_value_row(menu_cursor_mark(1), "SKIP STORY SCENES", menu_on_off(s.skip_story)));
    lines.push_back(menu_value_row(menu_cursor_mark(2), "MISSION STATS",
                                   s.stats_popup ? "Show after each mission" : "Off (page and log only)"));
    lines.push_back(std::string(menu_cursor_mark(3)) + "LAST MISSION >");
    lines.push_back(std::string(menu_cursor_mark(4)) + "< BACK");
    lines.emplace_back();
    switch (row) {
        case 0:
            lines.emplace_back(s.mission_select_index() != 0
                                   ? "Choose NEW GAME on the title screen to start at " + label + "."
                                   : std::string("NEW GAME starts at the beginning, as normal."));
            lines.emplace_back("The team is the New Game's. CONTINUE and LOAD are unchanged.");
            break;
        case 1:
            lines.emplace_back(s.skip_story
                                   ? "No training offer, story scenes, epilogues or movies (logos stay)."
                                   : "The story scenes and movies play as normal.");
            lines.emplace_back("Mission briefings stay in the menu. Applies from the next scene.");
            break;
        case 2:
            lines.emplace_back("Kills, losses, time and score of each mission (LAST MISSION page).");
            lines.emplace_back("Every mission is also saved to logs\\mission_stats.txt.");
            break;
        case 3:
            lines.emplace_back("The stats of the last mission played this session.");
            break;
        default:
            lines.emplace_back(kBackHelp);
            break;
    }
    lines.emplace_back(kMenuKeysLine);
    return lines;
}

// The rows must keep the order of cheat_switch, which flips by row number and knows nothing of the
// labels.
std::vector<std::string> PcMenu::draw_cheats() const {
    const RandomizerSettings empty;
    const RandomizerSettings& s = randomizer ? *randomizer : empty;
    std::vector<std::string> lines{"CHEATS (PC)", ""};
    lines.push_back(menu_value_row(menu_cursor_mark(0), "UNLIMITED AMMO", menu_on_off(s.cheat_ammo)));
    lines.push_back(menu_value_row(menu_cursor_mark(1), "INFINITE HP", menu_on_off(s.cheat_hp)));
    lines.push_back(menu_value_row(menu_cursor_mark(2), "MASTER MENU", menu_on_off(s.cheat_master)));
    lines.push_back(menu_value_row(menu_cursor_mark(3), "UNLOCK ALL", menu_on_off(s.cheat_unlock)));
    lines.push_back(std::string(menu_cursor_mark(4)) + "< BACK");
    lines.emplace_back();
    switch (row) {
        case 0:
            lines.emplace_back(
                "Your squads never run out: rounds, magazines, cannon rounds and limited commands.");
            break;
        case 1:
            lines.emplace_back("Your squads take no damage.");
            break;
        case 2:
            lines.emplace_back(
                "TEAM SETUP: any vantframe, weapon, shield, melee weapon and supply on any pilot.");
            lines.emplace_back(
                "While on, the randomizer leaves your pilots' loadouts alone (enemies still roll).");
            break;
        case 3:
            lines.emplace_back("Every simulation, training program, special squad and movie.");
            lines.emplace_back("Your saves keep what you earned: off again, the game is as before.");
            break;
        default:
            lines.emplace_back(kBackHelp);
            break;
    }
    lines.emplace_back(kMenuKeysLine);
    return lines;
}

std::vector<std::string> PcMenu::draw_last_mission() const {
    std::vector<std::string> lines{"LAST MISSION (PC)", ""};
    // A null pointer and an empty list give the same message; otherwise the stored lines are shown
    // unchanged.
    if (last_mission == nullptr || last_mission->empty())
        lines.emplace_back("No mission played yet in this session.");
    else
        lines.insert(lines.end(), last_mission->begin(), last_mission->end());
    lines.emplace_back();
    // The mark is fixed because this is the only choice, and the label follows the flag
    // last_mission_input tests, so it says what a press will do.
    lines.emplace_back(opened_to_last_mission ? "> CLOSE" : "> < BACK");
    lines.emplace_back("Every mission is also saved to logs\\mission_stats.txt.");
    return lines;
}

// Reports done when a press closes the prompt, with quit set only if QUIT TO DESKTOP was chosen.
// Moving the cursor leaves done unset and the prompt open.
QuitPromptResult QuitPrompt::input(PadButtons presses) {
    QuitPromptResult r;
    if (!open || presses == 0) return r;
    // Cancelling is tested before choosing, so Triangle together with Cross on QUIT TO DESKTOP
    // keeps the game running.
    if (presses & (kTriangle | kCircle)) {
        open = false;
        r.done = true;
    } else if (presses & (kStart | kCross)) {
        r.quit = row == kQuitToDesktop;
        open = false;
        r.done = true;
    } else if (presses & (kUp | kDown)) {
        // With two rows, Up and Down do the same: each moves to the other row.
        row = row == kKeepPlaying ? kQuitToDesktop : kKeepPlaying;
    }
    return r;
}

// Marks the row that input would act on; whether the prompt is open is not looked at here.
std::vector<std::string> QuitPrompt::draw() const {
    return {
        "QUIT THE GAME?",
        "",
        std::string(row == kKeepPlaying ? "> " : "  ") + "KEEP PLAYING",
        std::string(row == kQuitToDesktop ? "> " : "  ") + "QUIT TO DESKTOP",
        "",
        "Progress since your last save will be lost.",
        "",
        "Up / Down: select    Enter, Cross: choose    Esc, Triangle: keep playing",
    };
}

}  // namespace mr
