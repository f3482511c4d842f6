#pragma once
// Writes the front end's data of the boot executable for tests: the EE words and tables that the
// console game's executable brings into EE RAM (screen words, draw-queue arrays and capacities,
// GS block arrangement tables, campaign arrays, names, ...), placed at their EE addresses as
// PT_LOAD segments of a BootElfBuilder.
//
// A new FrontEndData holds the values the console game starts with; tests change or add what they
// need. Later writes to a byte replace earlier ones.

#include "tests/support/boot_elf_builder.hpp"
#include "tests/support/sound_data_builder.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace mr::test {

class FrontEndData {
public:
    // Entry arrays of the three draw-queue layers and their capacities.
    static constexpr std::array<std::uint32_t, 3> kLayerArrays = {0x2D0000, 0x2D1000, 0x2D2000};
    static constexpr std::array<std::int16_t, 3> kLayerCapacities = {64, 256, 64};

    // A 640 x 448 screen at the GS drawing offsets (2048 - 320, 2048 - 224) in 1/16 pixel, margins
    // 0, scissor 0, 0, 639, 447, rectangle depth 0, Z-buffer format 0, global 2D scale 1.0, the three
    // draw-queue layers above, and the GS's block arrangement of every pixel format.
    FrontEndData();

    FrontEndData& put8(std::uint32_t address, std::uint8_t value);
    FrontEndData& put16(std::uint32_t address, std::uint16_t value);
    FrontEndData& put32(std::uint32_t address, std::uint32_t value);
    FrontEndData& put_float(std::uint32_t address, float value);
    FrontEndData& put_double(std::uint32_t address, double value);  // low word first
    FrontEndData& put_bytes(std::uint32_t address, const std::vector<std::uint8_t>& bytes);
    // The text and its NUL.
    FrontEndData& put_string(std::uint32_t address, const std::string& text);

    FrontEndData& screen(std::int32_t width, std::int32_t lines);
    FrontEndData& margins(std::int32_t x, std::int32_t y);
    FrontEndData& primitive_offsets(std::int32_t x, std::int32_t y);
    FrontEndData& scissor(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom);
    FrontEndData& rect_depth(float depth);
    FrontEndData& zbuffer_format(std::int32_t format);
    FrontEndData& global_scale(float x, float y);
    FrontEndData& draw_queue_layer(int layer, std::uint32_t array, std::int16_t capacity);
    // Screen fade channel 0 or 1 standing at `level` (0..128; its target too, with no frames left,
    // so the frame step keeps it there) in the colour r, g, b.
    FrontEndData& fade(int channel, std::uint8_t r, std::uint8_t g, std::uint8_t b, float level);

    // Sound: the boot executable's sound records at EE 0x26A100 (64 bytes per sound-directory
    // entry), the copy of "VCINFO00.IK" that the sound boot leaves at EE 0x2C52F0, and the sound
    // words: effects, stream and music enable (EE 0x3A80D8, 0x3A80DC, 0x3A80E0) and the effect count
    // (the first word of the effect table copy, EE 0x2C2BB0).
    FrontEndData& sound_records(const std::vector<SoundEntryFields>& entries);
    FrontEndData& sound_directory(const std::vector<SoundEntryFields>& entries);
    FrontEndData& sound_words(std::int32_t effects, std::int32_t streams, std::int32_t music,
                              std::int32_t effect_count);

    // Calls `visit` with every byte written, by rising EE address.
    void for_each_byte(const std::function<void(std::uint32_t address, std::uint8_t value)>& visit) const;

    // Adds the data as PT_LOAD segments, runs of nearby bytes joined into one segment.
    void add_to(BootElfBuilder& elf) const;

private:
    // The bytes written, in 4 KiB pages of values and written-flags: tests put tens of thousands
    // of bytes, which a map of single bytes made the slowest part of many test programs.
    static constexpr std::uint32_t kPageBits = 12;
    static constexpr std::uint32_t kPageSize = 1u << kPageBits;
    struct Page {
        std::array<std::uint8_t, kPageSize> value{};
        std::array<bool, kPageSize> written{};
    };
    Page& page(std::uint32_t address);

    std::map<std::uint32_t, Page> pages_;
};

// The GS's numbering of the 32 blocks of a page, as the game's arrangement tables hold it, for a
// family of pixel formats: PSMCT32 (also PSMT8), PSMZ32, PSMCT16 (also PSMT4), PSMZ16, PSMCT16S,
// PSMZ16S.
enum class BlockFamily { ct32, z32, ct16, z16, ct16s, z16s };
std::array<std::uint8_t, 32> gs_block_arrangement(BlockFamily family);

}  // namespace mr::test
