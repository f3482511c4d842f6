#include "tests/support/campaign_stage_pictures.hpp"

#include "game/frontend/gs_packets.hpp"
#include "game/frontend/route_view.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "game/gfx/vu1_programs/vu1_program_table.hpp"
#include "game/machine/game_heap.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "tests/support/gif_packet_builder.hpp"
#include "tests/support/hud_fixture.hpp"
#include "tests/support/le_bytes.hpp"
#include "tests/support/model_file_builder.hpp"
#include "tests/support/scene_ee_builder.hpp"
#include "tests/support/vif_stream_builder.hpp"
#include "tests/support/vu1_reference_programs.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>

namespace mr::test {

IndexPicture campaign_map_picture(int width, int height) {
    if (width < 16 || height < 16) throw std::invalid_argument("campaign_map_picture: at least 16 x 16");
    IndexPicture p(width, height);
    p.checker(kMapCheckerCell, kMapCheckerA, kMapCheckerB);
    p.compass_rose(width / 2, height / 2, std::min(width, height) / 4, kMapNorth, ink::kWhite);
    return p;
}

IndexPicture campaign_map_layer(int width, int height) {
    const IndexPicture north_up = campaign_map_picture(width, height);
    IndexPicture p(width, height);
    for (int z = 0; z < height; ++z)
        for (int x = 0; x < width; ++x) p.set(x, z, north_up.at(x, height - 1 - z));
    return p;
}

std::vector<std::uint8_t> index8_clut(const Palette& palette) {
    std::vector<std::uint8_t> clut(1024, 0);
    for (std::uint32_t i = 0; i < palette.size(); ++i) {
        // CSM1 swaps bits 3 and 4 of the index.
        const std::uint32_t swapped = (i & ~0x18u) | (i & 8u) << 1 | (i & 16u) >> 1;
        put_le32(clut, 4 * i, palette[i]);
        put_le32(clut, 4 * swapped, palette[i]);
    }
    return clut;
}

IndexPicture campaign_unit_picture(bool enemy) {
    IndexPicture p(32, 32, enemy ? kEnemyInk : kFriendInk);
    p.frame(0, 0, 32, 32, 2, ink::kWhite);
    p.triangle(16, 3, 8, 12, 24, 12, ink::kYellow);
    p.text_centred(16, 15, enemy ? "E" : "F", 2, ink::kWhite);
    return p;
}

namespace {

constexpr std::uint16_t kProgramLitTextured = 7;  // the native program's slot
constexpr std::uint32_t kRecordQwords = 11;
// The program writes its output from TOP + 253: the records must end before it.
constexpr std::uint32_t kOutputStart = 253;
// VU1 data memory's double buffer for the batches: from the base (above the bone's constants), two
// halves of kBufferOffset qwords, each room for a batch's records and its output from TOP + 253.
constexpr std::uint32_t kBufferBase = 16;
constexpr std::uint32_t kBufferOffset = 504;
// The VIF mask that write-protects words 2 and 3 of every row.
constexpr std::uint32_t kKeepAddressWords = 0xF0F0F0F0;
// The map's tile window in the mission's view mode: 10 x 10 tiles.
constexpr std::uint16_t kGroundTileWindow = 100;

struct Corner {
    float x, y, z, s, t;
};

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// TEX0 of a PSMT4 picture written 1,024 pixels wide, 2^log2_size texels a side, its colours
// used as they are (decal, with their alpha).
std::uint64_t face_tex0(std::uint16_t image_block, std::uint16_t clut_block, std::uint32_t log2_size) {
    return tex0_with(image_block, clut_block) | std::uint64_t{16} << 14 /* TBW: 1,024 pixels */ |
           std::uint64_t{0x14} << 20 /* PSMT4 */ | std::uint64_t{log2_size} << 26 | std::uint64_t{log2_size} << 30 |
           std::uint64_t{1} << 34 /* TCC */ | std::uint64_t{1} << 35 /* TFX decal */;
}

// A one-bone model whose geometry is batches of lit textured triangles drawn by `program`, as many
// triangles each as fit below the program's output.
std::vector<std::uint8_t> textured_batch_model(const std::vector<std::array<Corner, 3>>& triangles, std::uint64_t tex0,
                                               std::uint16_t program) {
    constexpr std::size_t kBatchTriangles = (kOutputStart - 1) / kRecordQwords;
    // The double buffer is set up by the model itself (OFFSET also puts TOPS at the base), not
    // left as the draws before it left it: a ground tile of ten batches drew nothing without this.
    VifStream v;
    v.base(kBufferBase).offset(kBufferOffset);
    for (std::size_t first = 0; first < triangles.size(); first += kBatchTriangles) {
        const std::size_t end = std::min(triangles.size(), first + kBatchTriangles);
        const auto n = static_cast<std::uint32_t>(end - first);
        // A batch: the output's GIF tag (textured triangles; per triangle an A+D write of TEX0, then
        // ST, RGBAQ and XYZF2 per corner), then per triangle its record: positions (vertex 1's w
        // marks the triangle unlit), normals, the material colour, the TEX0 write and the texture
        // coordinates.
        const GifTag tag{.nloop = n,
                         .eop = true,
                         .pre = true,
                         .prim = 0x3 | 0x10,
                         .regs = {kGifAd, kGifSt, kGifRgbaq, kGifXyzf2, kGifSt, kGifRgbaq, kGifXyzf2, kGifSt,
                                  kGifRgbaq, kGifXyzf2}};
        std::vector<std::uint32_t> words;
        for (const std::uint32_t w : tag.qword()) words.push_back(w);
        std::vector<std::uint32_t> tex0_words;
        for (std::size_t i = first; i < end; ++i) {
            const std::array<Corner, 3>& t = triangles[i];
            for (const Corner& c : t) words.insert(words.end(), {bits(c.x), bits(c.y), bits(c.z), 0});
            words[words.size() - 8 + 3] = 1;  // vertex 1: unlit
            for (int k = 0; k < 3; ++k) words.insert(words.end(), {0, bits(1.0f), 0, 0});
            words.insert(words.end(), {bits(128.0f), bits(128.0f), bits(128.0f), bits(128.0f)});
            words.insert(words.end(), {0, 0, kGsTex0_1, 0});
            tex0_words.insert(tex0_words.end(), {static_cast<std::uint32_t>(tex0),
                                                 static_cast<std::uint32_t>(tex0 >> 32), kGsTex0_1, 0});
            for (const Corner& c : t) words.insert(words.end(), {bits(c.s), bits(c.t), bits(1.0f), 0});
        }
        // Each batch goes to the double buffer's free half (TOPS), where the next MSCAL's TOP
        // points: batches alternate between the two halves.
        v.stcycl(1, 1).unpack(VifFormat::v4_32, 0, 1 + kRecordQwords * n, words, true);
        // The TEX0 values again in offset mode, so the draw's texture base (the ROW register) is
        // added to them; the mask keeps the A+D address words as the first unpack wrote them.
        v.stmask(kKeepAddressWords)
            .stmod(1)
            .stcycl(kRecordQwords, 1)
            .unpack(VifFormat::v4_32, 1 + 7, n, tex0_words, true, true);
        v.stmod(0).stmask(0).stcycl(1, 1).mscal(0);
    }
    std::vector<std::uint8_t> codes = v.bytes();
    codes.resize((codes.size() + 15) / 16 * 16, 0);
    std::vector<GifQword> data(codes.size() / 16);
    for (std::size_t q = 0; q < data.size(); ++q)
        for (std::size_t k = 0; k < 4; ++k) data[q][k] = get_le32(codes, 16 * q + 4 * k);
    PacketList list;
    list.dma(dma_tag(kDmaCall, program, 0))
        .dma(dma_tag(kDmaCnt, static_cast<std::uint32_t>(data.size()), 0), data)
        .end();
    return ModelFileBuilder(1)
        .matrix(0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})
        .geometry(0, list)
        .build();
}

}  // namespace

std::vector<std::uint8_t> campaign_unit_model(float half, float height, std::uint16_t program) {
    // The box's faces, each two triangles of corners (x, y, z) with the picture's corners; the
    // picture stands upright on the sides (t = 0 at the top, y = -height: y grows downward) and
    // reads unmirrored from outside (seen from the front, +z, east lies to the left); on the top,
    // seen from above, it faces forward (+z) with east to the right.
    const float h = half, top = -height;
    using Face = std::array<Corner, 4>;  // top-left, top-right, bottom-right, bottom-left
    // (No bottom: the batch's records must end below its output at TOP + 253.)
    const std::array<Face, 5> faces = {{
        {{{h, top, h, 0, 0}, {-h, top, h, 1, 0}, {-h, 0, h, 1, 1}, {h, 0, h, 0, 1}}},        // front
        {{{-h, top, -h, 0, 0}, {h, top, -h, 1, 0}, {h, 0, -h, 1, 1}, {-h, 0, -h, 0, 1}}},    // back
        {{{-h, top, h, 0, 0}, {-h, top, -h, 1, 0}, {-h, 0, -h, 1, 1}, {-h, 0, h, 0, 1}}},    // left
        {{{h, top, -h, 0, 0}, {h, top, h, 1, 0}, {h, 0, h, 1, 1}, {h, 0, -h, 0, 1}}},        // right
        {{{-h, top, h, 0, 0}, {h, top, h, 1, 0}, {h, top, -h, 1, 1}, {-h, top, -h, 0, 1}}},  // top
    }};
    std::vector<std::array<Corner, 3>> triangles;
    for (const Face& f : faces)
        for (const std::array<Corner, 3>& t : {std::array<Corner, 3>{f[0], f[1], f[2]},
                                                std::array<Corner, 3>{f[0], f[2], f[3]}}) {
            triangles.push_back(t);
            triangles.push_back({t[0], t[2], t[1]});
        }
    return textured_batch_model(triangles, face_tex0(kUnitImageBlock, kUnitClutBlock, 5), program);
}

std::vector<std::uint8_t> campaign_unit_bank(bool enemy) {
    return build_texture_bank({picture_record(campaign_unit_picture(enemy), standard_palette(), kUnitImageBlock,
                                              kUnitClutBlock)});
}

void add_campaign_unit_looks(StageUnitWorld& world, CdaArchiveBuilder& archive) {
    const std::vector<std::uint8_t> model = campaign_unit_model(kUnitHalfWidth, kUnitHeight, kUnitProgram);
    for (auto& [name, bytes] : world.model_files) {
        bool enemy = false;
        for (const auto& [type, model_name] : world.type_models) enemy = enemy || (type == "enemy.typ" && model_name == name);
        bytes = model;
        if (name.size() < 4) throw std::invalid_argument("add_campaign_unit_looks: a model name without extension");
        archive.add(name.substr(0, name.size() - 4) + ".tib", campaign_unit_bank(enemy));
    }
}

void add_campaign_ground(StageFixture& stage) {
    StageMap& map = stage.map();
    const IndexPicture whole = campaign_map_layer(10 * map.width, 10 * map.depth);
    constexpr int kCells = 10;           // cells a tile side
    constexpr float kHalfTile = 50.0f;   // units from a tile's centre to its side
    constexpr float kCellUnits = 10.0f;  // units a cell
    const std::vector<StageMapTileType> old_types = map.tile_types;
    std::vector<StageMapTileType> types;
    std::vector<IndexPicture> pictures;
    std::vector<std::vector<std::uint8_t>> models;
    for (int z = 0; z < map.depth; ++z)
        for (int x = 0; x < map.width; ++x) {
            StageMapTile& tile = map.tile(x, z);
            const StageMapTileType& type = old_types.at(tile.type);
            const auto n = static_cast<std::uint32_t>(types.size());
            types.push_back(type);
            tile.type = static_cast<std::uint8_t>(n);

            IndexPicture p(kGroundTexels, kGroundTexels);
            for (int cz = 0; cz < kCells; ++cz)
                for (int cx = 0; cx < kCells; ++cx) p.set(cx, cz, whole.at(kCells * x + cx, kCells * z + cz));
            pictures.push_back(p);

            // The tile's cells, each a square of two triangles (facing up) between the type's
            // corner heights h(i, j), i and j in 0..10. Cells, not one square for the tile:
            // the lit textured program drops a triangle with a corner behind the camera, and the
            // ground under the camera would go with it.
            const auto corner = [&](int i, int j) {
                return Corner{-kHalfTile + kCellUnits * static_cast<float>(i),
                              static_cast<float>(type.heights[static_cast<std::size_t>(i * 11 + j)]),
                              -kHalfTile + kCellUnits * static_cast<float>(j), static_cast<float>(i) / kGroundTexels,
                              static_cast<float>(j) / kGroundTexels};
            };
            std::vector<std::array<Corner, 3>> triangles;
            for (int j = 0; j < kCells; ++j)
                for (int i = 0; i < kCells; ++i) {
                    const Corner a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1),
                                 d = corner(i, j + 1);
                    triangles.insert(triangles.end(), {{a, c, b}, {a, d, c}});
                }
            models.push_back(textured_batch_model(
                triangles, face_tex0(static_cast<std::uint16_t>(32 * (kGroundFirstPage + n)),
                                     static_cast<std::uint16_t>(kGroundClutBlock + n), 4),
                kProgramLitTextured));
        }
    map.tile_types = types;
    std::vector<std::uint8_t> bank = picture_chain(pictures, standard_palette(), kGroundFirstPage, kGroundClutBlock);
    stage.tile_model_files(std::move(models)).map_bank(std::move(bank)).pool_sizes({2, 3, kGroundTileWindow}, {5, 6, 7});
}

Palette sky_palette() {
    Palette p{};
    // Index 0 clear; 1..15 from a deep blue to a pale haze.
    for (std::uint32_t i = 1; i < p.size(); ++i) {
        const auto mix = [i](int top, int bottom) { return static_cast<std::uint8_t>(top + (bottom - top) * static_cast<int>(i - 1) / 14); };
        p[i] = rgba(mix(0x20, 0xB0), mix(0x50, 0xD0), mix(0xB0, 0xF0));
    }
    return p;
}

IndexPicture campaign_sky_band(int band) {
    // Band 2 is the highest of the sky, band 0 the horizon, band 1 below it: each a stretch of the
    // gradient, one colour a row.
    static constexpr int kFirst[3] = {9, 12, 1};
    IndexPicture p(16, 16);
    for (int y = 0; y < 16; ++y)
        p.rect(0, y, 16, 1, static_cast<std::uint8_t>(std::min(15, kFirst[band] + y * 5 / 16)));
    return p;
}

IndexPicture campaign_hud_picture(std::uint16_t id, std::uint32_t bank) {
    constexpr int kSide = 16;
    IndexPicture p(kSide, kSide);
    const std::uint8_t white = ink::kWhite;
    if (id == HudFixture::kNumbersId && bank < 10) {
        p.text_centred(kSide / 2, 1, std::string(1, static_cast<char>('0' + bank)), 2, white);
        return p;
    }
    switch (bank) {
        case 0: p.disc(8, 8, 6, white); break;
        case 1: p.ring(8, 8, 6, 2, white); break;
        case 2: p.triangle(8, 1, 1, 14, 14, 14, white); break;
        case 3: p.frame(1, 1, 14, 14, 2, white); break;
        case 4:
            p.rect(6, 1, 4, 14, white);
            p.rect(1, 6, 14, 4, white);
            break;
        case 5:
            p.line(2, 2, 13, 13, 3, white);
            p.line(13, 2, 2, 13, 3, white);
            break;
        default: p.text_centred(kSide / 2, 1, std::string(1, static_cast<char>('A' + (bank - 6) % 26)), 2, white); break;
    }
    return p;
}

std::string campaign_pause_item(std::uint32_t bank) {
    switch (bank) {
        case 2:
        case 7: return "RESUME";
        case 3:
        case 8: return "QUIT";
        case 4: return "OPTIONS";
        case 5: return "RESTART";
        default: return {};
    }
}

IndexPicture campaign_pause_picture(std::uint32_t bank) {
    if (bank == 0) {
        IndexPicture p(128, 256);
        p.rect(0, kPausePanelTop, 128, kPausePanelHeight, ink::kDarkNavy);
        p.frame(0, kPausePanelTop, 128, kPausePanelHeight, 2, ink::kCyan);
        p.text_centred(64, kPausePanelTop + 6, "PAUSE", 2, ink::kYellow);
        return p;
    }
    // The cursor's sprite stands still in the middle of the panel (the chosen item is the bright
    // one): clear.
    IndexPicture p(128, 16);
    if (bank == 1) return p;
    const std::string item = campaign_pause_item(bank);
    p.text_centred(64, 1, item.empty() ? "ITEM " + std::to_string(bank) : item, 2, ink::kWhite);
    if (bank == 7 || bank == 8) p.rect(24, 15, 80, 1, ink::kWhite);
    return p;
}

std::vector<std::uint8_t> campaign_hud_bank_file(std::uint32_t banks, std::uint16_t id) {
    if (id == HudFixture::kNineSetId) {
        // The panel, two pages tall in the 1024 pixels wide layout, takes kPauseFirstPage and the
        // page eight on; the one-page items take the seven pages between and then the one after.
        std::vector<TibRecord> records;
        for (std::uint32_t k = 0; k < banks; ++k) {
            const std::uint32_t page = kPauseFirstPage + (k == 0 ? 0 : k < 8 ? k : k + 1);
            records.push_back(picture_record(campaign_pause_picture(k), standard_palette(),
                                             static_cast<std::uint16_t>(32 * page),
                                             static_cast<std::uint16_t>(kPauseClutBlock + k)));
        }
        return build_texture_bank(records);
    }
    std::vector<TibRecord> records;
    for (std::uint32_t k = 0; k < banks; ++k)
        records.push_back(picture_record(campaign_hud_picture(id, k), standard_palette(),
                                         static_cast<std::uint16_t>(kHudImageBlocks + (id - HudFixture::kGlyphsId) + k),
                                         static_cast<std::uint16_t>(kHudClutBlocks + (id - HudFixture::kGlyphsId) + k)));
    return build_texture_bank(records);
}

void add_campaign_sky(StageFixture& stage) {
    stage.background_chains(picture_chain({campaign_sky_band(0), campaign_sky_band(1), campaign_sky_band(2)},
                                          sky_palette(), kSkyFirstPage, kSkyClutBlock));
}

void add_campaign_vu1_programs(FrontEndData& data) {
    // Each program its own tag, so a chain's CALL of a program's address names that program.
    data.put_bytes(kCampaignDrawArea, std::vector<std::uint8_t>(16 * 16, 0));
    for (std::uint32_t i = 0; i < 16; ++i)
        data.put32(SceneRenderer::kProgramTable + 4 * i, kCampaignDrawArea + 16 * i);
    // The units' program: one MPG of the whole code to micro address 0. The translation table knows
    // the player's programs by their code size alone, and the game's program of this scheme takes
    // more pairs than its steps here: empty pairs after the end bring the code to that size (they
    // never run), so the binder takes the code for a candidate of the row and checks it as it would
    // the disc's.
    VuAssembler program = program07_reference();
    const std::uint64_t size = translated_vu1_programs()[kUnitTranslationRow].code_size;
    while (8 * program.size() < size) program.pair("NOP", "NOP");
    const std::vector<std::uint8_t> code = program.bytes();
    if (code.size() % 8 != 0 || code.size() > 256 * 8 ||
        kCampaignMicrocode + 16 + code.size() > GameHeap::kBootHeader)
        throw std::logic_error("add_campaign_vu1_programs: the units' program does not fit its area");
    std::vector<std::uint32_t> words(code.size() / 4);
    for (std::size_t k = 0; k < words.size(); ++k) words[k] = get_le32(code, 4 * k);
    put_program(data, kUnitProgram, kCampaignMicrocode, mpg_code(static_cast<std::uint32_t>(code.size() / 8)),
                words);
}

void add_campaign_view_constants(FrontEndData& data) {
    // The clip volume's limits: the whole GS drawing area.
    for (std::uint32_t k = 0; k < 4; ++k) data.put_float(map_ee::kClipLimits + 4 * k, 4095.0f);
    data.put_float(kGlobalScaleX, 1.0f);
    data.put_float(kGlobalScaleY, 1.0f);
    data.put_float(route_view_ee::kDepthNear, 1.0f);
    data.put_float(kRectDepth, 65000.0f);
    data.put_float(camera_ee::kUpVector + 4, 1.0f);
    // The map pass's culling samples: each of a tile's twelve sample points a position (w 1), those
    // on its sides a quarter of the tile from its middle.
    for (std::uint32_t i = 0; i < 12; ++i) data.put_float(draw_ee::kMapSampleW + 16 * i, 1.0f);
    data.put_float(draw_ee::kSampleOffsetE, -25.0f);
    data.put_float(draw_ee::kSampleOffsetD, 25.0f);
}

void paint_campaign_map(StageMap& map) {
    const IndexPicture p = campaign_map_layer(10 * map.width, 10 * map.depth);
    auto& layer = map.layers.at(kMapPictureLayer);
    layer = p.index;
    map.layer_cluts.at(kMapPictureLayer) = index8_clut(standard_palette());
}


}  // namespace mr::test
