// Training mission scripts from the disc image (the 1,536-byte block of each training mission in the
// boot executable's data), run by the input stage's training step.
//
// Input: the script block of mission 41 (cut or padded with zeros to 1,536 bytes); the next
// mission's block starts with an ending op. A mission of 20 groups (60 units, markers and an open
// line list) runs it for eight ticks.
//
// What must hold: every tick returns (at most 512 ops pass in one); the op pointer never leaves
// the script's block (jumps, loops and skips that would leave it are refused in place; a script
// that passes its last op stops on the next block's ending op); an exception is only one of the
// refusals of an index outside the World's records or of an EE access outside EE RAM or inside a
// typed world record.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a tick of the script run without a
// refusal.
#include "game/audio/ee_sound.hpp"
#include "game/machine/boot_image.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "game/mission/squads/training/training_script.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/squad_ai_fixture.hpp"

#include <memory>
#include <stdexcept>
#include <string>

namespace {

namespace te = mr::training_ee;

constexpr std::uint32_t kScript = te::kScripts + 41 * te::kScriptBlock;
constexpr std::uint32_t kMarkerTable = 0x1B20000;
constexpr std::uint32_t kLinePacket = 0x1B20100;
constexpr std::uint32_t kLineBuffer = 0x1B20200;

struct Fixture {
    std::unique_ptr<mr::EeRam> ram;
    Fixture() {
        mr::test::MissionImageBuilder b;
        mr::test::prepare_squad_ai(b, 20);
        b.put16(mr::kEeStageNumber, 41).put32(te::kOpPointer, kScript).put32(te::kMarkers, kMarkerTable);
        for (std::uint32_t i = 0; i < te::kMarkerCount * te::kMarkerSize; i += 4) b.put32(kMarkerTable + i, 0);
        b.put32(mr::flow_ee::kLineList, kLinePacket).put32(kLinePacket, kLineBuffer).put32(kLinePacket + 4, kLineBuffer);
        b.put32(mr::flow_ee::kLineCount, 0).put32(mr::ee_sound::kEffectsEnable, 1).put32(mr::ee_sound::kEffectTable, 200);
        b.put32(kScript + te::kScriptBlock, 0xFFFFFFFFu);  // the next script ends at once
        ram = std::make_unique<mr::EeRam>(b.ram());
    }
};

bool refusal_expected(const std::exception& e) {
    const std::string what = e.what();
    if (dynamic_cast<const std::out_of_range*>(&e) != nullptr) return true;  // record indexes and EE ranges
    if (dynamic_cast<const std::logic_error*>(&e) != nullptr)
        return mr::fuzz::starts_with(what, "sim memory access inside a typed world record");
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Fixture fx;
    mr::World world = mr::import_world(*fx.ram);
    mr::Simulation sim(world, *fx.ram);
    sim.mission_mode = 5;
    world.frame_delta = 1;
    mr::SimMemory mem = sim.memory();
    for (std::uint32_t i = 0; i < te::kScriptBlock; ++i) mem.write8(kScript + i, i < size ? data[i] : 0);
    for (int tick = 0; tick < 8; ++tick) {
        mem.write32(kLinePacket + 4, kLineBuffer);
        mem.write32(mr::flow_ee::kLineCount, 0);
        try {
            mr::InputSystems in(sim);
            in.training_step();
            if (tick == 0) mr::fuzz::reached();
        } catch (const std::exception& e) {
            FUZZ_CHECK(refusal_expected(e), e.what());
        }
        const std::uint32_t op = mem.read32(te::kOpPointer);
        FUZZ_CHECK(op >= kScript && op <= kScript + te::kScriptBlock && (op - kScript) % te::kOpSize == 0,
                   "the op pointer left the script's block: " + std::to_string(op));
        if (sim.mission_mode > 5) break;
    }
    return 0;
}
