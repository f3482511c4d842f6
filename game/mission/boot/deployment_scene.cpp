// The deployment screen's map scene: the record with its camera, cursor, models, markers, route
// work areas, map windows and textures built from the stage's data pack, the AI set-up that gives
// it its route tables, and the release of all of it with the buffers that set-up allocated. The
// scene's model instances are the mission boot's, so the FrontEnd's members live here.
#include "game/frontend/file_members.hpp"
#include "game/frontend/deployment_scene_layout.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/map_view.hpp"
#include "game/frontend/map_window.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/route_view.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/heap_copy.hpp"
#include "game/machine/world.hpp"
#include "game/mission/boot/ai_setup.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/boot/stage_routes.hpp"
#include "game/mission/effects/model_instances.hpp"

#include <algorithm>
#include <array>

namespace mr {

using namespace scene_ee;
using route_ee::kWorkAreaWord;

namespace {

// Pack entries of the scene's models and textures.
constexpr std::uint32_t kSceneCursorChainEntry = 18, kSceneCursorModelEntry = 17, kSceneCursorWaypointModelEntry = 19;
constexpr std::uint32_t kSceneGroupLeadEntry = 21;
// The order matters: clones are later taken from the instance at index 0, so the copies in the
// marker set come from entry 22. Changing the first number changes the clones too.
constexpr std::array<std::uint32_t, 4> kSceneMarkerModelEntries = {22, 23, 24, 20};
// Entry 21 is also the group lead's model. The builder copies the entry for each instance it
// creates, so the two users own separate data and can be released independently.
constexpr std::uint32_t kScenePointerEntry = 0, kScenePathEntry = 21, kSceneMarkEntry = 29;
constexpr std::uint32_t kSceneLegendEntries[2] = {34, 33};
constexpr std::uint32_t kSceneCompassEntry = 35;

// The front end's 3D colours reset by the build: the fog colour bytes and the map background's.
constexpr std::uint32_t kSceneBackgroundRgbWords = 3;

constexpr std::uint32_t kSceneKindBlockSize = 2;
constexpr std::uint32_t kSceneGridPacketSize = 15760;
constexpr std::uint32_t kSceneGroupPacketSize = 368848;
constexpr std::uint8_t kSceneDefaultMapMode = 8;
constexpr std::uint8_t kSceneOwnsBank = 8;  // BankHandle byte

// Sprite placements (1/16 pixel) and the extra flags.
constexpr std::int16_t kSceneLegendX = 7776, kSceneLegendY = 1584;
// In whole pixels this is (430, 82). The compass origin is moved to its middle, so the position
// names the centre of the sprite, not a corner.
constexpr std::int16_t kSceneCompassX = 6880, kSceneCompassY = 1312;
constexpr std::uint16_t kSceneMarkFlags = 0xC08;

// What the AI set-up allocated: freed and cleared in this order by the release.
constexpr std::array<std::uint32_t, 28> kSceneAiWords = {
    0x3A859C, 0x3A854C, 0x3A935C, 0x3A8688, 0x3A8684, 0x3A8680, 0x3A8694, 0x3A868C, 0x3A867C, 0x3A857C,
    0x3A8578, 0x3A8504, 0x3A8690, 0x3A8544, 0x3A8548, 0x3A8530, 0x3A8538, 0x3A8534, 0x3A8524, 0x3A8528,
    0x3A8520, 0x3A851C, 0x3A8518, 0x3A852C, 0x3A8540, 0x3A853C, 0x3A8558, 0x3A84C8};

// Builds over the FrontEnd's BootImage from one pack.
struct ScenePackBuilder {
    // The builder keeps a reference to the FrontEnd and a bare pack address, so it may be used
    // only while the pack is still loaded. The scene builder frees the pack at its end; whatever
    // the scene keeps must therefore be a copy made through these helpers.
    const FrontEnd& fe;
    std::uint32_t pack;

    BootImage& boot() const { return *fe.boot; }
    std::uint32_t copy(std::uint32_t entry) const { return heap_copy_table_entry(boot(), pack, entry); }
    // The tables hold u16 pack entry numbers and lie in the boot image, not in the pack: k = 3
    // reads the halfword at table + 6.
    std::uint32_t table_entry(std::uint32_t table, std::uint32_t k) const { return fe.ee.read16(table + 2 * k); }
    // Fills an instance block that the caller has already allocated and hands it a fresh heap copy
    // of the model entry. The block itself stays the caller's to free, separately from what the
    // instance holds.
    void create(std::uint32_t block, std::uint32_t entry) const {
        instance_create(boot(), {block, copy(entry), 0, 0, 0, 0});
    }
    // `count` clones of the source, 328 bytes apart from the block.
    void clones(std::uint32_t block, std::uint32_t source, std::uint32_t count) const {
        // The source must have been created first, because its word at +24 is read and passed on
        // for every clone. With count 3 the clones land at block, block + 328 and block + 656, so
        // the block must hold count * 328 bytes.
        for (std::uint32_t k = 0; k < count; ++k)
            instance_clone(boot(), {block + kModelInstanceSize * k, source, 0, 0, fe.ee.read32(source + 24), 0});
    }
    // Wraps a private copy of the bank chain in a handle. The release functions give back just the
    // handle and keep no other address of the copy, which is why the ownership byte has to be set
    // here.
    std::uint32_t handle(std::uint32_t entry) const {
        const std::uint32_t h = bank_handle_new(boot(), pack_bank_chain_copy(boot(), pack, entry), 0);
        fe.ee.write8(h + kSceneOwnsBank, 1);
        return h;
    }
    // A sprite of the handle's bank with the flags added.
    std::uint32_t sprite(std::uint32_t handle, std::uint16_t flags) const {
        // The first word of a handle is its bank address. Several sprites may be made from one
        // handle; each is a heap block of its own and is released on its own.
        const std::uint32_t s = sprite_from_bank(boot(), fe.ee.read32(handle));
        fe.ee.write16(s + kSpriteFlags, fe.ee.read16(s + kSpriteFlags) | flags);
        return s;
    }
};

// Sizes are in pixels and origins in 1/16 pixel, so half the width is width * 8. The mask drops
// the fraction: width 64 gives 512, which is 32 pixels, and width 33 gives 264, cut to 256, which
// is 16 pixels.
void scene_centre_origin(EeView ee, std::uint32_t sprite) {
    ee.write16(sprite + kSpriteOriginX, (ee.read16(sprite + kSpriteWidth) * 8u) & 0xFFF0u);
    ee.write16(sprite + kSpriteOriginY, (ee.read16(sprite + kSpriteHeight) * 8u) & 0xFFF0u);
}

// Frees the block named by the word and clears the word.
void scene_free_word(BootImage& boot, std::uint32_t word) {
    boot.heap.free(boot.read32(word));
    boot.write32(word, 0);
}

// A sprite or packet start off the draw queue and freed; 0 does nothing.
void scene_drop_sprite(const FrontEnd& fe, std::uint32_t sprite) {
    if (sprite == 0) return;
    // The queue entry has to go before the memory does, or the draw queue would still name a freed
    // block.
    fe.draw_queue_remove(sprite);
    fe.boot->heap.free(sprite);
}
void scene_drop_packet(const FrontEnd& fe, std::uint32_t packet) {
    if (packet == 0) return;
    // A packet is queued under the start address stored inside it, not under its block address.
    // That address must be read before the block is freed.
    fe.draw_queue_remove(fe.ee.read32(packet + kPacketStart));
    fe.boot->heap.free(packet);
}

// map_object_free on `count` instances 328 bytes apart.
void scene_free_instances(BootImage& boot, std::uint32_t block, std::uint32_t count) {
    // This releases what the instances hold but leaves the block they lie in. Callers free that
    // block afterwards through its word.
    for (std::uint32_t k = 0; k < count; ++k) map_object_free(boot, block + kModelInstanceSize * k, true);
}

}  // namespace

// The front end's calls: the table's entry when one is there (a deployment test's recording
// stand-in), else the scene itself.
void FrontEnd::build_deployment_scene() const {
    if (const auto* entry = premission_entry(*this, &PremissionServices::build_deployment_scene)) {
        (*entry)(*this);
        return;
    }
    // The order below matters: the record must exist and be named by the work area word before the
    // route tables, the selected route and the cursor marker are set up on it. The record's
    // builder has by then run the AI set-up that supplies the route tables.
    deployment_view_setup();
    // Kind 1 adds one route slot and a second map window to the record. The stage number is a
    // halfword cut to its low byte, so 300 would arrive as 44.
    const std::uint32_t record = deployment_scene_object(1, static_cast<std::uint8_t>(ee.read16(kEeStageNumber)));
    ee.write32(kWorkAreaWord, record);
    route_tables_init(record);
    route_select(record);
    place_cursor_marker(record);
}

void FrontEnd::release_deployment_scene() const {
    if (const auto* entry = premission_entry(*this, &PremissionServices::release_deployment_scene)) {
        (*entry)(*this);
        return;
    }
    // With no record built the word is 0 and this step is skipped, so a second release does not
    // free the scene twice. The steps below run in either case.
    if (const std::uint32_t record = ee.read32(kWorkAreaWord); record != 0) {
        release_deployment_scene_object(record);
        ee.write32(kWorkAreaWord, 0);
    }
    // The front end can run without a game object; the map view, scene and cached draw items exist
    // only when there is one.
    if (game != nullptr) {
        game->drop_map_view();
        game->map_scene() = {};
        game->map_view_cache().draw_items.clear();
    }
    route_view_release(true);
    set_frame_step(1);
}

// Builds the record from top to bottom, storing each part's address in it as soon as the part
// exists. The release walks the same fields, so a part added here needs its counterpart in
// release_deployment_scene_object. The caller owns the returned record.
std::uint32_t FrontEnd::deployment_scene_object(std::uint8_t kind, std::uint8_t stage) const {
    BootImage& b = *boot;
    // Zeroed memory is relied on: optional parts such as the squad window keep 0 when they are not
    // built, and fields that must start at another value are written below.
    const std::uint32_t s = b.alloc_zeroed(kSize, 16, kTag);
    ee.write8(s + kStageByte, stage);
    ee.write8(s + route_ee::kWorkVariant, kind);
    ee.write8(s + 2, 0);
    // The words from +3344 hold 64 route work areas; a larger count would build over the extra
    // routes' words and on, so at most 64 are built.
    const std::uint32_t slots = std::min<std::uint32_t>(ee.read8(kSceneRouteSlotByte) + std::uint32_t{kind}, kMaxRouteSlots);
    // The release loops over this byte, so it must hold the clamped count, the number of areas
    // really built, and not the stage's own figure.
    ee.write8(s + route_ee::kWorkPathRoutes, static_cast<std::uint8_t>(slots));
    ee.write8(s + route_ee::kWorkDisplayMode, kSceneDefaultMapMode);
    ee.write32(s + route_ee::kWorkMapHeader, ee.read32(route_ee::kMapHeaderWord));

    // The colour is black with 128 in its fourth byte; on the GS an alpha of 128 stands for 1.0.
    ee.fill(route_view_ee::kFogColour, 3, 0);
    ee.write8(route_view_ee::kFogColour + 3, 128);
    ee.fill(map_ee::kBackgroundRgb, 4 * kSceneBackgroundRgbWords, 0);
    ee.fill(map_ee::kColourBytesB, 3, 0);
    ee.write8(map_ee::kColourBytesB + 3, 128);

    // The pack is needed just for the duration of this function. Its address is kept in the record
    // meanwhile and cleared again when the pack is freed at the end.
    const std::uint32_t pack = b.load_asset(b.read_string(kScenePackName, BootImage::kNameLimit));
    ee.write32(s + kPack, pack);
    const ScenePackBuilder p{*this, pack};

    // This block is not zeroed by its allocation, so both of its bytes are written here.
    const std::uint32_t kind_block = b.alloc(kSceneKindBlockSize, 16, kKindBlockTag);
    ee.write8(kind_block, 0);
    ee.write8(kind_block + 1, kind);
    ee.write32(s + kKindBlock, kind_block);

    ee.write32(s + route_ee::kWorkCameraControl, scene_camera_object());
    ee.write32(s + kDepthClear, depth_clear_object());
    ee.write32(s + route_ee::kWorkFocus, map_cursor_build(pack, kind));
    {
        namespace tg = route_ee::terrain_grid;
        // The grid owns two packets of equal size. The centre starts at 0xFFFF in both axes
        // instead of the 0 left by the zeroed allocation, which would read as a coordinate.
        const std::uint32_t grid = b.alloc_zeroed(kGridBlockSize, 16, kGridBlockTag);
        ee.write32(grid + tg::kPackets, packet_alloc(b, kSceneGridPacketSize));
        ee.write32(grid + tg::kPackets + 4, packet_alloc(b, kSceneGridPacketSize));
        ee.write16(grid + tg::kCentreX, 0xFFFF);
        ee.write16(grid + tg::kCentreZ, 0xFFFF);
        ee.write8(grid + tg::kShown, 1);
        ee.write32(s + route_ee::kWorkGrid, grid);
    }
    ee.write32(s + route_ee::kWorkMapWindow, build_map_window(pack));

    ee.write32(s + route_ee::kWorkWaypointMarks, scene_marker_models(pack, kind));
    // One area is allocated per slot, and the loop stops at the clamped count so that it stays
    // inside the 64 words. The extra areas that follow have their own words and a fixed count.
    for (std::uint32_t j = 0; j < slots; ++j) ee.write32(s + route_ee::kWorkPathBlocks + 4 * j, route_work_area());
    for (std::uint32_t j = 0; j < kExtraRouteAreas; ++j)
        ee.write32(s + route_ee::kWorkOtherPaths + 4 * j, route_work_area());
    ee.write32(s + route_ee::kWorkUnitMarks, scene_model_group(pack, kind));

    // Besides resetting the route fields of the record this allocates the AI buffers, whose
    // addresses lie in global words and not in the record. Their release is guarded by a flag that
    // this call sets.
    scene_ai_setup(s);

    ee.write32(s + kLegendHandles, p.handle(kSceneLegendEntries[0]));
    ee.write32(s + kLegendHandles + 4, p.handle(kSceneLegendEntries[1]));
    ee.write32(s + kCompassHandle, p.handle(kSceneCompassEntry));
    // Each legend has its own bank handle, and its sprite is built from that handle's first word,
    // so the handles must be stored before this loop.
    for (std::uint32_t k = 0; k < 2; ++k) {
        const std::uint32_t sprite = p.sprite(ee.read32(s + kLegendHandles + 4 * k), spriteflag::kAlphaBlend);
        ee.write16(sprite + kSpriteX, static_cast<std::uint16_t>(kSceneLegendX));
        ee.write16(sprite + kSpriteY, static_cast<std::uint16_t>(kSceneLegendY));
        ee.write32(s + route_ee::kWorkLegendSprites + 4 * k, sprite);
    }
    // The two legends lie on top of each other, so their alpha decides which one shows: the first
    // starts at full strength, 128, and the second at 0.
    ee.write8(s + route_ee::kWorkLegendAlpha, 128);
    ee.write8(s + route_ee::kWorkLegendAlpha + 1, 0);
    {
        const std::uint32_t sprite = p.sprite(ee.read32(s + kCompassHandle), spriteflag::kRotate);
        ee.write8(sprite + kSpriteShape, 1);
        // The origin is taken from the sprite's width and height, so it can be set only after the
        // sprite was made from its bank. A rotating sprite needs it in the middle.
        scene_centre_origin(ee, sprite);
        ee.write16(sprite + kSpriteX, static_cast<std::uint16_t>(kSceneCompassX));
        ee.write16(sprite + kSpriteY, static_cast<std::uint16_t>(kSceneCompassY));
        ee.write32(s + route_ee::kWorkCompassSprite, sprite);
    }
    ee.write32(s + kStatePacket, depth_state_packet());

    // Kind 1 gets a second window from the same pack, set to show everything in a single colour.
    // The release tests the stored kind before it touches this word, so both conditions must stay
    // in step.
    if (kind == 1) {
        const std::uint32_t all = build_map_window(pack);
        ee.write8(all + map_window_field::kShowAll, 1);
        ee.write8(all + map_window_field::kSingleColour, 1);
        ee.write32(s + route_ee::kWorkSquadWindow, all);
    }

    // This must stay after the last use of the pack, including the second map window. Models and
    // textures were copied out of it, so nothing in the record refers to it from here on.
    b.heap.free(pack);
    ee.write32(s + kPack, 0);
    return s;
}

std::uint32_t FrontEnd::map_cursor_build(std::uint32_t pack, std::uint8_t kind) const {
    BootImage& b = *boot;
    const ScenePackBuilder p{*this, pack};
    const std::uint32_t c = b.alloc_zeroed(kCursorSize, 16, kCursorTag);
    // The cursor owns this copy of the chain directly, without a bank handle, so its release frees
    // the chain word itself. The tint that follows works on the chain stored here.
    ee.write32(c + cursor::kChain, p.copy(kSceneCursorChainEntry));
    tint_bank_chain(c, 0);
    const std::uint32_t model = b.alloc_zeroed(kModelInstanceSize, 16, kCursorTag);
    const std::uint32_t waypoint_model = b.alloc_zeroed(kModelInstanceSize, 16, kCursorTag);
    // Both instance addresses go into the cursor before the models are created; the release reads
    // them from these two fields.
    ee.write32(c + route_ee::kFocusInstance, model);
    ee.write32(c + route_ee::kFocusWaypointInstance, waypoint_model);
    p.create(model, kSceneCursorModelEntry);
    p.create(waypoint_model, kSceneCursorWaypointModelEntry);
    ee.write8(c + cursor::kKind, kind);
    return c;
}

// Builds a lead model, two rows of models and a block of clones of the lead, then their packets,
// bank handles and sprites. The block addresses are stored first and read back from the group when
// the models are created.
std::uint32_t FrontEnd::scene_model_group(std::uint32_t pack, std::uint8_t kind) const {
    namespace mg = model_group;
    BootImage& b = *boot;
    const ScenePackBuilder p{*this, pack};
    const std::uint32_t g = b.alloc_zeroed(kModelGroupSize, 16, kModelGroupTag);
    ee.write8(g + mg::kKind, kind);
    ee.write16(g + mg::kCloneCount, mg::kCloneTotal);
    const auto instance_block = [&](std::uint32_t field) {
        ee.write32(g + field, b.alloc_zeroed(kModelInstanceSize, 16, kModelGroupTag));
    };
    instance_block(mg::kLead);
    for (std::uint32_t k = 0; k < mg::kRow; ++k) {
        instance_block(mg::kFirstRow + 4 * k);
        instance_block(mg::kSecondRow + 4 * k);
    }
    // The clones share one block, unlike the lead and the row models, which have a block each. The
    // release therefore frees the clones' contents one by one but their memory once.
    ee.write32(g + mg::kClones, b.alloc_zeroed(kModelInstanceSize * mg::kCloneTotal, 16, kModelGroupTag));

    p.create(ee.read32(g + mg::kLead), kSceneGroupLeadEntry);
    for (std::uint32_t k = 0; k < mg::kRow; ++k) {
        p.create(ee.read32(g + mg::kFirstRow + 4 * k), p.table_entry(kSceneGroupFirstModels, k));
        p.create(ee.read32(g + mg::kSecondRow + 4 * k), p.table_entry(kSceneGroupSecondModels, k));
    }
    // Must follow the creation of the lead, since cloning reads a word out of the finished source
    // instance.
    p.clones(ee.read32(g + mg::kClones), ee.read32(g + mg::kLead), mg::kCloneTotal);
    ee.write32(g + mg::kPackets, packet_alloc(b, kSceneGroupPacketSize));
    ee.write32(g + mg::kPackets + 4, packet_alloc(b, kSceneGroupPacketSize));
    ee.write32(g + mg::kStatePacket, depth_state_packet());
    for (std::uint32_t k = 0; k < mg::kRow; ++k)
        ee.write32(g + mg::kHandles + 4 * k, p.handle(p.table_entry(kSceneGroupTextures, k)));
    // The sprites all start on the bank of the first handle, whatever their index; the handles for
    // the other row positions are kept in the group.
    for (std::uint32_t k = 0; k < mg::kCloneTotal; ++k) {
        // Origin at the bottom left.
        const std::uint32_t sprite = p.sprite(ee.read32(g + mg::kHandles), spriteflag::kAlphaBlend);
        ee.write16(sprite + kSpriteOriginX, 0);
        // The origin is in 1/16 pixel, so the full height is height * 16: a sprite 32 pixels high
        // gets 512. With x at 0 the sprite stands on its position and extends upwards and to the
        // right.
        ee.write16(sprite + kSpriteOriginY, static_cast<std::uint16_t>(ee.read16(sprite + kSpriteHeight) * 16u));
        ee.write32(g + mg::kSprites + 4 * k, sprite);
    }
    return g;
}

std::uint32_t FrontEnd::scene_marker_models(std::uint32_t pack, std::uint8_t kind) const {
    namespace mm = marker_models;
    BootImage& b = *boot;
    const ScenePackBuilder p{*this, pack};
    const std::uint32_t m = b.alloc_zeroed(kMarkerModelsSize, 16, kMarkerModelsTag);
    ee.write8(m + mm::kKind, kind);
    // Allocates room for the given number of instances, stores the address in the field and
    // returns it. The blocks are zeroed but hold no model until create or clones fills them.
    const auto block = [&](std::uint32_t field, std::uint32_t instances) {
        ee.write32(m + field, b.alloc_zeroed(kModelInstanceSize * instances, 16, kMarkerModelsTag));
        return ee.read32(m + field);
    };
    for (std::uint32_t k = 0; k < kSceneMarkerModelEntries.size(); ++k) block(mm::kInstances + 4 * k, 1);
    block(mm::kClones, mm::kCloneTotal);
    for (std::uint32_t k = 0; k < kSceneMarkerModelEntries.size(); ++k)
        p.create(ee.read32(m + mm::kInstances + 4 * k), kSceneMarkerModelEntries[k]);
    // The source is the instance at index 0 of the four, so the clones carry the model of entry
    // 22.
    p.clones(ee.read32(m + mm::kClones), ee.read32(m + mm::kInstances), mm::kCloneTotal);

    const std::uint32_t pointer = block(mm::kPointer, 1);
    const std::uint32_t pointer_clones = block(mm::kPointerClones, mm::kPointerCloneTotal);
    // The pointer and the path follow the same pattern: one created source and a separate block of
    // clones, with the source finished before it is cloned.
    p.create(pointer, kScenePointerEntry);
    p.clones(pointer_clones, pointer, mm::kPointerCloneTotal);
    const std::uint32_t path = block(mm::kPath, 1);
    const std::uint32_t path_clones = block(mm::kPathClones, mm::kCloneTotal);
    p.create(path, kScenePathEntry);
    p.clones(path_clones, path, mm::kCloneTotal);

    ee.write32(m + mm::kStatePacket, depth_state_packet());
    const std::uint32_t mark = p.handle(kSceneMarkEntry);
    ee.write32(m + mm::kMarkHandle, mark);
    // One handle serves every mark sprite, so its bank is released once while the sprites are
    // dropped one at a time.
    for (std::uint32_t k = 0; k < mm::kCloneTotal; ++k) {
        const std::uint32_t sprite = p.sprite(mark, kSceneMarkFlags);
        ee.write8(sprite + kSpriteShape, 1);
        // The sprite is drawn at half size, but the origin below is worked out from the unscaled
        // size: a mark 64 pixels wide gets an origin of 32 pixels.
        ee.write_float(sprite + kSpriteScaleX, 0.5f);
        ee.write_float(sprite + kSpriteScaleY, 0.5f);
        scene_centre_origin(ee, sprite);
        ee.write32(m + mm::kMarkSprites + 4 * k, sprite);
    }
    for (std::uint32_t k = 0; k < mm::kIcons; ++k)
        ee.write32(m + mm::kIconHandles + 4 * k, p.handle(p.table_entry(kSceneIconTextures, k)));
    // The icon sprites start on the first icon's bank and are centred on its size; the remaining
    // icon banks are held in their handles. The label sprites below likewise start on the first
    // label's bank, but keep the origin they were made with.
    for (std::uint32_t k = 0; k < mm::kIcons; ++k) {
        const std::uint32_t sprite = p.sprite(ee.read32(m + mm::kIconHandles), spriteflag::kAlphaBlend);
        scene_centre_origin(ee, sprite);
        ee.write32(m + mm::kIconSprites + 4 * k, sprite);
    }
    for (std::uint32_t k = 0; k < mm::kLabels; ++k)
        ee.write32(m + mm::kLabelHandles + 4 * k, p.handle(p.table_entry(kSceneLabelTextures, k)));
    for (std::uint32_t k = 0; k < mm::kCloneTotal; ++k)
        ee.write32(m + mm::kLabelSprites + 4 * k,
                   p.sprite(ee.read32(m + mm::kLabelHandles), spriteflag::kAlphaBlend));
    return m;
}

// Puts the route fields of the record into their starting state, then runs the mission's AI set-up
// on the same boot image. The set-up writes global words, so its buffers outlive the record unless
// release_route_entries frees them.
void FrontEnd::scene_ai_setup(std::uint32_t record) const {
    ee.write16(record + route_ee::kWorkWaypoint, 0xFFFF);
    for (const std::uint32_t k : {0u, 2u, 1u}) ee.write8(record + kEditBytes + k, 0);
    for (std::uint32_t k = 0; k < kRouteWaypoints; ++k) {
        ee.write16(record + route_ee::kWorkRouteWaypoint + 2 * k, 0xFFFF);
        ee.write16(record + route_ee::kWorkLastPlain + 2 * k, 0);
    }
    ee.write8(record + route_ee::kWorkDisplayMode, kSceneDefaultMapMode);
    // Set before the call so that the release knows there is AI memory to look for. Without the
    // flag release_route_entries returns at once.
    ee.write8(record + kAiSetUp, 1);
    ai_setup(*boot);
}

// Takes the record apart part by part. A part's inner addresses are read before the part is freed,
// and the record goes last because all the other addresses are found through it. The pack is not
// handled here: the build has already freed it.
void FrontEnd::release_deployment_scene_object(std::uint32_t s) const {
    if (s == 0) return;
    BootImage& b = *boot;
    scene_free_word(b, s + kKindBlock);

    if (const std::uint32_t cam = ee.read32(s + route_ee::kWorkCameraControl); cam != 0) {
        // The camera is a separate block named from inside the control object, so it has to be
        // freed while that object can still be read.
        if (const std::uint32_t camera = ee.read32(cam + camera_object::kCamera); camera != 0) b.heap.free(camera);
        scene_free_word(b, s + route_ee::kWorkCameraControl);
    }
    if (const std::uint32_t clear = ee.read32(s + kDepthClear); clear != 0) {
        scene_drop_sprite(*this, ee.read32(clear + depth_clear::kSprite));
        b.heap.free(ee.read32(clear + depth_clear::kTestPacket));
        scene_drop_packet(*this, ee.read32(clear + depth_clear::kPacket));
        scene_free_word(b, s + kDepthClear);
    }
    if (const std::uint32_t c = ee.read32(s + route_ee::kWorkFocus); c != 0) {
        b.heap.free(ee.read32(c + cursor::kChain));
        // First the contents of both instances are released, then the blocks they lie in, then the
        // cursor that holds their addresses. Freeing a block earlier would leave map_object_free
        // reading freed memory.
        for (const std::uint32_t field : {route_ee::kFocusInstance, route_ee::kFocusWaypointInstance})
            map_object_free(b, ee.read32(c + field), true);
        scene_free_word(b, c + route_ee::kFocusInstance);
        scene_free_word(b, c + route_ee::kFocusWaypointInstance);
        scene_free_word(b, s + route_ee::kWorkFocus);
    }
    if (const std::uint32_t grid = ee.read32(s + route_ee::kWorkGrid); grid != 0) {
        for (std::uint32_t k = 0; k < 2; ++k) scene_drop_packet(*this, ee.read32(grid + route_ee::terrain_grid::kPackets + 4 * k));
        scene_free_word(b, s + route_ee::kWorkGrid);
    }
    release_map_window(ee.read32(s + route_ee::kWorkMapWindow));
    ee.write32(s + route_ee::kWorkMapWindow, 0);

    release_marker_models(ee.read32(s + route_ee::kWorkWaypointMarks));
    ee.write32(s + route_ee::kWorkWaypointMarks, 0);
    // This is the clamped count stored by the build, so the loop visits just the words that were
    // filled with slot areas.
    const std::uint32_t slots = ee.read8(s + route_ee::kWorkPathRoutes);
    for (std::uint32_t j = 0; j < slots; ++j) {
        release_route_work_area(ee.read32(s + route_ee::kWorkPathBlocks + 4 * j));
        ee.write32(s + route_ee::kWorkPathBlocks + 4 * j, 0);
    }
    for (std::uint32_t j = 0; j < kExtraRouteAreas; ++j) {
        release_route_work_area(ee.read32(s + route_ee::kWorkOtherPaths + 4 * j));
        ee.write32(s + route_ee::kWorkOtherPaths + 4 * j, 0);
    }
    release_model_group(ee.read32(s + route_ee::kWorkUnitMarks));
    ee.write32(s + route_ee::kWorkUnitMarks, 0);

    // Must run while the record is still allocated, because the flag that guards the AI buffers is
    // stored in it.
    release_route_entries(s);

    for (std::uint32_t k = 0; k < 2; ++k) {
        bank_handle_free(b, ee.read32(s + kLegendHandles + 4 * k));
        scene_drop_sprite(*this, ee.read32(s + route_ee::kWorkLegendSprites + 4 * k));
    }
    bank_handle_free(b, ee.read32(s + kCompassHandle));
    scene_drop_sprite(*this, ee.read32(s + route_ee::kWorkCompassSprite));
    b.heap.free(ee.read32(s + kStatePacket));
    // Only kind 1 has a squad window, so the kind byte in the record decides; the record must not
    // be freed before this test.
    if (ee.read8(s + route_ee::kWorkVariant) == 1) release_map_window(ee.read32(s + route_ee::kWorkSquadWindow));
    b.heap.free(s);
}

void FrontEnd::release_model_group(std::uint32_t g) const {
    namespace mg = model_group;
    if (g == 0) return;
    BootImage& b = *boot;
    // The clones are released before the lead they were made from, and the shared block of the
    // clones after its contents. The same order holds for the marker models.
    scene_free_instances(b, ee.read32(g + mg::kClones), mg::kCloneTotal);
    for (std::uint32_t k = 0; k < mg::kRow; ++k) {
        map_object_free(b, ee.read32(g + mg::kFirstRow + 4 * k), true);
        map_object_free(b, ee.read32(g + mg::kSecondRow + 4 * k), true);
    }
    map_object_free(b, ee.read32(g + mg::kLead), true);
    scene_free_word(b, g + mg::kClones);
    for (std::uint32_t k = 0; k < mg::kRow; ++k) {
        scene_free_word(b, g + mg::kFirstRow + 4 * k);
        scene_free_word(b, g + mg::kSecondRow + 4 * k);
    }
    scene_free_word(b, g + mg::kLead);
    for (std::uint32_t k = 0; k < 2; ++k) scene_drop_packet(*this, ee.read32(g + mg::kPackets + 4 * k));
    b.heap.free(ee.read32(g + mg::kStatePacket));
    for (std::uint32_t k = 0; k < mg::kRow; ++k) bank_handle_free(b, ee.read32(g + mg::kHandles + 4 * k));
    for (std::uint32_t k = 0; k < mg::kCloneTotal; ++k) scene_drop_sprite(*this, ee.read32(g + mg::kSprites + 4 * k));
    b.heap.free(g);
}

void FrontEnd::release_marker_models(std::uint32_t m) const {
    namespace mm = marker_models;
    if (m == 0) return;
    BootImage& b = *boot;
    scene_free_instances(b, ee.read32(m + mm::kClones), mm::kCloneTotal);
    // The loop runs k = 3, 2, 1, 0: the test compares before it decrements, so it ends cleanly
    // although k is unsigned. The 4 must match the number of marker model entries the build uses.
    for (std::uint32_t k = 4; k-- > 0;) map_object_free(b, ee.read32(m + mm::kInstances + 4 * k), true);
    scene_free_word(b, m + mm::kClones);
    for (std::uint32_t k = 4; k-- > 0;) scene_free_word(b, m + mm::kInstances + 4 * k);
    scene_free_instances(b, ee.read32(m + mm::kPointerClones), mm::kPointerCloneTotal);
    map_object_free(b, ee.read32(m + mm::kPointer), true);
    scene_free_word(b, m + mm::kPointerClones);
    scene_free_word(b, m + mm::kPointer);
    scene_free_instances(b, ee.read32(m + mm::kPathClones), mm::kCloneTotal);
    map_object_free(b, ee.read32(m + mm::kPath), true);
    scene_free_word(b, m + mm::kPathClones);
    scene_free_word(b, m + mm::kPath);
    b.heap.free(ee.read32(m + mm::kStatePacket));
    // The mark sprites were all made from this one handle, so it is freed once, outside the loop
    // that drops them.
    bank_handle_free(b, ee.read32(m + mm::kMarkHandle));
    for (std::uint32_t k = 0; k < mm::kCloneTotal; ++k) scene_drop_sprite(*this, ee.read32(m + mm::kMarkSprites + 4 * k));
    for (std::uint32_t k = 0; k < mm::kIcons; ++k) bank_handle_free(b, ee.read32(m + mm::kIconHandles + 4 * k));
    for (std::uint32_t k = 0; k < mm::kIcons; ++k) scene_drop_sprite(*this, ee.read32(m + mm::kIconSprites + 4 * k));
    for (std::uint32_t k = 0; k < mm::kLabels; ++k) bank_handle_free(b, ee.read32(m + mm::kLabelHandles + 4 * k));
    for (std::uint32_t k = 0; k < mm::kCloneTotal; ++k) scene_drop_sprite(*this, ee.read32(m + mm::kLabelSprites + 4 * k));
    b.heap.free(m);
}

// Frees what the AI set-up left in global memory: first the route entries with their index block,
// then the buffers named by the fixed list of words. The record supplies only the flag that says
// the set-up was run.
void FrontEnd::release_route_entries(std::uint32_t s) const {
    namespace sr = stage_route_ee;
    if (ee.read8(s + kAiSetUp) == 0) return;
    // Cleared before anything is freed, so a repeated call on the same record returns at the test
    // above.
    ee.write8(s + kAiSetUp, 0);
    // Without the squad AI array the function leaves the index block and the listed words
    // untouched.
    if (ee.read32(world_ee::kSquadAiArray) == 0) return;
    BootImage& b = *boot;
    if (const std::uint32_t table = ee.read32(sr::kIndexBlockWord); table != 0) {
        // The route entries are stored in one of two ways. If the table names a file block, that
        // one block is freed and the entry addresses are left alone; otherwise each entry is a
        // heap block and is freed by its own address.
        if (ee.read32(table + sr::kBlockFile) != 0) {
            scene_free_word(b, table + sr::kBlockFile);
        } else {
            // The count is the signed halfword at the start of the table, so 0 or a negative value
            // such as 0xFFFF, read as -1, frees no entries.
            const auto count = static_cast<std::int16_t>(ee.read16(table));
            for (std::int32_t i = 0; i < count; ++i)
                b.heap.free(ee.read32(table + sr::kBlockAddresses + 4 * static_cast<std::uint32_t>(i)));
        }
        b.heap.free(table);
    } else {
        // A missing table is noted but does not stop the release; the AI buffers below are still
        // freed.
        note_once("FUN_0014a360: DAT_003a9358 is 0 (no route entries to free)");
    }
    // The list includes the sine and cosine tables, the group and member parameters and the route
    // choices named in ai_setup.hpp. The words are global, so they are zeroed as well as freed;
    // otherwise they would keep naming freed blocks after the scene is gone.
    for (const std::uint32_t word : kSceneAiWords) scene_free_word(b, word);
}

}  // namespace mr
