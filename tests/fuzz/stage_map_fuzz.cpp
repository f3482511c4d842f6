// The stage map's data file: a table of {u32 offset from the file, u32 size} rows, one per member,
// then the members: 0 the tile grid (s16 width, s16 depth, 4 bytes per tile), 1 the placement
// table, 2 the layer base, 3..8 the six layers (texture banks of one image of one byte per cell),
// 9 the map model, 10 the extra object list header, then the tile types' cell blocks and the
// object descriptors. The map build copies, rewrites and reads them by the offsets they give.
//
// Input: the data file, the archive entry's first bytes (the rest of the 64 KiB entry is zero).
// The map descriptor, the texture bundle and the EE tables are those of the small stage fixture
// with one-bone model files (stage_map_fixture), its models instanced by the game's own model
// routines over the draw-buffer words the stage set-up leaves.
//
// What must hold: the build refuses only with the heap's exhaustion, a table row or member outside
// its file (the layers the build rewrites in place among them), an EE access outside EE RAM, the
// texture bank's "a transfer with zero rows", the model routines' refusal of a map model (the
// file's member 9) whose bone chain does not end, the pack reader's refusal of a block inside the
// pack's own table, or a tile grid without tiles or of more than 32767; either way the game heap
// still walks from its first block to its end block; a build that succeeds leaves a map header in
// the heap whose tile count and EE size words agree with its width and depth, its plane table in
// the heap, every tile's model number below the tile types, and every tile's row of the placement
// table and the placements it names (which the terrain queries find and a map object's damage
// rewrites) inside the data file, each of an object kind the map has (or 0).
//
// Reached (mr::fuzz::reached, the corpus test's probe): a map built.
#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/frontend/game.hpp"
#include "game/machine/world.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "game/mission/boot/terrain_map.hpp"
#include "tests/fuzz/archive_entry_rig.hpp"
#include "tests/fuzz/ee_checks.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/fuzz/stage_fixtures.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/stage_fixture.hpp"

namespace {

constexpr std::size_t kEntrySize = 64 * 1024;
constexpr std::uint32_t kHeap = mr::GameHeap::kBootHeader;
constexpr std::uint32_t kCapacity = 8 * 1024 * 1024;  // small enough that a large block exhausts it
constexpr const char* kDataName = mr::test::StageFixture::kMapDataFileName;

// The fixture's files, whose data file entry each input overwrites.
struct Files {
    mr::test::CdaArchiveBuilder archive;
    mr::test::FrontEndData data;
    Files() { mr::fuzz::stage_map_fixture().add_to(data, archive); }
};

// The draw-buffer words set in the image every input starts from.
struct Rig : mr::fuzz::ArchiveEntryRig {
    explicit Rig(const Files& f) : ArchiveEntryRig(f.data, f.archive, kDataName, kEntrySize, kCapacity) {
        mr::draw_buffer_constants(g.boot());
        start = g.boot().ee_ram;
    }
};

bool refusal_expected(const std::exception& e) {
    if (mr::fuzz::outside_its_file(e)) return true;
    const std::string what = e.what();
    return what.rfind("heap exhausted", 0) == 0 ||
           what == "model bone chain does not terminate" ||
           what == "texture bank: a transfer with zero rows" || what == "EE read out of range" ||
           (what.rfind("pack block ", 0) == 0 && what.ends_with(" lies inside the pack's own table")) ||
           what == "EE write out of range" || what.rfind("map: a tile grid of ", 0) == 0;
}

bool in_heap(std::uint32_t a) { return a >= kHeap && a < kHeap + kCapacity; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Files files;
    static Rig rig(files);
    rig.next_input(data, size);
    mr::BootImage& b = rig.g.boot();

    try {
        mr::map_build(b);
    } catch (const std::exception& e) {
        FUZZ_CHECK(refusal_expected(e), e.what());
        mr::fuzz::check_heap_walk(b, std::string("refused (") + e.what() + ")");
        return 0;
    }
    mr::fuzz::check_heap_walk(b, "built");
    const std::uint32_t m = b.read32(mr::world_ee::kMap);
    FUZZ_CHECK(in_heap(m), std::to_string(m));
    // Members may overlap (the layers' rewrites can land on the grid), so the header is checked
    // against itself: its tile count and the EE size words come from its width and depth.
    const auto width = static_cast<std::int16_t>(b.read16(m + mr::terrain::kWidth));
    const auto depth = static_cast<std::int16_t>(b.read16(m + mr::terrain::kDepth));
    FUZZ_CHECK(b.read16(m + mr::terrain::kTileCount) == static_cast<std::uint16_t>(width * depth));
    FUZZ_CHECK(b.read16(mr::map_ee::kMapSize) == static_cast<std::uint16_t>(width));
    FUZZ_CHECK(b.read16(mr::map_ee::kMapSize + 2) == static_cast<std::uint16_t>(depth));
    FUZZ_CHECK(in_heap(b.read32(mr::terrain::kPlaneTable)));
    const std::uint32_t file = b.read32(m + mr::terrain::kDataFile);
    const std::uint64_t file_end = file + b.loader.file_at(file).value().size;
    const std::uint32_t table = b.read32(m + mr::terrain::kPlacements);
    const std::uint32_t tile_table = b.read32(m + mr::terrain::kTileTable);
    const auto tiles = static_cast<std::uint32_t>(width * depth);
    const auto models = static_cast<std::int16_t>(b.read16(m + mr::terrain::kTileTypeCount));
    const auto kinds = static_cast<std::int16_t>(b.read16(m + mr::terrain::kKindCount));
    FUZZ_CHECK(table >= file && table + 4ull * tiles <= file_end, "the placement rows leave the data file");
    FUZZ_CHECK(tile_table >= file && tile_table + 4ull * tiles <= file_end, "the tile table leaves the data file");
    for (std::uint32_t t = 0; t < tiles; ++t) {
        FUZZ_CHECK(b.read8(tile_table + 4 * t) < models, "tile " + std::to_string(t) + "'s model");
        const std::uint64_t at = table + 4ull * tiles + 6ull * b.read16(table + 4 * t + 2);
        const std::uint32_t count = b.read16(table + 4 * t);
        FUZZ_CHECK(at + 6ull * count <= file_end, "tile " + std::to_string(t) + "'s placements leave the data file");
        for (std::uint32_t i = 0; i < count && i < 64; ++i) {
            const std::uint8_t kind = b.read8(static_cast<std::uint32_t>(at) + 6 * i);
            FUZZ_CHECK(kind == 0 || kind < kinds, "tile " + std::to_string(t) + "'s placement of kind " + std::to_string(kind));
        }
    }
    mr::fuzz::reached();
    return 0;
}
