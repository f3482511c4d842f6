// The campaign screens' common objects over the deployment screen's front end
// (CampaignObjectsFiles, front_end_fixtures.hpp): the common file (a table of {u32 offset, u32
// size} rows, then the bank chains of sprite sets C0, C1 and C3 and of the save menu, and the save
// menu's layout {s16 rows, s16 flag, 20-byte rows}) and the background picture (a bank chain) that
// the build picks by chance; built, then released.
//
// Input: an edit of one of the files (ArchiveEntryRig::next_edit: u8 the file, modulo 3: the
// common file, background 0, background 3; u16 where the bytes go, u16 the size afterwards, the
// bytes). With a background edited, every background name in the game's data names it, so that
// the build's pick is the file edited.
//
// What must hold: the build ends, or stops with the heap's exhaustion, a table row or member
// outside its file, or an error of the EE image's or a texture bank's own, the heap still walking; a build that ends holds the save menu's layout to
// the rows its set has banks (counted again after the build, so only with the common file whole),
// and its release gives back every heap block it took, the heap still walking; no EE byte outside
// the heap changes on a 4 KiB page that a first visit with the files as built left alone, but the
// background names.
//
// Reached (mr::fuzz::reached, the corpus test's probe): the objects built and released.
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/texture_banks.hpp"
#include "tests/fuzz/archive_entry_rig.hpp"
#include "tests/fuzz/ee_checks.hpp"
#include "tests/fuzz/front_end_fixtures.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

namespace cobj = mr::campaign_ee;
constexpr std::size_t kCommonRoom = 0;

void build_and_release(const mr::FrontEnd& fe) {
    fe.build_campaign_objects();
    fe.release_campaign_objects();
}

struct Rig {
    mr::fuzz::CampaignObjectsFiles f;
    mr::fuzz::ArchiveEntryRig files{f.data, {}, f.archive, f.rooms};
    std::vector<mr::fuzz::EeRange> allowed;  // pages the first visit wrote, and the background names
    Rig() {
        files.restore_files();
        mr::BootImage& b = files.g.boot();
        // The first visit builds what outlives the objects (the card UI's pause menu objects), and
        // its pages are the ones the objects' build writes.
        const std::vector<std::uint8_t> before = b.ee_ram;
        build_and_release(files.g.fe());
        constexpr std::uint32_t kPage = 4096;
        for (std::uint32_t i = 0; i < before.size(); i += kPage)
            if (std::memcmp(before.data() + i, b.ee_ram.data() + i, kPage) != 0) allowed.push_back({i, i + kPage});
        allowed.push_back({cobj::kBackgroundNames, cobj::kLastBackgroundName + cobj::kBackgroundNameStride});
        files.start = b.ee_ram;
    }
};

bool refusal_expected(const std::exception& e) {
    return mr::fuzz::outside_its_file(e) ||
           mr::fuzz::starts_with_any(e.what(), {"heap exhausted", "EE read out of range", "EE write out of range",
                                                "texture bank", "bank_upload: not a texture bank at "});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    const std::size_t room = rig.files.next_edit(data, size);
    const std::string& name = rig.files.rooms[room].name;
    mr::Game& game = *rig.files.g.game;
    mr::BootImage& b = game.boot();
    const mr::FrontEnd fe = rig.files.g.fe();
    if (room != kCommonRoom) {
        for (std::uint32_t r = 0; r + 1 < cobj::kBackgroundCount; ++r)
            b.write_string(cobj::kBackgroundNames + cobj::kBackgroundNameStride * r, name);
        b.write_string(cobj::kLastBackgroundName, name);
    }
    const std::uint32_t in_use = mr::fuzz::heap_in_use(b);

    try {
        fe.build_campaign_objects();
    } catch (const std::exception& e) {
        FUZZ_CHECK(refusal_expected(e), name + ": " + e.what());
        mr::fuzz::check_heap_walk(b, name);
        mr::fuzz::check_ee_writes(rig.files.start, b, rig.allowed, name);
        return 0;
    }
    mr::fuzz::check_heap_walk(b, name);
    if (room != kCommonRoom) {
        const std::uint32_t set = b.read32(cobj::kSaveMenuSet);
        const std::uint32_t banks = static_cast<std::uint32_t>(mr::bank_chain_count(b, b.read32(set + 24)));
        FUZZ_CHECK(b.read16(b.read32(cobj::kSaveMenuLayout)) <= banks, name + ": the save menu's layout");
    }
    fe.release_campaign_objects();
    FUZZ_CHECK(mr::fuzz::heap_in_use(b) == in_use,
               name + ": the release kept " + std::to_string(mr::fuzz::heap_in_use(b) - in_use) + " blocks");
    mr::fuzz::check_heap_walk(b, name);
    mr::fuzz::check_ee_writes(rig.files.start, b, rig.allowed, name);
    mr::fuzz::reached();
    return 0;
}
