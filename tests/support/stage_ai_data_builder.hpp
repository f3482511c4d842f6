#pragma once
// A stage AI data file (StageAiData): nine u32 section offsets from the file's start, then the
// sections in the order condition bytes, tile layers 0 and 1, sensor ranges, group parameters,
// member parameters, route choices, mission rules, tile layer 2. Sections left empty get their
// table's size of zeros (the tile layers tx x tz).

#include "game/machine/boot_image.hpp"
#include "game/mission/boot/stage_setup.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace mr::test {

struct StageAiData {
    std::array<std::uint8_t, 5> condition{};
    std::array<std::vector<std::uint8_t>, 3> layers;       // tile layers 0, 1, 2
    std::array<std::int16_t, 40 * 6> sensor_ranges{};      // group g kind k at 6 g + k
    std::array<std::uint8_t, 160> group_params{};
    std::array<std::uint8_t, 480> member_params{};
    std::vector<std::array<std::uint8_t, 5>> route_choices;
    std::int16_t route_choice_count = -1;  // -1: the number of rows
    std::vector<std::uint32_t> rules{0, 0};  // mission rules words

    std::vector<std::uint8_t> bytes(std::uint32_t tx, std::uint32_t tz) const {
        std::vector<std::uint8_t> out(36, 0);
        const auto offset = [&out](std::uint32_t entry) {
            const auto at = static_cast<std::uint32_t>(out.size());
            for (int i = 0; i < 4; ++i) out[entry + i] = static_cast<std::uint8_t>(at >> (8 * i));
        };
        const auto put = [&out](const auto& values) { out.insert(out.end(), values.begin(), values.end()); };
        const auto put16 = [&out](std::int32_t v) {
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        };
        const auto put32 = [&out](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        const auto layer = [&](int i) {
            std::vector<std::uint8_t> l = layers[i];
            l.resize(tx * tz, 0);
            put(l);
        };
        offset(0x00);
        put(condition);
        offset(0x04);
        layer(0);
        offset(0x08);
        layer(1);
        offset(0x0C);
        for (std::int16_t v : sensor_ranges) put16(v);
        offset(0x10);
        put(group_params);
        offset(0x14);
        put(member_params);
        offset(0x18);
        put16(route_choice_count < 0 ? static_cast<std::int32_t>(route_choices.size()) : route_choice_count);
        put16(0);
        for (const auto& row : route_choices) put(row);
        offset(0x1C);
        for (std::uint32_t w : rules) put32(w);
        offset(0x20);
        layer(2);
        return out;
    }
};

// Loads the stage AI data file of a map of tx x tz tiles (a negative size counts as 0) into the game
// heap as the stage files would, named "AI.DAT"; its EE address.
inline std::uint32_t load_stage_ai(BootImage& b, const StageAiData& ai, std::int16_t tx, std::int16_t tz) {
    const std::vector<std::uint8_t> bytes =
        ai.bytes(static_cast<std::uint32_t>(std::max<int>(tx, 0)), static_cast<std::uint32_t>(std::max<int>(tz, 0)));
    const std::uint32_t at = b.alloc(static_cast<std::uint32_t>(bytes.size()), 16, 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) b.write8(at + static_cast<std::uint32_t>(i), bytes[i]);
    b.write32(stage_ee::kAiDataFile, at);
    b.write_string(stage_ee::kAiDataName, "AI.DAT");
    return at;
}

}  // namespace mr::test
