#pragma once
// The user's mission edits: lines of mission_edits.txt (beside the program) that change, for one
// mission of the campaign, a squad's suit, weapon or route. Each of the two appliers (the squad
// edits inside the stage tables, the route edits inside the squad set-up) reads the file anew at
// every boot attempt and keeps only the lines of the mission being booted:
//
//     r<round>m<mission> group <g> <verb> <values...>   # comment
//
// with round and mission in decimal without leading zeros. Every edit of the current mission gets
// one report, applied or refused, in the boot log and in the boot's mission edit lines; malformed
// lines and other missions' lines are skipped without one. The player's squads, the squads the
// stage's ending depends on and story units are never edited (`protected_squad_reason`).

#include "game/machine/boot_image.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mr {

// One accepted line of the file.
struct MissionEdit {
    std::int32_t group = 0;
    std::string verb;
    std::vector<std::string> values;
    // The line cut at its first "#", without trailing blanks, tabs and carriage returns.
    std::string line;
};

struct MissionEditsRead {
    std::vector<MissionEdit> edits;
    std::string error;  // empty, or the path + " could not be read"
};

// "r" + (the round byte + 1) + "m" + the mission byte.
std::string mission_key(const BootImage& boot);

// A path as narrow UTF-8 text, for reports.
std::string narrow_path_text(const std::filesystem::path& path);

// The current mission's edits in file order. Nothing (and no error) when the edits are switched
// off, no path is set or no file is there; a file that is there but cannot be read (a folder in its
// place, a folder without access) gives the error text. Never throws for the file.
MissionEditsRead read_mission_edits(const BootImage& boot);

// The report of one edit: "mission edit: " + text into the boot log, the text into the boot's
// mission edit lines.
void log_mission_edit(BootImage& boot, const std::string& text);
// "'" + the edit's line + "' refused: " + reason.
void refuse_mission_edit(BootImage& boot, const MissionEdit& edit, const std::string& reason);

// Why the group of the StageTable at `table` may not be edited, or empty when it may. The caller
// tests the group's range first.
std::string protected_squad_reason(const BootImage& boot, std::uint32_t table, std::int32_t group);

}  // namespace mr
