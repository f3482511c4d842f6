// A Game over a synthetic data folder, for the Game's tests.
#pragma once

#include "game/frontend/game.hpp"
#include "tests/support/boot_elf_builder.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/temp_dir.hpp"

#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

namespace mr::test {

// The archive holds "usr/ovo/dat/a.bin" unless the test gives its own.
inline CdaArchiveBuilder small_archive() {
    CdaArchiveBuilder archive;
    archive.add("usr/ovo/dat/a.bin", std::string_view("abcd"));
    return archive;
}

struct GameFixture {
    TempDir dir{"game"};
    std::unique_ptr<Game> game;

    explicit GameFixture(GameOptions options = {}, const CdaArchiveBuilder& archive = small_archive()) {
        const std::filesystem::path data = write_game_folder(dir, BootElfBuilder{}, archive);
        game = std::make_unique<Game>(data, std::move(options));
        // The frame step's own tests: the top machine stands aside.
        game->top_machine_frame = [](Game&) {};
    }
};

}  // namespace mr::test
