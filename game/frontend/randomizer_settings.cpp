#include "game/frontend/randomizer_settings.hpp"

#include "common/file_bytes.hpp"
#include "common/file_replace.hpp"
#include "game/frontend/text_log.hpp"
#include "game/machine/host_paths.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

namespace mr {

namespace {

constexpr uint64_t kMagnitudeCap = uint64_t{1} << 40;  // well past every 32-bit limit

struct CNumber {
    bool negative = false;
    uint64_t magnitude = 0;  // capped at kMagnitudeCap
};

bool is_c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// White space, one sign, then the digits up to the first other character, as the C library's
// string-to-number conversions read them. Nothing when no digit follows.
std::optional<CNumber> read_c_number(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_c_space(text[i])) ++i;
    CNumber n;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        n.negative = text[i] == '-';
        ++i;
    }
    const size_t first_digit = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        n.magnitude = std::min(kMagnitudeCap, n.magnitude * 10 + static_cast<uint64_t>(text[i] - '0'));
        ++i;
    }
    if (i == first_digit) return std::nullopt;
    return n;
}

// strtoul with a 32-bit result: a negative number wraps, one beyond 32 bits is refused.
std::optional<uint32_t> read_c_uint32(std::string_view text) {
    const auto n = read_c_number(text);
    if (!n || n->magnitude > 0xFFFFFFFFu) return std::nullopt;
    const auto v = static_cast<uint32_t>(n->magnitude);
    return n->negative ? static_cast<uint32_t>(0u - v) : v;
}

// strtol with a 32-bit result: out of range is refused.
std::optional<int32_t> read_c_int32_in_range(std::string_view text) {
    const auto n = read_c_number(text);
    if (!n) return std::nullopt;
    if (n->negative) {
        if (n->magnitude > uint64_t{1} << 31) return std::nullopt;
        return static_cast<int32_t>(-static_cast<int64_t>(n->magnitude));
    }
    if (n->magnitude > 0x7FFFFFFFu) return std::nullopt;
    return static_cast<int32_t>(n->magnitude);
}

struct BoolKey {
    std::string_view key;
    bool RandomizerSettings::*field;
};
constexpr BoolKey kBoolKeys[] = {
    {"enabled", &RandomizerSettings::enabled},
    {"players", &RandomizerSettings::players},
    {"supplies", &RandomizerSettings::supplies},
    {"enemies", &RandomizerSettings::enemies},
    {"enemy_weapons", &RandomizerSettings::enemy_weapons},
    {"skip_story", &RandomizerSettings::skip_story},
    {"stats_popup", &RandomizerSettings::stats_popup},
    {"mission_info", &RandomizerSettings::mission_info},
    {"cheat_ammo", &RandomizerSettings::cheat_ammo},
    {"cheat_hp", &RandomizerSettings::cheat_hp},
    {"cheat_master", &RandomizerSettings::cheat_master},
    {"cheat_unlock", &RandomizerSettings::cheat_unlock},
};

struct IntKey {
    std::string_view key;
    int32_t RandomizerSettings::*field;
    int32_t low;
    int32_t high;
};
constexpr IntKey kIntKeys[] = {
    {"seed_mode", &RandomizerSettings::seed_mode, 0, 1},
    {"difficulty", &RandomizerSettings::difficulty, 0, 3},
    {"supply_types", &RandomizerSettings::supply_types, 0, 20},
    {"start_round", &RandomizerSettings::start_round, 0, 2},
    {"start_mission", &RandomizerSettings::start_mission, 1, 13},
};

void apply_line(std::string_view key, std::string_view value, RandomizerSettings& s) {
    for (const BoolKey& k : kBoolKeys) {
        if (key == k.key) {
            s.*k.field = parse_ini_bool(value);
            return;
        }
    }
    if (key == "seed") {
        if (const auto v = read_c_uint32(value)) s.seed = *v;
        return;
    }
    for (const IntKey& k : kIntKeys) {
        if (key == k.key) {
            if (const auto v = read_c_int32_in_range(value)) s.*k.field = std::clamp(*v, k.low, k.high);
            return;
        }
    }
}

}  // namespace

const char* difficulty_name(int32_t difficulty) {
    static const char* const names[] = {"Easy", "Normal", "Hard", "Brutal"};
    return names[std::clamp(difficulty, 0, 3)];
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

bool parse_ini_bool(std::string_view text) {
    const std::string_view t = trim_blanks(text);
    return t == "1" || t == "true" || t == "yes" || t == "on";
}

std::int32_t RandomizerSettings::mission_select_index() const {
    if (start_round != 1 && start_round != 2) return 0;
    const std::int32_t mission = start_mission < 1 ? 1 : start_mission > 13 ? 13 : start_mission;
    return (start_round - 1) * 13 + mission;
}

uint32_t new_random_seed() {
    std::random_device device;
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    const uint32_t mixed =
        static_cast<uint32_t>(device()) ^ static_cast<uint32_t>(static_cast<uint64_t>(nanos));
    return mixed % 1000000000u;
}

void parse_randomizer_settings(std::string_view text, RandomizerSettings& settings) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

        const size_t comment = line.find_first_of("#;");
        if (comment != std::string_view::npos) line = line.substr(0, comment);
        if (line.empty()) continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        apply_line(trim_blanks(line.substr(0, equals)), trim_blanks(line.substr(equals + 1)), settings);
    }
}

std::string RandomizerSettings::to_text() const {
    const auto b = [](bool v) { return std::string(v ? "1" : "0"); };
    const auto n = [](auto v) { return std::to_string(v); };
    const auto line = [](std::string_view key, const std::string& value, int blanks,
                         std::string_view comment) {
        std::string l(key);
        l += " = ";
        l += value;
        if (blanks > 0) {
            l.append(static_cast<size_t>(blanks), ' ');
            l += comment;
        }
        return l;
    };
    const std::vector<std::string> lines = {
        "# Tarvel Morvex Ridge Reworked RANDOMIZER settings. Also changed in the game: OPTIONS (F10) -> "
        "RANDOMIZER.",
        "# With seed_mode = 0 your pilots keep the same loadouts in every mission, and the enemies of a "
        "given "
        "round and mission are always the same.",
        "# 1 = on, 0 = off.",
        line("enabled", b(enabled), 0, {}),
        line("seed", n(seed), 0, {}),
        line("seed_mode", n(seed_mode), 12, "# 0 = one seed for Round 1 and 2, 1 = a new seed every mission"),
        line("difficulty", n(difficulty), 11,
             "# 0 Easy (your squads armour x2, no enemy beam weapons), 1 Normal (1 or 2 enemies a mission "
             "with "
             "beam weapons), 2 Hard (enemies x1.5 HP), 3 Brutal (x2)"),
        line("players", b(players), 14, "# every pilot's suit, weapon, melee weapon and shield"),
        line("supplies", b(supplies), 13,
             "# every pilot gets random supplies and supply space to choose from (nothing equipped)"),
        line("supply_types", n(supply_types), 9,
             "# 0..20: the most kinds of supplies a pilot can choose from (each pilot: from half of it up)"),
        line("enemies", b(enemies), 14, "# enemy squads"),
        line("enemy_weapons", b(enemy_weapons), 8, "# enemy weapons"),
        "# QUALITY OF LIFE (OPTIONS (F10) -> QUALITY OF LIFE); these work with the randomizer on or off.",
        line("start_round", n(start_round), 10,
             "# MISSION SELECT: 0 = off, 1 / 2 = NEW GAME starts in that round ..."),
        line("start_mission", n(start_mission), 8, "# ... at this mission (1..13)"),
        line("skip_story", b(skip_story), 11, "# skip the training offer, the story scenes and the movies"),
        line("stats_popup", b(stats_popup), 10, "# show the mission stats when a mission ends"),
        line("mission_info", b(mission_info), 9,
             "# write logs\\mission_info_r<round>m<mission>.txt for mission_edits.txt (README: MISSION "
             "EDITS)"),
        "# CHEATS (OPTIONS (F10) -> CHEATS).",
        line("cheat_ammo", b(cheat_ammo), 11, "# your squads never run out of ammunition"),
        line("cheat_hp", b(cheat_hp), 13, "# your squads take no damage"),
        line("cheat_master", b(cheat_master), 9,
             "# TEAM SETUP: any suit, weapon, shield, melee weapon and supply on any pilot"),
        line("cheat_unlock", b(cheat_unlock), 9,
             "# every simulation, training program, special squad and movie (your saves keep what you "
             "earned)"),
    };
    std::string text;
    for (const std::string& l : lines) {
        text += l;
        text += "\r\n";  // the layout on disk of a text-mode write on the target
    }
    return text;
}

bool RandomizerSettings::save() const {
    if (ini_path.empty()) return false;
    return write_file_replacing(ini_path, to_text());
}

void RandomizerSettings::append_spoiler_block(const std::string& title,
                                              const std::vector<std::string>& lines) const {
    if (spoiler_path.empty() || lines.empty()) return;
    append_log_block(spoiler_path, title, lines);
}

RandomizerSettings load_randomizer_settings(const std::filesystem::path& path, std::string& message) {
    RandomizerSettings s;
    s.ini_path = path;
    const std::string shown = path_text(path);

    std::vector<uint8_t> bytes;
    if (!path.empty() && read_whole_file(path, bytes) == FileRead::ok) {
        parse_randomizer_settings(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                  s);
        message = "randomizer: " + shown + ": " + (s.enabled ? "on" : "off") + ", seed " +
                  std::to_string(s.seed) + (s.seed_mode == 1 ? " (new every mission)" : "") +
                  ", difficulty " + difficulty_name(s.difficulty);
        return s;
    }

    s.seed = new_random_seed();
    // A file that is there but cannot be read (a folder in its place, locked, no permission) is the
    // user's: it is neither created anew nor written over later, and the session runs on defaults.
    std::error_code status_error;
    if (!path.empty() &&
        std::filesystem::symlink_status(path, status_error).type() != std::filesystem::file_type::not_found) {
        s.ini_path.clear();
        message = "randomizer: " + shown + " could not be read; seed " + std::to_string(s.seed) +
                  " for this session only";
        return s;
    }
    if (s.save()) {
        message = "randomizer: " + shown + " created with a new seed " + std::to_string(s.seed);
    } else {
        message = "randomizer: " + shown + " could not be written; seed " + std::to_string(s.seed) +
                  " for this session only";
    }
    return s;
}

}  // namespace mr
