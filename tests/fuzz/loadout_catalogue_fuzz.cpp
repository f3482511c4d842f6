// The loadout catalogue file: ten s32 offsets (from the file), one per section 2c + s, each section
// a count byte and that many row sources (a texture bank file name, a display name, a signed index
// byte into the record file). The catalogue loader copies the names into 404-byte rows in the heap
// and follows the index into the record file for the four file names and the suit words.
//
// Input: the catalogue file, the archive entry's first bytes (the rest of the 16 KiB entry is zero).
// The record file and the EE names are those of the unit world fixture (StageUnitWorld).
//
// What must hold: the load refuses only with the heap's exhaustion, a table row or member outside
// its file or an EE access outside EE RAM, the heap still walking; a load that succeeds leaves ten row blocks in the heap, each with its count byte, and every name
// field of every row ends within its 64 bytes.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a catalogue loaded.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/frontend/game.hpp"
#include "game/mission/boot/type_tables.hpp"
#include "tests/fuzz/archive_entry_rig.hpp"
#include "tests/fuzz/ee_checks.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/unit_world_builder.hpp"

namespace {

constexpr std::size_t kEntrySize = 16 * 1024;
constexpr std::uint32_t kHeap = mr::GameHeap::kBootHeader;
constexpr std::uint32_t kCapacity = 4 * 1024 * 1024;
constexpr const char* kName = "catalogue.bin";

// The fixture's files, whose catalogue entry each input overwrites.
struct Files {
    mr::test::CdaArchiveBuilder archive;
    mr::test::FrontEndData data;
    Files() { mr::test::StageUnitWorld().add_to(data, archive); }
};

bool refusal_expected(const std::exception& e) {
    if (mr::fuzz::outside_its_file(e)) return true;
    const std::string what = e.what();
    return what.rfind("heap exhausted", 0) == 0 || what == "EE read out of range" || what == "EE write out of range";
}

bool in_heap(std::uint32_t a) { return a >= kHeap && a <= kHeap + kCapacity; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Files files;
    static mr::fuzz::ArchiveEntryRig rig(files.data, files.archive, kName, kEntrySize, kCapacity);
    rig.next_input(data, size);
    mr::BootImage& b = rig.g.boot();

    const std::uint32_t k = mr::loadout_ee::kCatalogue;
    try {
        mr::load_loadout_catalogue(b, k, kName);
    } catch (const std::exception& e) {
        FUZZ_CHECK(refusal_expected(e), e.what());
        mr::fuzz::check_heap_walk(b, "refused");
        return 0;
    }
    mr::fuzz::check_heap_walk(b, "loaded");
    for (std::uint32_t c = 0; c < 5; ++c) {
        for (std::uint32_t s = 0; s < 2; ++s) {
            const std::uint32_t block = b.read32(k + mr::loadout::block_word(c, s));
            FUZZ_CHECK(in_heap(block), std::to_string(block));
            const std::uint32_t rows = b.read8(k + mr::loadout::count_byte(c, s));
            for (std::uint32_t j = 0; j < rows; ++j) {
                const std::uint32_t row = block + j * mr::loadout::kRowSize;
                for (const std::uint32_t field : {20u, 84u, 148u, 212u, 276u, 340u})
                    FUZZ_CHECK(b.read_string(row + field, 64).size() < 64, std::to_string(field));
            }
        }
    }
    mr::fuzz::reached();
    return 0;
}
