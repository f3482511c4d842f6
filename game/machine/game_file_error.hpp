#pragma once
// An error met while the game's own data was read: a disc file the launcher extracted
// ("SLUS_907.41", "CDA.PAK", "VCINFO00.IK", ...) or a file of the archive. It carries the failing
// step's text as what() and the game file apart, so that the program's error box can name the file
// and tell the player that the disc image may be damaged, while the crash log keeps the text.
//
// Three kinds of sources throw it: the readers of the disc files and of the archive, whose texts
// already name the file; the readers of a game file's own tables, for a row or a member that does
// not lie inside the file (game_file.hpp); and the Game's step, for any other error that ends a step
// in which the archive loader loaded a file (the file most likely being read, named after the text).

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace mr {

class GameFileError : public std::runtime_error {
public:
    GameFileError(const std::string& text, std::string file)
        : std::runtime_error(text), file_(std::move(file)) {}
    // The game file as the player can find it: a disc file's name, or an archive file's name
    // followed by " in CDA.PAK" (archive_file_label).
    const std::string& file() const noexcept { return file_; }

private:
    std::string file_;
};

// "<name> in CDA.PAK": how an archive file is named to the player.
inline std::string archive_file_label(std::string_view name) { return std::string(name) + " in CDA.PAK"; }

// The text of an error that ended a game step after `file` was loaded: the error's own text, then
// "(game file being read: <file>)".
inline std::string while_reading_text(std::string_view text, std::string_view file) {
    return std::string(text) + " (game file being read: " + std::string(file) + ")";
}

}  // namespace mr
