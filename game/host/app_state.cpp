/*
 * Defines the application record and the two program-wide paths beside it.
 */
#include "game/host/app_state.hpp"

namespace mr {

AppState g_app;
std::filesystem::path g_program_path;
std::filesystem::path g_settings_option;

}  // namespace mr
