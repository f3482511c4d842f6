#pragma once
// The crash log beside the program and the session line that tells where in the game the program
// is. Crash reports carry the last session text, read here in a form that a crash on any thread
// can read while the main thread changes it.

#include "game/frontend/session_position.hpp"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace mr {

// The program's path cut before its last dot (when it has one; a dot in a folder name counts when
// the file name has none), followed by "_crash.log".
std::filesystem::path crash_log_path(const std::filesystem::path& program_path);

// The text of the error box that ends the program when an error reaches main: "mr_view stopped: "
// and the error's text; for an error in the game's data (GameFileError, whose file is given), a
// paragraph naming the game file and saying that the disc image may be damaged and the launcher's
// disc check can be run again; then where the details were written.
std::string stopped_box_text(std::string_view what, std::string_view game_file);

// The session text of a position (at most 199 bytes).
std::string session_text_for(const SessionPosition& position);

// The last session text printed; empty before the first.
const std::string& session_text();

// Prints "session HH:MM:SS: text" to `out` when `position`'s text differs from the last one printed,
// makes it the text of later crash reports, and returns whether a line was printed. Nothing
// without a position (no Game).
bool update_session_line(const SessionPosition* position, std::FILE* out = stdout);

// Copies the session text that crash reports carry into `buffer` (always terminated) and returns
// its length; 0 when no session line was printed yet. Takes no lock and allocates nothing.
size_t read_crash_session_text(char* buffer, size_t size);

}  // namespace mr
