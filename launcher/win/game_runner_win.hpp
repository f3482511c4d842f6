#pragma once
// Starting the game process with its output in the session log, watching it end, and asking games
// to close (launcher/win/game_runner_win.cpp).

#include "launcher/game_runner.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace mr {

struct GameRunPlaces {
    std::wstring exe_folder;        // holds mr_view.exe; the game's working folder
    std::wstring game_data_folder;  // the extracted disc files
    std::wstring launcher_ini;      // passed as --volume-file
    int volume = 100;
};

struct GameRunResult {
    bool started = false;
    std::uint32_t exit_code = 0xFFFFFFFFu;  // 0xFFFFFFFF when the game did not start
    bool abandoned = false;                 // the launcher closed while the game ran on
};

// Creates the session log (inheritable, others may read), starts mr_view.exe with both output
// streams into it, no console window and no standard input, and waits for it to end.
GameRunResult run_game_process(const std::wstring& session_log, const GameRunPlaces& places);

// The game runner thread's body: runs the game of this installation and posts WM_GAME_ENDED.
void run_game_process(const std::wstring& session_log);

// Posts WM_CLOSE to every top-level window of each process, then waits for them all within one
// time-out. True when every listed process has ended in time (or no longer existed).
bool close_game_processes(const std::vector<std::uint32_t>& process_ids, std::uint32_t timeout_ms);

// PLAY (window thread): rotates the session logs, notes the crash log's size and starts the game
// runner thread.
void play_game();

// WM_GAME_ENDED (window thread): ends the busy state and tells a normal end from a crash; after a
// crash, offers a bug report.
void handle_game_ended(bool started, std::uint32_t exit_code);

}  // namespace mr
