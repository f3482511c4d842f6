// The deployment scene's objects that need nothing of the mission code: the camera object, the
// depth clear object with its full-screen sprite, the GS depth state packet, the route work area
// and its release, and the recolouring of a texture bank chain in a squad's colour.
#include "game/frontend/deployment_scene_layout.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/route_view.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"

#include <bit>

namespace mr {

using namespace scene_ee;

namespace {

constexpr std::uint32_t kScenePacketFraming = 32;  // left free ahead of a packet's pairs
constexpr std::uint64_t kSceneTestDepthOnly = 0x32001;  // every pixel fails the alpha test; depth is written
constexpr std::uint32_t kSceneDepthClearPacket = 2384;
constexpr std::uint32_t kSceneTestPacketSize = 64;
constexpr std::uint32_t kSceneStatePacketSize = 80;

// The full-screen sprite: a 16 x 16 texel rectangle scaled to the screen.
constexpr std::uint32_t kSceneClearTexture = 6720, kSceneClearClut = 15360;
constexpr std::uint16_t kSceneClearFlags = 0x1022;
constexpr std::uint8_t kSceneFullColour = 128;

}  // namespace

std::uint32_t FrontEnd::scene_camera_object() const {
    const std::uint32_t object = boot->alloc_zeroed(kCameraObjectSize, 16, kCameraObjectTag);
    const std::uint32_t camera = route_camera_create();
    ee.write32(object + camera_object::kCamera, camera);
    ee.write8(object + camera_object::kPreset, 1);
    ee.write<std::uint64_t>(object + camera_object::kYaw, 180);
    ee.write<std::uint64_t>(object + camera_object::kYawStep, 0);
    ee.write<std::uint64_t>(object + camera_object::kSector, ~std::uint64_t{0});
    camera_set_eye(camera, 0.0f, 0.0f, std::bit_cast<std::uint32_t>(-100.0f));
    const std::uint32_t p = ee.read8(object + camera_object::kPreset);
    // The preset's orbit angle and distance are the route view's for that zoom level.
    camera_set_angles(camera, ee.read_float(route_ee::kZoomPitches + 4 * p), 0.0f,
                      ee.read32(route_ee::kZoomDistances + 4 * p));
    return object;
}

std::uint32_t FrontEnd::depth_clear_object() const {
    BootImage& b = *boot;
    const std::uint32_t object = b.alloc_zeroed(kDepthClearSize, 16, kDepthClearTag);
    ee.write32(object + depth_clear::kPacket, packet_alloc(b, kSceneDepthClearPacket));
    const std::uint32_t test = packet_alloc(b, kSceneTestPacketSize);
    ee.write32(test + kPacketWrite, ee.read32(test + kPacketWrite) + kScenePacketFraming);
    packet_add_reg(b, test, gsreg::kTest1, kSceneTestDepthOnly);
    packet_buffer_seal(b, test, 0);
    ee.write32(object + depth_clear::kTestPacket, test);

    const std::uint32_t s = b.alloc_zeroed(kSpriteSize, 16, 10);
    ee.write32(s + 0, kSceneClearTexture);
    ee.write32(s + 4, kSceneClearClut);
    ee.write16(s + kSpriteWidth, 16);
    ee.write16(s + kSpriteHeight, 16);
    ee.write16(s + 12, 16);
    ee.write8(s + 14, 0);
    ee.write8(s + 15, 4);
    ee.write8(s + 16, 4);
    ee.write16(s + kSpriteFlags, kSceneClearFlags);
    ee.write16(s + kSpriteU1, 256);
    ee.write16(s + kSpriteV1, 256);
    {
        const EeFpuScope fpu;
        // A product by a power of two: exact, whatever the rounding mode.
        ee.write_float(s + kSpriteScaleX, static_cast<float>(static_cast<std::int32_t>(ee.read32(kScreenWidth))) * 0.0625f);
        ee.write_float(s + kSpriteScaleY, static_cast<float>(static_cast<std::int32_t>(ee.read32(kScreenLines))) * 0.0625f);
        ee.write32(s + 24, static_cast<std::uint32_t>(f2i_sat(ee.read_float(route_view_ee::kDepthNear))));
    }
    for (std::uint32_t k = 0; k < 4; ++k) ee.write8(s + kSpriteColour + k, kSceneFullColour);
    ee.write32(object + depth_clear::kSprite, s);
    return object;
}

std::uint32_t FrontEnd::depth_state_packet() const {
    BootImage& b = *boot;
    const std::uint32_t packet = packet_alloc(b, kSceneStatePacketSize);
    ee.write32(packet + kPacketWrite, ee.read32(packet + kPacketWrite) + kScenePacketFraming);
    packet_add_test_zbuf(b, packet);
    packet_buffer_seal(b, packet, 1);
    return packet;
}

std::uint32_t FrontEnd::route_work_area() const {
    namespace pb = route_ee::path_block;
    BootImage& b = *boot;
    const std::uint32_t area = b.alloc_zeroed(kRouteWorkSize, 16, kRouteWorkTag);
    ee.write32(area + pb::kPackets, packet_alloc(b, route_work::kPacketSize));
    ee.write32(area + pb::kPackets + 4, packet_alloc(b, route_work::kPacketSize));
    for (std::uint32_t i = 0; i < pb::kEntryCapacity; ++i)
        ee.write16(area + pb::kEntries + pb::kEntrySize * i + pb::kEntryOwner, 0xFFFF);
    ee.fill(area + pb::kOnRoute, pb::kWaypoints, 0);
    ee.write8(area + route_work::kShown, 1);
    ee.fill(area + pb::kRebuild, pb::kWaypoints, 1);
    return area;
}

void FrontEnd::release_route_work_area(std::uint32_t area) const {
    if (area == 0) return;
    for (std::uint32_t k = 0; k < 2; ++k) {
        const std::uint32_t packet = ee.read32(area + route_ee::path_block::kPackets + 4 * k);
        if (packet == 0) continue;
        draw_queue_remove(ee.read32(packet + kPacketStart));
        boot->heap.free(packet);
    }
    boot->heap.free(area);
}

void FrontEnd::tint_bank_chain(std::uint32_t object, std::uint8_t colour) const {
    if (object == 0) return;
    const std::uint32_t rgb = route_ee::kSquadColours + 4 * (colour & 3u);
    const std::uint32_t r = ee.read8(rgb), g = ee.read8(rgb + 1), b = ee.read8(rgb + 2);
    const std::uint32_t chain = ee.read32(object + cursor::kChain);
    const std::int32_t banks = bank_chain_count(*boot, chain);
    // The chain is a copy of a pack block: the blocks it recolours, found by its own offsets, must
    // lie inside that copy, or a damaged pack would steer the writes over the heap.
    const GameFile file(*boot, chain);
    std::uint32_t bank = chain;
    for (std::int32_t n = 0; n < banks; ++n) {
        file.check(bank, 16, "texture bank header");
        const std::uint32_t image = bank + ee.read32(bank + 4);
        file.check(image, 16, "texture transfer block");
        const std::uint32_t words = ee.read32(image + 12) / 4;
        file.check(image + 16, 4 * std::uint64_t{words}, "texture transfer data");
        for (std::uint32_t i = 0; i < words; ++i) {
            const std::uint32_t at = image + 16 + 4 * i;
            ee.write32(at, r | g << 8 | b << 16 | std::uint32_t{ee.read8(at + 3)} << 24);
        }
        bank += ee.read32(bank + 12);
    }
    bank_upload(*boot, chain, 0);
}

}  // namespace mr
