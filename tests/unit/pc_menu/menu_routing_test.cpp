// The PC menus and the quit prompt in the program: opening, pausing, routing keys and pad
// readings, carrying out results, the log lines and the quit request.
#include "game/frontend/randomizer_settings.hpp"
#include "game/host/app_state.hpp"
#include "game/host/menu_routing.hpp"
#include "game/host/pad_input.hpp"
#include "game/host/window.hpp"
#include "game/machine/pad_report.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace mr {
namespace {

using namespace pad_button;

// XInput button bits the tests press.
constexpr std::uint16_t kXDpadDown = 0x0002;
constexpr std::uint16_t kXStart = 0x0010;
constexpr std::uint16_t kXBack = 0x0020;
constexpr std::uint16_t kXA = 0x1000;
constexpr std::uint16_t kXB = 0x2000;
constexpr std::uint16_t kXX = 0x4000;
constexpr std::uint16_t kXY = 0x8000;

// Pads whose states a test sets; absent users answer false.
class InjectedPads final : public PadDevices {
public:
    std::optional<PadState> users[4];
    bool pad_state(int user, PadState& state) override {
        // user must be 0 to 3, since it indexes the array directly; for an absent pad the caller's
        // state is left untouched.
        if (!users[user]) return false;
        state = *users[user];
        return true;
    }
    void set_vibration(int, std::uint16_t, std::uint16_t) override {}
    bool window_in_foreground() override { return false; }
    bool key_down(int) override { return false; }
    // Replaces the whole button state, so keeping one button down while adding another means
    // passing both bits. hold(user, 0) is a connected pad with nothing pressed, which differs from
    // an absent one.
    void hold(int user, std::uint16_t xinput_buttons) { users[user] = PadState{.buttons = xinput_buttons}; }
};

// Joins a real AppState to a temporary folder, a captured log and counters, so a test sees what a
// key or pad reading led to without a window. The callbacks capture this and pc_menu points into
// app, so a rig must stay where it was built: a copy or move would leave them aimed at the old
// one.
struct RoutingRig {
    test::TempDir dir{"menu_routing"};
    test::CapturedOutput out;
    AppState app;
    InjectedPads pads;
    std::vector<int> quits;
    int display_modes_applied = 0;

    RoutingRig() {
        app.menu_host.out = out.file();
        app.menu_host.settings_path = dir / "mr_view_settings.ini";
        app.menu_host.post_quit = [this](int code) { quits.push_back(code); };
        app.menu_host.apply_display_mode = [this] { ++display_modes_applied; };
        app.randomizer.ini_path = dir / "randomizer.ini";
        app.randomizer.spoiler_path = dir / "logs" / "randomizer_spoilers_seed_7.txt";
        app.pc_menu.randomizer = &app.randomizer;
        app.pc_menu.last_mission = &app.last_mission_lines;
    }
    void key(std::uint32_t k, bool repeat = false) {
        window_key_down(app, k, repeat, dir / "hot_keys.ini", out.file());
    }
    // One poll is one sample of the pads. A press counts when a button is down now and was not
    // among the buttons remembered before, so pressing the same button twice takes a poll with it
    // released in between.
    void poll() { poll_menu_pad(app, pads); }
};

TEST(QuitPromptRouting, EscapeOpensOnceAndEscapeAgainKeepsPlaying) {
    RoutingRig rig;
    rig.key(kKeyEscape);
    EXPECT_TRUE(rig.app.quit_prompt.open);
    EXPECT_TRUE(rig.app.paused);
    EXPECT_EQ(rig.out.text(), "quit prompt: opened\n");

    // If repeats counted as presses, the first would close the prompt and the second open it
    // again. The unchanged log below rules that out where the open flag alone would not, because
    // two toggles end where they began.
    rig.key(kKeyEscape, true);  // auto-repeat of the held key
    rig.key(kKeyEscape, true);
    EXPECT_TRUE(rig.app.quit_prompt.open);
    EXPECT_EQ(rig.out.text(), "quit prompt: opened\n");

    rig.key(kKeyEscape);
    EXPECT_FALSE(rig.app.quit_prompt.open);
    EXPECT_FALSE(rig.app.paused);
    EXPECT_EQ(rig.app.held_mask, 0xFFFF);
    EXPECT_EQ(rig.out.text(), "quit prompt: opened\nquit prompt: keep playing\n");
    EXPECT_TRUE(rig.quits.empty());
}

TEST(QuitPromptRouting, KeepPlayingRestoresAPauseAlreadyInForce) {
    RoutingRig rig;
    // Opening saves the pause flag before setting it, and closing puts the saved value back.
    // Clearing the flag instead would let a game that was already paused run on.
    rig.app.paused = true;
    rig.key(kKeyEscape);
    rig.key(kKeyBackspace);
    EXPECT_FALSE(rig.app.quit_prompt.open);
    EXPECT_TRUE(rig.app.paused);
}

TEST(QuitPromptRouting, DownEnterRequestsTheQuitWithCodeZero) {
    RoutingRig rig;
    rig.key(kKeyEscape);
    rig.key(kKeyDown);
    rig.key(kKeyEnter);
    // The braces make a list holding the single value 0, so this checks both the exit code and
    // that just one request was made.
    EXPECT_EQ(rig.quits, std::vector<int>{0});
    EXPECT_EQ(rig.out.text(), "quit prompt: opened\nquit prompt: quit\n");
    EXPECT_TRUE(rig.app.paused) << "the game stays paused until the loop ends";
}

TEST(QuitPromptRouting, OpeningKeepsThePadButtonsAlreadyHeld) {
    RoutingRig rig;
    // Opening copies pad_buttons to menu_held_buttons, and kCross is what A maps to, so the A
    // already down counts as old on the first poll. Starting from zero would take it for a press
    // and choose KEEP PLAYING at once.
    rig.app.pad_buttons = kCross;
    rig.pads.hold(0, kXA);
    rig.key(kKeyEscape);
    EXPECT_EQ(rig.app.menu_held_buttons, kCross);
    rig.poll();  // A still held: no new press, the prompt stays
    EXPECT_TRUE(rig.app.quit_prompt.open);
    rig.pads.hold(0, 0);
    // This poll records the release. Without it A would still count as held, and the next reading
    // would bring no press.
    rig.poll();
    rig.pads.hold(0, kXA);
    rig.poll();  // A pressed anew: KEEP PLAYING
    EXPECT_FALSE(rig.app.quit_prompt.open);
    EXPECT_TRUE(rig.quits.empty());
}

TEST(QuitPromptRouting, ThePadStepsThePromptAndBackDoesNothing) {
    struct Case {
        const char* what;
        std::uint16_t xinput;
        bool open;
        bool quit;
    };
    // open and quit are the states expected after one press on a fresh prompt. Its marker starts
    // on KEEP PLAYING, which is why A and Start close it without a quit request.
    const Case cases[] = {
        {"B keeps playing", kXB, false, false},     {"Y keeps playing", kXY, false, false},
        {"A on KEEP PLAYING", kXA, false, false},   {"Start on KEEP PLAYING", kXStart, false, false},
        {"Back does nothing", kXBack, true, false}, {"X is not mapped", kXX, true, false},
    };
    for (const Case& c : cases) {
        RoutingRig rig;
        rig.key(kKeyEscape);
        rig.pads.hold(2, c.xinput);  // the first connected pad, not user 0
        rig.poll();
        EXPECT_EQ(rig.app.quit_prompt.open, c.open) << c.what;
        EXPECT_EQ(!rig.quits.empty(), c.quit) << c.what;
    }
    RoutingRig rig;
    rig.key(kKeyEscape);
    rig.pads.hold(1, kXDpadDown);
    rig.poll();
    // Down stays in the reading while A joins it, so A alone is new. Down must not step a second
    // time here, or the marker might no longer be on QUIT TO DESKTOP when A acts.
    rig.pads.hold(1, kXDpadDown | kXA);
    rig.poll();
    EXPECT_EQ(rig.quits, std::vector<int>{0}) << "Down then A on QUIT TO DESKTOP";
}

TEST(MenuRouting, F10OpensTheOptionsPageButNotOverThePrompt) {
    RoutingRig rig;
    rig.key(kKeyEscape);
    window_f10(rig.app);
    EXPECT_FALSE(rig.app.pc_menu.open);
    rig.key(kKeyEscape);  // keep playing

    // A row and page as if left from an earlier visit: opening must reset both, or F10 would land
    // on row 3 of the cheats.
    rig.app.pc_menu.row = 3;
    rig.app.pc_menu.page = PcMenu::kPageCheats;
    window_f10(rig.app);
    EXPECT_TRUE(rig.app.pc_menu.open);
    EXPECT_EQ(rig.app.pc_menu.page, PcMenu::kPageOptions);
    EXPECT_EQ(rig.app.pc_menu.row, 0);
    EXPECT_TRUE(rig.app.paused);
    EXPECT_EQ(rig.out.text(), "quit prompt: opened\nquit prompt: keep playing\ngraphics options: opened\n");

    // Nor does the prompt open over the menu.
    open_quit_prompt(rig.app);
    EXPECT_FALSE(rig.app.quit_prompt.open);
}

// A pad button held when F10 opens the menu is no press until it is let go: A held from the game
// does not open DISPLAY.
TEST(MenuRouting, F10KeepsThePadButtonsAlreadyHeld) {
    RoutingRig rig;
    rig.app.pad_buttons = kCross;
    rig.pads.hold(0, kXA);
    window_f10(rig.app);
    rig.poll();
    EXPECT_EQ(rig.app.pc_menu.page, PcMenu::kPageOptions);
    rig.pads.hold(0, 0);
    rig.poll();
    rig.pads.hold(0, kXA);
    rig.poll();
    EXPECT_EQ(rig.app.pc_menu.page, PcMenu::kPageDisplay);
}

TEST(MenuRouting, EscapeClosesAnOpenMenuAndOpensNoPrompt) {
    RoutingRig rig;
    rig.app.paused = true;  // paused by something else before the menu
    window_f10(rig.app);
    // Cleared first, so the 0xFFFF below must have been written by the close and cannot be left
    // over from before.
    rig.app.held_mask = 0;
    rig.key(kKeyEscape);
    EXPECT_FALSE(rig.app.pc_menu.open);
    EXPECT_FALSE(rig.app.quit_prompt.open);
    EXPECT_TRUE(rig.app.paused);
    EXPECT_EQ(rig.app.held_mask, 0xFFFF);
    EXPECT_EQ(rig.out.text(),
              "graphics options: opened\n"
              "graphics options: sound 0x58 (FUN_001109a8; game sound effects are reported, not played)\n"
              "graphics options: closed\n");
}

TEST(MenuRouting, ClosingRestoresTheGameThatWasRunning) {
    RoutingRig rig;
    window_f10(rig.app);
    EXPECT_TRUE(rig.app.paused);
    window_f10(rig.app);  // F10 again is Start
    EXPECT_FALSE(rig.app.pc_menu.open);
    EXPECT_FALSE(rig.app.paused);
    EXPECT_EQ(rig.app.held_mask, 0xFFFF);
}

// The LAST MISSION pop-up pauses the game on its own; Enter (Cross) on its one row closes it and
// puts back whatever pause was in force when it opened.
TEST(MenuRouting, TheLastMissionPopUpClosesToThePauseItFound) {
    for (const bool paused_before : {false, true}) {
        RoutingRig rig;
        rig.app.paused = paused_before;
        // The state the pop-up leaves: the page open on its own, the pause saved, the game paused.
        rig.app.pc_menu.open = true;
        rig.app.pc_menu.page = PcMenu::kPageLastMission;
        rig.app.pc_menu.row = 0;
        rig.app.pc_menu.opened_to_last_mission = true;
        // Saved before paused is set on the next line; the other way round, the saved value would
        // be true in both rounds.
        rig.app.menu_saved_pause = rig.app.paused;
        rig.app.paused = true;
        rig.key(kKeyEnter);
        EXPECT_FALSE(rig.app.pc_menu.open) << paused_before;
        EXPECT_EQ(rig.app.paused, paused_before);
        EXPECT_EQ(rig.app.held_mask, 0xFFFF);
    }
}

// Arrow repeats are acted on, unlike those of Escape. One press and two repeats step the row from
// 0 to 1, 2 and 3.
TEST(MenuRouting, HeldDownArrowMovesOnEveryRepeat) {
    RoutingRig rig;
    window_f10(rig.app);
    rig.key(kKeyDown);
    rig.key(kKeyDown, true);
    rig.key(kKeyDown, true);
    EXPECT_EQ(rig.app.pc_menu.row, 3);
}

TEST(MenuRouting, BackHeldThenStartOpensAndStartIsNoNewPress) {
    RoutingRig rig;
    rig.pads.hold(0, kXBack);
    rig.poll();
    EXPECT_FALSE(rig.app.pc_menu.open);
    rig.pads.hold(0, kXBack | kXStart);
    rig.poll();
    EXPECT_TRUE(rig.app.pc_menu.open);
    EXPECT_TRUE(rig.app.paused);
    // Start also closes the menu, so the opening must remember it as held. Otherwise this same
    // reading would shut the menu one poll after it opened.
    rig.poll();  // both still held
    EXPECT_TRUE(rig.app.pc_menu.open) << "the held Start does not close the menu";
    rig.pads.hold(0, 0);
    rig.poll();
    rig.pads.hold(0, kXStart);
    rig.poll();
    EXPECT_FALSE(rig.app.pc_menu.open) << "a new Start closes it";
}

TEST(MenuRouting, BackAloneDoesNothingInTheMenu) {
    RoutingRig rig;
    window_f10(rig.app);
    const std::string before = rig.out.text();
    rig.pads.hold(0, kXBack);
    rig.poll();
    EXPECT_TRUE(rig.app.pc_menu.open);
    EXPECT_EQ(rig.app.pc_menu.row, 0);
    EXPECT_EQ(rig.out.text(), before);
}

TEST(MenuRouting, WithNoPadThePollNeverOpensOrSteers) {
    RoutingRig rig;
    for (int i = 0; i < 3; ++i) rig.poll();
    EXPECT_FALSE(rig.app.pc_menu.open);
    window_f10(rig.app);
    rig.app.pc_menu.row = 2;
    for (int i = 0; i < 3; ++i) rig.poll();
    EXPECT_TRUE(rig.app.pc_menu.open);
    EXPECT_EQ(rig.app.pc_menu.row, 2);
    EXPECT_EQ(rig.app.menu_held_buttons, 0);
}

TEST(MenuRouting, MenuPadButtonMap) {
    // One bit at a time, each with the button the menus see. The last three are X and the two
    // stick presses, which map to 0 and so steer nothing.
    const std::pair<std::uint16_t, PadButtons> cases[] = {
        {0x0001, kUp},     {0x0002, kDown},     {0x0004, kLeft},  {0x0008, kRight},  {0x1000, kCross},
        {0x2000, kCircle}, {0x8000, kTriangle}, {0x0010, kStart}, {0x0020, kSelect}, {0x0100, kL1},
        {0x0200, kR1},     {0x4000, 0},         {0x0040, 0},      {0x0080, 0},
    };
    for (const auto& [xinput, ps2] : cases) EXPECT_EQ(menu_pad_buttons(xinput), ps2) << std::hex << xinput;
}

TEST(MenuRouting, ADisplayChangeIsAppliedSavedAndLogged) {
    RoutingRig rig;
    rig.app.cmdline_display = true;
    window_f10(rig.app);
    rig.key(kKeyEnter);  // DISPLAY
    rig.key(kKeyRight);  // draw distance 2
    EXPECT_EQ(rig.app.draw_distance, 2);
    EXPECT_EQ(rig.display_modes_applied, 1);
    EXPECT_FALSE(rig.app.cmdline_display);
    EXPECT_NE(test::read_file_bytes(rig.app.menu_host.settings_path).find("draw_distance=2"), std::string::npos);
    // The change is carried out and logged before its sound, so the line with the saved result
    // stands between the sound of Enter and that of Right.
    EXPECT_EQ(rig.out.text(),
              "graphics options: opened\n"
              "graphics options: sound 0x5B (FUN_001109a8; game sound effects are reported, not played)\n"
              "graphics options: draw distance Extended 2x, fog original, 60 FPS, interpolation on (saved)\n"
              "graphics options: sound 0x5B (FUN_001109a8; game sound effects are reported, not played)\n");
}

TEST(MenuRouting, AnUnwritableSettingsFileIsReportedNotSaved) {
    RoutingRig rig;
    // The parent folder is missing and saving does not create it, so the write fails whatever
    // rights the user running the test has.
    rig.app.menu_host.settings_path = rig.dir / "no such folder" / "mr_view_settings.ini";
    window_f10(rig.app);
    rig.key(kKeyEnter);
    rig.key(kKeyRight);
    const std::string text = rig.out.text();
    EXPECT_NE(text.find("settings: cannot write "), std::string::npos) << text;
    EXPECT_NE(text.find("graphics options: draw distance Extended 2x, fog original, 60 FPS, interpolation on "
                        "(NOT saved)\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(rig.app.draw_distance, 2) << "the new value stays in force";
}

TEST(MenuRouting, ARandomizerChangeRewritesTheFileAndRenamesTheSpoilerLog) {
    RoutingRig rig;
    rig.app.randomizer.enabled = true;
    // One step right from 41 gives 42. The spoiler path still names seed 7 at this point, so the
    // name checked below must be rebuilt from the new seed.
    rig.app.randomizer.seed = 41;
    window_f10(rig.app);
    rig.key(kKeyDown);
    rig.key(kKeyEnter);  // RANDOMIZER
    for (int i = 0; i < 3; ++i) rig.key(kKeyDown);
    ASSERT_EQ(rig.app.pc_menu.row, 3);
    rig.key(kKeyRight);  // SEED 42
    EXPECT_EQ(rig.app.randomizer.seed, 42u);
    EXPECT_EQ(rig.app.randomizer.spoiler_path, rig.dir / "logs" / "randomizer_spoilers_seed_42.txt");
    EXPECT_NE(test::read_file_bytes(rig.app.randomizer.ini_path).find("seed = 42"), std::string::npos)
        << test::read_file_bytes(rig.app.randomizer.ini_path);
    const std::string text = rig.out.text();
    EXPECT_NE(
        text.find("randomizer options: on, seed 42, difficulty Normal, players 1 supplies 1 (8) enemies 1 "
                  "weapons 1 (saved)\n"),
        std::string::npos)
        << text;

    // Changed midway, after one good save: the next change must report its own failure and not
    // repeat the earlier result. The row above SEED is SEED MODE, and switching it leaves the seed
    // at 42.
    rig.app.randomizer.ini_path = rig.dir / "no such folder" / "randomizer.ini";
    rig.key(kKeyUp);
    rig.key(kKeyRight);  // SEED MODE: new every mission
    EXPECT_NE(rig.out.text().find(
                  "randomizer options: on, seed 42 (new every mission), difficulty Normal, players 1 "
                  "supplies 1 (8) enemies 1 weapons 1 (NOT saved)\n"),
              std::string::npos)
        << rig.out.text();
}

TEST(MenuRouting, ARandomizerFileThatCouldNotBeReadIsNeverWritten) {
    RoutingRig rig;
    const std::filesystem::path path = rig.dir / "randomizer.ini";
    std::filesystem::create_directories(path);  // a folder in the file's place
    std::string message;
    // The assignment below replaces the whole settings object, so the rig's spoiler path is kept
    // aside and put back. The menu's pointer stays good because the object itself does not move.
    const std::filesystem::path spoilers = rig.app.randomizer.spoiler_path;
    rig.app.randomizer = load_randomizer_settings(path, message);
    rig.app.randomizer.spoiler_path = spoilers;
    // The failed load leaves the path empty, and with no path the menu has nowhere to save. That
    // keeps a file that could not be read from being overwritten.
    ASSERT_TRUE(rig.app.randomizer.ini_path.empty());
    window_f10(rig.app);
    rig.key(kKeyDown);
    rig.key(kKeyEnter);  // RANDOMIZER
    rig.key(kKeyRight);  // on
    EXPECT_TRUE(rig.app.randomizer.enabled);
    const std::string text = rig.out.text();
    const std::size_t at = text.find("randomizer options: on, seed ");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find(" (NOT saved)\n", at), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_TRUE(std::filesystem::is_empty(path));
}

TEST(MenuRouting, TheOverlayShowsThePromptOverTheMenu) {
    RoutingRig rig;
    EXPECT_TRUE(build_overlay_draw_list(rig.app).empty());
    window_f10(rig.app);
    rig.key(kKeyEnter);
    // Set directly after the page is open, so the line comes out right only if it is built from
    // the options at drawing time and not from a copy taken on opening.
    rig.app.draw_distance = 4;
    const OverlayDrawList menu = build_overlay_draw_list(rig.app);
    ASSERT_GT(menu.lines.size(), 2u);
    EXPECT_EQ(menu.lines[2], "> DRAW DISTANCE     <  Enhanced 4x  >   [o--o--#--o]") << "the live options";
    // Set directly because open_quit_prompt refuses to open over the menu. With both open, the
    // prompt's text must come first.
    rig.app.quit_prompt.open = true;
    EXPECT_EQ(build_overlay_draw_list(rig.app).lines.front(), "QUIT THE GAME?");
}

}  // namespace
}  // namespace mr
