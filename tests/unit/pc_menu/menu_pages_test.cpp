// The PC menu's pages and the quit prompt as state and text: press tables per page, the lines they
// draw, and the rules behind their values.
#include "game/frontend/randomizer_settings.hpp"
#include "game/machine/pad_report.hpp"
#include "game/pc/pc_menu.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace mr {
namespace {

using namespace pad_button;

// A menu open on `page` at `row`, over its own randomizer settings and LAST MISSION lines.
struct MenuRig {
    // The two members the menu points at live beside it in the rig, so a rig has to be used where
    // it was built: a copy's menu would still point into the source rig's settings and lines.
    RandomizerSettings randomizer;
    std::vector<std::string> last_mission;
    // Not held by the menu: it is handed to input() and draw() on each call, so a test may edit it
    // between two presses or draws and the next call sees the new values.
    DisplaySettings display;
    PcMenu menu;

    // Sets the page and row directly instead of walking there with presses, so a case can start on
    // any row, or even on a page number that has no page of its own.
    MenuRig(int page, int row) {
        menu.open = true;
        menu.page = page;
        menu.row = row;
        menu.randomizer = &randomizer;
        menu.last_mission = &last_mission;
    }
    // Presses are a bit mask: kUp | kCross is both buttons in one call, and 0 is no press at all.
    // A change to an option is written into this rig's display, which the tests then read back.
    PcMenuResult press(PadButtons presses) { return menu.input(presses, display); }
    std::vector<std::string> lines() const { return menu.draw(display); }
};

// What a press is expected to leave behind.
struct Outcome {
    // The page and row are those after the press. When the press closes the menu they stay where
    // they were, so a closing case repeats its own page and row here.
    int page;
    int row;
    // The value is -1 when the press did nothing. In the tables below 0x5D goes with a move
    // between rows, 0x5B with a changed value or a row chosen by Cross or Circle (also < BACK),
    // and 0x58 with Triangle, Start and CLOSE.
    int sound;
    // The flags default to false so that a case may stop after the sound. They are filled by
    // position: {kRandom, 0, 0x5B, false, false, true} sets randomizer_changed, and leaving out a
    // false would mark the wrong flag.
    bool closed = false;
    bool display_changed = false;
    bool randomizer_changed = false;
};

// Callers write the press inside the argument list. That works because the rig comes in by
// reference: its page and row are read in this body, after the arguments have been evaluated, so
// they are the ones the press left.
void expect_outcome(const MenuRig& rig, const PcMenuResult& r, const Outcome& want, const std::string& what) {
    EXPECT_EQ(rig.menu.page, want.page) << what;
    EXPECT_EQ(rig.menu.row, want.row) << what;
    EXPECT_EQ(r.sound, want.sound) << what;
    EXPECT_EQ(r.closed, want.closed) << what;
    // The menu's own open flag is derived from the wanted result, so this check fits only a menu
    // that was open before the press.
    EXPECT_EQ(rig.menu.open, !want.closed) << what;
    EXPECT_EQ(r.display_changed, want.display_changed) << what;
    EXPECT_EQ(r.randomizer_changed, want.randomizer_changed) << what;
}

// Short names keep one press case to a line or two. The values come from PcMenu, so renumbering
// its pages does not touch the tables.
constexpr int kMain = PcMenu::kPageOptions;
constexpr int kDisplay = PcMenu::kPageDisplay;
constexpr int kRandom = PcMenu::kPageRandomizer;
constexpr int kQol = PcMenu::kPageQualityOfLife;
constexpr int kLast = PcMenu::kPageLastMission;
constexpr int kCheats = PcMenu::kPageCheats;

// One press on one row of the main page. It needs no settings before or after, because moving and
// opening pages from there must leave both changed flags false, and expect_outcome checks that.
struct PressCase {
    const char* what;
    int row;
    PadButtons presses;
    Outcome want;
};

// The main page has rows 0 to 4 and wraps at both ends. With two buttons at once the move wins: Up
// and Cross on row 2 give row 1 and the move sound, and QUALITY OF LIFE is not opened. Opening a
// page starts it at row 0.
TEST(PcMenuMain, PressTable) {
    const PressCase cases[] = {
        {"Up on DISPLAY selects CLOSE", 0, kUp, {kMain, 4, 0x5D}},
        {"Down on CLOSE wraps to DISPLAY", 4, kDown, {kMain, 0, 0x5D}},
        {"Down moves one row", 1, kDown, {kMain, 2, 0x5D}},
        {"Up wins over Cross", 2, kUp | kCross, {kMain, 1, 0x5D}},
        {"Cross on DISPLAY", 0, kCross, {kDisplay, 0, 0x5B}},
        {"Circle on RANDOMIZER", 1, kCircle, {kRandom, 0, 0x5B}},
        {"Cross on QUALITY OF LIFE", 2, kCross, {kQol, 0, 0x5B}},
        {"Cross on CHEATS", 3, kCross, {kCheats, 0, 0x5B}},
        {"Cross on CLOSE", 4, kCross, {kMain, 4, 0x58, true}},
        {"Triangle closes", 2, kTriangle, {kMain, 2, 0x58, true}},
        {"Start closes", 0, kStart, {kMain, 0, 0x58, true}},
        {"Left does nothing", 1, kLeft, {kMain, 1, -1}},
    };
    for (const PressCase& c : cases) {
        // A new rig for each case, so a page opened or a menu closed by one press cannot affect
        // the next.
        MenuRig rig(kMain, c.row);
        expect_outcome(rig, rig.press(c.presses), c.want, c.what);
    }
}

TEST(PcMenuMain, DrawsItsSummariesAndTheHelpOfTheSelectedRow) {
    MenuRig rig(kMain, 1);
    // The summaries are built from these values: difficulty 1 reads Normal, and the two cheats set
    // here are counted as "2 on".
    rig.randomizer.enabled = true;
    rig.randomizer.difficulty = 1;
    rig.randomizer.start_round = 2;
    rig.randomizer.start_mission = 4;
    rig.randomizer.cheat_hp = true;
    rig.randomizer.cheat_unlock = true;
    const std::vector<std::string> want = {
        "OPTIONS (PC)",
        "",
        "  DISPLAY >",
        "> RANDOMIZER >        On, Normal",
        "  QUALITY OF LIFE >   Start at Round 2, Mission 4",
        "  CHEATS >            2 on",
        "  CLOSE",
        "",
        "Randomized suits, weapons, supplies and enemies.",
        "Up / Down: select    Cross: open    Triangle: close",
    };
    EXPECT_EQ(rig.lines(), want);

    // Nothing is set on this rig, so it also pins the defaults of RandomizerSettings: randomizer
    // off, no start mission and no cheats.
    MenuRig off(kMain, 4);
    const std::vector<std::string> lines = off.lines();
    EXPECT_EQ(lines[3], "  RANDOMIZER >        Off");
    EXPECT_EQ(lines[4], "  QUALITY OF LIFE >   Mission select off");
    EXPECT_EQ(lines[5], "  CHEATS >            Off");
    EXPECT_EQ(lines[8], "Back to the game. Settings are saved as you change them.");
    const std::string help[] = {"Draw distance, frame rate, resolution and the window.",
                                "Randomized suits, weapons, supplies and enemies.",
                                "Mission select, skipping the story scenes, and the mission stats.",
                                "Unlimited ammo, infinite HP, the master menu and unlock all."};
    // Rows 0 to 3 open pages and take their help from the table; row 4, CLOSE, was checked just
    // above.
    for (int row = 0; row < 4; ++row) EXPECT_EQ(MenuRig(kMain, row).lines()[8], help[row]) << row;
}

// A DISPLAY press and the options it should leave.
struct DisplayCase {
    const char* what;
    int row;
    // Null starts from the default DisplaySettings. The lambdas in the table capture nothing,
    // which is what lets them convert to this plain function pointer.
    void (*before)(DisplaySettings&);
    PadButtons presses;
    void (*after)(DisplaySettings&);  // null: the options stay as they were
    Outcome want;
};

// Left and Right stop at the ends of a list while Cross goes round: draw distance 8 stays with
// Right and becomes 1 with Cross. An unlisted value counts as the last entry, so 3 with Left steps
// from 8 to 4. Window size 0 (As left) counts as 1: Right and Cross give 2, and Left gives 1,
// which is still a change from 0. A press that changes nothing returns -1 and no changed flag;
// RESET reports a change even when the options end up the same.
TEST(PcMenuDisplay, PressTable) {
    const DisplayCase cases[] = {
        {"Up on DRAW DISTANCE wraps to < BACK", 0, nullptr, kUp, nullptr, {kDisplay, 11, 0x5D}},
        {"Down on < BACK wraps", 11, nullptr, kDown, nullptr, {kDisplay, 0, 0x5D}},
        {"Triangle back to the main page", 7, nullptr, kTriangle, nullptr, {kMain, 0, 0x58}},
        {"Start closes", 3, nullptr, kStart, nullptr, {kDisplay, 3, 0x58, true}},
        {"< BACK with Cross", 11, nullptr, kCross, nullptr, {kMain, 0, 0x5B}},
        {"< BACK ignores Right", 11, nullptr, kRight, nullptr, {kDisplay, 11, -1}},
        {"Left on DRAW DISTANCE at 1 is a fresh result", 0, nullptr, kLeft, nullptr, {kDisplay, 0, -1}},
        {"Right on DRAW DISTANCE", 0, nullptr, kRight, [](DisplaySettings& o) { o.draw_distance = 2; },
         {kDisplay, 0, 0x5B, false, true}},
        {"Cross at 8x cycles to 1x", 0, [](DisplaySettings& o) { o.draw_distance = 8; }, kCross,
         [](DisplaySettings& o) { o.draw_distance = 1; }, {kDisplay, 0, 0x5B, false, true}},
        {"Right at 8x stays", 0, [](DisplaySettings& o) { o.draw_distance = 8; }, kRight, nullptr, {kDisplay, 0, -1}},
        {"an unlisted distance steps from the end", 0, [](DisplaySettings& o) { o.draw_distance = 3; }, kLeft,
         [](DisplaySettings& o) { o.draw_distance = 4; }, {kDisplay, 0, 0x5B, false, true}},
        {"Left before Right", 0, [](DisplaySettings& o) { o.draw_distance = 4; }, kLeft | kRight,
         [](DisplaySettings& o) { o.draw_distance = 2; }, {kDisplay, 0, 0x5B, false, true}},
        {"FOG toggles", 1, nullptr, kLeft, [](DisplaySettings& o) { o.fog_extended = true; },
         {kDisplay, 1, 0x5B, false, true}},
        {"FRAME RATE 60 -> 30", 2, nullptr, kRight, [](DisplaySettings& o) { o.target_fps = 30; },
         {kDisplay, 2, 0x5B, false, true}},
        {"FRAME RATE 45 -> 60", 2, [](DisplaySettings& o) { o.target_fps = 45; }, kCross,
         [](DisplaySettings& o) { o.target_fps = 60; }, {kDisplay, 2, 0x5B, false, true}},
        {"INTERPOLATION toggles", 3, nullptr, kCircle, [](DisplaySettings& o) { o.interpolation = false; },
         {kDisplay, 3, 0x5B, false, true}},
        {"ASPECT toggles", 4, nullptr, kCross, [](DisplaySettings& o) { o.aspect = true; },
         {kDisplay, 4, 0x5B, false, true}},
        {"RESOLUTION Left at 1 stays", 5, nullptr, kLeft, nullptr, {kDisplay, 5, -1}},
        {"RESOLUTION Cross at 4 cycles to 1", 5, [](DisplaySettings& o) { o.render_scale = 4; }, kCross,
         [](DisplaySettings& o) { o.render_scale = 1; }, {kDisplay, 5, 0x5B, false, true}},
        {"RESOLUTION Right at 4 stays", 5, [](DisplaySettings& o) { o.render_scale = 4; }, kRight, nullptr,
         {kDisplay, 5, -1}},
        {"DISPLAY MODE toggles", 6, nullptr, kRight, [](DisplaySettings& o) { o.fullscreen = true; },
         {kDisplay, 6, 0x5B, false, true}},
        {"WINDOW SIZE As left with Right gives 2", 7, nullptr, kRight,
         [](DisplaySettings& o) { o.window_size = 2; }, {kDisplay, 7, 0x5B, false, true}},
        {"WINDOW SIZE As left with Left gives 1", 7, nullptr, kLeft,
         [](DisplaySettings& o) { o.window_size = 1; }, {kDisplay, 7, 0x5B, false, true}},
        {"WINDOW SIZE As left with Cross gives 2", 7, nullptr, kCross,
         [](DisplaySettings& o) { o.window_size = 2; }, {kDisplay, 7, 0x5B, false, true}},
        {"WINDOW SIZE Left at 1 stays (never back to As left)", 7, [](DisplaySettings& o) { o.window_size = 1; },
         kLeft, nullptr, {kDisplay, 7, -1}},
        {"WINDOW SIZE Right at 4 gives 5", 7, [](DisplaySettings& o) { o.window_size = 4; }, kRight,
         [](DisplaySettings& o) { o.window_size = 5; }, {kDisplay, 7, 0x5B, false, true}},
        {"WINDOW SIZE Right at 5 stays", 7, [](DisplaySettings& o) { o.window_size = 5; }, kRight, nullptr,
         {kDisplay, 7, -1}},
        {"WINDOW SIZE Cross at 5 cycles to 1", 7, [](DisplaySettings& o) { o.window_size = 5; }, kCross,
         [](DisplaySettings& o) { o.window_size = 1; }, {kDisplay, 7, 0x5B, false, true}},
        {"HUD SCALE Right", 8, nullptr, kRight, [](DisplaySettings& o) { o.hud_scale = 125; },
         {kDisplay, 8, 0x5B, false, true}},
        {"HUD SCALE Cross at 150 cycles to 75", 8, [](DisplaySettings& o) { o.hud_scale = 150; }, kCross,
         [](DisplaySettings& o) { o.hud_scale = 75; }, {kDisplay, 8, 0x5B, false, true}},
        {"FIELD OF VIEW Left", 9, nullptr, kLeft, [](DisplaySettings& o) { o.fov = 60; },
         {kDisplay, 9, 0x5B, false, true}},
        {"FIELD OF VIEW Cross at 100 cycles to 55", 9, [](DisplaySettings& o) { o.fov = 100; }, kCross,
         [](DisplaySettings& o) { o.fov = 55; }, {kDisplay, 9, 0x5B, false, true}},
        {"RESET ignores Left", 10, [](DisplaySettings& o) { o.fov = 90; }, kLeft, nullptr, {kDisplay, 10, -1}},
        {"RESET ignores Right", 10, [](DisplaySettings& o) { o.fov = 90; }, kRight, nullptr, {kDisplay, 10, -1}},
        {"RESET in full screen with size 3 keeps both and reports a change", 10,
         [](DisplaySettings& o) { o.fullscreen = true, o.window_size = 3; }, kCross, nullptr,
         {kDisplay, 10, 0x5B, false, true}},
        {"RESET puts the rest to the defaults", 10,
         [](DisplaySettings& o) {
             // Moves every option used in this table except fullscreen off its default, so a field
             // that RESET forgets shows up in the comparison. Window size 5 is the one value
             // expected to survive.
             o.draw_distance = 4, o.fog_extended = true, o.target_fps = 30, o.interpolation = false;
             o.aspect = true, o.render_scale = 3, o.hud_scale = 150, o.fov = 90, o.window_size = 5;
         },
         kCircle, [](DisplaySettings& o) { o = DisplaySettings{}, o.window_size = 5; },
         {kDisplay, 10, 0x5B, false, true}},
    };
    for (const DisplayCase& c : cases) {
        MenuRig rig(kDisplay, c.row);
        if (c.before) c.before(rig.display);
        // The copy has to be taken after the case's setup and before the press. Taken earlier it
        // would miss the setup; taken later it would already hold the press's own result.
        DisplaySettings want = rig.display;
        if (c.after) c.after(want);
        expect_outcome(rig, rig.press(c.presses), c.want, c.what);
        // Compares the whole struct, so a press that also disturbs some other option fails too.
        // The display_changed flag is checked separately by expect_outcome.
        EXPECT_EQ(rig.display, want) << c.what;
    }
}

TEST(PcMenuDisplay, AMenuWithASmallerLimitOffersFewerDistances) {
    MenuRig rig(kDisplay, 0);
    // With a limit of 2 the choices shrink to 1x and 2x, so 2x is now the end of the list.
    rig.menu.max_draw_distance = 2;
    rig.display.draw_distance = 2;
    // Right at the end stays put, so the Cross that follows still starts from 2x and goes round to
    // 1x.
    EXPECT_FALSE(rig.press(kRight).display_changed);
    EXPECT_EQ(rig.press(kCross).display_changed, true);
    EXPECT_EQ(rig.display.draw_distance, 1);
    // The slider has one mark for each distance on offer, with # at the current one: two marks
    // here, against four with the default limit.
    EXPECT_EQ(rig.lines()[2], "> DRAW DISTANCE     <  Original 1x  >   [#--o]");
}

TEST(PcMenuDisplay, DrawsEveryRowFromTheLiveOptions) {
    MenuRig rig(kDisplay, 9);
    // These values make rows show derived text: scale 2 multiplies 640 x 448 to 1280 x 896, and
    // the 16:9 aspect adds the widened angle to the field of view row. Rows left alone show their
    // defaults, such as 60 FPS and 100%.
    rig.display.draw_distance = 2;
    rig.display.aspect = true;
    rig.display.render_scale = 2;
    rig.display.window_size = 2;
    const std::vector<std::string> want = {
        "DISPLAY (PC)",
        "",
        "  DRAW DISTANCE     <  Extended 2x  >   [o--#--o--o]",
        "  FOG DISTANCE      <  Original  >",
        "  FRAME RATE        <  60 FPS  >",
        "  INTERPOLATION     <  On  >",
        "  ASPECT RATIO      <  16:9 Widescreen  >",
        "  RESOLUTION        <  2x (1280 x 896)  >",
        "  DISPLAY MODE      <  Window  >",
        "  WINDOW SIZE       <  1280 x 720  >",
        "  HUD SCALE         <  100% (original)  >",
        "> FIELD OF VIEW     <  64 deg (original) (16:9: 80 deg)  >",
        "  RESET TO DEFAULTS",
        "  < BACK",
        "",
        "Horizontal view angle at 4:3 (64 = the PS2). Display only: aiming, lock-on and AI unchanged.",
        "Changes apply immediately and are saved.",
        "Up / Down: select    Left / Right: change    Cross: choose    Triangle: back",
    };
    EXPECT_EQ(rig.lines(), want);

    // The same rig is drawn again with other values. With 4:3 the row loses its 16:9 angle, and 70
    // is not the original 64, so it loses that note as well.
    rig.display.aspect = false;
    rig.display.fov = 70;
    rig.display.render_scale = 1;
    rig.display.window_size = 0;
    rig.display.hud_scale = 75;
    const std::vector<std::string> lines = rig.lines();
    EXPECT_EQ(lines[11], "> FIELD OF VIEW     <  70 deg  >");
    EXPECT_EQ(lines[7], "  RESOLUTION        <  Original 640 x 448  >");
    EXPECT_EQ(lines[9], "  WINDOW SIZE       <  As left  >");
    EXPECT_EQ(lines[10], "  HUD SCALE         <  75%  >");
    // The largest window size, and a size past the list shown as the largest.
    for (const std::int32_t size : {5, 9}) {
        rig.display.window_size = size;
        EXPECT_EQ(rig.lines()[9], "  WINDOW SIZE       <  3840 x 2160  >") << size;
    }
}

TEST(PcMenuDisplay, HelpFollowsTheRowAndItsValue) {
    struct HelpCase {
        int row;
        // Part of the case because the help of row 0 depends on it: 1, 4 and 8 each have their own
        // text. The other rows are drawn at 1.
        int draw_distance;
        std::vector<std::string> help;
    };
    const HelpCase cases[] = {
        {0, 1, {"The PS2 game's own view range (compatibility default)."}},
        {0, 8, {"Experimental: the most distant scenery and units;", "may drop below 60 FPS. Visual only."}},
        {0, 4,
         {"Draws scenery and units further away (visual only:", "detection, radar, weapons and AI are unchanged)."}},
        {1, 1, {"The game's own fog (default)."}},
        {2, 1, {"Display rate. The game runs at its own speed at either setting."}},
        {3, 1, {"Smooths movement between game ticks. Display only."}},
        {4, 1, {"4:3: the PS2 frame (the retail reference)."}},
        {5, 1, {"Internal resolution of the 3D and 2D layers. Display only."}},
        {6, 1, {"A resizable window."}},
        {7, 1, {"The window's size (in a window). The picture keeps its aspect ratio."}},
        {8, 1, {"Size of the mission HUD (radar, command panel, radio, menus). Display only."}},
        {9, 1, {"Horizontal view angle at 4:3 (64 = the PS2). Display only: aiming, lock-on and AI unchanged."}},
        {10, 1, {"Cross: every display setting back to its default (window size kept)."}},
        {11, 1, {"Back to the main page."}},
    };
    for (const HelpCase& c : cases) {
        MenuRig rig(kDisplay, c.row);
        rig.display.draw_distance = c.draw_distance;
        const std::vector<std::string> lines = rig.lines();
        ASSERT_EQ(lines.size(), 17 + c.help.size()) << c.row;
        // Cuts out what lies between the fixed 15 lines above and the 2 below, so help of one line
        // and of two lines is compared in the same way.
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 15, lines.end() - 2), c.help) << c.row;
    }
}

TEST(PcMenuDisplay, HelpOfTheSwitchedRowsFollowsTheirValue) {
    // One rig serves all three rows, because draw() reads the row and the options afresh on each
    // call. The preceding test covers the help of these rows with the options off.
    MenuRig rig(kDisplay, 1);
    rig.display.fog_extended = true;
    rig.display.aspect = true;
    rig.display.fullscreen = true;
    EXPECT_EQ(rig.lines()[15], "Fog starts and ends further away, with the draw distance.");
    rig.menu.row = 4;
    EXPECT_EQ(rig.lines()[15], "16:9: a wider view at the sides; the HUD keeps its place. Display only.");
    rig.menu.row = 6;
    EXPECT_EQ(rig.lines()[15], "Borderless full screen on this monitor.");
}

TEST(PcMenuDisplay, FieldOfViewAt16By9) {
    // The 4:3 angle is widened through its half-angle tangent, not by scaling the degrees. For 64:
    // tan(32 deg) is 0.625, times 4/3 (16:9 over 4:3) is 0.833, whose arctangent is 39.8 deg, so
    // the full angle is 79.6 and rounds to 80. Plain scaling would give 85.
    const std::pair<int, int> cases[] = {{64, 80}, {55, 70}, {100, 116}, {75, 91}};
    for (const auto& [fov, wide] : cases) EXPECT_EQ(fov_at_16_9(fov), wide) << fov;
}

// ---- RANDOMIZER ----

TEST(PcMenuRandomizer, WithTheRandomizerOffOnlyRowsZeroAndNineExist) {
    MenuRig rig(kRandom, 0);
    rig.randomizer.enabled = false;
    std::vector<std::string> lines = rig.lines();
    // Two header lines, two rows, a blank line, one help line and two footer lines. The vector's
    // size must be known before the indexed reads below.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2], "> RANDOMIZER        <  Off  >");
    EXPECT_EQ(lines[3], "  < BACK");
    EXPECT_EQ(lines[5], "The normal game; TEAM SETUP's lists open again.");

    // The presses run on from each other: 0, 9, 0, 9, 0. The < BACK row keeps number 9 although it
    // is drawn directly under row 0, so menu.row is a row's fixed number and not its place on the
    // screen.
    expect_outcome(rig, rig.press(kDown), {kRandom, 9, 0x5D}, "Down from RANDOMIZER");
    expect_outcome(rig, rig.press(kDown), {kRandom, 0, 0x5D}, "Down from < BACK");
    expect_outcome(rig, rig.press(kUp), {kRandom, 9, 0x5D}, "Up from RANDOMIZER");
    expect_outcome(rig, rig.press(kUp), {kRandom, 0, 0x5D}, "Up from < BACK");
}

TEST(PcMenuRandomizer, HiddenRowsAreSkipped) {
    // Starts on SEED MODE, the row just above the first hidden one.
    MenuRig rig(kRandom, 2);
    rig.randomizer.enabled = true;
    rig.randomizer.seed_mode = 1;  // no SEED row
    rig.randomizer.supplies = false;  // no SUPPLY CHOICES row
    rig.press(kDown);
    EXPECT_EQ(rig.menu.row, 4) << "SEED is skipped";
    // The first of these two goes from 4 to 5; the second has to pass over row 6.
    rig.press(kDown);
    rig.press(kDown);
    EXPECT_EQ(rig.menu.row, 7) << "Down from YOUR SUPPLIES goes to ENEMY SQUADS";
    // The way back skips the same rows: 7 to 5, 5 to 4, then 4 to 2.
    rig.press(kUp);
    rig.press(kUp);
    rig.press(kUp);
    EXPECT_EQ(rig.menu.row, 2);
    const std::vector<std::string> lines = rig.lines();
    // Two header lines, the ten rows less the two hidden, then a blank line, one help line and two
    // footer lines.
    EXPECT_EQ(lines.size(), 2u + 8u + 4u);
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        // The padding and the < are part of the search because SEED alone would also match the
        // SEED MODE row, which is still shown.
        return l.find("SEED              <") != std::string::npos || l.find("SUPPLY CHOICES") != std::string::npos;
    }));
}

// The counterpart of DisplayCase for randomizer settings. The QUALITY OF LIFE and CHEATS tables
// use it as well, since their switches are kept in the same struct.
struct RandomizerCase {
    const char* what;
    int row;
    void (*before)(RandomizerSettings&);
    PadButtons presses;
    void (*after)(RandomizerSettings&);  // null: unchanged
    Outcome want;
};

// Runs each case on a fresh menu open on `page` (with the randomizer on when `enabled`).
template <std::size_t N>
void run_randomizer_cases(int page, const RandomizerCase (&cases)[N], bool enabled = false) {
    // The array comes in by reference with its length deduced as N, so the loop covers the whole
    // table without a count to keep in step.
    for (const RandomizerCase& c : cases) {
        MenuRig rig(page, c.row);
        // Set before the case's own setup, which may therefore override it. The RANDOMIZER page
        // passes true because its rows 1 to 8 exist only while the randomizer is on.
        rig.randomizer.enabled = enabled;
        if (c.before) c.before(rig.randomizer);
        // Copied after both setup steps and before the press, so a null `after` means that the
        // press must leave every setting alone.
        RandomizerSettings want = rig.randomizer;
        if (c.after) c.after(want);
        expect_outcome(rig, rig.press(c.presses), c.want, c.what);
        EXPECT_EQ(rig.randomizer, want) << c.what;
    }
}

// DIFFICULTY (0 to 3) and SUPPLY CHOICES (0 to 20) stop at their ends with Left and Right and go
// round with Cross. SEED differs: Left and Right wrap between 0 and 999999999. Cross on SEED is
// random and has its own test. Both ways back land on row 1 of the main page, the row that opened
// this one. Cases without a setup rely on the defaults: one seed mode, and loadouts, supplies and
// enemies all on.
TEST(PcMenuRandomizer, PressTable) {
    const RandomizerCase cases[] = {
        {"RANDOMIZER toggles", 0, nullptr, kRight, [](RandomizerSettings& s) { s.enabled = false; },
         {kRandom, 0, 0x5B, false, false, true}},
        {"DIFFICULTY Cross at Brutal gives Easy", 1, [](RandomizerSettings& s) { s.difficulty = 3; }, kCross,
         [](RandomizerSettings& s) { s.difficulty = 0; }, {kRandom, 1, 0x5B, false, false, true}},
        {"DIFFICULTY Right at Brutal stays", 1, [](RandomizerSettings& s) { s.difficulty = 3; }, kRight, nullptr,
         {kRandom, 1, -1}},
        {"DIFFICULTY Left at Easy stays", 1, [](RandomizerSettings& s) { s.difficulty = 0; }, kLeft, nullptr,
         {kRandom, 1, -1}},
        {"SEED MODE toggles", 2, nullptr, kCircle, [](RandomizerSettings& s) { s.seed_mode = 1; },
         {kRandom, 2, 0x5B, false, false, true}},
        {"SEED MODE toggles back", 2, [](RandomizerSettings& s) { s.seed_mode = 1; }, kLeft,
         [](RandomizerSettings& s) { s.seed_mode = 0; }, {kRandom, 2, 0x5B, false, false, true}},
        {"SEED Left at 0 gives 999999999", 3, [](RandomizerSettings& s) { s.seed = 0; }, kLeft,
         [](RandomizerSettings& s) { s.seed = 999999999; }, {kRandom, 3, 0x5B, false, false, true}},
        {"SEED Right at 999999999 gives 0", 3, [](RandomizerSettings& s) { s.seed = 999999999; }, kRight,
         [](RandomizerSettings& s) { s.seed = 0; }, {kRandom, 3, 0x5B, false, false, true}},
        {"SEED Right", 3, [](RandomizerSettings& s) { s.seed = 41; }, kRight,
         [](RandomizerSettings& s) { s.seed = 42; }, {kRandom, 3, 0x5B, false, false, true}},
        {"YOUR LOADOUTS toggles", 4, nullptr, kLeft, [](RandomizerSettings& s) { s.players = false; },
         {kRandom, 4, 0x5B, false, false, true}},
        {"YOUR SUPPLIES toggles", 5, nullptr, kLeft, [](RandomizerSettings& s) { s.supplies = false; },
         {kRandom, 5, 0x5B, false, false, true}},
        {"SUPPLY CHOICES Cross at 20 gives 0", 6, [](RandomizerSettings& s) { s.supply_types = 20; }, kCross,
         [](RandomizerSettings& s) { s.supply_types = 0; }, {kRandom, 6, 0x5B, false, false, true}},
        {"SUPPLY CHOICES Right at 20 stays", 6, [](RandomizerSettings& s) { s.supply_types = 20; }, kRight,
         nullptr, {kRandom, 6, -1}},
        {"ENEMY SQUADS toggles", 7, nullptr, kCross, [](RandomizerSettings& s) { s.enemies = false; },
         {kRandom, 7, 0x5B, false, false, true}},
        {"ENEMY WEAPONS toggles", 8, nullptr, kCross, [](RandomizerSettings& s) { s.enemy_weapons = false; },
         {kRandom, 8, 0x5B, false, false, true}},
        {"< BACK with Cross", 9, nullptr, kCross, nullptr, {kMain, 1, 0x5B}},
        {"< BACK ignores Left", 9, nullptr, kLeft, nullptr, {kRandom, 9, -1}},
        {"Triangle back to RANDOMIZER on the main page", 4, nullptr, kTriangle, nullptr, {kMain, 1, 0x58}},
        {"Start closes", 4, nullptr, kStart, nullptr, {kRandom, 4, 0x58, true}},
        {"Square does nothing", 4, nullptr, kSquare, nullptr, {kRandom, 4, -1}},
    };
    run_randomizer_cases(kRandom, cases, true);
}

TEST(PcMenuRandomizer, CrossOnSeedDrawsANewSeedBelowOneBillion) {
    MenuRig rig(kRandom, 3);
    rig.randomizer.enabled = true;
    // Starting from a seed within range, the draw could now and then hit the same number and
    // report no change, so the test would fail at random.
    rig.randomizer.seed = 0xFFFFFFFFu;  // out of range: any new seed differs
    const PcMenuResult r = rig.press(kCross);
    EXPECT_TRUE(r.randomizer_changed);
    // The drawn value cannot be predicted, so the bound is all there is to check: nine digits at
    // most, the same range that Left and Right walk.
    EXPECT_LT(rig.randomizer.seed, 1000000000u);
}

TEST(PcMenuRandomizer, DrawsTheShownRowsAndTheHelp) {
    MenuRig rig(kRandom, 1);
    rig.randomizer.enabled = true;
    rig.randomizer.seed = 42;
    rig.randomizer.difficulty = 3;
    const std::vector<std::string> want = {
        "RANDOMIZER (PC)",
        "",
        "  RANDOMIZER        <  On  >",
        "> DIFFICULTY        <  Brutal  >",
        "  SEED MODE         <  One seed for Round 1 and 2  >",
        "  SEED              <  42  >",
        "  YOUR LOADOUTS     <  On  >",
        "  YOUR SUPPLIES     <  On  >",
        "  SUPPLY CHOICES    <  8  >",
        "  ENEMY SQUADS      <  On  >",
        "  ENEMY WEAPONS     <  On  >",
        "  < BACK",
        "",
        "Brutal: enemy squads have 2x HP (the game's own armour bonus).",
        "Changes apply from the next mission's deployment.",
        "Up / Down: select    Left / Right: change    Cross: choose    Triangle: back",
    };
    EXPECT_EQ(rig.lines(), want);

    // The help of the other difficulties and of the rows below them (all rows shown: line 13).
    const char* const difficulties[] = {
        "Easy: every pilot gets the ARMOR x2 upgrade; no enemy beam weapons.",
        "Normal: no changes to toughness; 1 or 2 enemies a mission have beam weapons.",
        "Hard: enemy squads have 1.5x HP (the game's own armour bonus).",
    };
    for (int d = 0; d < 3; ++d) {
        // The row stays on DIFFICULTY, so just the value picks the help. Difficulty 3 is already
        // in the full drawing above.
        rig.randomizer.difficulty = d;
        EXPECT_EQ(rig.lines()[13], difficulties[d]) << d;
    }
    const char* const rows[] = {
        "Cross: a new random seed. Left / right: one down / up.",
        "Every pilot's suit, weapon, melee weapon and shield.",
        "Every pilot's support items.",
        "The most kinds of supplies a pilot can choose from (0..20).",
        "Every enemy squad becomes a random vantframe.",
        "Enemy squads get random weapons too.",
    };
    for (int row = 3; row <= 8; ++row) {
        rig.menu.row = row;
        EXPECT_EQ(rig.lines()[13], rows[row - 3]) << row;
    }
}

// ---- QUALITY OF LIFE ----

TEST(PcMenuQualityOfLife, MissionSelectWalksBothRoundsAndOff) {
    MenuRig rig(kQol, 0);
    // The row walks one ring of 27 places: 0 is Off, 1 to 13 are Round 1 and 14 to 26 are Round 2.
    // It wraps with Left and Right too, so Left from Off gives 26, which is Round 2, Mission 13.
    rig.randomizer.start_round = 0;
    rig.randomizer.start_mission = 1;
    PcMenuResult r = rig.press(kLeft);
    EXPECT_TRUE(r.randomizer_changed);
    EXPECT_EQ(r.sound, 0x5B);
    EXPECT_EQ(mission_select_label(rig.randomizer), "Round 2, Mission 13");
    EXPECT_EQ(rig.lines()[2], "> MISSION SELECT    <  Round 2, Mission 13  >");

    r = rig.press(kRight);
    EXPECT_TRUE(r.randomizer_changed);
    EXPECT_EQ(mission_select_label(rig.randomizer), "Off");
    // Going to Off clears the round and leaves the mission number alone; the round by itself
    // decides whether a start mission is set.
    EXPECT_EQ(rig.randomizer.start_round, 0);
    EXPECT_EQ(rig.randomizer.start_mission, 13) << "Off keeps the mission";

    rig.press(kRight);
    // The kept mission 13 has no effect here: the step goes from place 0 to place 1, and round and
    // mission are both written anew.
    EXPECT_EQ(mission_select_label(rig.randomizer), "Round 1, Mission 1");
    rig.randomizer.start_mission = 12;
    rig.press(kRight);
    EXPECT_EQ(mission_select_label(rig.randomizer), "Round 1, Mission 13");
    EXPECT_EQ(rig.randomizer.start_round, 1);
    // Cross steps forward as Right does, here from place 13 over the round boundary to 14.
    rig.press(kCross);
    EXPECT_EQ(mission_select_label(rig.randomizer), "Round 2, Mission 1");
}

// A round other than 1 or 2 gives index 0, whatever the mission. Otherwise the mission is held to
// 1..13 and the index is (round - 1) * 13 + mission: round 2 with mission 20 counts as 13, so 13 +
// 13 = 26, and round 1 with mission -4 gives 1.
TEST(PcMenuQualityOfLife, MissionSelectIndexAndLabel) {
    struct IndexCase {
        int round, mission, index;
        const char* label;
    };
    const IndexCase cases[] = {
        {0, 5, 0, "Off"},          {3, 5, 0, "Off"},          {1, 1, 1, "Round 1, Mission 1"},
        {1, 13, 13, "Round 1, Mission 13"}, {2, 1, 14, "Round 2, Mission 1"}, {2, 0, 14, "Round 2, Mission 1"},
        {2, 20, 26, "Round 2, Mission 13"}, {1, -4, 1, "Round 1, Mission 1"},
    };
    for (const IndexCase& c : cases) {
        RandomizerSettings s;
        s.start_round = c.round;
        s.start_mission = c.mission;
        // The index and the label are checked on the same settings, so the two cannot treat an
        // out-of-range value differently.
        EXPECT_EQ(s.mission_select_index(), c.index) << c.round << " " << c.mission;
        EXPECT_EQ(mission_select_label(s), c.label) << c.round << " " << c.mission;
    }
}

// LAST MISSION > and < BACK are rows to choose, not values: Cross or Circle acts on them and Right
// does nothing. Leaving the page selects row 2 of the main page, where QUALITY OF LIFE is.
TEST(PcMenuQualityOfLife, PressTable) {
    const RandomizerCase cases[] = {
        {"SKIP STORY SCENES toggles", 1, nullptr, kRight, [](RandomizerSettings& s) { s.skip_story = true; },
         {kQol, 1, 0x5B, false, false, true}},
        {"MISSION STATS toggles", 2, nullptr, kCross, [](RandomizerSettings& s) { s.stats_popup = true; },
         {kQol, 2, 0x5B, false, false, true}},
        {"LAST MISSION > with Cross", 3, nullptr, kCross, nullptr, {kLast, 0, 0x5B}},
        {"LAST MISSION > ignores Right", 3, nullptr, kRight, nullptr, {kQol, 3, -1}},
        {"< BACK with Circle", 4, nullptr, kCircle, nullptr, {kMain, 2, 0x5B}},
        {"Up on MISSION SELECT wraps", 0, nullptr, kUp, nullptr, {kQol, 4, 0x5D}},
        {"Down on < BACK wraps", 4, nullptr, kDown, nullptr, {kQol, 0, 0x5D}},
        {"Triangle back to QUALITY OF LIFE on the main page", 1, nullptr, kTriangle, nullptr, {kMain, 2, 0x58}},
    };
    // Runs with the randomizer off, so these rows have to work without it.
    run_randomizer_cases(kQol, cases);
}

TEST(PcMenuQualityOfLife, DrawsItsRowsAndHelp) {
    MenuRig rig(kQol, 0);
    // The first help line repeats the chosen round and mission, so it must follow these two
    // values.
    rig.randomizer.start_round = 1;
    rig.randomizer.start_mission = 7;
    rig.randomizer.stats_popup = true;
    const std::vector<std::string> want = {
        "QUALITY OF LIFE (PC)",
        "",
        "> MISSION SELECT    <  Round 1, Mission 7  >",
        "  SKIP STORY SCENES <  Off  >",
        "  MISSION STATS     <  Show after each mission  >",
        "  LAST MISSION >",
        "  < BACK",
        "",
        "Choose NEW GAME on the title screen to start at Round 1, Mission 7.",
        "The team is the New Game's. CONTINUE and LOAD are unchanged.",
        "Up / Down: select    Left / Right: change    Cross: choose    Triangle: back",
    };
    EXPECT_EQ(rig.lines(), want);
}

// ---- CHEATS ----

TEST(PcMenuCheats, PressTable) {
    // Leaving this page selects row 3 of the main page. MASTER MENU is the one switch tested from
    // on to off; the others start from their default, off.
    const RandomizerCase cases[] = {
        {"UNLIMITED AMMO toggles", 0, nullptr, kLeft, [](RandomizerSettings& s) { s.cheat_ammo = true; },
         {kCheats, 0, 0x5B, false, false, true}},
        {"INFINITE HP toggles", 1, nullptr, kRight, [](RandomizerSettings& s) { s.cheat_hp = true; },
         {kCheats, 1, 0x5B, false, false, true}},
        {"MASTER MENU toggles off", 2, [](RandomizerSettings& s) { s.cheat_master = true; }, kCross,
         [](RandomizerSettings& s) { s.cheat_master = false; }, {kCheats, 2, 0x5B, false, false, true}},
        {"UNLOCK ALL toggles", 3, nullptr, kCircle, [](RandomizerSettings& s) { s.cheat_unlock = true; },
         {kCheats, 3, 0x5B, false, false, true}},
        {"< BACK with Cross", 4, nullptr, kCross, nullptr, {kMain, 3, 0x5B}},
        {"< BACK ignores Left", 4, nullptr, kLeft, nullptr, {kCheats, 4, -1}},
        {"Triangle on CHEATS returns to row 3", 1, nullptr, kTriangle, nullptr, {kMain, 3, 0x58}},
        {"Start closes", 1, nullptr, kStart, nullptr, {kCheats, 1, 0x58, true}},
        {"Up on UNLIMITED AMMO wraps", 0, nullptr, kUp, nullptr, {kCheats, 4, 0x5D}},
    };
    run_randomizer_cases(kCheats, cases);
}

TEST(PcMenuCheats, DrawsItsSwitches) {
    MenuRig rig(kCheats, 2);
    rig.randomizer.cheat_hp = true;
    const std::vector<std::string> lines = rig.lines();
    // Two header lines, five rows, a blank line, two help lines and one footer line. There is no
    // line here about when changes apply, unlike on the DISPLAY and RANDOMIZER pages.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[2], "  UNLIMITED AMMO    <  Off  >");
    EXPECT_EQ(lines[3], "  INFINITE HP       <  On  >");
    EXPECT_EQ(lines[4], "> MASTER MENU       <  Off  >");
    EXPECT_EQ(lines[5], "  UNLOCK ALL        <  Off  >");
    // `lines` is a snapshot from before this change, so the row needs a new draw to show On.
    rig.randomizer.cheat_unlock = true;
    EXPECT_EQ(rig.lines()[5], "  UNLOCK ALL        <  On  >");
    EXPECT_EQ(lines[8], "TEAM SETUP: any vantframe, weapon, shield, melee weapon and supply on any pilot.");
    EXPECT_EQ(lines[9], "While on, the randomizer leaves your pilots' loadouts alone (enemies still roll).");
}

// ---- LAST MISSION ----

TEST(PcMenuLastMission, BeforeAnyMissionReachedFromQualityOfLife) {
    MenuRig rig(kQol, 3);
    rig.press(kCross);
    // Without the right page the drawing below would compare against something else entirely, so
    // the test stops here.
    ASSERT_EQ(rig.menu.page, kLast);
    const std::vector<std::string> want = {
        "LAST MISSION (PC)",
        "",
        "No mission played yet in this session.",
        "",
        "> < BACK",
        "Every mission is also saved to logs\\mission_stats.txt.",
    };
    EXPECT_EQ(rig.lines(), want);

    // The page has a single row, so Up and Down have nowhere to go and give no move sound. One rig
    // takes all four presses, since none of them may change it.
    for (const PadButtons nothing : {kUp, kDown, kLeft, kSquare})
        expect_outcome(rig, rig.press(nothing), {kLast, 0, -1}, "no step on the page");
    // The way back goes to QUALITY OF LIFE at row 3, the row that opened this page, and not to the
    // top of that page.
    expect_outcome(rig, rig.press(kCross), {kQol, 3, 0x5B}, "Cross back to LAST MISSION >");
}

TEST(PcMenuLastMission, OpenedAfterAMissionItClosesWithItsOneRow) {
    MenuRig rig(kLast, 0);
    // This flag makes the one row read CLOSE in place of < BACK, and makes choosing it or pressing
    // Triangle close the menu instead of going back to QUALITY OF LIFE.
    rig.menu.opened_to_last_mission = true;
    rig.last_mission = {"MISSION CLEARED", "Kills 4"};
    const std::vector<std::string> lines = rig.lines();
    const std::vector<std::string> want = {
        "LAST MISSION (PC)", "", "MISSION CLEARED", "Kills 4", "", "> CLOSE",
        "Every mission is also saved to logs\\mission_stats.txt.",
    };
    EXPECT_EQ(lines, want);
    for (const PadButtons close : {kCross, kCircle, kTriangle, kStart}) {
        // A closed menu ignores further presses, so each button needs a rig that is still open.
        MenuRig again(kLast, 0);
        again.menu.opened_to_last_mission = true;
        expect_outcome(again, again.press(close), {kLast, 0, 0x58, true}, "closes");
    }
    MenuRig from_menu(kLast, 0);
    expect_outcome(from_menu, from_menu.press(kStart), {kLast, 0, 0x58, true}, "Start closes from the menu too");

    // Reached from QUALITY OF LIFE after a pop-up, the page is the menu's again: < BACK.
    MenuRig again(kQol, 3);
    // A flag left over from an earlier pop-up. Opening the page with Cross from QUALITY OF LIFE
    // has to drop it, or < BACK would close the menu instead of returning.
    again.menu.opened_to_last_mission = true;
    again.press(kCross);
    ASSERT_EQ(again.menu.page, kLast);
    EXPECT_EQ(again.lines()[4], "> < BACK");
    expect_outcome(again, again.press(kCross), {kQol, 3, 0x5B}, "Cross back to LAST MISSION >");
}

// ---- Dispatch ----

TEST(PcMenuDispatch, AClosedMenuOrNoPressGivesAFreshResult) {
    MenuRig rig(kMain, 0);
    // Down would normally move to row 1 with a sound; on a closed menu neither may happen.
    rig.menu.open = false;
    PcMenuResult r = rig.press(kDown);
    EXPECT_EQ(r.sound, -1);
    EXPECT_EQ(rig.menu.row, 0);
    rig.menu.open = true;
    // The menu is open again, so the unchanged row and the -1 now come from the empty mask alone.
    r = rig.press(0);
    EXPECT_EQ(r.sound, -1);
    EXPECT_EQ(rig.menu.row, 0);
}

TEST(PcMenuDispatch, AnUnknownPageIsTheDisplayPage) {
    // No page has the number 9. Drawing and input must fall back to the same page, or the player
    // would see one page and change another; that is why both are checked.
    MenuRig rig(9, 0);
    EXPECT_EQ(rig.lines()[0], "DISPLAY (PC)");
    EXPECT_TRUE(rig.press(kRight).display_changed);
    EXPECT_EQ(rig.display.draw_distance, 2);
}

// ---- Quit prompt ----

TEST(QuitPrompt, PressTable) {
    struct Case {
        const char* what;
        int row;
        PadButtons presses;
        // `done` says that the prompt was answered, `quit` which answer it was. In each case
        // `done` is the opposite of `open`, and `quit` is set only together with `done`.
        bool open, done, quit;
        int row_after;
    };
    // Row 0 is KEEP PLAYING and row 1 is QUIT TO DESKTOP; with two rows Up and Down both just swap
    // them. Triangle means keep playing even on row 1, and it wins when Cross is pressed with it,
    // so an ambiguous press never quits. Answering leaves the row as it was.
    const Case cases[] = {
        {"Triangle keeps playing", 1, kTriangle, false, true, false, 1},
        {"Circle keeps playing", 0, kCircle, false, true, false, 0},
        {"Cross on KEEP PLAYING", 0, kCross, false, true, false, 0},
        {"Start on QUIT TO DESKTOP", 1, kStart, false, true, true, 1},
        {"Cross on QUIT TO DESKTOP", 1, kCross, false, true, true, 1},
        {"Down toggles", 0, kDown, true, false, false, 1},
        {"Up toggles back", 1, kUp, true, false, false, 0},
        {"Triangle wins over Cross", 1, kCross | kTriangle, false, true, false, 1},
        {"Select does nothing", 0, kSelect, true, false, false, 0},
    };
    for (const Case& c : cases) {
        QuitPrompt prompt;
        prompt.open = true;
        prompt.row = c.row;
        const QuitPromptResult r = prompt.input(c.presses);
        EXPECT_EQ(prompt.open, c.open) << c.what;
        EXPECT_EQ(r.done, c.done) << c.what;
        EXPECT_EQ(r.quit, c.quit) << c.what;
        EXPECT_EQ(prompt.row, c.row_after) << c.what;
    }
    // A new prompt starts closed, and a press then must not count as an answer even though KEEP
    // PLAYING would be selected.
    QuitPrompt closed;
    EXPECT_FALSE(closed.input(kCross).done);
}

TEST(QuitPrompt, DrawsEightLinesAndWinsTheOverlay) {
    QuitPrompt prompt;
    prompt.open = true;
    prompt.row = 1;
    const std::vector<std::string> want = {
        "QUIT THE GAME?",
        "",
        "  KEEP PLAYING",
        "> QUIT TO DESKTOP",
        "",
        "Progress since your last save will be lost.",
        "",
        "Up / Down: select    Enter, Cross: choose    Esc, Triangle: keep playing",
    };
    // The menu is open as well, so that the two compete for the overlay: the prompt's lines must
    // appear alone, not mixed with the menu's.
    MenuRig rig(kMain, 0);
    EXPECT_EQ(build_overlay_draw_list(prompt, rig.menu, rig.display).lines, want);
    // Closing the prompt brings back the menu's own drawing unchanged; with both closed the list
    // is empty and there is nothing to draw.
    prompt.open = false;
    EXPECT_EQ(build_overlay_draw_list(prompt, rig.menu, rig.display).lines, rig.lines());
    rig.menu.open = false;
    EXPECT_TRUE(build_overlay_draw_list(prompt, rig.menu, rig.display).empty());
}

}  // namespace
}  // namespace mr
