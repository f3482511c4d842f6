/*
 * Turns the fields of a MapData into EE memory contents and archive files. The name and bank
 * functions are the one source for both routes: put() writes the names and a pack of the banks
 * into FrontEndData, while add_textures() files the same banks under the same names. put() also
 * writes the fixed tables, the header with its picture, the contacts and the routes. With a stage,
 * it first runs a MissionImageBuilder over a scratch image and copies the finished ranges across,
 * then patches the picture words on top.
 */
#include "tests/support/map_data_builder.hpp"

#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "game/mission/boot/terrain_map.hpp"
#include "tests/support/mission_image_builder.hpp"
#include "tests/support/texture_bank_builder.hpp"

#include <cstring>
#include <stdexcept>

namespace mr::test {

namespace {

// A PSMCT32 bank of one image of w x h texels at DBP `dbp`, one page wide.
std::vector<std::uint8_t> image_bank(std::uint16_t w, std::uint16_t h, std::uint16_t dbp) {
    // PSMCT32 takes 4 bytes a texel, so an 8 x 8 image asks for 256 bytes. The last argument is
    // the low byte of dbp: 0x103 passes 3.
    TibRecord record;
    record.psm = 0;
    record.image = tib_transfer(1, dbp, w, h, std::size_t{w} * h * 4, static_cast<std::uint8_t>(dbp));
    return build_texture_bank({record});
}

// Lays the stage out from `at` with the mission image's terrain writer (and its map pass writer
// when `pass` is given) and copies what they wrote (the blocks, the map and plane table words, the
// wait table, the constants) into `data`; the TerrainMapHeader's address.
std::uint32_t put_stage(FrontEndData& data, const StageMap& map, const std::optional<MapPassSetup>& pass,
                        const std::optional<MapTileModel>& tile, std::uint32_t at, std::uint32_t limit) {
    // The builder works on an image of its own, so nothing it lays out reaches `data` until it is
    // copied or put there below.
    MissionImageBuilder builder;
    builder.allocate_from(at).terrain_map(map);
    if (pass) {
        builder.map_pass(*pass);
        for (const auto& [address, bytes] : map_pass_words(*pass)) data.put_bytes(address, bytes);
    }
    if (tile) {
        if (!pass) throw std::runtime_error("map data: a tile model needs the map pass");
        builder.map_tile_model(*tile);
    }
    // Checked before the blocks are copied, so a stage that is too large throws instead of
    // covering the texture names at `limit`. An end exactly at `limit` still fits.
    if (builder.allocated_end() > limit) throw std::runtime_error("map data: the stage runs past its room");
    const std::vector<std::uint8_t>& image = builder.image();
    // The image is indexed by EE address, so the same number serves as source offset and as
    // destination. The range must lie inside the image, since the iterators are not checked.
    const auto copy = [&](std::uint32_t from, std::uint32_t size) {
        data.put_bytes(from, std::vector<std::uint8_t>(image.begin() + from, image.begin() + from + size));
    };
    // One copy takes everything from the header to the end of the allocations. The words at fixed
    // addresses lie apart from that range and need the copies that follow.
    copy(builder.map_header(), builder.allocated_end() - builder.map_header());
    copy(world_ee::kMap, 4);
    copy(sim_ee::kPlaneTable, 4);
    copy(world_ee::kWaitTable, static_cast<std::uint32_t>(2 * world_ee::kWaitTableCount));
    for (const auto& [address, bytes] : map.constant_bytes()) data.put_bytes(address, bytes);
    if (tile)
        for (const auto& [address, size] : tile->fixed_ranges()) copy(address, size);
    return builder.map_header();
}

}  // namespace

std::string MapData::marker_name(std::uint32_t k) { return "map/route_marker" + std::to_string(k) + ".tib"; }
std::string MapData::contact_name(std::uint32_t k) { return "map/contact" + std::to_string(k) + ".tib"; }
std::string MapData::position_name() { return "map/position.tib"; }

std::vector<std::uint8_t> MapData::marker_bank(std::uint32_t k) {
    return image_bank(static_cast<std::uint16_t>(8 + k), 8, static_cast<std::uint16_t>(0x100 + k));
}
std::vector<std::uint8_t> MapData::contact_bank(std::uint32_t k) {
    return image_bank(8, static_cast<std::uint16_t>(8 + 2 * k), static_cast<std::uint16_t>(0x200 + k));
}
std::vector<std::uint8_t> MapData::position_bank() { return image_bank(12, 12, 0x300); }

void MapData::put(FrontEndData& data) const {
    // The byte is not derived from `routes`: a test with four routes has to set slot_byte to 1
    // itself.
    data.put8(0x371A41, slot_byte);

    // Names and pack entries of the textures.
    std::uint32_t name_at = names;
    // Copies a name into the next 64-byte slot and returns its address for the pointer table. A
    // name and its terminator must fit in 64 bytes.
    const auto put_name = [&](const std::string& name) {
        const std::uint32_t at = name_at;
        data.put_string(at, name);
        name_at += 64;
        return at;
    };
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> entries;
    for (std::uint32_t k = 0; k < kMarkerTextures; ++k) {
        const auto entry = static_cast<std::uint16_t>(kMarkerEntry0 + k);
        data.put16(0x371608 + 2 * k, entry).put32(0x371618 + 4 * k, put_name(marker_name(k)));
        entries.emplace_back(entry, marker_bank(k));
    }
    for (std::uint32_t k = 0; k < kContactTextures; ++k) {
        const auto entry = static_cast<std::uint16_t>(kContactEntry0 + k);
        data.put16(0x371638 + 2 * k, entry).put32(0x371648 + 4 * k, put_name(contact_name(k)));
        entries.emplace_back(entry, contact_bank(k));
    }
    // The position marker's name is stored in place at its fixed address, not through a pointer as
    // the other names are, so it uses no slot of `names`.
    data.put_string(0x3A34B8, position_name());
    entries.emplace_back(kPositionEntry, position_bank());

    // The pack: a row {offset, size} per entry number up to the last, then the blocks.
    const std::uint32_t rows = kPositionEntry + 1;
    // Offsets count from the start of the pack. With 44 rows the first block begins at 352, which
    // is already a multiple of 16.
    std::uint32_t offset = rows * 8;
    for (const auto& [entry, bytes] : entries) {
        data.put32(pack + 8u * entry, offset).put32(pack + 8u * entry + 4, static_cast<std::uint32_t>(bytes.size()));
        data.put_bytes(pack + offset, bytes);
        // Rounds up to keep blocks on 16-byte boundaries: a 300-byte bank moves the offset by 304,
        // while its row still records 300.
        offset += (static_cast<std::uint32_t>(bytes.size()) + 15u) & ~15u;
    }

    for (std::uint32_t c = 0; c < colours.size(); ++c)
        data.put_bytes(0x371660 + 4 * c, {colours[c][0], colours[c][1], colours[c][2], 0});
    // The two groups differ in order: the starts run none, marker, contacts, but the steps run
    // none, contacts, marker.
    data.put_float(0x3A7E1C, pulse_start_none)
        .put_float(0x3A7E20, pulse_start_marker)
        .put_float(0x3A7E24, pulse_start_contacts)
        .put_float(0x3A7E28, pulse_step_none)
        .put_float(0x3A7E2C, fade_step_contacts)
        .put_float(0x3A7E30, pulse_step_marker);

    // The TerrainMapHeader: the picture's bank (an image header only: the sprite reads its size)
    // and its two upload packet words; a whole stage's header keeps its own last layer as the picture.
    constexpr auto kPictureLayer = static_cast<std::uint32_t>(terrain::kLayers - 1);
    const std::uint32_t h = stage ? put_stage(data, *stage, map_pass, tile_model, stage_at, names) : header;
    data.put32(0x3A8304, h);
    // These words must be written after put_stage, whose copy of the header block would otherwise
    // replace them.
    data.put32(h + terrain::kLayerClutUploads + 4 * kPictureLayer, picture_uploads[0])
        .put32(h + terrain::kLayerImageUploads + 4 * kPictureLayer, picture_uploads[1]);
    if (!stage) {
        data.put32(h + terrain::kLayerMembers + 4 * kPictureLayer, picture);
        TibRecord record;
        record.psm = 0x13;
        record.image = tib_transfer(8, 0, picture_width, picture_height, 0);
        data.put_bytes(picture, build_texture_bank({record}));
    }

    // All 32 rows are written, so unused ones get x = -1 (stored as 0xFFFF) and not whatever
    // memory held. Contacts past the 32nd are ignored.
    for (std::uint32_t i = 0; i < 32; ++i) {
        const MapContact c = i < contacts.size() ? contacts[i] : MapContact{};
        const std::uint32_t at = 0x381240 + 8 * i;
        data.put16(at, static_cast<std::uint16_t>(c.x)).put16(at + 2, static_cast<std::uint16_t>(c.y)).put8(at + 4, c.kind);
    }

    // Writes 16-byte rows, with the address of the points at +0 and their count at +4. A list must
    // fit in `stride`, or the next route's points overwrite its tail.
    const auto put_rows = [&](std::uint32_t rows, std::uint32_t points, std::uint32_t stride,
                              const std::vector<std::vector<RoutePoint>>& list) {
        for (std::uint32_t i = 0; i < list.size(); ++i) {
            const std::uint32_t array = points + stride * i;
            put_route_points(data, array, list[i]);
            data.put32(rows + 16 * i, array).put16(rows + 16 * i + 4, static_cast<std::uint16_t>(list[i].size()));
        }
    };
    data.put16(0x3A91F4, static_cast<std::uint16_t>(extra_routes.size()));
    // The three extra rows end at 0x381240, where the contacts begin; a fourth would overwrite the
    // first two contacts written above.
    put_rows(0x381210, extra_points, 0x800, extra_routes);
    put_rows(route_rows, route_points, 0x1000, routes);
}

void MapData::add_textures(CdaArchiveBuilder& archive) const {
    for (std::uint32_t k = 0; k < kMarkerTextures; ++k) archive.add(marker_name(k), marker_bank(k));
    for (std::uint32_t k = 0; k < kContactTextures; ++k) archive.add(contact_name(k), contact_bank(k));
    archive.add(position_name(), position_bank());
}

}  // namespace mr::test
