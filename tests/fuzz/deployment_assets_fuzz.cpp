// The deployment screen's assets over its front end (DeploymentFiles, front_end_fixtures.hpp): the
// deployment file (a table of {u32 offset, u32 size} rows, then the bank chains of its 18 sprite
// sets), the layout and text file (the six menu sets' layouts and three text sources), the mission
// target text, the stage's briefing scene (script, three bank files, text) and the radio window's
// map window textures; built as the campaign builds them, shown for three frames of the deployment
// menu, and released. The deployment scene and the stage's route file have targets of their own
// (deployment_scene, stage_routes): here they are stand-ins that do nothing.
//
// Input: an edit of one of the files (ArchiveEntryRig::next_edit: u8 the file, modulo their count;
// u16 where the bytes go, u16 the size afterwards, the bytes).
//
// What must hold: the build ends, or stops with the heap's exhaustion, a table row or member
// outside its file, or an error of the EE image's, a texture bank's or a radio window's own, the
// heap still walking; a build that ends has no menu layout holding more rows than its set has
// banks, runs three menu frames (which turn the palettes of the menu set's cycling banks), and its
// release gives back every heap block it took but the radio window's pilot lines (whose release
// the game keeps), the heap still walking; no EE byte outside the heap changes on a 4 KiB page that
// the first visit left alone (the screen's globals lie on those pages; a palette or any other
// write steered by the files would land elsewhere).
//
// Reached (mr::fuzz::reached, the corpus test's probe): the assets built, shown and released.
#include <stdexcept>
#include <string>
#include <vector>

#include "game/audio/ee_sound.hpp"
#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/frontend/ui_objects.hpp"
#include "tests/fuzz/archive_entry_rig.hpp"
#include "tests/fuzz/ee_checks.hpp"
#include "tests/fuzz/front_end_fixtures.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/front_end_frame.hpp"

namespace {

namespace de = mr::deploy_ee;

// The radio window's pilot lines: a pool of ten primitive packets, kept by the release.
constexpr std::uint32_t kPilotLines = 24;

void free_pilot_lines(mr::BootImage& b, std::uint32_t pool) {
    for (std::uint32_t i = 0; i < 10; ++i) b.heap.free(b.read32(pool + mr::kPrimPacketSize * i));
    b.heap.free(pool);
}

// Three frames of the deployment menu.
void show(mr::Game& game) {
    for (int frame = 0; frame < 3; ++frame)
        mr::test::front_end_frame(game, 0, [](const mr::FrontEnd& f) { return f.deployment_menu(); });
}

struct Rig {
    mr::fuzz::DeploymentFiles f;
    mr::fuzz::ArchiveEntryRig files{f.data, {}, f.archive, f.rooms};
    mr::PremissionServices stand_ins;
    std::vector<mr::fuzz::EeRange> screen_pages;  // pages outside the heap that the first visit wrote
    Rig() {
        files.restore_files();
        stand_ins.build_deployment_scene = [](const mr::FrontEnd&) {};
        stand_ins.release_deployment_scene = [](const mr::FrontEnd&) {};
        stand_ins.stage_unit_data_load = [](const mr::FrontEnd&, std::int32_t) {};
        mr::Game& game = *files.g.game;
        game.services = &stand_ins;
        mr::EeView ee = game.boot().ee();
        mr::stream_queue_setup(ee);
        files.g.fe().set_frame_step(1);
        // A first visit builds what outlives it (the campaign objects, the message scenes' prompt
        // marker): every input starts after it.
        const std::vector<std::uint8_t> initial = game.boot().ee_ram;
        build_and_release(false);
        files.start = game.boot().ee_ram;
        // A second one, with the menu's frames, finds the pages the screen writes: those that
        // differ, before its release and after it, from the EE before the first visit or from the
        // EE every input starts with (a word written again with the value it held, a heap
        // address, differs once the files move the heap's blocks).
        const std::vector<std::uint8_t>& start = files.start;
        const auto add_pages = [&] {
            for (const std::vector<std::uint8_t>* from : {&initial, &start})
                for (const mr::fuzz::EeRange& page : mr::fuzz::written_pages(*from, game.boot().ee_ram))
                    screen_pages.push_back(page);
        };
        build_and_release(true, add_pages);
        add_pages();
        files.restore_ee();
    }
    template <class BeforeRelease = void (*)()>
    void build_and_release(bool frames, BeforeRelease before_release = [] {}) const {
        const mr::FrontEnd fe = files.g.fe();
        fe.build_deployment_assets();
        if (frames) show(*files.g.game);
        before_release();
        const std::uint32_t lines = fe.ee.read32(fe.ee.read32(de::kRadioWindow) + kPilotLines);
        fe.release_deployment_assets();
        free_pilot_lines(*fe.boot, lines);
    }
};

bool refusal_expected(const std::exception& e) {
    return mr::fuzz::outside_its_file(e) ||
           mr::fuzz::starts_with_any(e.what(), {"heap exhausted", "EE read out of range", "EE write out of range",
                                                "texture bank", "radio window: "});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    const std::size_t room = rig.files.next_edit(data, size);
    const std::string& name = rig.files.rooms[room].name;
    mr::Game& game = *rig.files.g.game;
    mr::BootImage& b = game.boot();
    const mr::FrontEnd fe = rig.files.g.fe();
    const std::uint32_t in_use = mr::fuzz::heap_in_use(b);

    try {
        fe.build_deployment_assets();
    } catch (const std::exception& e) {
        FUZZ_CHECK(refusal_expected(e), name + ": " + e.what());
        mr::fuzz::check_heap_walk(b, name);
        mr::fuzz::check_ee_writes(rig.files.start, b, rig.screen_pages, name);
        return 0;
    }
    mr::fuzz::check_heap_walk(b, name);
    const std::uint32_t menu_sets = b.read32(de::kMenuSets);
    for (std::uint32_t j = 0; j < 6; ++j) {
        const std::uint32_t table = b.read32(de::kMenuLayouts + 4 * j);
        const std::uint32_t banks = mr::bank_chain_count(b, b.read32(menu_sets + mr::kSpriteSetSize * j + 24));
        FUZZ_CHECK(b.read16(table) <= banks, name + ": menu layout " + std::to_string(j));
    }
    try {
        show(game);
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, name + ": deployment menu: " + e.what());
    }
    mr::fuzz::check_heap_walk(b, name);
    const std::uint32_t lines = b.read32(b.read32(de::kRadioWindow) + kPilotLines);
    fe.release_deployment_assets();
    free_pilot_lines(b, lines);
    FUZZ_CHECK(mr::fuzz::heap_in_use(b) == in_use,
               name + ": the release kept " + std::to_string(mr::fuzz::heap_in_use(b) - in_use) + " blocks");
    mr::fuzz::check_heap_walk(b, name);
    mr::fuzz::check_ee_writes(rig.files.start, b, rig.screen_pages, name);
    mr::fuzz::reached();
    return 0;
}
