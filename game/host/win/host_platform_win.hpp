#pragma once
// What the game program's start-up asks of Windows (game/host/win/host_platform_win.cpp).

#include "game/host/command_line.hpp"

#include <filesystem>

namespace mr {

// The program file's full path (wide, of any length).
std::filesystem::path program_module_path();
// The program's arguments after its name as UTF-8 text.
ArgList program_arguments(int argc, wchar_t** argv);
// The process environment, values as UTF-8 text.
EnvLookup process_environment();
// The user's default locale date order (its IDATE digit), or -1 when the query fails.
int locale_idate();
// Per-monitor DPI awareness (version 2) for the process.
void set_per_monitor_dpi_awareness();

}  // namespace mr
