#pragma once
// The stages the mission boot's fuzz targets set up, shared with the seed writer so that the seeds
// are files of the very stage each target boots.
#include "tests/support/model_file_builder.hpp"
#include "tests/support/stage_fixture.hpp"

namespace mr::fuzz {

// The small stage (a 4 x 3 map, two tile types, two object kinds, one extra object) with every
// model a one-bone model file: the map build instances them with the game's own model routines.
inline test::StageFixture stage_map_fixture() {
    test::StageFixture stage = test::small_stage_fixture();
    stage.model_file(test::ModelFileBuilder(1).build());
    return stage;
}

}  // namespace mr::fuzz
