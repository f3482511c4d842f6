#pragma once
// The update client in the launcher window: the update row, the Update options menu, the Release
// notes button, and the hooks through which the window and the entry point reach them.

#include "launcher/launcher_hooks.hpp"

#include <string>
#include <vector>

namespace mr {

// Fills the update hooks and the workers' services. Does nothing in a build without a release
// repository, so the window says that updates are not available.
void install_update_client(UpdateHooks& hooks);

// Refreshes the update row from the update state (window thread; nothing before the row exists).
void update_status_text();
void show_update_options_menu();
void open_release_notes();
// The install action; the hand-over to the updater is not part of this build, which says so.
void install_and_restart();

// The update command-line mode (no window, no workers); returns the exit code.
int update_cli(const std::vector<std::wstring>& args);

}  // namespace mr
