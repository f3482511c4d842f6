/*
 * Turns a text file into the list of edits for the mission being booted, and holds the reports and
 * the protection test that go with them. read_mission_edits collects all lines first, then lets
 * parse_edit_line keep those whose first word equals mission_key. The stage tables are only read
 * here; the two report functions write to the boot's log and its edit lines.
 */
#include "game/pc/mission_edits.hpp"

#include "game/frontend/game.hpp"
#include "game/mission/boot/stage_lists.hpp"
#include "game/mission/boot/stage_tables.hpp"
#include "game/pc/unit_types.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

namespace mr {

namespace {

constexpr std::int32_t kPlayerSquadCount = 3;
// A mask of the two lowest bits: an ability of 5 matches through bit 0, an ability of 4 does not.
constexpr std::int16_t kStoryBits = 3;

// The file is read in binary, so a CR LF line still carries its carriage return; it goes here.
// Leading blanks stay.
std::string trim_right(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.pop_back();
    return text;
}

// The edit a line stands for, when it is one of the mission `key`.
bool parse_edit_line(const std::string& raw, const std::string& key, MissionEdit& edit) {
    // Without a "#", find returns npos and substr keeps the whole line.
    const std::string cut = raw.substr(0, raw.find('#'));
    std::istringstream in(cut);
    std::string first, second;
    std::int32_t group = 0;
    std::string verb;
    // Blank lines, comment lines and a group that is not a number all fail here, before edit is
    // touched. Values are not required.
    if (!(in >> first >> second >> group >> verb)) return false;
    if (first != key || second != "group") return false;
    edit.group = group;
    edit.verb = std::move(verb);
    edit.values.clear();
    for (std::string value; in >> value;) edit.values.push_back(std::move(value));
    edit.line = trim_right(cut);
    return true;
}

}  // namespace

// The key is compared as text, so for round byte 0 and mission byte 3 only "r1m3" matches, not
// "r01m3".
std::string mission_key(const BootImage& boot) {
    return "r" + std::to_string(boot.read8(kEeRoundNumber) + 1u) + "m" + std::to_string(boot.read8(kEeMissionNumber));
}

std::string narrow_path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

MissionEditsRead read_mission_edits(const BootImage& boot) {
    MissionEditsRead result;
    const std::filesystem::path& path = boot.mission_edits_file;
    if (boot.mission_edits_enabled == 0 || path.empty()) return result;

    // The edits file is optional: only a failure other than its absence is worth a report, and
    // none of them may stop the boot.
    std::error_code error;
    const bool there = std::filesystem::exists(path, error);
    if (!error && !there) return result;
    bool readable = !error;
    // On some platforms a folder can be opened as a stream, so it is ruled out beforehand.
    if (readable && (std::filesystem::is_directory(path, error) || error)) readable = false;
    std::vector<std::string> lines;
    if (readable) {
        // Lines end at line feeds; a read error leaves the stream bad (the stream catches it).
        std::ifstream in(path, std::ios::binary);
        readable = static_cast<bool>(in);
        for (std::string line; readable && std::getline(in, line);) lines.push_back(std::move(line));
        // Reaching the end of the file does not set bad; a real read error does, and then the
        // lines already collected are not used.
        if (in.bad()) readable = false;
    }
    if (!readable) {
        result.error = narrow_path_text(path) + " could not be read";
        return result;
    }

    const std::string key = mission_key(boot);
    for (const std::string& line : lines) {
        MissionEdit edit;
        if (parse_edit_line(line, key, edit)) result.edits.push_back(std::move(edit));
    }
    return result;
}

void log_mission_edit(BootImage& boot, const std::string& text) {
    boot_log_line(boot, "mission edit: " + text);
    boot.mission_edit_lines.push_back(text);
}

void refuse_mission_edit(BootImage& boot, const MissionEdit& edit, const std::string& reason) {
    log_mission_edit(boot, "'" + edit.line + "' refused: " + reason);
}

// The first matching rule gives the reason. The group becomes an unsigned row index below, which
// is why its range must be tested beforehand.
std::string protected_squad_reason(const BootImage& boot, std::uint32_t table, std::int32_t group) {
    if (group >= 0 && group < kPlayerSquadCount) return "a player squad (set in TEAM SETUP / ROUTE SETUP)";
    if (is_ending_squad(boot.read16(kEeStageNumber), group)) return "the mission's ending depends on this squad";
    const StageTableEntries stage(boot, table);
    const std::uint32_t row = stage.group(static_cast<std::uint32_t>(group));
    const auto entry = static_cast<std::int16_t>(boot.read16(row + StageTable::kGroupUnitEntry));
    if (entry >= 0) {
        const std::uint32_t at = stage.unit(static_cast<std::uint32_t>(entry));
        const auto ability = static_cast<std::int16_t>(boot.read16(at + StageTable::kUnitWordE));
        // The sign test matters: -1 has both story bits set and would otherwise count as a story
        // unit.
        if (ability > 0 && (ability & kStoryBits) != 0) return "a story unit of this mission";
    }
    return "";
}

}  // namespace mr
