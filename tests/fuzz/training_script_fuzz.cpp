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
// typed world record; nothing is written outside what the ops own (the interpreter's words, the
// markers, the frame's line list, the mission flow's words, the camera record and its words (the
// cut counter among them), the pad, HUD and sound words the ops set), so an operand that steered a
// write elsewhere is caught.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a tick of the script run without a
// refusal.
#include "game/audio/ee_sound.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/machine/boot_image.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "game/mission/squads/training/training_script.hpp"
#include "tests/fuzz/ee_checks.hpp"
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
constexpr std::uint32_t kLineBytes = 48;  // a line's GS data: colour and two vertices

struct Fixture {
    std::unique_ptr<mr::EeRam> ram;
    // What the script's ops may write: the interpreter's words, the markers and the frame's line list,
    // the mission flow's words, the camera record and its words, the pad and HUD words, the sound
    // driver's counters and queue; and the input itself.
    std::vector<mr::fuzz::EeRange> writable = {
        {kScript, kScript + te::kScriptBlock},
        {te::kOpPointer, te::kMarkers + 4},
        {te::kLoopMark, te::kInvulnerable + 4},
        {te::kTracked, te::kTracked + 4},
        {kMarkerTable, kMarkerTable + te::kMarkerCount * te::kMarkerSize},
        {kLinePacket, kLinePacket + 16},
        {kLineBuffer, kLineBuffer + te::kLineLimit * kLineBytes},
        {mr::flow_ee::kLineCount, mr::flow_ee::kLineCount + 4},
        {mr::flow_ee::kMissionFlags, mr::flow_ee::kMissionFlags + 4},
        {mr::flow_ee::kExitRequest, mr::flow_ee::kExitRequest + 1},
        {mr::camera_ee::kTargetHeight, mr::camera_ee::kDistance + 4},  // the camera record
        {mr::camera_ee::kWantedHeightOffset, mr::camera_ee::kWantedHeightOffset + 4},
        {mr::camera_ee::kCutCounter, mr::camera_ee::kCutCounter + 2},  // a focus change far enough to cut
        {mr::flow_ee::kFlashState, mr::camera_ee::kFlashHold + 2},
        {mr::flow_ee::kEventStep, mr::flow_ee::kEventStep + 4},
        {mr::sim_ee::kMissionMode, mr::sim_ee::kMissionMode + 1},
        {mr::msgee::kMsgPadHeld, mr::msgee::kMsgPadHeld + 2},
        {mr::msgee::kMsgPadPressed, mr::msgee::kMsgPadPressed + 2},
        {mr::msgee::kHudHideByte, mr::msgee::kHudHideByte + 1},
        {mr::world_ee::kFocusA, mr::world_ee::kFocusA + 2},
        {mr::world_ee::kFocusB, mr::world_ee::kFocusB + 2},
        {mr::world_ee::kFocusC, mr::world_ee::kFocusC + 2},
        {mr::world_ee::kFocusByte, mr::world_ee::kFocusByte + 1},
        {mr::input_ee::kSecondStickX, mr::input_ee::kSecondStickX + 4},
        {mr::input_ee::kSecondStickLocks, mr::input_ee::kSecondStickLocks + 2},
        {mr::input_ee::kFirstStickLocks, mr::input_ee::kFirstStickLocks + 2},
        {mr::input_ee::kStickChord, mr::input_ee::kStickChord + 2},
        {mr::input_ee::kButtonMask, mr::input_ee::kButtonMask + 2},
        {mr::ee_sound::kPlayCounter, mr::ee_sound::kEffectSerial + 2},
        {mr::ee_sound::kQueueHead, mr::ee_sound::kDirectory},
    };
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
            FUZZ_CHECK(mr::fuzz::sim_access_refused(e), e.what());
        }
        const std::uint32_t op = mem.read32(te::kOpPointer);
        FUZZ_CHECK(op >= kScript && op <= kScript + te::kScriptBlock && (op - kScript) % te::kOpSize == 0,
                   "the op pointer left the script's block: " + std::to_string(op));
        if (sim.mission_mode > 5) break;
    }
    mr::fuzz::check_world_writes(fx.ram->data(), world.pages, fx.writable, "training script");
    return 0;
}
