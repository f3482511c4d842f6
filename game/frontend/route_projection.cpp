// The route view's camera matrices, the projection of map points to the screen with the console's
// float behaviour, flat triangles for the map overlays, the deployment scene's route view, and the
// release of the route view's blocks.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/route_view.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/camera_math.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"

namespace mr {

using namespace route_view_ee;

namespace {

void read_matrix(EeView ee, std::uint32_t address, float m[16]) {
    for (std::uint32_t i = 0; i < 16; ++i) m[i] = ee.read_float(address + 4 * i);
}
void write_matrix(EeView ee, std::uint32_t address, const float m[16]) {
    for (std::uint32_t i = 0; i < 16; ++i) ee.write_float(address + 4 * i, m[i]);
}

// A projected value in pixels, as the outside test sees it.
float pixels(std::int32_t v) { return eefp::mulss(eefp::cvtsi2ss(v), 0.0625f); }

}  // namespace

// The screen distance, the two scales and the depth range are copied from global words into the
// camera first and then read back from it. Eye, direction, up, centre, near and far must already
// be in the camera, since this only reads them. All three matrices are written together, and
// project_map_point uses the combined one.
void FrontEnd::route_view_matrices(std::uint32_t matrices, std::uint32_t camera) const {
    const EeFpuScope fpu;
    ee.write32(camera + kCamScreen, ee.read32(kProjection0));
    ee.write32(camera + kCamScaleX, ee.read32(kGlobalScaleX));
    ee.write32(camera + kCamScaleY, ee.read32(kGlobalScaleY));
    ee.write32(camera + kCamDepthMin, ee.read32(kDepthNear));
    ee.write32(camera + kCamDepthMax, ee.read32(kRectDepth));
    const float s = ee.read_float(camera + kCamScreen);
    const float ax = ee.read_float(camera + kCamScaleX), ay = ee.read_float(camera + kCamScaleY);
    const float zmin = ee.read_float(camera + kCamDepthMin), zmax = ee.read_float(camera + kCamDepthMax);
    const float cx = ee.read_float(camera + kCamCentreX), cy = ee.read_float(camera + kCamCentreY);
    const float n = ee.read_float(camera + kCamNear), f = ee.read_float(camera + kCamFar);

    float view_to_screen[16], world_to_view[16], world_to_screen[16];
    camera_view_screen(view_to_screen, s, ax, ay, cx, cy, zmin, zmax, n, f);
    float eye[3], forward[3], up[3];
    for (std::uint32_t k = 0; k < 3; ++k) {
        eye[k] = ee.read_float(camera + kCamEye + 4 * k);
        forward[k] = ee.read_float(camera + kCamDirection + 4 * k);
        up[k] = ee.read_float(camera + kCamUp + 4 * k);
    }
    mat4_look_at(world_to_view, eye, forward, up);
    // Points are multiplied as rows, so the view matrix stands on the left and is applied first.
    // Swapping the operands would break the projection below, which takes the translation from
    // elements 12 to 15.
    mat4_mul(world_to_screen, world_to_view, view_to_screen);
    write_matrix(ee, matrices + kMatWorldToView, world_to_view);
    write_matrix(ee, matrices + kMatViewToScreen, view_to_screen);
    write_matrix(ee, matrices + kMatWorldToScreen, world_to_screen);
}

bool FrontEnd::project_map_point(const MapPoint& point, ProjectedPoint& out, std::uint32_t matrices) const {
    const EeFpuScope fpu;
    float m[16];
    read_matrix(ee, matrices + kMatWorldToScreen, m);
    float v[4];
    // The products are added strictly from left to right. Single-precision sums depend on their
    // order, so regrouping them could change the last bits of the result.
    for (int k = 0; k < 4; ++k)
        v[k] = eefp::addss(eefp::addss(eefp::addss(eefp::mulss(point.x, m[k]), eefp::mulss(point.y, m[4 + k])),
                                       eefp::mulss(point.z, m[8 + k])),
                           m[12 + k]);
    const float w = v[3];
    // A w of zero gives the largest float with w's sign.
    const float inv = ee_div_safe(1.0f, w);
    out.x = f2i_fixed4(eefp::mulss(v[0], inv));
    out.y = f2i_fixed4(eefp::mulss(v[1], inv));
    out.z = f2i_sat(eefp::mulss(v[2], inv));
    out.w = f2i_sat(w);
    const float x = pixels(out.x), y = pixels(out.y);
    return x <= 0.0f || y <= 0.0f || pixels(out.w) <= 0.0f || x >= 4096.0f || y >= 4096.0f;
}

// Appends one flat triangle at the packet's write address. All three corners are projected before
// anything is written, so one corner outside drops the whole triangle and leaves the packet as it
// was.
void FrontEnd::map_triangle(std::uint32_t packet, const MapPoint& a, const MapPoint& b, const MapPoint& c,
                            std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha,
                            std::uint32_t matrices) const {
    ProjectedPoint p[3];
    const MapPoint* corners[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i)
        if (project_map_point(*corners[i], p[i], matrices)) return;
    std::uint32_t at = ee.read32(packet + kPacketWrite);
    const std::uint64_t rgba = std::uint64_t{red} | std::uint64_t{green} << 8 | std::uint64_t{blue} << 16 |
                               std::uint64_t{alpha} << 24;
    ee.write64(at, rgba | kRgbaqQOne);
    for (const ProjectedPoint& q : p) {
        at += 8;
        // Each vertex is one 64-bit word: x in bits 0 to 15, y in bits 16 to 31 and depth in the
        // upper half.
        ee.write64(at, (static_cast<std::uint64_t>(q.x) & 0xFFFF) | (static_cast<std::uint64_t>(q.y) & 0xFFFF) << 16 |
                           static_cast<std::uint64_t>(static_cast<std::uint32_t>(q.z)) << 32);
    }
    // The write address moves on by 32 bytes: 8 for the colour word and 8 for each of three
    // vertices. Callers need that much room left in the packet.
    ee.write32(packet + kPacketWrite, ee.read32(packet + kPacketWrite) + 32);
}

void FrontEnd::deployment_view_setup() const {
    set_frame_step(2);
    route_view_setup(1);
    const std::uint32_t fog = ee.read32(kFog);
    // The fog range is written after route_view_setup, so these two values replace whatever the
    // fields held when it returned.
    ee.write_float(fog + kFogNear, 4000.0f);
    ee.write32(fog + kFogFar, ee.read32(kListWordG));
}

void FrontEnd::route_view_release(bool note) const {
    GameHeap& heap = boot->heap;
    for (const std::uint32_t word : {kCamera, kVectors, kMatrices})
        if (const std::uint32_t block = ee.read32(word); block != 0) heap.free(block);
    // These words are zeroed after the free, so a later reader finds 0 and not the address of a
    // released block.
    for (const std::uint32_t word : {kFog, kList, kListEntry}) {
        heap.free(ee.read32(word));
        ee.write32(word, 0);
    }
    if (note && game != nullptr)
        game->note_once("FUN_001f6c78(1): FUN_00158498 (model system release) not translated");
}

}  // namespace mr
