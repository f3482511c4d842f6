#pragma once
// A Game over the minimal front end's folder (front_end_folder.hpp), ticked frame by frame with the
// pads a test scripts: what the top machine, the boot image screen and a run from boot to the
// campaign are tested on. Header-only so that only the test programs that use it link the game.

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "tests/support/front_end_folder.hpp"
#include "tests/support/temp_dir.hpp"

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace mr::test {

// Boot image screen and movies on, saves in the run's own folder.
inline GameOptions front_end_options(bool movies_on = true) {
    GameOptions options;
    options.movie_player = movies_on;
    options.boot_image_screen = movies_on;
    return options;
}

struct FrontEndRun {
    TempDir dir{"front_end_run"};
    std::unique_ptr<Game> game;

    // `tweak` changes the executable's data and the archive after the standard parts.
    explicit FrontEndRun(const FrontEndFiles& files = {}, GameOptions options = front_end_options(),
                         const std::function<void(FrontEndData&, CdaArchiveBuilder&)>& tweak = {}) {
        FrontEndData data;
        CdaArchiveBuilder archive;
        add_front_end(files, data, archive);
        if (tweak) tweak(data, archive);
        write_front_end_folder(dir.path() / "disc", data, archive, files);
        if (options.save_dir.empty()) options.save_dir = dir.path() / "saves";
        game = std::make_unique<Game>(dir.path() / "disc", std::move(options));
    }

    BootImage& boot() const { return game->boot(); }
    FrontEnd fe() const { return FrontEnd::over(game->boot(), game.get()); }
    std::int16_t top_state() const { return static_cast<std::int16_t>(boot().read16(kEeTopMachineState)); }

    // One tick with pad 0 holding these buttons (a button pressed in this tick and not in the last
    // one is a new press).
    void tick(std::uint16_t held = 0) {
        game->set_pad(0, make_pad_report(held, 0x80, 0x80, 0x80, 0x80));
        game->tick();
    }
    // One tick pressing the buttons, then one releasing them.
    void press(std::uint16_t buttons) {
        tick(buttons);
        tick();
    }
    bool has_message(const std::string& text) const {
        for (const std::string& m : game->messages())
            if (m == text) return true;
        return false;
    }
    int note_count(const std::string& text) const {
        int n = 0;
        for (const std::string& note : game->notes()) n += note == text ? 1 : 0;
        return n;
    }
};

}  // namespace mr::test
