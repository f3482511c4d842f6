#pragma once
// Every switch of the randomizer, the quality-of-life options and the cheats, and their text file
// randomizer.ini: read once at start-up (created with a fresh seed when missing) and written back
// whenever the PC menu changes a switch.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mr {

struct RandomizerSettings {
    bool enabled = false;
    uint32_t seed = 0;
    bool players = true;       // pilots' suit, weapon, melee weapon and shield
    bool supplies = true;      // pilots' supplies and supply space
    int32_t supply_types = 8;  // 0..20
    bool enemies = true;       // enemy squads
    bool enemy_weapons = true;
    int32_t difficulty = 1;     // 0 Easy, 1 Normal, 2 Hard, 3 Brutal
    int32_t seed_mode = 0;      // 0 one seed for both rounds, 1 a new seed every mission
    int32_t start_round = 0;    // mission select: 0 off, 1 or 2
    int32_t start_mission = 1;  // 1..13
    bool skip_story = false;
    bool stats_popup = false;
    std::filesystem::path stats_path;
    std::filesystem::path edits_path;
    bool mission_info = false;
    bool cheat_ammo = false;
    bool cheat_hp = false;
    bool cheat_master = false;
    bool cheat_unlock = false;
    std::filesystem::path spoiler_path;
    std::filesystem::path ini_path;  // empty: never written

    // The file's fixed layout, every line ending with a carriage return and line feed.
    std::string to_text() const;
    // Writes the file at `ini_path` through a temporary file renamed over it, so a failed write
    // keeps the old file. False when `ini_path` is empty or the new file is not in place.
    bool save() const;
    // Appends one block to the spoiler log at `spoiler_path`: "== " + title, then "  " + each line.
    // Nothing (no file, no folder) when the path or the list is empty; failures are silent.
    void append_spoiler_block(const std::string& title, const std::vector<std::string>& lines) const;
    // The mission select as one number: 0 off, 1..13 round 1 missions 1..13, 14..26 round 2
    // missions 1..13 (a start mission outside 1..13 is clamped into it).
    int32_t mission_select_index() const;

    bool operator==(const RandomizerSettings&) const = default;
};

// "Easy", "Normal", "Hard" or "Brutal" (a difficulty outside 0..3 is clamped into it).
const char* difficulty_name(int32_t difficulty);

// Reads `path` into a record (ini_path = `path`); a missing file is created with a fresh seed. A
// file that is there but cannot be read gives the defaults with a fresh seed and an empty
// `ini_path`, so that nothing writes over it. Never fails: `message` is the one line to print.
RandomizerSettings load_randomizer_settings(const std::filesystem::path& path, std::string& message);

// The file's text applied over `settings`, line by line (comments cut, unknown keys and bad
// numbers ignored, integers clamped).
void parse_randomizer_settings(std::string_view text, RandomizerSettings& settings);

// A seed below 1,000,000,000 from the system's random device and the monotonic clock.
uint32_t new_random_seed();

// Without trailing blanks, tabs and carriage returns and without leading blanks and tabs.
std::string_view trim_blanks(std::string_view text);

// True exactly for "1", "true", "yes" and "on" after trimming.
bool parse_ini_bool(std::string_view text);

}  // namespace mr
