// The stage epilogue's models, set up at every boot attempt: the mission runs on a copy of EE RAM
// whose heap must not grow, so the epilogue takes instances made here by name.
#include "game/machine/game_file.hpp"
#include "game/frontend/game.hpp"
#include "game/mission/boot/mission_boot.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/flow/resource_list.hpp"

#include <exception>
#include <string>

namespace mr {

namespace {

constexpr std::uint32_t kIndexEpilogueNames = 4;  // s32 of the index file: offset of the names
constexpr std::uint32_t kEpilogueNameLimit = 64;
constexpr std::uint32_t kEpilogueInstanceSize = 328;
constexpr std::uint32_t kEpilogueInstanceAlignment = 16;
constexpr std::uint8_t kEpilogueInstanceTag = 75;

}  // namespace

EpilogueModelMap Game::epilogue_models_setup() {
    BootImage& b = *boot_;
    EpilogueModelMap map;
    const std::uint32_t index = b.read32(flow_ee::kStageIndex);
    if (index == 0) return map;
    const std::uint32_t names = GameFile(b, index).located(kIndexEpilogueNames, 1, "epilogue model names");
    if (b.read8(names) == 0) return map;
    const auto stride = static_cast<std::uint32_t>(b.read_string(names, kEpilogueNameLimit).size()) + 1;

    for (std::uint32_t j = 0; j < 3; ++j) {
        const std::string name = b.read_string(names + j * stride, kEpilogueNameLimit);
        if (name.empty() || map.contains(name)) continue;
        const CdaEntry* entry = b.archive.find(name + ".tmd");
        if (entry == nullptr) {
            map.emplace(name, std::vector<std::uint32_t>{});
            continue;
        }
        const ResourceList list = parse_resource_list(b.archive.read(*entry));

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
        }
        if (!list.models.empty())
            messages_.push_back("stage epilogue " + name + ": " + std::to_string(instances.size()) + " of " +
                                std::to_string(list.models.size()) + " models set up");
        map.emplace(name, std::move(instances));
    }
    return map;
}

}  // namespace mr
