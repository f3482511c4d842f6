// The briefing's package: a table of {u32 offset from the package, u32 size} rows, then its parts:
// four texture bank chains (entries 6, 4, 1, 2), the layouts of three sprite sets (entries 5, 3,
// 0: {s16 rows, s16 flag, 20-byte rows}) and the description text (entry 7). The briefing's
// asset build makes the sets over the chains, copies the layouts into tables sized by the sets'
// banks, copies the monitor picture (bank 0 of set 0, its size from its image header) and lays the
// text out; the briefing screen's frames then show the monitor picture with its noise (which writes
// the copy back over the picture every frame) and the menu, which turns the palette of bank 13 of
// set 0; the release frees it all.
//
// Input: the package, the archive entry's first bytes (the rest of the 64 KiB entry is zero).
// Mission 13 of the second round: no situation scene is loaded, and the select starts with the
// notice panel (no notice set); after two of its frames the select is put in its menu for two
// frames more (an even frame among them, which cycles the palette).
//
// What must hold: the build refuses only with the heap's exhaustion, an EE access outside EE RAM,
// a table row or member outside the package or one of the texture bank's own errors, the heap
// still walking; no layout table holds more rows than its set has banks; a build that succeeds
// runs the screen's frames without error and is released with every heap block given back, the
// heap still walking; no EE byte outside the heap changes on a 4 KiB page that a first visit with
// the standard package left alone (the screen's globals lie on those pages; a write steered by the
// package would land elsewhere).
//
// Reached (mr::fuzz::reached, the corpus test's probe): the assets built, shown and released.
#include <stdexcept>
#include <string>
#include <vector>

#include "game/audio/ee_sound.hpp"
#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/ui_boot.hpp"
#include "tests/fuzz/archive_entry_rig.hpp"
#include "tests/fuzz/ee_checks.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/campaign_screen_files.hpp"
#include "tests/support/front_end_frame.hpp"
#include "tests/support/text_fixtures.hpp"

namespace {

namespace ce = mr::campaign_ee;

constexpr std::size_t kEntrySize = 64 * 1024;
constexpr std::uint32_t kHeap = mr::GameHeap::kBootHeader;
constexpr std::uint32_t kCapacity = 8 * 1024 * 1024;  // small enough that a large block exhausts it
// The glyph atlas and the 22-pixel font outside the heap.
constexpr std::uint32_t kGlyphs = 0x1E00000, kFont = 0x1E80000;

// The select's sub-state: 2 is its menu.
constexpr std::uint32_t kSelectSubState = 0x3A8ACC;
constexpr std::uint8_t kSelectMenu = 2;

mr::test::FrontEndData rig_data() {
    mr::test::FrontEndData data;
    data.put8(mr::kEeMissionNumber, 13).put8(mr::kEeRoundNumber, 1);
    mr::test::add_briefing_screen_words(data);
    data.put_bytes(kGlyphs, mr::test::glyph_atlas_bank()).put32(mr::kGlyphChainWord, kGlyphs);
    mr::test::FontBank22().glyph(0).glyph(1).add_to(data, kFont);
    data.put_string(ce::kBriefingFileName, mr::test::CampaignScreenFiles().briefing_name);
    return data;
}

mr::test::CdaArchiveBuilder rig_archive() {
    mr::test::CdaArchiveBuilder archive;
    archive.add(mr::test::CampaignScreenFiles().briefing_name, "-");
    return archive;
}

bool refusal_expected(const std::exception& e) {
    if (mr::fuzz::outside_its_file(e)) return true;
    const std::string what = e.what();
    return what.rfind("heap exhausted", 0) == 0 || what.rfind("texture bank", 0) == 0 ||
           what == "EE read out of range" || what == "EE write out of range";
}

std::uint32_t in_use(const mr::BootImage& b) { return b.read32(kHeap + 20); }

// The briefing screen's frames: two of the notice panel, then two of the menu.
void show(mr::Game& game) {
    for (int frame = 0; frame < 4; ++frame) {
        if (frame == 2) game.boot().write8(kSelectSubState, kSelectMenu);
        mr::test::front_end_frame(game, 0, [](const mr::FrontEnd& f) {
            std::uint16_t kind = 0, program = 0;
            return f.briefing_screen(kind, program);
        });
    }
}

struct Rig {
    mr::fuzz::ArchiveEntryRig files{rig_data(), rig_archive(), mr::test::CampaignScreenFiles().briefing_name,
                                    kEntrySize, kCapacity};
    std::vector<mr::fuzz::EeRange> screen_pages;  // pages outside the heap that the first visit wrote
    Rig() {
        mr::BootImage& b = files.g.boot();
        mr::EeView ee = b.ee();
        mr::stream_queue_setup(ee);
        files.g.fe().set_frame_step(1);
        files.start = b.ee_ram;
        // The first visit, with the standard package.
        const std::vector<std::uint8_t> package = mr::test::briefing_file(mr::test::CampaignScreenFiles());
        files.next_input(package.data(), package.size());
        // The pages that differ from the EE every input starts with, before the release (which
        // puts some words back) and after it.
        const mr::FrontEnd fe = files.g.fe();
        fe.build_briefing_assets(13);
        show(*files.g.game);
        screen_pages = mr::fuzz::written_pages(files.start, b.ee_ram);
        fe.release_briefing_assets();
        for (const mr::fuzz::EeRange& page : mr::fuzz::written_pages(files.start, b.ee_ram)) screen_pages.push_back(page);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    rig.files.next_input(data, size);
    mr::Game& game = *rig.files.g.game;
    mr::BootImage& b = game.boot();
    const mr::FrontEnd fe = rig.files.g.fe();

    try {
        fe.build_briefing_assets(13);
    } catch (const std::exception& e) {
        FUZZ_CHECK(refusal_expected(e), e.what());
        mr::fuzz::check_heap_walk(b, "refused");
        mr::fuzz::check_ee_writes(rig.files.start, b, rig.screen_pages, "refused");
        return 0;
    }
    mr::fuzz::check_heap_walk(b, "built");
    const std::uint32_t sets = b.read32(ce::kBriefingSets);
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t table = b.read32(ce::kBriefingLayouts + 4 * i);
        const std::int32_t sprites = mr::sprite_set_count(b, sets + 48 * i);
        const std::int32_t banks = i == 0 ? sprites - 4 : i == 2 ? -1 : sprites;
        if (banks >= 0) FUZZ_CHECK(b.read16(table) <= banks, std::to_string(i));
    }
    try {
        show(game);
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, std::string("briefing screen: ") + e.what());
    }
    mr::fuzz::check_heap_walk(b, "shown");
    fe.release_briefing_assets();
    FUZZ_CHECK(in_use(b) == 0, std::to_string(in_use(b)));
    mr::fuzz::check_heap_walk(b, "released");
    mr::fuzz::check_ee_writes(rig.files.start, b, rig.screen_pages, "released");
    mr::fuzz::reached();
    return 0;
}
