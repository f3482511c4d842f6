#pragma once
// The two memories the game's sound driver runs over, for typed tests that run each case over both:
// the front end's flat EE RAM (a Game made from a boot executable carrying the EE data) and a
// mission's copy-on-write memory (a Simulation over a mission image carrying the same bytes).
// Each gives the same small vocabulary: `mem()` (the accessors), `requests()`, `slots()`,
// `driver()` (the sound driver context), `vibration()`, `play()` and `noted()`.

#include "game/audio/ee_sound.hpp"
#include "game/frontend/game.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "tests/support/boot_elf_builder.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/front_end_data.hpp"
#include "tests/support/mission_image_builder.hpp"
#include "tests/support/temp_dir.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace mr::test {

struct FrontEndMemory {
    static constexpr bool kMission = false;
    TempDir dir{"ee_sound"};
    std::unique_ptr<Game> game;

    explicit FrontEndMemory(const FrontEndData& data, GameOptions options = {}) {
        BootElfBuilder elf;
        data.add_to(elf);
        const auto folder =
            write_game_folder(dir, std::move(elf), CdaArchiveBuilder().add("usr/ovo/dat/none.bin", "-"));
        game = std::make_unique<Game>(folder, std::move(options));
        // The sound driver's and the frame step's tests: the top machine stands aside.
        game->top_machine_frame = [](Game&) {};
    }

    EeView mem() { return game->boot().ee(); }
    std::vector<SoundRequest>& requests() { return game->sound_requests(); }
    StreamSlotTable& slots() { return game->stream_slots(); }
    FeSoundSystems driver(bool fade_tail = false) { return FeSoundSystems(*game, fade_tail); }
    VibrationPlayer<EeView> vibration() { return VibrationPlayer<EeView>(mem(), requests()); }
    // The front end plays without an emitter.
    std::uint32_t play(std::int32_t n, std::uint32_t) { return game->fe_sound_play(n); }
    bool noted(const std::string& text) const {
        const auto& notes = game->notes();
        return std::find(notes.begin(), notes.end(), text) != notes.end();
    }
    // The emulation note is not given in the front end.
    std::uint64_t emulation_notes() const { return 0; }
};

struct MissionMemory {
    static constexpr bool kMission = true;
    MissionImageBuilder image;
    EeRam ram;
    World world;
    std::unique_ptr<Simulation> sim;

    explicit MissionMemory(const FrontEndData& data)
        : image(with(data)),
          ram(image.ram()),
          world(import_world(ram)),
          sim(std::make_unique<Simulation>(world, ram)) {}

    static MissionImageBuilder with(const FrontEndData& data) {
        MissionImageBuilder b;
        data.for_each_byte([&](std::uint32_t address, std::uint8_t byte) { b.put8(address, byte); });
        return b;
    }

    SimMemory mem() { return sim->memory(); }
    std::vector<SoundRequest>& requests() { return sim->sound_requests; }
    StreamSlotTable& slots() { return sim->stream_slots; }
    SoundSystems driver() { return SoundSystems(*sim); }
    VibrationPlayer<SimMemory> vibration() { return VibrationPlayer<SimMemory>(mem(), requests()); }
    std::uint32_t play(std::int32_t n, std::uint32_t emitter) { return sim->sound_play(n, emitter); }
    bool noted(const std::string& text) const {
        const auto& reports = sim->reports();
        return std::find(reports.begin(), reports.end(), "tick 0 unit -1: " + text) != reports.end();
    }
    std::uint64_t emulation_notes() const {
        const auto& counters = sim->hit_counters();
        const auto it =
            counters.find("IOP stream driver emulated (playback length from the request block; no CD delay)");
        return it == counters.end() ? 0 : it->second;
    }
};

}  // namespace mr::test
