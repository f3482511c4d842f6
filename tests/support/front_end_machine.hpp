#pragma once
// A BootImage made from a data folder holding a boot executable with the front end's EE data and
// an archive, its game heap laid out as the game's boot state lays it out: what the front end's UI
// routines run on in tests, without a Game.
//
// Header-only so that only the test programs that use it link the game's code.

#include "game/frontend/front_end.hpp"
#include "game/host/boot_image.hpp"
#include "tests/support/boot_elf_builder.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/front_end_data.hpp"
#include "tests/support/temp_dir.hpp"

#include <memory>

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

}  // namespace mr::test
