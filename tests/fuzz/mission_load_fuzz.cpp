// The mission boot's readers of the stage's disc files, run as the game runs them: the stage set-up
// (the index file, the field file, the AI data and the StageTable file, and the map build over the
// map's data file and texture bundle) and then the whole mission load (the stage's texture banks,
// the stage bundle, the object init's bank chain, the stage tables with their string lists, the
// type and weapon files, the loadout catalogue and its records, the equipment bundle, the shot
// tables and model pools, the AI set-up, the HUD bundle and its sprites and the HUD's message
// scenes), on the builder stage (tests/support/builder_stage.hpp).
//
// Input: u8 choosing one of the stage's archive files (the index of the file in the archive, modulo
// their count), then that file's bytes, which replace it (the file gets the input's size, at most
// twice the size of the stage's own file and 4 KiB more). Model instances are made by the tests'
// recording stand-ins (model files have a target of their own).
//
// What must hold: the set-up and load end, or stop with an error that is one of the readers' own
// refusals (refusal_expected; a table row or member outside its file among them); either way the
// game heap still walks from its first block to its end block in address order, whatever file the
// input replaces (the files the load rewrites in place where their own offsets point, the map's
// data file, the StageTable file and the weapon rows' texture bank, are held to their files); a
// load that ends leaves the boot log's lines of every step in their order.
//
// Reached (mr::fuzz::reached, the corpus test's probe): the set-up and the whole load ended.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/frontend/game.hpp"
#include "game/machine/game_heap.hpp"
#include "game/mission/boot/mission_load.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "tests/fuzz/archive_entry_rig.hpp"
#include "tests/fuzz/ee_checks.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/fuzz/stage_fixtures.hpp"
#include "tests/support/builder_stage.hpp"

namespace {

struct Files {
    mr::test::FrontEndData data;
    mr::test::CdaArchiveBuilder archive;
    Files() { mr::test::add_builder_stage(mr::test::StageUnitWorld(), data, archive); }
};

struct Rig {
    mr::test::InstanceLog instances;
    mr::ScopedInstanceRoutines routines{mr::test::recording_instances(instances, 3)};
    mr::fuzz::ArchiveEntryRig files;

    explicit Rig(const Files& f)
        : files(f.data, story_skipped(), f.archive, mr::fuzz::mission_load_rooms(f.archive)) {
        mr::test::prepare_builder_stage(*files.g.game);
        files.start = files.g.boot().ee_ram;
    }
    static mr::GameOptions story_skipped() {
        mr::GameOptions o;
        o.message_scenes = false;
        return o;
    }
};

// The readers' own refusals: the heap's exhaustion, the archive's and the EE image's, a table row
// or member outside its file, a texture bank's and its upload's, a pack block copied from inside its
// pack's table, the map's header limits, the AI data file's (and an AI data file name too long for
// its buffer), and those of the World import and the Simulation that measure the ground under the
// focused unit. Not the heap's finding of its own damage ("game heap at "): no input may bring the
// heap there.
bool refusal_expected(const std::exception& e) {
    if (mr::fuzz::outside_its_file(e)) return true;
    return mr::fuzz::starts_with_any(e.what(), {"heap exhausted", "CDA.PAK has no entry ",
                                            "EE read out of range", "EE write out of range", "texture bank",
                                            "GS upload: ", "bank_upload: not a texture bank at ", "pack block ",
                                            "map: ", "stage AI data ", "AI data file name ",
                                            "snapshot is not an SLUS-90741 in-mission state: ",
                                            "simulation: active unit has no type parameters"});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Files f;
    static Rig rig(f);
    mr::fuzz::InputReader in(data, size);
    const std::size_t room = in.u8() % rig.files.rooms.size();
    const std::vector<std::uint8_t> file = in.rest();
    rig.files.next_file(room, file.data(), file.size());
    const std::string& name = rig.files.rooms[room].name;
    mr::Game& game = *rig.files.g.game;
    mr::BootImage& b = game.boot();
    game.boot_log() = {};
    rig.instances = {};
    b.randomizer_lines.clear();
    b.weapon_replacements.clear();

    try {
        mr::stage_setup(b, 0);
        mr::mission_load(b);
    } catch (const std::exception& e) {
        FUZZ_CHECK(refusal_expected(e), name + ": " + e.what());
        mr::fuzz::check_heap_walk(b, name + " (" + e.what() + ")");
        return 0;
    }
    mr::fuzz::check_heap_walk(b, name);
    const std::vector<std::string>& lines = game.boot_log().lines;
    std::size_t at = 0;
    for (const char* step : {"stage files: ", "stage textures: ", "map: ", "stage tables: ", "AI: ", "HUD: ",
                             "camera: focused unit "}) {
        while (at < lines.size() && !mr::fuzz::starts_with(lines[at], step)) ++at;
        FUZZ_CHECK(at < lines.size(), std::string("no boot log line ") + step);
    }
    mr::fuzz::reached();
    return 0;
}
