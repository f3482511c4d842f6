// The stages' trigger tables from the boot executable (per stage 61 trigger words, each the console
// routine that runs while its trigger is set, then a group word per group), run by the stage's
// mission script and group handlers (the common script and its common table for stages without a
// script of their own).
//
// Input: u8 the stage (one of 0x01..0x06, 0x16, 0x17, 0x42 and 0x20, which has the common script),
// u8 the stage variant, u8 the script phase (0 opening, 1 play, 99 end, or any), u8 the number of
// ticks (1..8), u8 the mission-start byte, 8 bytes of trigger flags (bit n: trigger n set), then
// the table (at most 0x140 bytes: the trigger words and 18 group words, the common table's 61
// trigger words alone; the rest of it zero). A
// mission of ten groups with the mission flow's data (mission_flow_builder) runs the scripts.
//
// What must hold: every tick returns; an exception is only one of the refusals of an index outside
// the World's records or of an EE access outside EE RAM or inside a typed world record; every
// trigger flag stays 0 or 1; nothing is written outside the flags, the mission flow's and squads'
// words, stage 23's bytes, the result texts, the mission clock and the sound driver's words (a routine or group word
// that steered a write elsewhere is caught).
//
// Reached (mr::fuzz::reached, the corpus test's probe): a tick of the scripts run without a
// refusal.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "game/audio/ee_sound.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/flow/stage_scripts.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "tests/fuzz/ee_checks.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/mission_flow_builder.hpp"

namespace {

namespace fe = mr::flow_ee;

constexpr std::uint8_t kStages[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x16, 0x17, 0x42, 0x20};
constexpr std::uint32_t kTableBytes = 0x140;

struct Fixture {
    std::unique_ptr<mr::EeRam> ram;
    // What the scripts and group handlers may write: the trigger flags and their shadow, the mission
    // flow's and the squads' state words (EE 0x3A8300..0x3A86FF), stage 23's bytes, the result
    // texts' buffer and field, the mission clock, and the sound driver's queue and counters.
    std::vector<mr::fuzz::EeRange> writable = {
        {fe::kTriggers, fe::kTriggers + 2 * 63},
        {0x3A8300, 0x3A8700},
        {fe::kStage23KillPending, fe::kResultBuffer + 2 * fe::kResultBufferSize},
        {mr::msgee::kClockFrames, mr::msgee::kClockStopped + 1},
        {mr::msgee::kClockLimit, mr::msgee::kClockLimit + 4},
        {mr::ee_sound::kPlayCounter, mr::ee_sound::kEffectSerial + 2},
        {mr::ee_sound::kQueueHead, mr::ee_sound::kDirectory},
    };
    Fixture() {
        mr::test::MissionImageBuilder b;
        b.group_count(10);
        const mr::test::MissionFlowLayout layout = mr::test::prepare_mission_flow(b);
        mr::test::results_fixture(b, layout);
        ram = std::make_unique<mr::EeRam>(b.ram());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Fixture fx;
    mr::fuzz::InputReader in(data, size);
    const std::uint8_t stage = kStages[in.u8() % std::size(kStages)];
    const std::uint8_t variant = in.u8();
    const std::uint8_t phase = in.u8();
    const int ticks = in.u8() % 8 + 1;
    const std::uint8_t start = in.u8();
    const std::vector<std::uint8_t> flags = in.bytes(8);
    const std::vector<std::uint8_t> table = in.bytes(kTableBytes);

    mr::World world = mr::import_world(*fx.ram);
    mr::Simulation sim(world, *fx.ram);
    world.frame_delta = 1;
    mr::SimMemory mem = sim.memory();
    mr::stream_queue_setup(mem);
    mem.write8(fe::kStage, stage);
    mem.write8(fe::kStageVariant, variant);
    mem.write16(fe::kScriptPhase, phase == 0xFF ? 99 : phase);
    mem.write8(mr::squad_ee::kMissionStart, start);
    for (std::uint32_t n = 0; n < 63; ++n)
        mem.write8(fe::kTriggers + n, n / 8 < flags.size() ? (flags[n / 8] >> (n % 8)) & 1 : 0);
    const std::optional<mr::StageTriggerTable> own = mr::stage_trigger_table(stage);
    const std::uint32_t at = own ? own->address : fe::kCommonTriggerTable;
    const std::uint32_t bytes = own ? kTableBytes : 4 * 61;  // the common table has no group words
    for (std::uint32_t i = 0; i < bytes; ++i) mem.write8(at + i, i < table.size() ? table[i] : 0);
    // What the harness wrote: the input's table, the stage's words, the flags.
    std::vector<mr::fuzz::EeRange> writable = fx.writable;
    writable.push_back({at, at + bytes});

    for (int tick = 0; tick < ticks; ++tick) {
        try {
            sim.run_mission_script();
            sim.run_group_handlers();
        } catch (const std::exception& e) {
            FUZZ_CHECK(mr::fuzz::sim_access_refused(e), e.what());
            break;
        }
        for (std::uint32_t n = 0; n < 63; ++n)
            FUZZ_CHECK(mem.read8(fe::kTriggers + n) <= 1, "trigger " + std::to_string(n) + " holds " +
                                                              std::to_string(mem.read8(fe::kTriggers + n)));
        if (tick == 0) mr::fuzz::reached();
    }
    mr::fuzz::check_world_writes(fx.ram->data(), world.pages, writable, "stage scripts");
    return 0;
}
