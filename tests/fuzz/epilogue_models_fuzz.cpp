// The stage epilogue's model set-up (EpilogueModelFiles, front_end_fixtures.hpp): the stage's index
// file gives at +4 the offset of three names of equal length; each name's resource list
// "<name>.tmd" (lines "MDL,model,tracks,sub-model") names the files loaded for each model
// instance. Model instances are made by the tests' recording stand-ins (the model routines are
// fuzzed by deployment_scene and stage_map, the lists' parser by resource_list).
//
// Input: an edit of one of the files (ArchiveEntryRig::next_edit: u8 the file, modulo 3: the index
// file, "ab.tmd", "mm.tmd"; u16 where the bytes go, u16 the size afterwards, the bytes). The index
// file is loaded into the heap and named the stage's index as the stage set-up names it.
//
// What must hold: the set-up ends, or stops with the heap's exhaustion, a table row or member
// outside its file or an EE access outside EE RAM, the heap still walking and no EE byte outside
// the heap changed but the stage's index word; a set-up that ends gives at most three names, none
// empty or longer than 64 bytes, each with no instances or one for each model line of its list (as
// the lists' parser reads them), every instance a distinct block in the heap, and the heap's blocks
// in use are those in use before it and the blocks the returned instances hold: each instance's
// own, the files loaded for it and its bone array (a list that failed gave back all it took).
//
// Reached (mr::fuzz::reached, the corpus test's probe): a set-up that made instances.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/frontend/game.hpp"
#include "game/mission/boot/mission_boot.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/flow/resource_list.hpp"
#include "tests/fuzz/archive_entry_rig.hpp"
#include "tests/fuzz/ee_checks.hpp"
#include "tests/fuzz/front_end_fixtures.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/builder_stage.hpp"

namespace {

using Files = mr::fuzz::EpilogueModelFiles;

struct Rig {
    Files f;
    mr::fuzz::ArchiveEntryRig files{f.data, {}, f.archive, f.rooms};
    Rig() { files.restore_files(); }
};

constexpr mr::fuzz::EeRange kIndexWord = {mr::flow_ee::kStageIndex, mr::flow_ee::kStageIndex + 4};

std::vector<std::uint32_t> data_addresses(const std::vector<mr::fuzz::HeapBlock>& blocks) {
    std::vector<std::uint32_t> addresses;
    for (const mr::fuzz::HeapBlock& k : blocks) addresses.push_back(k.data);
    return addresses;
}

bool refusal_expected(const std::exception& e) {
    return mr::fuzz::outside_its_file(e) ||
           mr::fuzz::starts_with_any(e.what(), {"heap exhausted", "EE read out of range", "EE write out of range"});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    const std::size_t room = rig.files.next_edit(data, size);
    const std::string& name = rig.files.rooms[room].name;
    mr::Game& game = *rig.files.g.game;
    mr::BootImage& b = game.boot();
    b.write32(mr::flow_ee::kStageIndex, b.load_asset(Files::kIndexFile));

    const std::vector<std::uint32_t> blocks_before = data_addresses(mr::fuzz::heap_blocks_in_use(b));
    mr::test::InstanceLog log;
    const mr::ScopedInstanceRoutines recording{mr::test::recording_instances(log, 1)};
    mr::EpilogueModelMap models;
    try {
        models = game.epilogue_models_setup();
    } catch (const std::exception& e) {
        FUZZ_CHECK(refusal_expected(e), name + ": " + e.what());
        mr::fuzz::check_heap_walk(b, name);
        mr::fuzz::check_ee_writes(rig.files.start, b, {kIndexWord}, name);
        return 0;
    }
    mr::fuzz::check_heap_walk(b, name);
    mr::fuzz::check_ee_writes(rig.files.start, b, {kIndexWord}, name);

    FUZZ_CHECK(models.size() <= 3, name + ": " + std::to_string(models.size()) + " names");
    std::vector<std::uint32_t> seen;
    std::vector<std::uint32_t> held = blocks_before;  // and what the returned instances hold
    const std::vector<mr::fuzz::HeapBlock> blocks = mr::fuzz::heap_blocks_in_use(b);
    for (const auto& [model_name, instances] : models) {
        FUZZ_CHECK(!model_name.empty() && model_name.size() <= 64, name + ": a name of " + std::to_string(model_name.size()) + " bytes");
        if (instances.empty()) continue;
        const std::size_t lines = mr::parse_resource_list(b.archive.read_asset(model_name + ".tmd")).models.size();
        FUZZ_CHECK(instances.size() == lines, name + ": " + model_name + ": " + std::to_string(instances.size()) +
                                                  " instances for " + std::to_string(lines) + " model lines");
        for (const std::uint32_t at : instances) {
            FUZZ_CHECK(std::find(seen.begin(), seen.end(), at) == seen.end(), name + ": an instance made twice");
            seen.push_back(at);
            FUZZ_CHECK(std::any_of(blocks.begin(), blocks.end(), [at](const mr::fuzz::HeapBlock& k) { return k.data == at; }),
                       name + ": an instance outside the heap's blocks");
            const auto call = std::find_if(log.created.begin(), log.created.end(),
                                           [at](const mr::InstanceCreate& c) { return c.instance == at; });
            FUZZ_CHECK(call != log.created.end(), name + ": an instance never set up");
            for (const std::uint32_t block : {at, call->model, call->animation, call->sub_model,
                                              b.read32(at + mr::kInstanceBones)})
                if (block != 0) held.push_back(block);
        }
    }
    std::sort(held.begin(), held.end());
    FUZZ_CHECK(std::adjacent_find(held.begin(), held.end()) == held.end(), name + ": a block held twice");
    FUZZ_CHECK(data_addresses(blocks) == held,
               name + ": " + std::to_string(blocks.size()) + " blocks in use where the heap held " +
                   std::to_string(blocks_before.size()) + " and the instances hold " +
                   std::to_string(held.size() - blocks_before.size()));
    if (!seen.empty()) mr::fuzz::reached();
    return 0;
}
