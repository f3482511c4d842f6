// The beam cross: a textured shaft drawn as four quads in two planes crossing along its axis, and
// kind 14, one flickering beam along the object's y axis.
#include "game/machine/ee_float.hpp"
#include "game/mission/effects/effect_systems.hpp"

namespace mr {

namespace {

// Builds a cross of sixteen vertices in the object's own space and projects it afresh for each
// draw. make_beam fixes the shape and two flags that draw_beam reads later: one picks plain or
// mirrored texture coordinates, the other whether they come from the image's table or from the
// texture's size. The step of kind 14 draws the cross its object holds with a randomly picked
// texture, then decides whether the object ends.
constexpr std::uint32_t kBeamTexCoords = 0x39FD80;        // image: 8 rows of (s, t, q, spare)
constexpr std::uint32_t kBeamTexCoordsMirror = 0x39FE00;  // the same, mirrored
// Nine registers in four loops mean 36 entries of two words, so draw_beam must push exactly 72
// words after the tag and the register list; a change to its loops has to be matched here.
constexpr std::uint64_t kBeamTag = 0x9000000000008004ULL;  // NLOOP 4, EOP 1, NREG 9
constexpr std::uint64_t kBeamRegs = 0x434343430ULL;        // PRIM, then UV and XYZF2 four times
constexpr std::uint64_t kBeamPrim = 0x154;                 // textured, blended strip with UV
constexpr std::uint32_t kBeamTextureBase = 267;

std::uint64_t beam_pair(std::uint32_t low, std::uint32_t high) {
    return static_cast<std::uint64_t>(low) | (static_cast<std::uint64_t>(high) << 32);
}

}  // namespace

// Stores -length as component 2 of the far vertices. That is the shaft's axis when the cross was
// made with axis_flag 0; with the flag set the length lies in component 1.
void beam_set_far_end(float length, fx::BeamCross& beam) {
    const float far = eefp::from_bits(eefp::bits(length) ^ 0x80000000u);
    for (const std::size_t v : {0, 1, 4, 5, 8, 9, 12, 13}) beam.vertices[v][2] = far;
}

std::unique_ptr<fx::BeamCross> EffectSystems::make_beam(float a, float b, float c, std::uint8_t table_flag,
                                                        std::uint8_t axis_flag, std::uint8_t direct_flag) {
    EeFpuScope fpu;
    auto beam = std::make_unique<fx::BeamCross>();
    // Each plane is two quads of width a / 2 that meet on the axis, and the shaft runs from -(b +
    // c) to -c. Kind 14 at scale 1 passes 1, 13 and -6.5, giving h 0.5, far -6.5 and near 6.5, so
    // its shaft is centred on the object.
    const float h = ee_div(a, 2.0f);
    const float mh = eefp::from_bits(eefp::bits(h) ^ 0x80000000u);
    const float sum = ee_add(b, c);
    const float far = eefp::from_bits(eefp::bits(sum) ^ 0x80000000u);
    const float near = eefp::from_bits(eefp::bits(c) ^ 0x80000000u);
    // Quads 0 and 1 in the plane x = 0, quads 2 and 3 in the plane y = 0.
    const std::array<std::array<float, 3>, 16> v = {{{0, mh, far}, {0, 0, far}, {0, mh, near}, {0, 0, near},
                                                      {0, 0, far},  {0, h, far}, {0, 0, near},  {0, h, near},
                                                      {mh, 0, far}, {0, 0, far}, {mh, 0, near}, {0, 0, near},
                                                      {0, 0, far},  {h, 0, far}, {0, 0, near},  {h, 0, near}}};
    for (std::size_t i = 0; i < 16; ++i) {
        // Swapping y and z lays the shaft along y and moves quads 2 and 3 into the plane z = 0.
        if (axis_flag != 0)
            beam->vertices[i] = {v[i][0], v[i][2], v[i][1], 1.0f};
        else
            beam->vertices[i] = {v[i][0], v[i][1], v[i][2], 1.0f};
    }
    beam->table_flag = table_flag;
    beam->direct_flag = direct_flag;
    return beam;
}

void EffectSystems::draw_beam(const fx::EffectObject& object, const fx::BeamCross& beam, std::uint32_t texture,
                              std::uint32_t alpha) {
    const fx::Mat4 m = object_screen_matrix(object.matrix, object.position);
    std::array<Projected, 16> q;
    // The flags of all sixteen points come back joined, so a single point off the screen or
    // outside the depth range drops the whole beam before anything is written.
    if (project_points(m, beam.vertices, q, 0) != 0) return;
    const std::uint64_t tex0 = memory.read64(texture_entry(texture));
    open_state_block();
    add_pair(0x48, 0x42);
    add_pair(0x60, 0x14);
    add_pair(0x7000D | (static_cast<std::uint64_t>(texture_alpha_ref(texture)) << 4), 0x47);
    add_pair(tex0, 0x06);
    add_pair(0x3F80000000808080ULL | (static_cast<std::uint64_t>(alpha & 0xFF) << 24), 0x01);
    close_state_block();
    if (beam.direct_flag == 0) {
        put_mesh_strips(q, beam.table_flag != 0 ? kBeamTexCoordsMirror : kBeamTexCoords);
        return;
    }
    const std::uint32_t entry = texture_entry(texture);
    // Sizes in sixteenths of a texel: a width of 64 gives w 1024 and mid 512, the texture's middle
    // column, which falls on the shaft's axis.
    const std::uint32_t w = static_cast<std::uint32_t>(memory.read16(entry + 8)) * 16;
    const std::uint32_t h = static_cast<std::uint32_t>(memory.read16(entry + 10)) * 16;
    const std::uint32_t mid = static_cast<std::uint32_t>(memory.read16(entry + 8)) * 8;
    // (U, V) per entry: 0..7 the plain set, 8..15 the mirrored one.
    const std::array<std::array<std::uint32_t, 2>, 16> uv = {{{0, 0}, {mid, 0}, {0, h}, {mid, h},
                                                              {mid, 0}, {w, 0}, {mid, h}, {w, h},
                                                              {w, h}, {mid, h}, {w, 0}, {mid, 0},
                                                              {mid, h}, {0, h}, {mid, 0}, {0, 0}}};
    packets->push_back(kBeamTag);
    packets->push_back(kBeamRegs);
    const std::size_t set = beam.table_flag != 0 ? 8 : 0;
    for (std::size_t k = 0; k < 4; ++k) {
        packets->push_back(kBeamPrim);
        packets->push_back(0);
        // Odd quads take the second half of the set, so each plane shows the full texture width
        // across its two quads.
        const std::size_t base = set + ((k & 1) != 0 ? 4 : 0);
        for (std::size_t j = 0; j < 4; ++j) {
            const auto& e = uv[base + j];
            const Projected& p = q[4 * k + j];
            packets->push_back(beam_pair(e[0], e[1]));
            packets->push_back(0);
            packets->push_back(beam_pair(static_cast<std::uint32_t>(p[0]), static_cast<std::uint32_t>(p[1])));
            packets->push_back(beam_pair(static_cast<std::uint32_t>(p[2]), static_cast<std::uint32_t>(p[3])));
        }
    }
    // Four strips of two triangles each.
    state->primitive_count += 8;
}

void EffectSystems::update_kind14(fx::EffectObject& object) {
    // Drawn before the beam is tested, so the random sequence advances even for an object without
    // one.
    const std::uint32_t texture = kBeamTextureBase + state->draw() % 3;
    if (object.beam) draw_beam(object, *object.beam, texture, 128);
    // Tested after drawing, so the beam still shows on the tick that ends it.
    if (object.age >= object.parameter_word || object.stop_request == 1) end_object(object);
}

}  // namespace mr
