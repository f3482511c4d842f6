// The haze trail and effect kind 26: the pieces' sort, their tick (move, project, link, emit) and
// the two GS passes of a link, which write the mask texture's red into the frame buffer and then
// redraw the frame, sampled where the next piece lies, over the first piece's quad wherever the
// frame's alpha has bit 7.
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"
#include "game/mission/boot/object_init.hpp"
#include "game/mission/effects/effect_systems.hpp"
#include "game/mission/hud/lock_display.hpp"

#include <algorithm>
#include <utility>

namespace mr {

namespace {

constexpr std::uint32_t kKind26Corners = 0x39F330;  // image: 4 vectors, a new piece's corners
constexpr std::uint32_t kKind26Factor = 0x3A7C38;   // image f32: corner factor per tick

// GS registers of the two passes.
constexpr std::uint64_t kRegTex0 = 0x06;
constexpr std::uint64_t kRegTex1 = 0x14;
constexpr std::uint64_t kRegTexa = 0x3B;
constexpr std::uint64_t kRegAlpha = 0x42;
constexpr std::uint64_t kRegTest = 0x47;
constexpr std::uint64_t kRegFrame = 0x4C;

// TEX1 value: bit 5 and bit 6 choose bilinear filtering for both magnifying and minifying.
constexpr std::uint64_t kHazeFilter = 0x60;
constexpr std::uint64_t kMaskFrameMask = 0xFFFFFF00ULL << 32;  // only red is written
constexpr std::uint64_t kMaskTest = 0x7000B;                   // alpha GEQUAL 0, depth GREATER
constexpr std::uint64_t kMaskTexa = 0xFF00008064ULL;
// Besides the destination alpha test, the alpha comparison is GREATER 0 here rather than GEQUAL 0,
// so pixels of alpha 0 are dropped in this pass while the mask pass keeps them.
constexpr std::uint64_t kShiftTest = 0x7C00D;  // the same with the destination alpha test (bit 7 set)
constexpr std::uint64_t kShiftAlpha = 0x44;    // (Cs - Cd) x As + Cd
constexpr std::uint64_t kShiftTexa = 0x810000807FULL;
// Textured strips with UV addressing, NLOOP 1, NREG 9: without blending, and blended.
constexpr std::uint64_t kMaskTag = 0x908A400000008001ULL;
constexpr std::uint64_t kShiftTag = 0x90AA400000008001ULL;
constexpr std::uint64_t kHazeStripRegs = 0x434343431ULL;  // RGBAQ, then UV and XYZF2 four times
constexpr std::uint32_t kMaskTexture = 10;            // the texture whose size the mask UV spans
constexpr std::int64_t kScreenLeft = 0x6C00;          // the frame's top-left corner in 12.4
constexpr std::int64_t kScreenTop = 0x7200;
constexpr std::uint64_t kFrontBufferPage = 0x46;      // FBP of the buffer drawn into on even frames

// The low half is cut to 32 bits so that nothing in it can spill into the high half of the GIF
// word.
std::uint64_t haze_pair(std::uint64_t low, std::uint64_t high) { return (low & 0xFFFFFFFFu) | (high << 32); }

// The upper bound is tested first, so the result lies in 0..upper only while upper is not
// negative.
std::int64_t clamp_uv(std::int64_t v, std::int64_t upper) { return v > upper ? upper : (v < 0 ? 0 : v); }

}  // namespace

namespace fx {

// The gap shrinks before its pass, so the passes run at 22, 16, 12, 11, 8, 6, 4, 3, 2 and 1, the
// last repeated until nothing moves. Dead pieces are sorted along with live ones, by the z they
// last had.
void haze_sort(HazeTrail& trail) {
    auto& p = trail.pieces;
    int gap = kHazePieceCount - 1;
    for (;;) {
        if (gap != 1) {
            gap = gap * 10 / 13;
            if (gap == 9 || gap == 10) gap = 11;
        }
        bool swapped = false;
        for (int j = 0; j + gap < kHazePieceCount; ++j) {
            // The comparison must stay strict: swapping equal z values would set swapped on every
            // pass at gap 1 and the loop would not end.
            if (p[static_cast<std::size_t>(j)].position[2] > p[static_cast<std::size_t>(j + gap)].position[2]) {
                std::swap(p[static_cast<std::size_t>(j)], p[static_cast<std::size_t>(j + gap)]);
                swapped = true;
            }
        }
        if (!swapped && gap <= 1) return;
    }
}

}  // namespace fx

// Sorting comes first because linking pairs neighbouring indices. The new piece is born last, so
// it is first moved, projected and linked on the next call. Life falls by 4 per call whatever the
// tick length.
void EffectSystems::haze_step(fx::EffectObject& object, fx::HazeTrail& trail, float factor,
                              std::uint32_t corner_table) {
    EeFpuScope fpu;
    fx::haze_sort(trail);
    std::array<std::array<Projected, 4>, fx::kHazePieceCount> projected{};
    std::array<std::uint8_t, fx::kHazePieceCount> culled{};
    for (std::size_t i = 0; i < trail.pieces.size(); ++i) {
        fx::HazePiece& p = trail.pieces[i];
        if (p.alive == 0) continue;
        // The corners are scaled in place, so the factor compounds: after n calls they stand at
        // factor to the power n times their birth size.
        for (fx::Vec4& c : p.corners)
            for (std::size_t k = 0; k < 3; ++k) c[k] = eefp::mulss(c[k], factor);
        for (std::size_t k = 0; k < 4; ++k) p.position[k] = ee_add(p.position[k], p.velocity[k]);
        p.life = static_cast<std::int16_t>(p.life - 4);
        if (p.life < 1) {
            p.alive = 0;
            continue;
        }
        // Position and velocity are born with w 0, so w stays 0 and the object's translation has
        // to be added separately.
        fx::Vec4 c = vec4_mul_mat4(object.matrix, p.position);
        for (std::size_t k = 0; k < 4; ++k) c[k] = ee_add(c[k], object.position[k]);
        const fx::Mat4 m = billboard_matrix(c[0], c[1], c[2]);
        culled[i] = project_points(m, p.corners, projected[i], 1) != 0 ? 1 : 0;
    }
    // Among live pieces the lower z is the older, so the quad drawn is the older piece's and the
    // sample place the younger's. One culled piece drops the links on both its sides.
    for (std::size_t i = 1; i < trail.pieces.size(); ++i) {
        if (trail.pieces[i - 1].alive == 0 || trail.pieces[i].alive == 0) continue;
        if (culled[i - 1] != 0 || culled[i] != 0) continue;
        haze_link(trail.pieces[i - 1], projected[i - 1], projected[i]);
    }
    if (object.stop_request != 0) return;
    // At most one piece is born per call. Each is alive for 20 calls, so about 20 of the 30 slots
    // are in use and a dead one is at hand.
    for (fx::HazePiece& p : trail.pieces) {
        if (p.alive != 0) continue;
        for (std::uint32_t k = 0; k < 4; ++k) p.corners[k] = image_vector(corner_table + 16 * k);
        p.position = {0, 0, -1.0f, 0};
        p.velocity[3] = 0;
        p.velocity[0] = ee_div(eefp::cvtsi2ss(signed_random_below(50)), 1000.0f);
        p.velocity[1] = ee_div(eefp::cvtsi2ss(signed_random_below(50)), 1000.0f);
        // With the start at z -1 this gives -1.5 on the first move and -10.5 on the last one
        // survived; the twentieth move reaches -11 and the piece dies.
        p.velocity[2] = -0.5f;
        p.life = 80;
        p.alive = 1;
        p.texture = static_cast<std::int16_t>(7 + random_below(9));
        return;
    }
}

// Appends both passes over the same quad. The mask pass must come first, since the second tests
// what the frame buffer then holds.
void EffectSystems::haze_link(const fx::HazePiece& piece, const std::array<Projected, 4>& corners,
                              const std::array<Projected, 4>& next) {
    const auto width = static_cast<std::int32_t>(memory.read32(kScreenWidth));
    const auto height = static_cast<std::int32_t>(memory.read32(kScreenLines));
    const std::uint64_t psm = memory.read32(object_ee::kFramePsm) & 0x3F;
    const std::uint32_t toggle = memory.read32(lock_display_ee::kFrameCounter);
    const std::uint64_t fbp = (toggle & 1) == 0 ? kFrontBufferPage : 0;
    // The GS counts buffer width in units of 64 pixels: 640 gives 10.
    const std::uint64_t fbw = (static_cast<std::uint32_t>(width) >> 6) & 0x3F;
    const std::uint64_t frame = fbp | fbw << 16 | psm << 24;
    const std::uint32_t mask_entry = texture_entry(kMaskTexture);
    // UV has four fraction bits, hence the 16: a side of 64 texels becomes 1024.
    const std::uint64_t mask_w = 16u * memory.read16(mask_entry + 8);
    const std::uint64_t mask_h = 16u * memory.read16(mask_entry + 10);

    put_state_block({texture_tex0(static_cast<std::uint32_t>(piece.texture)), kRegTex0, frame | kMaskFrameMask, kRegFrame,
                     kHazeFilter, kRegTex1, kMaskTest, kRegTest, kMaskTexa, kRegTexa});
    const std::array<std::uint64_t, 2> mask_uv[4] = {
        {0, 0}, {mask_w, 0}, {0, mask_h}, {mask_w, mask_h}};
    std::array<std::uint64_t, 20> w;
    w[0] = kMaskTag;
    w[1] = kHazeStripRegs;
    w[2] = haze_pair(128, 128);
    w[3] = haze_pair(128, 255);
    for (std::size_t k = 0; k < 4; ++k) {
        w[4 + 4 * k] = haze_pair(mask_uv[k][0], mask_uv[k][1]);
        w[5 + 4 * k] = 0;
        w[6 + 4 * k] = haze_pair(static_cast<std::uint32_t>(corners[k][0]), static_cast<std::uint32_t>(corners[k][1]));
        w[7 + 4 * k] = haze_pair(static_cast<std::uint32_t>(corners[k][2]), static_cast<std::uint32_t>(corners[k][3]));
    }
    packets->insert(packets->end(), w.begin(), w.end());

    // Writing frame without the mask bits reopens all channels; left out, this pass too would
    // change only red. TEX0 now names the frame itself as the texture.
    put_state_block({memory.read64(object_ee::kFrameTex0), kRegTex0, frame, kRegFrame, kHazeFilter, kRegTex1, kShiftTest,
                     kRegTest, kShiftAlpha, kRegAlpha, kShiftTexa, kRegTexa});
    const std::int64_t offset = simulation->screen_offset_x;
    // The offset widens the range on both sides. With width 640 and offset 10, x 0x8000 gives u
    // 5280 (pixel 330) against a limit of 10560 (pixel 660).
    const std::int64_t u_limit = 16 * static_cast<std::int64_t>(width) + 32 * offset;
    const std::int64_t v_limit = 16 * static_cast<std::int64_t>(height);
    w[0] = kShiftTag;
    w[1] = kHazeStripRegs;
    w[2] = haze_pair(200, 200);
    // Life is the vertex alpha, so a link weakens as its older piece ages, down to 4 on the last
    // call before death.
    w[3] = haze_pair(200, static_cast<std::uint16_t>(piece.life));
    for (std::size_t k = 0; k < 4; ++k) {
        const std::int64_t u = clamp_uv(next[k][0] - kScreenLeft + 16 * offset, u_limit);
        const std::int64_t v = clamp_uv(next[k][1] - kScreenTop, v_limit);
        w[4 + 4 * k] = haze_pair(static_cast<std::uint64_t>(u), static_cast<std::uint64_t>(v));
        w[5 + 4 * k] = 0;
        w[6 + 4 * k] = haze_pair(static_cast<std::uint32_t>(corners[k][0]), static_cast<std::uint32_t>(corners[k][1]));
        w[7 + 4 * k] = haze_pair(static_cast<std::uint32_t>(corners[k][2]), static_cast<std::uint32_t>(corners[k][3]));
    }
    packets->insert(packets->end(), w.begin(), w.end());
    // Two strips of two triangles each.
    state->primitive_count += 4;
}

// Needs object.haze to be set. After a stop request no piece is born but the live ones play out;
// the youngest dies on the twentieth stopped call, and the object ends in that same call.
void EffectSystems::update_kind26(fx::EffectObject& object) {
    haze_step(object, *object.haze, image_float(kKind26Factor), kKind26Corners);
    if (object.stop_request == 0) return;
    const bool any = std::any_of(object.haze->pieces.begin(), object.haze->pieces.end(),
                                 [](const fx::HazePiece& p) { return p.alive != 0; });
    if (!any) end_object(object);
}

}  // namespace mr
