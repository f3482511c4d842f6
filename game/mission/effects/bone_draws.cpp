// Bone draw records (see bone_draws.hpp).
#include "game/mission/effects/bone_draws.hpp"

#include "game/gfx/ee_draw_state.hpp"
#include "game/gfx/vif1_vu1.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/frontend/route_view.hpp"
#include "game/machine/frame_words.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "game/mission/effects/fx_state.hpp"
#include "game/mission/effects/model_instances.hpp"

#include <bit>
#include <cmath>
#include <cstdlib>

namespace mr {

namespace {

namespace be = bone_draw_ee;

using Vec3 = std::array<float, 3>;

// Flips the sign bit directly, so zero becomes -0 and no arithmetic rounding is involved.
float neg(float v) { return eefp::from_bits(eefp::bits(v) ^ 0x80000000u); }
float cvt(std::int32_t v) { return eefp::cvtsi2ss(v); }

Vec3 read_vec3(SimMemory& mem, std::uint32_t address) {
    return {mem.read_float(address), mem.read_float(address + 4), mem.read_float(address + 8)};
}

// The products are summed from left to right. Float addition is not associative, so another
// grouping could change the last bits of the result.
float dot3(const Vec3& a, const Vec3& b) {
    return ee_add(ee_add(eefp::mulss(a[0], b[0]), eefp::mulss(a[1], b[1])), eefp::mulss(a[2], b[2]));
}

void write_matrix(SimMemory& mem, std::uint32_t address, const float m[16]) {
    for (std::uint32_t k = 0; k < 16; ++k) mem.write_float(address + 4 * k, m[k]);
}

// The lights as the game's bone draw holds them: three directions and colours, and the ambient.
struct Lights {
    std::array<Vec3, 3> direction{};
    std::array<Vec3, 3> colour{};
    Vec3 ambient{};
};

// The point lights of the effect slots listed in the effect state: the nearest take light slots
// 1 and 2 in turn.
void apply_point_lights(Simulation& sim, const PosedBone& p, Lights& lights) {
    // d1 and d2 are the distances now held by light slots 1 and 2, and a nearer light replaces the
    // farther of the two. From starts of 100 and 100, a light at 40 takes slot 1, one at 60 takes
    // slot 2, and a third at 50 then replaces the one at 60. A light that beats neither is
    // dropped.
    const EeRam& image = sim.ram();
    const fx::State& fx = *sim.effects;
    float d1 = image.read_float(be::kPointStartA);
    float d2 = image.read_float(be::kPointStartB);
    const float scale = image.read_float(be::kPointScale);
    const float range = image.read_float(be::kPointRange);
    const float threshold = image.read_float(be::kPointThreshold);
    for (const std::uint32_t index : fx.used_slots) {
        if (index >= fx.slots.size()) continue;
        const fx::EffectSlot& slot = fx.slots[index];
        const Vec3 v = {ee_sub(p.x, slot.light_position[0]), ee_sub(p.y, slot.light_position[1]),
                        ee_sub(p.z, slot.light_position[2])};
        const float length = eefp::sqrtss(dot3(v, v));
        // Not a plain distance: the length is weighted by the slot's light_age and the scale, and
        // this weighted value drives the range test, the colour and the choice of slot.
        const float dist = eefp::mulss(eefp::mulss(length, slot.light_age), scale);
        // Written as a negated comparison so that an unordered result is skipped as well.
        if (!(dist <= range)) continue;
        // Points from the light to the bone; light_rows reverses it.
        const Vec3 dir = {eefp::divss(v[0], length), eefp::divss(v[1], length), eefp::divss(v[2], length)};
        Vec3 colour{};
        for (std::uint32_t i = 0; i < 3; ++i) {
            // Each component fades by the weighted distance: 200 at distance 50 gives 150. Above
            // the threshold it is replaced by the fixed bright value, and below zero it is held at
            // 0 so a light cannot darken the bone.
            const float c = ee_sub(slot.light_colour[i], dist);
            colour[i] = c > threshold ? image.read_float(be::kPointBright + 4 * i) : (c > 0.0f ? c : 0.0f);
        }
        if (d1 >= d2 && d1 > dist) {
            lights.direction[1] = dir;
            lights.colour[1] = colour;
            d1 = dist;
        } else if (d1 < d2 && d2 > dist) {
            lights.direction[2] = dir;
            lights.colour[2] = colour;
            d2 = dist;
        }
    }
}

// Rows (x, y, z) of the unit light directions reversed, transposed into columns.
std::array<float, 16> light_rows(const Lights& lights) {
    std::array<float, 16> t{};
    for (std::size_t k = 0; k < 3; ++k) {
        const Vec3& dir = lights.direction[k];
        const float inv = vu_divide(1.0f, eefp::sqrtss(dot3(dir, dir)));
        // Light k fills column k, so a row vector times this matrix yields its dot product with
        // each of the three lights in x, y and z.
        for (std::size_t j = 0; j < 3; ++j) t[4 * j + k] = eefp::mulss(neg(dir[j]), inv);
    }
    t[15] = 1.0f;
    return t;
}

// Normally rows 0 to 2 are the light colours and row 3 the ambient, with the w column zero. With
// flat set the light rows stay zero, so the lights' share must be folded into the ambient row.
std::array<float, 16> colour_matrix(const Lights& lights, bool flat) {
    std::array<float, 16> c{};
    if (!flat) {
        for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t j = 0; j < 3; ++j) c[4 * k + j] = lights.colour[k][j];
        for (std::size_t j = 0; j < 3; ++j) c[12 + j] = lights.ambient[j];
        return c;
    }
    // Each component adds half of every positive light colour to the ambient: 40 with lights of
    // 60, 20 and 0 gives 80 and n = 3. w is divided by n once per component, so the same counts in
    // all three give 1/27.
    float w = 1.0f;
    for (std::size_t j = 0; j < 3; ++j) {
        float a = lights.ambient[j];
        std::int32_t n = 1;
        for (std::size_t k = 0; k < 3; ++k) {
            if (lights.colour[k][j] > 0.0f) {
                a = ee_add(a, eefp::mulss(0.5f, lights.colour[k][j]));
                ++n;
            }
        }
        c[12 + j] = a;
        w = ee_div(w, cvt(n));
    }
    c[15] = w;
    return c;
}

}  // namespace

std::uint32_t DrawHooks::random(std::uint16_t) {
    sim_->report_not_ported("random draw during the bone pass", -1);
    return 0;
}

void DrawHooks::report(std::string_view text) { sim_->report_not_ported(text, -1); }

void DrawHooks::count(const char* text) { sim_->count_hit(text); }

std::array<float, 16> read_ee_matrix(SimMemory& mem, std::uint32_t address) {
    std::array<float, 16> m{};
    for (std::uint32_t k = 0; k < 16; ++k) m[k] = eefp::from_bits(mem.read32(address + 4 * k));
    return m;
}

// Row-vector convention: m[12..15] is the translation row. x, y and z are scaled by 1/w, while w
// is returned undivided because callers compare it with the near distance. In 12.4 a coordinate of
// 100.5 is 1608.
std::array<std::int32_t, 4> project_point(const float m[16], float x, float y, float z, float w) {
    float c[4];
    for (int j = 0; j < 4; ++j)
        c[j] = ee_add(ee_add(ee_add(eefp::mulss(x, m[j]), eefp::mulss(y, m[4 + j])), eefp::mulss(z, m[8 + j])),
                      eefp::mulss(w, m[12 + j]));
    const float q = vu_divide(1.0f, c[3]);
    return {f2i_fixed4(eefp::mulss(c[0], q)), f2i_fixed4(eefp::mulss(c[1], q)), f2i_fixed4(eefp::mulss(c[2], q)),
            f2i_fixed4(c[3])};
}

bool bone_off_screen(SimMemory& mem, std::uint32_t bone, const float sm[16], std::int32_t k) {
    // Width and height are in pixels, the offsets x0 and y0 in sixteenths, hence the factors of
    // 16. Only x is widened by k.
    const std::int32_t width = static_cast<std::int32_t>(mem.read32(kScreenWidth)) + 2 * k;
    const std::int32_t height = static_cast<std::int32_t>(mem.read32(kScreenLines));
    const std::int32_t x0 = static_cast<std::int32_t>(mem.read32(kPrimOffsetX)) - 16 * k;
    const std::int32_t y0 = static_cast<std::int32_t>(mem.read32(kPrimOffsetY));
    const float near = mem.read_float(route_view_ee::kDepthNear);
    // A quarter of what the screen leaves of the 4096-pixel coordinate range, in sixteenths: width
    // 640 gives 864 pixels, or 13824.
    const std::int32_t guard_x = (4096 - width) / 4 * 16;
    const std::int32_t guard_y = (4096 - height) / 4 * 16;

    const auto origin = project_point(sm, 0.0f, 0.0f, 0.0f, 1.0f);
    // Written before any test, so a bone found off screen still has its projected origin updated.
    // bone_draw_records later takes the w word as the draw value.
    for (std::uint32_t i = 0; i < 4; ++i) mem.write32(bone + be::kBoneScreen + 4 * i, static_cast<std::uint32_t>(origin[i]));

    const float radius = mem.read_float(bone + be::kBoneRadius);
    // A bone without a radius is judged by its origin alone, with the guard margins around the
    // screen because its real size is unknown here. The corner test below uses no margin.
    if (radius == 0.0f) {
        const float x = cvt(origin[0]), y = cvt(origin[1]);
        const bool inside_x = ee_sub(cvt(x0), cvt(guard_x)) < x && x < ee_add(cvt(x0 + 16 * width), cvt(guard_x));
        const bool inside_y = ee_sub(cvt(y0), cvt(guard_y)) < y && y < ee_add(cvt(y0 + 16 * height), cvt(guard_y));
        if (!inside_x || !inside_y) return true;
        return cvt(origin[3]) <= near;
    }

    Vec3 corner = read_vec3(mem, bone + be::kBoneExtent);
    // The axis flipped before each corner after the first: a Gray code over the eight corners.
    static constexpr int kFlips[8] = {-1, 0, 1, 0, 2, 0, 1, 0};
    // Corners beyond the low edge count down, those beyond the high edge up, so only 8 or -8 means
    // that the whole box lies past one side. Seven corners to the left and one inside give -7 and
    // the bone is kept; four on each side cancel to 0, which keeps a box that spans the screen.
    std::int32_t count_x = 0, count_y = 0, count_z = 0;
    for (const int flip : kFlips) {
        if (flip >= 0) corner[static_cast<std::size_t>(flip)] = neg(corner[static_cast<std::size_t>(flip)]);
        const auto c = project_point(sm, corner[0], corner[1], corner[2], 1.0f);
        if (c[0] <= x0) --count_x;
        if (c[0] >= x0 + 16 * width) ++count_x;
        if (c[1] <= y0) --count_y;
        if (c[1] >= y0 + 16 * height) ++count_y;
        if (cvt(c[3]) <= near) ++count_z;
    }
    return std::abs(count_x) == 8 || std::abs(count_y) == 8 || std::abs(count_z) == 8;
}

// Near 100, far 500, G 255 and E 55 give U = 0.5 * (-200 * 600 / 400 + 310) = 5 and S = 500 * 100
// * 200 / 400 = 25000, so the fog is 5 + 250 = 255 at the near distance and 5 + 50 = 55 at the far
// one.
FogPair fog_coefficients(const FogContext& fog, bool scale) {
    // These starting values are the mode 2 constants. With G equal to E and near at 0 they give U
    // = 255 and S = 0, a fog value that does not change with distance.
    float near = 0.0f, far = 1.0f, f = 1.0f, g = 255.0f, e = 255.0f;
    if (fog.mode != 2) {
        const float r0 = scale ? eefp::mulss(fog.near, fog.factor) : fog.near;
        const float r4 = scale ? eefp::mulss(fog.far, fog.factor) : fog.far;
        // Mode 1 moves near towards far by 7 / divisor of the gap: near 100, far 500 and divisor
        // 14 give 300. Scaling comes first, so the shift follows the scaled range.
        near = fog.mode == 1 ? ee_add(r0, ee_div(eefp::mulss(ee_sub(r4, r0), 7.0f), fog.divisor)) : r0;
        far = r4;
        f = r4;
        g = fog.g;
        e = fog.e;
    }
    FogPair out;
    out.u = eefp::mulss(0.5f, ee_add(ee_div(eefp::mulss(ee_sub(e, g), ee_add(far, near)), ee_sub(far, near)),
                                     ee_add(e, g)));
    out.s = ee_div(eefp::mulss(eefp::mulss(f, near), ee_sub(g, e)), ee_sub(f, near));
    return out;
}

// Bones that are hidden, off screen or special get no record, so the result can be shorter than
// posed; a record's bone field tells which bone it belongs to. The order is that of posed.
std::vector<BoneDrawRecord> bone_draw_records(Simulation& sim, std::uint32_t a, const std::vector<PosedBone>& posed) {
    EeFpuScope fpu;
    std::vector<BoneDrawRecord> records;
    SimMemory mem = sim.memory();
    const EeRam& image = sim.ram();
    const std::uint32_t light_block = sim.view_records[1];

    // Sources: while the units are drawn (or the model stage holds its offsets in the light block)
    // the model stage's fog choice holds, and its offsets are added here when they are not there.
    std::uint32_t fog_block = sim.view_records[2];
    std::uint32_t fog_flags = 0;
    bool add_offsets = false;
    if (light_block == be::kLightBlock && sim.view_records[2] == be::kFogBlock &&
        (sim.unit_drawing || sim.offsets_applied)) {
        fog_block = sim.draw_fog_block;
        fog_flags = sim.draw_fog_flags;
        // Offsets already applied to the light block must not be added a second time.
        add_offsets = !sim.offsets_applied &&
                      (!(sim.light_offsets[0] == 0.0f) || !(sim.light_offsets[1] == 0.0f) || !(sim.light_offsets[2] == 0.0f));
    }
    const std::uint32_t buffer = mem.read32(kEeFrameParity) & 1;

    const std::array<float, 16> view = read_ee_matrix(mem, sim.view_records[0]);
    const auto read_colour = [&](std::uint32_t at, bool ambient) {
        Vec3 c = read_vec3(mem, at);
        // The ambient takes a third of each offset: an offset of 30 raises a light colour by 30
        // and the ambient by 10.
        if (add_offsets)
            for (std::size_t i = 0; i < 3; ++i)
                c[i] = ee_add(c[i], ambient ? ee_div(sim.light_offsets[i], 3.0f) : sim.light_offsets[i]);
        return c;
    };
    const Vec3 direction0 = read_vec3(mem, light_block + be::kLightDirection[0]);
    const Vec3 colour0 = read_colour(light_block + be::kLightColour[0], false);
    const Vec3 ambient = read_colour(light_block + be::kAmbient, true);

    // Five words describe a bone's draw area: the stride from bone to bone, then where the light
    // matrix, screen matrix, colour matrix and GS words lie within it.
    const std::uint32_t stride = image.read32(stage_ee::kDrawBufferWords);
    const std::uint32_t light_at = image.read32(stage_ee::kDrawBufferWords + 4);
    const std::uint32_t screen_at = image.read32(stage_ee::kDrawBufferWords + 8);
    const std::uint32_t colour_at = image.read32(stage_ee::kDrawBufferWords + 12);
    const std::uint32_t gs_at = image.read32(stage_ee::kDrawBufferWords + 16);
    const std::uint32_t bones = mem.read32(a + kInstanceBones);
    // The effects pointer is tested here because apply_point_lights dereferences it unchecked.
    const bool point_lights = light_block == be::kLightBlock && sim.effects && !sim.effects->used_slots.empty();

    for (const PosedBone& p : posed) {
        const std::uint32_t index = static_cast<std::uint32_t>(p.bone);
        const std::uint32_t b = bones + kBoneRecordSize * index;
        const std::uint32_t flags = mem.read32(b + be::kBoneFlagWord);
        // Rebuilt for each bone, since point lights may overwrite slots 1 and 2 and must not carry
        // over to the next bone. Slot 0 and the ambient are never replaced, so they are read once
        // before the loop.
        Lights lights;
        lights.direction[0] = direction0;
        lights.colour[0] = colour0;
        lights.ambient = ambient;
        for (std::size_t k = 1; k < 3; ++k) {
            lights.direction[k] = read_vec3(mem, light_block + be::kLightDirection[k]);
            lights.colour[k] = read_colour(light_block + be::kLightColour[k], false);
        }
        if ((flags & be::kFlagNoPointLights) == 0 && point_lights) apply_point_lights(sim, p, lights);

        const std::array<float, 16> t = light_rows(lights);
        std::array<float, 16> light_matrix{};
        // The light matrix uses the bone's matrix as posed; the position is added only to the copy
        // that becomes the screen matrix.
        mat4_mul(light_matrix.data(), p.matrix.data(), t.data());
        std::array<float, 16> placed = p.matrix;
        const float position[4] = {p.x, p.y, p.z, p.w};
        for (std::size_t j = 0; j < 4; ++j) placed[12 + j] = ee_add(placed[12 + j], position[j]);
        std::array<float, 16> screen{};
        mat4_mul(screen.data(), placed.data(), view.data());

        // Tested before bone_off_screen, so a hidden bone keeps its old projected origin.
        if (mem.read32(b + be::kBoneVisible) == 0) continue;
        if (bone_off_screen(mem, b, screen.data(), sim.extra_view_width)) continue;

        // The frame parity picks one of the instance's two draw areas, so successive parities
        // write to different memory.
        const std::uint32_t d = stride * index + mem.read32(a + instance_field::kDraw0 + 4 * buffer);
        mem.write32(b + be::kBoneDrawArea, d);

        FogContext fog;
        // Mode 2 wins when both bits are set. Either the bone or the stage's fog flags can ask for
        // a mode.
        fog.mode = ((fog_flags | flags) & be::kFlagFogTwo) ? 2 : ((flags | fog_flags) & be::kFlagFogOne) ? 1 : 0;
        if (fog.mode == 2) {
            sim.count_hit("FUN_0015c6d8 fog mode 2 (stale near value)");
        } else {
            fog.near = mem.read_float(fog_block);
            fog.far = mem.read_float(fog_block + 4);
            fog.g = mem.read_float(fog_block + 8);
            fog.e = mem.read_float(fog_block + 12);
            fog.divisor = image.read_float(be::kFogDivisor);
        }
        fog.factor = sim.draw_distance_factor;
        // Unscaled: the factor stored just above is ignored while the flag is false and matters
        // only for the patch values below.
        const FogPair uv = fog_coefficients(fog, false);

        const std::uint32_t gs = d + gs_at;
        mem.write32(gs + 0, mem.read32(be::kGsWordSources));
        mem.write_float(gs + 48, eefp::mulss(image.read_float(kGlobalScaleX), 500.0f));
        mem.write_float(gs + 52, eefp::mulss(image.read_float(kGlobalScaleY), 500.0f));
        mem.write_float(gs + 60, uv.s);
        mem.write_float(gs + 44, uv.u);
        mem.write_float(be::kFogResultS, uv.s);
        mem.write_float(be::kFogResultU, uv.u);
        mem.write32(gs + 16, mem.read32(be::kGsWordSources + 0x10));
        mem.write32(gs + 4, mem.read32(be::kGsWordSources + 0x4));
        mem.write32(gs + 20, mem.read32(be::kGsWordSources + 0x14));
        mem.write32(gs + 12, mem.read32(be::kGsWordSources + 0xC));
        mem.write32(gs + 28, fog.mode == 2 ? image.read32(be::kFogModeTwoWord) : mem.read32(be::kGsWordSources + 0x1C));

        BoneDrawRecord record;
        record.bone = p.bone;
        record.address = d;
        record.draw_flags = flags;
        record.draw_value = static_cast<std::int32_t>(mem.read32(b + be::kBoneScreen + 12));
        // The draw area keeps the unscaled fog, and the values for a changed draw distance travel
        // in the record. This must follow the GS writes, because the word at +28 is read back and
        // multiplied. Without extended_fog only that word differs, and U and S are passed on as
        // they are.
        if (sim.draw_distance_factor != 1.0f) {
            FogPair far_fog = uv;
            if (sim.extended_fog) far_fog = fog_coefficients(fog, true);
            record.patch = 1;
            record.patch_offset = static_cast<std::int32_t>(gs_at);
            record.patch_values = {std::bit_cast<std::uint32_t>(eefp::mulss(mem.read_float(gs + 28), sim.draw_distance_factor)),
                                   std::bit_cast<std::uint32_t>(far_fog.u), std::bit_cast<std::uint32_t>(far_fog.s)};
        }

        // By this point the draw area address and GS words are written, but the three matrices are
        // not, and no record is returned.
        if (flags & be::kFlagSpecial) {
            sim.report_not_ported("FUN_00156b58 special bone draw", -1);
            continue;
        }

        const std::array<float, 16> colour = colour_matrix(lights, ((flags | fog_flags) & be::kFlagFlatColour) != 0);
        write_matrix(mem, d + screen_at, screen.data());
        write_matrix(mem, d + light_at, light_matrix.data());
        write_matrix(mem, d + colour_at, colour.data());
        records.push_back(record);
    }
    return records;
}

std::vector<BoneDrawRecord> draw_bones(Simulation& sim, std::uint32_t instance, std::uint32_t kind) {
    // The scope covers the posing as well; bone_draw_records opens its own because it can also be
    // called with bones already posed.
    EeFpuScope fpu;
    UnitSystems u(sim);
    DrawHooks hooks(sim);
    Animator animator(u.mem, hooks, u.frame_delta, u.frame_delta_float);
    std::vector<PosedBone> posed;
    animator.pose_bones(instance, static_cast<std::int32_t>(kind), &posed);
    return bone_draw_records(sim, instance, posed);
}

}  // namespace mr
