// The stage's texture banks and the map build (FUN_0016e008, FUN_0016eab8).
#include "game/mission/boot/map_build.hpp"
#include "game/frontend/route_view.hpp"
#include "game/frontend/route_tables.hpp"

#include "game/frontend/file_members.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/machine/game_file.hpp"
#include "game/machine/game_file_error.hpp"
#include "game/machine/heap_copy.hpp"
#include "game/mission/boot/stage_lists.hpp"
#include "game/mission/boot/stage_tables.hpp"
#include "game/mission/boot/terrain_map.hpp"
#include "game/mission/effects/model_instances.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace mr {

namespace {

namespace d = map_descriptor;
using namespace terrain;

constexpr std::uint32_t kLayerClutBlock = 6688;
constexpr std::uint32_t kLayerImageBlock = 4480;
constexpr std::uint32_t kLayerPsm = 19;  // PSMT8
constexpr std::uint32_t kClutUploadBytes = 192;
constexpr std::uint64_t kFogColourRegister = 0x3D;  // FOGCOL

// What the map build reads and rewrites of the data file's members, counted from their starts: the
// tile grid's width and depth, a tile type's cell block (corner heights, cell flags and cell words),
// an object descriptor's flag word and bone link bytes, the extra object list's count, the layer
// base's two heights, and an attribute layer as the build rewrites it in place (its bank header,
// its CLUT header after it and its image header at +1056).
constexpr std::uint64_t kGridHeadBytes = 4, kCellBlockBytes = kCellWords + 200, kDescriptorBytes = 18,
                        kExtraHeadBytes = 2, kLayerBaseBytes = 4, kAttributeLayerBytes = 1056 + 16,
                        kBankHeaderBytes = 16;

// Member m of a loaded file (the file + the u32 at file + 8m; its size the u32 after it), its row
// and its first `length` bytes held to the file.
std::uint32_t member(const BootImage& boot, std::uint32_t file, std::int32_t m, std::uint64_t length) {
    return GameFile(boot, file).row_member(static_cast<std::uint32_t>(m), length);
}
// The member whose index is the s16 at the descriptor's field.
std::uint32_t member_at(const BootImage& boot, std::uint32_t file, std::uint32_t field, std::uint64_t length) {
    return member(boot, file, boot_s16(boot, field), length);
}

void refuse_count(const char* what, std::int32_t count, std::int32_t limit) {
    if (count > limit)
        throw std::runtime_error("map: " + std::to_string(count) + " " + what + " (at most " +
                                 std::to_string(limit) + ")");
}

// Marks the instance's first bone as a map model's; an instance without bones has none to mark.
void mark_map_model(BootImage& boot, std::uint32_t instance) {
    if (boot_s32(boot, instance + kInstanceBoneCount) <= 0) return;
    const std::uint32_t flags = boot.read32(instance + kInstanceBones) + kBoneFlags;
    boot.write32(flags, boot.read32(flags) | kBoneFlagMapModel);
}

// What the terrain queries and the map pass of every tick follow through the data file, held to
// it on the map as its build leaves it (the layers it rewrites in place may lie over these tables,
// and the view mode's change then puts the placement table back as it was loaded):
//  - the tile table (4 bytes per tile after the grid's head), whose model number picks the tile's
//    source instance among the tile models;
//  - the placement table: a row {u16 count, u16 first} per tile, then 6-byte placements from the
//    table + 4 x the header's s16 tile count on, whose kind byte picks the object's source
//    instance among the kinds' (0: none);
//  - each kind's descriptor's kind after destruction (+10), which the damage writes into the
//    placement.
// The map pass copies a source instance's bones and draw blocks into a pooled instance made for
// the most bones of the map's models, and a map object's damage rewrites the kind and hit points
// of the placement a query found: a row, a placement, a model number or a kind outside these
// tables would steer those writes over the heap. A query names tile W x tz + tx of the grid; a
// grid without tiles has none to name, and one of more tiles than the header's s16 count holds
// starts its placements among its rows.
constexpr std::uint32_t kPlacementRowBytes = 4, kPlacementBytes = 6, kTileEntryBytes = 4;
constexpr std::uint32_t kDestroyedKind = 10;

void hold_map_tables(const BootImage& boot, std::uint32_t map) {
    const GameFile data(boot, boot.read32(map + kDataFile));
    const std::int16_t width = boot_s16(boot, map + kWidth), depth = boot_s16(boot, map + kDepth);
    const std::int32_t tiles = std::int32_t{width} * depth;
    if (width <= 0 || depth <= 0 || tiles > 0x7FFF)
        throw std::runtime_error("map: a tile grid of " + std::to_string(width) + " x " + std::to_string(depth) +
                                 " tiles");
    const auto n = static_cast<std::uint32_t>(tiles);
    // "<what> <value> lies outside the <count> <table> of <file>"
    const auto refuse = [&](const std::string& what, std::uint32_t value, std::uint32_t count, const char* table) {
        throw GameFileError(what + " " + std::to_string(value) + " lies outside the " + std::to_string(count) + " " +
                                table + " of " + data.label(),
                            data.label());
    };

    const std::uint32_t tile_table = boot.read32(map + kTileTable);
    data.check(tile_table, std::uint64_t{kTileEntryBytes} * n, "tile table");
    const auto tile_models = static_cast<std::uint32_t>(std::max<std::int32_t>(boot_s16(boot, map + kTileTypeCount), 0));
    for (std::uint32_t t = 0; t < n; ++t) {
        const std::uint32_t model = boot.read8(tile_table + kTileEntryBytes * t);
        if (model >= tile_models) refuse("tile " + std::to_string(t) + "'s model", model, tile_models, "tile models");
    }

    // Kind 0 is the empty entry, in a placement and after a destruction alike.
    const auto kinds = static_cast<std::uint32_t>(std::max<std::int32_t>(boot_s16(boot, map + kKindCount), 0));
    for (std::uint32_t k = 0; k < kinds; ++k) {
        const std::uint32_t destroyed = boot.read8(boot.read32(map + kKindDescriptors + 4 * k) + kDestroyedKind);
        if (destroyed != 0 && destroyed >= kinds)
            refuse("object kind " + std::to_string(k) + "'s destroyed kind", destroyed, kinds, "kinds");
    }

    const std::uint32_t table = boot.read32(map + kPlacements);
    data.check(table, std::uint64_t{kPlacementRowBytes} * n, "object placement rows");
    const std::uint32_t placements = table + kPlacementRowBytes * n;
    // The placements the rows name, [first, first + count) each; rows may share them, so each is
    // looked at once.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> named;
    for (std::uint32_t t = 0; t < n; ++t) {
        const std::uint32_t count = boot.read16(table + kPlacementRowBytes * t);
        const std::uint32_t first = boot.read16(table + kPlacementRowBytes * t + 2);
        const std::uint32_t at = placements + kPlacementBytes * first;
        const std::uint64_t bytes = std::uint64_t{kPlacementBytes} * count;
        if (!data.holds(at, bytes)) data.check(at, bytes, "object placements of tile " + std::to_string(t));
        if (count != 0) named.emplace_back(first, first + count);
    }
    std::sort(named.begin(), named.end());
    std::uint32_t next = 0;  // placements below it are looked at
    for (const auto& [first, end] : named) {
        for (std::uint32_t i = std::max(first, next); i < end; ++i) {
            const std::uint32_t kind = boot.read8(placements + kPlacementBytes * i);
            if (kind != 0 && kind >= kinds) refuse("object placement " + std::to_string(i) + "'s kind", kind, kinds, "kinds");
        }
        next = std::max(next, end);
    }
}

// ceil(log2 v), 0 for v up to 1.
std::uint32_t log2_ceiling(std::uint32_t v) {
    std::uint32_t k = 0;
    while (k < 32 && (std::uint64_t{1} << k) < v) ++k;
    return k;
}

}  // namespace

void stage_textures_upload(BootImage& boot, std::uint32_t stage_table) {
    const std::uint32_t list = stage_table_part(boot, stage_table, StageTable::kTextures, 1).base();
    const std::uint32_t n = boot.read8(list);
    std::uint32_t p = list + 1;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::string name = boot.read_string(p, BootImage::kNameLimit);
        p = boot.skip_string(p);
        const std::int32_t slot = boot.read8(p);
        const auto factor = [&](std::uint32_t k) {
            return static_cast<std::int32_t>(static_cast<std::int8_t>(boot.read8(p + k)));
        };
        const std::int32_t image_step = factor(1) * factor(2);
        const std::int32_t clut_step = factor(3) * factor(4);
        p += 5;
        const std::uint32_t handle = bank_handle_load(boot, name, 0);
        const std::uint32_t bank = boot.read32(handle);
        bank_rebase(boot, bank, slot, image_step, clut_step);
        bank_upload(boot, bank, 0);
        bank_handle_free(boot, handle);
    }
    boot_log_line(boot, "stage textures: " + std::to_string(n) + " banks uploaded (FUN_0016e008)");
}

void map_build(BootImage& boot) {
    const std::uint32_t field = boot.read32(map_ee::kFieldFile);
    const GameFile field_file(boot, field);
    const std::int32_t number = boot.read8(field_file.located(0, 1, "map number"));
    const std::int32_t choice = boot.read8(field_file.located(4, 1, "background choice"));

    std::uint32_t map = boot.read32(route_ee::kMapHeaderWord);
    std::uint32_t bank = 0;
    if (map == 0) map = map_load(boot, number, choice, bank);
    boot.write32(route_ee::kMapHeaderWord, map);
    std::uint32_t background = boot.read32(map_ee::kBackgroundRecorded);
    if (background == 0 && bank != 0) background = map_background_build(boot, bank);
    boot.write32(map_ee::kBackgroundRecorded, background);

    boot.write32(world_ee::kMap, map);
    boot.write32(map_ee::kBackground, background);
    map_set_view_mode(boot, map, 2);
    hold_map_tables(boot, map);

    // Colours from the background record (from EE 0x20.. and 0x1C.. without one, as the game reads).
    const std::uint32_t e = background;
    const std::uint8_t r = boot.read8(e + 32), g = boot.read8(e + 33), b = boot.read8(e + 34);
    boot.write8(route_view_ee::kFogColour + 3, 128);
    boot.write32(map_ee::kBackgroundRgb, r);
    boot.write32(map_ee::kBackgroundRgb + 4, g);
    boot.write32(map_ee::kBackgroundRgb + 8, b);
    boot.write8(map_ee::kColourBytesB, r);
    boot.write8(route_view_ee::kFogColour, r);
    boot.write8(map_ee::kColourBytesB + 1, g);
    boot.write8(route_view_ee::kFogColour + 1, g);
    boot.write8(map_ee::kColourBytesB + 2, b);
    boot.write8(route_view_ee::kFogColour + 2, b);
    boot.write8(map_ee::kColourBytesB + 3, 128);
    for (std::uint32_t i = 0; i < 3; ++i) boot.write8(map_ee::kFogColour + i, boot.read8(e + 28 + i));

    // The fog colour packet: built, then its block given back (the word keeps the address).
    const std::uint32_t packet = packet_alloc(boot, 64);
    boot.write32(route_view_ee::kStatePacket, packet);
    boot.write32(packet + kPacketWrite, boot.read32(packet + kPacketWrite) + 32);
    packet_add_reg(boot, packet, kFogColourRegister, boot.read32(map_ee::kFogColour) & 0xFFFFFF);
    packet_buffer_seal(boot, packet, 1);
    boot.heap.free(packet);

    boot.write16(e + 38, boot.read16(map_ee::kBackgroundWord38));
    const std::int16_t width = boot_s16(boot, map + kWidth), depth = boot_s16(boot, map + kDepth);
    boot.write16(map_ee::kMapSize + 2, static_cast<std::uint16_t>(depth));
    boot.write16(map_ee::kMapSize, static_cast<std::uint16_t>(width));
    boot_log_line(boot, "map: " + hex32_text(map) + " " + std::to_string(width) + "x" +
                            std::to_string(depth) + " tiles, " +
                            std::to_string(boot_s16(boot, map + kTileTypeCount)) +
                            " tile types, background " + hex32_text(background) + " (FUN_0016eab8)");
}

std::uint32_t map_load(BootImage& boot, std::int32_t number, std::int32_t choice,
                       std::uint32_t& background_bank) {
    const std::uint32_t row = map_ee::kMapTable + 12 * static_cast<std::uint32_t>(std::min(number, 99));
    const std::uint32_t h = boot.read32(row + 8);
    const std::int32_t tile_types = boot_s16(boot, h + d::kTileTypeCount);
    const std::int32_t kinds = boot_s16(boot, h + d::kKindCount);
    const std::int32_t extras = boot_s16(boot, h + d::kExtraCount);
    // The header has room for this many; a larger count would write over the fields after it.
    refuse_count("tile types", tile_types, kMaxTileTypes);
    refuse_count("object kinds", kinds, kMaxKinds);
    refuse_count("extra objects", extras, kMaxExtras);

    const std::uint32_t m = boot.alloc_zeroed(kHeaderSize, 16, kHeaderTag);
    boot.write32(m + kMapWord8, boot.read32(map_ee::kMapWord8Source));
    boot.write8(m + kViewMode, 2);
    boot.write8(m + kViewState, 0);
    boot.write16(m + kMapModelCount, boot.read16(map_ee::kMapModelCount));
    boot.write32(m + kWord19544, 0);

    boot.write32(m + kDescriptor, h);
    const std::uint32_t data = boot.loader.load(boot.read_string(boot.read32(row), BootImage::kNameLimit));
    boot.write32(m + kDataFile, data);
    const std::uint32_t bundle = boot.loader.load_top(boot.read_string(boot.read32(row + 4), BootImage::kNameLimit));
    boot.write32(m + kBundle, bundle);

    for (std::int32_t t = 0; t < tile_types; ++t)
        boot.write32(m + kTileModels + 4 * t,
                     heap_copy_table_entry(boot, bundle, boot_s16(boot, h + d::kTileModels + 2 * t)));
    for (std::int32_t k = 0; k < kinds; ++k)
        boot.write32(m + kKindModels + 4 * k,
                     heap_copy_table_entry(boot, bundle, boot_s16(boot, h + d::kKindModels + 2 * k)));
    for (std::int32_t n = 0; n < extras; ++n)
        boot.write32(m + kExtraModels + 4 * n,
                     heap_copy_table_entry(boot, bundle, boot_s16(boot, h + d::kExtraModels + 2 * n)));
    const std::int32_t banks = boot_s16(boot, h + d::kBankCount);
    for (std::int32_t n = 0; n < banks; ++n)
        bank_upload(boot,
                    bank_chain_in_file(boot, GameFile(boot, bundle),
                                       member_at(boot, bundle, h + d::kBanks + 2 * n, kBankHeaderBytes)),
                    0);

    const std::uint32_t grid = member_at(boot, data, h + d::kTileGrid, kGridHeadBytes);
    const std::int16_t width = boot_s16(boot, grid), depth = boot_s16(boot, grid + 2);
    boot.write16(m + kWidth, static_cast<std::uint16_t>(width));
    boot.write32(m + kTileTable, grid + 4);
    boot.write16(m + kDepth, static_cast<std::uint16_t>(depth));
    boot.write32(m + kTileGrid, grid);
    boot.write16(m + kTileCount, static_cast<std::uint16_t>(width * depth));
    boot.write16(m + kTileTypeCount, static_cast<std::uint16_t>(tile_types));
    for (std::int32_t t = 0; t < tile_types; ++t)
        boot.write32(m + kCellBlocks + 4 * t, member_at(boot, data, h + d::kCellBlocks + 2 * t, kCellBlockBytes));

    const std::uint32_t tiles =
        boot.alloc(static_cast<std::uint32_t>(tile_types) * kModelInstanceSize, 16, 70);
    boot.write32(m + kTileInstances, tiles);
    std::int32_t bones = 0;
    for (std::int32_t t = 0; t < tile_types; ++t) {
        const std::uint32_t instance = tiles + static_cast<std::uint32_t>(t) * kModelInstanceSize;
        instance_create(boot, {instance, boot.read32(m + kTileModels + 4 * t), 0, 0, 0, 0});
        instance_reset_bone_scales(boot, instance);
        mark_map_model(boot, instance);
        bones = std::max(bones, boot_s32(boot, instance + kInstanceBoneCount));
    }
    boot.write16(m + kTileBones, static_cast<std::uint16_t>(bones));
    map_instance_pool(boot, m, map_ee::kPoolSizesA, m + kPoolACount, m + kPoolA, m + kTileInstances,
                      m + kTileBones, 70);
    boot.write8(m + kByte19539, 10);
    boot.write8(m + kByte19538, 10);

    const std::int32_t placements = boot_s16(boot, h + d::kPlacements);
    // The view mode change copies the placements back over the member, its whole size.
    const GameFile data_file(boot, data);
    boot.write32(m + kPlacements, data_file.sized_member(static_cast<std::uint32_t>(placements)));
    boot.write32(m + kPlacementsCopy, heap_copy_table_entry(boot, data, placements));
    boot.write16(m + kPlacementsSize, data_file.member_size(static_cast<std::uint32_t>(placements)) & 0xFFFF);
    boot.write16(m + kKindCount, static_cast<std::uint16_t>(kinds));
    for (std::int32_t k = 0; k < kinds; ++k)
        boot.write32(m + kKindDescriptors + 4 * k, member_at(boot, data, h + d::kKindDescriptors + 2 * k, kDescriptorBytes));
    map_kind_instances(boot, kinds, m + kKindDescriptors, m + kKindModels, m + kKindInstances, m + kKindBones,
                       11, 71, false);
    map_instance_pool(boot, m, map_ee::kPoolSizesB, m + kPoolBCount, m + kPoolB, m + kKindInstances,
                      m + kKindBones, 71);

    const std::uint32_t extra_header =
        boot.read16(h + d::kHasExtraHeader) != 0 ? member_at(boot, data, h + d::kExtraHeader, kExtraHeadBytes) : 0;
    boot.write32(m + kExtraHeader, extra_header);
    boot.write16(m + kExtraCount, static_cast<std::uint16_t>(extras));
    if (extras != 0) boot.write16(extra_header, static_cast<std::uint16_t>(extras));
    for (std::int32_t n = 0; n < extras; ++n)
        boot.write32(m + kExtraDescriptors + 4 * n,
                     member_at(boot, data, h + d::kExtraDescriptors + 2 * n, kDescriptorBytes));
    map_kind_instances(boot, extras, m + kExtraDescriptors, m + kExtraModels, m + kExtraInstances, 0, 14, 72,
                       false);

    const std::int32_t models = boot_s16(boot, m + kMapModelCount);
    const std::uint32_t model_instances =
        boot.alloc(static_cast<std::uint32_t>(models) * kModelInstanceSize, 16, 68);
    boot.write32(m + kMapModelInstances, model_instances);
    const auto model_member = static_cast<std::uint32_t>(boot_s16(boot, h + d::kMapModel));
    const std::uint32_t model = data_file.sized_member(model_member);
    const std::uint32_t model_size = data_file.member_size(model_member);
    boot.write32(m + kMapModel, model);
    for (std::int32_t i = 0; i < models; ++i) {
        const std::uint32_t copy = boot.alloc(model_size, 16, 68);
        for (std::uint32_t b = 0; b < model_size; ++b) boot.write8(copy + b, boot.read8(model + b));
        const std::uint32_t instance = model_instances + static_cast<std::uint32_t>(i) * kModelInstanceSize;
        instance_create(boot, {instance, copy, 0, 0, 0, 0});
        instance_reset_bone_scales(boot, instance);
    }

    boot.write8(m + kByte19537, 1);
    boot.write32(m + kLayerBase, member_at(boot, data, h + d::kLayerBase, kLayerBaseBytes));
    for (std::uint32_t k = 0; k < kLayers; ++k)
        boot.write32(m + kLayerMembers + 4 * k,
                     member_at(boot, data, h + d::kLayers + 2 * k, k < 5 ? kAttributeLayerBytes : kBankHeaderBytes));
    map_layers_setup(boot, m);

    // Zeroed, so that a plane that a degenerate triangle leaves unwritten reads as parallel to the
    // probe and is reported, instead of holding whatever the heap held.
    const std::uint32_t planes =
        boot.alloc_zeroed(static_cast<std::uint32_t>(tile_types) * kPlaneTypeSize, 16, kPlaneTag);
    boot.write32(terrain::kPlaneTable, planes);
    map_cell_planes(boot.ee(), m, planes);

    // The background chain's copy, held to itself: the background record follows its banks' offsets
    // to their blocks (sprites, upload packets, the first CLUT entries it copies).
    background_bank =
        boot.read16(h + d::kHasBackground) != 0
            ? pack_bank_chain_copy(boot, bundle, static_cast<std::uint32_t>(boot_s16(boot, h + d::kBackgrounds + 2 * choice)))
            : 0;
    boot.heap.free(bundle);
    boot.write32(m + kBundle, 0);
    return m;
}

void map_kind_instances(BootImage& boot, std::int32_t n, std::uint32_t descriptors, std::uint32_t models,
                        std::uint32_t out, std::uint32_t out_bones, std::uint32_t offset, std::uint8_t tag,
                        bool force) {
    const std::uint32_t instances = boot.alloc(static_cast<std::uint32_t>(n) * kModelInstanceSize, 16, tag);
    boot.write32(out, instances);
    std::int32_t bones = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t instance = instances + static_cast<std::uint32_t>(i) * kModelInstanceSize;
        instance_create(boot, {instance, boot.read32(models + 4 * i), 0, 0, 0, 0});
        instance_reset_bone_scales(boot, instance);
        const std::uint32_t descriptor = boot.read32(descriptors + 4 * i);
        if (force || (boot.read16(descriptor) & 0x1000) != 0) mark_map_model(boot, instance);
        // Four bone link slots: +280 the bone, +296 the float.
        const std::int32_t count = std::min(boot_s32(boot, instance + kInstanceBoneCount), 4);
        for (std::int32_t j = 0; j < count; ++j) {
            const std::uint8_t link = boot.read8(descriptor + offset + j);
            if (link == 0) continue;
            boot.write32(instance + 280 + 4 * j, static_cast<std::uint32_t>(j));
            boot.write_float(instance + 296 + 4 * j, -static_cast<float>(link));
        }
        bones = std::max(bones, boot_s32(boot, instance + kInstanceBoneCount));
    }
    if (out_bones != 0) boot.write16(out_bones, static_cast<std::uint16_t>(bones));
}

void map_layers_setup(BootImage& boot, std::uint32_t map) {
    const std::uint32_t base = boot.read32(map + kLayerBase);
    // The World import reads the s16 lowest and highest heights at these two addresses.
    boot.write32(map + kLowestHeight, base);
    boot.write32(map + kHighestHeight, base + 2);
    const std::uint32_t w =
        10 * static_cast<std::uint32_t>(static_cast<std::int32_t>(boot_s16(boot, map + kWidth)));
    const std::uint32_t dd =
        10 * static_cast<std::uint32_t>(static_cast<std::int32_t>(boot_s16(boot, map + kDepth)));
    for (std::uint32_t i = 0; i < kLayers; ++i) {
        const std::uint32_t v = boot.read32(map + kLayerMembers + 4 * i);
        const bool attribute = i < 5;
        std::uint32_t psm;
        if (attribute) {
            boot.write8(v, kLayerPsm);
            boot.write8(v + 1, 0);
            boot.write16(v + 2, 0xBEC3);
            boot.write32(v + 4, 16);
            boot.write32(v + 8, 1056);
            boot.write32(v + 12, 0);
            psm = kLayerPsm;
        } else {
            psm = boot.read16(v) & 0x3F;
        }

        const std::uint32_t clut = v + boot.read32(v + 4);
        boot.write32(map + kLayerCluts + 4 * i, clut);
        if (attribute) {
            boot.write32(clut + 12, 1024);
            boot.write16(clut + 4, 0);
            boot.write16(clut + 6, 0);
            boot.write16(clut + 8, 16);
            boot.write32(clut, (boot.read32(clut) & 0xDA20FEC0) | 0x1A200000);
            boot.write16(clut + 10, 16);
        }
        const std::uint32_t image = v + boot.read32(v + 8);
        boot.write32(map + kLayerImages + 4 * i, image);
        if (attribute) {
            boot.write16(image + 4, 0);
            boot.write16(image + 6, 0);
            boot.write32(image, (boot.read32(image) & 0xD180FFD0) | 0x11800010);
            boot.write32(image + 8,
                         (w & 0xFFE) | log2_ceiling(w) << 12 | (dd & 0xFFE) << 16 | log2_ceiling(dd) << 28);
            boot.write32(image + 12, w * dd);
        }

        boot.heap.free(boot.read32(map + kLayerClutUploads + 4 * i));
        const std::uint32_t clut_upload = boot.alloc(kClutUploadBytes, 16, 69);
        boot.write32(map + kLayerClutUploads + 4 * i, clut_upload);
        gs_transfer_packet(boot, clut_upload, clut + 16, kLayerClutBlock, 16, boot.read16(clut) & 0x3F,
                           boot.read16(clut + 4), boot.read16(clut + 6), boot.read16(clut + 8),
                           boot.read16(clut + 10));
        packet_add_texflush(boot, clut_upload + 128);

        boot.heap.free(boot.read32(map + kLayerImageUploads + 4 * i));
        const std::uint32_t image_upload = boot.alloc(image_upload_size(boot, image, psm) + 64, 16, 69);
        boot.write32(map + kLayerImageUploads + 4 * i, image_upload);
        packet_add_texflush(boot, image_upload_packets(boot, image_upload, image, kLayerImageBlock, psm));
    }
}

void map_cell_planes(EeView ee, std::uint32_t map, std::uint32_t planes) {
    double edge_minimum;
    const std::uint64_t bits = static_cast<std::uint64_t>(ee.read32(kPlaneEdgeMinimum)) |
                               static_cast<std::uint64_t>(ee.read32(kPlaneEdgeMinimum + 4)) << 32;
    std::memcpy(&edge_minimum, &bits, sizeof edge_minimum);
    const std::int32_t types = static_cast<std::int16_t>(ee.read16(map + kTileTypeCount));
    for (std::int32_t t = 0; t < types; ++t) {
        const std::uint32_t block = ee.read32(map + kCellBlocks + 4 * static_cast<std::uint32_t>(t));
        const auto h = [&](std::uint32_t i, std::uint32_t j) {
            return static_cast<float>(static_cast<std::int16_t>(ee.read16(block + (i * 11 + j) * 2)));
        };
        for (std::uint32_t cx = 0; cx < 10; ++cx) {
            for (std::uint32_t cz = 0; cz < 10; ++cz) {
                const float a = h(cx, cz), b = h(cx + 1, cz), c = h(cx + 1, cz + 1), dh = h(cx, cz + 1);
                const std::uint32_t at = planes + static_cast<std::uint32_t>(t) * kPlaneTypeSize +
                                         cx * kPlaneRowSize + cz * kPlaneCellSize;
                if ((ee.read16(block + kCellFlags + cx * 20 + cz * 2) & kCellSplit) == 0) {
                    plane_from_triangle(ee, at, {0, a, 0, 10, b, 0, 10, c, 10}, edge_minimum);
                    plane_from_triangle(ee, at + kPlaneSize, {0, a, 0, 10, c, 10, 0, dh, 10}, edge_minimum);
                } else {
                    plane_from_triangle(ee, at, {10, b, 0, 10, c, 10, 0, dh, 10}, edge_minimum);
                    plane_from_triangle(ee, at + kPlaneSize, {10, b, 0, 0, dh, 10, 0, a, 0}, edge_minimum);
                }
            }
        }
    }
}

void plane_from_triangle(EeView ee, std::uint32_t destination, const std::array<float, 9>& t,
                         double edge_minimum) {
    const std::array<float, 3> e1 = {t[3] - t[0], t[4] - t[1], t[5] - t[2]};
    const std::array<float, 3> e2 = {t[6] - t[3], t[7] - t[4], t[8] - t[5]};
    const auto unit = [&](const std::array<float, 3>& e) {
        const float length = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
        if (static_cast<double>(length) < edge_minimum) return e;
        return std::array<float, 3>{e[0] / length, e[1] / length, e[2] / length};
    };
    const std::array<float, 3> u1 = unit(e1), u2 = unit(e2);
    const float dot = u1[0] * u2[0] + u1[1] * u2[1] + u1[2] * u2[2];
    if (std::fabs(dot) == 1.0f) return;
    const std::array<float, 6> plane = {t[0],
                                        t[1],
                                        t[2],
                                        e1[1] * e2[2] - e1[2] * e2[1],
                                        e1[2] * e2[0] - e1[0] * e2[2],
                                        e1[0] * e2[1] - e1[1] * e2[0]};
    for (std::uint32_t i = 0; i < 6; ++i) ee.write_float(destination + 4 * i, plane[i]);
}

void instance_reset_bone_scales(BootImage& boot, std::uint32_t instance) {
    const std::int32_t count = boot_s32(boot, instance + kInstanceBoneCount);
    const std::uint32_t bones = boot.read32(instance + kInstanceBones);
    for (std::int32_t b = 0; b < count; ++b)
        boot.write_float(bones + static_cast<std::uint32_t>(b) * kBoneRecordSize + kBoneScale, 1.0f);
}

}  // namespace mr
