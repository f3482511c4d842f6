#pragma once
// Games over one data folder and one save folder, as successive runs of the program, for the
// native saves' tests on both targets; a file's bytes as the save file builder writes them; and
// the damaged copies that the writer kept aside.
//
// Header-only so that only the test programs that use it link the game's code.

#include "game/frontend/game.hpp"
#include "tests/support/boot_elf_builder.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/save_file_builder.hpp"
#include "tests/support/temp_dir.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mr::test {

inline Bytes file_bytes(const std::filesystem::path& path) {
    const std::string s = read_file_bytes(path);
    return Bytes(s.begin(), s.end());
}

// A path as the save texts write it: UTF-8.
inline std::string utf8_text(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

// The files of `folder` whose names begin with `name` + ".damaged-": where the writer keeps the
// damaged versions of the save file `name`.
inline std::vector<std::filesystem::path> damaged_copies(const std::filesystem::path& folder,
                                                         const std::string& name) {
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (e.path().filename().string().rfind(name + ".damaged-", 0) == 0) found.push_back(e.path());
    }
    return found;
}

struct SaveRig {
    TempDir data_dir{"saves_data"};
    TempDir save_dir{"saves"};
    std::filesystem::path data;
    std::filesystem::path folder;  // the save folder, not made yet

    explicit SaveRig(const std::filesystem::path& sub = "saves") {
        CdaArchiveBuilder archive;
        archive.add("usr/ovo/dat/a.bin", std::string_view("abcd"));
        data = write_game_folder(data_dir, BootElfBuilder{}, archive);
        folder = save_dir.path() / sub;
    }

    // A new Game whose options name the save folder.
    std::unique_ptr<Game> start() const {
        GameOptions options;
        options.save_dir = folder;
        return std::make_unique<Game>(data, std::move(options));
    }
};

}  // namespace mr::test
