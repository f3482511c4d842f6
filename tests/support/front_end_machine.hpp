#pragma once
// A BootImage made from a data folder holding a boot executable with the front end's EE data and
// an archive, its game heap laid out as the game's boot state lays it out: what the front end's UI
// routines run on in tests, without a Game.
//
// Header-only so that only the test programs that use it link the game's code.

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/machine/boot_image.hpp"
#include "tests/support/boot_elf_builder.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/front_end_data.hpp"
#include "tests/support/temp_dir.hpp"

#include <memory>
#include <utility>

namespace mr::test {

struct FrontEndMachine {
    TempDir dir{"frontend"};
    std::unique_ptr<BootImage> boot;

    explicit FrontEndMachine(
        const FrontEndData& data = FrontEndData(),
        const CdaArchiveBuilder& archive = CdaArchiveBuilder().add("usr/ovo/dat/none.bin", "-")) {
        BootElfBuilder elf;
        data.add_to(elf);
        boot = std::make_unique<BootImage>(write_game_folder(dir, std::move(elf), archive), nullptr);
        boot->heap.init(GameHeap::kBootCapacity, 0);
    }

    FrontEnd fe() const { return FrontEnd::over(*boot); }
};

// The same data folder under a Game, for the front-end routines that reach the Game (notes, sound
// requests, the message-scene switch) and for its frame step.
struct FrontEndGame {
    TempDir dir{"frontend_game"};
    std::unique_ptr<Game> game;

    explicit FrontEndGame(const FrontEndData& data = FrontEndData(), GameOptions options = {},
                          const CdaArchiveBuilder& archive = CdaArchiveBuilder().add("usr/ovo/dat/none.bin",
                                                                                     "-")) {
        BootElfBuilder elf;
        data.add_to(elf);
        game = std::make_unique<Game>(write_game_folder(dir, std::move(elf), archive), std::move(options));
        game->boot().heap.init(GameHeap::kBootCapacity, 0);
        // The routines' and the frame step's tests: the top machine stands aside (tests of the
        // top machine put it back).
        game->top_machine_frame = [](Game&) {};
    }

    BootImage& boot() const { return game->boot(); }
    FrontEnd fe() const { return FrontEnd::over(game->boot(), game.get()); }
};

}  // namespace mr::test
