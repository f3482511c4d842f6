#pragma once
// Animated model instances in a mission image: instances with bones hung by index, track blocks
// of track sets and programs, motion tables, and the track records as words.

#include "tests/support/mission_image_builder.hpp"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace mr::test {

using TrackWords = std::vector<std::uint32_t>;
using Rows = std::array<float, 9>;  // rotation rows 0..2, three floats each

// Track records.
namespace track {
TrackWords end();                                                    // opcode 0
TrackWords wait(std::int32_t duration);                              // 2
TrackWords rotation(const Rows& m);                                  // 4
TrackWords translation(float x, float y, float z);                   // 5
TrackWords lerp_rotation(std::int32_t duration, const Rows& m);      // 6
TrackWords lerp_translation(std::int32_t duration, float x, float y, float z);  // 7
TrackWords step_rotation(std::int32_t steps, const Rows& m);         // 8
TrackWords loop();                                                   // 9
TrackWords raw(std::initializer_list<std::uint32_t> words);
TrackWords program(std::initializer_list<TrackWords> records);
}  // namespace track

// A channel program for one bone (a bone above 0x7F in a packed block is stored as its byte).
struct TrackEntry {
    std::int32_t bone = 0;
    TrackWords program;
};
struct TrackSet {
    std::vector<TrackEntry> channel0;
    std::vector<TrackEntry> channel1;
};

// A track block's words: header (bit 31 with packed entries), set offsets, then every set followed
// by its programs; offsets from the block's start.
TrackWords track_block(const std::vector<TrackSet>& sets, bool packed = false);
// A motion table's bytes: count, the scripts' offsets from the table, then the scripts (halfwords).
std::vector<std::uint8_t> motion_table(const std::vector<std::vector<std::uint16_t>>& scripts);

class AnimationBuilder {
public:
    // Places everything from `base` up (zeroed, 16-byte aligned).
    AnimationBuilder(MissionImageBuilder& image, std::uint32_t base) : image_(image), next_(base) {}

    std::uint32_t alloc(std::uint32_t bytes);

    // An instance at a new address with bones hung by the given parent indices (-1: root):
    // identity local matrices, zero translations, world matrix and position arrays, the bone order
    // by depth (equal depths by index), a model record (flags 0), speed 1.0, rotation slots free.
    std::uint32_t instance(const std::vector<int>& parents);
    // The same over an instance record that exists (a slot or template instance).
    void instance_at(std::uint32_t inst, const std::vector<int>& parents);
    // Both draw-word arrays of `block` bytes per bone, every word `fill` + its index.
    void draw_words(std::uint32_t inst, std::uint32_t block, std::uint32_t fill);
    std::uint32_t bone(std::uint32_t inst, int b) const;
    // The template instance (+20) of a 348-byte type entry, with draw words; its address.
    std::uint32_t type_template(std::uint32_t entry, const std::vector<int>& parents, std::uint32_t block,
                                std::uint32_t fill);
    // Arrays for all 18 instances of unit model table k (after MissionImageBuilder::unit_model_tables),
    // `bones` bones each.
    void slot_instances(int k, std::uint32_t bones, std::uint32_t block);

    // A track block of the sets, bound to the instance (+68, header copy at +76).
    std::uint32_t tracks(std::uint32_t inst, const std::vector<TrackSet>& sets, bool packed = false);
    // A motion table of the scripts (halfwords), bound to the instance (+92 = count + 1, +96).
    std::uint32_t motions(std::uint32_t inst, const std::vector<std::vector<std::uint16_t>>& scripts);
    // Motion n's script address (n from 1) in the latest table.
    std::uint32_t script(int n) const { return scripts_.at(static_cast<std::size_t>(n - 1)); }

    void put_rows(std::uint32_t address, const Rows& m);

private:
    MissionImageBuilder& image_;
    std::uint32_t next_;
    std::vector<std::uint32_t> scripts_;
};

}  // namespace mr::test
