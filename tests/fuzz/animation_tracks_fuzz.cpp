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
// or inside a typed world record); nothing is read outside the EE image (the sanitizers watch), and
// nothing is written outside slot 0's four instances and the blocks they hold (bone records,
// draw-word arrays, matrices, positions, bone order): a track or motion record that steered a write
// elsewhere would land on another unit's models or the mission's tables.
//
// Reached (mr::fuzz::reached, the corpus test's probe): the slot set up and updated three times
// without a refusal.
#include "game/machine/ee_ram.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "tests/fuzz/ee_checks.hpp"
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
    // What the slot's set-up and ticks may write: the input's areas and the body template's words
    // that take them, and slot 0's four instances (body, weapon, parts B and C) with the blocks they
    // hold (bone records, both draw-word arrays, matrices, positions and bone order).
    std::vector<mr::fuzz::EeRange> writable;
    Fixture() {
        ram = std::make_unique<mr::EeRam>(image.ram());
        const std::uint32_t body = models.body_template;
        writable = {{tracks, tracks + kAreaSize},
                    {motions, motions + kAreaSize},
                    {body + 68, body + 80},
                    {body + 92, body + 100}};
        const std::uint32_t block = ram->read32(mr::stage_ee::kDrawBufferWords);
        for (int k = 0; k < 4; ++k) {
            const std::uint32_t inst = image.unit_model_table(k);
            const std::uint32_t bones = ram->read32(inst + mr::kInstanceBoneCount);
            writable.push_back({inst, inst + mr::kModelInstanceSize});
            const auto array = [&](std::uint32_t field, std::uint32_t each) {
                const std::uint32_t at = ram->read32(inst + field);
                writable.push_back({at, at + bones * each});
            };
            array(mr::kInstanceBones, mr::kBoneRecordSize);
            array(mr::instance_field::kDraw0, block);
            array(mr::instance_field::kDraw1, block);
            array(mr::instance_field::kMatrices, 64);
            array(mr::instance_field::kPositions, 16);
            array(mr::instance_field::kOrder, 4);
        }
    }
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
    mr::fuzz::check_world_writes(fx.ram->data(), world.pages, fx.writable, "animation tracks");
    return 0;
}
