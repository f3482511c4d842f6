// The World import from a booted EE image, over damaged in-mission images.
//
// Input: a list of patches, each u32 EE address, u8 length and that many bytes, written over the
// valid mission image of the shared builder (an empty input is that image as built).
//
// What must hold: an image is refused with the release check's own text or an EE read past the
// image's end, or the World holds exactly the image's records: as many units and groups as the
// counts say, each record the EE bytes at its place, the release's wait table, route ids once each
// in ascending order, and grids and layers of the sizes their headers give.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a World imported and checked.
#include <algorithm>
#include <stdexcept>

#include "game/machine/world_import.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/mission_image_builder.hpp"

namespace {

using namespace mr;

template <class Record>
void check_records(const std::vector<Record>& records, const EeRam& ram, std::uint32_t address,
                   std::size_t count) {
    FUZZ_CHECK(records.size() == count);
    const auto bytes = ram.ee_span(address, count * Record::kSize);
    for (std::size_t i = 0; i < count; ++i)
        FUZZ_CHECK(
            std::equal(records[i].bytes.begin(), records[i].bytes.end(), bytes.begin() + i * Record::kSize));
}

void check_world(const World& w, const EeRam& ram) {
    FUZZ_CHECK(w.wait_table == world_ee::kReleaseWaitTable);
    FUZZ_CHECK(w.unit_count >= 1 && w.unit_count <= 255 && w.group_count >= 1 && w.group_count <= 85);
    const auto units = static_cast<std::size_t>(w.unit_count);
    const auto groups = static_cast<std::size_t>(w.group_count);
    check_records(w.units, ram, w.unit_array, units);
    check_records(w.commands, ram, w.command_array, units);
    check_records(w.aux, ram, w.aux_array, units);
    check_records(w.groups, ram, w.group_array, groups);
    FUZZ_CHECK(w.squad_ai.size() == groups && w.route_index.size() == groups);
    for (std::size_t i = 1; i < w.routes.size(); ++i) FUZZ_CHECK(w.routes[i - 1].id < w.routes[i].id);
    for (const WorldRoute& r : w.routes) {
        FUZZ_CHECK(r.id >= 0 && std::count(w.route_index.begin(), w.route_index.end(), r.id) > 0);
        FUZZ_CHECK(r.points.size() <= 1024);
    }
    const WorldTerrain& t = w.terrain;
    FUZZ_CHECK(t.width >= 1 && t.width <= 100 && t.depth >= 1 && t.depth <= 100);
    const std::size_t cells = std::size_t(t.width) * std::size_t(t.depth) * 100;
    for (const TerrainLayer& layer : t.layers) {
        FUZZ_CHECK(layer.id >= 0 && layer.id < world_ee::kMapLayerSlots);
        FUZZ_CHECK(layer.image.size() >= world_ee::kLayerHeaderSize &&
                   layer.image.size() <= cells + world_ee::kLayerHeaderSize);
        const auto bytes = ram.ee_span(layer.address, layer.image.size());
        FUZZ_CHECK(std::equal(layer.image.begin(), layer.image.end(), bytes.begin()));
    }
    FUZZ_CHECK(w.passability.size() == std::size_t(w.grid_rows) * std::size_t(w.pass_grid_stride) * 2);
    FUZZ_CHECK(w.path_work.size() == w.passability.size());
}

void check_refusal(const std::exception& e) {
    const std::string what = e.what();
    FUZZ_CHECK(mr::fuzz::starts_with(what, "snapshot is not an SLUS-90741 in-mission state: ") ||
                   what == "EE read out of range",
               what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::vector<std::uint8_t> image = test::MissionImageBuilder().image();
    static const std::vector<std::uint8_t> original = image;

    // Apply the patches, remembering where, so the image is restored for the next input.
    struct Undo {
        std::uint32_t offset;
        std::size_t length;
    };
    std::vector<Undo> undo;
    fuzz::InputReader in(data, size);
    while (!in.empty()) {
        const std::uint32_t offset = ee_offset(in.u32());
        const std::vector<std::uint8_t> bytes = in.bytes(in.u8());
        const std::size_t n = std::min<std::size_t>(bytes.size(), kEeRamSize - offset);
        std::copy_n(bytes.begin(), n, image.begin() + offset);
        undo.push_back({offset, n});
    }

    const EeRam ram = EeRam::view(image);
    try {
        const World w = import_world(ram);
        check_world(w, ram);
        fuzz::reached();
    } catch (const std::runtime_error& e) {
        check_refusal(e);
    } catch (const std::out_of_range& e) {
        check_refusal(e);
    }
    try {
        const World w = import_world_terrain(ram);
        FUZZ_CHECK(w.wait_table == world_ee::kReleaseWaitTable);
    } catch (const std::runtime_error& e) {
        check_refusal(e);
    } catch (const std::out_of_range& e) {
        check_refusal(e);
    }

    for (const Undo& u : undo) std::copy_n(original.begin() + u.offset, u.length, image.begin() + u.offset);
    return 0;
}
