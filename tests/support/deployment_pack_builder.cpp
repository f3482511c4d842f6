/*
 * Builds a pack of synthetic blocks behind a table of offsets and sizes, and the executable's
 * words that refer to them. bytes() picks a maker for each entry number: a model, the chain, one
 * of the map's textures or a plain bank. put() writes the tables that name those entries, and
 * add_to() stores the pack in an archive. The entry numbers are the link between the two halves,
 * so a change to the choice in bytes() has to agree with the tables put() writes.
 */
#include "tests/support/deployment_pack_builder.hpp"

#include "game/frontend/deployment_scene_layout.hpp"
#include "game/frontend/map_window.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"

#include "tests/support/le_bytes.hpp"
#include "tests/support/texture_bank_builder.hpp"

namespace mr::test {

namespace {

constexpr std::uint16_t kSceneContactEntry0 = 36;

// N comes from the array, so a table's length follows its field in the header; entries are 16 bits
// wide, hence the stride of 2.
template <std::size_t N>
void put_scene_table(FrontEndData& data, std::uint32_t at, const std::array<std::uint16_t, N>& entries) {
    for (std::size_t k = 0; k < N; ++k) data.put16(at + 2 * static_cast<std::uint32_t>(k), entries[k]);
}

}  // namespace

bool DeploymentPack::is_model(std::uint32_t n) { return n <= 9 || n == 17 || (n >= 19 && n <= 24); }

std::vector<std::uint8_t> DeploymentPack::model() {
    std::vector<std::uint8_t> m;
    append_le32(m, 2);  // kind 2
    append_le32(m, 1);  // one bone
    append_le32(m, 0);
    append_le32(m, 0);
    // The four words above fill the first 16 bytes, and resize adds 288 zero bytes for the bone.
    m.resize(16 + 288, 0);  // the bone: no parent, no packet chain
    return m;
}

std::vector<std::uint8_t> DeploymentPack::bank(std::uint32_t n) {
    // The remainder sets the width and the quotient the height, so no two entry numbers share a
    // size and a test can tell banks apart by it. Entry 25 is 9 x 10 texels, 360 bytes at four per
    // texel.
    const auto w = static_cast<std::uint16_t>(8 + n % 8);
    const auto h = static_cast<std::uint16_t>(4 + 2 * (n / 8));  // even: the upload cuts even rows
    TibRecord record;
    record.psm = 0;
    record.image = tib_transfer(1, static_cast<std::uint16_t>(0x400 + n), w, h, std::size_t{w} * h * 4,
                                static_cast<std::uint8_t>(n));
    return build_texture_bank({record});
}

std::vector<std::uint8_t> DeploymentPack::chain() {
    std::vector<TibRecord> records;
    for (std::uint32_t k = 0; k < kChainBanks; ++k) {
        TibRecord r;
        r.psm = 0x13;
        // 8 x 2 texels are the 16 colours of four bytes each; the loop below sets byte 3 of each,
        // the alpha, from 0x10 up to 0x1F.
        TibTransfer clut = tib_transfer(0, static_cast<std::uint16_t>(0x500 + k), 8, 2, kClutEntries * 4);
        for (std::uint32_t i = 0; i < kClutEntries; ++i) clut.data[4 * i + 3] = static_cast<std::uint8_t>(0x10 + i);
        r.clut = clut;
        r.image = tib_transfer(1, static_cast<std::uint16_t>(0x510 + k), 8, 8, 64, static_cast<std::uint8_t>(k));
        records.push_back(r);
    }
    return build_texture_bank(records);
}

std::vector<std::uint8_t> DeploymentPack::bytes() const {
    // The table's 352 bytes are reserved ahead of the blocks, and each row is filled in once its
    // block's place is known.
    std::vector<std::uint8_t> out(kEntries * 8, 0);
    for (std::uint32_t n = 0; n < kEntries; ++n) {
        std::vector<std::uint8_t> block;
        // The first match wins, so a number that is_model accepts gets a model even if a later
        // range also covers it.
        if (is_model(n)) block = model();
        else if (n == kChainEntry) block = chain();
        else if (n >= MapData::kMarkerEntry0 && n < MapData::kMarkerEntry0 + MapData::kMarkerTextures)
            block = MapData::marker_bank(n - MapData::kMarkerEntry0);
        else if (n >= kSceneContactEntry0 && n < kSceneContactEntry0 + MapData::kContactTextures)
            block = MapData::contact_bank(n - kSceneContactEntry0);
        else if (n == MapData::kPositionEntry) block = MapData::position_bank();
        else block = bank(n);
        // Rounds the end up to a multiple of 16 so that each block starts aligned: 361 becomes
        // 368, and 352 stays as it is.
        out.resize((out.size() + 15) & ~std::size_t{15}, 0);
        const auto offset = static_cast<std::uint32_t>(out.size());
        // Writes both numbers of the row low byte first, the offset in bytes 0..3 and the size in
        // bytes 4..7. The size leaves out the padding.
        for (int k = 0; k < 4; ++k) {
            out[8 * n + k] = static_cast<std::uint8_t>(offset >> (8 * k));
            out[8 * n + 4 + k] = static_cast<std::uint8_t>(block.size() >> (8 * k));
        }
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

void DeploymentPack::put(FrontEndData& data) const {
    // Goes before the loop below, so that the scene's contact entries are the ones that stay.
    map.put(data);
    for (std::uint32_t k = 0; k < MapData::kContactTextures; ++k)
        data.put16(map_window_ee::kContactEntries + 2 * k, static_cast<std::uint16_t>(kSceneContactEntry0 + k));
    data.put_string(scene_ee::kScenePackName, name);
    data.put8(scene_ee::kSceneRouteSlotByte, route_slot_byte);
    for (std::uint32_t c = 0; c < squad_colours.size(); ++c)
        data.put_bytes(route_ee::kSquadColours + 4 * c, {squad_colours[c][0], squad_colours[c][1], squad_colours[c][2], 0});
    // Pitch and distance sit in two separate tables under the same index: preset 1 is 0.75 with
    // 800.
    for (std::uint32_t p = 0; p < preset_angles.size(); ++p)
        data.put_float(route_ee::kZoomPitches + 4 * p, preset_angles[p]).put_float(route_ee::kZoomDistances + 4 * p, preset_distances[p]);
    put_scene_table(data, scene_ee::kSceneGroupFirstModels, group_first_models);
    put_scene_table(data, scene_ee::kSceneGroupSecondModels, group_second_models);
    put_scene_table(data, scene_ee::kSceneGroupTextures, group_textures);
    put_scene_table(data, scene_ee::kSceneIconTextures, icon_textures);
    put_scene_table(data, scene_ee::kSceneLabelTextures, label_textures);
}

// Uses the same name that put() stores in the data, so a changed name must be set before either
// call.
void DeploymentPack::add_to(CdaArchiveBuilder& archive) const { archive.add(name, bytes()); }

}  // namespace mr::test
