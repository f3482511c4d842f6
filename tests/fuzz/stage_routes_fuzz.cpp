// A stage's route unit data file (an entry table of {u32 offset, u32 size} rows, then route
// entries of 16-byte points) with its route descriptor (s16 route count +2, s16 extra slot count
// +4, s16 entry per route +8, the option choices +0x88, the extra slot choices +0x91, the extra
// block's entry +0x94). The squad set-up indexes and copies the routes by the entries they name.
//
// Input: u8 flags (bit 0: fill the fixed areas a second time for the same stage), 3 bytes: the
// player squads' route index bytes, then 0x98 descriptor bytes, then the file (at most 64 KiB).
// One game is made for all inputs: each input becomes the route file of its archive (the file the
// input's size) and the game's EE RAM is put back to where every input starts.
//
// What must hold: only an entry that leaves the file is refused (GameFile's error naming the file),
// or the heap's exhaustion, the heap still walking either way; nothing is written outside the heap, the
// fixed route areas up to the end of the map's unit table (which the extra block fills), their
// counts and words, and what the target itself sets up; a fill that succeeds leaves at most 64
// indexed routes, at most 3 extra slots (the signed count; a negative one as the descriptor gives
// it, which fills none), option slots of at most 200 points in their own buffers, the second copy
// of the file freed.
//
// Reached (mr::fuzz::reached, the corpus test's probe): the fixed areas filled.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/frontend/game.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/machine/world.hpp"
#include "game/mission/boot/stage_routes.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "tests/fuzz/archive_entry_rig.hpp"
#include "tests/fuzz/ee_checks.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/stage_route_builder.hpp"

namespace {

constexpr const char* kName = "stages/routes/fuzz.dat";
constexpr std::uint32_t kStage = 7;
constexpr std::size_t kMaxFile = 64 * 1024;

using mr::fuzz::heap_in_use;

// What the target sets up and the fill may write outside the heap: the route and route index table
// words, the stage byte, the file name and descriptor with their row of the file table, the fixed
// route areas (player points and rows, option slots and rows, extra slots and rows, the unit table),
// the last stage's byte, the area counts, the extra slot count and the index block's word.
const std::vector<mr::fuzz::EeRange> kWritable = {
    {mr::world_ee::kRouteIndexTable, mr::world_ee::kRouteIndexTable + 4},
    {mr::world_ee::kRouteTable, mr::world_ee::kRouteTable + 4},
    {mr::flow_ee::kStage, mr::flow_ee::kStage + 1},
    {mr::test::kRouteNameAt, mr::test::kRouteDescriptorAt + 0x98},
    {mr::stage_route_ee::kFileTable + 8 * kStage, mr::stage_route_ee::kFileTable + 8 * kStage + 8},
    {mr::route_ee::kPoints, mr::stage_route_ee::kExtraBlock + mr::stage_route_ee::kExtraBlockBytes},
    {mr::stage_route_ee::kLastStage, mr::stage_route_ee::kLastStage + 1},
    {mr::route_ee::kSquadListBytes, mr::route_ee::kSquadListBytes + 3},
    {mr::stage_route_ee::kExtraCount, mr::stage_route_ee::kExtraCount + 2},
    {mr::stage_route_ee::kIndexBlockWord, mr::stage_route_ee::kIndexBlockWord + 4},
};

// The game made once; each input becomes the route file (its size the input's).
mr::fuzz::ArchiveEntryRig& rig() {
    static mr::fuzz::ArchiveEntryRig r(mr::test::FrontEndData(), {},
                                       mr::test::CdaArchiveBuilder().add(kName, std::vector<std::uint8_t>{}),
                                       {{kName, kMaxFile}});
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mr::fuzz::InputReader in(data, size);
    const std::uint8_t flags = in.u8();
    const std::vector<std::uint8_t> index = in.bytes(3);
    std::vector<std::uint8_t> descriptor = in.bytes(0x98);
    descriptor.resize(0x98, 0);
    const std::vector<std::uint8_t> file = in.rest();
    if (file.size() > kMaxFile) return 0;

    rig().next_file(0, file.data(), file.size());
    rig().g.game->boot_log() = {};  // its lines would pile up over the inputs
    mr::BootImage& b = rig().g.boot();
    b.write32(0x3A935C, b.alloc_zeroed(1024, 16, 101));
    const std::uint32_t route_index = b.alloc_zeroed(40, 16, 111);
    b.ee().fill(route_index, 40, 0xFF);
    for (std::uint32_t j = 0; j < index.size(); ++j) b.write8(route_index + j, index[j]);
    b.write32(0x3A8690, route_index);
    b.write8(0x3A84D3, kStage);
    b.write8(0x3A91E8, 0xFF);
    b.write_string(mr::test::kRouteNameAt, kName);
    b.ee().write_bytes(mr::test::kRouteDescriptorAt, descriptor);
    b.write32(0x3752B0 + 8 * kStage, mr::test::kRouteNameAt);
    b.write32(0x3752B0 + 8 * kStage + 4, mr::test::kRouteDescriptorAt);

    const std::uint32_t in_use = heap_in_use(b);
    try {
        mr::stage_routes_fill(b);
        if ((flags & 1) != 0) mr::stage_unit_data_load(b, kStage);
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        FUZZ_CHECK(mr::fuzz::outside_its_file(e) || what.rfind("heap exhausted", 0) == 0, what);
        mr::fuzz::check_heap_walk(b, "refused");
        mr::fuzz::check_ee_writes(rig().start, b, kWritable, "refused");
        return 0;
    }
    mr::fuzz::check_heap_walk(b, "filled");
    mr::fuzz::check_ee_writes(rig().start, b, kWritable, "filled");
    FUZZ_CHECK(heap_in_use(b) == in_use + 2);  // the index block and its copy of the file
    const std::uint32_t block = b.read32(0x3A9358);
    FUZZ_CHECK(b.read16(block) <= 64);
    // The count as the descriptor gives it, read as signed by its readers (a negative one: none).
    const auto extra = static_cast<std::int16_t>(b.read16(0x3A91F4));
    FUZZ_CHECK(extra <= 3, std::to_string(extra));
    for (std::uint32_t slot = 0; slot < 9; ++slot) {
        const std::uint32_t row = 0x37EC00 + 16 * slot;
        FUZZ_CHECK(b.read32(row) == 0x377B80 + 3200 * slot);
        FUZZ_CHECK(b.read16(row + 4) <= 200);
    }
    for (std::uint32_t s = 0; static_cast<std::int32_t>(s) < extra; ++s) {
        FUZZ_CHECK(b.read32(0x381210 + 16 * s) == 0x37EC90 + 3200 * s);
        FUZZ_CHECK(b.read16(0x381210 + 16 * s + 4) <= 200);
    }
    for (std::uint32_t j = 0; j < 3; ++j) FUZZ_CHECK(b.read16(0x377B50 + 16 * j + 4) <= 200);
    mr::fuzz::reached();
    return 0;
}
