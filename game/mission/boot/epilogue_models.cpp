// The stage epilogue's models, set up at every boot attempt: the mission runs on a copy of EE RAM
// whose heap must not grow, so the epilogue takes instances made here by name.
#include "game/mission/boot/epilogue_models.hpp"

#include "game/machine/game_file.hpp"
#include "game/frontend/game.hpp"
#include "game/mission/boot/mission_boot.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/flow/resource_list.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace mr {

namespace {

constexpr std::uint32_t kEpilogueNameLimit = 64;
constexpr std::uint32_t kEpilogueInstanceSize = 328;
constexpr std::uint32_t kEpilogueInstanceAlignment = 16;
constexpr std::uint8_t kEpilogueInstanceTag = 75;

// The name at `at`: its bytes up to its NUL or the limit, each held to the index file.
std::string epilogue_name(const BootImage& boot, const GameFile& index, std::uint32_t at, std::uint32_t j) {
    const std::string what = "stage epilogue name " + std::to_string(j);
    std::string name;
    for (std::uint32_t k = 0; k < kEpilogueNameLimit; ++k) {
        index.check(at + k, 1, what);
        const std::uint8_t c = boot.read8(at + k);
        if (c == 0) break;
        name.push_back(static_cast<char>(c));
    }
    return name;
}

// Gives back every heap block in use that is not among `before` (data addresses in address order):
// the instances, the files loaded for them and the blocks their set-up made.
void free_blocks_since(BootImage& boot, const std::vector<std::uint32_t>& before) {
    for (const std::uint32_t block : boot.heap.blocks_in_use())
        if (!std::binary_search(before.begin(), before.end(), block)) boot.heap.free(block);
}

}  // namespace

std::array<std::string, 3> stage_epilogue_names(const BootImage& boot) {
    std::array<std::string, 3> names;
    const std::uint32_t index = boot.read32(flow_ee::kStageIndex);
    if (index == 0) return names;
    const GameFile file(boot, index);
    const std::uint32_t r = file.located(stage_index::kEpilogueNames, 1, "stage epilogue names");
    if (boot.read8(r) == 0) return names;
    names[0] = epilogue_name(boot, file, r, 0);
    const auto stride = static_cast<std::uint32_t>(names[0].size()) + 1;
    for (std::uint32_t j = 1; j < 3; ++j) names[j] = epilogue_name(boot, file, r + j * stride, j);
    return names;
}

EpilogueModelMap Game::epilogue_models_setup() {
    BootImage& b = *boot_;
    EpilogueModelMap map;
    const std::array<std::string, 3> names = stage_epilogue_names(b);

    for (const std::string& name : names) {
        if (name.empty() || map.contains(name)) continue;
        const CdaEntry* entry = b.archive.find(name + ".tmd");
        if (entry == nullptr) {
            map.emplace(name, std::vector<std::uint32_t>{});
            continue;
        }
        const ResourceList list = parse_resource_list(b.archive.read(*entry));

        // A list that fails gives back what it took: the heap must not keep blocks that nothing
        // holds until the mission ends.
        const std::vector<std::uint32_t> blocks_before = b.heap.blocks_in_use();
        std::vector<std::uint32_t> instances;
        try {
            for (const ResourceList::ModelLine& line : list.models) {
                InstanceCreate call;
                call.instance =
                    b.alloc_zeroed(kEpilogueInstanceSize, kEpilogueInstanceAlignment, kEpilogueInstanceTag);
                call.model = b.loader.load(line.t1);
                call.animation = line.t2.empty() ? 0 : b.loader.load(line.t2);
                call.sub_model = line.t3.empty() ? 0 : b.loader.load(line.t3);
                instance_create(b, call);
                instances.push_back(call.instance);
            }
        } catch (const std::exception& e) {
            messages_.push_back("stage epilogue " + name + ": models not set up (" + e.what() + ")");
            instances.clear();
            free_blocks_since(b, blocks_before);
        }
        if (!list.models.empty())
            messages_.push_back("stage epilogue " + name + ": " + std::to_string(instances.size()) + " of " +
                                std::to_string(list.models.size()) + " models set up");
        map.emplace(name, std::move(instances));
    }
    return map;
}

}  // namespace mr
