// Track blocks and motion tables from the disc's model files, run by the unit model slots.
//
// Input: u8 first motion, u8 track set, u16 track block length n (at most 4,096), n bytes of
// track block (header, set offsets, sets, programs), then up to 4,096 bytes of motion table (count,
// script offsets, scripts). The body template of the unit model fixture (two bones, bone 1 on
// bone 0) takes them; unit 0 is given slot 0 and the slot is updated for three ticks.
//
// What must hold: every call returns or throws one of the interpreters' guards ("animation track
// does not yield", "animation tracks loop without progress", "motion script does not yield",
// "model bone chain does not terminate") or one of SimMemory's refusals (an access outside EE RAM
// or inside a typed world record); nothing is read outside the EE image (the sanitizers watch).
//
// Reached (mr::fuzz::reached, the corpus test's probe): the slot set up and updated three times
// without a refusal.
#include "game/machine/ee_ram.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/unit_model_fixture.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr std::uint32_t kAreaSize = 4096;

struct Fixture {
    mr::test::MissionImageBuilder image;
    mr::test::AnimationBuilder anim{image, 0x1E00000};
    mr::test::UnitModelFixture models{image, anim};
    std::uint32_t tracks = anim.alloc(kAreaSize);
    std::uint32_t motions = anim.alloc(kAreaSize);
    std::unique_ptr<mr::EeRam> ram;
    Fixture() { ram = std::make_unique<mr::EeRam>(image.ram()); }
};

bool refusal_expected(const std::exception& e) {
    const std::string what = e.what();
    if (dynamic_cast<const std::runtime_error*>(&e) != nullptr)
        return what == "animation track does not yield" || what == "animation tracks loop without progress" ||
               what == "motion script does not yield" || what == "model bone chain does not terminate";
    if (dynamic_cast<const std::out_of_range*>(&e) != nullptr)
        return mr::fuzz::starts_with(what, "sim memory access outside EE RAM") || what == "EE read out of range";
    if (dynamic_cast<const std::logic_error*>(&e) != nullptr)
        return mr::fuzz::starts_with(what, "sim memory access inside a typed world record");
    return false;
}

void write_area(mr::SimMemory& mem, std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    for (std::uint32_t i = 0; i < kAreaSize; ++i) mem.write8(address + i, i < bytes.size() ? bytes[i] : 0);
}

std::uint32_t word0(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t w = 0;
    for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i) w |= std::uint32_t{bytes[i]} << (8 * i);
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Fixture fx;
    mr::fuzz::InputReader in(data, size);
    const std::uint8_t first_motion = in.u8();
    const std::uint8_t track_set = in.u8();
    const std::size_t n = std::min<std::size_t>(in.u16(), kAreaSize);
    const std::vector<std::uint8_t> tracks = in.bytes(n);
    const std::vector<std::uint8_t> motions = in.bytes(kAreaSize);

    mr::World world = mr::import_world(*fx.ram);
    mr::Simulation sim(world, *fx.ram);
    mr::SimMemory mem = sim.memory();
    write_area(mem, fx.tracks, tracks);
    write_area(mem, fx.motions, motions);
    const std::uint32_t body = fx.models.body_template;
    mem.write32(body + 68, fx.tracks);
    mem.write32(body + 76, word0(tracks));
    mem.write32(body + 92, word0(motions) + 1);
    mem.write32(body + 96, fx.motions);
    world.units.at(0).set<std::int32_t>(64, first_motion);
    world.units.at(0).set<std::int32_t>(68, track_set);
    try {
        sim.create_unit_models(0, 0);
        for (int tick = 0; tick < 3; ++tick) sim.update_model_slot(0);
        mr::fuzz::reached();
    } catch (const std::exception& e) {
        FUZZ_CHECK(refusal_expected(e), e.what());
    }
    return 0;
}
