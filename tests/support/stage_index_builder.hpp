#pragma once
// A stage's index file: a 0x20-byte header of offsets from the file's start (+0 the field file's
// name, +4 the stage epilogue's script names, +8 the music cues' two s16 block numbers, +0xC the AI
// data file's name, +0x10 the stage table file's name), then the parts in the order field name, AI
// data name, stage table name, cue block numbers and epilogue names last (so that a test that cuts
// the file cuts into the names).

#include "game/mission/boot/stage_setup.hpp"
#include "tests/support/le_bytes.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mr::test {

struct StageIndexBuilder {
    static constexpr std::uint32_t kHeaderSize = 0x20;

    std::string field_name;
    std::string ai_data_name;
    std::string stage_table_name;
    std::array<std::int16_t, 2> cue_blocks{0, 0};
    // Written one after another, each with its NUL; none: a single empty name (no epilogue).
    std::vector<std::string> epilogue_names;

    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> file(kHeaderSize, 0);
        const auto here = [&file](std::uint32_t word) {
            put_le32(file, word, static_cast<std::uint32_t>(file.size()));
        };
        const auto text = [&file](const std::string& s) {
            file.insert(file.end(), s.begin(), s.end());
            file.push_back(0);
        };
        here(stage_index::kFieldName);
        text(field_name);
        here(stage_index::kAiDataName);
        text(ai_data_name);
        here(stage_index::kStageTableName);
        text(stage_table_name);
        here(stage_index::kMusicCues);
        for (const std::int16_t block : cue_blocks) append_le16(file, static_cast<std::uint16_t>(block));
        here(stage_index::kEpilogueNames);
        if (epilogue_names.empty()) text("");
        for (const std::string& name : epilogue_names) text(name);
        return file;
    }
};

}  // namespace mr::test
