#pragma once
// Every path the game program uses, built from the program file's own path and the data folder.
// Paths are wide on Windows; texts handed to and taken from the portable code are UTF-8.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace mr {

// UTF-8 text to a path, and a path to UTF-8 text for log lines.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_text(const std::filesystem::path& path);

std::filesystem::path boot_executable_path(const std::filesystem::path& data_dir);
std::filesystem::path archive_path(const std::filesystem::path& data_dir);
// `--save-dir` when given (non-empty), else "saves" beside the program.
std::filesystem::path native_saves_path(const std::filesystem::path& save_dir_option,
                                        const std::filesystem::path& program_path);
// MR_RANDOMIZER_INI when set (non-empty), else randomizer.ini beside the program.
std::filesystem::path randomizer_settings_path(const std::filesystem::path& env_value,
                                               const std::filesystem::path& program_path);
std::filesystem::path spoiler_log_path(const std::filesystem::path& program_path, uint32_t seed);
// The spoiler log's file name for a seed: "randomizer_spoilers_seed_" + seed + ".txt".
std::string spoiler_log_name(uint32_t seed);
std::filesystem::path mission_stats_path(const std::filesystem::path& program_path);
std::filesystem::path mission_edits_path(const std::filesystem::path& program_path);
// The learnt VU1 program digests: mr_view_vu1_digests.txt in the settings file's folder.
std::filesystem::path vu1_digests_path(const std::filesystem::path& settings_path);

}  // namespace mr
