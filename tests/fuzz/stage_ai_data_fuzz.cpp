// The stage AI data file ("StageAiData"): nine u32 section offsets from the file's start, then
// the condition bytes, three tile layers, sensor ranges, group and member parameters, route
// choices (s16 count, rows of 5 bytes) and the mission rules (tagged words, the target list). The
// squad AI's set-up at boot reads them by the offsets they give.
//
// Input: u8 tx, u8 tz (the terrain map's tiles, taken modulo 24), then the file.
//
// The stage's route file is a fixed one of two routes.
//
// What must hold: the set-up refuses only a file whose sections leave it (an error naming the
// file) or with the heap's exhaustion, the heap still walking either way; a set-up that succeeds leaves at most 40 route-choice rows,
// at most 8 objective targets, and the boot log line.
//
// Reached (mr::fuzz::reached, the corpus test's probe): the AI set up.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/frontend/game.hpp"
#include "game/mission/boot/ai_setup.hpp"
#include "tests/fuzz/ee_checks.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/stage_route_builder.hpp"

namespace {

constexpr std::uint32_t kStateStart = 0x300000;  // the EE data the set-up reads and writes
constexpr std::uint32_t kStateEnd = 0x400000;

constexpr const char* kRouteFile = "stages/routes/units.dat";

mr::test::StageRouteFileBuilder route_file() {
    mr::test::StageRouteFileBuilder f;
    f.add_route(mr::test::straight_route(12, 14, 3));
    f.add_route(mr::test::straight_route(40, 30, 5));
    return f;
}

struct Rig {
    mr::test::FrontEndMachine machine{mr::test::FrontEndData(),
                                      mr::test::CdaArchiveBuilder().add(kRouteFile, route_file().bytes())};
    mr::BootLog log;
    std::vector<std::uint8_t> state;
    Rig() {
        machine.boot->log_sink = &log;
        mr::test::RouteDescriptorBuilder d;
        d.routes = {0, 1};
        mr::test::put_stage_routes(*machine.boot, 0, kRouteFile, d);
        state.assign(machine.boot->ee_ram.begin() + kStateStart, machine.boot->ee_ram.begin() + kStateEnd);
    }
    mr::BootImage& next() {
        mr::BootImage& b = *machine.boot;
        std::copy(state.begin(), state.end(), b.ee_ram.begin() + kStateStart);
        b.heap.init(mr::GameHeap::kBootCapacity, 0);
        log = {};
        return b;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    mr::BootImage& b = rig.next();
    mr::fuzz::InputReader in(data, size);
    const std::uint32_t tx = in.u8() % 24, tz = in.u8() % 24;
    const std::vector<std::uint8_t> file = in.rest();

    const std::uint32_t map = b.alloc_zeroed(4296, 16, 1);
    const std::uint32_t layer = b.alloc_zeroed(16 + tx * tz * 100, 16, 2);
    b.write16(map + 12, tx);
    b.write16(map + 14, tz);
    b.write32(map + 0x10B8, layer);
    b.write32(0x3A8870, map);
    b.write32(0x3A897C, b.alloc_zeroed(120 * 32, 16, 3));
    const std::uint32_t f = b.alloc(static_cast<std::uint32_t>(std::max<std::size_t>(file.size(), 1)), 16, 4);
    b.ee().write_bytes(f, file);
    b.write32(0x3A8814, f);
    b.write_string(0x310C80, "AI.DAT");
    try {
        mr::ai_setup(b);
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        FUZZ_CHECK(what.rfind("stage AI data AI.DAT: ", 0) == 0 || what.rfind("heap exhausted", 0) == 0, what);
        mr::fuzz::check_heap_walk(b, "refused");
        return 0;
    }
    mr::fuzz::check_heap_walk(b, "set up");
    FUZZ_CHECK(static_cast<std::int16_t>(b.read16(0x3A8670)) <= 40);  // a negative count copies no row
    const std::uint16_t type = b.read16(0x3A85F8);
    if (type == 2 || type == 6 || type == 7) FUZZ_CHECK(static_cast<std::int16_t>(b.read16(0x3A85E2)) <= 8);
    FUZZ_CHECK(!rig.log.lines.empty() && rig.log.lines.back().rfind("AI: squads 0x", 0) == 0);
    mr::fuzz::reached();
    return 0;
}
