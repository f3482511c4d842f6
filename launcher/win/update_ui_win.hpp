#pragma once
// The update client in the launcher window: the update row, the Update options menu, the Release
// notes button, and the hooks through which the window and the entry point reach them.

#include "launcher/launcher_hooks.hpp"
#include "update/releases.hpp"

#include <string>
#include <vector>

namespace mr {

// Fills the update hooks and the workers' services. Does nothing when this build cannot check for
// updates (`update_checks_possible`: no release repository, or one GitHub could not hold while
// MR_UPDATE_API names no test server), so the window says that updates are not available.
void install_update_client(UpdateHooks& hooks);

// Refreshes the update row from the update state (window thread; nothing before the row exists).
void update_status_text();
void show_update_options_menu();
void open_release_notes();
// The install action (window thread): checks the folder, gets a running game closed on request,
// starts the updater and ends the launcher; message boxes say what stopped it.
void install_and_restart();

// Copies the updater (the staged release's own, else the launcher's) into the temporary folder and
// starts the copy with the hand-over command line. True when the process was created.
bool start_updater(const std::wstring& temp_folder, const std::wstring& stage_folder,
                   const update::ReleaseInfo& release, const std::vector<std::wstring>& relaunch_args,
                   std::string& error);

// The update command-line mode (no window, no workers); returns the exit code.
int update_cli(const std::vector<std::wstring>& args);

}  // namespace mr
