#pragma once
// The stages the mission boot's fuzz targets set up, shared with the seed writer so that the seeds
// are files of the very stage each target boots.
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/model_file_builder.hpp"
#include "tests/support/stage_fixture.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace mr::fuzz {

// The small stage (a 4 x 3 map, two tile types, two object kinds, one extra object) with every
// model a one-bone model file: the map build instances them with the game's own model routines.
inline test::StageFixture stage_map_fixture() {
    test::StageFixture stage = test::small_stage_fixture();
    stage.model_file(test::ModelFileBuilder(1).build());
    return stage;
}

// The files of a stage's archive that the mission load's target replaces, in archive order (a name
// the archive holds twice once), each with room for twice its size and 4 KiB more.
inline std::vector<std::pair<std::string, std::size_t>> mission_load_rooms(const test::CdaArchiveBuilder& archive) {
    std::vector<std::pair<std::string, std::size_t>> rooms;
    for (const auto& file : archive.files()) {
        if (std::any_of(rooms.begin(), rooms.end(), [&](const auto& r) { return r.first == file.name; })) continue;
        rooms.emplace_back(file.name, 2 * std::size_t{file.size} + 4096);
    }
    return rooms;
}

}  // namespace mr::fuzz
