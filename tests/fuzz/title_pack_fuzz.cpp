// The title pack: a table of {u32 offset from the pack, u32 size} rows, one per block, then the
// blocks, each a texture bank chain. The title screen's build copies the block of each of its 31
// objects into a heap block of its own (heap_copy_table_entry), makes a bank handle and a sprite
// over the copy and frees the pack.
//
// Input: the pack, the archive entry's first bytes (the rest of the 64 KiB entry is zero). The
// object rows are the standard ones: object i takes block 30 - i.
//
// What must hold: the build refuses only with the heap's exhaustion, an EE access outside EE RAM,
// a row or block outside the pack, a block that begins inside the pack's own table or one of the
// texture bank's own errors, the heap still walking; a build that succeeds leaves 31 handles and sprites
// whose block copies lie in the heap and the pack freed; the release then returns every heap byte.
//
// Reached (mr::fuzz::reached, the corpus test's probe): the title built and released.
#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/title.hpp"
#include "tests/fuzz/ee_checks.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/ui_data_builder.hpp"

namespace {

namespace tt = mr::titleee;

constexpr std::size_t kEntrySize = 64 * 1024;
constexpr std::uint32_t kHeap = mr::GameHeap::kBootHeader;
constexpr std::uint32_t kCapacity = 8 * 1024 * 1024;  // small enough that a large block exhausts it

struct Rig {
    mr::test::FrontEndGame g;
    std::uint32_t entry_offset = 0;

    Rig() : g(make()) {
        const mr::CdaEntry* entry = g.boot().archive.find(mr::test::TitleFiles().pack_name);
        FUZZ_CHECK(entry != nullptr && entry->size == kEntrySize);
        entry_offset = entry->offset;
    }
    static mr::test::FrontEndGame make() {
        mr::test::CdaArchiveBuilder archive;
        mr::test::FrontEndData data;
        mr::test::add_title_files(mr::test::TitleFiles(), data, archive);
        // The archive is made again with a pack entry of a fixed size that each input overwrites.
        mr::test::CdaArchiveBuilder fixed;
        fixed.add(mr::test::TitleFiles().pack_name, std::vector<std::uint8_t>(kEntrySize, 0));
        return mr::test::FrontEndGame(data, {}, fixed);
    }
    void put_pack(const std::uint8_t* data, std::size_t size) const {
        mr::fuzz::overwrite_file_part(g.boot().archive.archive_path(), entry_offset, data, size, kEntrySize);
    }
};

bool refusal_expected(const std::exception& e) {
    if (mr::fuzz::outside_its_file(e)) return true;
    const std::string what = e.what();
    return what.rfind("heap exhausted", 0) == 0 || what.rfind("texture bank", 0) == 0 ||
           (what.rfind("pack block ", 0) == 0 && what.ends_with(" lies inside the pack's own table")) ||
           what == "EE read out of range" || what == "EE write out of range";
}

std::uint32_t in_use(const mr::BootImage& b) { return b.read32(kHeap + 20); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    mr::BootImage& b = rig.g.boot();
    const mr::FrontEnd fe = rig.g.fe();
    rig.put_pack(data, size);
    b.heap.init(kCapacity, 0);
    b.ee().fill(tt::kHandles, 4 * tt::kObjects, 0);
    b.ee().fill(tt::kSprites, 4 * tt::kObjects, 0);
    b.write16(tt::kState, 0);

    try {
        fe.title_build();
    } catch (const std::exception& e) {
        FUZZ_CHECK(refusal_expected(e), e.what());
        mr::fuzz::check_heap_walk(b, "refused");
        return 0;
    }
    mr::fuzz::check_heap_walk(b, "built");
    FUZZ_CHECK(b.read32(tt::kPackWord) == 0);
    for (std::int32_t i = 0; i < tt::kObjects; ++i) {
        const std::uint32_t h = b.read32(tt::kHandles + 4 * static_cast<std::uint32_t>(i));
        const std::uint32_t s = tt::sprite(b.ee(), i);
        FUZZ_CHECK(h >= kHeap && h < kHeap + kCapacity, std::to_string(i));
        FUZZ_CHECK(s >= kHeap && s < kHeap + kCapacity, std::to_string(i));
        const std::uint32_t copy = b.read32(h);
        FUZZ_CHECK(copy >= kHeap && copy < kHeap + kCapacity && b.read8(h + 8) == 1, std::to_string(i));
    }
    fe.title_release();
    FUZZ_CHECK(in_use(b) == 0, std::to_string(in_use(b)));
    mr::fuzz::reached();
    return 0;
}
