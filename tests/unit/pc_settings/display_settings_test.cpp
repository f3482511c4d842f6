/*
 * Checks the display settings from single values up to the live program state. The value rules
 * bring a number to a supported step, the parser applies them line by line to a default record and
 * collects notes, and the file functions put a path around the parser and the text writer. The
 * live functions carry the record between a file and AppState and print what happened. Expected
 * records are built as defaults plus differences, and sample_settings supplies the round trip,
 * layout and save tests.
 */
#include "common/file_replace.hpp"
#include "game/host/app_state.hpp"
#include "game/host/display_options.hpp"
#include "game/machine/host_paths.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using mr::DisplaySettings;
namespace fs = std::filesystem;

// ---- value rules ----

struct RuleCase {
    int32_t in;
    int32_t extra;  // the limit for clamp_draw_distance
    int32_t out;
};

// The result is the largest of 1, 2, 4 and 8 that exceeds neither the value nor the limit, and 1
// if there is none. So 7 with limit 8 gives 4, 8 with limit 3 gives 2, and 8 with limit 0 still
// gives 1.
TEST(DisplayRules, ClampDrawDistance) {
    const RuleCase cases[] = {
        {3, 8, 2}, {16, 4, 4}, {0, 8, 1},   {1, 8, 1},  {2, 8, 2},       {4, 8, 4},
        {7, 8, 4}, {8, 8, 8},  {100, 8, 8}, {-5, 8, 1}, {INT_MIN, 8, 1}, {INT_MAX, 8, 8},
        {8, 2, 2}, {8, 3, 2},  {8, 7, 4},   {8, 0, 1},  {2, 4, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mr::clamp_draw_distance(c.in, c.extra), c.out) << c.in << " limit " << c.extra;
    }
}

TEST(DisplayRules, SnapFovTakesTheNearestWithSixtyFourWinningTies) {
    // 62 is 2 away from both 60 and 64, and 67 is 3 away from both 64 and 70; both go to 64.
    // Numbers outside 55 to 100 take the nearer end. INT_MIN is there because its distance to a
    // step does not fit in 32 signed bits. The extra field is not used here.
    const RuleCase cases[] = {
        {62, 0, 64},   {67, 0, 64}, {57, 0, 55},  {58, 0, 60},      {61, 0, 60},
        {120, 0, 100}, {97, 0, 95}, {98, 0, 100}, {64, 0, 64},      {55, 0, 55},
        {0, 0, 55},    {72, 0, 70}, {73, 0, 75},  {INT_MIN, 0, 55}, {INT_MAX, 0, 100},
    };
    for (const auto& c : cases) EXPECT_EQ(mr::snap_fov(c.in), c.out) << c.in;
}

// The steps 75, 100, 125 and 150 have their midpoints on halves, so a whole number has one nearest
// step: 87 is 12 from 75 and 13 from 100 and goes down, while 88 goes up.
TEST(DisplayRules, SnapHudScaleTakesTheNearestWithHundredWinningTies) {
    const RuleCase cases[] = {
        {87, 0, 75},   {88, 0, 100}, {112, 0, 100},  {113, 0, 125}, {110, 0, 100},    {137, 0, 125},
        {138, 0, 150}, {0, 0, 75},   {1000, 0, 150}, {100, 0, 100}, {INT_MIN, 0, 75}, {INT_MAX, 0, 150},
    };
    for (const auto& c : cases) EXPECT_EQ(mr::snap_hud_scale(c.in), c.out) << c.in;
}

TEST(DisplayRules, DrawDistanceNames) {
    EXPECT_STREQ(mr::draw_distance_name(1), "Original 1x");
    EXPECT_STREQ(mr::draw_distance_name(2), "Extended 2x");
    EXPECT_STREQ(mr::draw_distance_name(4), "Enhanced 4x");
    EXPECT_STREQ(mr::draw_distance_name(8), "Experimental 8x");
    EXPECT_STREQ(mr::draw_distance_name(3), "Original 1x");
    EXPECT_STREQ(mr::draw_distance_name(0), "Original 1x");
}

// ---- parsing ----

DisplaySettings with(void (*change)(DisplaySettings&)) {
    // Starts from the defaults, so a table row states just the fields its text changes. The
    // parameter is a plain function pointer, so the lambdas passed in must capture nothing.
    DisplaySettings s;
    change(s);
    return s;
}

struct ParseCase {
    // Becomes part of the test's name, so it must be unique in the table and consist of letters,
    // digits and underscores.
    const char* name;
    std::string text;
    int32_t max_draw_distance;
    DisplaySettings expected;
    // Notes in the order of the lines, each ended by a line feed; empty when the text was accepted
    // as written or changed silently.
    std::string notes;
};

class ParseDisplaySettings : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseDisplaySettings, ValuesAndNotes) {
    const ParseCase& c = GetParam();
    std::string notes;
    const DisplaySettings s = mr::parse_display_settings(c.text, c.max_draw_distance, &notes);
    EXPECT_EQ(s, c.expected);
    EXPECT_EQ(notes, c.notes);
    // Without a notes string the values are the same.
    EXPECT_EQ(mr::parse_display_settings(c.text, c.max_draw_distance, nullptr), c.expected);
}

// A number outside the allowed set replaces an earlier value: target_fps=45 after 30 gives 60, and
// window_size=6 after 3 gives the default. A value with no number in it leaves the earlier one
// alone, as interpolation=yes does after 0. aspect is matched as whole text, so a trailing blank
// is refused. For an unknown key the value is judged first: mystery=abc is reported as an ignored
// value, mystery=1 as an unknown key.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseDisplaySettings,
    ::testing::Values(
        ParseCase{"empty", "", 8, DisplaySettings{}, ""},
        ParseCase{"blank_before_equals_is_part_of_the_key", "target_fps =30\n", 8, DisplaySettings{},
                  "unknown key: target_fps \n"},
        ParseCase{"fps_30", "target_fps=30\n", 8, with([](DisplaySettings& s) { s.target_fps = 30; }), ""},
        ParseCase{"fps_45_gives_60_silently", "target_fps=30\ntarget_fps=45\n", 8, DisplaySettings{}, ""},
        ParseCase{"fps_20_gives_60_silently", "target_fps=30\ntarget_fps=20\n", 8, DisplaySettings{}, ""},
        ParseCase{"draw_distance_3", "draw_distance=3\n", 8,
                  with([](DisplaySettings& s) { s.draw_distance = 2; }),
                  "draw_distance 3 is not supported here: 2\n"},
        ParseCase{"draw_distance_over_the_limit", "draw_distance=8\n", 4,
                  with([](DisplaySettings& s) { s.draw_distance = 4; }),
                  "draw_distance 8 is not supported here: 4\n"},
        ParseCase{"draw_distance_supported", "draw_distance=4\n", 8,
                  with([](DisplaySettings& s) { s.draw_distance = 4; }), ""},
        ParseCase{"fov_62", "fov=62\n", 8, DisplaySettings{}, "fov 62 -> 64\n"},
        ParseCase{"fov_97", "fov=97\n", 8, with([](DisplaySettings& s) { s.fov = 95; }), "fov 97 -> 95\n"},
        ParseCase{"fov_58", "fov=58\n", 8, with([](DisplaySettings& s) { s.fov = 60; }), "fov 58 -> 60\n"},
        ParseCase{"fov_exact", "fov=90\n", 8, with([](DisplaySettings& s) { s.fov = 90; }), ""},
        ParseCase{"fov_leading_blank_sign_and_trailing_text", "fov= +70x\n", 8,
                  with([](DisplaySettings& s) { s.fov = 70; }), ""},
        ParseCase{"fov_saturates", "fov=99999999999\n", 8, with([](DisplaySettings& s) { s.fov = 100; }),
                  "fov 99999999999 -> 100\n"},
        ParseCase{"hud_110", "hud_scale=110\n", 8, DisplaySettings{}, "hud_scale 110 -> 100\n"},
        ParseCase{"hud_100", "hud_scale=100\n", 8, DisplaySettings{}, ""},
        ParseCase{"hud_125", "hud_scale=125\n", 8, with([](DisplaySettings& s) { s.hud_scale = 125; }), ""},
        ParseCase{"aspect_16_10", "aspect=16:10\n", 8, DisplaySettings{}, "ignored value: aspect=16:10\n"},
        ParseCase{"aspect_trailing_blank", "aspect=16:9 \n", 8, DisplaySettings{},
                  "ignored value: aspect=16:9 \n"},
        ParseCase{"aspect_16_9", "aspect=16:9\n", 8, with([](DisplaySettings& s) { s.aspect = true; }), ""},
        ParseCase{"later_line_wins", "aspect=16:9\naspect=4:3\n", 8, DisplaySettings{}, ""},
        ParseCase{"interpolation_yes_keeps_the_value", "interpolation=0\ninterpolation=yes\n", 8,
                  with([](DisplaySettings& s) { s.interpolation = false; }),
                  "ignored value: interpolation=yes\n"},
        ParseCase{"interpolation_2_is_on", "interpolation=0\ninterpolation=2\n", 8, DisplaySettings{}, ""},
        ParseCase{"bools", "fog_extended=1\nfullscreen=-1\n", 8, with([](DisplaySettings& s) {
                      s.fog_extended = true;
                      // -1 is a number other than 0, so it reads as on.
                      s.fullscreen = true;
                  }),
                  ""},
        ParseCase{"line_without_equals", "no equals here\n", 8, DisplaySettings{},
                  "ignored line: no equals here\n"},
        ParseCase{"blank_line", "   \n", 8, DisplaySettings{}, "ignored line:    \n"},
        ParseCase{"comments_and_empty_lines", "; fov=90\n# fov=90\n\n\r\n", 8, DisplaySettings{}, ""},
        ParseCase{"carriage_returns_and_no_final_line_feed", "target_fps=30\r\naspect=16:9\r\nfov=70", 8,
                  with([](DisplaySettings& s) {
                      s.target_fps = 30;
                      // The carriage return has to be dropped before the exact comparison with
                      // 16:9, or this line would be refused like the one with a trailing blank.
                      s.aspect = true;
                      // The last line counts although no line feed follows it.
                      s.fov = 70;
                  }),
                  ""},
        ParseCase{"render_scale_clamped", "render_scale=0\n", 8, DisplaySettings{}, ""},
        ParseCase{"render_scale_high", "render_scale=9\n", 8,
                  with([](DisplaySettings& s) { s.render_scale = 4; }), ""},
        ParseCase{"window_size_out_of_range", "window_size=3\nwindow_size=6\n", 8, DisplaySettings{}, ""},
        ParseCase{"window_size_5", "window_size=5\n", 8, with([](DisplaySettings& s) { s.window_size = 5; }),
                  ""},
        ParseCase{"window_size_negative", "window_size=-1\n", 8, DisplaySettings{}, ""},
        ParseCase{"unknown_key", "mystery=1\n", 8, DisplaySettings{}, "unknown key: mystery\n"},
        ParseCase{"unknown_key_without_digits", "mystery=abc\n", 8, DisplaySettings{},
                  "ignored value: mystery=abc\n"},
        ParseCase{"empty_value", "fov=\n", 8, DisplaySettings{}, "ignored value: fov=\n"},
        ParseCase{"notes_in_order_and_rest_still_counts", "junk\nfov=62\nrender_scale=3\nfoo=1\n", 8,
                  with([](DisplaySettings& s) { s.render_scale = 3; }),
                  "ignored line: junk\nfov 62 -> 64\nunknown key: foo\n"}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// ---- the file ----

std::vector<DisplaySettings> sample_settings() {
    // The order matters to the callers, which use [1] and [2]: [0] is the default record, [1] sets
    // all ten fields, [2] a part of them. The values must be ones the parser accepts unchanged at
    // limit 8, because the round trip compares them exactly and expects no notes.
    DisplaySettings all_changed;
    all_changed.draw_distance = 8;
    all_changed.fog_extended = true;
    all_changed.target_fps = 30;
    all_changed.interpolation = false;
    all_changed.aspect = true;
    all_changed.render_scale = 4;
    all_changed.fullscreen = true;
    all_changed.window_size = 5;
    all_changed.hud_scale = 150;
    all_changed.fov = 100;
    DisplaySettings mixed;
    mixed.draw_distance = 2;
    mixed.render_scale = 3;
    mixed.window_size = 1;
    mixed.hud_scale = 75;
    mixed.fov = 55;
    return {DisplaySettings{}, all_changed, mixed};
}

TEST(DisplaySettingsFile, EverySettingRoundTripsWithoutNotes) {
    mr::test::TempDir dir("settings");
    const fs::path path = dir / "mr_view_settings.ini";
    for (const DisplaySettings& s : sample_settings()) {
        ASSERT_TRUE(s.save(path));
        std::string notes;
        // The limit has to be 8: with 4, the sample that holds 8 would come back as 4 with a note.
        EXPECT_EQ(mr::read_display_settings_file(path, 8, &notes), s);
        EXPECT_EQ(notes, "");
    }
}

TEST(DisplaySettingsFile, TextHasTheKeysInOrderBetweenTheComments) {
    const std::string text = sample_settings()[1].to_text();
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        // A missing final line feed must stop the test here; end + 1 would otherwise wrap to 0 and
        // the loop would start over without end.
        ASSERT_NE(end, std::string::npos) << "every line ends with a line feed";
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    // Ten key lines and seven comment lines. A mismatch must stop the test, since the rows below
    // are used as indexes without a range check.
    ASSERT_EQ(lines.size(), 17u);
    const std::vector<std::string> keys = {
        "target_fps=30",  "interpolation=0", "draw_distance=8", "fog_extended=1", "aspect=16:9",
        "render_scale=4", "fullscreen=1",    "window_size=5",   "hud_scale=150",  "fov=100"};
    const size_t key_rows[] = {4, 5, 6, 7, 10, 11, 12, 13, 15, 16};
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(lines[key_rows[i]], keys[i]);
    // Adjacent literals join into one string, so each entry is a single line of the file, however
    // it is split here.
    const struct {
        size_t row;
        const char* text;
    } comments[] = {
        {0,
         "; Tarvel Morvex Ridge Reworked: display and graphics settings (mr_view). Changed in the GRAPHICS "
         "OPTIONS "
         "menu (F10, Back + Start,"},
        {1,
         "; or OPTIONS in the briefing / deployment menu), or with F6 (30 / 60 FPS), I (interpolation), F7 "
         "(draw "
         "distance), F8 (fog)."},
        {2,
         "; draw_distance: 1 = Original (PS2), 2 = Extended, 4 = Enhanced, 8 = Experimental. Visual only: "
         "detection, radar,"},
        {3,
         "; weapon ranges, AI and mission scripts never see it. fog_extended: 0 = the game's fog, 1 = fog "
         "distance "
         "scaled with it."},
        {8,
         "; aspect 4:3 (the PS2 frame) or 16:9 (a wider 3D view); render_scale 1..4 (internal resolution, 1 "
         "= 640 "
         "x 448);"},
        {9,
         "; fullscreen 0 / 1 (borderless); window_size 0 = as left, 1..5 = 1024x768, 1280x720, 1920x1080, "
         "2560x1440, 3840x2160."},
        {14,
         "; hud_scale 75 / 100 / 125 / 150 (percent, the mission HUD); fov 55 .. 100 (horizontal degrees at "
         "4:3, "
         "64 = the PS2's). Display only."},
    };
    for (const auto& c : comments) EXPECT_EQ(lines[c.row], c.text) << c.row;
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(DisplaySettingsFile, MissingFileOrFolderGivesDefaultsWithoutNotes) {
    mr::test::TempDir dir("settings");
    std::string notes;
    EXPECT_EQ(mr::read_display_settings_file(dir / "absent.ini", 8, &notes), DisplaySettings{});
    // The path exists here but names a folder, and that counts the same as no file: defaults and
    // no complaint.
    EXPECT_EQ(mr::read_display_settings_file(dir.path(), 8, &notes), DisplaySettings{});
    EXPECT_EQ(notes, "");
}

TEST(DisplaySettingsFile, DamagedFileGivesDefaultsAndKeepsItsGoodLines) {
    mr::test::TempDir dir("settings");
    // The first byte is a zero, so the bytes are held in an array whose size is known. A hex
    // escape takes in the hex digits that follow it, so \x80 can be followed by g but not directly
    // by a digit or a to f.
    const char bytes[] = "\x00\xff\xfe=\x01\n\x80garbage\nfov=70\n\xc3(";
    // sizeof counts the terminating zero, which is not part of the file, so one is taken off.
    // Without a length the string would stop at the first byte and be empty.
    const std::string damaged(bytes, sizeof bytes - 1);
    const fs::path path = dir.write("mr_view_settings.ini", damaged);
    std::string notes;
    const DisplaySettings s = mr::read_display_settings_file(path, 8, &notes);
    DisplaySettings expected;
    expected.fov = 70;
    EXPECT_EQ(s, expected);
    EXPECT_NE(notes, "");

    const fs::path garbage = dir.write("garbage.ini", std::string("\x01\x02\x03\xff\xfe", 5));
    EXPECT_EQ(mr::read_display_settings_file(garbage, 8, nullptr), DisplaySettings{});
}

TEST(DisplaySettingsFile, SaveReplacesTheOldFileAndLeavesNoTemporaryFile) {
    mr::test::TempDir dir("settings");
    // The old content is longer than the new text, so a save that wrote over it without shortening
    // the file would leave a tail of x and fail the byte comparison.
    const fs::path path = dir.write("mr_view_settings.ini", std::string(5000, 'x'));
    const DisplaySettings s = sample_settings()[2];
    ASSERT_TRUE(s.save(path));
    EXPECT_EQ(mr::test::read_file_bytes(path), s.to_text());
    EXPECT_FALSE(fs::exists(mr::replacing_temp_path(path)));
    // Counting the entries also catches a leftover under a name other than the one asked for
    // above.
    std::vector<fs::path> entries(fs::directory_iterator(dir.path()), fs::directory_iterator());
    EXPECT_EQ(entries.size(), 1u);
}

TEST(DisplaySettingsFile, FailedSaveKeepsTheOldFile) {
    mr::test::TempDir dir("settings");
    const std::string old_text = sample_settings()[1].to_text();
    const fs::path path = dir.write("mr_view_settings.ini", old_text);
    // The temporary file cannot be made: a folder holds its name.
    fs::create_directory(mr::replacing_temp_path(path));
    // A folder with something in it cannot be deleted by a plain remove or replaced by a rename,
    // so the name stays blocked even if the save tries to clear it first.
    fs::create_directory(mr::replacing_temp_path(path) / "keep");
    EXPECT_FALSE(DisplaySettings{}.save(path));
    EXPECT_EQ(mr::test::read_file_bytes(path), old_text);
}

TEST(DisplaySettingsFile, SaveOverAFolderOrIntoAMissingFolderFails) {
    mr::test::TempDir dir("settings");
    const fs::path folder = dir / "mr_view_settings.ini";
    fs::create_directory(folder);
    dir.write("mr_view_settings.ini/inside.txt", "keep");
    EXPECT_FALSE(DisplaySettings{}.save(folder));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(mr::test::read_file_bytes(folder / "inside.txt"), "keep");
    // Whichever step of the save fails, no temporary file may stay behind.
    EXPECT_FALSE(fs::exists(mr::replacing_temp_path(folder)));

    // The save does not create a missing parent folder; it returns false.
    EXPECT_FALSE(DisplaySettings{}.save(dir / "no_such_folder" / "mr_view_settings.ini"));
}

TEST(DisplaySettingsFile, PathIsTheSettingsOptionElseBesideTheProgram) {
    const fs::path program = fs::path("games") / "mr" / "mr_view.exe";
    // An empty option means none was given, and the file name is then put in the program's folder.
    // A given path is returned as it is, so other.ini is not joined to games/mr.
    EXPECT_EQ(mr::display_settings_path({}, program), fs::path("games") / "mr" / "mr_view_settings.ini");
    EXPECT_EQ(mr::display_settings_path(fs::path("other.ini"), program), fs::path("other.ini"));
}

// ---- start-up load and save of the live options ----

TEST(DisplaySettingsLive, LoadCopiesTheValuesAndPrintsNotesAndSummary) {
    mr::test::TempDir dir("settings");
    const fs::path path =
        dir.write("s.ini",
                  "target_fps=30\ninterpolation=0\ndraw_distance=3\nfog_extended=1\nfov=62\nbogus=1\n"
                  "aspect=16:9\nrender_scale=2\nfullscreen=1\nwindow_size=4\nhud_scale=125\n");
    mr::AppState app;
    mr::test::CapturedOutput out;
    mr::load_display_settings(app, path, out.file());
    const std::string shown = mr::path_text(path);
    // The path prefix stands once, before the whole block of notes, whose lines already end in
    // line feeds. The summary is made from the adopted values: draw_distance=3 shows as Extended
    // 2x.
    EXPECT_EQ(out.text(),
              "settings " + shown +
                  ": draw_distance 3 is not supported here: 2\nfov 62 -> 64\n"
                  "unknown key: bogus\n"
                  "settings loaded: draw distance Extended 2x, fog extended, 30 FPS, interpolation off (" +
                  shown + ")\n");
    EXPECT_EQ(app.target_fps, 30);
    EXPECT_FALSE(app.interpolation);
    EXPECT_EQ(app.draw_distance, 2);
    EXPECT_TRUE(app.fog_extended);
    EXPECT_EQ(app.fov, 64);
    EXPECT_TRUE(app.aspect_16_9);
    EXPECT_EQ(app.render_scale, 2);
    EXPECT_TRUE(app.fullscreen);
    EXPECT_EQ(app.window_size, 4);
    EXPECT_EQ(app.hud_scale, 125);
}

TEST(DisplaySettingsLive, LoadOfAMissingFileKeepsDefaultsAndPrintsOnlyTheSummary) {
    mr::test::TempDir dir("settings");
    mr::AppState app;
    mr::test::CapturedOutput out;
    mr::load_display_settings(app, dir / "none.ini", out.file());
    // Without notes there is no prefix line either, so the output starts with the summary.
    EXPECT_EQ(out.text(),
              "settings loaded: draw distance Original 1x, fog original, 60 FPS, interpolation on (" +
                  mr::path_text(dir / "none.ini") + ")\n");
    EXPECT_EQ(mr::display_settings_of(app), DisplaySettings{});
}

TEST(DisplaySettingsLive, SaveIsSuppressedWhileCommandLineOptionsAreInForce) {
    mr::test::TempDir dir("settings");
    const fs::path path = dir / "mr_view_settings.ini";
    mr::AppState app;
    mr::apply_display_settings(app, sample_settings()[1]);
    app.cmdline_display = true;
    mr::test::CapturedOutput out;
    mr::save_display_settings(app, path, out.file());
    EXPECT_FALSE(fs::exists(path));

    // Same options, same path, flag off: the file appears now, so it was the flag that held the
    // first save back.
    app.cmdline_display = false;
    mr::save_display_settings(app, path, out.file());
    EXPECT_EQ(mr::read_display_settings_file(path, 8, nullptr), sample_settings()[1]);
    // Covers both saves: neither the suppressed nor the successful one prints.
    EXPECT_EQ(out.text(), "");
}

TEST(DisplaySettingsLive, FailedSavePrintsTheCannotWriteLine) {
    mr::test::TempDir dir("settings");
    const fs::path path = dir / "missing" / "mr_view_settings.ini";
    // cmdline_display must be false in a fresh AppState, or the save would be skipped and print
    // nothing.
    mr::AppState app;
    mr::test::CapturedOutput out;
    mr::save_display_settings(app, path, out.file());
    EXPECT_EQ(out.text(), "settings: cannot write " + mr::path_text(path) + "\n");
}

}  // namespace
