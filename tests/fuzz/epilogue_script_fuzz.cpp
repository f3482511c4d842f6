// Stage epilogue scripts from the disc (the name + ".bin"), played by the epilogue's script and
// camera frames.
//
// Input: the script bytes (the scene keeps at most 44,212 of them). A scene of three loaded models
// plays it over 120 frames of camera and script; effects are spawned by a stand-in.
//
// What must hold: every frame returns (a frame's commands always end: each moves the cursor on and
// past the script's end the end command is read), or throws one of SimMemory's refusals (an access
// outside EE RAM or inside a typed world record); the cursor never moves back; once the script has
// ended it stays ended; nothing is read outside the script or the EE image (the sanitizers watch).
//
// Reached (mr::fuzz::reached, the corpus test's probe): a script whose cursor moved, played over
// the 120 frames without a refusal.
#include "game/machine/ee_ram.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/flow/epilogue.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/mission_image_builder.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr std::uint32_t kBlock = 0x1C2F800;
constexpr std::uint32_t kModels = 0x1C40000;  // three zeroed model instances, 0x200 apart

struct Fixture {
    mr::test::MissionImageBuilder image;
    std::unique_ptr<mr::EeRam> ram;
    Fixture() { ram = std::make_unique<mr::EeRam>(image.ram()); }
};

bool refusal_expected(const std::exception& e) {
    const std::string what = e.what();
    if (dynamic_cast<const std::out_of_range*>(&e) != nullptr)
        return mr::fuzz::starts_with(what, "sim memory access outside EE RAM") || what == "EE read out of range";
    if (dynamic_cast<const std::logic_error*>(&e) != nullptr)
        return mr::fuzz::starts_with(what, "sim memory access inside a typed world record");
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Fixture fx;
    mr::World world = mr::import_world(*fx.ram);
    mr::Simulation sim(world, *fx.ram);
    sim.routines.spawn_effect_at_matrix = [](mr::Simulation&, const mr::EffectAtMatrix&) { return 1; };
    mr::EpilogueScene scene;
    scene.script.assign(data, data + std::min<std::size_t>(size, mr::kEpilogueScriptLimit));
    scene.state = 1;
    scene.executed = 0xFFFF;
    scene.block = kBlock;
    scene.model_count = 3;
    for (std::uint32_t i = 0; i < 3; ++i) scene.instances[i] = kModels + 0x200 * i;
    mr::EpilogueSystems es(sim, scene, kBlock);
    try {
        for (int f = 0; f < 120; ++f) {
            const std::uint32_t cursor = scene.cursor;
            const bool ended = scene.state == 0;
            es.camera_frame();
            es.script_frame();
            FUZZ_CHECK(scene.cursor >= cursor, "the cursor moved back");
            FUZZ_CHECK(!ended || (scene.state == 0 && scene.cursor == cursor), "an ended script ran again");
            ++scene.frame;
        }
        if (scene.cursor > 0) mr::fuzz::reached();
    } catch (const std::exception& e) {
        FUZZ_CHECK(refusal_expected(e), e.what());
    }
    return 0;
}
