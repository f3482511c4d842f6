#pragma once
// The stage's texture banks and map at mission boot, on the BootImage's EE RAM: the upload of the
// stage's own banks, the map build (TerrainMapHeader, tiles, objects, attribute layers, model
// instances, cell planes; terrain_map.hpp), the map's view modes with their clip values and
// instance pools, the freeing of a model instance, the map background, and the clip volume.
// The front end's ROUTE SETUP calls `map_set_view_mode`, `set_clip_volume` and `map_object_free`
// on the same EE RAM.
//
// EE addresses are taken modulo 32 MiB; an access past the image throws std::out_of_range, heap
// exhaustion the heap's "heap exhausted" error, a missing archive file the loader's error.

#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/boot_image.hpp"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace mr {

// EE words of the map (the screen words are those of ee_draw_state.hpp).
namespace map_ee {
inline constexpr std::uint32_t kFieldFile = 0x3A880C;    // the stage's field file
inline constexpr std::uint32_t kMapTable = 0x370B28;     // 12 bytes per map number 0..99
inline constexpr std::uint32_t kBackgroundRecorded = 0x3A8308;
inline constexpr std::uint32_t kBackground = 0x3A8874;
inline constexpr std::uint32_t kMapSize = 0x3A886C;  // s16 W, then s16 D
inline constexpr std::uint32_t kMapWord8Source = 0x3A7DD0;
inline constexpr std::uint32_t kMapModelCount = 0x370FF4;  // s16
inline constexpr std::uint32_t kPoolSizesA = 0x370FE0;     // u16 per view mode
inline constexpr std::uint32_t kPoolSizesB = 0x370FE8;
inline constexpr std::uint32_t kBackgroundRgb = 0x3A802C;  // three s32
inline constexpr std::uint32_t kColourBytesB = 0x267A90;
inline constexpr std::uint32_t kFogColour = 0x310CA8;  // three bytes
inline constexpr std::uint32_t kBackgroundWord38 = 0x310D18;  // s16
inline constexpr std::uint32_t kClipValues = 0x371040;        // f32 at +0, +4, +12, +16, +20, +28
inline constexpr std::uint32_t kClipLimits = 0x3A73D8;        // four f32 L0..L3
inline constexpr std::uint32_t kClipVolume = 0x23BAB8;        // f32 record
}  // namespace map_ee

// The map descriptor (h; s16 member indexes into the data file or the texture bundle).
namespace map_descriptor {
inline constexpr std::uint32_t kBankCount = 2;
inline constexpr std::uint32_t kBanks = 22;
inline constexpr std::uint32_t kTileTypeCount = 6;
inline constexpr std::uint32_t kTileModels = 44;
inline constexpr std::uint32_t kCellBlocks = 556;
inline constexpr std::uint32_t kKindCount = 10;
inline constexpr std::uint32_t kKindModels = 1070;
inline constexpr std::uint32_t kKindDescriptors = 1582;
inline constexpr std::uint32_t kHasExtraHeader = 12;
inline constexpr std::uint32_t kExtraHeader = 2094;
inline constexpr std::uint32_t kExtraCount = 14;
inline constexpr std::uint32_t kExtraModels = 2096;
inline constexpr std::uint32_t kExtraDescriptors = 2112;
inline constexpr std::uint32_t kHasBackground = 20;
inline constexpr std::uint32_t kBackgrounds = 2142;
inline constexpr std::uint32_t kTileGrid = 42;
inline constexpr std::uint32_t kPlacements = 1068;
inline constexpr std::uint32_t kLayerBase = 2128;
inline constexpr std::uint32_t kLayers = 2130;
inline constexpr std::uint32_t kMapModel = 2162;
}  // namespace map_descriptor

// Signed reads of the boot image's EE RAM, as the map code takes its counts and offsets.
inline std::int16_t boot_s16(const BootImage& boot, std::uint32_t address) {
    return static_cast<std::int16_t>(boot.read16(address));
}
inline std::int32_t boot_s32(const BootImage& boot, std::uint32_t address) {
    return static_cast<std::int32_t>(boot.read32(address));
}

// The stage's texture list (stage table + the s32 at +0x0C): each bank loaded, moved by its slot
// and steps, uploaded at base 0 and freed; then the "stage textures: " log line.
void stage_textures_upload(BootImage& boot, std::uint32_t stage_table);

// Builds (or reuses, from EE 0x3A8304 and 0x3A8308) the stage's map and background, sets view mode
// 2, the background and fog colours and the map size words, and logs the "map: " line. A descriptor
// with more tile types, object kinds or extra objects than the header holds (256, 256, 8) is
// refused with std::runtime_error before anything is written.
void map_build(BootImage& boot);
// A new TerrainMapHeader for map number n (above 99: 99) and background choice; the background's
// bank chain (a heap copy) into `background_bank`, 0 without one.
std::uint32_t map_load(BootImage& boot, std::int32_t number, std::int32_t choice,
                       std::uint32_t& background_bank);
void map_layers_setup(BootImage& boot, std::uint32_t map);
// n instances of 328 bytes (tag) into the word `out`, one per model; bone links from the
// descriptor bytes at +offset; the largest bone count into `out_bones` (0: none).
void map_kind_instances(BootImage& boot, std::int32_t n, std::uint32_t descriptors, std::uint32_t models,
                        std::uint32_t out, std::uint32_t out_bones, std::uint32_t offset, std::uint8_t tag,
                        bool force);
// The two planes of every cell of every tile type, into the plane table at `planes`. Over a view,
// so that a test image can be laid out with the same planes.
void map_cell_planes(EeView ee, std::uint32_t map, std::uint32_t planes);
// One plane (point, normal) from a triangle of three (x, y, z) corners; nothing is written for a
// triangle whose normalised edges are parallel. `edge_minimum`: edges shorter than it stay raw.
void plane_from_triangle(EeView ee, std::uint32_t destination, const std::array<float, 9>& triangle,
                         double edge_minimum);
void instance_reset_bone_scales(BootImage& boot, std::uint32_t instance);

// View modes (0..2; other values are clamped).
void map_set_view_mode(BootImage& boot, std::uint32_t map, std::int32_t mode);
void map_clip_values(BootImage& boot, float a, float b, float c, float d, float e, float f);
void map_instance_pool(BootImage& boot, std::uint32_t map, std::uint32_t sizes, std::uint32_t count_word,
                       std::uint32_t pool_word, std::uint32_t template_word, std::uint32_t capacity_word,
                       std::uint8_t tag);
void map_object_free(BootImage& boot, std::uint32_t instance, bool free_models);
// The background record (40 bytes, tag 66) over a chain of three banks.
std::uint32_t map_background_build(BootImage& boot, std::uint32_t chain);
std::uint32_t background_sprite(BootImage& boot, std::uint32_t bank, std::int32_t flag, float scale,
                                std::uint32_t block_offset);

// The clip volume record at EE 0x23BAB8 from a screen rectangle and depth range.
void set_clip_volume(BootImage& boot, std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1,
                     std::int32_t near, std::int32_t far);

// A GS state PacketBuffer of n bytes: its write pointer moved past the first 32 bytes, the
// register writes (register, value) as A+D pairs, then sealed (with the end flag when eop is 1).
std::uint32_t boot_state_packet(BootImage& boot, std::uint32_t n,
                                std::initializer_list<std::pair<std::uint64_t, std::uint64_t>> registers,
                                std::uint32_t eop = 0);

}  // namespace mr
