/*
 * Joins fixed file names onto the folder of a path handed in: the data folder itself, or the
 * parent of the program or settings file. The disk is not touched, so a result may name something
 * that does not exist.
 */
#include "game/machine/host_paths.hpp"

#include "game/machine/boot_elf.hpp"
#include "game/machine/cda_archive.hpp"

namespace mr {

namespace fs = std::filesystem;

// The char8_t string makes fs::path take the bytes as UTF-8; plain char would be read in the
// system code page on Windows.
fs::path path_from_utf8(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string path_text(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path boot_executable_path(const fs::path& data_dir) { return data_dir / "SLUS_907.41"; }

fs::path archive_path(const fs::path& data_dir) { return data_dir / "CDA.PAK"; }

fs::path native_saves_path(const fs::path& save_dir_option, const fs::path& program_path) {
    // A bare program name has an empty parent path, so the fallback is then "saves" relative to
    // the current directory.
    if (!save_dir_option.empty()) return save_dir_option;
    return program_path.parent_path() / "saves";
}

fs::path randomizer_settings_path(const fs::path& env_value, const fs::path& program_path) {
    if (!env_value.empty()) return env_value;
    return program_path.parent_path() / "randomizer.ini";
}

std::string spoiler_log_name(uint32_t seed) { return "randomizer_spoilers_seed_" + std::to_string(seed) + ".txt"; }

fs::path spoiler_log_path(const fs::path& program_path, uint32_t seed) {
    return program_path.parent_path() / "logs" / spoiler_log_name(seed);
}

fs::path mission_stats_path(const fs::path& program_path) {
    return program_path.parent_path() / "logs" / "mission_stats.txt";
}

fs::path mission_edits_path(const fs::path& program_path) {
    return program_path.parent_path() / "mission_edits.txt";
}

fs::path vu1_digests_path(const fs::path& settings_path) {
    return settings_path.parent_path() / "mr_view_vu1_digests.txt";
}

}  // namespace mr
