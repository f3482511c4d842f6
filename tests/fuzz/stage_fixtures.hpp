#pragma once
// The stages the mission boot's fuzz targets set up, shared with the seed writer so that the seeds
// are files of the very stage each target boots.
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/model_file_builder.hpp"
#include "tests/support/stage_fixture.hpp"
#include "tests/support/stage_index_builder.hpp"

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

// The stage index file of the mission flow's reads (stage_index): three epilogue names, each a
// script the archive holds (one end command), and music cue blocks 3 and 4; its room: the index
// file, with room for twice its size and 4 KiB more.
struct StageIndexFiles {
    static constexpr const char* kIndexFile = "stages/stage05/idx0.bin";
    static test::StageIndexBuilder index() {
        test::StageIndexBuilder index;
        index.field_name = test::StageFixture::kFieldFileName;
        index.ai_data_name = "stages/ai/stg05/a0.ai";
        index.stage_table_name = test::StageFixture::kStageTableFileName;
        index.cue_blocks = {3, 4};
        index.epilogue_names = {"ep/s5a", "ep/s5b", "ep/s5c"};
        return index;
    }
    test::CdaArchiveBuilder archive;
    std::vector<std::pair<std::string, std::size_t>> rooms;
    StageIndexFiles() {
        const std::vector<std::uint8_t> file = index().bytes();
        archive.add(kIndexFile, file);
        for (const std::string& name : index().epilogue_names)
            archive.add(name + ".bin", std::vector<std::uint8_t>(4, 0));
        rooms = {{kIndexFile, 2 * file.size() + 4096}};
    }
};

}  // namespace mr::fuzz
