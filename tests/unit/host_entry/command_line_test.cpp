/*
 * Checks the way from an argument list to a made game: option parsing, environment variables, path
 * building, number reading and the whole start-up run. The option tests call parse_options on
 * fresh state, mostly from tables of cases. The start-up tests go through start, which runs
 * run_mr_view with a substitute environment and captured output over a small game folder in a
 * temporary directory. Start-up leaves its results in the caller's AppState, so the tests inspect
 * that object, the exit code and the two captured texts. The mission boot's routine tables and
 * g_settings_option outlive a single test, so a test that needs them empty must clear them first.
 */
#include "game/gfx/gs_2d_layer.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "game/gfx/texture_bank.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/host/app_state.hpp"
#include "game/host/command_line.hpp"
#include "game/host/start_up.hpp"
#include "game/machine/host_paths.hpp"
#include "game/machine/text_int.hpp"
#include "game/mission/boot/ai_setup.hpp"
#include "game/mission/boot/mission_load.hpp"
#include "game/mission/boot/stage_tables.hpp"
#include "game/pc/mission_dump.hpp"
#include "game/pc/mission_rolls.hpp"
#include "game/pc/route_edits.hpp"
#include "game/pc/team_rolls.hpp"
#include "tests/support/boot_elf_builder.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/texture_bank_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <optional>

namespace {

namespace fs = std::filesystem;
using mr::AppState;
using mr::ArgList;
using mr::LaunchOptions;

// The end of the refusal message, shared by the parser tests and the start-up tests. The line
// break belongs to the text, since the comparisons are exact.
const std::string kUnknownTail = " (the production build has no developer, test or capture options)\n";

// Puts the two required arguments in front of the options under test. parse_options takes the
// whole list, so a case that left them out would have its first options taken for the data folder
// and --game.
ArgList game_args(const ArgList& options) {
    ArgList args{"data", "--game"};
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

// ---- options ----

struct OptionCase {
    // Becomes the last part of the test's name, so it must be unique within the table and hold
    // nothing but letters, digits and underscores, as GoogleTest demands.
    const char* name;
    ArgList options;
    // Expected value of cmdline_display. In the table it is true for the picture options (frame
    // rate, draw distance, scales, aspect, fog, field of view, interpolation, full screen) and
    // false for sound, movies, saves and settings.
    bool marks_cmdline_display;
    // Receives both results because an option may land in either: display and volume go to
    // AppState, while soft, no_audio, save_dir and load_slot go to LaunchOptions.
    std::function<void(const AppState&, const LaunchOptions&)> check;
};

class ParseOptions : public ::testing::TestWithParam<OptionCase> {};

// Each case starts from a fresh AppState and LaunchOptions, so a field holds either its default or
// what the case's own options gave it.
TEST_P(ParseOptions, SetsTheFieldAndMarksDisplayOptions) {
    const OptionCase& c = GetParam();
    AppState app;
    LaunchOptions launch;
    const auto refused = mr::parse_options(game_args(c.options), app, launch);
    // The refusal text is read only when the assertion fails, and then the optional holds a value,
    // so the dereference is valid.
    ASSERT_FALSE(refused.has_value()) << *refused;
    EXPECT_EQ(app.cmdline_display, c.marks_cmdline_display);
    c.check(app, launch);
}

// Some cases give an option twice on purpose. With "--fps 30 --fps 45" the first value moves the
// field off its default of 60, so ending at 60 proves that 45 was turned into 60 rather than
// ignored; the aspect and fov cases work the same way. Values between the allowed steps are moved
// to one of them: a draw distance of 3 gives 2, 100 gives 8, a HUD scale of 113 gives 125 and a
// fov of 62 gives 64.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseOptions,
    ::testing::Values(
        OptionCase{"none",
                   {},
                   false,
                   [](const AppState& a, const LaunchOptions& l) {
                       // With no options these are the plain defaults, which the refusal tests
                       // further down rely on when they check that a field was left alone.
                       EXPECT_EQ(a.target_fps, 60);
                       EXPECT_TRUE(a.movies_on);
                       EXPECT_EQ(a.volume, 100);
                       // Minus one stands for no slot asked for. It can also be typed, as the load
                       // slot has no range check.
                       EXPECT_EQ(l.load_slot, -1);
                       EXPECT_FALSE(l.soft);
                       EXPECT_FALSE(l.no_audio);
                       EXPECT_TRUE(l.save_dir.empty());
                   }},
        OptionCase{"fps_45_gives_60",
                   {"--fps", "30", "--fps", "45"},
                   true,
                   [](const AppState& a, const LaunchOptions&) { EXPECT_EQ(a.target_fps, 60); }},
        OptionCase{"fps_20_gives_60",
                   {"--fps", "20"},
                   true,
                   [](const AppState& a, const LaunchOptions&) { EXPECT_EQ(a.target_fps, 60); }},
        OptionCase{"fps_30",
                   {"--fps", "30"},
                   true,
                   [](const AppState& a, const LaunchOptions&) { EXPECT_EQ(a.target_fps, 30); }},
        OptionCase{"draw_distance_3",
                   {"--draw-distance", "3"},
                   true,
                   [](const AppState& a, const LaunchOptions&) { EXPECT_EQ(a.draw_distance, 2); }},
        OptionCase{"draw_distance_100",
                   {"--draw-distance", "100"},
                   true,
                   [](const AppState& a, const LaunchOptions&) { EXPECT_EQ(a.draw_distance, 8); }},
        OptionCase{"render_scale_0",
                   {"--render-scale", "0"},
                   true,
                   [](const AppState& a, const LaunchOptions&) { EXPECT_EQ(a.render_scale, 1); }},
        OptionCase{"render_scale_huge",
                   {"--render-scale", "99999999999"},
                   true,
                   [](const AppState& a, const LaunchOptions&) { EXPECT_EQ(a.render_scale, 4); }},
        OptionCase{"volume_250",
                   {"--volume", "250"},
                   false,
                   [](const AppState& a, const LaunchOptions&) { EXPECT_EQ(a.volume, 100); }},
        OptionCase{"volume_negative",
                   {"--volume", "-3"},
                   false,
                   [](const AppState& a, const LaunchOptions&) { EXPECT_EQ(a.volume, 0); }},
        OptionCase{"volume_file",
                   {"--volume-file", "launcher.ini"},
                   false,
                   [](const AppState& a, const LaunchOptions&) {
                       // The parser only stores the path; no launcher.ini exists for this case.
                       EXPECT_EQ(a.volume_file, fs::path("launcher.ini"));
                   }},
        OptionCase{"aspect_21_9_gives_4_3",
                   {"--aspect", "16:9", "--aspect", "21:9"},
                   true,
                   [](const AppState& a, const LaunchOptions&) { EXPECT_FALSE(a.aspect_16_9); }},
        OptionCase{"aspect_16_9",
                   {"--aspect", "16:9"},
                   true,
                   [](const AppState& a, const LaunchOptions&) { EXPECT_TRUE(a.aspect_16_9); }},
        OptionCase{"fog_capitals_give_original",
                   {"--fog", "EXTENDED"},
                   true,
                   [](const AppState& a, const LaunchOptions&) { EXPECT_FALSE(a.fog_extended); }},
        OptionCase{"fog_extended",
                   {"--fog", "extended"},
                   true,
                   [](const AppState& a, const LaunchOptions&) { EXPECT_TRUE(a.fog_extended); }},
        OptionCase{"hud_scale_113",
                   {"--hud-scale", "113"},
                   true,
                   [](const AppState& a, const LaunchOptions&) { EXPECT_EQ(a.hud_scale, 125); }},
        OptionCase{"fov_62",
                   {"--fov", "70", "--fov", "62"},
                   true,
                   [](const AppState& a, const LaunchOptions&) { EXPECT_EQ(a.fov, 64); }},
        OptionCase{"no_interp",
                   {"--no-interp"},
                   true,
                   [](const AppState& a, const LaunchOptions&) { EXPECT_FALSE(a.interpolation); }},
        OptionCase{"fullscreen",
                   {"--fullscreen"},
                   true,
                   [](const AppState& a, const LaunchOptions&) { EXPECT_TRUE(a.fullscreen); }},
        OptionCase{"no_movies",
                   {"--no-movies"},
                   false,
                   [](const AppState& a, const LaunchOptions&) { EXPECT_FALSE(a.movies_on); }},
        OptionCase{"soft_and_no_audio",
                   {"--soft", "--no-audio"},
                   false,
                   [](const AppState&, const LaunchOptions& l) {
                       // Two switches in a row, neither taking a value: if --soft consumed the
                       // next argument, no_audio would stay false.
                       EXPECT_TRUE(l.soft);
                       EXPECT_TRUE(l.no_audio);
                   }},
        OptionCase{"save_dir_and_load_slot",
                   {"--save-dir", "my saves", "--load-slot", "7"},
                   false,
                   [](const AppState&, const LaunchOptions& l) {
                       // The space in the name shows that one argument is taken whole and is not
                       // split again.
                       EXPECT_EQ(l.save_dir, fs::path("my saves"));
                       EXPECT_EQ(l.load_slot, 7);
                   }},
        OptionCase{"load_slot_without_range_check",
                   {"--load-slot", "-42"},
                   false,
                   [](const AppState&, const LaunchOptions& l) { EXPECT_EQ(l.load_slot, -42); }},
        OptionCase{"settings_value_is_skipped",
                   {"--settings", "--fps"},
                   false,
                   [](const AppState& a, const LaunchOptions&) { EXPECT_EQ(a.target_fps, 60); }}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

// A command line that must be refused, together with the single argument the message has to name.
// An option that takes a value and stands last without one is refused with the same wording as an
// unknown option.
struct RefusedCase {
    const char* name;
    ArgList options;
    std::string shown;  // the argument named in the message
};

class RefusedOptions : public ::testing::TestWithParam<RefusedCase> {};

// The whole message is compared, so the argument must come back exactly as typed, with its dashes,
// its capitals and its UTF-8 bytes.
TEST_P(RefusedOptions, NamesTheArgumentAsTyped) {
    AppState app;
    LaunchOptions launch;
    const auto refused = mr::parse_options(game_args(GetParam().options), app, launch);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, "unknown option " + GetParam().shown + kUnknownTail);
}

// The final-option cases put valid options first where it matters: in "--volume 10 --volume" the
// first pair is accepted and the second --volume is still refused. The stray word follows a
// complete "--fps 30" pair, so it is judged as an option of its own.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedOptions,
    ::testing::Values(RefusedCase{"final_fps_without_value", {"--fps"}, "--fps"},
                      RefusedCase{"final_settings_without_value", {"--soft", "--settings"}, "--settings"},
                      RefusedCase{"final_volume_without_value", {"--volume", "10", "--volume"}, "--volume"},
                      RefusedCase{"developer_option", {"--capture", "x"}, "--capture"},
                      RefusedCase{"case_matters", {"--FPS", "30"}, "--FPS"},
                      RefusedCase{"single_dash", {"-fps", "30"}, "-fps"},
                      RefusedCase{"stray_word", {"--fps", "30", "extra"}, "extra"},
                      RefusedCase{"non_ascii", {"--v\xC3\xA9locit\xC3\xA9"}, "--v\xC3\xA9locit\xC3\xA9"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// A load slot is read more strictly than parse_c_int32 reads a number: " 3" and "2x" are refused
// here, although that function skips leading blanks and stops at the first letter after the
// digits.
TEST(CommandLine, ALoadSlotThatIsNoWholeNumberIsABadValue) {
    const struct {
        const char* value;
        // Empty means that the value must be refused; otherwise it is the slot expected in
        // LaunchOptions.
        std::optional<int> slot;
    } cases[] = {{"abc", std::nullopt},
                 {"first", std::nullopt},
                 {"", std::nullopt},
                 {"-", std::nullopt},
                 {"2x", std::nullopt},
                 {" 3", std::nullopt},
                 {"3", 3},
                 {"+5", 5},
                 {"-1", -1},
                 {"99999999999", 2147483647}};
    // The last case has more digits than 32 bits can hold and ends at the largest int, 2147483647,
    // instead of being refused or wrapping round. An empty string is a value that was given, so it
    // yields a bad value message and not the one for a missing value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        AppState app;
        LaunchOptions launch;
        // --soft follows the value so that an accepted slot can be seen not to end the parsing.
        const auto refused = mr::parse_options(game_args({"--load-slot", c.value, "--soft"}), app, launch);
        if (c.slot) {
            EXPECT_FALSE(refused.has_value());
            EXPECT_EQ(launch.load_slot, *c.slot);
            EXPECT_TRUE(launch.soft) << "the options after it were read";
        } else {
            ASSERT_TRUE(refused.has_value());
            EXPECT_EQ(*refused, "bad value " + std::string(c.value) + " for --load-slot (a slot number)\n");
            // A refused value must not leave half a result behind: the slot keeps its default of
            // -1.
            EXPECT_EQ(launch.load_slot, -1);
        }
    }
}

TEST(CommandLine, ANumericOptionGivenTextThatIsNoNumberIsABadValue) {
    // Numbers out of range are brought into range (the cases above); text that is no number would
    // have read as 0: a muted game, the nearest draw distance, and so on.
    const struct {
        const char* option;
        const char* value;
    } cases[] = {{"--volume", "loud"},       {"--volume", "50%"},   {"--volume", ""},
                 {"--draw-distance", "far"}, {"--fps", "sixty"},    {"--render-scale", "2x"},
                 {"--hud-scale", " 100"},    {"--fov", "wide"}};
    // "50%", "2x" and " 100" show that digits alone do not suffice: the whole text has to be a
    // sign and digits, with nothing before or after.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        AppState app;
        LaunchOptions launch;
        const auto refused = mr::parse_options(game_args({c.option, c.value, "--soft"}), app, launch);
        ASSERT_TRUE(refused.has_value());
        // The wording differs from the load slot's, which ends in "(a slot number)", so the two
        // kinds of option have separate messages.
        EXPECT_EQ(*refused, "bad value " + std::string(c.value) + " for " + c.option + " (a number)\n");
        // Four of the five options in the table mark the display when accepted. The flag staying
        // false shows that the value is checked before the option takes effect.
        EXPECT_FALSE(app.cmdline_display) << "nothing of the refused option was taken";
        EXPECT_EQ(app.volume, 100);
    }
    // A sign and digits are a number, however far out of range.
    AppState app;
    LaunchOptions launch;
    // Here "+40" passes unchanged because it lies within 0 to 100, while -7 is raised to 55, the
    // lowest field of view. Both are accepted, so being out of range and not being a number stay
    // two different outcomes.
    EXPECT_FALSE(mr::parse_options(game_args({"--volume", "+40", "--fov", "-7"}), app, launch).has_value());
    EXPECT_EQ(app.volume, 40);
    EXPECT_EQ(app.fov, 55);
}

// The settings path is wanted before the options proper are parsed, because command line values
// must win over the file. This scan therefore looks for --settings alone and refuses nothing.
TEST(CommandLine, SettingsPreScanTakesTheLastOneWithAValue) {
    EXPECT_EQ(mr::prescan_settings_option(game_args({})), "");
    EXPECT_EQ(
        mr::prescan_settings_option(game_args({"--settings", "a.ini", "--fps", "30", "--settings", "b.ini"})),
        "b.ini");
    // A final --settings without a value does not wipe out the earlier path. Refusing such a line
    // is left to parse_options, as the final_settings_without_value case shows.
    EXPECT_EQ(mr::prescan_settings_option(game_args({"--settings", "a.ini", "--settings"})), "a.ini");
}

// The version request counts in first place alone, whatever follows it; after a data folder it is
// no longer one. The required arguments are a folder and then --game in exactly that spelling, so
// "--game" by itself is too short and "--GAME" does not match.
TEST(CommandLine, VersionAndRequiredArguments) {
    EXPECT_TRUE(mr::is_version_request({"--version"}));
    EXPECT_TRUE(mr::is_version_request({"--version", "data", "--game"}));
    EXPECT_FALSE(mr::is_version_request({"data", "--version"}));
    EXPECT_FALSE(mr::is_version_request({}));
    EXPECT_TRUE(mr::has_required_arguments({"data", "--game"}));
    EXPECT_FALSE(mr::has_required_arguments({"data"}));
    EXPECT_FALSE(mr::has_required_arguments({"--game"}));
    EXPECT_FALSE(mr::has_required_arguments({"data", "--GAME"}));
    EXPECT_FALSE(mr::has_required_arguments({}));
}

// ---- environment, game options, paths ----

mr::EnvLookup env_of(std::map<std::string, std::string> vars) {
    return [vars](const char* name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST(HostEnvironment, VariablesCountWhenSetToAnything) {
    const mr::HostEnvironment none = mr::read_host_environment(env_of({}));
    EXPECT_FALSE(none.no_movies);
    EXPECT_FALSE(none.movement_log);
    EXPECT_TRUE(none.randomizer_ini.empty());

    // An empty MR_NO_MOVIES and a movement log set to "0" both switch their feature on, since
    // being set is what counts and the text is not read.
    const mr::HostEnvironment set = mr::read_host_environment(
        env_of({{"MR_NO_MOVIES", ""}, {"MR_M22I_MOVELOG", "0"}, {"MR_RANDOMIZER_INI", "r\xC3\xA9.ini"}}));
    EXPECT_TRUE(set.no_movies);
    EXPECT_TRUE(set.movement_log);
    // Compared as UTF-8 text, so the check does not depend on how the platform stores a path.
    EXPECT_EQ(mr::path_text(set.randomizer_ini), "r\xC3\xA9.ini");
}

TEST(HostEnvironment, HoldTicksAreReadAndABadListIsRefusedWithALine) {
    const mr::HostEnvironment none = mr::read_host_environment(env_of({}));
    EXPECT_TRUE(none.hold_mission_ticks.empty());
    EXPECT_EQ(none.hold_refused, "");

    const mr::HostEnvironment set = mr::read_host_environment(env_of({{"MR_HOLD_MISSION_TICKS", "420,360"}}));
    // The ticks come out in rising order although they were given as 420,360.
    EXPECT_EQ(set.hold_mission_ticks, (std::vector<std::uint32_t>{360, 420}));
    EXPECT_EQ(set.hold_refused, "");

    // A blank is not a separator. The whole list is dropped rather than its first number kept, and
    // the reason is returned as a finished line for the caller to print.
    const mr::HostEnvironment bad = mr::read_host_environment(env_of({{"MR_HOLD_MISSION_TICKS", "360 420"}}));
    EXPECT_TRUE(bad.hold_mission_ticks.empty());
    EXPECT_EQ(bad.hold_refused,
              "MR_HOLD_MISSION_TICKS: 360 420 is no list of mission ticks (numbers separated by commas): no "
              "holds\n");
}

TEST(GameOptionsFill, DateOrderFromTheLocale) {
    // The three known settings 0, 1 and 2 map to 1, 2 and 0. Anything else, below or above, falls
    // back to 1, the same order that setting 0 gives.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 2}, {2, 0}, {-1, 1}, {3, 1}, {9, 1}};
    for (const auto& [idate, order] : cases) EXPECT_EQ(mr::date_order_from_idate(idate), order) << idate;
}

TEST(GameOptionsFill, FieldsFromTheOptions) {
    // Nothing needs to exist at this path: it serves only to find the folder that the default
    // saves directory stands in.
    const fs::path program = fs::path("inst") / "mr_view.exe";
    AppState app;
    LaunchOptions launch;
    // The last argument is the locale's date setting, not the order itself: 1 here becomes date
    // order 2, by the mapping tested above.
    mr::GameOptions o = mr::make_game_options(app, launch, program, 1);
    EXPECT_TRUE(o.skip_logos);
    EXPECT_TRUE(o.movie_player);
    EXPECT_TRUE(o.boot_image_screen);
    EXPECT_TRUE(o.auto_advance);
    EXPECT_TRUE(o.campaign_screens);
    EXPECT_TRUE(o.message_scenes);
    EXPECT_EQ(o.save_dir, fs::path("inst") / "saves");
    EXPECT_EQ(o.load_slot, -1);
    EXPECT_EQ(o.date_order, 2);
    EXPECT_FALSE(o.clock_12h);

    // Turning movies off must clear two options at once, the movie player and the boot image
    // screen.
    app.movies_on = false;
    launch.save_dir = "elsewhere";
    launch.load_slot = 3;
    // Every field is made again from the changed inputs. A date setting of -1 is outside the known
    // three and gives order 1.
    o = mr::make_game_options(app, launch, program, -1);
    EXPECT_FALSE(o.movie_player);
    EXPECT_FALSE(o.boot_image_screen);
    EXPECT_EQ(o.save_dir, fs::path("elsewhere"));
    EXPECT_EQ(o.load_slot, 3);
    EXPECT_EQ(o.date_order, 1);

    // The options are handed on by move, so the path and the slot must arrive with the values they
    // had before it.
    const mr::GameOptions moved = std::move(o);
    EXPECT_EQ(moved.save_dir, fs::path("elsewhere"));
    EXPECT_EQ(moved.load_slot, 3);
}

TEST(HostPaths, BuiltFromTheProgramAndTheDataFolder) {
    const fs::path dir = fs::path("inst");
    const fs::path program = dir / "mr_view.exe";
    const fs::path data = fs::path("disc");
    EXPECT_EQ(mr::boot_executable_path(data), data / "SLUS_907.41");
    EXPECT_EQ(mr::archive_path(data), data / "CDA.PAK");
    // An empty path means that none was chosen, and the default beside the program is used. A path
    // that was given is taken as it stands, without being joined to the program's folder; the
    // randomizer settings follow the same rule.
    EXPECT_EQ(mr::native_saves_path({}, program), dir / "saves");
    EXPECT_EQ(mr::native_saves_path("s", program), fs::path("s"));
    EXPECT_EQ(mr::randomizer_settings_path({}, program), dir / "randomizer.ini");
    EXPECT_EQ(mr::randomizer_settings_path("r.ini", program), fs::path("r.ini"));
    // The largest 32-bit seed. Printed as a signed number it would put -1 into the file name.
    EXPECT_EQ(mr::spoiler_log_path(program, 4294967295u),
              dir / "logs" / "randomizer_spoilers_seed_4294967295.txt");
    EXPECT_EQ(mr::mission_stats_path(program), dir / "logs" / "mission_stats.txt");
    EXPECT_EQ(mr::mission_edits_path(program), dir / "mission_edits.txt");
}

TEST(HostPaths, Utf8TextRoundTrips) {
    // The literal is split because a hex escape takes in every hex digit that follows: joined, the
    // "e" of "es" would become part of the escape \xA9. The text mixes two-byte and three-byte
    // UTF-8 characters.
    const std::string text =
        "Donn\xC3\xA9"
        "es_\xE6\x97\xA5\xE6\x9C\xAC";
    EXPECT_EQ(mr::path_text(mr::path_from_utf8(text)), text);
}

TEST(TextInt, ReadsLikeTheCLibraryWithThirtyTwoBitLimits) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    // Reading skips leading blanks, takes one sign and stops at the first character that is no
    // digit, so "12abc" gives 12 and "0x1F" gives 0. With no digit directly after the sign, as in
    // "+ 5", there is no value at all. Numbers beyond 32 bits stop at the nearest limit:
    // 2147483648 becomes 2147483647.
    const Case cases[] = {
        {"42", 42},
        {"  \t-17", -17},
        {"+8", 8},
        {"12abc", 12},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+ 5", std::nullopt},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999999999999", INT_MIN},
        {"0x1F", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(mr::parse_c_int32(c.text), c.value) << '"' << c.text << '"';
    // This variant has no way to report a missing number and returns 0 instead, which cannot be
    // told apart from a typed 0.
    EXPECT_EQ(mr::atoi_int32("x"), 0);
}

// ---- start-up ----

// A data folder with a small boot executable and archive, enough for the start-up's own archive.
std::string game_folder(const mr::test::TempDir& dir, const fs::path& rel = "disc") {
    // The single asset gives a test something to read back through the archive that start-up
    // opened. The folder lies inside the caller's TempDir, so that object has to outlive the run.
    mr::test::CdaArchiveBuilder archive;
    archive.add("usr/ovo/dat/a.bin", "asset");
    return mr::path_text(mr::test::write_game_folder(dir, mr::test::BootElfBuilder(), archive, rel));
}

// What one start-up run left behind, apart from the changes it made in AppState.
struct StartupRun {
    int code = 0;
    std::string out;
    std::string err;
};

// Runs the program's real start-up with everything from outside replaced: the environment, the
// locale's date setting and the step that would run the game. With run_game left empty the
// start-up still makes the game and ends with code 0, so most tests leave it out and inspect app
// afterwards.
StartupRun start(AppState& app, const ArgList& args, const fs::path& program,
                 std::map<std::string, std::string> env = {}, int idate = 0,
                 std::function<int(AppState&, const mr::LaunchOptions&)> run_game = {}) {
    mr::test::CapturedOutput out;
    mr::test::CapturedOutput err;
    // The date setting is passed as a function and not as a number, so the lambda keeps its own
    // copy of idate.
    const mr::StartupSystem system{env_of(std::move(env)), [idate] { return idate; }, std::move(run_game)};
    StartupRun run;
    run.code = mr::run_mr_view(app, args, program, system, out.file(), err.file());
    // Both texts are taken after the run has returned, and copied so that they outlive the
    // captures.
    run.out = out.text();
    run.err = err.text();
    return run;
}

TEST(StartUp, VersionWhateverFollows) {
    mr::test::TempDir dir("startup");
    // The second list would be refused for its final --fps if it were parsed. Code 0 and an empty
    // error text show that the version is answered before that, and no data folder is needed
    // either.
    for (const ArgList& args : {ArgList{"--version"}, ArgList{"--version", "data", "--game", "--fps"}}) {
        AppState app;
        const StartupRun run = start(app, args, dir / "mr_view.exe");
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out,
                  "mr_view 1.0.1-rc6.11 (RC6 Build 11) - Tarvel Morvex Ridge Reworked (native PC port) - "
                  "production build (developer tools not compiled in)\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST(StartUp, UsageWithoutDataFolderAndGame) {
    mr::test::TempDir dir("startup");
    const std::string usage =
        "usage: mr_view <retail_dir> --game [--save-dir <dir>] [--load-slot N] [--settings <file>] "
        "[--draw-distance 1|2|4|8]\n"
        "       [--fog original|extended] [--fps 30|60] [--no-interp] [--soft] [--aspect 4:3|16:9] "
        "[--render-scale 1..4] [--fullscreen]\n"
        "       [--no-movies] [--no-audio] [--volume N]      mr_view --version\n";
    // The last list has enough arguments but lacks --game in second place, so it too gets the
    // usage text. Usage goes to the standard output with code 2, whereas a refused option goes to
    // the error output with the same code.
    for (const ArgList& args :
         {ArgList{}, ArgList{"data"}, ArgList{"--game"}, ArgList{"data", "--fps", "30"}}) {
        AppState app;
        const StartupRun run = start(app, args, dir / "mr_view.exe");
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.out, usage);
        EXPECT_EQ(run.err, "");
    }
}

TEST(StartUp, ALoadSlotThatIsNoNumberIsAUsageError) {
    mr::test::TempDir dir("startup");
    AppState app;
    // A real game folder is needed even for a refused option, because the archive is opened first
    // and a missing one would throw before the value was looked at.
    const StartupRun run =
        start(app, {game_folder(dir), "--game", "--load-slot", "abc"}, dir / "mr_view.exe");
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "bad value abc for --load-slot (a slot number)\n");
    // The saves line is printed by runs that go on to make the game, so its absence shows that
    // start-up stopped at the refused value.
    EXPECT_EQ(run.out.find("native saves: "), std::string::npos);
}

TEST(StartUp, AVolumeThatIsNoNumberIsAUsageError) {
    mr::test::TempDir dir("startup");
    AppState app;
    const StartupRun run = start(app, {game_folder(dir), "--game", "--volume", "loud"}, dir / "mr_view.exe");
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "bad value loud for --volume (a number)\n");
}

TEST(StartUp, FinalOptionWithoutValueIsRefused) {
    mr::test::TempDir dir("startup");
    AppState app;
    const StartupRun run = start(app, {game_folder(dir), "--game", "--fps"}, dir / "mr_view.exe");
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "unknown option --fps" + kUnknownTail);
    EXPECT_EQ(run.out.find("native saves: "), std::string::npos);
    // The archive and the mission's scene renderer over it come before the options.
    ASSERT_NE(app.cda_archive, nullptr);
    ASSERT_NE(app.mission_scene, nullptr);
    // The renderer must refer to the very archive that AppState owns, not to a second one opened
    // from the same file.
    EXPECT_EQ(&app.mission_scene->archive(), app.cda_archive.get());
    // No mission is loaded yet, so the renderer has neither a scene nor the emulated memory to
    // draw from.
    EXPECT_EQ(app.mission_scene->current(), nullptr);
    EXPECT_EQ(app.mission_scene->ee_ram(), nullptr);
    EXPECT_EQ(app.route_scene, nullptr);
}

TEST(StartUp, CommandLineOverridesTheLastSettingsFile) {
    mr::test::TempDir dir("startup");
    // Each value tells one rule: fov 80 and not 90 shows that the second file is the one in force,
    // and hud_scale 75 and not 150 shows that the command line beats the file, even though
    // --hud-scale stands before the last --settings.
    const fs::path first = dir.write("first.ini", "target_fps=30\nfov=90\n");
    const fs::path second = dir.write("second.ini", "target_fps=30\nfov=80\nhud_scale=150\n");
    AppState app;
    const StartupRun run = start(app,
                                 {game_folder(dir), "--game", "--settings", mr::path_text(first),
                                  "--hud-scale", "75", "--settings", mr::path_text(second)},
                                 dir / "mr_view.exe");
    EXPECT_EQ(app.fov, 80);
    EXPECT_EQ(app.target_fps, 30);
    EXPECT_EQ(app.hud_scale, 75);
    EXPECT_TRUE(app.cmdline_display);
    // The log line names the file that was read, so it also proves which of the two was chosen.
    EXPECT_NE(
        run.out.find("settings loaded: draw distance Original 1x, fog original, 30 FPS, interpolation on (" +
                     mr::path_text(second) + ")\n"),
        std::string::npos);
    // This is a global and keeps its value after the test ends.
    EXPECT_EQ(mr::g_settings_option, second);
}

TEST(StartUp, SettingsBesideTheProgramWithoutTheOption) {
    mr::test::TempDir dir("startup");
    dir.write("mr_view_settings.ini", "target_fps=30\n");
    AppState app;
    const StartupRun run = start(app, {game_folder(dir), "--game"}, dir / "mr_view.exe");
    EXPECT_EQ(app.target_fps, 30);
    // Values from a settings file do not count as display options of the command line; those that
    // were typed do.
    EXPECT_FALSE(app.cmdline_display);
    EXPECT_NE(run.out.find("(" + mr::path_text(dir / "mr_view_settings.ini") + ")\n"), std::string::npos);
}

TEST(StartUp, HandsTheMadeGameToTheRunAndReturnsItsExitCode) {
    mr::test::TempDir dir("startup");
    AppState app;
    // An accented folder name takes the data path through the UTF-8 conversion and the opening of
    // real files. The literal is split for the same reason as above: "e" would be read as a hex
    // digit.
    const std::string data = game_folder(dir,
                                         "Donn\xC3\xA9"
                                         "es");
    struct Seen {
        // All false at first, so a run that never reached run_game fails the check below.
        bool called = false, game = false, layer = false, soft = false, no_audio = false;
    } seen;
    const auto run_game = [&seen](AppState& a, const mr::LaunchOptions& launch) {
        seen = {true, a.game != nullptr, a.game_layer != nullptr, launch.soft, launch.no_audio};
        // A code that start-up itself does not return in these tests, where its own are 0 and 2.
        // Getting 7 back proves that it was passed through from the game.
        return 7;
    };
    const StartupRun run =
        start(app, {data, "--game", "--save-dir", mr::path_text(dir / "s"), "--soft", "--no-audio"},
              dir / "mr_view.exe", {}, 0, run_game);
    EXPECT_EQ(run.code, 7);
    EXPECT_TRUE(seen.called && seen.game && seen.layer && seen.soft && seen.no_audio);
    EXPECT_NE(run.out.find("native saves: " + mr::path_text(dir / "s") + "\n"), std::string::npos);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(app.data_dir, mr::path_from_utf8(data));
    ASSERT_NE(app.cda_archive, nullptr);
    // Reading the asset back shows that the archive is open and usable after the run, not merely
    // present.
    EXPECT_EQ(app.cda_archive->read_asset("usr/ovo/dat/a.bin"),
              std::vector<std::uint8_t>({'a', 's', 's', 'e', 't'}));
}

TEST(StartUp, PointsThePcMenuAtTheSessionsRecordsBeforeTheWindow) {
    mr::test::TempDir dir("startup");
    dir.write("mr_view_settings.ini", "target_fps=30\n");
    AppState app;
    bool menu_ready = false;
    const auto run_game = [&menu_ready, &dir](AppState& a, const mr::LaunchOptions&) {
        // Checked inside run_game because the menu must be ready by then. The menu keeps addresses
        // of members of this same AppState, so the object has to stay where it is while the menu
        // is in use.
        menu_ready = a.pc_menu.randomizer == &a.randomizer && a.pc_menu.last_mission == &a.last_mission_lines &&
                     a.pc_menu.max_draw_distance == 8 &&
                     a.menu_host.settings_path == dir / "mr_view_settings.ini";
        return 0;
    };
    start(app, {game_folder(dir), "--game"}, dir / "mr_view.exe", {}, 0, run_game);
    EXPECT_TRUE(menu_ready);
}

TEST(StartUp, ReadsTheRandomizerSettingsAndMakesTheGame) {
    mr::test::TempDir dir("startup");
    // The file is kept in a subfolder under another name, so it can be found through the
    // environment variable alone.
    const fs::path ini = dir.write("rnd/my.ini", "enabled = on\nseed = 4242\ndifficulty = 2\n");
    AppState app;
    const StartupRun run = start(app, {game_folder(dir), "--game"}, dir / "mr_view.exe",
                                 {{"MR_RANDOMIZER_INI", mr::path_text(ini)}});
    EXPECT_EQ(run.code, 0);
    // The line spells out the stored difficulty: the number 2 is shown as Hard.
    const std::string line = "randomizer: " + mr::path_text(ini) + ": on, seed 4242, difficulty Hard\n";
    const size_t at = run.out.find(line);
    ASSERT_NE(at, std::string::npos) << run.out;
    // The randomizer line must come before the saves line, so the settings are read before the
    // game is made.
    EXPECT_LT(at, run.out.find("native saves: "));
    EXPECT_EQ(app.randomizer.seed, 4242u);
    EXPECT_EQ(app.randomizer.ini_path, ini);
    EXPECT_EQ(app.randomizer.spoiler_path, mr::spoiler_log_path(dir / "mr_view.exe", 4242));
    EXPECT_EQ(app.randomizer.stats_path, mr::mission_stats_path(dir / "mr_view.exe"));
    EXPECT_EQ(app.randomizer.edits_path, mr::mission_edits_path(dir / "mr_view.exe"));
    ASSERT_NE(app.game, nullptr);
    // The game holds its own set of randomizer settings, which has to equal the session's in every
    // field compared, paths included.
    EXPECT_EQ(app.game->options().randomizer, app.randomizer);
    EXPECT_EQ(app.game->effective_seed(), 4242u);
    // A file named by the environment replaces the default one, which must then not be created
    // beside the program.
    EXPECT_FALSE(fs::exists(dir / "randomizer.ini"));
}

TEST(StartUp, HandsTheGameAServicesTableThatWritesTheSpoilerLog) {
    mr::test::TempDir dir("startup");
    const fs::path ini = dir.write("randomizer.ini", "enabled = on\nseed = 77\n");
    AppState app;
    start(app, {game_folder(dir), "--game"}, dir / "mr_view.exe",
          {{"MR_RANDOMIZER_INI", mr::path_text(ini)}});
    ASSERT_NE(app.game, nullptr);
    // The game points at the table inside AppState and does not own one, so app.services must live
    // as long as the game does.
    ASSERT_EQ(app.game->services, &app.services);
    ASSERT_TRUE(app.services.append_spoiler_block);
    // Calls the hook as the game would. The heading is written after "== " and each line is
    // indented by two blanks, into the log named after seed 77.
    app.services.append_spoiler_block(app.game->options().randomizer, "seed 77: players", {"pilot 0"});
    EXPECT_EQ(mr::test::read_text_file(mr::spoiler_log_path(dir / "mr_view.exe", 77)),
              "== seed 77: players\n  pilot 0\n");
}

// Whether `hook` holds the function `routine` itself.
template <typename Hook, typename Routine>
bool holds(const Hook& hook, Routine routine) {
    // target gives null unless the std::function holds exactly this type, so an empty hook and one
    // wrapped in a lambda both count as not holding the routine. Routine is deduced as a function
    // pointer, which makes the second comparison one of addresses.
    const Routine* held = hook.template target<Routine>();
    return held != nullptr && *held == routine;
}

// Every routine that the program's own start-up hands to the front end and the mission boot. Losing
// one turns its feature off with a single boot-log note, so each is checked here, by identity where
// start-up hands the routine itself; what the two entries made of lambdas do is checked by the
// tests beside this one.
TEST(StartUp, InstallsEveryHookTheShippedGameNeeds) {
    // Another test of this program may have filled the mission boot's tables: start from empty ones.
    mr::stage_table_pc_routines() = {};
    // These calls return references to tables that last as long as the process. Without the reset,
    // a routine left by an earlier test could hide that start-up no longer installs it.
    mr::squad_setup_pc_routines() = {};
    mr::mission_load_pc_routines() = {};
    mr::test::TempDir dir("startup");
    AppState app;
    start(app, {game_folder(dir), "--game"}, dir / "mr_view.exe");
    ASSERT_NE(app.game, nullptr);
    EXPECT_EQ(app.game->services, &app.services);
    EXPECT_TRUE(holds(app.services.roll_team_loadouts, &mr::roll_team_loadouts));
    // These two hold lambdas, whose type cannot be named here, so the test can ask only whether
    // they are filled.
    EXPECT_TRUE(app.services.append_spoiler_block);
    EXPECT_TRUE(app.services.stage_unit_data_load);
    EXPECT_TRUE(holds(mr::stage_table_pc_routines().roll_enemy_squads, &mr::roll_enemy_squads));
    EXPECT_TRUE(holds(mr::stage_table_pc_routines().apply_squad_edits, &mr::apply_squad_edits));
    EXPECT_TRUE(holds(mr::squad_setup_pc_routines().apply_route_edits, &mr::apply_route_edits));
    EXPECT_TRUE(holds(mr::mission_load_pc_routines().write_mission_dump, &mr::write_mission_dump));
}

TEST(StartUp, ServesTheStageRouteLoaderToTheFrontEnd) {
    mr::test::TempDir dir("startup");
    AppState app;
    start(app, {game_folder(dir), "--game"}, dir / "mr_view.exe");
    ASSERT_NE(app.game, nullptr);
    ASSERT_TRUE(app.services.stage_unit_data_load);
    // Stage 3 names a route file the archive lacks: the mission boot's loader asks the archive.
    mr::BootImage& boot = app.game->boot();
    // Stage entries are 8 bytes each from 0x3752B0, so stage 3 lies at 0x3752B0 + 24 = 0x3752C8.
    // Its first word is pointed at the route's name, written at 0x4C3000, and its second word at
    // 0x3752CC gets 0x4C3100.
    boot.write_string(0x4C3000, "stages/routes/absent.dat");
    boot.write32(0x3752B0 + 8 * 3, 0x4C3000);
    boot.write32(0x3752B0 + 8 * 3 + 4, 0x4C3100);
    try {
        // The load has to fail for the test to pass: an error that names the absent file proves
        // that the request went through the hook to the archive. A return without an exception is
        // reported as a failure by the next line.
        app.services.stage_unit_data_load(mr::FrontEnd::over(boot, app.game.get()), 3);
        ADD_FAILURE() << "no load";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("stages/routes/absent.dat"), std::string::npos) << e.what();
    }
}

TEST(StartUp, MakesTheGameFrameLayerOverTheGamesGsMemory) {
    mr::test::TempDir dir("startup");
    AppState app;
    start(app, {game_folder(dir), "--game"}, dir / "mr_view.exe");
    ASSERT_NE(app.game, nullptr);
    ASSERT_NE(app.game_layer, nullptr);
    const auto game_gs = app.game->gs_memory().bytes();
    EXPECT_TRUE(std::equal(game_gs.begin(), game_gs.end(), app.game_layer->gs.bytes().begin()));
    // A copy of its own: later uploads into the Game's GS memory reach the layer only as packets.
    app.game->gs_memory().data()[0x100] = 0x5A;
    // The byte was 0 when the layer was made. Had the layer shared the game's memory, it would
    // read 0x5A here.
    EXPECT_EQ(app.game_layer->gs.data()[0x100], 0);
    // It builds from the Game's draw queues; a fresh game has none queued.
    app.game_layer->build_frame(*app.game);
    EXPECT_TRUE(app.game_layer->prims.empty());
}

// A texture bank the game uploads during a mission (the stage epilogue's) reaches the scene
// renderer's copy of the GS memory, which its models' textures are decoded from.
TEST(StartUp, TextureBanksTheGameUploadsReachTheSceneRenderer) {
    mr::test::TempDir dir("startup");
    AppState app;
    start(app, {game_folder(dir), "--game"}, dir / "mr_view.exe");
    ASSERT_NE(app.mission_scene, nullptr);
    ASSERT_TRUE(app.game->texture_bank_uploaded);
    // The renderer is given pointers to these two, so both are declared here and stay alive
    // through the render and the checks after it.
    const mr::EeRam ram(mr::new_ee_image());
    const mr::GsMemory gs;
    app.mission_scene->set_world(&ram, &gs);
    app.mission_scene->render(mr::SceneRenderer::Frame{}, nullptr, 1.0f, nullptr);  // makes the copy
    // The copy must exist before the upload, as the bank is to be written into it and not into the
    // memory it was made from.
    ASSERT_NE(app.mission_scene->ee_gs_memory(), nullptr);
    mr::test::TibRecord r;
    r.image = mr::test::tib_transfer(1, 0x20, 8, 8, 256, 99);
    const mr::TextureBank bank(mr::test::build_texture_bank({r}));
    app.game->texture_bank_uploaded(bank);
    // The expected result is built separately, by uploading the same bank into a fresh GS memory,
    // and the two are then compared byte by byte.
    mr::GsMemory want;
    bank.upload(want, 0, 0);
    const auto got = app.mission_scene->ee_gs_memory()->bytes();
    EXPECT_TRUE(std::equal(want.bytes().begin(), want.bytes().end(), got.begin()));
    // Guards the comparison above: if the bank wrote nothing, two untouched memories would be
    // equal and the test would prove nothing.
    EXPECT_FALSE(std::equal(want.bytes().begin(), want.bytes().end(), gs.bytes().begin())) << "the bank has pixels";
}

TEST(StartUp, CreatesRandomizerSettingsBesideTheProgram) {
    mr::test::TempDir dir("startup");
    AppState app;
    const StartupRun run = start(app, {game_folder(dir), "--game"}, dir / "mr_view.exe");
    EXPECT_TRUE(fs::exists(dir / "randomizer.ini"));
    // A new seed cannot be known beforehand, so the expected line is built from the one that
    // start-up stored in AppState.
    EXPECT_NE(run.out.find("randomizer: " + mr::path_text(dir / "randomizer.ini") +
                           " created with a new seed " + std::to_string(app.randomizer.seed) + "\n"),
              std::string::npos)
        << run.out;
}

TEST(StartUp, MissingGameDataIsAnErrorBeforeTheOptionsAreRead) {
    mr::test::TempDir dir("startup");
    AppState app;
    // The archive comes before the options: even a refused option is not reached.
    EXPECT_THROW(start(app, {mr::path_text(dir / "empty"), "--game", "--fps"}, dir / "mr_view.exe"),
                 std::runtime_error);
    // The exception leaves run_mr_view before either object is stored, so no half-made archive or
    // renderer remains in AppState.
    EXPECT_EQ(app.cda_archive, nullptr);
    EXPECT_EQ(app.mission_scene, nullptr);
}

TEST(StartUp, NoMoviesFromTheEnvironment) {
    mr::test::TempDir dir("startup");
    const std::string data = game_folder(dir);
    AppState app;
    start(app, {data, "--game"}, dir / "mr_view.exe", {{"MR_NO_MOVIES", "1"}});
    EXPECT_FALSE(app.movies_on);
    AppState other;
    // The second run sets a different variable, which shows that movies are turned off by
    // MR_NO_MOVIES and not by having an environment at all.
    start(other, {data, "--game"}, dir / "mr_view.exe",
          {{"MR_RANDOMIZER_INI", mr::path_text(dir / "x.ini")}});
    EXPECT_TRUE(other.movies_on);
}

TEST(StartUp, HoldTicksFromTheEnvironmentAndABadListOnlySaysSo) {
    mr::test::TempDir dir("startup");
    const std::string data = game_folder(dir);
    // Shared by both runs and counted up once in each, so a total of 2 means that the refused list
    // did not stop the game.
    int games = 0;
    const auto run_game = [&games](AppState&, const mr::LaunchOptions&) {
        ++games;
        return 0;
    };
    AppState app;
    const StartupRun held = start(app, {data, "--game"}, dir / "mr_view.exe",
                                  {{"MR_HOLD_MISSION_TICKS", "420,360"}}, 0, run_game);
    EXPECT_EQ(app.tick_hold.ticks, (std::vector<std::uint32_t>{360, 420}));
    EXPECT_EQ(held.err, "");
    AppState refused;
    const StartupRun bad =
        start(refused, {data, "--game"}, dir / "mr_view.exe", {{"MR_HOLD_MISSION_TICKS", "-1"}}, 0, run_game);
    // "-1" is refused because a tick is an unsigned number. Unlike a bad command line value, which
    // ends the run with code 2, this prints one line to the error output, leaves the hold off and
    // lets the run end with the game's own code 0.
    EXPECT_FALSE(refused.tick_hold.on());
    EXPECT_EQ(
        bad.err,
        "MR_HOLD_MISSION_TICKS: -1 is no list of mission ticks (numbers separated by commas): no holds\n");
    EXPECT_EQ(bad.code, 0);
    EXPECT_EQ(games, 2) << "the game runs either way";
}

}  // namespace
