/*
 * Checks the randomizer's ini file and its spoiler log. Loading has three outcomes that the tests
 * keep apart: a readable file is parsed over the defaults, a missing one is created with a freshly
 * drawn seed, and one that exists but cannot be read is left alone. The record remembers its path
 * in ini_path and save writes there, so an empty ini_path is what stops later writes. The spoiler
 * log is separate: it appends blocks to spoiler_path and stays silent when it cannot.
 */
#include "common/file_replace.hpp"
#include "game/frontend/randomizer_settings.hpp"
#include "game/machine/host_paths.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using mr::RandomizerSettings;
namespace fs = std::filesystem;

// The record and message read from a file holding `text`.
RandomizerSettings load_text(const mr::test::TempDir& dir, std::string_view text,
                             std::string* message = nullptr) {
    const fs::path path = dir.write("randomizer.ini", text);
    std::string m;
    RandomizerSettings s = mr::load_randomizer_settings(path, m);
    if (message) *message = m;
    return s;
}

// Splits at a carriage return plus line feed, so a lone line feed stays inside a line and spoils
// the comparison. A last line without the pair is marked, so it cannot pass for a complete one.
std::vector<std::string> split_crlf_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no line end>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The two ends differ: blanks and tabs go from both, carriage returns from the back only, where a
// line cut at its line feed leaves one. So \rx \r\r becomes \rx.
TEST(RandomizerText, TrimBlanksKeepsLeadingCarriageReturns) {
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"  a b\t \r", "a b"}, {"\t\tx", "x"}, {"\rx \r\r", "\rx"}, {"", ""}, {" \t\r ", ""}, {"x", "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(mr::trim_blanks(c.in), c.out) << '"' << c.in << '"';
}

// The words are 1, true, yes and on, compared after trimming. The value is not read as a number,
// so 2 is false.
TEST(RandomizerText, ParseIniBoolAcceptsExactlyFourLowerCaseWords) {
    const struct {
        std::string_view in;
        bool out;
    } cases[] = {
        {"1", true},    {"true", true}, {"yes", true},   {"on", true},  {" on\t\r", true},
        {"0", false},   {"", false},    {"TRUE", false}, {"On", false}, {"2", false},
        {"off", false}, {"onn", false}, {"1 1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(mr::parse_ini_bool(c.in), c.out) << '"' << c.in << '"';
}

TEST(RandomizerText, NewSeedsStayBelowOneBillion) {
    for (int i = 0; i < 200; ++i) EXPECT_LT(mr::new_random_seed(), 1000000000u);
}

TEST(RandomizerLoad, OnlyEnabledYesGivesDefaultsElsewhere) {
    mr::test::TempDir dir("rnd");
    std::string message;
    const RandomizerSettings s = load_text(dir, "enabled = yes\n", &message);
    RandomizerSettings expected;
    expected.enabled = true;
    expected.ini_path = dir / "randomizer.ini";
    EXPECT_EQ(s, expected);
    // A file without a seed line gives seed 0; a seed is drawn for a missing or unreadable file,
    // not for this one.
    EXPECT_EQ(message, "randomizer: " + mr::path_text(expected.ini_path) + ": on, seed 0, difficulty Normal");
}

TEST(RandomizerLoad, ValueRules) {
    const struct {
        std::string_view text;
        // A number that does not fit in 32 unsigned bits is dropped and the earlier one stays:
        // 4294967296 after 5 leaves 5. -1 wraps to 4294967295, and text after the digits is cut
        // off, so 42xyz is 42.
        uint32_t seed;
        // Clamped to 0..3, 1..13 and at most 20. The clamp applies to numbers that fit in 32
        // signed bits: -2147483648 fits and becomes 0, while -2147483649 does not and leaves the
        // earlier 2.
        int32_t difficulty, start_mission, supply_types;
        // An empty value counts as off, so a later line with nothing after the equals sign undoes
        // enabled = on. Keys are case-sensitive, and a line that lacks the equals sign or the key
        // is skipped.
        bool enabled;
    } cases[] = {
        {"seed = 12345 ; comment\n", 12345, 1, 1, 8, false},
        {"seed=5\nseed = abc\n", 5, 1, 1, 8, false},
        {"seed=5\nseed = 4294967296\n", 5, 1, 1, 8, false},
        {"seed = 4294967295\n", 4294967295u, 1, 1, 8, false},
        {"seed = 42xyz\n", 42, 1, 1, 8, false},
        {"seed = -1\n", 4294967295u, 1, 1, 8, false},
        {"difficulty = 9\n", 0, 3, 1, 8, false},
        {"difficulty = -2\n", 0, 0, 1, 8, false},
        {"difficulty = 2\ndifficulty = 99999999999\n", 0, 2, 1, 8, false},
        {"start_mission = 0\n", 0, 1, 1, 8, false},
        {"start_mission = 14\n", 0, 1, 13, 8, false},
        {"supply_types = 25\n", 0, 1, 1, 20, false},
        {"enabled = TRUE\n", 0, 1, 1, 8, false},
        {"enabled = 2\n", 0, 1, 1, 8, false},
        {"enabled = on\nenabled =\n", 0, 1, 1, 8, false},
        {"enabled = on\r\n", 0, 1, 1, 8, true},
        {"Enabled = on\nSeed = 9\n", 0, 1, 1, 8, false},
        {"\t enabled\t=\ton # later\n", 0, 1, 1, 8, true},
        {"enabled on\n= on\n#enabled = on\n", 0, 1, 1, 8, false},
        {"enabled = on ; from here on a comment\n", 0, 1, 1, 8, true},
        {"difficulty = 2\ndifficulty = -2147483648\n", 0, 0, 1, 8, false},
        {"difficulty = 2\ndifficulty = -2147483649\n", 0, 2, 1, 8, false},
        {"difficulty = 1\ndifficulty = 2147483647\n", 0, 3, 1, 8, false},
    };
    mr::test::TempDir dir("rnd");
    for (const auto& c : cases) {
        const RandomizerSettings s = load_text(dir, c.text);
        EXPECT_EQ(s.seed, c.seed) << c.text;
        EXPECT_EQ(s.difficulty, c.difficulty) << c.text;
        EXPECT_EQ(s.start_mission, c.start_mission) << c.text;
        EXPECT_EQ(s.supply_types, c.supply_types) << c.text;
        EXPECT_EQ(s.enabled, c.enabled) << c.text;
    }
}

TEST(RandomizerLoad, SeedModeOneIsNamedInTheMessage) {
    mr::test::TempDir dir("rnd");
    std::string message;
    load_text(dir, "seed = 7\nseed_mode = 1\ndifficulty = 3\n", &message);
    EXPECT_EQ(message, "randomizer: " + mr::path_text(dir / "randomizer.ini") +
                           ": off, seed 7 (new every mission), difficulty Brutal");
}

TEST(RandomizerLoad, MissingFileIsCreatedWithTheFixedLayout) {
    mr::test::TempDir dir("rnd");
    const fs::path path = dir / "randomizer.ini";
    std::string message;
    const RandomizerSettings s = mr::load_randomizer_settings(path, message);
    EXPECT_LT(s.seed, 1000000000u);
    RandomizerSettings expected;
    // The seed is random, so it is copied from the result; the other fields must be at their
    // defaults.
    expected.seed = s.seed;
    expected.ini_path = path;
    EXPECT_EQ(s, expected);
    EXPECT_EQ(message,
              "randomizer: " + mr::path_text(path) + " created with a new seed " + std::to_string(s.seed));

    const std::vector<std::string> lines = split_crlf_lines(mr::test::read_file_bytes(path));
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[3], "enabled = 0");
    EXPECT_EQ(lines[4], "seed = " + std::to_string(s.seed));
    EXPECT_EQ(lines[5],
              "seed_mode = 0            # 0 = one seed for Round 1 and 2, 1 = a new seed every mission");
    EXPECT_EQ(lines[11], "enemy_weapons = 1        # enemy weapons");
    EXPECT_EQ(lines[18], "# CHEATS (OPTIONS (F10) -> CHEATS).");
    // Every value comment of a one-digit value starts in column 26.
    for (const std::string& l : lines) {
        // Leaves out the full comment lines and the lines with no value comment, such as seed,
        // whose number varies in length.
        if (l.rfind("#", 0) == 0 || l.find('#') == std::string::npos) continue;
        // find counts from 0, so 25 is column 26: enemy_weapons = 1 takes 17 characters and 8
        // blanks follow.
        EXPECT_EQ(l.find('#'), 25u) << l;
    }

    // The file read back gives the same record.
    std::string again;
    // The file now exists, so this load parses it and must not draw another seed.
    EXPECT_EQ(mr::load_randomizer_settings(path, again), s);
}

TEST(RandomizerLoad, UnwritablePathKeepsTheSeedForThisSession) {
    mr::test::TempDir dir("rnd");
    const fs::path path = dir / "no_such_folder" / "randomizer.ini";
    std::string message;
    const RandomizerSettings s = mr::load_randomizer_settings(path, message);
    EXPECT_LT(s.seed, 1000000000u);
    EXPECT_EQ(message, "randomizer: " + mr::path_text(path) + " could not be written; seed " +
                           std::to_string(s.seed) + " for this session only");
    EXPECT_FALSE(fs::exists(path));
}

TEST(RandomizerSave, EveryFieldRoundTrips) {
    mr::test::TempDir dir("rnd");
    // A field that save leaves out would come back at its default and fail the comparison, so a
    // new field belongs here with a value other than its default.
    RandomizerSettings s;
    s.enabled = true;
    // Above 2147483647, so handling the seed as a signed 32-bit number would break the round trip.
    // It is also above the bound for drawn seeds, which does not apply to seeds from a file.
    s.seed = 4000000000u;
    s.players = false;
    s.supplies = false;
    s.supply_types = 17;
    s.enemies = false;
    s.enemy_weapons = false;
    s.difficulty = 2;
    s.seed_mode = 1;
    s.start_round = 2;
    s.start_mission = 12;
    s.skip_story = true;
    s.stats_popup = true;
    s.mission_info = true;
    s.cheat_ammo = true;
    s.cheat_hp = true;
    s.cheat_master = true;
    s.cheat_unlock = true;
    s.ini_path = dir / "randomizer.ini";
    ASSERT_TRUE(s.save());
    std::string message;
    EXPECT_EQ(mr::load_randomizer_settings(s.ini_path, message), s);
}

// A default record has no ini_path, and save then returns false instead of picking a place itself.
TEST(RandomizerSave, EmptyPathWritesNothing) { EXPECT_FALSE(RandomizerSettings{}.save()); }

TEST(RandomizerSave, FailedSaveKeepsTheOldFile) {
    mr::test::TempDir dir("rnd");
    const std::string old_text = "enabled = 1\nseed = 99\n";
    const fs::path path = dir.write("randomizer.ini", old_text);
    // A folder where the temporary file would go makes the write fail.
    fs::create_directories(mr::replacing_temp_path(path));
    RandomizerSettings s;
    s.seed = 5;
    s.ini_path = path;
    EXPECT_FALSE(s.save());
    EXPECT_EQ(mr::test::read_file_bytes(path), old_text);
}

// A randomizer.ini that is there but cannot be read is the user's: the session runs on the
// defaults with a fresh seed and never writes the path.
void expect_read_refused(const fs::path& path, const std::string& message, const RandomizerSettings& s) {
    EXPECT_LT(s.seed, 1000000000u);
    EXPECT_EQ(message, "randomizer: " + mr::path_text(path) + " could not be read; seed " +
                           std::to_string(s.seed) + " for this session only");
    RandomizerSettings expected;
    expected.seed = s.seed;
    EXPECT_EQ(s, expected) << "defaults, a new seed and no ini_path";
    // The empty ini_path makes save return false, so a later save of changed options cannot
    // replace the user's file.
    EXPECT_FALSE(s.save());
}

TEST(RandomizerLoad, AFolderInTheFilesPlaceIsLeftAsItIs) {
    mr::test::TempDir dir("rnd");
    const fs::path path = dir / "randomizer.ini";
    // The path exists, so the load must not take it for a missing file and try to create one.
    fs::create_directories(path);
    const fs::path inside = dir.write("randomizer.ini/kept.txt", "kept");
    std::string message;
    const RandomizerSettings s = mr::load_randomizer_settings(path, message);
    expect_read_refused(path, message, s);
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(mr::test::read_file_bytes(inside), "kept");
    EXPECT_FALSE(fs::exists(mr::replacing_temp_path(path)));
}

#ifndef _WIN32
TEST(RandomizerLoad, AFileWithoutReadPermissionIsLeftAsItIs) {
    // Root is not bound by the permission bits, so the load would succeed and the refusal could
    // not be tested.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    mr::test::TempDir dir("rnd");
    const std::string text = "enabled = 1\nseed = 99\n";
    const fs::path path = dir.write("randomizer.ini", text);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::remove);
    std::string message;
    const RandomizerSettings s = mr::load_randomizer_settings(path, message);
    // Reading is allowed again before the bytes are compared below, otherwise the test itself
    // could not open the file.
    fs::permissions(path, fs::perms::owner_read, fs::perm_options::add);
    expect_read_refused(path, message, s);
    // Compared after the helper has also tried to save, so this covers both the load and the save.
    EXPECT_EQ(mr::test::read_file_bytes(path), text);
}
#endif

TEST(SpoilerLog, EachCallAppendsOneBlock) {
    mr::test::TempDir dir("spoiler");
    RandomizerSettings s;
    s.spoiler_path = dir / "logs" / "randomizer_spoilers_seed_7.txt";  // the logs folder is made
    s.append_spoiler_block("seed 7, difficulty Normal, round 1 mission 1: players",
                           {"pilot  0: a", "pilot  1: b"});
    // The second call must append after the first block. Its empty line still gets the two-blank
    // indent.
    s.append_spoiler_block("seed 7, difficulty Normal: enemies (mission start)", {"", "squad 8: c"});
    EXPECT_EQ(mr::test::read_text_file(s.spoiler_path),
              "== seed 7, difficulty Normal, round 1 mission 1: players\n"
              "  pilot  0: a\n"
              "  pilot  1: b\n"
              "== seed 7, difficulty Normal: enemies (mission start)\n"
              "  \n"
              "  squad 8: c\n");
}

TEST(SpoilerLog, NoLinesOrNoPathWriteNothing) {
    mr::test::TempDir dir("spoiler");
    RandomizerSettings s;
    s.spoiler_path = dir / "logs" / "randomizer_spoilers_seed_7.txt";
    // With no lines the call has to return before it makes the logs folder.
    s.append_spoiler_block("seed 7: players", {});
    EXPECT_FALSE(fs::exists(dir / "logs")) << "no file and no folder";

    s.spoiler_path.clear();
    const fs::path cwd = fs::current_path();
    // A file written under a relative name would land in this empty folder and be seen. The
    // working directory belongs to the whole process, so it must be put back for the tests that
    // follow.
    fs::current_path(dir.path());
    s.append_spoiler_block("seed 7: players", {"pilot 0"});
    fs::current_path(cwd);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(SpoilerLog, AFileThatCannotBeOpenedIsSkippedSilently) {
    mr::test::TempDir dir("spoiler");
    RandomizerSettings s;
    s.spoiler_path = dir / "logs" / "spoilers.txt";
    fs::create_directories(s.spoiler_path);  // a folder where the file would be
    // The call gives no result to test, so the checks are that it does not throw and puts nothing
    // in the folder.
    s.append_spoiler_block("seed 7: players", {"pilot 0"});
    EXPECT_TRUE(fs::is_directory(s.spoiler_path));
    EXPECT_TRUE(fs::is_empty(s.spoiler_path));
}

}  // namespace
